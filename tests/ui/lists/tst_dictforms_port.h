#pragma once

// Helpers shared by the dictionary and rule window tests: finding the windows
// that a click opened, the stored rows, and the extension's side of the
// command port.

#include "ExtensionClient.h"
#include "RowButtons.h"

#include "model/orm/Orm.h"

#include <QApplication>
#include <QDebug>
#include <QJsonObject>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QWidget>
#include <QtTest>

#include <functional>

namespace ListTest
{
// Every stored row of table T (none, with a warning, when reading fails).
template <class T>
QList<T> storedRows()
{
    QList<T> rows;
    if (!orm::fetchAll(rows))
        qWarning() << "read failed" << orm::lastError();
    return rows;
}

// Types the text key by key, as a user does (also characters that have no
// key of their own, such as Chinese ones arriving from an input method).
inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The visible top-level windows of type T, in no particular order.
template <class T>
QList<T*> openWindows()
{
    QList<T*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            found << t;
    return found;
}

// The one visible window of type T (null unless there is exactly one).
template <class T>
T* theWindow()
{
    const QList<T*> windows = openWindows<T>();
    return windows.size() == 1 ? windows.first() : nullptr;
}

// Makes the database refuse every `event` ("INSERT", "UPDATE") on `table`
// until dropRefusal().
inline void refuseWrites(const QString& event, const QString& table)
{
    QSqlQuery q(orm::Database::connection());
    q.exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse")); // left by a failed test
    if (!q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON \"%2\" "
                               "BEGIN SELECT RAISE(ABORT, 'refused by test'); END").arg(event, table)))
        qWarning() << "trigger not made" << q.lastError().text();
}

inline void dropRefusal()
{
    QSqlQuery q(orm::Database::connection());
    if (!q.exec(QStringLiteral("DROP TRIGGER refuse")))
        qWarning() << "trigger not dropped" << q.lastError().text();
}

// Runs queued deletions, so windows closed with WA_DeleteOnClose are gone.
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

inline QStringList column(QTableWidget* table, int col)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << (table->item(r, col) ? table->item(r, col)->text() : QString());
    return texts;
}

// A click on the drawn action button `name` ("editButton", "deleteButton",
// "detailButton") of a row; false when the row does not show it.
inline bool clickRowButton(QTableWidget* table, int row, const QString& name)
{
    return RowButtons::click(table, row, name);
}

// What opens a window: a click on a push button, or on a row's drawn button.
using Click = std::function<void()>;

inline Click clickOn(QPushButton* button)
{
    return [button] { QTest::mouseClick(button, Qt::LeftButton); };
}

inline Click clickOnRow(QTableWidget* table, int row, const QString& name)
{
    return [=] { QVERIFY2(clickRowButton(table, row, name), qPrintable(name)); };
}

// One command to the port as the extension sends it; the reply's envelope.
inline QJsonObject command(quint16 port, const QString& type, const QJsonObject& body = {})
{
    return TestSupport::postCommand(port, type, body);
}
}
