// Qt's own Chinese texts: after the start-up's translator install, standard
// buttons read Chinese; a folder without the file leaves them English.

#include "app/Startup.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Slots run in declaration order, so the missing-file case runs before any Chinese translator is
// installed. If the two were swapped, its OK button would already read Chinese.
class TestQtTranslations : public QObject
{
    Q_OBJECT
private slots:
    void missingFileKeepsEnglish()
    {
        QTemporaryDir empty;
        // An empty temporary folder holds no translation file, so the install returns false and
        // the button keeps Qt's English text.
        QVERIFY(!installQtTranslations(empty.path()));
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
    }

    void standardButtonsReadChinese()
    {
        // Without an argument the install looks in its default folder, and the test requires that
        // folder to hold the file.
        QVERIFY(installQtTranslations());
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
        QDialogButtonBox buttons(QDialogButtonBox::Close | QDialogButtonBox::Open);
        QCOMPARE(buttons.button(QDialogButtonBox::Close)->text(), QStringLiteral("关闭"));
        QCOMPARE(buttons.button(QDialogButtonBox::Open)->text(), QStringLiteral("打开"));
    }
};

QTEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
