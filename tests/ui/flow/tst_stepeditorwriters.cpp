// The three step editors while the extension writes the same steps over the
// real command port, or the dictionary and rule windows delete what a step's
// check names: between the editor's opening and the user's "保存". A save
// writes only what the user changed, onto the row as stored then, and nothing
// for a step, flow, dictionary or rule that is gone.
// Real SQLite file in a temporary HOME; the windows offscreen.

#include "RowButtons.h"
#include "tst_flowdetail_fixture.h"

#include "bridge/HttpCommandNames.h"
#include "model/DictType.h"
#include "model/ScriptVerify.h"
#include "model/VerifyRule.h"
#include "model/VerifyTypeConst.h"
#include "service/FlowScriptVo.h"
#include "service/ScriptVerifyService.h"
#include "ui/flow/BaseScriptDetailForm.h"
#include "ui/flow/EnterScriptDetailForm.h"
#include "ui/flow/ScriptDetailForm.h"
#include "ui/lists/DictTypeForm.h"
#include "ui/lists/VerifyRuleForm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>

class TestStepEditorWriters : public QObject
{
    Q_OBJECT

private:
    FlowUiFixture fx;
    QPointer<QDialog> editor;
    QPointer<QDialog> listWindow; // the dictionary or rule list

    // The check's kinds as stored.
    static const QString DICT;
    static const QString RULE;

    static const QString STEP_GONE;
    static const QString FLOW_GONE;
    static const QString SOURCE_GONE;
    static const QString DICT_GONE;
    static const QString RULE_GONE;

    // Opens the editor of that kind ("base", "enter", "verify") for the stored step.
    void open(const QString& kind, const QString& stepCode)
    {
        FlowScriptVo vo(FlowUiFixture::storedStep(stepCode));
        if (kind == QLatin1String("verify")) {
            auto* form = new ScriptDetailForm();
            form->SetScript(vo);
            editor = form;
        } else if (kind == QLatin1String("enter")) {
            auto* form = new EnterScriptDetailForm();
            form->SetScript(vo);
            editor = form;
        } else {
            auto* form = new BaseScriptDetailForm();
            form->SetScript(vo);
            editor = form;
        }
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
    }

    QComboBox* combo(const char* name) const { return editor->findChild<QComboBox*>(name); }
    QLineEdit* line(const char* name) const { return editor->findChild<QLineEdit*>(name); }

