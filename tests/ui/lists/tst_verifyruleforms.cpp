// The verification rule windows driven as a user drives them, on a real
// database in a temporary HOME; and what the extension then reads over the
// command port.

#include "TestSupport.h"
#include "Screenshot.h"
#include "tst_dictforms_port.h"

#include "bridge/HttpCommandNames.h"
#include "bridge/HttpCommandTable.h"
#include "bridge/HttpServer.h"
#include "model/SQLiteHelper.h"
#include "model/ScriptVerify.h"
#include "model/VerifyRule.h"
#include "ui/lists/ApiForm.h"
#include "ui/lists/VerifyRuleEditForm.h"
#include "ui/lists/VerifyRuleForm.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTextEdit>
#include <QtTest>

#include <memory>

using namespace ListTest;

namespace
{
QList<VerifyRule> storedRules()
{
    return storedRows<VerifyRule>();
}

// Inserts a rule directly into the database, behind any open window, with a fixed expression and
// creation date. An open list shows it only after its next refill. A failed insert only logs a
// warning, so a test that relies on it fails later at its own comparisons.
void addRule(const QString& code, const QString& name, const QString& ruleCode)
{
    VerifyRule r;
    r.code = code;
    r.name = name;
    r.rule_code = ruleCode;
    r.expression = QStringLiteral("^\\d+$");
    r.create_date = QStringLiteral("2024-01-01 00:00:00:ff");
    if (!SQLiteHelper::add(r))
        qWarning() << "setup insert failed" << orm::lastError();
}

// Finds a child widget by its object name with findChild, which returns null when no descendant of
// type T has that name.
template <class T>
T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QLatin1String(name));
}
}

// Each test starts from empty VerifyRule and ScriptVerify tables and a fresh answerer that records
// message boxes instead of showing them. Cleanup closes every top-level window and then requires
// that the list was destroyed and that no box was asked for.
class TestVerifyRuleForms : public QObject
{
    Q_OBJECT

private:
    // Holds the temporary home with the database file for the whole test case; it is created once
    // in initTestCase and never reset between tests.
    std::unique_ptr<TestSupport::TempHome> home;
    // Recreated for each test in init, checked for emptiness and dropped in cleanup. A test that
    // expects a box must clear the recorded requests after checking them, or cleanup fails.
    std::unique_ptr<TestSupport::MessageAnswerer> answers;
    // A guarded pointer, so cleanup can see the list window was actually deleted after closing; it
    // turns null when the form is destroyed.
    QPointer<VerifyRuleForm> list;

    // The list is created without a parent and is never deleted here. Only its own deletion on
    // close makes the list.isNull() check in cleanup pass.
    VerifyRuleForm* openList()
    {
        list = new VerifyRuleForm(nullptr);
        list->show();
        return list;
    }

    // Looked up again on each call, so it always refers to the table of the current list window.
    QTableWidget* table() { return child<QTableWidget>(list, "tableWidget"); }

    // Runs the given click, then returns the editor window that theWindow finds open; callers
    // QVERIFY the result, because a click that opened no editor gives null.
    VerifyRuleEditForm* openEditor(const Click& opener)
    {
        opener();
        return theWindow<VerifyRuleEditForm>();
    }

    // Sets the three fields directly, without key events: lineEdit holds the name, textEdit the
    // expression and lineEdit_comment the remark, which the rule stores as its description.
    void fill(VerifyRuleEditForm* editor, const QString& name, const QString& expression, const QString& remark)
    {
        child<QLineEdit>(editor, "lineEdit")->setText(name);
        child<QTextEdit>(editor, "textEdit")->setPlainText(expression);
        child<QLineEdit>(editor, "lineEdit_comment")->setText(remark);
    }

private slots:
    void initTestCase()
    {
        home.reset(new TestSupport::TempHome());
        // Every test uses this one database file inside the temporary home; init clears its tables
        // instead of creating a new file.
        SQLiteHelper::init(home->path() + QStringLiteral("/data/VelmoraDB.db"));
    }

