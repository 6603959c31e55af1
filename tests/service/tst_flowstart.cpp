/*
 * Checks FlowService::startFlow from the outside through FlowStartFixture, which seeds flows,
 * links and steps and collects what leaves the program. fx.received holds each frame sent to the
 * extension as JSON text. fx.outside records browsers opened and raised, and the context manager
 * holds the state of a queued series. A test seeds rows, calls startFlow, then compares frames
 * byte for byte and checks browser addresses and contexts. Series move on only when
 * runAndReportStop adds a flow instance and stops it. The channel is opened once for the case, and
 * setUp and tearDown reset the fixture around each test.
 */
#include "tst_flowstart_fixture.h"

#include "model/FlowTypeConst.h"
#include "service/FlowInstService.h"
#include "service/FlowService.h"

// Starting flows: the exact start command per flow type as it leaves for the
// extension, the browser launches, and the queued series of combined flows
// and sheet rows moved on by reported stops. Everything happens within the
// call: nothing waits on a peer.
class TestFlowStart : public QObject
{
    Q_OBJECT

private:
    // One fixture for the whole case; its channel lives from initTestCase to cleanupTestCase.
    FlowStartFixture fx;

    // The extension reports a run of the flow and then its end.
    void runAndReportStop(const QString& flowId)
    {
        // Registers a run for the flow on a page and reports its end with the code that add
        // returned.
        FlowInstService service;
        QJsonObject body{{QStringLiteral("flowId"), flowId}, {QStringLiteral("pageId"), QStringLiteral("page-1")}};
        // stop needs the code of this very instance, so it is taken from add's result.
        QString code = service.add(body).code;
        // The reported stop is what moves a queued series on to its next member or row.
        service.stop(code);
    }

    // Returns the single waiting frame parsed, or an empty object after logging all frames, so a
    // wrong count fails at the following comparisons.
    QJsonObject onlyFrame()
    {
        // Lets pending frames arrive before they are counted.
        fx.settle();
        if (fx.received.size() != 1) {
            qWarning() << "frames:" << fx.received;
            return {};
        }
        // Taking the frame out leaves fx.received empty for the next step of a series.
        return fx.parse(fx.received.takeFirst());
    }

private slots:
    // The channel stays open across all tests.
    void initTestCase() { fx.startChannel(); }
    void cleanupTestCase() { fx.stopChannel(); }
    void init() { fx.setUp(); }
    void cleanup() { fx.tearDown(); }

    // Each row gives a flow type, its frenquency text, the start params and the upload flag, plus
    // the exact expected frame and browser addresses.
    void startCommand_data()
    {
        QTest::addColumn<QString>("type");
        // Spelled as the field it fills.
        QTest::addColumn<QString>("frenquency");
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<bool>("upload");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("addresses");

        // Inserted b before a, but QVariantMap orders its keys, so keyFields lists a then b.
        const QVariantMap ba{{QStringLiteral("b"), QStringLiteral("2")}, {QStringLiteral("a"), QStringLiteral("1")}};
        const QString baArray = QStringLiteral(R"([{"scriptId":"a","value":"1"},{"scriptId":"b","value":"2"}])");

        // Expected text lists keys alphabetically, as QJsonObject orders them; "15" becomes the
        // number 15, and timingCollect is true only for this positive value.
        QTest::newRow("collect timed") << FlowTypeConst::COLLECT << QStringLiteral("15") << ba << false
                                       << QStringLiteral(R"({"cmd":"startCollectFlow","data":{"flowId":"F","frenquency":15,)"
                                                         R"("keyFields":%1,"storageMode":"localFile","storagePath":"/srv/out",)"
                                                         R"("timingCollect":true}})").arg(baArray)
                                       << QStringList{QStringLiteral("http://own")};
        // Letters become frenquency 0 with timingCollect false; empty params give an empty
        // keyFields array.
        QTest::newRow("collect letters") << FlowTypeConst::COLLECT << QStringLiteral("abc") << QVariantMap() << false
                                         << QStringLiteral(R"({"cmd":"startCollectFlow","data":{"flowId":"F","frenquency":0,)"
                                                           R"("keyFields":[],"storageMode":"localFile","storagePath":"/srv/out",)"
                                                           R"("timingCollect":false}})")
                                         << QStringList{QStringLiteral("http://own")};
        // A negative value is passed through as -5 with timingCollect false; the upload flag does
        // not show in a collect command.
        QTest::newRow("collectTodo negative") << FlowTypeConst::COLLECT_TODO << QStringLiteral("-5") << QVariantMap() << true
                                              << QStringLiteral(R"({"cmd":"startCollectFlow","data":{"flowId":"F","frenquency":-5,)"
                                                                R"("keyFields":[],"storageMode":"localFile","storagePath":"/srv/out",)"
                                                                R"("timingCollect":false}})")
                                              << QStringList{QStringLiteral("http://own")};
        // Verify sends only the flow id and drops the params.
        QTest::newRow("verify ignores params") << FlowTypeConst::VERIFY << QString() << ba << false
                                               << QStringLiteral(R"({"cmd":"startVerifyFlow","data":{"flowId":"F"}})")
                                               << QStringList{QStringLiteral("http://own")};
        // Values keep their JSON types: number, boolean and null.
        const QVariantMap typed{{QStringLiteral("n"), 3}, {QStringLiteral("t"), true}, {QStringLiteral("x"), QVariant()}};
        // Enter sends the params as both collectData and keyFields, lists only linked flows with
        // rows, and opens the linked browsers before its own.
        QTest::newRow("enter typed")
            << FlowTypeConst::ENTER << QString() << typed << false
            << QStringLiteral(R"({"cmd":"startEnterFlow","data":{"collectData":%1,"collectFlowIds":["C1","C2"],)"
                              R"("enterFlowId":"F","isFileUpload":false,"keyFields":%1}})")
                   .arg(QStringLiteral(R"([{"scriptId":"n","value":3},{"scriptId":"t","value":true},{"scriptId":"x","value":null}])"))
            << QStringList{QStringLiteral("http://c1"), QStringLiteral("http://c2"), QStringLiteral("http://own")};
        // With upload, only the flow's own browser is opened.
        QTest::newRow("enter upload")
            << FlowTypeConst::ENTER << QString() << ba << true
            << QStringLiteral(R"({"cmd":"startEnterFlow","data":{"collectData":%1,"collectFlowIds":["C1","C2"],)"
                              R"("enterFlowId":"F","isFileUpload":true,"keyFields":%1}})").arg(baArray)
            << QStringList{QStringLiteral("http://own")};
    }

