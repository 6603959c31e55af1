// The dictionary windows driven as a user drives them, on a real database in
// a temporary HOME: the list, the dictionary editor, the value window and the
// value editor; and what the extension then reads over the command port.

#include "TestSupport.h"
#include "Screenshot.h"
#include "tst_dictforms_port.h"

#include "bridge/HttpCommandNames.h"
#include "bridge/HttpCommandTable.h"
#include "bridge/HttpServer.h"
#include "model/Dict.h"
#include "model/DictType.h"
#include "model/SQLiteHelper.h"
#include "model/VerifyRule.h"
#include "ui/lists/DictEditForm.h"
#include "ui/lists/DictForm.h"
#include "ui/lists/DictTypeEditForm.h"
#include "ui/lists/DictTypeForm.h"
#include "ui/lists/VerifyRuleForm.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace ListTest;

namespace
{
// Drives the dictionary list (DictTypeForm), the dictionary editor, the value window (DictForm)
// and the value editor with clicks and keys, against one SQLite file opened in initTestCase under
// a TempHome. The tables are then read back with storedRows to check what was written. init clears
// both tables and installs a MessageAnswerer, whose recorded requests are every message box a
// window asked for. cleanup closes all top-level windows, runs deferred deletes and checks that
// the list window was freed. The tests use refuseWrites and dropRefusal to make one statement kind
// on one table fail and then succeed again; the last test reads the same rows back over the HTTP
// command server.
const QRegularExpression HEX32(QStringLiteral("^[0-9a-f]{32}$"));
// Creation dates carry a literal ":ff" after the seconds; addType seeds the same shape so seeded
// rows match what the windows write.
const QRegularExpression COLON_FF(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:ff$"));

QList<DictType> storedTypes()
{
    return storedRows<DictType>();
}

QList<Dict> storedValues()
{
    return storedRows<Dict>();
}

// code and dict_type_code are set separately so a test can make them differ. A failed insert is
// only logged with orm::lastError and does not fail the test.
DictType addType(const QString& code, const QString& name, const QString& typeCode)
{
    DictType t;
    t.code = code;
    t.name = name;
    t.dict_type_code = typeCode;
    t.create_date = QStringLiteral("2024-01-01 00:00:00:ff");
    if (!SQLiteHelper::add(t))
        qWarning() << "setup insert failed" << orm::lastError();
    return t;
}

void addValue(const QString& typeId, const QString& name, const QString& value)
{
    Dict d;
    // The code is derived from the name, e.g. 男 gives 男-id, so two values with the same name get
    // the same code. No creation date is set.
    d.code = name + QStringLiteral("-id");
    d.name = name;
    d.value = value;
    d.dict_type_id = typeId;
    if (!SQLiteHelper::add(d))
        qWarning() << "setup insert failed" << orm::lastError();
}

QLineEdit* edit(QWidget* w, const char* name)
{
    return w->findChild<QLineEdit*>(QLatin1String(name));
}

QPushButton* button(QWidget* w, const char* name)
{
    return w->findChild<QPushButton*>(QLatin1String(name));
}

QTableWidget* tableOf(QWidget* w)
{
    return w->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
}
}

class TestDictForms : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::TempHome> home;
    std::unique_ptr<TestSupport::MessageAnswerer> answers;
    // QPointer so that cleanup can tell the list window was deleted.
    QPointer<DictTypeForm> list;

    void clearTables()
    {
        // Both tables are emptied through orm::Database::connection(), so every slot starts with
        // no dictionaries and no values.
        QSqlQuery q(orm::Database::connection());
        QVERIFY(q.exec(QStringLiteral("DELETE FROM DictType")));
        QVERIFY(q.exec(QStringLiteral("DELETE FROM Dict")));
    }

    // Opens a fresh list window as the "字典管理" menu entry does.
    DictTypeForm* openList()
    {
        // No delete-on-close attribute is set here, yet cleanup expects the window freed after
        // closing, so the form must arrange that itself.
        list = new DictTypeForm(nullptr);
        list->show();
        return list;
    }

    // Clicks "+ 新增字典" (or a row's edit button) and returns the editor it opened.
    DictTypeEditForm* openEditor(const Click& opener)
    {
        // Returns the newest editor only if exactly one more appeared after the click; a click
        // that opens none or two yields nullptr and fails the caller's QVERIFY.
        const int before = openWindows<DictTypeEditForm>().size();
        opener();
        const QList<DictTypeEditForm*> now = openWindows<DictTypeEditForm>();
        return now.size() == before + 1 ? now.last() : nullptr;
    }

private slots:
    void initTestCase()
    {
        home.reset(new TestSupport::TempHome());
        // Opened once for all slots; init only empties the tables.
        SQLiteHelper::init(home->path() + QStringLiteral("/data/VelmoraDB.db"));
    }

