/*
 * Tests FlowInstService's run records and how they interact with the queued series held in
 * VelmoraContextMgr and the run state marked by FlowService::startFlow. FlowStartFixture supplies
 * flows, links, steps and a channel whose received list holds the commands sent to the extension;
 * tests call settle before counting what was received. A series is a context registered under a
 * flow id, with pendingParams for rows still to run, runId for the run it awaits, and subFlowIds
 * for members still to run. Records are reread through stored, so the checks see what was written.
 */
#include "tst_flowstart_fixture.h"

#include "model/FlowStatusConst.h"
#include "model/FlowTypeConst.h"
#include "service/FlowInstService.h"
#include "service/FlowRunState.h"
#include "service/FlowService.h"

#include <QJsonArray>
#include <QSignalSpy>

// Run records: creating and closing them, the user's stop of a flow (which
// ends its queued series) and the "stopFlow" command the extension receives.
class TestFlowInst : public QObject
{
    Q_OBJECT

private:
    // The channel lives across the whole case, while setUp and tearDown run around each test.
    FlowStartFixture fx;

    // The result of get is ignored, so a missing record shows up to the caller only through
    // exist() or empty fields.
    FlowInst stored(const QString& code)
    {
        FlowInst flowInst;
        flowInst.code = code;
        orm::ignore(SQLiteHelper::get(flowInst), "asserted");
        return flowInst;
    }

private slots:
    void initTestCase() { fx.startChannel(); }
    void cleanupTestCase() { fx.stopChannel(); }
    void init() { fx.setUp(); }
    void cleanup() { fx.tearDown(); }

    // Only non-empty text is taken as the page id; a missing value, an empty string, a single
    // control character or a number all fall back to the flow id F.
    void addTakesTheFlowsFields_data()
    {
        QTest::addColumn<QJsonValue>("pageId");
        QTest::addColumn<QString>("expected");
        QTest::newRow("given") << QJsonValue(QStringLiteral("p7")) << QStringLiteral("p7");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QStringLiteral("F");
        QTest::newRow("empty") << QJsonValue(QString()) << QStringLiteral("F");
        QTest::newRow("no-id code") << QJsonValue(QString(QChar(0x0001))) << QStringLiteral("F");
        QTest::newRow("not text") << QJsonValue(12) << QStringLiteral("F");
    }

    void addTakesTheFlowsFields()
    {
        QFETCH(QJsonValue, pageId);
        QFETCH(QString, expected);
        // F gets its own system url; the record copies the name, url and title from the stored
        // flow, not from the request body.
        fx.addFlow(QStringLiteral("F"), FlowTypeConst::COLLECT, QStringLiteral("http://own"));
        QJsonObject body{{QStringLiteral("flowId"), QStringLiteral("F")}};
        if (!pageId.isUndefined())
            body.insert(QStringLiteral("pageId"), pageId);

        const FlowInst added = FlowInstService().add(body);
        // The record's code is generated and is 32 characters long.
        QCOMPARE(added.code.size(), 32);
        const FlowInst row = stored(added.code);
        QVERIFY(row.exist());
        QCOMPARE(row.start_page_id, expected);
        QCOMPARE(row.flow_code, QStringLiteral("F"));
        QCOMPARE(row.flow_name, QStringLiteral("流程F"));
        QCOMPARE(row.status, FlowStatusConst::RUNNING);
        QCOMPARE(row.system_url, QStringLiteral("http://own"));
        QCOMPARE(row.system_title, QStringLiteral("系统F"));
        // browser_type holds this fixed value, flow_type stays empty, and end_date is left for a
        // stop to set.
        QCOMPARE(row.browser_type, QStringLiteral("qax"));
        QVERIFY(row.flow_type.isEmpty());
        QVERIFY(row.end_date.isEmpty());
        QVERIFY(!row.create_date.isEmpty());
    }

    // An unknown flow id still gets a record, which keeps the id and leaves the flow's fields
    // empty.
    void addForUnknownFlow()
    {
        QJsonObject body{{QStringLiteral("flowId"), QStringLiteral("nope")}};
        const FlowInst row = stored(FlowInstService().add(body).code);
        QVERIFY(row.exist());
        QCOMPARE(row.flow_code, QStringLiteral("nope"));
        QVERIFY(row.flow_name.isEmpty());
        QVERIFY(row.system_url.isEmpty());
    }

