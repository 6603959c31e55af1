/*
 * Drives the three step editors (base, enter and verify) through their widgets against the
 * fixture's database, then reads the stored step row and its ScriptVerify check back to see what a
 * save wrote and what it kept. `init` and `cleanup` wrap every test function and data row with the
 * fixture's `setUp` and `tearDown`. Helpers add dictionaries, rules and checks, open an editor on
 * a stored step, and click save. Data-driven slots run one body per editor kind. Some tests create
 * SQLite triggers that abort a write, to show that a refused save leaves the database as it was
 * and keeps the editor open.
 */
#include "tst_flowdetail_fixture.h"

#include "model/DictType.h"
#include "model/ScriptVerify.h"
#include "model/VerifyRule.h"
#include "model/VerifyTypeConst.h"
#include "service/FlowScriptVo.h"
#include "service/FlowService.h"
#include "service/ScriptVerifyService.h"
#include "ui/flow/BaseScriptDetailForm.h"
#include "ui/flow/EnterScriptDetailForm.h"
#include "ui/flow/ScriptDetailForm.h"
#include "ui/shell/WidgetMessagePresenter.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

// The three step editors through their widgets: what a save writes into the
// step row and its check, and what it leaves as stored.
class TestScriptEditor : public QObject
{
    Q_OBJECT

private:
    // Shared by all slots; per-test state comes from `setUp` and `tearDown`, the channels from
    // `initTestCase`.
    FlowUiFixture fx;

    // Opens the editor of that kind ("base", "enter", "verify") for the stored step.
    static QDialog* open(const QString& kind, const QString& stepCode)
    {
        // The view object is built from the row as it is stored now, so a test that updates the
        // row before opening sees that change in the editor.
        FlowScriptVo vo(FlowUiFixture::storedStep(stepCode));
        QDialog* editor = nullptr;
        // Any kind other than "verify" or "enter" falls through to the base editor.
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
        // Shown so that clicks reach its buttons; the caller owns the returned dialog unless a
        // save closes and deletes it.
        editor->show();
        return editor;
    }

    static QComboBox* combo(QDialog* editor, const char* name) { return editor->findChild<QComboBox*>(name); }
    static QLineEdit* line(QDialog* editor, const char* name) { return editor->findChild<QLineEdit*>(name); }

    // Clicks save, then deletes the editor only if it is still open, so a save that leaves it
    // visible does not leave it behind for the next test row.
    static void save(QDialog* editor)
    {
        // A `QPointer` becomes null if the click led to the editor's deletion, so the later check
        // never touches a deleted object.
        QPointer<QDialog> guard(editor);
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("pushButton_save")), Qt::LeftButton);
        // Lets the event loop run for 10 ms so a close or deferred deletion caused by the click
        // has happened before the guard is read.
        QTest::qWait(10);
        if (guard && guard->isVisible())
            delete guard.data();
    }

    // The dictionary or rule list of an editor.
    static QComboBox* targets(QDialog* editor)
    {
        // Prefers `comboBox_dic` and falls back to `comboBox_verifyRule`, so one helper serves
        // editors that name their list either way; null if neither exists.
        QComboBox* box = combo(editor, "comboBox_dic");
        return box ? box : combo(editor, "comboBox_verifyRule");
    }

    static void addDict(const QString& code, const QString& name)
    {
        DictType dict;
        dict.code = code;
        dict.name = name;
        // Derived from the code so two dictionaries of the same name still differ: "d1" gives
        // "type-d1", "d2" gives "type-d2".
        dict.dict_type_code = QStringLiteral("type-") + code;
        QVERIFY(SQLiteHelper::add(dict));
    }

    static void addRule(const QString& code, const QString& name)
    {
        VerifyRule rule;
        rule.code = code;
        rule.name = name;
        // As for dictionaries: "r2" gives "rule-r2".
        rule.rule_code = QStringLiteral("rule-") + code;
        QVERIFY(SQLiteHelper::add(rule));
    }

    static void addCheck(const QString& stepCode, const QString& type, const QString& target)
    {
        ScriptVerify check;
        // One check code per step ("check-s1"), so a test adds at most one check for a step.
        check.code = QStringLiteral("check-") + stepCode;
        // The step code goes into `script_id`, which is what `getByScriptId` in `checkOf` searches
        // by.
        check.script_id = stepCode;
        check.verify_type = type;
        check.verify_id = target;
        QVERIFY(SQLiteHelper::add(check));
    }

    static QString checkOf(const QString& stepCode)
    {
        const ScriptVerify check = ScriptVerifyService().getByScriptId(stepCode);
        // Same "type:target" form as the data columns of `checkSelection`, e.g. DICT + ":d2"; an
        // empty string when the step has no check.
        return check.exist() ? check.verify_type + QLatin1Char(':') + check.verify_id : QString();
    }

    QString flowFor(const QString& kind)
    {
        // "base", and any other kind, gives a collect flow.
        const QString type = kind == QLatin1String("verify")  ? FlowTypeConst::VERIFY
                             : kind == QLatin1String("enter") ? FlowTypeConst::ENTER
                                                              : FlowTypeConst::COLLECT;
        // Always code "F"; each test calls this once, and the per-test tear-down clears it before
        // the next row.
        fx.addFlow(QStringLiteral("F"), type);
        return QStringLiteral("F");
    }

    static void editorKinds()
    {
        // Shared by the data functions of the round-trip and deleted-step tests, so each runs once
        // per editor kind.
        QTest::addColumn<QString>("kind");
        QTest::newRow("collect step") << QStringLiteral("base");
        QTest::newRow("enter step") << QStringLiteral("enter");
        QTest::newRow("verify step") << QStringLiteral("verify");
    }