    void clickSave() const
    {
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("pushButton_save")), Qt::LeftButton);
    }

    static QString flowTypeOf(const QString& kind)
    {
        return kind == QLatin1String("verify")  ? FlowTypeConst::VERIFY
               : kind == QLatin1String("enter") ? FlowTypeConst::ENTER
                                                : FlowTypeConst::COLLECT;
    }

    // Every column of the stored step (empty when there is none), and its
    // check rows, as the database holds them.
    static QStringList storedRows(const QString& stepCode)
    {
        QStringList rows;
        QSqlQuery query(orm::Database::connection());
        query.prepare(QStringLiteral("SELECT * FROM FlowScript WHERE code = ?"));
        query.addBindValue(stepCode);
        query.exec();
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << query.value(i).toString();
            rows << values.join(QLatin1Char('|'));
        }
        query.prepare(QStringLiteral("SELECT verify_type, verify_id FROM ScriptVerify WHERE script_id = ?"));
        query.addBindValue(stepCode);
        query.exec();
        while (query.next())
            rows << QStringLiteral("check ") + query.value(0).toString() + QLatin1Char(':') + query.value(1).toString();
        return rows;
    }

    static void addDict(const QString& code, const QString& name)
    {
        DictType dict;
        dict.code = code;
        dict.name = name;
        dict.dict_type_code = QStringLiteral("type-") + code;
        QVERIFY(SQLiteHelper::add(dict));
    }

    static void addRule(const QString& code, const QString& name)
    {
        VerifyRule rule;
        rule.code = code;
        rule.name = name;
        rule.rule_code = QStringLiteral("rule-") + code;
        rule.expression = QStringLiteral("^\\d+$");
        QVERIFY(SQLiteHelper::add(rule));
    }

    // The dictionary list or the rule list for `target` (DICT or RULE).
    static QComboBox* targetList(QDialog* form)
    {
        QComboBox* dicts = form->findChild<QComboBox*>(QStringLiteral("comboBox_dic"));
        return dicts ? dicts : form->findChild<QComboBox*>(QStringLiteral("comboBox_verifyRule"));
    }

    // The step s1 of flow F, for the editor of `kind`, checked against the
    // first of two dictionaries (d1 "性别", d2 "民族") or rules (r1 "手机号",
    // r2 "身份证号").
    void stepWithStoredCheck(const QString& kind, const QString& target)
    {
        fx.addFlow(QStringLiteral("F"), flowTypeOf(kind));
        fx.addStep(QStringLiteral("F"), QStringLiteral("s1"), QStringLiteral("旧名"), 200);
        if (target == DICT) {
            addDict(QStringLiteral("d1"), QStringLiteral("性别"));
            addDict(QStringLiteral("d2"), QStringLiteral("民族"));
        } else {
            addRule(QStringLiteral("r1"), QStringLiteral("手机号"));
            addRule(QStringLiteral("r2"), QStringLiteral("身份证号"));
        }
        const QString firstId = target == DICT ? QStringLiteral("d1") : QStringLiteral("r1");
        QVERIFY(ScriptVerifyService().save(QStringLiteral("s1"), target, firstId).exist());
    }

    // The user picks the entry `code` in the editor's target list with the
    // arrow keys, as a user picks it.
    void pickTarget(const QString& code) const
    {
        QComboBox* targets = targetList(editor);
        const int wanted = targets->findData(code);
        QVERIFY(wanted >= 0);
        for (int step = 0; step < targets->count() && targets->currentIndex() != wanted; ++step)
            QTest::keyClick(targets, targets->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(targets->currentIndex(), wanted);
    }

    // Opens the dictionary list ("字典管理") or the rule list ("校验规则")
    // and deletes the row named `name` with its own delete button.
    void deleteInListWindow(const QString& target, const QString& name)
    {
        if (target == DICT)
            listWindow = new DictTypeForm(nullptr);
        else
            listWindow = new VerifyRuleForm(nullptr);
        listWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(listWindow));
        auto* table = listWindow->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        QList<QTableWidgetItem*> rows = table->findItems(name, Qt::MatchExactly);
        QCOMPARE(rows.size(), 1);
        const int before = table->rowCount();
        QVERIFY(RowButtons::click(table, rows.first()->row(), QStringLiteral("deleteButton")));
        QCOMPARE(table->rowCount(), before - 1);
        QVERIFY(fx.answerer->requests.isEmpty());
    }

    int post(const QString& command, const QJsonObject& body)
    {
        return fx.post(command, body).value(QStringLiteral("code")).toInt();
    }

    // The enter flow E with step s1 (mapped to nothing), linked to the
    // collect flow C1 with the steps a1 "姓名" and a2 "电话".
    void enterFlowWithSource()
    {
        fx.addFlow(QStringLiteral("E"), FlowTypeConst::ENTER);
        fx.addFlow(QStringLiteral("C1"), FlowTypeConst::COLLECT);
        fx.link(QStringLiteral("E"), {QStringLiteral("C1")});
        fx.addStep(QStringLiteral("C1"), QStringLiteral("a1"), QStringLiteral("姓名"), 200);
        fx.addStep(QStringLiteral("C1"), QStringLiteral("a2"), QStringLiteral("电话"), 400);
        fx.addStep(QStringLiteral("E"), QStringLiteral("s1"), QStringLiteral("录入姓名"), 200);
    }