    void startCommand()
    {
        QFETCH(QString, type);
        QFETCH(QString, frenquency);
        QFETCH(QVariantMap, params);
        QFETCH(bool, upload);
        QFETCH(QString, expected);
        QFETCH(QStringList, addresses);

        // Storage mode and path are set afterwards and saved with an update.
        dao::model::Flow flow = fx.addFlow(QStringLiteral("F"), type, QStringLiteral("http://own"), frenquency);
        flow.storage_mode = QStringLiteral("localFile");
        flow.storage_path = QStringLiteral("/srv/out");
        QVERIFY(SQLiteHelper::update(flow));
        fx.addFlow(QStringLiteral("C1"), FlowTypeConst::COLLECT, QStringLiteral("http://c1"));
        fx.addFlow(QStringLiteral("C2"), FlowTypeConst::COLLECT, QStringLiteral("http://c2"));
        // GONE has no row, so it is missing from collectFlowIds and opens no browser.
        fx.link(QStringLiteral("F"), {QStringLiteral("C1"), QStringLiteral("GONE"), QStringLiteral("C2")});

        FlowService().startFlow(QStringLiteral("F"), params, upload);

        // Exactly one frame is sent, matching the expected text exactly.
        QCOMPARE(fx.received, QStringList{expected});
        QCOMPARE(fx.browserAddresses(), addresses);
        // The flow's own browser comes to the front, once.
        QCOMPARE(fx.outside.raised, QStringList{FlowStartFixture::BROWSER});
        // The own browser is the last one opened, at the flow's own address.
        QCOMPARE(fx.outside.opened.last(), qMakePair(FlowStartFixture::BROWSER, QStringLiteral("http://own")));
    }

    void enterWithoutLinks()
    {
        fx.addFlow(QStringLiteral("F"), FlowTypeConst::ENTER, QStringLiteral("http://own"));
        FlowService().startFlow(QStringLiteral("F"), {}, false);
        QCOMPARE(fx.received.size(), 1);
        QCOMPARE(fx.received.first(),
                 QStringLiteral(R"({"cmd":"startEnterFlow","data":{"collectData":[],"collectFlowIds":[],)"
                                R"("enterFlowId":"F","isFileUpload":false,"keyFields":[]}})"));
    }

