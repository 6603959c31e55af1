#include "tst_flowdetail_fixture.h"

#include "RowButtons.h"
#include "Screenshot.h"

#include "service/FlowScriptService.h"
#include "service/FlowService.h"
#include "ui/flow/BaseScriptDetailForm.h"
#include "ui/flow/EnterScriptDetailForm.h"
#include "ui/flow/FlowDetailForm.h"
#include "ui/flow/ScriptDetailForm.h"
#include "ui/flow/StartFlowForm.h"
#include "ui/shell/FlowMgmt.h"
#include "ui/shell/HelpInfoDialog.h"

#include <QLineEdit>
#include <QSqlQuery>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>

// The flow tab: the step table, the action buttons and their states through
// runs that a real WebSocket client and the command port drive, the events
// of other flows, and the per-row buttons.
class TestFlowDetail : public QObject
{
    Q_OBJECT

private:
    FlowUiFixture fx;

    static QPushButton* button(QWidget* page, const char* name) { return page->findChild<QPushButton*>(name); }
    static QTableWidget* table(QWidget* page) { return page->findChild<QTableWidget*>(QStringLiteral("tableWidget")); }

    // The drawn row buttons, by the text they show.
    static QString rowButtonName(const QString& text)
    {
        static const QHash<QString, QString> names{{QStringLiteral("编辑"), QStringLiteral("pushButton_edit")},
                                                   {QStringLiteral("删除"), QStringLiteral("pushButton_delete")},
                                                   {QStringLiteral("上移"), QStringLiteral("pushButton_up")},
                                                   {QStringLiteral("下移"), QStringLiteral("pushButton_down")}};
        return names.value(text);
    }
    static bool clickRow(QWidget* page, int row, const QString& text)
    {
        return RowButtons::click(table(page), row, rowButtonName(text));
    }

    static void exec(const QString& sql)
    {
        QSqlQuery q(orm::Database::connection());
        QVERIFY2(q.exec(sql), qPrintable(sql));
    }

    static QStringList column(QWidget* page, int col)
    {
        QStringList texts;
        QTableWidget* t = table(page);
        for (int row = 0; row < t->rowCount(); ++row)
            texts << (t->item(row, col) ? t->item(row, col)->text() : QString());
        return texts;
    }

    static QStringList storedOrder(const QString& flowId)
    {
        QStringList codes;
        for (const FlowScript& step : FlowScriptService().listByFlowId(flowId))
            codes << step.code;
        return codes;
    }

    std::unique_ptr<FlowDetailForm> openPage(const QString& flowId)
    {
        std::unique_ptr<FlowDetailForm> page(new FlowDetailForm());
        page->SetFlow(FlowService().get(flowId));
        page->resize(1166, 753);
        page->show();
        return page;
    }

    template <class T>
    static QList<T*> visibleWindows()
    {
        QList<T*> windows;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (T* window = qobject_cast<T*>(widget))
                if (window->isVisible())
                    windows << window;
        return windows;
    }

    template <class T>
    static void closeAll()
    {
        for (T* window : visibleWindows<T>())
            window->close();
        QTest::qWait(20);
    }

private slots:
    void initTestCase() { fx.startChannels(); }
    void cleanupTestCase() { fx.stopChannels(); }
    void init() { fx.setUp(); }
    void cleanup() { fx.tearDown(); }

    // (First of the tests: the flag lives for the whole program.) The help
    // bubble beside "下一步" shows once per program run; a drag of
    // the main window removes it and brings it back at the end.
    void helpBubbleOncePerRun()
    {
        fx.addFlow(QStringLiteral("F"), FlowTypeConst::COLLECT, false);
        fx.addFlow(QStringLiteral("G"), FlowTypeConst::COLLECT, false);
        auto first = openPage(QStringLiteral("F"));
        QVERIFY(FlowDetailForm::isHelpShowed());
        QVERIFY(first->helpBubble());
        QCOMPARE(first->helpBubble()->title(), QStringLiteral("下一步"));
        auto second = openPage(QStringLiteral("G"));
        QVERIFY(!second->helpBubble());

        first->onParentMoveBegin();
        QVERIFY(!FlowDetailForm::isHelpShowed());
        QVERIFY(!first->helpBubble());
        first->onParentMoveEnd();
        QVERIFY(first->helpBubble() && first->helpBubble()->isVisible());

        first->hide();
        QVERIFY(first->helpBubble()->isHidden());
        first->onParentMoveBegin();
        first->onParentMoveEnd();
        QVERIFY(first->helpBubble()->isHidden());
    }

    // What the tab shows for each kind of flow: the fields, the step table and
    // which action buttons are shown in which resting style.
    void pageShowsFlow_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("revised");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("shown"); // r = 下一步, d = 直接运行, u = 上传文件
        QTest::addColumn<QString>("runStyle");
        QTest::addColumn<QString>("uploadStyle");
        QTest::addColumn<QString>("screenshot");