private slots:
    void initTestCase() { fx.startChannels(); }
    void cleanupTestCase() { fx.stopChannels(); }
    void init() { fx.setUp(); }

    void cleanup()
    {
        delete editor.data();
        delete listWindow.data();
        fx.tearDown();
    }

    // The extension deletes the edited step ("deleteFlowScript") or its flow
    // ("deleteFlow") while the editor is open; the user then edits the name
    // and the check and saves. The save is refused in a box, the editor stays
    // open with what was typed, and nothing is written: no row for a step
    // that is gone, no change to a step whose flow is gone.
    void goneStepOrFlowRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("deletedId");
        QTest::addColumn<QString>("box");
        for (const QString& kind : {QStringLiteral("base"), QStringLiteral("enter"), QStringLiteral("verify")}) {
            QTest::newRow(qPrintable(kind + QStringLiteral(" step deleted")))
                << kind << HttpCommand::DEL_FLOW_SCRIPT << QStringLiteral("s1") << STEP_GONE;
            QTest::newRow(qPrintable(kind + QStringLiteral(" flow deleted")))
                << kind << HttpCommand::DELETE_FLOW << QStringLiteral("F") << FLOW_GONE;
        }
    }

    void goneStepOrFlowRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, command);
        QFETCH(QString, deletedId);
        QFETCH(QString, box);
        fx.addFlow(QStringLiteral("F"), flowTypeOf(kind));
        fx.addStep(QStringLiteral("F"), QStringLiteral("s1"), QStringLiteral("旧名"), 200);
        addDict(QStringLiteral("d1"), QStringLiteral("性别"));
        open(kind, QStringLiteral("s1"));

        QCOMPARE(post(command, {{QStringLiteral("id"), deletedId}}), 200);
        const QStringList before = storedRows(QStringLiteral("s1"));

        line("lineEdit_name")->setText(QStringLiteral("用户改名"));
        QComboBox* targets = combo("comboBox_dic") ? combo("comboBox_dic") : combo("comboBox_verifyRule");
        if (kind == QLatin1String("verify"))
            combo("comboBox_verifyType")->setCurrentText(QStringLiteral("字典集"));
        targets->setCurrentIndex(targets->findData(QStringLiteral("d1")));
        emit targets->activated(targets->currentIndex());
        clickSave();

        QCOMPARE(fx.answerer->requests.size(), 1);
        QCOMPARE(fx.answerer->requests.first().text, box);
        QCOMPARE(fx.answerer->requests.first().parent, editor.data());
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(line("lineEdit_name")->text(), QStringLiteral("用户改名"));
        QCOMPARE(targets->currentData().toString(), QStringLiteral("d1"));
        QCOMPARE(storedRows(QStringLiteral("s1")), before);
    }

    // The extension changes the step ("updateFlowScript": name, XPath, key
    // flag, kind and its check) while the editor is open; the user changes
    // only the default value and the wait time. The save writes those two
    // and keeps every change of the extension.
    void extensionEditSurvivesSave_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("collect step") << QStringLiteral("base");
        QTest::newRow("enter step") << QStringLiteral("enter");
        QTest::newRow("verify step") << QStringLiteral("verify");
    }

    void extensionEditSurvivesSave()
    {
        QFETCH(QString, kind);
        fx.addFlow(QStringLiteral("F"), flowTypeOf(kind));
        FlowScript step = fx.addStep(QStringLiteral("F"), QStringLiteral("s1"), QStringLiteral("旧名"), 200);
        step.need_delay_capture = true;
        QVERIFY(SQLiteHelper::update(step));
        addDict(QStringLiteral("d1"), QStringLiteral("性别"));
        open(kind, QStringLiteral("s1"));

        const QJsonObject edit{{QStringLiteral("id"), QStringLiteral("s1")},
                               {QStringLiteral("name"), QStringLiteral("扩展改名")},
                               {QStringLiteral("xpath"), QStringLiteral("//input[@name='ext']")},
                               {QStringLiteral("keyField"), true},
                               {QStringLiteral("scriptType"), QStringLiteral("operation")},
                               {QStringLiteral("objectType"), QStringLiteral("select")},
                               {QStringLiteral("verifyMode"), VerifyTypeConst::DICT},
                               {QStringLiteral("verifyId"), QStringLiteral("d1")}};
        QCOMPARE(post(HttpCommand::UPDATE_FLOW_SCRIPT, edit), 200);

        line("lineEdit_defaultValue")->setText(QStringLiteral("用户默认"));
        line("lineEdit_delayTime")->setText(QStringLiteral("9"));
        clickSave();

        QVERIFY(fx.answerer->requests.isEmpty());
        QVERIFY(!editor || !editor->isVisible());
        const FlowScript after = FlowUiFixture::storedStep(QStringLiteral("s1"));
        QCOMPARE(after.default_value, QStringLiteral("用户默认"));
        QCOMPARE(after.delay_capture_time, 9);
        QCOMPARE(after.name, QStringLiteral("扩展改名"));
        QCOMPARE(after.locator_path, QStringLiteral("//input[@name='ext']"));
        QCOMPARE(after.is_key_field, true);
        QCOMPARE(after.op_type, QStringLiteral("operation"));
        QCOMPARE(after.object_type, QStringLiteral("select"));
        QVERIFY(storedRows(QStringLiteral("s1")).contains(QStringLiteral("check dictionaries:d1")));
    }

    // The enter-step editor's source: the user picks the collect flow C1,
    // whose first step a1 becomes the chosen source; the extension then
    // deletes a1 ("deleteFlowScript"), or C1 ("deleteFlow"), or the other
    // step a2. A gone source or source flow refuses the save in a box and
    // writes nothing; a source still there is stored.
    void enterSourceGoneRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("deletedId");
        QTest::addColumn<QString>("box"); // empty: the save is stored
        QTest::newRow("chosen step deleted") << HttpCommand::DEL_FLOW_SCRIPT << QStringLiteral("a1") << SOURCE_GONE;
        QTest::newRow("its flow deleted") << HttpCommand::DELETE_FLOW << QStringLiteral("C1") << FLOW_GONE;
        QTest::newRow("another step deleted") << HttpCommand::DEL_FLOW_SCRIPT << QStringLiteral("a2") << QString();
    }

    void enterSourceGoneRefused()
    {
        QFETCH(QString, command);
        QFETCH(QString, deletedId);
        QFETCH(QString, box);
        enterFlowWithSource();
        open(QStringLiteral("enter"), QStringLiteral("s1"));
        QComboBox* flows = combo("comboBox_collect_flow");
        flows->setCurrentIndex(flows->findData(QStringLiteral("C1")));
        QCOMPARE(combo("comboBox_collect_script")->currentData().toString(), QStringLiteral("a1"));
        line("lineEdit_name")->setText(QStringLiteral("用户改名"));

        QCOMPARE(post(command, {{QStringLiteral("id"), deletedId}}), 200);
        const QStringList before = storedRows(QStringLiteral("s1"));
        clickSave();

        if (box.isEmpty()) {
            QVERIFY(fx.answerer->requests.isEmpty());
            QVERIFY(!editor || !editor->isVisible());
            const FlowScript after = FlowUiFixture::storedStep(QStringLiteral("s1"));
            QCOMPARE(after.source_script_code, QStringLiteral("a1"));
            QCOMPARE(after.source_script_name, QStringLiteral("姓名"));
            QCOMPARE(after.name, QStringLiteral("用户改名"));
            return;
        }
        QCOMPARE(fx.answerer->requests.size(), 1);
        QCOMPARE(fx.answerer->requests.first().text, box);
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(line("lineEdit_name")->text(), QStringLiteral("用户改名"));
        QCOMPARE(combo("comboBox_collect_script")->currentData().toString(), QStringLiteral("a1"));
        QCOMPARE(storedRows(QStringLiteral("s1")), before);
        QCOMPARE(FlowUiFixture::storedStep(QStringLiteral("s1")).source_script_code, QString());
    }

    // A stored source whose step the extension deleted is not the user's
    // change: a save that leaves the source alone keeps the mapping as stored
    // and writes what the user changed.
    void untouchedStaleSourceKept()
    {
        enterFlowWithSource();
        FlowScript step = FlowUiFixture::storedStep(QStringLiteral("s1"));
        step.source_script_code = QStringLiteral("a1");
        step.source_script_name = QStringLiteral("姓名");
        QVERIFY(SQLiteHelper::update(step));
        open(QStringLiteral("enter"), QStringLiteral("s1"));
        QCOMPARE(combo("comboBox_collect_script")->currentData().toString(), QStringLiteral("a1"));

        QCOMPARE(post(HttpCommand::DEL_FLOW_SCRIPT, {{QStringLiteral("id"), QStringLiteral("a1")}}), 200);
        line("lineEdit_defaultValue")->setText(QStringLiteral("用户默认"));
        clickSave();

        QVERIFY(fx.answerer->requests.isEmpty());
        const FlowScript after = FlowUiFixture::storedStep(QStringLiteral("s1"));
        QCOMPARE(after.default_value, QStringLiteral("用户默认"));
        QCOMPARE(after.source_script_code, QStringLiteral("a1"));
        QCOMPARE(after.source_script_name, QStringLiteral("姓名"));
    }

    // Each editor's choice of check: the verify editor's rules and
    // dictionaries, the dictionaries of the collect and enter editors.
    void checkTargets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("target");
        QTest::newRow("verify editor, rule") << QStringLiteral("verify") << RULE;
        QTest::newRow("verify editor, dictionary") << QStringLiteral("verify") << DICT;
        QTest::newRow("collect editor, dictionary") << QStringLiteral("base") << DICT;
        QTest::newRow("enter editor, dictionary") << QStringLiteral("enter") << DICT;
    }

    // The user picks the second dictionary or rule and renames the step;
    // the list window then deletes what was picked; "保存" is refused in a
    // box, the editor stays open with the pick and the name shown, and the
    // step and its check are stored as before.
    void pickedTargetGoneRefused_data() { checkTargets_data(); }

    void pickedTargetGoneRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, target);
        stepWithStoredCheck(kind, target);
        open(kind, QStringLiteral("s1"));
        const QString picked = target == DICT ? QStringLiteral("d2") : QStringLiteral("r2");
        const QString pickedName = target == DICT ? QStringLiteral("民族") : QStringLiteral("身份证号");
        QComboBox* targets = targetList(editor);
        QCOMPARE(targets->currentData().toString(), target == DICT ? QStringLiteral("d1") : QStringLiteral("r1"));
        pickTarget(picked);
        line("lineEdit_name")->setText(QStringLiteral("用户改名"));

        const QStringList before = storedRows(QStringLiteral("s1"));
        deleteInListWindow(target, pickedName);
        QCOMPARE(storedRows(QStringLiteral("s1")), before);
        clickSave();

        QCOMPARE(fx.answerer->requests.size(), 1);
        QCOMPARE(fx.answerer->requests.first().text, target == DICT ? DICT_GONE : RULE_GONE);
        QCOMPARE(fx.answerer->requests.first().parent, editor.data());
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(targets->currentData().toString(), picked);
        QCOMPARE(targets->currentText(), pickedName);
        QCOMPARE(line("lineEdit_name")->text(), QStringLiteral("用户改名"));
        QCOMPARE(storedRows(QStringLiteral("s1")), before);
    }

    // The list window deletes the dictionary or rule of the stored check,
    // which the editor shows; the user renames the step and leaves the check
    // alone. That check is not the user's change: the save is stored and the
    // check stays as stored.
    void untouchedStaleCheckKept_data() { checkTargets_data(); }

    void untouchedStaleCheckKept()
    {
        QFETCH(QString, kind);
        QFETCH(QString, target);
        stepWithStoredCheck(kind, target);
        open(kind, QStringLiteral("s1"));
        const QString storedId = target == DICT ? QStringLiteral("d1") : QStringLiteral("r1");
        QCOMPARE(targetList(editor)->currentData().toString(), storedId);
        line("lineEdit_name")->setText(QStringLiteral("用户改名"));

        deleteInListWindow(target, target == DICT ? QStringLiteral("性别") : QStringLiteral("手机号"));
        clickSave();

        QVERIFY(fx.answerer->requests.isEmpty());
        QVERIFY(!editor || !editor->isVisible());
        QCOMPARE(FlowUiFixture::storedStep(QStringLiteral("s1")).name, QStringLiteral("用户改名"));
        QCOMPARE(storedRows(QStringLiteral("s1")).mid(1),
                 QStringList{QStringLiteral("check ") + target + QLatin1Char(':') + storedId});
    }
};

const QString TestStepEditorWriters::DICT = QStringLiteral("dictionaries");
const QString TestStepEditorWriters::RULE = QStringLiteral("rules");

const QString TestStepEditorWriters::STEP_GONE = QStringLiteral("该步骤已被删除，无法保存");
const QString TestStepEditorWriters::FLOW_GONE = QStringLiteral("流程不存在，可能已被删除。");
const QString TestStepEditorWriters::SOURCE_GONE = QStringLiteral("采集任务字段不存在，可能已被删除。");
const QString TestStepEditorWriters::DICT_GONE = QStringLiteral("字典不存在，可能已被删除。");
const QString TestStepEditorWriters::RULE_GONE = QStringLiteral("校验规则不存在，可能已被删除。");

QTEST_MAIN(TestStepEditorWriters)
#include "tst_stepeditorwriters.moc"
