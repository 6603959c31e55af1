// A member of a combined flow deleted by the extension ("deleteFlow" over the
// real command port) while the combined flow's tab and its run dialogs are
// open, or while the combined flow runs: the link rows stay stored, and
// every reading treats the link as absent. The extension is a QWebSocket
// client, the database a real SQLite file in a temporary HOME.

#include "tst_flowdetail_fixture.h"

#include "ComboCells.h"

#include "app/util/VelmoraContextMgr.h"
#include "bridge/HttpCommandNames.h"
#include "model/EnterCollectFlow.h"
#include "service/EnterCollectFlowService.h"
#include "service/FlowService.h"
#include "ui/flow/CombineFlowForm.h"
#include "ui/flow/StartFlowForm.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>

class TestDeletedMember : public QObject
{
    Q_OBJECT

private:
    FlowUiFixture fx;
    const QStringList members{QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3")};

    static QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(name); }
    static QTableWidget* memberTable(QWidget* page)
    {
        return page->findChild<QTableWidget*>(QStringLiteral("tableWidgetSubFlows"));
    }
    static QTableWidget* fieldTable(QWidget* dialog) { return dialog->findChild<QTableWidget*>(QStringLiteral("tableWidget")); }

    // Column `column` of every row, top to bottom.
    static QStringList column(QTableWidget* t, int column)
    {
        QStringList out;
        for (int r = 0; r < t->rowCount(); ++r)
            out << (t->item(r, column) ? t->item(r, column)->text() : QString());
        return out;
    }

    // The stored links of the combined flow, "member:ordinal", read straight
    // from the table.
    static QStringList storedLinks()
    {
        QStringList out;
        QSqlQuery query(orm::Database::connection());
        query.exec(QStringLiteral("SELECT collect_flow_id, ordinal FROM EnterCollectFlow WHERE enter_flow_id = 'K' "
                                  "ORDER BY rowid"));
        while (query.next())
            out << query.value(0).toString() + QLatin1Char(':') + query.value(1).toString();
        return out;
    }

    // The flow ids of the start commands taken from what the extension got.
    QStringList takeStartedIds(QList<QJsonObject>* frames = nullptr)
    {
        QStringList ids;
        const QList<QJsonObject> starts = fx.takeStarts();
        for (const QJsonObject& start : starts)
            ids << start.value(QStringLiteral("data")).toObject().value(QStringLiteral("enterFlowId")).toString();
        if (frames)
            *frames = starts;
        return ids;
    }

    // "deleteFlow" as the extension sends it; the reply's code.
    int deleteByExtension(const QString& flowId)
    {
        return fx.post(HttpCommand::DELETE_FLOW, {{QStringLiteral("id"), flowId}}).value(QStringLiteral("code")).toInt();
    }

    // The combined flow K with the enter flows M1..M3, one key step each
    // (m1 "姓名", m2 "电话", m3 "地址") and an operation step in M2.
    void combinedFlow()
    {
        fx.addFlow(QStringLiteral("K"), FlowTypeConst::COMBINE);
        for (const QString& code : members)
            fx.addFlow(code, FlowTypeConst::ENTER);
        fx.addStep(QStringLiteral("M1"), QStringLiteral("m1"), QStringLiteral("姓名"), 200, true);
        fx.addStep(QStringLiteral("M2"), QStringLiteral("m2"), QStringLiteral("电话"), 200, true);
        fx.addStep(QStringLiteral("M2"), QStringLiteral("m2-op"), QStringLiteral("提交"), 400, false,
                   QStringLiteral("operation"));
        fx.addStep(QStringLiteral("M3"), QStringLiteral("m3"), QStringLiteral("地址"), 200, true);
        fx.link(QStringLiteral("K"), members);
    }

    // The run dialog the tab's "上传文件" opened.
    static StartFlowForm* openedRunDialog()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<StartFlowForm*>(w); d && d->isVisible())
                return d;
        return nullptr;
    }