        const QString grey = FlowDetailForm::GREY_BUTTON_STYLE;
        const QString blue = FlowDetailForm::BLUE_BUTTON_STYLE;
        QTest::newRow("collect recorded") << FlowTypeConst::COLLECT << true << false << "d" << grey << blue
                                          << "flow-tab-collect";
        QTest::newRow("verify recorded") << FlowTypeConst::VERIFY << true << false << "d" << grey << blue << "";
        QTest::newRow("enter with links") << FlowTypeConst::ENTER << true << true << "du" << blue << grey
                                          << "flow-tab-enter";
        QTest::newRow("enter without links") << FlowTypeConst::ENTER << true << false << "du" << grey << blue << "";
        QTest::newRow("never recorded") << FlowTypeConst::ENTER << false << false << "r" << grey << blue << "";
    }

    void pageShowsFlow()
    {
        QFETCH(QString, type);
        QFETCH(bool, revised);
        QFETCH(bool, linked);
        QFETCH(QString, shown);
        QFETCH(QString, runStyle);
        QFETCH(QString, uploadStyle);
        QFETCH(QString, screenshot);

        fx.addFlow(QStringLiteral("F"), type, revised);
        if (linked) {
            fx.addFlow(QStringLiteral("C"), FlowTypeConst::COLLECT);
            fx.link(QStringLiteral("F"), {QStringLiteral("C")});
        }
        FlowScript waits = fx.addStep(QStringLiteral("F"), QStringLiteral("s1"), QStringLiteral("输入姓名"), 200, true);
        fx.addStep(QStringLiteral("F"), QStringLiteral("s2"), QStringLiteral("点击查询"), 400, false, QStringLiteral("Element"));
        fx.addStep(QStringLiteral("F"), QStringLiteral("s3"), QStringLiteral("读取结果"), 300, false, QString());
        fx.addStep(QStringLiteral("OTHER"), QStringLiteral("o1"), QStringLiteral("别的流程"), 100);

        auto page = openPage(QStringLiteral("F"));
        QCOMPARE(page->findChild<QLineEdit*>(QStringLiteral("lineEdit"))->text(), QStringLiteral("流程F"));
        QCOMPARE(page->findChild<QLineEdit*>(QStringLiteral("lineEdit_2"))->text(), QStringLiteral("业务系统F"));
        QCOMPARE(page->findChild<QLineEdit*>(QStringLiteral("lineEdit_3"))->text(), QStringLiteral("http://127.0.0.1:9/F"));

        QCOMPARE(column(page.get(), 0), QStringList({"1", "2", "3"}));
        QCOMPARE(column(page.get(), 1), QStringList({"输入姓名", "读取结果", "点击查询"}));
        QCOMPARE(column(page.get(), 2), QStringList({"3", "3", "3"}));
        QCOMPARE(column(page.get(), 3), QStringList({"元素", "操作", "操作"}));
        QCOMPARE(column(page.get(), 4), QStringList({"input", "input", "input"}));
        QCOMPARE(column(page.get(), 5), QStringList({"是", "否", "否"}));
        for (const QString& text : {QStringLiteral("编辑"), QStringLiteral("删除"), QStringLiteral("上移"), QStringLiteral("下移")})
            QVERIFY(RowButtons::shown(table(page.get()), 2, rowButtonName(text)));

        QCOMPARE(button(page.get(), "pushButton_record")->isVisible(), shown.contains(QLatin1Char('r')));
        QCOMPARE(button(page.get(), "pushButton_run")->isVisible(), shown.contains(QLatin1Char('d')));
        QCOMPARE(button(page.get(), "pushButton_uploadFile")->isVisible(), shown.contains(QLatin1Char('u')));
        QCOMPARE(button(page.get(), "pushButton_run")->styleSheet(), runStyle);
        QCOMPARE(button(page.get(), "pushButton_run")->text(), QStringLiteral("直接运行"));
        if (shown.contains(QLatin1Char('u')))
            QCOMPARE(button(page.get(), "pushButton_uploadFile")->styleSheet(), uploadStyle);
        if (!screenshot.isEmpty())
            TestSupport::saveScreenshot(page.get(), screenshot);
        Q_UNUSED(waits)
    }

    // A run started with "直接运行" and ended by the extension: the button
    // reads "停止运行" while it is open, ignores the end of other flows' runs,
    // and comes back when the command port reports this flow's run stopped.
    // Log lines of this flow appear in the run log, those of others do not.
    void runButtonFollowsRun()
    {
        fx.addFlow(QStringLiteral("F"), FlowTypeConst::COLLECT);
        fx.addFlow(QStringLiteral("X"), FlowTypeConst::COLLECT);
        fx.addStep(QStringLiteral("F"), QStringLiteral("s1"), QStringLiteral("读取"), 200);
        auto page = openPage(QStringLiteral("F"));
        QPushButton* run = button(page.get(), "pushButton_run");

        QTest::mouseClick(run, Qt::LeftButton);
        QCOMPARE(run->text(), QStringLiteral("停止运行"));
        QCOMPARE(run->styleSheet(), FlowDetailForm::RUNNING_BUTTON_STYLE);
        QTRY_COMPARE(fx.startCount(), 1);
        QCOMPARE(fx.takeStarts().first().value(QStringLiteral("cmd")).toString(), QStringLiteral("startCollectFlow"));

        fx.sendLog(QStringLiteral("F"), QStringLiteral("打开页面"));
        fx.sendLog(QStringLiteral("X"), QStringLiteral("别的流程"));
        fx.sendLog(QStringLiteral("F"), QStringLiteral("读取完成"));
        auto* log = page->findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit_log"));
        QTRY_COMPARE(log->toPlainText().split(QLatin1Char('\n')).size(), 2);
        const QStringList lines = log->toPlainText().split(QLatin1Char('\n'));
        QVERIFY(lines.at(0).endsWith(QStringLiteral("：打开页面")));
        QVERIFY(lines.at(1).endsWith(QStringLiteral("：读取完成")));
        QVERIFY(QDateTime::fromString(lines.at(0).left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());

        fx.reportRunStopped(fx.reportRunStarted(QStringLiteral("X")));
        QCOMPARE(run->text(), QStringLiteral("停止运行"));

        fx.reportRunStopped(fx.reportRunStarted(QStringLiteral("F")));
        QCOMPARE(run->text(), QStringLiteral("直接运行"));
        QCOMPARE(run->styleSheet(), FlowDetailForm::GREY_BUTTON_STYLE);
        QVERIFY(log->toPlainText().endsWith(QStringLiteral("读取完成")));
    }

    // A page builds its widgets when first shown. What reached it before
    // is shown then: its flow's log lines (not those of other flows), the end
    // of its recording and the button styles its links call for.
    void eventsBeforeFirstShow()
    {
        fx.addFlow(QStringLiteral("F"), FlowTypeConst::ENTER, false);
        fx.addFlow(QStringLiteral("C"), FlowTypeConst::COLLECT);
        fx.link(QStringLiteral("F"), {QStringLiteral("C")});
        fx.addStep(QStringLiteral("F"), QStringLiteral("s1"), QStringLiteral("填写"), 200);
        std::unique_ptr<FlowDetailForm> page(new FlowDetailForm());
        page->SetFlow(FlowService().get(QStringLiteral("F")));
        QVERIFY(!page->isBuilt());
        QVERIFY(!table(page.get()));

        QObject counter;
        int heard = 0;
        connect(WebSocketMessageProcessor::getInstance(), &WebSocketMessageProcessor::receiveLog, &counter,
                [&heard] { ++heard; });
        fx.sendLog(QStringLiteral("F"), QStringLiteral("打开页面"));
        fx.sendLog(QStringLiteral("X"), QStringLiteral("别的流程"));
        fx.sendLog(QStringLiteral("F"), QStringLiteral("读取完成"));
        QTRY_COMPARE(heard, 3);
        fx.post(QStringLiteral("finishReversion"), {{QStringLiteral("flowId"), QStringLiteral("F")}});
        QVERIFY(!page->isBuilt());

        page->resize(1166, 753);
        page->show();
        QVERIFY(page->isBuilt());
        auto* log = page->findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit_log"));
        QStringList lines = log->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).endsWith(QStringLiteral("：打开页面")));
        QVERIFY(lines.at(1).endsWith(QStringLiteral("：读取完成")));
        QVERIFY(!button(page.get(), "pushButton_record")->isVisible());
        QVERIFY(button(page.get(), "pushButton_run")->isVisible());
        QVERIFY(button(page.get(), "pushButton_uploadFile")->isVisible());
        QCOMPARE(button(page.get(), "pushButton_run")->styleSheet(), FlowDetailForm::BLUE_BUTTON_STYLE);
        QCOMPARE(button(page.get(), "pushButton_uploadFile")->styleSheet(), FlowDetailForm::GREY_BUTTON_STYLE);
        QCOMPARE(column(page.get(), 1), QStringList({QStringLiteral("填写")}));

        // Built once: later lines follow the earlier ones, hiding and showing
        // again keeps them.
        fx.sendLog(QStringLiteral("F"), QStringLiteral("结束"));
        QTRY_COMPARE(log->toPlainText().split(QLatin1Char('\n')).size(), 3);
        page->hide();
        page->show();
        QCOMPARE(page->findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit_log")), log);
        QVERIFY(log->toPlainText().endsWith(QStringLiteral("：结束")));
    }

    // A sheet run started with "上传文件" through the run dialog: the button
    // stays on "停止运行" while queued rows go on, and the user's stop ends
    // the series: the running record is closed, "stopFlow" goes out and no
    // further row starts.
    void userStopEndsSeries()
    {
        fx.addFlow(QStringLiteral("E"), FlowTypeConst::ENTER);
        fx.addStep(QStringLiteral("E"), QStringLiteral("e1"), QStringLiteral("姓名"), 200);
        const QString path = fx.home->path() + QStringLiteral("/rows.xlsx");
        QVERIFY(fx.writeWorkbook(path, {fx.sheet(QStringLiteral("S"), QJsonArray{
            QJsonArray{QStringLiteral("姓名")}, QJsonArray{QStringLiteral("甲")}, QJsonArray{QStringLiteral("乙")},
            QJsonArray{QStringLiteral("丙")}})}));
        auto page = openPage(QStringLiteral("E"));
        QPushButton* upload = button(page.get(), "pushButton_uploadFile");
        QPushButton* run = button(page.get(), "pushButton_run");

        // The run dialog is modal: answer it once it shows.
        fx.answerer->answerPath(path);
        FlowUiFixture::whenShown<StartFlowForm>([](StartFlowForm* form) {
            QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("pushButton_upload")), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!form->isReadingWorkbook(), 30000); // read off the GUI thread
            QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("pushButton_start")), Qt::LeftButton);
        });
        QTest::mouseClick(upload, Qt::LeftButton);
        QCOMPARE(upload->text(), QStringLiteral("停止运行"));
        QCOMPARE(run->text(), QStringLiteral("直接运行"));

        QTRY_COMPARE(fx.startCount(), 1);
        fx.takeStarts();
        fx.reportRunStopped(fx.reportRunStarted(QStringLiteral("E")));
        QTRY_COMPARE(fx.startCount(), 1);
        QCOMPARE(fx.takeStarts().first().value(QStringLiteral("data")).toObject().value(QStringLiteral("keyFields")),
                 QJsonValue(QJsonArray{QJsonObject{{QStringLiteral("scriptId"), QStringLiteral("e1")},
                                                   {QStringLiteral("value"), QStringLiteral("乙")}}}));
        QCOMPARE(upload->text(), QStringLiteral("停止运行")); // the series goes on

        const QString second = fx.reportRunStarted(QStringLiteral("E"));
        fx.received.clear();
        QTest::mouseClick(upload, Qt::LeftButton);
        QCOMPARE(upload->text(), QStringLiteral("上传文件"));
        QCOMPARE(upload->styleSheet(), FlowDetailForm::BLUE_BUTTON_STYLE);
        FlowInst record;
        record.code = second;
        QVERIFY(SQLiteHelper::get(record));
        QCOMPARE(record.status, QStringLiteral("stop"));
        QVERIFY(!VelmoraContextMgr::getVelmoraContext(QStringLiteral("E")));
        QTRY_COMPARE(fx.received.size(), 1);
        const QJsonObject stop = fx.parse(fx.received.first());
        QCOMPARE(stop.value(QStringLiteral("cmd")).toString(), QStringLiteral("stopFlow"));
        QCOMPARE(stop.value(QStringLiteral("data")).toObject().value(QStringLiteral("flowInstId")).toString(), second);

        // The extension's late report of the same record starts nothing.
        fx.reportRunStopped(second);
        fx.roundTrip();
        QCOMPARE(fx.startCount(), 0);
    }

    // A stop whose closing of the run record the database refuses is said
    // ("保存失败"); the record stays open, so the flow still counts as running
    // and the stop button stays for another try, which then goes through.
    void refusedStopIsSaid_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("direct run") << false;
        QTest::newRow("sheet run") << true;
    }

    void refusedStopIsSaid()
    {
        QFETCH(bool, upload);
        fx.addFlow(QStringLiteral("E"), FlowTypeConst::ENTER);
        fx.addStep(QStringLiteral("E"), QStringLiteral("e1"), QStringLiteral("姓名"), 200);
        auto page = openPage(QStringLiteral("E"));
        QPushButton* stop = button(page.get(), upload ? "pushButton_uploadFile" : "pushButton_run");
        if (upload) {
            const QString path = fx.home->path() + QStringLiteral("/rows.xlsx");
            QVERIFY(fx.writeWorkbook(path, {fx.sheet(QStringLiteral("S"), QJsonArray{
                QJsonArray{QStringLiteral("姓名")}, QJsonArray{QStringLiteral("甲")}, QJsonArray{QStringLiteral("乙")}})}));
            fx.answerer->answerPath(path);
            FlowUiFixture::whenShown<StartFlowForm>([](StartFlowForm* form) {
                QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("pushButton_upload")), Qt::LeftButton);
                QTRY_VERIFY_WITH_TIMEOUT(!form->isReadingWorkbook(), 30000); // read off the GUI thread
                QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("pushButton_start")), Qt::LeftButton);
            });
        }
        QTest::mouseClick(stop, Qt::LeftButton); // a flow without key steps runs without the dialog
        QCOMPARE(stop->text(), QStringLiteral("停止运行"));
        QTRY_COMPARE(fx.startCount(), 1);
        fx.takeStarts();
        const QString record = fx.reportRunStarted(QStringLiteral("E"));
        QVERIFY(!record.isEmpty());
        QVERIFY(QSqlQuery(orm::Database::connection())
                    .exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON FlowInst "
                                         "BEGIN SELECT RAISE(ABORT, 'refused by test'); END")));
        const int asked = fx.answerer->requests.size();

        QTest::mouseClick(stop, Qt::LeftButton);
        QCOMPARE(fx.answerer->requests.size(), asked + 1);
        QCOMPARE(fx.answerer->requests.last().kind, MessagePresenter::Kind::Warning);
        QCOMPARE(fx.answerer->requests.last().text, QStringLiteral("保存失败"));
        // The queued rows of a sheet run are gone; the run still stored as
        // running keeps a stop button (the direct-run one, once no series is left).
        QPushButton* runButton = button(page.get(), "pushButton_run");
        QPushButton* uploadButton = button(page.get(), "pushButton_uploadFile");
        QCOMPARE(int(runButton->text() == QStringLiteral("停止运行")) + int(uploadButton->text() == QStringLiteral("停止运行")), 1);
        stop = runButton->text() == QStringLiteral("停止运行") ? runButton : uploadButton;
        FlowInst stored;
        stored.code = record;
        QVERIFY(SQLiteHelper::get(stored));
        QCOMPARE(stored.status, QStringLiteral("running"));
        QVERIFY(FlowInstService().isFlowRunning(QStringLiteral("E")));

        QVERIFY(QSqlQuery(orm::Database::connection()).exec(QStringLiteral("DROP TRIGGER refuse")));
        QTest::mouseClick(stop, Qt::LeftButton);
        QCOMPARE(fx.answerer->requests.size(), asked + 1);
        QCOMPARE(runButton->text(), QStringLiteral("直接运行"));
        QCOMPARE(uploadButton->text(), QStringLiteral("上传文件"));
        QVERIFY(SQLiteHelper::get(stored));
        QCOMPARE(stored.status, QStringLiteral("stop"));
        QVERIFY(!FlowInstService().isFlowRunning(QStringLiteral("E")));
        fx.roundTrip();
        QCOMPARE(fx.startCount(), 0);
    }

    // The direct-run button belongs to direct runs: when that run stops and
    // a series of sheet rows registered meanwhile goes on, the direct-run
    // button rests and the upload button holds "停止运行" for the series.
    void runButtonRestsWhileSeriesRegistered()
    {
        fx.addFlow(QStringLiteral("E"), FlowTypeConst::ENTER);
        fx.addStep(QStringLiteral("E"), QStringLiteral("e1"), QStringLiteral("姓名"), 200);
        auto page = openPage(QStringLiteral("E"));
        QPushButton* run = button(page.get(), "pushButton_run");
        QPushButton* upload = button(page.get(), "pushButton_uploadFile");

        QTest::mouseClick(run, Qt::LeftButton);
        QCOMPARE(run->text(), QStringLiteral("停止运行"));
        QTRY_COMPARE(fx.startCount(), 1);
        fx.takeStarts();
        const QString runId = fx.reportRunStarted(QStringLiteral("E"));

        // A series of the flow registered meanwhile (sheet rows still to run).
        auto* series = new VelmoraContext();
        series->flowId = QStringLiteral("E");
        series->isFileUpload = true;
        series->pendingParams = {{{QStringLiteral("e1"), QStringLiteral("乙")}},
                                 {{QStringLiteral("e1"), QStringLiteral("丙")}}};
        VelmoraContextMgr::addVelmoraContext(QStringLiteral("E"), series);

        fx.reportRunStopped(runId);
        QTRY_COMPARE(run->text(), QStringLiteral("直接运行"));
        QCOMPARE(run->styleSheet(), FlowDetailForm::GREY_BUTTON_STYLE);
        QCOMPARE(upload->text(), QStringLiteral("停止运行"));
        QTRY_COMPARE(fx.startCount(), 1); // the next row
        fx.takeStarts();

        QTest::mouseClick(upload, Qt::LeftButton);
        QCOMPARE(upload->text(), QStringLiteral("上传文件"));
        QCOMPARE(run->text(), QStringLiteral("直接运行"));
        QVERIFY(!VelmoraContextMgr::getVelmoraContext(QStringLiteral("E")));
    }

    // One run of a flow drives the browser at a time: while a sheet series
    // of the flow runs, "直接运行" is refused with a box and starts nothing;
    // once the user has stopped the series it starts again.
    void startRefusedWhileSeriesRuns()
    {
        fx.addFlow(QStringLiteral("E"), FlowTypeConst::ENTER);
        fx.addStep(QStringLiteral("E"), QStringLiteral("e1"), QStringLiteral("姓名"), 200);
        const QString path = fx.home->path() + QStringLiteral("/rows.xlsx");
        QVERIFY(fx.writeWorkbook(path, {fx.sheet(QStringLiteral("S"), QJsonArray{
            QJsonArray{QStringLiteral("姓名")}, QJsonArray{QStringLiteral("甲")}, QJsonArray{QStringLiteral("乙")}})}));
        auto page = openPage(QStringLiteral("E"));
        QPushButton* upload = button(page.get(), "pushButton_uploadFile");
        QPushButton* run = button(page.get(), "pushButton_run");

        fx.answerer->answerPath(path);
        FlowUiFixture::whenShown<StartFlowForm>([](StartFlowForm* form) {
            QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("pushButton_upload")), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!form->isReadingWorkbook(), 30000); // read off the GUI thread
            QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("pushButton_start")), Qt::LeftButton);
        });
        QTest::mouseClick(upload, Qt::LeftButton);
        QTRY_COMPARE(fx.startCount(), 1);
        fx.takeStarts();
        fx.reportRunStarted(QStringLiteral("E"));

        QTest::mouseClick(run, Qt::LeftButton);
        QVERIFY(fx.answerer->sawText(FlowMgmt::RUNNING_TEXT));
        QCOMPARE(run->text(), QStringLiteral("直接运行"));
        QCOMPARE(upload->text(), QStringLiteral("停止运行"));

        // The user's stop: "stopFlow" is the only message, no start before it.
        fx.received.clear();
        QTest::mouseClick(upload, Qt::LeftButton);
        QTRY_COMPARE(fx.received.size(), 1);
        QCOMPARE(fx.parse(fx.received.first()).value(QStringLiteral("cmd")).toString(), QStringLiteral("stopFlow"));

        QTest::mouseClick(run, Qt::LeftButton);
        QCOMPARE(run->text(), QStringLiteral("停止运行"));
        QTRY_COMPARE(fx.startCount(), 1);
        QCOMPARE(fx.takeStarts().first().value(QStringLiteral("cmd")).toString(), QStringLiteral("startEnterFlow"));
    }

    // A run started from the tree is one the tab must be able to stop: its
    // tab shows "停止运行" while it runs, whatever started it, and the stop
    // releases the flow whether or not the extension ever reported the run
    // (never reported: nothing to tell the extension; reported and never
    // stopped, as when its browser was closed: "stopFlow" for its record).
    // Afterwards the tree starts it again. A flow not yet revised shows its
    // direct-run button only while it runs, to stop it.
    void stopReleasesRunStartedElsewhere_data()
    {
        QTest::addColumn<bool>("reported");
        QTest::addColumn<bool>("revised");
        QTest::newRow("never reported") << false << true;
        QTest::newRow("reported, never stopped") << true << true;
        QTest::newRow("not revised") << false << false;
    }

    void stopReleasesRunStartedElsewhere()
    {
        QFETCH(bool, reported);
        QFETCH(bool, revised);
        dao::model::Flow flow = fx.addFlow(QStringLiteral("F"), FlowTypeConst::COLLECT, revised);
        auto page = openPage(QStringLiteral("F"));
        QPushButton* run = button(page.get(), "pushButton_run");
        QCOMPARE(run->text(), QStringLiteral("直接运行"));
        QCOMPARE(run->isVisible(), revised);

        FlowMgmt tree;
        QCOMPARE(tree.startFlowView(flow), 1); // no key step: starts at once
        QCOMPARE(run->text(), QStringLiteral("停止运行"));
        QVERIFY(run->isVisible());
        QCOMPARE(run->styleSheet(), FlowDetailForm::RUNNING_BUTTON_STYLE);
        QTRY_COMPARE(fx.startCount(), 1);
        fx.takeStarts();
        const QString runId = reported ? fx.reportRunStarted(QStringLiteral("F")) : QString();
        QCOMPARE(run->text(), QStringLiteral("停止运行"));

        QCOMPARE(tree.startFlowView(flow), 0);
        QVERIFY(fx.answerer->sawText(FlowMgmt::RUNNING_TEXT));
        QCOMPARE(fx.answerer->requests.last().title, FlowMgmt::RUNNING_TITLE);

        fx.received.clear();
        QTest::mouseClick(run, Qt::LeftButton);
        QCOMPARE(run->text(), QStringLiteral("直接运行"));
        QCOMPARE(run->styleSheet(), FlowDetailForm::GREY_BUTTON_STYLE);
        QCOMPARE(run->isVisible(), revised);
        QVERIFY(!FlowInstService().isFlowRunning(QStringLiteral("F")));
        fx.roundTrip();
        if (reported) {
            QCOMPARE(fx.received.size(), 1);
            const QJsonObject stop = fx.parse(fx.received.first());
            QCOMPARE(stop.value(QStringLiteral("cmd")).toString(), QStringLiteral("stopFlow"));
            QCOMPARE(stop.value(QStringLiteral("data")).toObject().value(QStringLiteral("flowInstId")).toString(), runId);
            FlowInst record;
            record.code = runId;
            QVERIFY(SQLiteHelper::get(record));
            QCOMPARE(record.status, QStringLiteral("stop"));
        } else {
            QVERIFY(fx.received.isEmpty()); // no record: nothing the extension could stop
        }

        const int boxes = fx.answerer->requests.size();
        QCOMPARE(tree.startFlowView(flow), 1);
        QCOMPARE(fx.answerer->requests.size(), boxes);
        QCOMPARE(run->text(), QStringLiteral("停止运行"));
        QTRY_COMPARE(fx.startCount(), 1);
        QCOMPARE(fx.takeStarts().first().value(QStringLiteral("cmd")).toString(), QStringLiteral("startCollectFlow"));
    }

    // The end of a recording switches only its own flow's tab.
    void recordingEndSwitchesOwnTab()
    {
        fx.addFlow(QStringLiteral("F"), FlowTypeConst::COLLECT, false);
        fx.addFlow(QStringLiteral("X"), FlowTypeConst::COLLECT, false);
        auto page = openPage(QStringLiteral("F"));
        QVERIFY(button(page.get(), "pushButton_record")->isVisible());

        fx.post(QStringLiteral("finishReversion"), {{QStringLiteral("flowId"), QStringLiteral("X")}});
        QVERIFY(button(page.get(), "pushButton_record")->isVisible());
        QVERIFY(!button(page.get(), "pushButton_run")->isVisible());

        fx.post(QStringLiteral("finishReversion"), {{QStringLiteral("flowId"), QStringLiteral("F")}});
        QVERIFY(!button(page.get(), "pushButton_record")->isVisible());
        QVERIFY(button(page.get(), "pushButton_run")->isVisible());
        QVERIFY(!button(page.get(), "pushButton_uploadFile")->isVisible());
    }

    // "上移" / "下移" / "删除" change the stored order as the step service
    // does; the first row up and the last row down change nothing.
    void rowButtonsChangeStoredSteps()
    {
        fx.addFlow(QStringLiteral("F"), FlowTypeConst::COLLECT);
        fx.addStep(QStringLiteral("F"), QStringLiteral("s1"), QStringLiteral("一"), 200);
        fx.addStep(QStringLiteral("F"), QStringLiteral("s2"), QStringLiteral("二"), 400);
        fx.addStep(QStringLiteral("F"), QStringLiteral("s3"), QStringLiteral("三"), 600);
        auto page = openPage(QStringLiteral("F"));

        QVERIFY(clickRow(page.get(), 0, QStringLiteral("上移")));
        QVERIFY(clickRow(page.get(), 2, QStringLiteral("下移")));
        QCOMPARE(storedOrder(QStringLiteral("F")), QStringList({"s1", "s2", "s3"}));

        QVERIFY(clickRow(page.get(), 0, QStringLiteral("下移")));
        QCOMPARE(storedOrder(QStringLiteral("F")), QStringList({"s2", "s1", "s3"}));
        QCOMPARE(column(page.get(), 1), QStringList({"二", "一", "三"}));

        QVERIFY(clickRow(page.get(), 2, QStringLiteral("上移")));
        QCOMPARE(storedOrder(QStringLiteral("F")), QStringList({"s2", "s3", "s1"}));
        QCOMPARE(column(page.get(), 1), QStringList({"二", "三", "一"}));

        QVERIFY(clickRow(page.get(), 1, QStringLiteral("删除")));
        QCOMPARE(storedOrder(QStringLiteral("F")), QStringList({"s2", "s1"}));
        QCOMPARE(column(page.get(), 0), QStringList({"1", "2"}));

        // Out-of-range rows are refused, not read past the list.
        page->onDeleteClicked(table(page.get()), 5);
        page->onMoveUpClicked(table(page.get()), 9);
        page->onMoveDownClicked(table(page.get()), -1);
        page->onEditClicked(7);
        QCOMPARE(storedOrder(QStringLiteral("F")), QStringList({"s2", "s1"}));
    }

    // A step moved changes its own row and its neighbour's, a step deleted
    // takes one row away: the other rows keep their items. The buttons are
    // reached by the mouse at their drawn rectangles and by the keyboard.
    // When steps came or went behind the page's back, a move shows the list
    // as stored.
    void movesAndDeletesTouchTheirRows()
    {
        fx.addFlow(QStringLiteral("F"), FlowTypeConst::COLLECT);
        const QStringList names{"一", "二", "三", "四", "五"};
        for (int i = 0; i < names.size(); ++i)
            fx.addStep(QStringLiteral("F"), QStringLiteral("s%1").arg(i + 1), names.at(i), 200 * (i + 1));
        auto page = openPage(QStringLiteral("F"));
        QTableWidget* t = table(page.get());
        const auto nameItems = [t] {
            QList<QTableWidgetItem*> items;
            for (int row = 0; row < t->rowCount(); ++row)
                items << t->item(row, 1);
            return items;
        };
        const QList<QTableWidgetItem*> before = nameItems();

        QVERIFY(clickRow(page.get(), 1, QStringLiteral("下移")));
        QCOMPARE(storedOrder(QStringLiteral("F")), QStringList({"s1", "s3", "s2", "s4", "s5"}));
        QCOMPARE(column(page.get(), 1), QStringList({"一", "三", "二", "四", "五"}));
        QCOMPARE(column(page.get(), 0), QStringList({"1", "2", "3", "4", "5"}));
        const QList<QTableWidgetItem*> afterMove = nameItems();
        for (int row : {0, 3, 4})
            QCOMPARE(afterMove.at(row), before.at(row));

        QVERIFY(RowButtons::press(t, 3, QStringLiteral("pushButton_up")));
        QCOMPARE(storedOrder(QStringLiteral("F")), QStringList({"s1", "s3", "s4", "s2", "s5"}));
        QCOMPARE(column(page.get(), 1), QStringList({"一", "三", "四", "二", "五"}));

        QVERIFY(RowButtons::press(t, 0, QStringLiteral("pushButton_delete"), Qt::Key_Return));
        QCOMPARE(storedOrder(QStringLiteral("F")), QStringList({"s3", "s4", "s2", "s5"}));
        QCOMPARE(column(page.get(), 1), QStringList({"三", "四", "二", "五"}));
        QCOMPARE(column(page.get(), 0), QStringList({"1", "2", "3", "4"}));
        const QList<QTableWidgetItem*> afterDelete = nameItems();
        QCOMPARE(afterDelete.last(), before.last());

        // Recorded meanwhile, before all the others.
        fx.addStep(QStringLiteral("F"), QStringLiteral("s6"), QStringLiteral("六"), 50);
        QVERIFY(clickRow(page.get(), 0, QStringLiteral("下移")));
        QCOMPARE(storedOrder(QStringLiteral("F")), QStringList({"s6", "s4", "s3", "s2", "s5"}));
        QCOMPARE(column(page.get(), 1), QStringList({"六", "四", "三", "二", "五"}));
        QCOMPARE(column(page.get(), 0), QStringList({"1", "2", "3", "4", "5"}));
        // Again, then a delete.
        fx.addStep(QStringLiteral("F"), QStringLiteral("s7"), QStringLiteral("七"), 40);
        QVERIFY(clickRow(page.get(), 4, QStringLiteral("删除")));
        QCOMPARE(storedOrder(QStringLiteral("F")), QStringList({"s7", "s6", "s4", "s3", "s2"}));
        QCOMPARE(column(page.get(), 1), QStringList({"七", "六", "四", "三", "二"}));
        QCOMPARE(column(page.get(), 0), QStringList({"1", "2", "3", "4", "5"}));
        QVERIFY(fx.answerer->requests.isEmpty());
        // No widget per row: the four hidden stand-ins the buttons are drawn through.
        const QList<QPushButton*> widgets = t->viewport()->findChildren<QPushButton*>();
        QCOMPARE(widgets.size(), 4);
        for (QPushButton* stand : widgets)
            QVERIFY(stand->isHidden());
    }

    // A move or delete that the database refuses is said in a box; the
    // table then shows what is stored (here also a name changed meanwhile).
    void refusedMoveOrDeleteIsSaid_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("move down") << "BEFORE UPDATE ON FlowScript" << 0 << "下移" << "移动步骤" << "保存失败";
        QTest::newRow("move up") << "BEFORE UPDATE ON FlowScript" << 2 << "上移" << "移动步骤" << "保存失败";
        QTest::newRow("delete") << "BEFORE DELETE ON FlowScript" << 1 << "删除" << "删除步骤" << "删除失败";
    }

    void refusedMoveOrDeleteIsSaid()
    {
        QFETCH(QString, trigger);
        QFETCH(int, row);
        QFETCH(QString, button);
        QFETCH(QString, title);
        QFETCH(QString, text);
        fx.addFlow(QStringLiteral("F"), FlowTypeConst::COLLECT);
        fx.addStep(QStringLiteral("F"), QStringLiteral("s1"), QStringLiteral("一"), 200);
        fx.addStep(QStringLiteral("F"), QStringLiteral("s2"), QStringLiteral("二"), 400);
        fx.addStep(QStringLiteral("F"), QStringLiteral("s3"), QStringLiteral("三"), 600);
        auto page = openPage(QStringLiteral("F"));
        exec(QStringLiteral("UPDATE FlowScript SET name = '改' WHERE code = 's2'"));
        exec(QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(trigger));

        QVERIFY(clickRow(page.get(), row, button));
        QCOMPARE(fx.answerer->requests.size(), 1);
        QCOMPARE(fx.answerer->requests.at(0).kind, MessagePresenter::Kind::Warning);
        QCOMPARE(fx.answerer->requests.at(0).title, title);
        QCOMPARE(fx.answerer->requests.at(0).text, text);
        QCOMPARE(storedOrder(QStringLiteral("F")), QStringList({"s1", "s2", "s3"}));
        QCOMPARE(column(page.get(), 1), QStringList({"一", "改", "三"}));
        QCOMPARE(column(page.get(), 0), QStringList({"1", "2", "3"}));
        exec(QStringLiteral("DROP TRIGGER refuse"));
    }

    // "编辑" opens the editor of the flow's kind, one window per click.
    void editOpensEditorOfFlowType()
    {
        fx.addFlow(QStringLiteral("V"), FlowTypeConst::VERIFY);
        fx.addFlow(QStringLiteral("E"), FlowTypeConst::ENTER);
        fx.addFlow(QStringLiteral("T"), FlowTypeConst::COLLECT_TODO);
        for (const QString& flow : {QStringLiteral("V"), QStringLiteral("E"), QStringLiteral("T")})
            fx.addStep(flow, flow + QStringLiteral("1"), QStringLiteral("步骤"), 200);

        auto verify = openPage(QStringLiteral("V"));
        QVERIFY(clickRow(verify.get(), 0, QStringLiteral("编辑")));
        QVERIFY(clickRow(verify.get(), 0, QStringLiteral("编辑")));
        QCOMPARE(visibleWindows<ScriptDetailForm>().size(), 2);
        auto enter = openPage(QStringLiteral("E"));
        QVERIFY(clickRow(enter.get(), 0, QStringLiteral("编辑")));
        QCOMPARE(visibleWindows<EnterScriptDetailForm>().size(), 1);
        auto todo = openPage(QStringLiteral("T"));
        QVERIFY(clickRow(todo.get(), 0, QStringLiteral("编辑")));
        QCOMPARE(visibleWindows<BaseScriptDetailForm>().size(), 1);
        closeAll<ScriptDetailForm>();
        closeAll<EnterScriptDetailForm>();
        closeAll<BaseScriptDetailForm>();
    }

};

QTEST_MAIN(TestFlowDetail)
#include "tst_flowdetail.moc"