    // The context under F is an upload series with rows R2 and R3 queued. Stopping the record sets
    // STOP and end_date and also starts R2, leaving only R3 in the queue.
    void stopClosesOnce()
    {
        fx.addFlow(QStringLiteral("F"), FlowTypeConst::COLLECT, QStringLiteral("http://own"));
        auto* context = new VelmoraContext();
        context->isFileUpload = true;
        context->pendingParams << FlowStartFixture::row(QStringLiteral("R2")) << FlowStartFixture::row(QStringLiteral("R3"));
        VelmoraContextMgr::addVelmoraContext(QStringLiteral("F"), context);

        FlowInstService service;
        QJsonObject body{{QStringLiteral("flowId"), QStringLiteral("F")}};
        QString code = service.add(body).code;
        const FlowInst first = service.stop(code);
        QCOMPARE(first.status, FlowStatusConst::STOP);
        QVERIFY(!first.end_date.isEmpty());
        QCOMPARE(stored(code).status, FlowStatusConst::STOP);
        QCOMPARE(stored(code).end_date, first.end_date);
        // One command goes out: R2's start, taken from the queue.
        QTRY_COMPARE(fx.received.size(), 1); // R2 started

        // A second stop of the same record writes nothing and starts nothing.
        const FlowInst second = service.stop(code);
        QCOMPARE(second.end_date, first.end_date);
        fx.settle();
        QCOMPARE(fx.received.size(), 1);
        // The second stop leaves the queue unchanged, with only R3 still waiting.
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("F"))->pendingParams.size(), 1);

        // An unknown record: only its id comes back.
        QString unknown = QStringLiteral("unknown");
        const FlowInst none = service.stop(unknown);
        QCOMPARE(none.code, unknown);
        // A null status tells the caller that no stored record was found.
        QVERIFY(none.status.isNull());
        VelmoraContextMgr::removeVelmoraContext(QStringLiteral("F"));
    }

    // A series moves on only at the stop of its own run: the first run the
    // extension reports while the series awaits one. The stop of another run
    // of the same flow (a direct run beside the queued rows) closes that run
    // alone.
    void onlyTheSeriesOwnRunMovesItOn()
    {
        // addStep gives F a step; the start command checked below pairs its script id s1 with the
        // row's value.
        fx.addFlow(QStringLiteral("F"), FlowTypeConst::COLLECT, QStringLiteral("http://own"));
        fx.addStep(QStringLiteral("F"));
        auto* context = new VelmoraContext();
        context->flowId = QStringLiteral("F");
        context->isFileUpload = true;
        context->pendingParams << FlowStartFixture::row(QStringLiteral("R2")) << FlowStartFixture::row(QStringLiteral("R3"));
        VelmoraContextMgr::addVelmoraContext(QStringLiteral("F"), context);

        FlowInstService service;
        QJsonObject body{{QStringLiteral("flowId"), QStringLiteral("F")}};
        // The first record added while runId is empty becomes the series' run; the second is an
        // unrelated run of the same flow.
        QString seriesRun = service.add(body).code;
        QString otherRun = service.add(body).code;

        // Stopping the unrelated run sends nothing, keeps both rows queued and leaves runId
        // pointing at the series' run.
        QCOMPARE(service.stop(otherRun).status, FlowStatusConst::STOP);
        QVERIFY(fx.received.isEmpty());
        QCOMPARE(context->pendingParams.size(), 2);
        QCOMPARE(context->runId, seriesRun);

        // Stopping the series' run starts R2, sending one command whose keyFields carry R2.
        service.stop(seriesRun);
        QCOMPARE(fx.received.size(), 1);
        QCOMPARE(fx.parse(fx.received.first()).value(QStringLiteral("data")).toObject().value(QStringLiteral("keyFields")),
                 QJsonValue(QJsonArray{QJsonObject{{QStringLiteral("scriptId"), QStringLiteral("s1")},
                                                   {QStringLiteral("value"), QStringLiteral("R2")}}}));
        QCOMPARE(context->pendingParams.size(), 1);
        QVERIFY(context->runId.isEmpty()); // the next row's run is awaited

        // The next run reported is the series' run again.
        QString next = service.add(body).code;
        QCOMPARE(context->runId, next);
        VelmoraContextMgr::removeVelmoraContext(QStringLiteral("F"));
    }

    // Whether a start would run beside a run of the flow: a series that
    // involves the flow (awaiting its run, started from it, or holding it as
    // a member still to run), or a record of it opened by this program that
    // is still running; for a combined flow also any of its members.
    void flowRunning_data()
    {
        // In "series", a context under E1 was started from C and still holds E2. "record" adds a
        // running E1 record. "old record" backdates that record's create_date. "stopped record"
        // stops it again.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("running");
        QTest::newRow("nothing") << "nothing" << "E1" << false;
        QTest::newRow("series awaits its run") << "series" << "E1" << true;
        QTest::newRow("series started from it") << "series" << "C" << true;
        QTest::newRow("member still to run") << "series" << "E2" << true;
        QTest::newRow("other flow") << "series" << "G" << false;
        QTest::newRow("record running") << "record" << "E1" << true;
        QTest::newRow("combined flow of a running member") << "record" << "C" << true;
        // A backdated record is ignored even though its status is still running.
        QTest::newRow("record of an earlier program") << "old record" << "E1" << false;
        QTest::newRow("record stopped") << "stopped record" << "E1" << false;
    }

    void flowRunning()
    {
        QFETCH(QString, situation);
        QFETCH(QString, asked);
        QFETCH(bool, running);
        fx.addFlow(QStringLiteral("C"), FlowTypeConst::COMBINE);
        fx.addFlow(QStringLiteral("E1"), FlowTypeConst::ENTER);
        fx.addFlow(QStringLiteral("E2"), FlowTypeConst::ENTER);
        fx.addFlow(QStringLiteral("G"), FlowTypeConst::COLLECT);
        // Because C combines E1 and E2, C counts as running while an E1 record runs.
        fx.link(QStringLiteral("C"), {QStringLiteral("E1"), QStringLiteral("E2")});
        FlowInstService service;
        QJsonObject body{{QStringLiteral("flowId"), QStringLiteral("E1")}};
        if (situation == QLatin1String("series")) {
            auto* context = new VelmoraContext();
            context->flowId = QStringLiteral("C");
            context->subFlowIds << QStringLiteral("E2");
            VelmoraContextMgr::addVelmoraContext(QStringLiteral("E1"), context);
        } else if (situation == QLatin1String("record")) {
            service.add(body);
        } else if (situation == QLatin1String("old record")) {
            FlowInst old = service.add(body);
            old.create_date = QStringLiteral("2020-01-01 08:00:00.000");
            QVERIFY(SQLiteHelper::update(old));
        } else if (situation == QLatin1String("stopped record")) {
            QString code = service.add(body).code;
            service.stop(code);
        }

        QCOMPARE(service.isFlowRunning(asked), running);
        VelmoraContextMgr::removeVelmoraContext(QStringLiteral("E1"));
    }

    // A start counts as a run from the moment its command is sent, before
    // the extension reports it; the report hands it over to the run record,
    // and the record's stop, or the user's stop before any report, releases
    // it. Pages hear of each change.
    void startCountsFromItsCommand()
    {
        fx.addFlow(QStringLiteral("F"), FlowTypeConst::COLLECT, QStringLiteral("http://own"));
        fx.addFlow(QStringLiteral("K"), FlowTypeConst::COMBINE);
        fx.addFlow(QStringLiteral("E"), FlowTypeConst::ENTER, QStringLiteral("http://e"));
        fx.link(QStringLiteral("K"), {QStringLiteral("E")});
        FlowInstService service;
        // The first argument of each captured signal is the id of the flow whose state changed.
        QSignalSpy changed(FlowRunState::instance(), &FlowRunState::changed);
        QVERIFY(!service.isFlowRunning(QStringLiteral("F")));

        // Starting F sends one command and marks F as running before any record exists; with false
        // as the last argument, isUploadRun stays false.
        FlowService().startFlow(QStringLiteral("F"), {}, false);
        QTRY_COMPARE(fx.received.size(), 1);
        QVERIFY(service.isFlowRunning(QStringLiteral("F")));
        QVERIFY(!service.isUploadRun(QStringLiteral("F")));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.last().at(0).toString(), QStringLiteral("F"));

        QJsonObject body{{QStringLiteral("flowId"), QStringLiteral("F")}};
        // The reported record takes over the mark, so F stays running until that record is
        // stopped.
        QString code = service.add(body).code;
        QVERIFY(service.isFlowRunning(QStringLiteral("F")));
        service.stop(code);
        QVERIFY(!service.isFlowRunning(QStringLiteral("F")));
        QCOMPARE(changed.last().at(0).toString(), QStringLiteral("F"));

        // Never reported: the user's stop releases it and has nothing to
        // tell the extension.
        FlowService().startFlow(QStringLiteral("F"), {}, false);
        QVERIFY(service.isFlowRunning(QStringLiteral("F")));
        fx.settle();
        fx.received.clear();
        QString flowId = QStringLiteral("F");
        service.stopByFlowId(flowId);
        QVERIFY(!service.isFlowRunning(QStringLiteral("F")));
        fx.settle();
        QVERIFY(fx.received.isEmpty());

        // A combined flow counts a member's start; its stop releases the member.
        FlowService().startFlow(QStringLiteral("E"), {}, true);
        QVERIFY(service.isFlowRunning(QStringLiteral("K")));
        QVERIFY(service.isUploadRun(QStringLiteral("E")));
        // Cleared so that only the signals from K's stop are examined; both E and K must be
        // announced.
        changed.clear();
        QString combined = QStringLiteral("K");
        service.stopByFlowId(combined);
        QVERIFY(!service.isFlowRunning(QStringLiteral("E")));
        QVERIFY(!service.isFlowRunning(QStringLiteral("K")));
        QStringList told;
        for (const QList<QVariant>& signal : changed)
            told << signal.at(0).toString();
        QVERIFY2(told.contains(QStringLiteral("E")) && told.contains(QStringLiteral("K")), qPrintable(told.join(',')));
    }

    // The user's stop of a flow that is a member still to run in a combined
    // series ends that series: nothing counts it as running any more.
    void userStopOfAQueuedMember()
    {
        fx.addFlow(QStringLiteral("K"), FlowTypeConst::COMBINE);
        fx.addFlow(QStringLiteral("E1"), FlowTypeConst::ENTER, QStringLiteral("http://e1"));
        fx.addFlow(QStringLiteral("E2"), FlowTypeConst::ENTER, QStringLiteral("http://e2"));
        fx.link(QStringLiteral("K"), {QStringLiteral("E1"), QStringLiteral("E2")});
        // Starting K runs E1 first and leaves E2 queued in a context registered under E1.
        FlowService().startFlow(QStringLiteral("K"), {}, false);
        FlowInstService service;
        QVERIFY(service.isFlowRunning(QStringLiteral("E2")));
        QString queued = QStringLiteral("E2");
        // Stopping the queued member removes the whole series context under E1.
        service.stopByFlowId(queued);
        QVERIFY(!service.isFlowRunning(QStringLiteral("E2")));
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("E1")), nullptr);
        // E1's own start goes on until it is stopped.
        QVERIFY(service.isFlowRunning(QStringLiteral("E1")));
        QString first = QStringLiteral("E1");
        service.stopByFlowId(first);
        // Once E1 is stopped as well, K no longer counts as running.
        QVERIFY(!service.isFlowRunning(QStringLiteral("K")));
    }

    void userStopEndsTheSeries()
    {
        fx.addFlow(QStringLiteral("F"), FlowTypeConst::COLLECT, QStringLiteral("http://own"));
        fx.addFlow(QStringLiteral("G"), FlowTypeConst::COLLECT, QStringLiteral("http://other"));
        auto* context = new VelmoraContext();
        context->flowId = QStringLiteral("F");
        context->isFileUpload = true;
        context->pendingParams << FlowStartFixture::row(QStringLiteral("R2")) << FlowStartFixture::row(QStringLiteral("R3"));
        VelmoraContextMgr::addVelmoraContext(QStringLiteral("F"), context);

        FlowInstService service;
        QJsonObject first{{QStringLiteral("flowId"), QStringLiteral("F")}, {QStringLiteral("pageId"), QStringLiteral("p1")}};
        QJsonObject second{{QStringLiteral("flowId"), QStringLiteral("F")}};
        QJsonObject other{{QStringLiteral("flowId"), QStringLiteral("G")}};
        // This record becomes the series' first run; stopping it starts R2, and received is then
        // cleared so only the stop commands are compared.
        QString done = service.add(second).code;
        service.stop(done); // the series' first run, closed before the user's stop
        QTRY_COMPARE(fx.received.size(), 1);
        fx.received.clear();
        // a has page p1, b has no page id, and g belongs to the other flow G.
        const FlowInst a = service.add(first);
        const FlowInst b = service.add(second);
        const FlowInst g = service.add(other);

        QString flowId = QStringLiteral("F");
        // Sends one stopFlow per running record of F, here a then b, with b's pageId falling back
        // to the flow id. G's record keeps running, and the series is removed, so R3 never starts.
        service.stopByFlowId(flowId);

        fx.settle();
        QCOMPARE(fx.received,
                 QStringList({QStringLiteral(R"({"cmd":"stopFlow","data":{"flowId":"F","flowInstId":"%1","pageId":"p1"}})").arg(a.code),
                              QStringLiteral(R"({"cmd":"stopFlow","data":{"flowId":"F","flowInstId":"%1","pageId":"F"}})").arg(b.code)}));
        QCOMPARE(stored(a.code).status, FlowStatusConst::STOP);
        QCOMPARE(stored(b.code).status, FlowStatusConst::STOP);
        QCOMPARE(stored(g.code).status, FlowStatusConst::RUNNING);
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("F")), nullptr);
        QVERIFY(service.listRunningByFlowId(flowId).isEmpty());

        // Nothing running and nothing queued: nothing goes out.
        service.stopByFlowId(flowId);
        fx.settle();
        QCOMPARE(fx.received.size(), 2);
    }

    void userStopOfACombinedMember()
    {
        fx.addFlow(QStringLiteral("K"), FlowTypeConst::COMBINE);
        fx.addFlow(QStringLiteral("E1"), FlowTypeConst::ENTER, QStringLiteral("http://e1"));
        fx.addFlow(QStringLiteral("E2"), FlowTypeConst::ENTER, QStringLiteral("http://e2"));
        fx.link(QStringLiteral("K"), {QStringLiteral("E1"), QStringLiteral("E2")});
        // Starting K sends E1's start command and leaves E2 queued.
        FlowService().startFlow(QStringLiteral("K"), {}, false);
        QTRY_COMPARE(fx.received.size(), 1);

        FlowInstService service;
        QJsonObject body{{QStringLiteral("flowId"), QStringLiteral("E1")}};
        const FlowInst running = service.add(body);
        QString flowId = QStringLiteral("E1");
        // Stopping E1 while its record runs sends stopFlow as the second message and leaves no
        // context under either member.
        service.stopByFlowId(flowId);
        fx.settle();
        QCOMPARE(fx.received.size(), 2);
        QCOMPARE(fx.parse(fx.received.at(1)).value(QStringLiteral("cmd")).toString(), QStringLiteral("stopFlow"));
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("E1")), nullptr);
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("E2")), nullptr);
    }

    void search()
    {
        fx.addFlow(QStringLiteral("A"), FlowTypeConst::COLLECT);
        fx.addFlow(QStringLiteral("B"), FlowTypeConst::COLLECT);
        dao::model::Flow named = fx.addFlow(QStringLiteral("C"), FlowTypeConst::COLLECT);
        // Renames C to a mixed-case name; A and B keep the fixture's names, which share a common
        // prefix.
        named.name = QStringLiteral("Case_Query");
        QVERIFY(SQLiteHelper::update(named));
        FlowInstService service;
        for (const QString& id : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
            QJsonObject body{{QStringLiteral("flowId"), id}};
            service.add(body);
        }
        // Empty text matches all three records and the fixture's prefix matches the two unrenamed
        // ones. "case_q" matches "Case_Query", so matching ignores case, and unknown text matches
        // none.
        QCOMPARE(service.searchFlowInst(QString()).size(), 3);
        QCOMPARE(service.searchFlowInst(QStringLiteral("流程")).size(), 2);
        QCOMPARE(service.searchFlowInst(QStringLiteral("case_q")).size(), 1);
        QCOMPARE(service.searchFlowInst(QStringLiteral("xyz")).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFlowInst)
#include "tst_flowinst.moc"
