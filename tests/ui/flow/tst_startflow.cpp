#include "tst_flowdetail_fixture.h"

#include "ComboCells.h"
#include "FifoTrap.h"
#include "SampleInputs.h"
#include "Screenshot.h"
#include "SpdlogCapture.h"

#include "importer/ExcelHelper.h"
#include "importer/WorkbookReader.h"
#include "model/FlowParamMapping.h"
#include "model/ParamMappingTypeConst.h"
#include "service/FlowParamMappingService.h"
#include "service/FlowService.h"
#include "ui/flow/CombineFlowForm.h"
#include "ui/flow/StartCollectFlowForm.h"
#include "ui/flow/StartFlowForm.h"
#include "ui/shell/FlowMgmt.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTimer>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

// The run dialog and the collect-flow start dialog, driven through their
// widgets: what they store as the flow's mapping, what the extension receives
// over a real WebSocket connection, and what is queued for later rows.
class TestStartFlow : public QObject
{
    Q_OBJECT

private:
    FlowUiFixture fx;

    static QPushButton* button(QWidget* dialog, const char* name) { return dialog->findChild<QPushButton*>(name); }
    static QTableWidget* table(QWidget* dialog) { return dialog->findChild<QTableWidget*>(QStringLiteral("tableWidget")); }
    static QComboBox* sheets(QWidget* dialog) { return dialog->findChild<QComboBox*>(QStringLiteral("comboBox_sheet")); }

    // The drawn choice box of a row's "关联本地文件字段" cell.
    static bool hasChoice(QTableWidget* t, int row) { return ComboCells::isChoice(t, row, 2); }
    static QString choiceText(QTableWidget* t, int row) { return ComboCells::text(t, row, 2); }
    static QStringList choiceItems(QTableWidget* t, int row) { return ComboCells::choices(t, row, 2); }

    static QString cell(QTableWidget* t, int row, int column)
    {
        const QTableWidgetItem* item = t->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }

    static QStringList items(QComboBox* box)
    {
        QStringList texts;
        for (int i = 0; box && i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }

    static FlowParamMapping mapping(const QString& flowId, const QString& type)
    {
        return FlowParamMappingService().getScriptParamMappingByFlow(flowId, type);
    }

    static void storeMapping(const QString& flowId, const QString& type, const QString& text, const QString& sheet)
    {
        FlowParamMapping row;
        row.code = QStringLiteral("stored-") + type;
        row.flow_code = flowId;
        row.type = type;
        row.sheet_name = sheet;
        row.script_param_mapping = text;
        QVERIFY(SQLiteHelper::add(row));
    }

    // A parameter array of a start command as step id -> value.
    static QMap<QString, QString> params(const QJsonObject& start, const QString& key = QStringLiteral("keyFields"))
    {
        QMap<QString, QString> values;
        for (const QJsonValue& entry : start.value(QStringLiteral("data")).toObject().value(key).toArray())
            values.insert(entry.toObject().value(QStringLiteral("scriptId")).toString(),
                          entry.toObject().value(QStringLiteral("value")).toString());
        return values;
    }

    // Makes the database refuse a kind of write on a table.
    static void refuse(const QString& event, const QString& table)
    {
        QSqlQuery query(orm::Database::connection());
        QVERIFY2(query.exec(QStringLiteral("CREATE TRIGGER \"refuse_%1_%2\" BEFORE %1 ON \"%2\" "
                                           "BEGIN SELECT RAISE(ABORT, 'refused by test'); END")
                                .arg(event, table)),
                 qPrintable(query.lastError().text()));
    }

    std::unique_ptr<StartFlowForm> openUpload(const dao::model::Flow& flow)
    {
        std::unique_ptr<StartFlowForm> form(new StartFlowForm());
        form->setEnterModIsUploadFile(true);
        form->SetFlow(flow);
        form->show();
        return form;
    }

    // Chooses the file; the dialog starts reading it.
    void startUpload(StartFlowForm* form, const QString& path)
    {
        fx.answerer->answerPath(path);
        QTest::mouseClick(button(form, "pushButton_upload"), Qt::LeftButton);
    }

    // Chooses the file and, for a workbook, waits until it has been read.
    void uploadFile(StartFlowForm* form, const QString& path)
    {
        startUpload(form, path);
        waitForWorkbook(form);
    }

    // A PDF is read off the GUI thread: waits until its fields are in.
    static void waitForRecord(StartFlowForm* form)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!form->isReadingRecord(), 30000);
    }

    // A workbook is read off the GUI thread: waits until its sheets are in.
    static void waitForWorkbook(StartFlowForm* form)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!form->isReadingWorkbook(), 30000);
    }

    // A workbook of one sheet "S": ten columns headed "姓名", "列1" ... "列9",
    // then `rows` data rows ("人0", 1, 2, ... 9 and so on), written by openpyxl.
    static bool writeBigWorkbook(const QString& path, int rows)
    {
        const QString script = SampleInputs::bigWorkbookScript();
        QByteArray out;
        const int code =
            TestSupport::run(TestSupport::debianPython(), {QStringLiteral("-c"), script, path, QString::number(rows)}, &out);
        if (code != 0)
            qWarning() << "openpyxl:" << out;
        return code == 0;
    }

    // The reads of a dialog's workbooks as a test sees them: the real reader,
    // with the thread each read ran on noted; while `hold` is set a read
    // waits at its start for a cancel (or, as a guard against waiting for
    // ever, a minute), and notes whether the cancel came.
    struct ReadGate
    {
        std::mutex mutex;
        QList<std::thread::id> threads;
        bool hold = false;
        bool cancelSeen = false;

        WorkbookReader::ReadFunction function(const std::shared_ptr<ReadGate>& self)
        {
            return [self](const QString& path, QString* err, QMap<QString, QStringList>* headers,
                          const std::atomic_bool* cancel) {
                bool held = false;
                {
                    std::lock_guard<std::mutex> lock(self->mutex);
                    self->threads << std::this_thread::get_id();
                    held = self->hold;
                }
                if (held) {
                    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                    while (!cancel->load() && std::chrono::steady_clock::now() < giveUp)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    std::lock_guard<std::mutex> lock(self->mutex);
                    self->cancelSeen = cancel->load();
                }
                return ExcelHelper::readFromExcel(path, err, headers, cancel);
            };
        }
        QList<std::thread::id> readThreads()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return threads;
        }
    };

    static void readThrough(StartFlowForm* form, const std::shared_ptr<ReadGate>& gate)
    {
        WorkbookReader* reader = form->findChild<WorkbookReader*>();
        QVERIFY(reader);
        reader->setReadFunction(gate->function(gate));
    }

    // Counts the ticks of a short timer: they keep coming while the event
    // loop is free.
    struct Ticker
    {
        Ticker()
        {
            QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
            timer.start(5);
        }
        QTimer timer;
        int ticks = 0;
    };

    // An enter flow with a bracketed step, a plain step, an operation and a
    // linked collect flow's step.
    dao::model::Flow enterFlowWithSteps()
    {
        const dao::model::Flow flow = fx.addFlow(QStringLiteral("E"), FlowTypeConst::ENTER);
        fx.addFlow(QStringLiteral("C"), FlowTypeConst::COLLECT);
        fx.link(QStringLiteral("E"), {QStringLiteral("C")});
        fx.addStep(QStringLiteral("E"), QStringLiteral("e1"), QStringLiteral("输入【姓名】"), 200, true);
        fx.addStep(QStringLiteral("E"), QStringLiteral("e2"), QStringLiteral("电话号码"), 400);
        fx.addStep(QStringLiteral("E"), QStringLiteral("e3"), QStringLiteral("点击提交"), 600, false, QStringLiteral("operation"));
        fx.addStep(QStringLiteral("C"), QStringLiteral("c1"), QStringLiteral("备注】说明"), 200);
        return flow;
    }