private slots:
    void initTestCase() { fx.startChannels(); }
    void cleanupTestCase() { fx.stopChannels(); }
    void init() { fx.setUp(); }

    void cleanup()
    {
        for (const QString& id : members + QStringList{QStringLiteral("K")})
            VelmoraContextMgr::removeSeriesInvolving(id);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<StartFlowForm*>(w))
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fx.tearDown();
    }

    // The tab drops the member at once, the open run dialogs drop its steps
    // (what was chosen in the other rows stays), the extension's listing no
    // longer names it, and the run from the upload dialog starts only the
    // members left, with values only for their steps. The link rows stay.
    void extensionDeleteWithTabAndDialogsOpen()
    {
        combinedFlow();
        const QString path = fx.home->path() + QStringLiteral("/k.xlsx");
        QVERIFY(fx.writeWorkbook(path, {fx.sheet(QStringLiteral("S"),
                                                 QJsonArray{QJsonArray{QStringLiteral("姓名"), QStringLiteral("电话"),
                                                                       QStringLiteral("地址")},
                                                            QJsonArray{QStringLiteral("张三"), QStringLiteral("138"),
                                                                       QStringLiteral("北京")}})}));

        CombineFlowForm page(QStringLiteral("K"));
        page.resize(1200, 800);
        page.show();
        QCOMPARE(column(memberTable(&page), 1), (QStringList{"流程M1", "流程M2", "流程M3"}));

        // The upload dialog from the tab, with the workbook read.
        QTest::mouseClick(button(&page, "pushButton_running"), Qt::LeftButton);
        QPointer<StartFlowForm> upload(openedRunDialog());
        QVERIFY(upload);
        fx.answerer->answerPath(path);
        QTest::mouseClick(button(upload, "pushButton_upload"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!upload->isReadingWorkbook(), 30000);
        QCOMPARE(column(fieldTable(upload), 1), (QStringList{"姓名", "电话", "地址"}));
        // The user maps "地址" to another column; the deletion keeps that.
        QTableWidget* fields = fieldTable(upload);
        QVERIFY(ComboCells::chooseByMouse(fields, 2, 2, QStringLiteral("姓名")));
        QCOMPARE(ComboCells::text(fields, 2, 2), QStringLiteral("姓名"));

        // A direct-run dialog of the combined flow, open beside it.
        StartFlowForm direct;
        direct.setEnterModIsUploadFile(false);
        direct.SetFlow(FlowService().get(QStringLiteral("K")));
        direct.show();
        QCOMPARE(column(fieldTable(&direct), 4), (QStringList{"m1", "m2", "m3"}));
        fieldTable(&direct)->setItem(2, 3, new QTableWidgetItem(QStringLiteral("上海")));

        QCOMPARE(deleteByExtension(QStringLiteral("M2")), 200);

        // What the user sees, at once.
        QCOMPARE(column(memberTable(&page), 0), (QStringList{"1", "2"}));
        QCOMPARE(column(memberTable(&page), 1), (QStringList{"流程M1", "流程M3"}));
        QCOMPARE(column(fields, 0), (QStringList{"1", "2"}));
        QCOMPARE(column(fields, 1), (QStringList{"姓名", "地址"}));
        QCOMPARE(ComboCells::text(fields, 1, 2), QStringLiteral("姓名"));
        QCOMPARE(column(fieldTable(&direct), 0), (QStringList{"1", "2"}));
        QCOMPARE(column(fieldTable(&direct), 4), (QStringList{"m1", "m3"}));
        QCOMPARE(column(fieldTable(&direct), 3), (QStringList{"", "上海"}));
        // Shown again: still gone.
        page.hide();
        page.show();
        QCOMPARE(column(memberTable(&page), 1), (QStringList{"流程M1", "流程M3"}));
        // A new tab and a new dialog read the same.
        CombineFlowForm reopened(QStringLiteral("K"));
        QCOMPARE(column(memberTable(&reopened), 1), (QStringList{"流程M1", "流程M3"}));
        StartFlowForm again;
        again.setEnterModIsUploadFile(true);
        again.SetFlow(FlowService().get(QStringLiteral("K")));
        QCOMPARE(column(fieldTable(&again), 4), (QStringList{"m1", "m3"}));

        // The rows the delete leaves stay as they are.
        QCOMPARE(storedLinks(), (QStringList{"M1:0", "M2:1", "M3:2"}));
        QCOMPARE(fx.storedStep(QStringLiteral("m2")).flow_code, QStringLiteral("M2"));

        // The extension's listing of the combined flow's linked flows.
        const QJsonArray listed = fx.post(HttpCommand::LIST_BY_ENTER_FLOW_ID, {{QStringLiteral("enterFlowId"), "K"}})
                                      .value(QStringLiteral("data"))
                                      .toArray();
        QStringList listedIds;
        for (const QJsonValue& detail : listed)
            listedIds << detail.toObject().value(QStringLiteral("basicInfo")).toObject().value(QStringLiteral("id")).toString();
        QCOMPARE(listedIds, (QStringList{"M1", "M3"}));

        // The run: M1 with the values of the steps left, then M3; never M2.
        QTest::mouseClick(button(upload, "pushButton_start"), Qt::LeftButton);
        QVERIFY(upload.isNull() || !upload->isVisible());
        QTRY_COMPARE(fx.startCount(), 1);
        QList<QJsonObject> frames;
        QCOMPARE(takeStartedIds(&frames), QStringList{"M1"});
        QJsonObject values;
        for (const QJsonValue& entry : frames.first().value(QStringLiteral("data")).toObject().value("keyFields").toArray())
            values.insert(entry.toObject().value(QStringLiteral("scriptId")).toString(), entry.toObject().value("value"));
        QCOMPARE(values, (QJsonObject{{"m1", "张三"}, {"m3", "张三"}}));

        fx.reportRunStopped(fx.reportRunStarted(QStringLiteral("M1")));
        QTRY_COMPARE(fx.startCount(), 1);
        QCOMPARE(takeStartedIds(), QStringList{"M3"});
        fx.reportRunStopped(fx.reportRunStarted(QStringLiteral("M3")));
        fx.roundTrip();
        QCOMPARE(fx.startCount(), 0);
        for (const QString& id : members + QStringList{QStringLiteral("K")})
            QVERIFY(!VelmoraContextMgr::isInSeries(id));
        QCOMPARE(button(&page, "pushButton_running")->text(), QStringLiteral("上传文件"));
        for (const MessagePresenter::Request& request : fx.answerer->requests)
            QVERIFY2(request.kind != MessagePresenter::Kind::Warning, qPrintable(request.text));
    }

    // A member deleted while the combined flow runs is passed over: the run
    // goes on with the next member, and ends when the deleted one was last.
    void memberDeletedWhileRunning_data()
    {
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QStringList>("runs");
        QTest::newRow("middle member") << QStringLiteral("M2") << QStringList{"M1", "M3"};
        QTest::newRow("last member") << QStringLiteral("M3") << QStringList{"M1", "M2"};
    }

    void memberDeletedWhileRunning()
    {
        QFETCH(QString, deleted);
        QFETCH(QStringList, runs);
        combinedFlow();
        CombineFlowForm page(QStringLiteral("K"));
        page.show();
        FlowService().startFlow(QStringLiteral("K"), {}, true);
        QTRY_COMPARE(fx.startCount(), 1);
        QCOMPARE(takeStartedIds(), QStringList{"M1"});
        QCOMPARE(button(&page, "pushButton_running")->text(), QStringLiteral("停止运行"));

        QCOMPARE(deleteByExtension(deleted), 200);
        QCOMPARE(memberTable(&page)->rowCount(), 2);

        QStringList started{QStringLiteral("M1")};
        for (int i = 0; i < runs.size(); ++i) {
            fx.reportRunStopped(fx.reportRunStarted(runs.at(i)));
            if (i + 1 < runs.size()) {
                QTRY_COMPARE(fx.startCount(), 1);
                started << takeStartedIds();
            }
        }
        fx.roundTrip();
        QCOMPARE(fx.startCount(), 0);
        QCOMPARE(started, runs);
        for (const QString& id : members + QStringList{QStringLiteral("K")})
            QVERIFY2(!VelmoraContextMgr::isInSeries(id), qPrintable(id));
        QTRY_COMPARE(button(&page, "pushButton_running")->text(), QStringLiteral("上传文件"));
        QCOMPARE(storedLinks(), (QStringList{"M1:0", "M2:1", "M3:2"}));
    }

    // The member running now is deleted: the combined tab still offers the
    // stop, and the stop ends that member's run in the extension.
    void stopEndsRunOfDeletedMember()
    {
        combinedFlow();
        CombineFlowForm page(QStringLiteral("K"));
        page.show();
        FlowService().startFlow(QStringLiteral("K"), {}, true);
        QTRY_COMPARE(fx.startCount(), 1);
        QCOMPARE(takeStartedIds(), QStringList{"M1"});
        const QString runId = fx.reportRunStarted(QStringLiteral("M1"));
        QVERIFY(!runId.isEmpty());

        QCOMPARE(deleteByExtension(QStringLiteral("M1")), 200);
        QCOMPARE(column(memberTable(&page), 1), (QStringList{"流程M2", "流程M3"}));
        QPushButton* run = button(&page, "pushButton_running");
        QCOMPARE(run->text(), QStringLiteral("停止运行"));

        fx.received.clear();
        QTest::mouseClick(run, Qt::LeftButton);
        QCOMPARE(run->text(), QStringLiteral("上传文件"));
        QTRY_VERIFY(!fx.received.isEmpty());
        fx.roundTrip();
        QCOMPARE(fx.received.size(), 1);
        const QJsonObject stop = FlowUiFixture::parse(fx.received.first());
        QCOMPARE(stop.value(QStringLiteral("cmd")).toString(), QStringLiteral("stopFlow"));
        QCOMPARE(stop.value(QStringLiteral("data")).toObject().value(QStringLiteral("flowInstId")).toString(), runId);
        QCOMPARE(fx.startCount(), 0);
    }

    // A member whose row went while the tab was hidden, with nobody told
    // (another program wrote the database), is gone when the tab shows again.
    void memberGoneWhileHiddenLeavesOnShow()
    {
        combinedFlow();
        CombineFlowForm page(QStringLiteral("K"));
        page.show();
        page.hide();
        QSqlQuery query(orm::Database::connection());
        QVERIFY(query.exec(QStringLiteral("DELETE FROM Flow WHERE code = 'M3'")));
        QVERIFY(query.exec(QStringLiteral("UPDATE Flow SET name = '新名' WHERE code = 'M1'")));
        page.show();
        QCOMPARE(column(memberTable(&page), 0), (QStringList{"1", "2"}));
        QCOMPARE(column(memberTable(&page), 1), (QStringList{"新名", "流程M2"}));
        QCOMPARE(storedLinks(), (QStringList{"M1:0", "M2:1", "M3:2"}));
    }
};

QTEST_MAIN(TestDeletedMember)
#include "tst_deletedmember.moc"