    void init()
    {
        answers.reset(new TestSupport::MessageAnswerer());
        QSqlQuery q(orm::Database::connection());
        // Both tables are emptied so that row counts and the numbering column start from nothing.
        // ScriptVerify is cleared as well because addEditDelete stores a step check that would
        // otherwise survive into later tests.
        QVERIFY(q.exec(QStringLiteral("DELETE FROM VerifyRule")));
        QVERIFY(q.exec(QStringLiteral("DELETE FROM ScriptVerify")));
    }

    void cleanup()
    {
        // Closing every top-level window also closes any editor a test left open. flushDeletes
        // then runs the deferred deletions before the pointer check.
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        flushDeletes();
        QVERIFY(list.isNull());
        QVERIFY(answers->requests.isEmpty()); // these windows never ask or warn
        answers.reset();
    }

    void addEditDelete()
    {
        openList();
        // The list window's title is compared exactly as shown.
        QCOMPARE(list->windowTitle(), QStringLiteral("校验规则"));
        // The share button exists in this form but stays hidden for verification rules.
        QVERIFY(!child<QPushButton>(list, "pushButton_share")->isVisible());
        QCOMPARE(table()->rowCount(), 0);

        VerifyRuleEditForm* editor = openEditor(clickOn(child<QPushButton>(list, "pushButton_add")));
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), QStringLiteral("校验规则管理"));
        // Nothing is trimmed: the expression is the extension's business.
        fill(editor, QStringLiteral(" 手机号 "), QStringLiteral("^1\\d{10}$\n// 11 位"), QStringLiteral(" 备注 "));
        // "pushButton" is the editor's save button; a successful save closes the editor, which the
        // next line checks.
        QTest::mouseClick(child<QPushButton>(editor, "pushButton"), Qt::LeftButton);
        QVERIFY(openWindows<VerifyRuleEditForm>().isEmpty());

        QList<VerifyRule> rows = storedRules();
        QCOMPARE(rows.size(), 1);
        const VerifyRule created = rows.first();
        // A new rule gets a code of 32 lowercase hex characters; on failure the message prints the
        // code that was produced.
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(created.code).hasMatch(),
                 qPrintable(created.code));
        // A rule created in the window gets a rule_code equal to its code. The list's third column
        // and the command port's ruleCode both show this value.
        QCOMPARE(created.rule_code, created.code);
        QCOMPARE(created.name, QStringLiteral(" 手机号 "));
        QCOMPARE(created.expression, QStringLiteral("^1\\d{10}$\n// 11 位"));
        QCOMPARE(created.description, QStringLiteral(" 备注 "));
        // The stored creation date ends in ":ff" and is 22 characters long, the same shape as the
        // fixed date addRule writes.
        QVERIFY2(created.create_date.endsWith(QLatin1String(":ff")), qPrintable(created.create_date));
        QCOMPARE(created.create_date.size(), 22);
        // Column 0 is a 1-based row number, column 1 the name and column 2 the rule code.
        QCOMPARE(column(table(), 0), QStringList({"1"}));
        QCOMPARE(column(table(), 1), QStringList({" 手机号 "}));
        QCOMPARE(column(table(), 2), QStringList({created.rule_code}));

        // Edit: filled from the rule; ids and date stay.
        editor = openEditor(clickOnRow(table(), 0, QStringLiteral("editButton")));
        QVERIFY(editor);
        QCOMPARE(child<QLineEdit>(editor, "lineEdit")->text(), created.name);
        QCOMPARE(child<QTextEdit>(editor, "textEdit")->toPlainText(), created.expression);
        QCOMPARE(child<QLineEdit>(editor, "lineEdit_comment")->text(), created.description);
        // Saving with an empty expression and an empty remark checks that empty fields are stored
        // as empty strings, not kept from before.
        fill(editor, QStringLiteral("手机号码"), QString(), QString());
        QTest::mouseClick(child<QPushButton>(editor, "pushButton"), Qt::LeftButton);
        rows = storedRules();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().name, QStringLiteral("手机号码"));
        QCOMPARE(rows.first().expression, QString()); // empty is stored empty
        QCOMPARE(rows.first().code, created.code);
        QCOMPARE(rows.first().rule_code, created.rule_code);
        QCOMPARE(rows.first().create_date, created.create_date);
        QCOMPARE(column(table(), 1), QStringList({"手机号码"}));

        // The second rule is written directly, so it appears only after "pushButton_search"
        // refills the list. The screenshot shows both rows.
        addRule(QStringLiteral("r2"), QStringLiteral("身份证"), QStringLiteral("ID"));
        QTest::mouseClick(child<QPushButton>(list, "pushButton_search"), Qt::LeftButton);
        TestSupport::saveScreenshot(list, QStringLiteral("rule-window"));

        // Delete at once; a step check naming the rule stays.
        ScriptVerify check;
        // This step check refers to the first rule through verify_id. The delete below does not
        // touch it: the check is read back afterwards with verify_id unchanged.
        check.code = QStringLiteral("sv1");
        check.script_id = QStringLiteral("step1");
        check.verify_id = created.code;
        check.verify_type = QStringLiteral("rules");
        QVERIFY(SQLiteHelper::add(check));
        // No confirmation is asked; cleanup's check of an empty request list proves this.
        QVERIFY(clickRowButton(table(), 0, QStringLiteral("deleteButton")));
        QCOMPARE(storedRules().size(), 1);
        QCOMPARE(column(table(), 1), QStringList({"身份证"}));
        QVERIFY(SQLiteHelper::get(check));
        QCOMPARE(check.verify_id, created.code);
    }

    // A delete the database refuses is said in a box and the list then shows
    // what is stored; a delete that goes takes out its own row only, the
    // other rows keep their cells and are numbered anew.
    void deleteTakesOutOneRowOrSaysWhyNot()
    {
        // Three rules are listed when the window opens; r4 is written afterwards and so is stored
        // but not yet shown.
        addRule(QStringLiteral("r1"), QStringLiteral("甲"), QStringLiteral("c1"));
        addRule(QStringLiteral("r2"), QStringLiteral("乙"), QStringLiteral("c2"));
        addRule(QStringLiteral("r3"), QStringLiteral("丙"), QStringLiteral("c3"));
        openList();
        // From here the database rejects DELETE statements on VerifyRule until dropRefusal is
        // called.
        refuseWrites(QStringLiteral("DELETE"), QStringLiteral("VerifyRule"));
        addRule(QStringLiteral("r4"), QStringLiteral("丁"), QStringLiteral("c4")); // not listed yet
        // Row 1 is "乙". Its delete fails, one warning box says "删除失败", and the list is refilled
        // from the database, which brings in r4 without a search.
        QVERIFY(clickRowButton(table(), 1, QStringLiteral("deleteButton")));
        QCOMPARE(answers->requests.size(), 1);
        QCOMPARE(answers->requests.first().kind, MessagePresenter::Kind::Warning);
        QCOMPARE(answers->requests.first().text, QStringLiteral("删除失败"));
        QCOMPARE(storedRules().size(), 4);
        QCOMPARE(column(table(), 1), QStringList({"甲", "乙", "丙", "丁"}));
        answers->requests.clear(); // the one box was checked above

        dropRefusal();
        // The items of the first and last rows are kept so that, after a successful delete, it can
        // be checked that the remaining rows keep their item objects and are not rebuilt.
        QTableWidgetItem* first = table()->item(0, 1);
        QTableWidgetItem* last = table()->item(3, 1);
        QVERIFY(clickRowButton(table(), 1, QStringLiteral("deleteButton")));
        QCOMPARE(storedRules().size(), 3);
        QCOMPARE(column(table(), 0), QStringList({"1", "2", "3"}));
        QCOMPARE(column(table(), 1), QStringList({"甲", "丙", "丁"}));
        // Row 0 keeps its item; the former row 3 moves up to row 2 with its item unchanged.
        QCOMPARE(table()->item(0, 1), first);
        QCOMPARE(table()->item(2, 1), last);
    }

    // Both drawn row buttons run their own row's handler, clicked where they
    // are drawn or pressed by key (the cell current, Tab to the button,
    // Space); the second row is used, so that the row passed is seen.
    void rowButtonsRunTheirRow_data()
    {
        // Four cases: the edit and delete buttons, each clicked with the mouse or pressed by key.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("edit click") << QStringLiteral("editButton") << false;
        QTest::newRow("edit key") << QStringLiteral("editButton") << true;
        QTest::newRow("delete click") << QStringLiteral("deleteButton") << false;
        QTest::newRow("delete key") << QStringLiteral("deleteButton") << true;
    }

    void rowButtonsRunTheirRow()
    {
        QFETCH(QString, name);
        QFETCH(bool, byKey);
        addRule(QStringLiteral("r1"), QStringLiteral("甲"), QStringLiteral("c1"));
        addRule(QStringLiteral("r2"), QStringLiteral("乙"), QStringLiteral("c2"));
        openList();
        // Row 1 ("乙") is the target. Both helpers return false when they cannot reach the named
        // button in that row, which fails the test here.
        QVERIFY(byKey ? RowButtons::press(table(), 1, name) : clickRowButton(table(), 1, name));
        if (name == QLatin1String("editButton")) {
            VerifyRuleEditForm* editor = theWindow<VerifyRuleEditForm>();
            QVERIFY(editor);
            QCOMPARE(child<QLineEdit>(editor, "lineEdit")->text(), QStringLiteral("乙"));
        } else {
            // A delete of row 1 leaves only "甲", both in the table and in the database.
            QCOMPARE(column(table(), 1), QStringList({"甲"}));
            QCOMPARE(storedRules().size(), 1);
        }
    }

    // Every way of closing an editor refills the list with the current search.
    // A refused write keeps the rule editor open with what was typed and
    // says "保存失败"; the same click then stores it and closes the editor.
    void refusedSaveKeepsEditorOpen_data()
    {
        // Runs the same refusal for a new rule (an INSERT) and for an edited one (an UPDATE).
        QTest::addColumn<bool>("editing");
        QTest::newRow("new rule") << false;
        QTest::newRow("rule edited") << true;
    }

    void refusedSaveKeepsEditorOpen()
    {
        QFETCH(bool, editing);
        // Only the edit case needs a stored rule to open; the add case starts from an empty table.
        if (editing)
            addRule(QStringLiteral("r1"), QStringLiteral("手机号"), QStringLiteral("r1"));
        openList();
        VerifyRuleEditForm* editor = openEditor(editing ? clickOnRow(table(), 0, QStringLiteral("editButton"))
                                                        : clickOn(child<QPushButton>(list, "pushButton_add")));
        QVERIFY(editor);
        fill(editor, QStringLiteral("邮编"), QStringLiteral("^\\d{6}$"), QStringLiteral("六位"));

        // Refuses exactly the statement this save would issue: UPDATE when editing, INSERT when
        // adding.
        refuseWrites(editing ? QStringLiteral("UPDATE") : QStringLiteral("INSERT"), QStringLiteral("VerifyRule"));
        QTest::mouseClick(child<QPushButton>(editor, "pushButton"), Qt::LeftButton);
        // The editor stays open and keeps the typed name and expression, so the user can retry
        // without retyping.
        QVERIFY(editor->isVisible());
        QCOMPARE(child<QLineEdit>(editor, "lineEdit")->text(), QStringLiteral("邮编"));
        QCOMPARE(child<QTextEdit>(editor, "textEdit")->toPlainText(), QStringLiteral("^\\d{6}$"));
        QCOMPARE(answers->requests.size(), 1);
        QCOMPARE(answers->requests.first().text, QStringLiteral("保存失败"));
        // Nothing was written: the add case stores no row, and the edit case keeps the old name.
        QCOMPARE(storedRules().size(), editing ? 1 : 0);
        if (editing)
            QCOMPARE(storedRules().first().name, QStringLiteral("手机号"));

        dropRefusal();
        // The same editor, with the refusal dropped, now stores the rule and closes.
        QTest::mouseClick(child<QPushButton>(editor, "pushButton"), Qt::LeftButton);
        QVERIFY(openWindows<VerifyRuleEditForm>().isEmpty());
        QCOMPARE(storedRules().size(), 1);
        QCOMPARE(storedRules().first().name, QStringLiteral("邮编"));
        QCOMPARE(storedRules().first().expression, QStringLiteral("^\\d{6}$"));
        answers->requests.clear(); // the one box was checked above
    }

    // Eight cases: adding or editing, each ended by the save button, the cancel button, close() or
    // the Escape key.
    void everyCloseRefills_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("how");
        for (bool editing : {false, true})
            for (const QString& how : {QStringLiteral("save"), QStringLiteral("cancel"), QStringLiteral("close"),
                                       QStringLiteral("escape")})
                QTest::newRow(qPrintable(QString(editing ? "edit / " : "add / ") + how)) << editing << how;
    }

    void everyCloseRefills()
    {
        QFETCH(bool, editing);
        QFETCH(QString, how);
        addRule(QStringLiteral("r1"), QStringLiteral("手机号"), QStringLiteral("PHONE"));
        openList();
        VerifyRuleEditForm* editor = openEditor(editing ? clickOnRow(table(), 0, QStringLiteral("editButton"))
                                                        : clickOn(child<QPushButton>(list, "pushButton_add")));
        QVERIFY(editor);
        fill(editor, QStringLiteral("手机号2"), QStringLiteral("x"), QString());
        // r3 is written directly while the editor is open. The table still has one row, which
        // shows that r3 can only appear through the refill when the editor closes.
        addRule(QStringLiteral("r3"), QStringLiteral("手机号3"), QStringLiteral("PHONE3"));
        QCOMPARE(table()->rowCount(), 1);

        // "pushButton" saves and "pushButton_2" cancels. close() and Escape end the editor without
        // a button.
        if (how == QLatin1String("save"))
            QTest::mouseClick(child<QPushButton>(editor, "pushButton"), Qt::LeftButton);
        else if (how == QLatin1String("cancel"))
            QTest::mouseClick(child<QPushButton>(editor, "pushButton_2"), Qt::LeftButton);
        else if (how == QLatin1String("close"))
            editor->close();
        else
            QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(openWindows<VerifyRuleEditForm>().isEmpty());

        // Rows come back in stored order. When editing, only a save renames the first rule. When
        // adding, a save appends "手机号2" after r3, since it was stored last, and every other way of
        // closing adds nothing.
        const bool saved = how == QLatin1String("save");
        QStringList expected;
        if (editing)
            expected = QStringList({saved ? "手机号2" : "手机号", "手机号3"});
        else
            expected = saved ? QStringList({"手机号", "手机号3", "手机号2"}) : QStringList({"手机号", "手机号3"});
        QCOMPARE(column(table(), 1), expected);
    }

    // The list follows every change of a search field; "%" and "_" are
    // wildcards and ASCII letters match in any case.
    void searchWhileTyping_data()
    {
        // Each case gives the text for the name field, the text for the code field and the names
        // the list must then show.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("name") << "手机" << "" << QStringList({"手机号", "手机 号"});
        // A single space is searched as typed, not trimmed, so only the name that contains a space
        // matches.
        QTest::newRow("blank kept") << " " << "" << QStringList({"手机 号"});
        QTest::newRow("percent") << "手%号" << "" << QStringList({"手机号", "手机 号"});
        // "_" stands for exactly one character: "机_号" matches "手机 号" through the space but not
        // "手机号", which has nothing between 机 and 号.
        QTest::newRow("underscore") << "机_号" << "" << QStringList({"手机 号"});
        // A lowercase "phone" matches both "PHONE" and "PHONE_2".
        QTest::newRow("code, any case") << "" << "phone" << QStringList({"手机号", "手机 号"});
        // Name "身份" and code "id" together leave only "身份证".
        QTest::newRow("both") << "身份" << "id" << QStringList({"身份证"});
        QTest::newRow("nothing") << "xyz" << "" << QStringList();
    }

    void searchWhileTyping()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(QStringList, expected);
        // The three rules are stored before the list opens, so all of them are listed at the
        // start.
        addRule(QStringLiteral("r1"), QStringLiteral("手机号"), QStringLiteral("PHONE"));
        addRule(QStringLiteral("r2"), QStringLiteral("手机 号"), QStringLiteral("PHONE_2"));
        addRule(QStringLiteral("r3"), QStringLiteral("身份证"), QStringLiteral("ID"));
        openList();
        QCOMPARE(table()->rowCount(), 3);

        // typeText enters the text key by key, and the list refills on each change without a click
        // on "查询".
        typeText(child<QLineEdit>(list, "lineEdit_name"), name);
        typeText(child<QLineEdit>(list, "lineEdit_code"), code);
        QCOMPARE(column(table(), 1), expected); // no "查询" needed

        // A rule written meanwhile shows on "查询".
        addRule(QStringLiteral("r4"), QStringLiteral("身份证号"), QStringLiteral("ID2"));
        QTest::mouseClick(child<QPushButton>(list, "pushButton_search"), Qt::LeftButton);
        if (name == QStringLiteral("身份"))
            QCOMPARE(column(table(), 1), QStringList({"身份证", "身份证号"}));

        // Reset empties both fields and lists all four stored rules, numbered 1 to 4 again.
        QTest::mouseClick(child<QPushButton>(list, "pushButton_reset"), Qt::LeftButton);
        QVERIFY(child<QLineEdit>(list, "lineEdit_name")->text().isEmpty());
        QVERIFY(child<QLineEdit>(list, "lineEdit_code")->text().isEmpty());
        QCOMPARE(table()->rowCount(), 4);
        QCOMPARE(column(table(), 0), QStringList({"1", "2", "3", "4"}));
    }

    void extensionSeesWhatTheWindowWrote()
    {
        // Takes a free local port, registers every command handler on the single server instance
        // and starts it there.
        const quint16 port = TestSupport::freeTcpPort();
        HttpCommandTable::registerAll(*HttpServer::getInstance());
        HttpServer::getInstance()->start(port);
        QVERIFY(HttpServer::getInstance()->isListening());

        openList();
        VerifyRuleEditForm* editor = openEditor(clickOn(child<QPushButton>(list, "pushButton_add")));
        QVERIFY(editor);
        fill(editor, QStringLiteral("邮编"), QStringLiteral("^\\d{6}$"), QStringLiteral("六位"));
        QTest::mouseClick(child<QPushButton>(editor, "pushButton"), Qt::LeftButton);
        // The rule saved through the window is the only row, because init emptied the table.
        const VerifyRule stored = storedRules().first();

        // command sends LIST_VERIFY_RULE to the port and parses the JSON reply, which carries a
        // "code" of 200 and the rules under "data".
        const QJsonObject reply = command(port, HttpCommand::LIST_VERIFY_RULE);
        QCOMPARE(reply.value(QStringLiteral("code")).toInt(), 200);
        const QJsonArray rules = reply.value(QStringLiteral("data")).toArray();
        QCOMPARE(rules.size(), 1);
        const QJsonObject rule = rules.first().toObject();
        // "id" and "ruleCode" both equal the stored code, because a rule created in the window
        // gets a rule_code equal to its code.
        QCOMPARE(rule.value(QStringLiteral("id")).toString(), stored.code);
        QCOMPARE(rule.value(QStringLiteral("name")).toString(), QStringLiteral("邮编"));
        QCOMPARE(rule.value(QStringLiteral("expression")).toString(), QStringLiteral("^\\d{6}$"));
        QCOMPARE(rule.value(QStringLiteral("ruleCode")).toString(), stored.code);

        // Stops the singleton server so it does not keep listening on the port.
        HttpServer::getInstance()->stop();
    }

    // The interface dialog is an empty, titled dialog.
    void interfaceDialog()
    {
        // Built on the stack without a parent and never shown; only its name, title and initial
        // size are checked.
        ApiForm dialog(nullptr);
        QCOMPARE(dialog.objectName(), QStringLiteral("ApiForm"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("接口管理"));
        QCOMPARE(dialog.size(), QSize(400, 300));
    }
};

// QTEST_MAIN creates the application object and runs the private slots in order, with init and
// cleanup around each test. The moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(TestVerifyRuleForms)
#include "tst_verifyruleforms.moc"