private slots:
    void initTestCase() { fx.startChannels(); }
    void cleanupTestCase() { fx.stopChannels(); }
    // Runs before every test function and every data row, so rows do not see each other's steps,
    // checks or triggers.
    void init() { fx.setUp(); }
    void cleanup() { fx.tearDown(); }

    // A save writes the fields it shows and keeps every other column as
    // stored (the view object handed to the editor lacks some of them).
    void roundTripKeepsOtherColumns_data() { editorKinds(); }

    void roundTripKeepsOtherColumns()
    {
        QFETCH(QString, kind);
        // Stored with ordinal 400; the row before the save is kept for comparison with the row
        // after it.
        const FlowScript before = fx.addStep(flowFor(kind), QStringLiteral("s1"), QStringLiteral("旧名"), 400, true);
        FlowScript withSource = before;
        withSource.source_script_code = QStringLiteral("src");
        withSource.source_script_name = QStringLiteral("来源");
        // The source columns are written directly, outside the editor, so the test can check that
        // a save leaves them as stored.
        QVERIFY(SQLiteHelper::update(withSource));

        QDialog* editor = open(kind, QStringLiteral("s1"));
        QCOMPARE(line(editor, "lineEdit_id")->text(), QStringLiteral("s1"));
        // The code is shown but disabled, so a save always targets the step it was opened on.
        QVERIFY(!line(editor, "lineEdit_id")->isEnabled());
        line(editor, "lineEdit_name")->setText(QStringLiteral("新名"));
        combo(editor, "comboBox_isKeyWord")->setCurrentText(QStringLiteral("否"));
        combo(editor, "comboBox_isAttachment")->setCurrentText(QStringLiteral("是"));
        // Not a number: `delay_capture_time` is then expected as 0 after the save.
        line(editor, "lineEdit_delayTime")->setText(QStringLiteral("abc"));
        line(editor, "lineEdit_defaultValue")->setText(QStringLiteral("新默认"));
        editor->findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit_xPath"))->setPlainText(QStringLiteral("//b"));
        save(editor);

        const FlowScript after = fx.storedStep(QStringLiteral("s1"));
        QCOMPARE(after.name, QStringLiteral("新名"));
        QCOMPARE(after.is_key_field, false);
        QCOMPARE(after.is_file_field, true);
        QCOMPARE(after.delay_capture_time, 0);
        QCOMPARE(after.default_value, QStringLiteral("新默认"));
        QCOMPARE(after.locator_path, QStringLiteral("//b"));
        QCOMPARE(after.op_type, QStringLiteral("element"));
        // Not shown, kept.
        QCOMPARE(after.description, before.description);
        QCOMPARE(after.create_date, before.create_date);
        QCOMPARE(after.flow_code, before.flow_code);
        QCOMPARE(after.iframe_locator_path, before.iframe_locator_path);
        QCOMPARE(after.method, before.method);
        QCOMPARE(after.plain_script, before.plain_script);
        QCOMPARE(after.is_show_field, true);
        QCOMPARE(after.is_table_field, true);
        QCOMPARE(after.is_save_as_screenshot, true);
        QCOMPARE(after.extension, before.extension);
        QCOMPARE(after.start_row, before.start_row);
        // The ordinal given to `addStep` survives; the save does not renumber the step.
        QCOMPARE(after.ordinal, 400);
        QCOMPARE(after.delay_time_after_table_operation, before.delay_time_after_table_operation);
        QCOMPARE(after.object_type, before.object_type);
        QCOMPARE(after.date_format, before.date_format);
        QCOMPARE(after.enter_type, before.enter_type);
        QCOMPARE(after.source_script_code, QStringLiteral("src"));
        QCOMPARE(after.source_script_name, QStringLiteral("来源"));
        QCOMPARE(checkOf(QStringLiteral("s1")), QString()); // no check chosen, none made
    }

    // The stored check is found by code, not by name; a save that did not
    // touch the check list keeps the stored check as it is (also one the list
    // cannot show); picking an entry stores its code, "请选择" removes it.
    void checkSelection_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("stored");  // type:target, or empty
        QTest::addColumn<QString>("pick");    // target code to pick, "-" for 请选择, empty: untouched
        QTest::addColumn<QString>("shown");   // item data shown at first
        QTest::addColumn<QString>("expected");

        // Prefixes for building "type:target" strings, so every row reads like `checkOf` output.
        const QString d = VerifyTypeConst::DICT + QLatin1Char(':');
        const QString r = VerifyTypeConst::RULE + QLatin1Char(':');
        for (const QString& kind : {QStringLiteral("base"), QStringLiteral("enter")}) {
            const QByteArray k = kind.toUtf8();
            // d1 and d2 share the name "性别"; showing "d2" proves the stored check is matched by
            // code, since a match by name would land on d1 first.
            QTest::newRow(k + " same-name dictionary shown by code") << kind << d + "d2" << "" << "d2" << d + "d2";
            // A rule check in an editor whose list holds dictionaries: nothing can be shown, yet
            // an untouched save keeps it.
            QTest::newRow(k + " rule check kept") << kind << r + "r1" << "" << "" << r + "r1";
            // "gone" names no dictionary at all, so the list cannot show it; it must still be
            // kept.
            QTest::newRow(k + " deleted dictionary kept") << kind << d + "gone" << "" << "" << d + "gone";
            QTest::newRow(k + " pick first same-name") << kind << d + "d2" << "d1" << "d2" << d + "d1";
            // "-" selects index 0, "请选择", which must delete the stored check.
            QTest::newRow(k + " pick none removes") << kind << r + "r1" << "-" << "" << QString();
            QTest::newRow(k + " no check stays none") << kind << "" << "" << "" << QString();
        }
        QTest::newRow("verify no check stays none") << "verify" << "" << "" << "" << QString();
        // r1 and r2 share the name "手机号", as d1 and d2 do for the base and enter rows.
        QTest::newRow("verify same-name rule shown by code") << "verify" << r + "r2" << "" << "r2" << r + "r2";
        QTest::newRow("verify dictionary check kept") << "verify" << d + "d2" << "" << "d2" << d + "d2";
        QTest::newRow("verify deleted rule kept") << "verify" << r + "gone" << "" << "" << r + "gone";
        QTest::newRow("verify pick rule") << "verify" << "" << "r2" << "" << r + "r2";
        // r1 is shown first, so picking "请选择" is a real change of entry.
        QTest::newRow("verify pick none removes") << "verify" << r + "r1" << "-" << "r1" << QString();
    }

    void checkSelection()
    {
        QFETCH(QString, kind);
        QFETCH(QString, stored);
        QFETCH(QString, pick);
        QFETCH(QString, shown);
        QFETCH(QString, expected);

        // The step's name equals the dictionaries' name, so a lookup by name would also find a
        // match.
        fx.addStep(flowFor(kind), QStringLiteral("s1"), QStringLiteral("性别"), 200);
        addDict(QStringLiteral("d1"), QStringLiteral("性别"));
        addDict(QStringLiteral("d2"), QStringLiteral("性别"));
        addRule(QStringLiteral("r1"), QStringLiteral("手机号"));
        addRule(QStringLiteral("r2"), QStringLiteral("手机号"));
        // Split at the first colon: "X:d2" gives type "X" and target "d2", because `section(…, 1)`
        // takes everything after it.
        if (!stored.isEmpty())
            addCheck(QStringLiteral("s1"), stored.section(QLatin1Char(':'), 0, 0), stored.section(QLatin1Char(':'), 1));

        QDialog* editor = open(kind, QStringLiteral("s1"));
        QComboBox* list = targets(editor);
        QCOMPARE(list->itemText(0), QStringLiteral("请选择"));
        // Reads the entry's code from `Qt::UserRole`; when "请选择" stays current, its data reads as
        // an empty string, which is what the rows with "" expect.
        QCOMPARE(list->currentData(Qt::UserRole).toString(), shown);
        // As a pick from the drop-down list: also the entry already shown.
        if (!pick.isEmpty()) {
            // `findData` looks up the target code, so the same-name entries d1 and d2 are told
            // apart.
            list->setCurrentIndex(pick == QLatin1String("-") ? 0 : list->findData(pick, Qt::UserRole));
            // `setCurrentIndex` alone does not emit `activated`, which Qt sends only for user
            // picks, so it is emitted by hand, also when the index did not change.
            emit list->activated(list->currentIndex());
        }
        save(editor);
        QCOMPARE(checkOf(QStringLiteral("s1")), expected);
    }

    // The verify editor's kind switch lists the dictionaries (after "请选择")
    // and stores a dictionary check.
    void verifyEditorSwitchesToDictionaries()
    {
        fx.addStep(flowFor(QStringLiteral("verify")), QStringLiteral("s1"), QStringLiteral("性别"), 200);
        addDict(QStringLiteral("d1"), QStringLiteral("性别"));
        addRule(QStringLiteral("r1"), QStringLiteral("手机号"));
        QDialog* editor = open(QStringLiteral("verify"), QStringLiteral("s1"));
        // With no check stored, the kind starts on rules; a count of 2 means "请选择" plus r1.
        QCOMPARE(combo(editor, "comboBox_verifyType")->currentText(), QStringLiteral("校验规则"));
        QCOMPARE(targets(editor)->count(), 2);
        // Changing the kind refills the same target list with the dictionaries.
        combo(editor, "comboBox_verifyType")->setCurrentText(QStringLiteral("字典集"));
        QCOMPARE(targets(editor)->itemText(1), QStringLiteral("性别"));
        // Index 1 is d1, the only dictionary.
        targets(editor)->setCurrentIndex(1);
        save(editor);
        QCOMPARE(checkOf(QStringLiteral("s1")), VerifyTypeConst::DICT + QStringLiteral(":d1"));
    }

    // An entry mode outside 0/1 shows none and stays as stored on save.
    void oddEntryModeKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("collect step") << QStringLiteral("base");
        QTest::newRow("enter step") << QStringLiteral("enter");
    }

    void oddEntryModeKept()
    {
        QFETCH(QString, kind);
        FlowScript step = fx.addStep(flowFor(kind), QStringLiteral("s1"), QStringLiteral("名"), 200);
        // 5 matches neither entry of `comboBox_enterType`, so the box shows no current item (-1).
        step.enter_type = 5;
        QVERIFY(SQLiteHelper::update(step));
        QDialog* editor = open(kind, QStringLiteral("s1"));
        QCOMPARE(combo(editor, "comboBox_enterType")->currentIndex(), -1);
        save(editor);
        QCOMPARE(fx.storedStep(QStringLiteral("s1")).enter_type, 5);

        // A second editor on the same step: an explicit choice of index 0 does overwrite the odd
        // value, so only an untouched box keeps it.
        editor = open(kind, QStringLiteral("s1"));
        combo(editor, "comboBox_enterType")->setCurrentIndex(0);
        save(editor);
        QCOMPARE(fx.storedStep(QStringLiteral("s1")).enter_type, 0);
    }

    // A step deleted while its editor is open is neither re-created nor
    // given a check; the user is told.
    void deletedStepNotWritten_data() { editorKinds(); }

    void deletedStepNotWritten()
    {
        QFETCH(QString, kind);
        fx.addStep(flowFor(kind), QStringLiteral("s1"), QStringLiteral("名"), 200);
        addDict(QStringLiteral("d1"), QStringLiteral("性别"));
        addRule(QStringLiteral("r1"), QStringLiteral("手机号"));
        QDialog* editor = open(kind, QStringLiteral("s1"));
        // Deleted by code straight in the database while the editor still holds its view of the
        // step.
        FlowScript gone;
        gone.code = QStringLiteral("s1");
        QVERIFY(SQLiteHelper::del(gone));
        // A target is chosen so that the save would also write a check if it went ahead.
        targets(editor)->setCurrentIndex(1);
        line(editor, "lineEdit_name")->setText(QStringLiteral("改"));
        save(editor);
        QVERIFY(fx.answerer->sawText(QStringLiteral("该步骤已被删除，无法保存")));
        // A step that is not stored reads back with an empty code.
        QVERIFY(fx.storedStep(QStringLiteral("s1")).code.isEmpty());
        QCOMPARE(checkOf(QStringLiteral("s1")), QString());
    }

    // The "保存失败" box as the user sees it over the frameless editors: a
    // light background behind dark text (the editors paint themselves
    // transparent, which no box may take over), centred on the editor.
    void saveFailedBoxIsReadable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("collect step editor") << QStringLiteral("base");
        QTest::newRow("enter step editor") << QStringLiteral("enter");
    }

    void saveFailedBoxIsReadable()
    {
        QFETCH(QString, kind);
        fx.addStep(flowFor(kind), QStringLiteral("s1"), QStringLiteral("旧名"), 200);
        // Aborts every update of a step row, so the name change below makes the save fail.
        QVERIFY(QSqlQuery(orm::Database::connection())
                    .exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON FlowScript "
                                         "BEGIN SELECT RAISE(ABORT, 'refused by test'); END")));
        std::unique_ptr<QDialog> editor(open(kind, QStringLiteral("s1")));
        // Keeps the editor from deleting itself while `unique_ptr` owns it.
        editor->setAttribute(Qt::WA_DeleteOnClose, false);
        // The editor must be on screen so its geometry and the box's position are real.
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        // A save writes only what was changed: a change the trigger refuses.
        line(editor.get(), "lineEdit_name")->setText(QStringLiteral("新名"));

        // Real boxes for this test, not the answerer's.
        const MessagePresenter::Handler answerer = MessagePresenter::setHandler(nullptr);
        // The previous handler was taken out just above; this puts real widget boxes in its place
        // until it is restored below.
        WidgetMessagePresenter::install();
        int light = 0;
        int pixels = 0;
        bool dark = false;
        bool centred = false;
        QString text;
        // The box is modal, so the click below blocks inside its event loop; the timer, firing
        // from within that loop, reads the box and closes it.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Stopped first so a later tick cannot inspect the box again while it is still up.
            poll.stop();
            text = box->text();
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            const QImage picture = box->grab().toImage();
            // The label's rectangle in the box's own coordinates, matching the pixels of `grab()`.
            const QRect area(label->mapTo(box, QPoint(0, 0)), label->size());
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor colour = picture.pixelColor(x, y);
                    ++pixels;
                    // Counts opaque pixels of lightness at least 200; the check below needs more
                    // than 60%, e.g. above 2400 of a 200×20 label.
                    light += colour.alpha() == 255 && colour.lightness() >= 200 ? 1 : 0;
                    // One opaque pixel of lightness up to 120 is enough to show that dark text was
                    // drawn.
                    dark = dark || (colour.alpha() == 255 && colour.lightness() <= 120);
                }
            }
            // Centred means the centre of the box's frame lies inside the editor's frame.
            centred = editor->frameGeometry().contains(box->frameGeometry().center());
            box->button(QMessageBox::Ok)->click();
        });
        poll.start();
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("pushButton_save")), Qt::LeftButton);
        // Restores the fixture's handler before any assertion can end the test.
        MessagePresenter::setHandler(answerer);

        QCOMPARE(text, QStringLiteral("保存失败"));
        QVERIFY2(pixels > 0 && light > pixels * 6 / 10, qPrintable(QStringLiteral("%1 of %2").arg(light).arg(pixels)));
        QVERIFY(dark);
        QVERIFY(centred);
        // A failed save leaves the editor open.
        QVERIFY(editor->isVisible());
    }

    // A refused write (of the step or of its check) stores nothing of the
    // save: the editor stays open with what was typed and says "保存失败";
    // once the database takes it, the same click stores all and closes.
    void refusedSaveKeepsEditorOpen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refused");
        for (const QString& kind : {QStringLiteral("base"), QStringLiteral("enter"), QStringLiteral("verify")}) {
            // Six rows: three editor kinds times the two tables a save writes.
            for (const QString& table : {QStringLiteral("FlowScript"), QStringLiteral("ScriptVerify")})
                QTest::newRow(qPrintable(kind + QLatin1Char(' ') + table)) << kind << table;
        }
    }

    void refusedSaveKeepsEditorOpen()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refused);
        fx.addStep(flowFor(kind), QStringLiteral("s1"), QStringLiteral("旧名"), 200);
        addDict(QStringLiteral("d1"), QStringLiteral("性别"));
        addRule(QStringLiteral("r1"), QStringLiteral("手机号"));
        // The step exists, so its write is an UPDATE; it has no check yet, so the check's write is
        // an INSERT. The trigger refuses exactly that one.
        const QString event = refused == QLatin1String("FlowScript") ? QStringLiteral("UPDATE") : QStringLiteral("INSERT");
        QVERIFY(QSqlQuery(orm::Database::connection())
                    .exec(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON \"%2\" "
                                         "BEGIN SELECT RAISE(ABORT, 'refused by test'); END")
                              .arg(event, refused)));

        // A `QPointer`, since the successful save later may delete the editor.
        QPointer<QDialog> editor = open(kind, QStringLiteral("s1"));
        line(editor, "lineEdit_name")->setText(QStringLiteral("新名"));
        // Choosing a target makes the save write a check as well as the step.
        targets(editor)->setCurrentIndex(1);
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("pushButton_save")), Qt::LeftButton);
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(fx.answerer->requests.size(), 1);
        QCOMPARE(fx.answerer->requests.first().text, QStringLiteral("保存失败"));
        // The message's parent is the editor, so the box is placed over it.
        QCOMPARE(fx.answerer->requests.first().parent, editor.data());
        QCOMPARE(line(editor, "lineEdit_name")->text(), QStringLiteral("新名"));
        QCOMPARE(targets(editor)->currentIndex(), 1);
        // Even when only the check insert is refused, the step name stays old: the step and its
        // check are stored together or not at all.
        QCOMPARE(fx.storedStep(QStringLiteral("s1")).name, QStringLiteral("旧名"));
        QCOMPARE(checkOf(QStringLiteral("s1")), QString());

        QVERIFY(QSqlQuery(orm::Database::connection()).exec(QStringLiteral("DROP TRIGGER refuse")));
        // The same editor, unchanged, now saves through.
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("pushButton_save")), Qt::LeftButton);
        QVERIFY(!editor || !editor->isVisible());
        // Still one request: the successful save shows no message.
        QCOMPARE(fx.answerer->requests.size(), 1);
        QCOMPARE(fx.storedStep(QStringLiteral("s1")).name, QStringLiteral("新名"));
        QVERIFY(!checkOf(QStringLiteral("s1")).isEmpty());
        // Deleting through the `QPointer` does nothing if the editor has already deleted itself.
        delete editor.data();
    }

    // The wait field follows "是否等待" in the collect-step editor.
    void waitFieldFollowsChoice()
    {
        FlowScript step = fx.addStep(flowFor(QStringLiteral("base")), QStringLiteral("s1"), QStringLiteral("名"), 200);
        step.need_delay_capture = false;
        // A stored wait of 5 while waiting is off; the editor must show it but disabled.
        step.delay_capture_time = 5;
        QVERIFY(SQLiteHelper::update(step));
        QDialog* editor = open(QStringLiteral("base"), QStringLiteral("s1"));
        QLineEdit* wait = line(editor, "lineEdit_delayTime");
        QCOMPARE(combo(editor, "comboBox_isDelay")->currentText(), QStringLiteral("否"));
        QVERIFY(!wait->isEnabled());
        QCOMPARE(wait->text(), QStringLiteral("5"));
        combo(editor, "comboBox_isDelay")->setCurrentText(QStringLiteral("是"));
        QVERIFY(wait->isEnabled());
        QCOMPARE(wait->text(), QStringLiteral("5"));
        combo(editor, "comboBox_isDelay")->setCurrentText(QStringLiteral("否"));
        // Switching back to "否" resets the text to 0, while switching to "是" kept the stored 5.
        QCOMPARE(wait->text(), QStringLiteral("0"));
        QVERIFY(!wait->isEnabled());
        delete editor;
    }

    // The enter-step editor finds the mapped collect flow and step by code,
    // also among flows and steps of equal names; choosing a flow lists only
    // its steps and preselects the first, which a save stores.
    void enterSourceByCode()
    {
        fx.addFlow(QStringLiteral("E"), FlowTypeConst::ENTER);
        fx.addFlow(QStringLiteral("C1"), FlowTypeConst::COLLECT);
        fx.addFlow(QStringLiteral("C2"), FlowTypeConst::COLLECT);
        dao::model::Flow c2 = FlowService().get(QStringLiteral("C2"));
        // C2 now has the same name as C1, so only the flow code can tell them apart.
        c2.name = QStringLiteral("流程C1"); // same name as C1
        QVERIFY(SQLiteHelper::update(c2));
        fx.link(QStringLiteral("E"), {QStringLiteral("C1"), QStringLiteral("C2")});
        fx.addStep(QStringLiteral("C1"), QStringLiteral("a1"), QStringLiteral("姓名"), 200);
        fx.addStep(QStringLiteral("C2"), QStringLiteral("b1"), QStringLiteral("电话"), 200);
        // b1 and b2 share the name "电话"; b2 must be found by code.
        fx.addStep(QStringLiteral("C2"), QStringLiteral("b2"), QStringLiteral("电话"), 400);
        FlowScript step = fx.addStep(QStringLiteral("E"), QStringLiteral("s1"), QStringLiteral("录入电话"), 200);
        step.source_script_code = QStringLiteral("b2");
        step.source_script_name = QStringLiteral("电话");
        QVERIFY(SQLiteHelper::update(step));

        QDialog* editor = open(QStringLiteral("enter"), QStringLiteral("s1"));
        QComboBox* flows = combo(editor, "comboBox_collect_flow");
        QComboBox* steps = combo(editor, "comboBox_collect_script");
        // "请选择" plus C1 and C2.
        QCOMPARE(flows->count(), 3);
        QCOMPARE(flows->currentData().toString(), QStringLiteral("C2"));
        // Only C2's steps b1 and b2; the step list has no "请选择" entry.
        QCOMPARE(steps->count(), 2);
        QCOMPARE(steps->currentData().toString(), QStringLiteral("b2"));
        QCOMPARE(line(editor, "lineEdit_opType")->text(), QStringLiteral("页面元素"));
        save(editor);
        QCOMPARE(fx.storedStep(QStringLiteral("s1")).source_script_code, QStringLiteral("b2"));

        editor = open(QStringLiteral("enter"), QStringLiteral("s1"));
        flows = combo(editor, "comboBox_collect_flow");
        steps = combo(editor, "comboBox_collect_script");
        flows->setCurrentIndex(flows->findData(QStringLiteral("C1")));
        // Choosing C1 lists its one step and makes it current.
        QCOMPARE(steps->count(), 1);
        QCOMPARE(steps->currentData().toString(), QStringLiteral("a1"));
        save(editor);
        QCOMPARE(fx.storedStep(QStringLiteral("s1")).source_script_code, QStringLiteral("a1"));
        // The stored source name follows the chosen step's name.
        QCOMPARE(fx.storedStep(QStringLiteral("s1")).source_script_name, QStringLiteral("姓名"));

        // "请选择" empties the list; the mapping stays.
        editor = open(QStringLiteral("enter"), QStringLiteral("s1"));
        combo(editor, "comboBox_collect_flow")->setCurrentIndex(0);
        QCOMPARE(combo(editor, "comboBox_collect_script")->count(), 0);
        save(editor);
        // With the step list empty there is nothing to store, so the earlier mapping to a1 is
        // kept.
        QCOMPARE(fx.storedStep(QStringLiteral("s1")).source_script_code, QStringLiteral("a1"));
    }
};

QTEST_MAIN(TestScriptEditor)
#include "tst_scripteditor.moc"