    void nothingStarts_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("launches");
        QTest::newRow("no row") << QString() << 0;
        // A type none of the rows above use: a browser is opened once, but no command is sent.
        QTest::newRow("other type") << QStringLiteral("Collect") << 1;
        // With no members, nothing is opened.
        QTest::newRow("combined without members") << FlowTypeConst::COMBINE << 0;
    }

    void nothingStarts()
    {
        QFETCH(QString, type);
        QFETCH(int, launches);
        // A null type stands for the case with no flow row at all.
        if (!type.isNull())
            fx.addFlow(QStringLiteral("F"), type, QStringLiteral("http://own"));
        FlowService().startFlow(QStringLiteral("F"), FlowStartFixture::row(QStringLiteral("v")), false);
        QCOMPARE(fx.browserAddresses().size(), launches);
        fx.settle();
        QVERIFY(fx.received.isEmpty());
        // No context is left for F in any of these cases.
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("F")), nullptr);
    }

    void combinedFlowRunsMembersInTurn_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("typed") << false;
        QTest::newRow("upload") << true;
    }

    void combinedFlowRunsMembersInTurn()
    {
        QFETCH(bool, upload);
        const QStringList members{QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("E3")};
        fx.addFlow(QStringLiteral("K"), FlowTypeConst::COMBINE);
        for (const QString& id : members)
            fx.addFlow(id, FlowTypeConst::ENTER, QStringLiteral("http://") + id.toLower());
        // A combined flow among the members, and the combined flow itself
        // (a cycle), are passed over instead of recursing.
        fx.addFlow(QStringLiteral("K2"), FlowTypeConst::COMBINE);
        // K2 links back to K, and K lists itself, K2 and E1 to E3.
        fx.link(QStringLiteral("K2"), {QStringLiteral("E1"), QStringLiteral("K")});
        fx.link(QStringLiteral("K"), {QStringLiteral("E1"), QStringLiteral("K2"), QStringLiteral("E2"),
                                      QStringLiteral("K"), QStringLiteral("E3")});

        fx.addStep(QStringLiteral("E1"));
        const QVariantMap params = FlowStartFixture::row(QStringLiteral("张三"));
        FlowService().startFlow(QStringLiteral("K"), params, upload);

        // The series context sits under the first member, names K as its flow, and queues only E2
        // and E3; K2 and K are dropped.
        VelmoraContext* context = VelmoraContextMgr::getVelmoraContext(QStringLiteral("E1"));
        QVERIFY(context);
        QCOMPARE(context->flowId, QStringLiteral("K"));
        // Nothing is stored under K itself.
        QCOMPARE(context->subFlowIds, QList<QString>({QStringLiteral("E2"), QStringLiteral("E3")}));
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("K")), nullptr);

        for (int i = 0; i < members.size(); ++i) {
            // Each member in turn gets exactly one startEnterFlow frame with the same key fields
            // and upload flag.
            const QJsonObject frame = onlyFrame();
            QCOMPARE(frame.value(QStringLiteral("cmd")).toString(), QStringLiteral("startEnterFlow"));
            const QJsonObject data = frame.value(QStringLiteral("data")).toObject();
            QCOMPARE(data.value(QStringLiteral("enterFlowId")).toString(), members.at(i));
            QCOMPARE(data.value(QStringLiteral("keyFields")).toArray(),
                     QJsonArray({QJsonObject{{QStringLiteral("scriptId"), QStringLiteral("s1")},
                                             {QStringLiteral("value"), QStringLiteral("张三")}}}));
            QCOMPARE(data.value(QStringLiteral("isFileUpload")).toBool(), upload);
            // The series waits for exactly this member.
            for (const QString& id : members)
                QCOMPARE(VelmoraContextMgr::getVelmoraContext(id) != nullptr, id == members.at(i));

            // Stopping the current member's run sends the next member's start.
            runAndReportStop(members.at(i));
        }
        // After the last member, no frame follows and no context is left.
        fx.settle();
        QVERIFY(fx.received.isEmpty());
        for (const QString& id : members)
            QCOMPARE(VelmoraContextMgr::getVelmoraContext(id), nullptr);
    }

    void sheetRowsRunInTurn()
    {
        fx.addFlow(QStringLiteral("F"), FlowTypeConst::COLLECT, QStringLiteral("http://own"));
        fx.addStep(QStringLiteral("F"));
        // What the run dialog does for a sheet of three rows.
        FlowService().startFlow(QStringLiteral("F"), FlowStartFixture::row(QStringLiteral("R1")), true);
        // Queues rows R2 and R3 under F; the R1 frame was already sent by startFlow.
        auto* context = new VelmoraContext();
        context->flowId = QStringLiteral("F");
        context->isFileUpload = true;
        context->pendingParams << FlowStartFixture::row(QStringLiteral("R2")) << FlowStartFixture::row(QStringLiteral("R3"));
        // The test keeps no reference of its own; the manager is expected to hold the context
        // until the last row has run.
        VelmoraContextMgr::addVelmoraContext(QStringLiteral("F"), context);

        // The first pass takes the R1 frame sent before the context was registered.
        for (const QString& value : {QStringLiteral("R1"), QStringLiteral("R2"), QStringLiteral("R3")}) {
            const QJsonObject frame = onlyFrame();
            QCOMPARE(frame.value(QStringLiteral("cmd")).toString(), QStringLiteral("startCollectFlow"));
            const QJsonArray keyFields = frame.value(QStringLiteral("data")).toObject().value(QStringLiteral("keyFields")).toArray();
            QCOMPARE(keyFields.size(), 1);
            QCOMPARE(keyFields.at(0).toObject().value(QStringLiteral("value")).toString(), value);
            QVERIFY(VelmoraContextMgr::getVelmoraContext(QStringLiteral("F")));
            // Each stop sends the next pending row; the context stays until the last row's stop.
            runAndReportStop(QStringLiteral("F"));
        }
        // After R3, nothing more is sent and the context is gone.
        fx.settle();
        QVERIFY(fx.received.isEmpty());
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("F")), nullptr);
    }
};

// Runs the tests without a GUI application; the .moc include is needed for the Q_OBJECT class in
// this .cpp.
QTEST_GUILESS_MAIN(TestFlowStart)
#include "tst_flowstart.moc"