private slots:
    void initTestCase() { fx.startChannels(); }
    void cleanupTestCase() { fx.stopChannels(); }
    void init() { fx.setUp(); }
    void cleanup() { fx.tearDown(); }

    // Direct mode lists the key steps (operations left out), stores the typed
    // values as compact JSON with sorted keys and unescaped Chinese, sends
    // only the values that were typed, and prefills them next time.
    void directRunStoresTypedValues()
    {
        const dao::model::Flow flow = fx.addFlow(QStringLiteral("E"), FlowTypeConst::ENTER);
        fx.addStep(QStringLiteral("E"), QStringLiteral("b2"), QStringLiteral("姓名"), 200, true);
        fx.addStep(QStringLiteral("E"), QStringLiteral("x9"), QStringLiteral("提交"), 300, true, QStringLiteral("operation"));
        fx.addStep(QStringLiteral("E"), QStringLiteral("a1"), QStringLiteral("电话"), 400, true);
        fx.addStep(QStringLiteral("E"), QStringLiteral("n0"), QStringLiteral("备注"), 500, true);
        fx.addStep(QStringLiteral("E"), QStringLiteral("z0"), QStringLiteral("非关键"), 600, false);

        StartFlowForm form;
        form.setEnterModIsUploadFile(false);
        form.SetFlow(flow);
        form.show();
        QTableWidget* t = table(&form);
        QCOMPARE(t->rowCount(), 3);
        QCOMPARE(QStringList({cell(t, 0, 0), cell(t, 1, 0), cell(t, 2, 0)}),
                 QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        QCOMPARE(cell(t, 1, 1), QStringLiteral("电话"));
        QVERIFY(t->isColumnHidden(2) && t->isColumnHidden(4) && t->isColumnHidden(5));
        QVERIFY(!button(&form, "pushButton_upload")->isVisible());

        t->setItem(0, 3, new QTableWidgetItem(QStringLiteral("张三")));
        t->setItem(1, 3, new QTableWidgetItem(QStringLiteral("李四")));
        QTest::mouseClick(button(&form, "pushButton_start"), Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));

        const FlowParamMapping stored = mapping(QStringLiteral("E"), ParamMappingTypeConst::INPUT);
        QCOMPARE(stored.script_param_mapping, QStringLiteral(R"({"a1":"李四","b2":"张三"})"));
        QCOMPARE(stored.sheet_name, QString());
        QTRY_COMPARE(fx.startCount(), 1);
        const QList<QJsonObject> starts = fx.takeStarts();
        QCOMPARE(starts.first().value(QStringLiteral("cmd")).toString(), QStringLiteral("startEnterFlow"));
        QCOMPARE(params(starts.first()), (QMap<QString, QString>{{QStringLiteral("a1"), QStringLiteral("李四")},
                                                                {QStringLiteral("b2"), QStringLiteral("张三")}}));

        StartFlowForm again;
        again.setEnterModIsUploadFile(false);
        again.SetFlow(flow);
        QCOMPARE(cell(table(&again), 0, 3), QStringLiteral("张三"));
        QCOMPARE(cell(table(&again), 2, 3), QStringLiteral("<none>"));
    }

    // A workbook whose sheets stand in descending order: the list shows them
    // ascending and preselects the first; fields come from the header row;
    // steps are matched by the bracket rule; rows 2..n are queued before row
    // 1 starts and each reported stop starts the next, blank rows skipped.
    void sheetRowsRunInOrder()
    {
        const dao::model::Flow flow = enterFlowWithSteps();
        const QString path = fx.home->path() + QStringLiteral("/cases.xlsx");
        QVERIFY(fx.writeWorkbook(path, {
            fx.sheet(QStringLiteral("Zeta"), QJsonArray{QJsonArray{QStringLiteral("编号")}}),
            fx.sheet(QStringLiteral("Alpha"), QJsonArray{
                QJsonArray{QStringLiteral("姓名"), QStringLiteral("电话号码"), QStringLiteral("备注")},
                QJsonArray{QStringLiteral("张三"), 13800138000LL, QJsonValue()},
                QJsonArray{QJsonValue(), QJsonValue(), QStringLiteral("只有备注")},
                QJsonArray{QJsonValue(), QJsonValue(), QJsonValue()},
                QJsonArray{QStringLiteral("李四"), 13900139000LL, QJsonValue()},
                QJsonArray{QStringLiteral("王五"), QJsonValue(), QJsonValue()}}),
        }));

        auto form = openUpload(flow);
        QTableWidget* t = table(form.get());
        QCOMPARE(t->rowCount(), 3); // e1, e2 and the linked step c1; not the operation
        QVERIFY(!hasChoice(t, 0));

        uploadFile(form.get(), path);
        QCOMPARE(items(sheets(form.get())), QStringList({QStringLiteral("Alpha"), QStringLiteral("Zeta")}));
        QCOMPARE(sheets(form.get())->currentText(), QStringLiteral("Alpha"));
        QCOMPARE(choiceItems(t, 0), QStringList({QStringLiteral("请选择"), QStringLiteral("备注"), QStringLiteral("姓名"),
                                                  QStringLiteral("电话号码")}));
        QCOMPARE(choiceText(t, 0), QStringLiteral("姓名"));
        QCOMPARE(cell(t, 0, 3), QStringLiteral("张三"));
        QCOMPARE(choiceText(t, 1), QStringLiteral("电话号码"));
        QCOMPARE(cell(t, 1, 3), QStringLiteral("13800138000"));
        QCOMPARE(choiceText(t, 2), QStringLiteral("备注")); // the text before a lone "】"
        QCOMPARE(cell(t, 2, 3), QString());
        TestSupport::saveScreenshot(form.get(), QStringLiteral("run-dialog-sheet"));

        QVERIFY(ComboCells::chooseByMouse(t, 2, 2, QStringLiteral("请选择")));
        QTest::mouseClick(button(form.get(), "pushButton_start"), Qt::LeftButton);
        QCOMPARE(form->result(), int(QDialog::Accepted));

        const FlowParamMapping stored = mapping(QStringLiteral("E"), ParamMappingTypeConst::FILE);
        QCOMPARE(stored.script_param_mapping, QStringLiteral(R"({"c1":"请选择","e1":"姓名","e2":"电话号码"})"));
        QCOMPARE(stored.sheet_name, QStringLiteral("Alpha"));

        VelmoraContext* queue = VelmoraContextMgr::getVelmoraContext(QStringLiteral("E"));
        QVERIFY(queue);
        QCOMPARE(queue->pendingParams.size(), 2);
        QVERIFY(queue->isFileUpload);

        const QList<QMap<QString, QString> > expected = {
            {{QStringLiteral("e1"), QStringLiteral("张三")}, {QStringLiteral("e2"), QStringLiteral("13800138000")}},
            {{QStringLiteral("e1"), QStringLiteral("李四")}, {QStringLiteral("e2"), QStringLiteral("13900139000")}},
            {{QStringLiteral("e1"), QStringLiteral("王五")}, {QStringLiteral("e2"), QString()}},
        };
        QList<QJsonObject> starts;
        for (int i = 0; i < expected.size(); ++i) {
            QTRY_COMPARE(fx.startCount(), 1);
            starts = fx.takeStarts();
            QCOMPARE(starts.first().value(QStringLiteral("cmd")).toString(), QStringLiteral("startEnterFlow"));
            QCOMPARE(params(starts.first()), expected.at(i));
            QVERIFY(starts.first().value(QStringLiteral("data")).toObject().value(QStringLiteral("isFileUpload")).toBool());
            fx.reportRunStopped(fx.reportRunStarted(QStringLiteral("E")));
        }
        fx.roundTrip();
        QCOMPARE(fx.takeStarts().size(), 0);
        QVERIFY(!VelmoraContextMgr::getVelmoraContext(QStringLiteral("E")));
    }

    // A combined flow counts its members: while an enter flow's sheet series
    // runs (rows 2 and 3 queued), "确定" in the combined tab's run dialog
    // (opened before) is refused with the one-run box, sends nothing and
    // leaves the dialog open; the member's queued rows then run in turn, and
    // the combined tab's button says the flow runs until they have.
    void combinedStartRefusedWhileMemberSeriesRuns()
    {
        enterFlowWithSteps();
        fx.addFlow(QStringLiteral("K"), FlowTypeConst::COMBINE);
        fx.link(QStringLiteral("K"), {QStringLiteral("E")});
        const QString path = fx.home->path() + QStringLiteral("/one.xlsx");
        QVERIFY(fx.writeWorkbook(path, {fx.sheet(QStringLiteral("S"), QJsonArray{
            QJsonArray{QStringLiteral("姓名")}, QJsonArray{QStringLiteral("赵六")}})}));

        CombineFlowForm page(QStringLiteral("K"));
        page.show();
        QPushButton* run = button(&page, "pushButton_running");
        QCOMPARE(run->text(), QStringLiteral("上传文件"));
        QTest::mouseClick(run, Qt::LeftButton);
        QPointer<StartFlowForm> dialog;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<StartFlowForm*>(w); d && d->isVisible())
                dialog = d;
        QVERIFY(dialog);
        uploadFile(dialog, path);
        QCOMPARE(choiceText(table(dialog), 0), QStringLiteral("姓名"));

        // E's sheet series as its own run dialog starts it: rows 2 and 3 queued.
        auto* series = new VelmoraContext();
        series->flowId = QStringLiteral("E");
        series->isFileUpload = true;
        series->pendingParams = {{{QStringLiteral("e1"), QStringLiteral("乙")}},
                                 {{QStringLiteral("e1"), QStringLiteral("丙")}}};
        VelmoraContextMgr::addVelmoraContext(QStringLiteral("E"), series);
        FlowService().startFlow(QStringLiteral("E"), {{QStringLiteral("e1"), QStringLiteral("甲")}}, true);
        QTRY_COMPARE(fx.startCount(), 1);
        fx.takeStarts();
        QCOMPARE(run->text(), QStringLiteral("停止运行"));

        QTest::mouseClick(button(dialog, "pushButton_start"), Qt::LeftButton);
        QVERIFY(fx.answerer->sawText(FlowMgmt::RUNNING_TEXT));
        QCOMPARE(fx.answerer->requests.last().title, FlowMgmt::RUNNING_TITLE);
        QVERIFY(dialog->isVisible());
        fx.roundTrip();
        QCOMPARE(fx.startCount(), 0);

        // The queued rows run in turn, each after the stop of the one before.
        for (const QString& value : {QStringLiteral("乙"), QStringLiteral("丙")}) {
            fx.reportRunStopped(fx.reportRunStarted(QStringLiteral("E")));
            QTRY_COMPARE(fx.startCount(), 1);
            const QJsonObject start = fx.takeStarts().first();
            QCOMPARE(start.value(QStringLiteral("data")).toObject().value(QStringLiteral("enterFlowId")).toString(),
                     QStringLiteral("E"));
            QCOMPARE(params(start).value(QStringLiteral("e1")), value);
            QCOMPARE(run->text(), QStringLiteral("停止运行"));
        }
        fx.reportRunStopped(fx.reportRunStarted(QStringLiteral("E")));
        QTRY_COMPARE(run->text(), QStringLiteral("上传文件"));
        QVERIFY(!VelmoraContextMgr::getVelmoraContext(QStringLiteral("E")));
        fx.roundTrip();
        QCOMPARE(fx.startCount(), 0);
        dialog->close();
    }

    // A flow of 1,000 key steps: the table holds no widget per row (the
    // viewport's only combo box is the stand-in the boxes are drawn through,
    // and one editor while a cell is edited); a field chosen by mouse and
    // one chosen by keyboard show their values and are what "确定" stores
    // and sends.
    void manyStepsHoldNoRowWidgets()
    {
        const int steps = 1000;
        const dao::model::Flow flow = fx.addFlow(QStringLiteral("E"), FlowTypeConst::ENTER);
        {
            orm::Transaction tx;
            for (int i = 0; i < steps; ++i)
                fx.addStep(QStringLiteral("E"), QStringLiteral("s%1").arg(i, 4, 10, QLatin1Char('0')),
                           QStringLiteral("步骤%1").arg(i), 100 + i, true);
            QVERIFY(tx.commit());
        }
        const QString path = fx.home->path() + QStringLiteral("/many.xlsx");
        QVERIFY(fx.writeWorkbook(path, {fx.sheet(QStringLiteral("S"), QJsonArray{
            QJsonArray{QStringLiteral("姓名"), QStringLiteral("电话")},
            QJsonArray{QStringLiteral("张三"), QStringLiteral("13800138000")}})}));

        auto form = openUpload(flow);
        uploadFile(form.get(), path);
        QTableWidget* t = table(form.get());
        QCOMPARE(t->rowCount(), steps);
        QCOMPARE(choiceText(t, steps - 1), StartFlowForm::CHOOSE);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        const auto boxes = [t] { return t->viewport()->findChildren<QComboBox*>().size(); };
        QVERIFY(boxes() <= 1);
        QVERIFY(t->findChildren<QWidget*>().size() < 50);

        // By mouse, far down the list: one editor while the list is open.
        const QRect box = ComboCells::rect(t, 998, 2);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
        QComboBox* editor = ComboCells::editor(t, 998, 2);
        QVERIFY(editor);
        QCOMPARE(editor->geometry(), box); // over the drawn box
        QCOMPARE(ComboCells::choices(t, 998, 2),
                 QStringList({StartFlowForm::CHOOSE, QStringLiteral("姓名"), QStringLiteral("电话")}));
        QCOMPARE(boxes(), 2);
        QTest::keyClick(editor->view(), Qt::Key_Escape);
        QTRY_VERIFY(!editor->view()->isVisible());
        // A click on another row's box moves the one editor there.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, ComboCells::rect(t, 997, 2).center());
        QTRY_VERIFY(!ComboCells::editor(t, 998, 2));
        QVERIFY(ComboCells::editor(t, 997, 2));
        QTRY_COMPARE(boxes(), 2); // the closed editor goes
        QTest::keyClick(ComboCells::editor(t, 997, 2)->view(), Qt::Key_Escape);
        QTest::keyClick(ComboCells::editor(t, 997, 2), Qt::Key_Escape);
        QTRY_COMPARE(boxes(), 1);
        QCOMPARE(choiceText(t, 997), StartFlowForm::CHOOSE);
        QVERIFY(ComboCells::chooseByMouse(t, 998, 2, QStringLiteral("姓名")));
        QCOMPARE(choiceText(t, 998), QStringLiteral("姓名"));
        QCOMPARE(cell(t, 998, 3), QStringLiteral("张三"));
        QTRY_COMPARE(boxes(), 1);

        // By keyboard: F2, Down to the entry, Return.
        QVERIFY(ComboCells::chooseByKeyboard(t, 999, 2, QStringLiteral("电话")));
        QCOMPARE(choiceText(t, 999), QStringLiteral("电话"));
        QCOMPARE(cell(t, 999, 3), QStringLiteral("13800138000"));
        QTRY_COMPARE(boxes(), 1);
        QVERIFY(t->findChildren<QWidget*>().size() < 50);

        QTest::mouseClick(button(form.get(), "pushButton_start"), Qt::LeftButton);
        QCOMPARE(form->result(), int(QDialog::Accepted));
        const QJsonObject stored =
            QJsonDocument::fromJson(mapping(QStringLiteral("E"), ParamMappingTypeConst::FILE).script_param_mapping.toUtf8())
                .object();
        QCOMPARE(stored.size(), steps);
        QCOMPARE(stored.value(QStringLiteral("s0998")).toString(), QStringLiteral("姓名"));
        QCOMPARE(stored.value(QStringLiteral("s0999")).toString(), QStringLiteral("电话"));
        QCOMPARE(stored.value(QStringLiteral("s0000")).toString(), StartFlowForm::CHOOSE);
        QTRY_COMPARE(fx.startCount(), 1);
        QCOMPARE(params(fx.takeStarts().first()),
                 (QMap<QString, QString>{{QStringLiteral("s0998"), QStringLiteral("张三")},
                                         {QStringLiteral("s0999"), QStringLiteral("13800138000")}}));
    }

    // Nothing runs and the stored mapping stays when "确定" has no sheet rows
    // to run: no upload, an unreadable workbook, a PDF, or rows without any
    // mapped value. The dialog stays open and says why.
    void nothingStarts_data()
    {
        QTest::addColumn<QString>("upload");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing uploaded") << QString() << QStringLiteral("请先上传Excel文件并选择页签");
        QTest::newRow("unreadable workbook") << QStringLiteral("broken.xlsx") << QStringLiteral("请先上传Excel文件并选择页签");
        QTest::newRow("xls workbook") << QStringLiteral("old.xls") << QStringLiteral("请先上传Excel文件并选择页签");
        QTest::newRow("pdf record") << QStringLiteral("record.pdf") << QStringLiteral("请先上传Excel文件并选择页签");
        QTest::newRow("rows without mapped values") << QStringLiteral("unmapped.xlsx")
                                                    << QStringLiteral("没有可运行的数据，请在“关联本地文件字段”列选择有数据的字段");
        QTest::newRow("header only") << QStringLiteral("headers.xlsx") << QStringLiteral("所选页签没有数据行");
    }

    void nothingStarts()
    {
        QFETCH(QString, upload);
        QFETCH(QString, message);
        const dao::model::Flow flow = enterFlowWithSteps();
        const QString storedText = QStringLiteral(R"({"e1":"旧列"})");
        storeMapping(QStringLiteral("E"), ParamMappingTypeConst::FILE, storedText, QStringLiteral("旧页签"));

        const QString path = fx.home->path() + QLatin1Char('/') + upload;
        if (upload.startsWith(QStringLiteral("broken")) || upload.endsWith(QStringLiteral(".xls"))) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a workbook");
        } else if (upload.endsWith(QStringLiteral(".pdf"))) {
            QVERIFY(fx.writePdf(path, {QStringLiteral("询问笔录"), QStringLiteral("被询问人 张三 性别 男 年龄 35 岁")}));
        } else if (upload.startsWith(QStringLiteral("unmapped"))) {
            QVERIFY(fx.writeWorkbook(path, {fx.sheet(QStringLiteral("S"), QJsonArray{
                QJsonArray{QStringLiteral("其他"), QStringLiteral("姓名")},
                QJsonArray{QStringLiteral("x"), QJsonValue()},
                QJsonArray{QStringLiteral("y"), QJsonValue()}})}));
        } else if (upload.startsWith(QStringLiteral("headers"))) {
            QVERIFY(fx.writeWorkbook(path, {fx.sheet(QStringLiteral("S"), QJsonArray{QJsonArray{QStringLiteral("姓名")}})}));
        }

        auto form = openUpload(flow);
        if (!upload.isEmpty())
            uploadFile(form.get(), path);
        const bool unreadable = upload.startsWith(QStringLiteral("broken")) || upload.endsWith(QStringLiteral(".xls"));
        QCOMPARE(fx.answerer->sawText(QStringLiteral("Failed to load Excel file:") + path), unreadable);
        QTest::mouseClick(button(form.get(), "pushButton_start"), Qt::LeftButton);

        QVERIFY(fx.answerer->sawText(message));
        QVERIFY(form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Rejected));
        const FlowParamMapping stored = mapping(QStringLiteral("E"), ParamMappingTypeConst::FILE);
        QCOMPARE(stored.script_param_mapping, storedText);
        QCOMPARE(stored.sheet_name, QStringLiteral("旧页签"));
        QVERIFY(!VelmoraContextMgr::getVelmoraContext(QStringLiteral("E")));
        fx.roundTrip();
        QCOMPARE(fx.startCount(), 0);
    }

    // A workbook was read, then another file is chosen: the workbook is
    // forgotten. A suffix that cannot be read is said in a box that names the
    // accepted kinds; a PDF gives its own fields. Either way "确定" then has
    // no sheet rows to run and the stored mapping stays.
    void anotherFileForgetsWorkbook_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("refused");
        QTest::newRow("text file") << QStringLiteral("notes.txt") << true;
        QTest::newRow("no suffix") << QStringLiteral("notes") << true;
        QTest::newRow("pdf record") << QStringLiteral("record.pdf") << false;
    }

    void anotherFileForgetsWorkbook()
    {
        QFETCH(QString, second);
        QFETCH(bool, refused);
        const dao::model::Flow flow = enterFlowWithSteps();
        const QString storedText = QStringLiteral(R"({"e1":"旧列"})");
        storeMapping(QStringLiteral("E"), ParamMappingTypeConst::FILE, storedText, QStringLiteral("旧页签"));
        const QString workbook = fx.home->path() + QStringLiteral("/cases.xlsx");
        QVERIFY(fx.writeWorkbook(workbook, {fx.sheet(QStringLiteral("S"), QJsonArray{
            QJsonArray{QStringLiteral("姓名")}, QJsonArray{QStringLiteral("张三")}})}));
        const QString other = fx.home->path() + QLatin1Char('/') + second;
        if (second.endsWith(QStringLiteral(".pdf"))) {
            QVERIFY(fx.writePdf(other, {QStringLiteral("询问笔录"), QStringLiteral("被询问人 李四 性别 男 年龄 35 岁")}));
        } else {
            QFile file(other);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("姓名\n李四\n");
        }

        auto form = openUpload(flow);
        QTableWidget* t = table(form.get());
        uploadFile(form.get(), workbook);
        QVERIFY(choiceItems(t, 0).contains(QStringLiteral("姓名")));
        QCOMPARE(sheets(form.get())->count(), 1);

        fx.answerer->requests.clear();
        uploadFile(form.get(), other);
        waitForRecord(form.get());
        QCOMPARE(form->findChild<QLabel*>(QStringLiteral("lineEdit_filepath"))->text(), other);
        QCOMPARE(sheets(form.get())->count(), 0);
        const QString refusal =
            QStringLiteral("无法读取该类型的文件，请选择 PDF 文件（*.pdf）或 Excel 文件（*.xls、*.xlsx）");
        QCOMPARE(fx.answerer->sawText(refusal), refused);
        if (refused) {
            QVERIFY(!hasChoice(t, 0)); // no fields left to choose from
            QVERIFY(cell(t, 0, 3) != QStringLiteral("张三"));
        } else {
            QVERIFY(hasChoice(t, 0));
            QVERIFY(!choiceItems(t, 0).contains(QStringLiteral("姓名")));
        }

        QTest::mouseClick(button(form.get(), "pushButton_start"), Qt::LeftButton);
        QVERIFY(fx.answerer->sawText(QStringLiteral("请先上传Excel文件并选择页签")));
        QVERIFY(form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Rejected));
        const FlowParamMapping stored = mapping(QStringLiteral("E"), ParamMappingTypeConst::FILE);
        QCOMPARE(stored.script_param_mapping, storedText);
        QVERIFY(!VelmoraContextMgr::getVelmoraContext(QStringLiteral("E")));
        fx.settle(150);
        QCOMPARE(fx.startCount(), 0);
    }

    // A PDF interview record fills the choice boxes with the parser's fields;
    // a step named after a field preselects it and shows its value.
    void pdfRecordFillsFields()
    {
        const dao::model::Flow flow = fx.addFlow(QStringLiteral("E"), FlowTypeConst::ENTER);
        fx.addStep(QStringLiteral("E"), QStringLiteral("p1"), QStringLiteral("【被询问人】姓名"), 200);
        fx.addStep(QStringLiteral("E"), QStringLiteral("p2"), QStringLiteral("联系方式"), 400);
        fx.addStep(QStringLiteral("E"), QStringLiteral("p3"), QStringLiteral("案由"), 600);
        const QString path = fx.home->path() + QStringLiteral("/record.pdf");
        QVERIFY(fx.writePdf(path, {QStringLiteral("询问笔录"),
                                   QStringLiteral("被询问人 张三 性别 男 年龄 35 岁"),
                                   QStringLiteral("联系方式 13812345678 民族 汉族"),
                                   QStringLiteral("问：对方的具体信息?"),
                                   QStringLiteral("答：对方银行卡6222021234567890")}));

        auto form = openUpload(flow);
        uploadFile(form.get(), path);
        waitForRecord(form.get());
        QTableWidget* t = table(form.get());
        QVERIFY(hasChoice(t, 0));
        QVERIFY(!sheets(form.get())->isVisible());
        QCOMPARE(choiceText(t, 0), QStringLiteral("被询问人"));
        QCOMPARE(cell(t, 0, 3), QStringLiteral("张三"));
        QCOMPARE(choiceText(t, 1), QStringLiteral("联系方式"));
        QCOMPARE(cell(t, 1, 3), QStringLiteral("13812345678"));
        // No such field: left unmapped.
        QCOMPARE(choiceText(t, 2), QStringLiteral("请选择"));
        QCOMPARE(cell(t, 2, 3), QString());
    }

    // A FIFO chosen as the record or the workbook is refused at once, with
    // a box that says so; nobody opens it and the window keeps serving its
    // events.
    void fifoIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("record") << QStringLiteral("record.pdf");
        QTest::newRow("workbook") << QStringLiteral("cases.xlsx");
    }

    void fifoIsRefused()
    {
        QFETCH(QString, name);
        const dao::model::Flow flow = enterFlowWithSteps();
        TestSupport::FifoTrap trap(name);
        QVERIFY(trap.isReady());
        auto form = openUpload(flow);
        Ticker ticker;

        startUpload(form.get(), trap.path());
        const int ticksAtClick = ticker.ticks;
        QTRY_VERIFY(fx.answerer->sawText(StartFlowForm::NOT_REGULAR_FILE_TEXT));
        QTRY_VERIFY(ticker.ticks > ticksAtClick + 3);
        QVERIFY(!trap.wasOpened());
        QCOMPARE(fx.answerer->requests.last().kind, MessagePresenter::Kind::Warning);
        QVERIFY(!hasChoice(table(form.get()), 0));
        QCOMPARE(sheets(form.get())->count(), 0);
        QVERIFY(button(form.get(), "pushButton_upload")->isEnabled());
        QCOMPARE(button(form.get(), "pushButton_upload")->text(), QStringLiteral("上传文件"));
    }

    // A large workbook is read off the GUI thread: while it is read the
    // upload button says so, and the reading runs on a worker, never on the
    // GUI thread; then the sheet's fields are offered. A second upload hands
    // the first workbook's rows to the worker to let go; a read stopped by
    // "取消" is cancelled, not waited for, and the dialog closes. What the
    // read costs and how long the window waits meanwhile is measured by
    // bench_assistant.
    void bigWorkbookLeavesTheDialogUsable()
    {
        const int rows = 20000;
        const dao::model::Flow flow = enterFlowWithSteps();
        const QString path = fx.home->path() + QStringLiteral("/big.xlsx");
        QVERIFY(writeBigWorkbook(path, rows));
        const auto gate = std::make_shared<ReadGate>();

        auto form = openUpload(flow);
        readThrough(form.get(), gate);
        QTableWidget* t = table(form.get());
        QPushButton* upload = button(form.get(), "pushButton_upload");
        startUpload(form.get(), path);
        QVERIFY(form->isReadingWorkbook());
        QVERIFY(!upload->isEnabled());
        QCOMPARE(upload->text(), StartFlowForm::READING_TEXT);
        QVERIFY(sheets(form.get())->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!form->isReadingWorkbook(), 60000);
        QCOMPARE(gate->readThreads().size(), 1);
        QVERIFY(gate->readThreads().first() != std::this_thread::get_id());
        QVERIFY(upload->isEnabled());
        QCOMPARE(upload->text(), QStringLiteral("上传文件"));
        QCOMPARE(items(sheets(form.get())), QStringList{QStringLiteral("S")});
        QCOMPARE(choiceText(t, 0), QStringLiteral("姓名"));
        QCOMPARE(cell(t, 0, 3), QStringLiteral("人0"));

        // Read again: the rows read before go with the read to its worker,
        // which lets them go; the click does not.
        {
            TestSupport::SpdlogCapture log;
            startUpload(form.get(), path);
            QVERIFY(form->isReadingWorkbook());
            QVERIFY(!hasChoice(t, 0));
            waitForWorkbook(form.get());
            const QString letGo = QStringLiteral("WorkbookReader: %1 rows of the earlier workbook let go").arg(rows);
            QCOMPARE(log.lines().filter(letGo).size(), 1);
            QCOMPARE(log.linesOffThisThread().filter(letGo).size(), 1);
        }
        QCOMPARE(gate->readThreads().size(), 2);
        QVERIFY(gate->readThreads().last() != std::this_thread::get_id());
        QCOMPARE(choiceText(t, 0), QStringLiteral("姓名"));

        // Another dialog, closed while its read is held: the close cancels the
        // read (a close that waited for the read to end would wait here).
        {
            std::lock_guard<std::mutex> lock(gate->mutex);
            gate->hold = true;
        }
        auto other = openUpload(flow);
        readThrough(other.get(), gate);
        QPushButton* otherUpload = button(other.get(), "pushButton_upload");
        startUpload(other.get(), path);
        QVERIFY(other->isReadingWorkbook());
        QTRY_COMPARE(gate->readThreads().size(), 3);
        QTest::mouseClick(button(other.get(), "pushButton_cancel"), Qt::LeftButton);
        QCOMPARE(other->result(), int(QDialog::Rejected));
        QVERIFY(!other->isVisible());
        QVERIFY(!other->isReadingWorkbook());
        {
            std::lock_guard<std::mutex> lock(gate->mutex);
            QVERIFY(gate->cancelSeen);
        }
        QVERIFY(otherUpload->isEnabled());
        QCOMPARE(otherUpload->text(), QStringLiteral("上传文件"));
        QCOMPARE(fx.answerer->requests.size(), 3); // the three file dialogs only
    }

    // A record longer than the page limit: the fields of its start are
    // offered, and a box and the log say it was cut.
    void longRecordSaysItIsCut()
    {
        const dao::model::Flow flow = fx.addFlow(QStringLiteral("E"), FlowTypeConst::ENTER);
        fx.addStep(QStringLiteral("E"), QStringLiteral("p1"), QStringLiteral("【被询问人】姓名"), 200);
        QList<QStringList> pages;
        for (int page = 2; page <= PdfUtil::MAX_PAGES + 20; ++page)
            pages.append(QStringList{QStringLiteral("第%1页").arg(page)});
        const QString path = fx.home->path() + QStringLiteral("/long.pdf");
        QVERIFY(fx.writePdf(path, {QStringLiteral("询问笔录"), QStringLiteral("被询问人 张三 性别 男 年龄 35 岁")}, pages));

        TestSupport::SpdlogCapture log;
        auto form = openUpload(flow);
        uploadFile(form.get(), path);
        waitForRecord(form.get());
        QTableWidget* t = table(form.get());
        QVERIFY(hasChoice(t, 0));
        QCOMPARE(choiceText(t, 0), QStringLiteral("被询问人"));
        QCOMPARE(cell(t, 0, 3), QStringLiteral("张三"));
        QTRY_VERIFY(fx.answerer->sawText(StartFlowForm::RECORD_CUT_TEXT));
        QVERIFY(!log.lines().filter(QStringLiteral("only its start is read")).isEmpty());

        // A short record says nothing of the kind.
        fx.answerer->requests.clear();
        const QString shortPath = fx.home->path() + QStringLiteral("/short.pdf");
        QVERIFY(fx.writePdf(shortPath, {QStringLiteral("被询问人 李四 性别 男 年龄 35 岁")}));
        uploadFile(form.get(), shortPath);
        waitForRecord(form.get());
        QCOMPARE(cell(t, 0, 3), QStringLiteral("李四"));
        QCOMPARE(fx.answerer->requests.size(), 1); // the file dialog only
    }

    // While the tool runs the dialog stays usable: the upload button says it
    // is reading, the timer keeps ticking, and "取消" closes the dialog at
    // once, killing the tool; its result never arrives.
    void readingLeavesTheDialogUsable()
    {
        const dao::model::Flow flow = enterFlowWithSteps();
        TestSupport::StandInBin bin;
        const QString pidFile = fx.home->path() + QStringLiteral("/tool.pid");
        bin.add(QStringLiteral("pdftotext"),
                QStringLiteral("echo $$ > '%1.tmp'\nmv '%1.tmp' '%1'\nexec sleep 60").arg(pidFile));
        const QString path = fx.home->path() + QStringLiteral("/record.pdf");
        QVERIFY(fx.writePdf(path, {QStringLiteral("被询问人 张三 性别 男 年龄 35 岁")}));
        auto form = openUpload(flow);
        Ticker ticker;

        uploadFile(form.get(), path);
        const int ticksAtClick = ticker.ticks;
        QPushButton* upload = button(form.get(), "pushButton_upload");
        QVERIFY(!upload->isEnabled());
        QCOMPARE(upload->text(), StartFlowForm::READING_TEXT);
        QVERIFY(form->isReadingRecord());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), 20000);
        QTRY_VERIFY(ticker.ticks > ticksAtClick + 3);
        QVERIFY(form->isReadingRecord());
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t pid = pid_t(file.readAll().trimmed().toLongLong());
        QVERIFY(pid > 0);

        QTest::mouseClick(button(form.get(), "pushButton_cancel"), Qt::LeftButton);
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QVERIFY(!form->isReadingRecord());
        QCOMPARE(::kill(pid, 0), -1);
        QVERIFY(upload->isEnabled());
        QCOMPARE(QDir(AppPaths::tempDir()).entryList(QDir::Files), QStringList());
        QCOMPARE(fx.answerer->requests.size(), 1); // the file dialog only
    }

    // The template holds the step names cut by the bracket rule; a file name
    // without ".xlsx" gets it.
    void templateIsWritten()
    {
        const dao::model::Flow flow = enterFlowWithSteps();
        auto form = openUpload(flow);
        QVERIFY(button(form.get(), "pushButton_download")->isVisible());
        const QString chosen = fx.home->path() + QStringLiteral("/模板");
        fx.answerer->answerPath(chosen);
        QTest::mouseClick(button(form.get(), "pushButton_download"), Qt::LeftButton);
        const QString written = chosen + QStringLiteral(".xlsx");
        QVERIFY(QFile::exists(written));
        QVERIFY(fx.answerer->sawText(QStringLiteral("已下载excel模板到: ") + written));
        QCOMPARE(fx.readWorkbook(written),
                 QJsonArray({QJsonArray{QStringLiteral("姓名"), QStringLiteral("电话号码"), QStringLiteral("备注")}}));
        QCOMPARE(fx.answerer->requests.first().title, QStringLiteral("保存文件"));
        QCOMPARE(fx.answerer->requests.first().text, QStringLiteral("流程E"));
    }

    // A combined flow runs its members as one series per start: one sheet
    // row runs, several rows are refused with a message instead of running
    // only the first.
    void combinedFlowRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("one row") << 1;
        QTest::newRow("two rows") << 2;
    }

    void combinedFlowRows()
    {
        QFETCH(int, rows);
        const dao::model::Flow flow = fx.addFlow(QStringLiteral("K"), FlowTypeConst::COMBINE);
        fx.addFlow(QStringLiteral("C"), FlowTypeConst::COLLECT);
        fx.link(QStringLiteral("K"), {QStringLiteral("C")});
        fx.addStep(QStringLiteral("C"), QStringLiteral("c1"), QStringLiteral("姓名"), 200, true);
        QJsonArray data{QJsonArray{QStringLiteral("姓名")}};
        for (int i = 0; i < rows; ++i)
            data.append(QJsonArray{QStringLiteral("人") + QString::number(i)});
        const QString path = fx.home->path() + QStringLiteral("/k.xlsx");
        QVERIFY(fx.writeWorkbook(path, {fx.sheet(QStringLiteral("S"), data)}));

        auto form = openUpload(flow);
        uploadFile(form.get(), path);
        QTest::mouseClick(button(form.get(), "pushButton_start"), Qt::LeftButton);
        if (rows == 1) {
            QCOMPARE(form->result(), int(QDialog::Accepted));
            QTRY_COMPARE(fx.startCount(), 1);
            const QJsonObject start = fx.takeStarts().first();
            QCOMPARE(start.value(QStringLiteral("cmd")).toString(), QStringLiteral("startCollectFlow"));
            QCOMPARE(params(start), (QMap<QString, QString>{{QStringLiteral("c1"), QStringLiteral("人0")}}));
            QVERIFY(!VelmoraContextMgr::getVelmoraContext(QStringLiteral("K")));
        } else {
            QVERIFY(fx.answerer->sawText(QStringLiteral("组合任务一次只能运行一行数据，所选页签有2行数据")));
            QVERIFY(form->isVisible());
            fx.roundTrip();
            QCOMPARE(fx.startCount(), 0);
            QVERIFY(!mapping(QStringLiteral("K"), ParamMappingTypeConst::FILE).exist());
        }
    }

    // "取消" stores and starts nothing.
    void cancelDoesNothing()
    {
        const dao::model::Flow flow = enterFlowWithSteps();
        StartFlowForm form;
        form.setEnterModIsUploadFile(false);
        form.SetFlow(flow);
        form.show();
        table(&form)->setItem(0, 3, new QTableWidgetItem(QStringLiteral("张三")));
        QTest::mouseClick(button(&form, "pushButton_cancel"), Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(!mapping(QStringLiteral("E"), ParamMappingTypeConst::INPUT).exist());
        fx.roundTrip();
        QCOMPARE(fx.startCount(), 0);
    }

    // The field choice is stored before anything runs. When the database
    // refuses it (a first choice or a changed one), each start dialog says
    // "保存失败" and stays open with what was typed or chosen; nothing runs,
    // nothing is queued, and the stored choice is as it was.
    void refusedChoiceRunsNothing_data()
    {
        QTest::addColumn<QString>("dialog"); // "direct", "sheet" or "collect"
        QTest::addColumn<bool>("storedBefore");
        QTest::newRow("run dialog, typed values, first time") << QStringLiteral("direct") << false;
        QTest::newRow("run dialog, typed values, changed") << QStringLiteral("direct") << true;
        QTest::newRow("run dialog, sheet, first time") << QStringLiteral("sheet") << false;
        QTest::newRow("run dialog, sheet, changed") << QStringLiteral("sheet") << true;
        QTest::newRow("collect start dialog, first time") << QStringLiteral("collect") << false;
        QTest::newRow("collect start dialog, changed") << QStringLiteral("collect") << true;
    }

    void refusedChoiceRunsNothing()
    {
        QFETCH(QString, dialog);
        QFETCH(bool, storedBefore);
        const bool collect = dialog == QStringLiteral("collect");
        const QString flowId = collect ? QStringLiteral("C") : QStringLiteral("E");
        const QString type = dialog == QStringLiteral("sheet") ? ParamMappingTypeConst::FILE : ParamMappingTypeConst::INPUT;
        dao::model::Flow flow;
        if (collect) {
            flow = fx.addFlow(QStringLiteral("C"), FlowTypeConst::COLLECT);
            fx.addStep(QStringLiteral("C"), QStringLiteral("e1"), QStringLiteral("输入【姓名】"), 200, true);
        } else {
            flow = enterFlowWithSteps();
        }
        const QString oldText = QStringLiteral(R"({"e1":"旧"})");
        if (storedBefore)
            storeMapping(flowId, type, oldText, QStringLiteral("旧页签"));
        refuse(storedBefore ? QStringLiteral("UPDATE") : QStringLiteral("INSERT"), QStringLiteral("FlowParamMapping"));

        std::unique_ptr<QDialog> form;
        QTableWidget* t = nullptr;
        if (dialog == QStringLiteral("sheet")) {
            const QString path = fx.home->path() + QStringLiteral("/cases.xlsx");
            QVERIFY(fx.writeWorkbook(path, {fx.sheet(QStringLiteral("S"), QJsonArray{
                QJsonArray{QStringLiteral("姓名")}, QJsonArray{QStringLiteral("张三")}, QJsonArray{QStringLiteral("李四")}})}));
            auto upload = openUpload(flow);
            uploadFile(upload.get(), path);
            t = table(upload.get());
            QVERIFY(ComboCells::chooseByMouse(t, 0, 2, QStringLiteral("姓名")));
            form = std::move(upload);
        } else {
            if (collect) {
                auto start = std::make_unique<StartCollectFlowForm>();
                start->SetFlow(flow);
                form = std::move(start);
            } else {
                auto start = std::make_unique<StartFlowForm>();
                start->setEnterModIsUploadFile(false);
                start->SetFlow(flow);
                form = std::move(start);
            }
            form->show();
            t = table(form.get());
            t->setItem(0, 3, new QTableWidgetItem(QStringLiteral("王五")));
        }
        QTest::mouseClick(button(form.get(), "pushButton_start"), Qt::LeftButton);

        QVERIFY(!fx.answerer->requests.isEmpty());
        QCOMPARE(fx.answerer->requests.last().kind, MessagePresenter::Kind::Warning);
        QCOMPARE(fx.answerer->requests.last().text, QStringLiteral("保存失败"));
        QVERIFY(form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Rejected));
        if (dialog == QStringLiteral("sheet"))
            QCOMPARE(choiceText(t, 0), QStringLiteral("姓名"));
        else
            QCOMPARE(cell(t, 0, 3), QStringLiteral("王五"));
        const FlowParamMapping stored = mapping(flowId, type);
        QCOMPARE(stored.exist(), storedBefore);
        if (storedBefore)
            QCOMPARE(stored.script_param_mapping, oldText);
        QVERIFY(!VelmoraContextMgr::getVelmoraContext(flowId));
        fx.roundTrip();
        QCOMPARE(fx.startCount(), 0);
    }

    // The collect-flow start dialog: key steps without operations, every
    // value sent (an untouched one as empty text), the typed values stored
    // with the sheet name read, and shown again next time.
    void collectStartDialog()
    {
        const dao::model::Flow flow = fx.addFlow(QStringLiteral("C"), FlowTypeConst::COLLECT);
        fx.addStep(QStringLiteral("C"), QStringLiteral("k2"), QStringLiteral("姓名"), 200, true);
        fx.addStep(QStringLiteral("C"), QStringLiteral("k9"), QStringLiteral("查询"), 300, true, QStringLiteral("operation"));
        fx.addStep(QStringLiteral("C"), QStringLiteral("k1"), QStringLiteral("证件号"), 400, true);
        storeMapping(QStringLiteral("C"), ParamMappingTypeConst::INPUT, QStringLiteral(R"({"k2":"旧值","gone":"x"})"),
                     QStringLiteral("页签1"));

        StartCollectFlowForm form;
        form.setTips(QStringLiteral("查询条件:"), QStringLiteral("提示"));
        form.SetFlow(flow);
        form.show();
        QTableWidget* t = table(&form);
        QCOMPARE(t->rowCount(), 2);
        QCOMPARE(cell(t, 1, 0), QStringLiteral("2"));
        QCOMPARE(cell(t, 0, 3), QStringLiteral("旧值"));
        QCOMPARE(cell(t, 1, 3), QString());
        t->item(0, 3)->setText(QStringLiteral("王五"));
        QTest::mouseClick(button(&form, "pushButton_start"), Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));

        QTRY_COMPARE(fx.startCount(), 1);
        QCOMPARE(params(fx.takeStarts().first()), (QMap<QString, QString>{{QStringLiteral("k1"), QString()},
                                                                         {QStringLiteral("k2"), QStringLiteral("王五")}}));
        const FlowParamMapping stored = mapping(QStringLiteral("C"), ParamMappingTypeConst::INPUT);
        QCOMPARE(stored.script_param_mapping, QStringLiteral(R"({"k1":"","k2":"王五"})"));
        QCOMPARE(stored.sheet_name, QStringLiteral("页签1"));

        StartCollectFlowForm again;
        again.SetFlow(flow);
        QCOMPARE(cell(table(&again), 0, 3), QStringLiteral("王五"));
    }
};

QTEST_MAIN(TestStartFlow)
#include "tst_startflow.moc"