    void init()
    {
        answers.reset(new TestSupport::MessageAnswerer());
        clearTables();
    }

    void cleanup()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        // Deferred deletes must run before the QPointer check, otherwise a closed list window
        // would still appear alive.
        flushDeletes();
        QVERIFY(list.isNull()); // the list window is freed when closed
        // Dropping the answerer after each slot keeps one slot's recorded requests out of the
        // next.
        answers.reset();
    }

    // Add, edit and delete a dictionary through the windows.
    void addEditDelete()
    {
        DictTypeForm* form = openList();
        QTableWidget* table = tableOf(form);
        QCOMPARE(form->windowTitle(), QStringLiteral("字典管理"));
        QVERIFY(!button(form, "pushButton_share")->isVisible());
        QCOMPARE(table->rowCount(), 0);

        DictTypeEditForm* editor = openEditor(clickOn(button(form, "pushButton_add")));
        QVERIFY(editor);
        typeText(edit(editor, "lineEdit_name"), QStringLiteral("  证件类型 "));
        typeText(edit(editor, "lineEdit_comment"), QStringLiteral(" 身份证等 "));
        QTest::mouseClick(button(editor, "pushButton"), Qt::LeftButton);
        QVERIFY(openWindows<DictTypeEditForm>().isEmpty());

        QList<DictType> rows = storedTypes();
        QCOMPARE(rows.size(), 1);
        const DictType created = rows.first();
        // QVERIFY2 shows the offending value when the check fails.
        QVERIFY2(HEX32.match(created.code).hasMatch(), qPrintable(created.code));
        // A dictionary made by the editor gets dict_type_code equal to its generated code.
        QCOMPARE(created.dict_type_code, created.code);
        QCOMPARE(created.name, QStringLiteral("证件类型"));      // trimmed
        QCOMPARE(created.description, QStringLiteral(" 身份证等 ")); // as typed
        QVERIFY2(COLON_FF.match(created.create_date).hasMatch(), qPrintable(created.create_date));

        // The list refilled when the editor closed.
        QCOMPARE(column(table, 0), QStringList({"1"}));
        QCOMPARE(column(table, 1), QStringList({"证件类型"}));
        QCOMPARE(column(table, 2), QStringList({created.dict_type_code}));

        // Edit: the dialog comes filled; only name and remark change.
        editor = openEditor(clickOnRow(table, 0, QStringLiteral("editButton")));
        QVERIFY(editor);
        QCOMPARE(edit(editor, "lineEdit_name")->text(), QStringLiteral("证件类型"));
        QCOMPARE(edit(editor, "lineEdit_comment")->text(), QStringLiteral(" 身份证等 "));
        // The field is cleared first because typing only adds keystrokes to what the field already
        // holds.
        edit(editor, "lineEdit_name")->clear();
        typeText(edit(editor, "lineEdit_name"), QStringLiteral("证件种类"));
        QTest::mouseClick(button(editor, "pushButton"), Qt::LeftButton);
        rows = storedTypes();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().name, QStringLiteral("证件种类"));
        // Editing keeps the row's identity and its creation date.
        QCOMPARE(rows.first().code, created.code);
        QCOMPARE(rows.first().dict_type_code, created.dict_type_code);
        QCOMPARE(rows.first().create_date, created.create_date);
        QCOMPARE(column(table, 1), QStringList({"证件种类"}));

        TestSupport::saveScreenshot(form, QStringLiteral("dictionary-window"));

        // Delete: no question; the dictionary's values stay.
        addValue(created.dict_type_code, QStringLiteral("身份证"), QStringLiteral("01"));
        // clickRowButton returns false when the row has no button of that name, so this also
        // checks that the button exists.
        QVERIFY(clickRowButton(table, 0, QStringLiteral("deleteButton")));
        QVERIFY(storedTypes().isEmpty());
        QCOMPARE(storedValues().size(), 1);
        QCOMPARE(table->rowCount(), 0);
        QVERIFY(answers->requests.isEmpty());
    }

    void emptyNameIsRefused_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("name");
        QTest::newRow("new, empty") << false << QString();
        QTest::newRow("new, blanks") << false << QStringLiteral("   ");
        // The blank case mixes spaces and a tab, so the check must treat all whitespace as empty.
        QTest::newRow("edit, blanks") << true << QStringLiteral(" \t ");
    }

    void emptyNameIsRefused()
    {
        QFETCH(bool, editing);
        QFETCH(QString, name);
        if (editing)
            addType(QStringLiteral("t1"), QStringLiteral("民族"), QStringLiteral("t1"));
        DictTypeForm* form = openList();
        DictTypeEditForm* editor = openEditor(editing ? clickOnRow(tableOf(form), 0, QStringLiteral("editButton"))
                                                      : clickOn(button(form, "pushButton_add")));
        QVERIFY(editor);
        edit(editor, "lineEdit_name")->clear();
        typeText(edit(editor, "lineEdit_name"), name);
        QTest::mouseClick(button(editor, "pushButton"), Qt::LeftButton);

        // Exactly one warning is raised, with the title and text checked below.
        QCOMPARE(answers->requests.size(), 1);
        QCOMPARE(int(answers->requests.first().kind), int(MessagePresenter::Kind::Warning));
        QCOMPARE(answers->requests.first().title, QStringLiteral("警告"));
        QCOMPARE(answers->requests.first().text, QStringLiteral("字典集名称不能为空"));
        QVERIFY(editor->isVisible()); // stays open, in the same mode
        // A refused name writes nothing: no new row, and an edited row keeps its old name.
        QCOMPARE(storedTypes().size(), editing ? 1 : 0);
        if (editing)
            QCOMPARE(storedTypes().first().name, QStringLiteral("民族"));

        // A proper name then saves in the mode the dialog was in.
        typeText(edit(editor, "lineEdit_name"), QStringLiteral("籍贯"));
        QTest::mouseClick(button(editor, "pushButton"), Qt::LeftButton);
        QVERIFY(openWindows<DictTypeEditForm>().isEmpty());
        const QList<DictType> rows = storedTypes();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().name, QStringLiteral("籍贯"));
        // Only an edit keeps code t1; a new dictionary gets a generated code.
        QCOMPARE(rows.first().code == QLatin1String("t1"), editing);
    }

    // A refused write keeps the dictionary editor or the value editor open
    // with what was typed and says "保存失败"; the same click then stores it
    // and closes the editor.
    void refusedSaveKeepsEditorOpen_data()
    {
        QTest::addColumn<bool>("value"); // the value editor, else the dictionary editor
        QTest::addColumn<bool>("editing");
        QTest::newRow("new dictionary") << false << false;
        QTest::newRow("dictionary edited") << false << true;
        QTest::newRow("new value") << true << false;
        QTest::newRow("value edited") << true << true;
    }

    void refusedSaveKeepsEditorOpen()
    {
        QFETCH(bool, value);
        QFETCH(bool, editing);
        addType(QStringLiteral("t1"), QStringLiteral("民族"), QStringLiteral("t1"));
        // A value row is needed only when a value is edited; adding a value only needs the
        // dictionary.
        if (value && editing)
            addValue(QStringLiteral("t1"), QStringLiteral("汉"), QStringLiteral("01"));
        DictTypeForm* form = openList();
        QWidget* editor = nullptr;
        if (value) {
            QVERIFY(clickRowButton(tableOf(form), 0, QStringLiteral("detailButton")));
            DictForm* values = theWindow<DictForm>();
            QVERIFY(values);
            (editing ? clickOnRow(tableOf(values), 0, QStringLiteral("editButton"))
                     : clickOn(button(values, "pushButton_add")))();
            editor = theWindow<DictEditForm>();
        } else {
            editor = openEditor(editing ? clickOnRow(tableOf(form), 0, QStringLiteral("editButton"))
                                        : clickOn(button(form, "pushButton_add")));
        }
        QVERIFY(editor);
        // setText replaces the field's text, whatever the editor was filled with.
        edit(editor, "lineEdit_name")->setText(QStringLiteral("新名"));
        const QList<DictType> typesBefore = storedTypes();
        const QList<Dict> valuesBefore = storedValues();

        // Edits refuse UPDATE and new rows refuse INSERT, on Dict for the value editor and
        // DictType for the dictionary editor.
        refuseWrites(editing ? QStringLiteral("UPDATE") : QStringLiteral("INSERT"),
                     value ? QStringLiteral("Dict") : QStringLiteral("DictType"));
        QTest::mouseClick(button(editor, "pushButton"), Qt::LeftButton);
        QVERIFY(editor->isVisible());
        QCOMPARE(edit(editor, "lineEdit_name")->text(), QStringLiteral("新名"));
        QCOMPARE(answers->requests.size(), 1);
        QCOMPARE(answers->requests.first().text, QStringLiteral("保存失败"));
        QCOMPARE(storedTypes().size(), typesBefore.size());
        QCOMPARE(storedValues().size(), valuesBefore.size());
        // The dictionary's name is unchanged in every case, including the value cases, where the
        // dictionary itself is never written.
        QCOMPARE(storedTypes().first().name, QStringLiteral("民族"));

        dropRefusal();
        // The same click after the refusal is lifted must save without a second message, which is
        // why the request count stays at 1.
        QTest::mouseClick(button(editor, "pushButton"), Qt::LeftButton);
        QVERIFY(value ? openWindows<DictEditForm>().isEmpty() : openWindows<DictTypeEditForm>().isEmpty());
        QCOMPARE(answers->requests.size(), 1);
        QStringList names;
        for (const DictType& t : storedTypes())
            names << t.name;
        for (const Dict& d : storedValues())
            names << d.name;
        // The new name may be in either table, depending on which editor was tested.
        QVERIFY2(names.contains(QStringLiteral("新名")), qPrintable(names.join(QLatin1Char(','))));
    }

    // Every way of closing an editor or a value window refills the list.
    void everyCloseRefills_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("how");
        // Three openers times three ways of closing, less the value window's cancel, gives eight
        // rows.
        for (const QString& opener : {QStringLiteral("add"), QStringLiteral("edit"), QStringLiteral("values")})
            for (const QString& how : {QStringLiteral("cancel"), QStringLiteral("close"), QStringLiteral("escape")}) {
                if (opener == QLatin1String("values") && how == QLatin1String("cancel"))
                    continue; // the value window has no cancel button
                QTest::newRow(qPrintable(opener + " / " + how)) << opener << how;
            }
    }

    void everyCloseRefills()
    {
        QFETCH(QString, opener);
        QFETCH(QString, how);
        addType(QStringLiteral("t1"), QStringLiteral("民族"), QStringLiteral("t1"));
        DictTypeForm* form = openList();
        QTableWidget* table = tableOf(form);
        QCOMPARE(table->rowCount(), 1);

        QDialog* dialog = nullptr;
        if (opener == QLatin1String("values")) {
            QVERIFY(clickRowButton(table, 0, QStringLiteral("detailButton")));
            dialog = theWindow<DictForm>();
        } else {
            dialog = openEditor(opener == QLatin1String("add") ? clickOn(button(form, "pushButton_add"))
                                                                : clickOnRow(table, 0, QStringLiteral("editButton")));
        }
        QVERIFY(dialog);

        // Written behind the list's back while the dialog is open.
        addType(QStringLiteral("t2"), QStringLiteral("学历"), QStringLiteral("t2"));
        QCOMPARE(table->rowCount(), 1);
        if (how == QLatin1String("cancel"))
            QTest::mouseClick(button(dialog, "pushButton_2"), Qt::LeftButton);
        else if (how == QLatin1String("close"))
            dialog->close();
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        // The refilled list shows both rows in stored order.
        QCOMPARE(column(table, 1), QStringList({"民族", "学历"}));
        QCOMPARE(storedTypes().size(), 2); // a cancel writes nothing
    }

    void search_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("expected");
        // Expected names are in insertion order a, b, c, d, which is also the order the list shows
        // them.
        QTest::newRow("all") << "" << "" << QStringList({"民族", "民 族", "学历_x", "学历"});
        QTest::newRow("name part") << "学历" << "" << QStringList({"学历_x", "学历"});
        // A single blank is searched as typed, so only 民 族 matches; the search text is not
        // trimmed.
        QTest::newRow("blank kept") << " " << "" << QStringList({"民 族"});
        // The underscore matches any one character after 历, so 学历_x matches but 学历, with nothing
        // after 历, does not.
        QTest::newRow("underscore is a wildcard") << "历_" << "" << QStringList({"学历_x"});
        // EDU matches edu-x and edu, so the code search ignores case.
        QTest::newRow("code, any case") << "" << "EDU" << QStringList({"学历_x", "学历"});
        QTest::newRow("both") << "x" << "edu" << QStringList({"学历_x"});
        QTest::newRow("none") << "无此" << "" << QStringList();
    }

    void search()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(QStringList, expected);
        addType(QStringLiteral("a"), QStringLiteral("民族"), QStringLiteral("nation"));
        addType(QStringLiteral("b"), QStringLiteral("民 族"), QStringLiteral("nation2"));
        addType(QStringLiteral("c"), QStringLiteral("学历_x"), QStringLiteral("edu-x"));
        addType(QStringLiteral("d"), QStringLiteral("学历"), QStringLiteral("edu"));
        DictTypeForm* form = openList();
        QTableWidget* table = tableOf(form);

        typeText(edit(form, "lineEdit_name"), name);
        typeText(edit(form, "lineEdit_code"), code);
        // Typing alone never refills; only the search button does.
        QCOMPARE(table->rowCount(), 4); // no refill while typing
        QTest::mouseClick(button(form, "pushButton_search"), Qt::LeftButton);
        QCOMPARE(column(table, 1), expected);
        QStringList numbers;
        // Row numbers restart at 1 for the filtered rows.
        for (int i = 1; i <= expected.size(); ++i)
            numbers << QString::number(i);
        QCOMPARE(column(table, 0), numbers);

        // Reset clears both fields and lists all four rows again.
        QTest::mouseClick(button(form, "pushButton_reset"), Qt::LeftButton);
        QVERIFY(edit(form, "lineEdit_name")->text().isEmpty());
        QVERIFY(edit(form, "lineEdit_code")->text().isEmpty());
        QCOMPARE(table->rowCount(), 4);
    }

    // A delete the database refuses is said in a box and the window then
    // shows what is stored; a delete that goes takes out its own row only,
    // the other rows keep their cells and are numbered anew.
    void deleteTakesOutOneRowOrSaysWhyNot_data()
    {
        QTest::addColumn<bool>("value"); // the value window, else the dictionary list
        QTest::newRow("dictionary") << false;
        QTest::newRow("value") << true;
    }

    void deleteTakesOutOneRowOrSaysWhyNot()
    {
        QFETCH(bool, value);
        const QStringList names{"甲", "乙", "丙"};
        // Three dictionaries and three values, all values under t0 with the same names, so both
        // windows list 甲, 乙 and 丙.
        for (int i = 0; i < names.size(); ++i) {
            addType(QStringLiteral("t%1").arg(i), names[i], QStringLiteral("t%1").arg(i));
            addValue(QStringLiteral("t0"), names[i], QString::number(i));
        }
        DictTypeForm* form = openList();
        QWidget* window = form;
        if (value) {
            QVERIFY(clickRowButton(tableOf(form), 0, QStringLiteral("detailButton")));
            window = theWindow<DictForm>();
            QVERIFY(window);
        }
        QTableWidget* table = tableOf(window);
        // Reads the names from whichever table the window under test shows.
        const auto stored = [value] {
            QStringList out;
            if (value)
                for (const Dict& d : storedValues())
                    out << d.name;
            else
                for (const DictType& t : storedTypes())
                    out << t.name;
            return out;
        };

        refuseWrites(QStringLiteral("DELETE"), value ? QStringLiteral("Dict") : QStringLiteral("DictType"));
        if (value) // stored behind the window's back: shown once it reads again
            addValue(QStringLiteral("t0"), QStringLiteral("丁"), QStringLiteral("3"));
        else
            addType(QStringLiteral("t3"), QStringLiteral("丁"), QStringLiteral("t3"));
        // Row 1 is 乙; the delete is refused, so nothing is removed.
        QVERIFY(clickRowButton(table, 1, QStringLiteral("deleteButton")));
        QCOMPARE(answers->requests.size(), 1);
        QCOMPARE(answers->requests.first().kind, MessagePresenter::Kind::Warning);
        QCOMPARE(answers->requests.first().text, QStringLiteral("删除失败"));
        QCOMPARE(stored().size(), 4);
        // The window still reads the table again after the refusal, which is why 丁, stored behind
        // its back, now appears.
        QCOMPARE(column(table, 1), QStringList({"甲", "乙", "丙", "丁"}));

        dropRefusal();
        answers->requests.clear();
        // The item pointers of the first and last rows are kept, to show that a successful delete
        // removes one row rather than rebuilding the table: the same items end up at rows 0 and 2.
        QTableWidgetItem* first = table->item(0, 1);
        QTableWidgetItem* last = table->item(3, 1);
        QVERIFY(clickRowButton(table, 1, QStringLiteral("deleteButton")));
        QVERIFY(answers->requests.isEmpty());
        QCOMPARE(stored(), QStringList({"甲", "丙", "丁"}));
        // The remaining rows are renumbered 1 to 3.
        QCOMPARE(column(table, 0), QStringList({"1", "2", "3"}));
        QCOMPARE(column(table, 1), QStringList({"甲", "丙", "丁"}));
        QCOMPARE(table->item(0, 1), first);
        QCOMPARE(table->item(2, 1), last);
    }

    // The value window: add, edit, delete; values are listed under the id
    // they are stored with, also for a dictionary whose code and
    // dict_type_code differ.
    void values_data()
    {
        QTest::addColumn<QString>("typeCode");
        QTest::newRow("made by the editor (code = dict_type_code)") << QStringLiteral("t1");
        QTest::newRow("dict_type_code differs from code") << QStringLiteral("GENDER");
    }

    void values()
    {
        QFETCH(QString, typeCode);
        // One value belongs to this dictionary and one to another id, so the value window must
        // filter by the stored id.
        const DictType type = addType(QStringLiteral("t1"), QStringLiteral("性别"), typeCode);
        addValue(typeCode, QStringLiteral("男"), QStringLiteral("1"));
        addValue(QStringLiteral("other"), QStringLiteral("别的"), QStringLiteral("9"));
        DictTypeForm* form = openList();
        QVERIFY(clickRowButton(tableOf(form), 0, QStringLiteral("detailButton")));
        DictForm* valuesWindow = theWindow<DictForm>();
        QVERIFY(valuesWindow);
        QTableWidget* table = tableOf(valuesWindow);
        QCOMPARE(column(table, 1), QStringList({"男"}));
        QCOMPARE(column(table, 2), QStringList({"1"}));

        // Add, with blanks around both texts.
        QTest::mouseClick(button(valuesWindow, "pushButton_add"), Qt::LeftButton);
        DictEditForm* editor = theWindow<DictEditForm>();
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), QStringLiteral("字典值管理"));
        typeText(edit(editor, "lineEdit_name"), QStringLiteral(" 女 "));
        // Surrounding blanks and a tab are trimmed from both texts, which is why the table then
        // shows 女 and 2.
        typeText(edit(editor, "lineEdit_code"), QStringLiteral(" 2\t"));
        QTest::mouseClick(button(editor, "pushButton"), Qt::LeftButton);
        QVERIFY(openWindows<DictEditForm>().isEmpty());
        QCOMPARE(column(table, 1), QStringList({"男", "女"}));
        QCOMPARE(column(table, 2), QStringList({"1", "2"}));

        Dict added;
        for (const Dict& d : storedValues())
            if (d.name == QStringLiteral("女"))
                added = d;
        QVERIFY2(HEX32.match(added.code).hasMatch(), qPrintable(added.code));
        QCOMPARE(added.value, QStringLiteral("2"));
        // The value's dict_type_id is the dictionary's dict_type_code: t1 in one data row, GENDER
        // in the other.
        QCOMPARE(added.dict_type_id, type.dict_type_code);
        QCOMPARE(added.description, QString(""));
        QVERIFY2(COLON_FF.match(added.create_date).hasMatch(), qPrintable(added.create_date));

        // Edit changes name and value only.
        QVERIFY(clickRowButton(table, 1, QStringLiteral("editButton")));
        editor = theWindow<DictEditForm>();
        QVERIFY(editor);
        QCOMPARE(edit(editor, "lineEdit_name")->text(), QStringLiteral("女"));
        QCOMPARE(edit(editor, "lineEdit_code")->text(), QStringLiteral("2"));
        edit(editor, "lineEdit_code")->setText(QStringLiteral("02"));
        QTest::mouseClick(button(editor, "pushButton"), Qt::LeftButton);
        QCOMPARE(column(table, 2), QStringList({"1", "02"}));
        // The edited row is read back using the code of the value just added.
        Dict edited = added;
        QVERIFY(SQLiteHelper::get(edited));
        QCOMPARE(edited.value, QStringLiteral("02"));
        QCOMPARE(edited.create_date, added.create_date);
        QCOMPARE(edited.dict_type_id, added.dict_type_id);

        // A value saved empty is stored empty and listed.
        QTest::mouseClick(button(valuesWindow, "pushButton_add"), Qt::LeftButton);
        // The editor is saved with both fields untouched, so an empty value raises no warning and
        // is stored and listed as a third row.
        QTest::mouseClick(button(theWindow<DictEditForm>(), "pushButton"), Qt::LeftButton);
        QCOMPARE(column(table, 1), QStringList({"男", "女", ""}));

        // Delete every value: the table ends with no rows; others' values stay.
        while (table->rowCount() > 0)
            QVERIFY(clickRowButton(table, 0, QStringLiteral("deleteButton")));
        QCOMPARE(storedValues().size(), 1);
        QCOMPARE(storedValues().first().dict_type_id, QStringLiteral("other"));
        QVERIFY(answers->requests.isEmpty());
    }

    // Every drawn row button runs its own row's handler, clicked where it is
    // drawn or pressed by key (its cell current, Tab to it, Space); the
    // second row is used, so that the row passed is seen.
    void rowButtonsRunTheirRow_data()
    {
        QTest::addColumn<bool>("value"); // the value window, else the dictionary list
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("byKey");
        // Two ways of pressing, with three dictionary buttons and two value buttons each, gives
        // ten rows.
        for (const bool byKey : {false, true}) {
            const char* how = byKey ? "key" : "click";
            for (const char* name : {"editButton", "deleteButton", "detailButton"})
                QTest::addRow("dictionaries %s %s", name, how) << false << QString::fromLatin1(name) << byKey;
            for (const char* name : {"editButton", "deleteButton"})
                QTest::addRow("values %s %s", name, how) << true << QString::fromLatin1(name) << byKey;
        }
    }

    void rowButtonsRunTheirRow()
    {
        QFETCH(bool, value);
        QFETCH(QString, name);
        QFETCH(bool, byKey);
        addType(QStringLiteral("t0"), QStringLiteral("甲"), QStringLiteral("t0"));
        addType(QStringLiteral("t1"), QStringLiteral("乙"), QStringLiteral("t1"));
        addValue(QStringLiteral("t1"), QStringLiteral("男"), QStringLiteral("1"));
        addValue(QStringLiteral("t1"), QStringLiteral("女"), QStringLiteral("2"));
        DictTypeForm* form = openList();
        QWidget* window = form;
        if (value) {
            // Row 1 is dictionary 乙 (t1), whose values 男 and 女 the value window then lists.
            QVERIFY(clickRowButton(tableOf(form), 1, QStringLiteral("detailButton")));
            window = theWindow<DictForm>();
            QVERIFY(window);
        }
        QTableWidget* table = tableOf(window);
        QCOMPARE(table->rowCount(), 2);
        // Row 1 is pressed either by the keyboard path or by a click where the button is drawn.
        QVERIFY(byKey ? RowButtons::press(table, 1, name) : clickRowButton(table, 1, name));

        if (name == QLatin1String("editButton")) {
            QWidget* editor = value ? static_cast<QWidget*>(theWindow<DictEditForm>())
                                    : static_cast<QWidget*>(theWindow<DictTypeEditForm>());
            QVERIFY(editor);
            // The editor opened from row 1 is filled with row 1's name: 女 for values, 乙 for
            // dictionaries.
            QCOMPARE(edit(editor, "lineEdit_name")->text(), value ? QStringLiteral("女") : QStringLiteral("乙"));
        } else if (name == QLatin1String("deleteButton")) {
            // Deleting row 1 leaves only row 0's entry in the table and one row in the store.
            QCOMPARE(column(table, 1), QStringList({value ? "男" : "甲"}));
            QCOMPARE(value ? storedValues().size() : storedTypes().size(), 1);
        } else {
            DictForm* values = theWindow<DictForm>();
            QVERIFY(values);
            QCOMPARE(column(tableOf(values), 1), QStringList({"男", "女"}));
        }
        QVERIFY(answers->requests.isEmpty());
    }

    // Row buttons are bare icons in the dictionary list, the value list and
    // the rule list: the forms' blue button style does not paint them (the
    // blue edit icon would vanish on blue).
    void rowButtonsAreBareIcons()
    {
        addType(QStringLiteral("t1"), QStringLiteral("性别"), QStringLiteral("t1"));
        addValue(QStringLiteral("t1"), QStringLiteral("男"), QStringLiteral("1"));
        VerifyRule rule;
        rule.code = QStringLiteral("r1");
        rule.name = QStringLiteral("手机号");
        QVERIFY(SQLiteHelper::add(rule));

        DictTypeForm* form = openList();
        QVERIFY(clickRowButton(tableOf(form), 0, QStringLiteral("detailButton")));
        DictForm* valuesWindow = theWindow<DictForm>();
        QVERIFY(valuesWindow);
        // The rule window is opened directly and set to delete itself on close, so its close at
        // the end frees it.
        QPointer<VerifyRuleForm> rules(new VerifyRuleForm(nullptr));
        rules->setAttribute(Qt::WA_DeleteOnClose);
        rules->show();

        const QList<QPair<QWidget*, QStringList>> windows = {
            {form, {"editButton", "deleteButton", "detailButton"}},
            {valuesWindow, {"editButton", "deleteButton"}},
            {rules.data(), {"editButton", "deleteButton"}}};
        for (const auto& window : windows) {
            QTableWidget* table = window.first->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
            QVERIFY(table && table->rowCount() == 1);
            // The whole viewport is grabbed once per table, and every button is then sampled from
            // that image.
            const QImage drawn = table->viewport()->grab().toImage();
            for (const QString& name : window.second) {
                const QRect b = RowButtons::rect(table, 0, name);
                QVERIFY2(!b.isEmpty(), qPrintable(name));
                // Above the centred icon: the button's own background.
                const QColor background = drawn.pixelColor(b.center().x(), b.top() + 2);
                // A pixel passes if it is transparent, if it is not strongly blue, or if it is
                // light (red above 200, as in white). A pixel of rgb(33, 99, 252) fails all three.
                QVERIFY2(background.alpha() == 0 || background.blue() < 200 || background.red() > 200,
                         qPrintable(window.first->metaObject()->className() + QStringLiteral(" ") + name + QStringLiteral(" ")
                                    + background.name()));
            }
        }
        rules->close();
    }

    // What the windows wrote is what the extension reads.
    void extensionSeesWhatTheWindowsWrote()
    {
        // A free port avoids clashing with anything else listening on the machine.
        const quint16 port = TestSupport::freeTcpPort();
        // Commands are registered on the singleton server before it starts listening.
        HttpCommandTable::registerAll(*HttpServer::getInstance());
        HttpServer::getInstance()->start(port);
        QVERIFY(HttpServer::getInstance()->isListening());

        DictTypeForm* form = openList();
        DictTypeEditForm* editor = openEditor(clickOn(button(form, "pushButton_add")));
        QVERIFY(editor);
        typeText(edit(editor, "lineEdit_name"), QStringLiteral("性别"));
        QTest::mouseClick(button(editor, "pushButton"), Qt::LeftButton);
        QVERIFY(clickRowButton(tableOf(form), 0, QStringLiteral("detailButton")));
        DictForm* valuesWindow = theWindow<DictForm>();
        QVERIFY(valuesWindow);
        for (const auto& pair : {qMakePair(QStringLiteral("男"), QStringLiteral("1")),
                                 qMakePair(QStringLiteral("女"), QStringLiteral("2"))}) {
            QTest::mouseClick(button(valuesWindow, "pushButton_add"), Qt::LeftButton);
            DictEditForm* valueEditor = theWindow<DictEditForm>();
            QVERIFY(valueEditor);
            typeText(edit(valueEditor, "lineEdit_name"), pair.first);
            typeText(edit(valueEditor, "lineEdit_code"), pair.second);
            QTest::mouseClick(button(valueEditor, "pushButton"), Qt::LeftButton);
        }
        // The list returns the dictionary under its code, which for an editor-made dictionary
        // equals its dict_type_code, as the checks below assert.
        const QString id = storedTypes().first().code;

        const QJsonObject listed = command(port, HttpCommand::LIST_DICT_TYPE);
        QCOMPARE(listed.value(QStringLiteral("code")).toInt(), 200);
        const QJsonArray types = listed.value(QStringLiteral("data")).toArray();
        QCOMPARE(types.size(), 1);
        const QJsonObject type = types.first().toObject();
        QCOMPARE(type.value(QStringLiteral("id")).toString(), id);
        QCOMPARE(type.value(QStringLiteral("name")).toString(), QStringLiteral("性别"));
        QCOMPARE(type.value(QStringLiteral("dictTypeCode")).toString(), id);
        const QJsonArray values = type.value(QStringLiteral("values")).toArray();
        QCOMPARE(values.size(), 2);
        // Values come back in the order they were added, so index 1 is 女, with value 2.
        QCOMPARE(values.at(1).toObject().value(QStringLiteral("value")).toString(), QStringLiteral("2"));

        // The value is looked up by dictionary id and value name, and returned in the msg field.
        const QJsonObject value = command(port, HttpCommand::GET_DICT_VALUE,
                                          {{QStringLiteral("dictId"), id}, {QStringLiteral("dictName"), QStringLiteral("女")}});
        QCOMPARE(value.value(QStringLiteral("code")).toInt(), 200);
        QCOMPARE(value.value(QStringLiteral("msg")).toString(), QStringLiteral("2"));

        // The server is a singleton that outlives this slot, so it is stopped here.
        HttpServer::getInstance()->stop();
    }
};

QTEST_MAIN(TestDictForms)
#include "tst_dictforms.moc"
