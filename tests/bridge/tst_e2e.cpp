// The extension's side of the bridge, played over real sockets: the command
// port and the WebSocket channel run on free ports against a real SQLite file
// in a temporary HOME, with stand-ins for the browser, xdotool, wmctrl and ps
// on PATH and a loopback peer that receives posted results.

#include "ExtensionClient.h"
#include "SpdlogCapture.h"
#include "TestSupport.h"

#include "app/util/VelmoraContextMgr.h"
#include "bridge/BrowserUtil.h"
#include "bridge/BridgeLog.h"
#include "bridge/BridgeOutsideChannel.h"
#include "bridge/ExecutableFinder.h"
#include "bridge/ExtensionCommands.h"
#include "bridge/HttpCommandNames.h"
#include "bridge/HttpCommandTable.h"
#include "bridge/HttpServer.h"
#include "bridge/ResultPoster.h"
#include "bridge/WebSocketMessageProcessor.h"
#include "bridge/WebSocketServer.h"
#include "model/Api.h"
#include "model/Dict.h"
#include "model/DictType.h"
#include "model/Flow.h"
#include "model/FlowInst.h"
#include "model/FlowScript.h"
#include "model/FlowTag.h"
#include "model/Project.h"
#include "model/SQLiteHelper.h"
#include "model/VerifyRule.h"
#include "service/OutsideChannel.h"
#include "service/ProjectService.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QtTest>

#include <httplib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
// The peer a collect flow posts its results to: "/redirect" sends the post on
// to "/in", which records it.
class ResultPeer
{
public:
    // Registers three POST routes, binds to a port the system picks on the loopback address, and
    // runs the blocking listener on its own thread. The constructor then polls until the server
    // reports running, so a url() handed to the code under test already accepts connections and
    // the first post cannot race the listener's start.
    ResultPeer()
    {
        // A 307 answer keeps the method and the body, so a client that follows it posts the same
        // body again to the relative path "in", which resolves to "/in" beside "/redirect".
        // Nothing is recorded here, so only a followed redirect shows up in received().
        server.Post("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("in", 307); });
        // Answers only after a long while, like a result address that hangs.
        server.Post("/hang", [this](const httplib::Request&, httplib::Response& res) {
            // Each call runs on one of the server's own threads. wait_for releases the mutex while
            // it sleeps, so "/in" handlers and the test thread's received() are not blocked by a
            // hanging request.
            std::unique_lock<std::mutex> lock(mutex);
            // Returns after 60 s, or as soon as stopping is true. Because stopping is never reset,
            // every "/hang" post made after releaseHangs() or during destruction answers at once.
            released.wait_for(lock, std::chrono::seconds(60), [this] { return stopping; });
            res.set_content("late", "text/plain");
        });
        // Records the body and Content-Type of each post under the mutex, because handlers run on
        // server threads while the test thread reads the lists. Entries are appended in arrival
        // order, so a comparison against a one-element list also proves that exactly one post
        // arrived.
        server.Post("/in", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            bodies.append(QByteArray::fromStdString(req.body));
            contentTypes.append(QString::fromStdString(req.get_header_value("Content-Type")));
            res.set_content("received", "text/plain");
        });
        // bind_to_any_port returns the port it got, and url() builds on that port. Binding before
        // the thread starts means the port is known without waiting for the listener.
        port = server.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until stop(), which is why it gets a thread of its own that the
        // destructor joins.
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Releases any "/hang" handler first, then stops the server and joins its thread. A handler
    // still asleep would otherwise hold a server thread for up to its full 60 s while the server
    // shuts down.
    ~ResultPeer()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Setting and notifying under the same mutex the handlers wait with means a handler
            // cannot miss the wake-up between testing its predicate and going to sleep.
            stopping = true;
            released.notify_all();
        }
        server.stop();
        thread.join();
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }
    // Same wake-up as in the destructor, but the server keeps running, so posts still queued
    // behind the hanging ones can reach "/hang" and are answered immediately.
    void releaseHangs()
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        released.notify_all();
    }
    // Returns a copy taken under the lock, so the caller can compare it while server threads keep
    // appending.
    QList<QByteArray> received()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return bodies;
    }
    // Content-Type of each recorded post, in the same order as received().
    QStringList types()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return contentTypes;
    }

private:
    httplib::Server server;
    // Stays 0 until bind_to_any_port has run in the constructor.
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable released;
    // One-way switch shared by the "/hang" handlers, releaseHangs() and the destructor.
    bool stopping = false;
    QList<QByteArray> bodies;
    QStringList contentTypes;
};

// One raw HTTP answer from the command port. head holds the status line and headers, body holds
// everything after the blank line, and envelope is body parsed as a JSON object.
struct Reply
{
    QByteArray head;
    QByteArray body;
    QJsonObject envelope;
    // Gives -1 when the envelope has no numeric "code", for example when the body was not a JSON
    // object. A broken reply therefore never compares equal to 0, 200 or 500.
    int code() const { return envelope.value(QStringLiteral("code")).toInt(-1); }
    QString msg() const { return envelope.value(QStringLiteral("msg")).toString(); }
    QJsonValue data() const { return envelope.value(QStringLiteral("data")); }
};

// Compact form, so the bytes sent match what the port's own replies look like, without added
// whitespace.
QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
}

// QtTest runs the private slots in the order they are declared, and the scenario depends on that.
// flows() fills collectId, recordingSteps() fills step1 to step3, later slots reuse them, and
// everyCommandWasSent() comes last so that every earlier request is already in sent.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private:
    // One temporary HOME for the whole run, holding the database, the record logs and the
    // screenshot and result folders.
    std::unique_ptr<TestSupport::TempHome> home;
    std::unique_ptr<TestSupport::StandInBin> bin;
    std::unique_ptr<TestSupport::MessageAnswerer> answers;
    // The WebSocket client plays the extension; frames it receives are appended to frames by the
    // slot connected in initTestCase.
    std::unique_ptr<QWebSocket> extension;
    std::unique_ptr<ResultPeer> peer;
    QStringList frames; // what the extension received over the WebSocket
    quint16 httpPort = 0;
    QString records;    // the stand-ins log their arguments here
    // Filled by post() before each request goes out, so a command counts even when its reply is a
    // failure.
    QSet<QString> sent; // every command sent

    // Shared state of the scenario.
    QString collectId, enterId, extraId;
    QString step1, step2, step3;

    // One request, one reply: the extension's way of talking to the port.
    Reply post(const QString& type, const QByteArray& body)
    {
        // Recorded before sending, so that everyCommandWasSent() still sees a command whose
        // request fails or whose reply does not parse.
        sent.insert(type);
        // Returns the raw answer bytes, head and body together, which are split below.
        const QByteArray in = TestSupport::postCommandRaw(httpPort, type, body, 40000);

        Reply reply;
        // The first empty line ends the head. For "HTTP/1.1 200 OK\r\nContent-Type:
        // application/json\r\n\r\n{...}" the split lands before the four separator bytes, and
        // mid(split + 4) starts at the "{".
        const int split = in.indexOf("\r\n\r\n");
        reply.head = in.left(split);
        // With no blank line the body stays empty, so the envelope is an empty object and code()
        // gives -1.
        reply.body = split < 0 ? QByteArray() : in.mid(split + 4);
        // fromJson on an array or on broken text gives a null document, and object() on it gives
        // an empty object.
        reply.envelope = QJsonDocument::fromJson(reply.body).object();
        return reply;
    }

    // Serialises the object compactly and sends it through the raw overload, so both paths record
    // the command in sent.
    Reply post(const QString& type, const QJsonObject& body) { return post(type, json(body)); }

    // A successful reply's data.
    QJsonValue ok(const QString& type, const QJsonObject& body)
    {
        // A reply other than 200 is only logged and its data is still returned. The caller's next
        // comparison then fails with the logged body visible above it.
        const Reply reply = post(type, body);
        if (reply.code() != 200)
            qWarning() << type << "answered" << reply.body;
        return reply.data();
    }

    // The flow's full detail as the port returns it, with "basicInfo", "scripts" and "flowTag"
    // read by the slots below.
    QJsonObject detail(const QString& flowId)
    {
        return ok(HttpCommand::FLOW_DETAIL, {{QStringLiteral("id"), flowId}}).toObject();
    }

    // Keeps the order of the "scripts" array, which the slots compare to check where steps were
    // inserted and moved.
    QStringList stepIds(const QJsonObject& detail)
    {
        QStringList ids;
        for (const QJsonValue& step : detail.value(QStringLiteral("scripts")).toArray())
            ids << step.toObject().value(QStringLiteral("id")).toString();
        return ids;
    }

    // The scripts on PATH append "$*" as one line per call to records/<tool>.log. A missing file
    // means the tool has not run yet, and it gives an empty list so that QTRY_ macros simply try
    // again.
    QStringList recorded(const QString& tool)
    {
        QFile file(records + QLatin1Char('/') + tool + QStringLiteral(".log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // SkipEmptyParts drops the empty piece after the last newline, so N calls give exactly N
        // lines.
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Reads every Project row straight from the database. The fetch result is deliberately
    // ignored, since the callers assert on the rows returned.
    QList<Project> projects()
    {
        QList<Project> rows;
        orm::ignore(orm::fetchAll(rows), "asserted");
        return rows;
    }

    // A frame that is not a JSON object, or has no "cmd", yields an empty string and so never
    // matches a real command name.
    QStringList framesWithCmd(const QString& cmd)
    {
        QStringList out;
        for (const QString& frame : frames)
            if (QJsonDocument::fromJson(frame.toUtf8()).object().value(QStringLiteral("cmd")).toString() == cmd)
                out << frame;
        return out;
    }

private slots:
    // Runs once before all slots. The HOME and the database come first because every later path,
    // and the services started here, point into them.
    void initTestCase()
    {
        home.reset(new TestSupport::TempHome());
        bin.reset(new TestSupport::StandInBin());
        answers.reset(new TestSupport::MessageAnswerer());
        records = home->path() + QStringLiteral("/records");
        QVERIFY(QDir().mkpath(records));
        // The database file sits under the temporary HOME, so the run starts with an empty
        // database and never touches a real one.
        SQLiteHelper::init(home->path() + QStringLiteral("/.orvin/orvin-velmora/data/VelmoraDB.db"));

        // Desktop tools and the browser only record how they were called.
        for (const QString& tool : {QStringLiteral("xdotool"), QStringLiteral("wmctrl"), QStringLiteral("qaxbrowser")})
            bin->add(tool, QStringLiteral("echo \"$*\" >> \"%1/%2.log\"").arg(records, tool));
        // The process table points at a folder that is only created two lines below; the folder is
        // empty either way, so no process is listed.
        BrowserUtil::setProcessTable(home->path() + QStringLiteral("/empty")); // no browser runs
        // Starting the browser now runs the qaxbrowser script created above, so its arguments land
        // in records/qaxbrowser.log, where runIsReportedAndTheQueueMovesOn() looks for the flow's
        // URL.
        BrowserUtil::setQaxInstallPaths({bin->dirPath() + QStringLiteral("/qaxbrowser")});
        QVERIFY(QDir().mkpath(home->path() + QStringLiteral("/empty")));
        // The only search root given to the finder is the empty folder.
        ExecutableFinder::setSearchRoots({home->path() + QStringLiteral("/empty/")});
        // The screenshots slot expects saved images under this base, in its "temp" subfolder.
        ExtensionCommands::setScreenshotBaseDir(home->path() + QStringLiteral("/app"));
        QVERIFY(QDir().mkpath(home->path() + QStringLiteral("/app")));

        // As the start-up does: the services' way out, then the command
        // table, then the port.
        BridgeOutsideChannel::install();
        // Commands are registered before the server starts, so no request can reach the port
        // before its handler exists.
        HttpCommandTable::registerAll(*HttpServer::getInstance());
        // A free port is taken for each server, so parallel runs or leftover processes do not
        // collide with fixed numbers.
        httpPort = TestSupport::freeTcpPort();
        HttpServer::getInstance()->start(httpPort);
        QVERIFY(HttpServer::getInstance()->isListening());
        const quint16 wsPort = TestSupport::freeTcpPort();
        WebSocketServer::getInstance()->startServer(wsPort);
        QVERIFY(WebSocketServer::getInstance()->isListening());
        // A 10 ms interval makes queued WebSocket frames go out quickly, well inside
        // QTRY_COMPARE's default wait in runIsReportedAndTheQueueMovesOn().
        WebSocketMessageProcessor::getInstance()->setOutboxIntervalMs(10);

        extension.reset(new QWebSocket());
        // Every text frame the server sends lands in frames. Slots that count frames clear the
        // list first.
        connect(extension.get(), &QWebSocket::textMessageReceived, this, [this](const QString& text) { frames << text; });
        extension->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(wsPort)));
        // Waits for both ends: the client's own state, and the server's list of clients. A frame
        // sent before the server has registered this client would not reach it.
        QTRY_VERIFY(extension->state() == QAbstractSocket::ConnectedState);
        QTRY_COMPARE(WebSocketServer::getInstance()->getClients().size(), 1);

        // Created last; cleanupTestCase destroys it after the servers have stopped, which also
        // releases any "/hang" request still waiting.
        peer.reset(new ResultPeer());
    }

    // Closes the client before stopping the servers, then frees the peer, the answerer, the PATH
    // scripts and finally the temporary HOME they all live in.
    void cleanupTestCase()
    {
        extension->close();
        extension.reset();
        HttpServer::getInstance()->stop();
        WebSocketServer::getInstance()->stopServer();
        peer.reset();
        answers.reset();
        bin.reset();
        home.reset();
    }

    // Commands that only acknowledge. The first group answers code 0 with an empty message, the
    // second code 200 with a fixed message, whatever the body holds.
    void commandsThatDoNothing()
    {
        for (const QString& type : {HttpCommand::START_IE, HttpCommand::CLOSE_IE, HttpCommand::FILE_UPLOAD,
                                    HttpCommand::PARSE_PERSON_INFO}) {
            const Reply reply = post(type, QByteArray("{}"));
            // Checks the status line and that Content-Type is the first header, not only the JSON
            // body.
            QVERIFY(reply.head.startsWith("HTTP/1.1 200 OK\r\nContent-Type: application/json"));
            QCOMPARE(reply.body, QByteArray(R"({"code":0,"data":null,"msg":""})"));
        }
        for (const QString& type :
             {HttpCommand::START_ENTER_FLOW_FROM_IE, HttpCommand::GET_TASK_EXE_INFO, HttpCommand::SEND_COLLECT_DATA,
              HttpCommand::START_FLOW, HttpCommand::STOP_FLOW, HttpCommand::CURRENT_VERSION,
              HttpCommand::UPLOAD_CALLECT_DATA, HttpCommand::SEND_PROJECT, HttpCommand::SHOW,
              HttpCommand::LOAD_CHROME_SCRIPT, HttpCommand::GET_DICT_TYPEE, QStringLiteral("FlowList")}) {
            // The literal "FlowList" is among the names answered with the generic reply, alongside
            // the HttpCommand constants.
            QCOMPARE(post(type, QByteArray("{\"x\":1}")).body, QByteArray(R"({"code":200,"data":null,"msg":"操作成功"})"));
        }
        // A body that is not one object: refused before any command runs.
        const Reply bad = post(HttpCommand::FLOW_LIST, QByteArray("[1,2]"));
        // An array body fails JSON-object parsing, and the reply is 500 with the parse message;
        // nothing of the command itself runs.
        QCOMPARE(bad.code(), 500);
        QCOMPARE(bad.msg(), QStringLiteral("无法解析JSON字符串:"));
    }

    // Builds the flows the rest of the scenario uses: collectId and enterId stay in use, and
    // extraId exists only to be deleted at the end of this slot.
    void flows()
    {
        // A collect flow delivering to the to-do list; an id in the body is replaced.
        const QJsonObject collect = ok(HttpCommand::ADD_FLOW,
                                       {{QStringLiteral("id"), QStringLiteral("chosen-by-extension")},
                                        {QStringLiteral("name"), QStringLiteral("户籍采集")},
                                        {QStringLiteral("type"), QStringLiteral("collect")},
                                        {QStringLiteral("storageMode"), QStringLiteral("todoList")},
                                        {QStringLiteral("systemUrl"), QStringLiteral("http://biz.example/collect")},
                                        {QStringLiteral("systemTitle"), QStringLiteral("户籍系统")},
                                        {QStringLiteral("browserType"), QStringLiteral("qax")}})
                                        .toObject();
        // The returned id is generated by the server and is 32 characters long; the
        // "chosen-by-extension" value sent in the body is discarded.
        collectId = collect.value(QStringLiteral("id")).toString();
        QCOMPARE(collectId.size(), 32);
        QVERIFY(!collect.value(QStringLiteral("createDate")).toString().isEmpty());

        // An enter flow fed by it.
        enterId = ok(HttpCommand::ADD_FLOW, {{QStringLiteral("name"), QStringLiteral("录入")},
                                             {QStringLiteral("type"), QStringLiteral("enter")},
                                             {QStringLiteral("collectFlowIds"), QJsonArray{collectId}}})
                      .toObject()
                      .value(QStringLiteral("id"))
                      .toString();
        // A second collect flow, so that the list and search calls below have something to tell
        // apart and DELETE_FLOW has something to remove.
        extraId = ok(HttpCommand::ADD_FLOW, {{QStringLiteral("name"), QStringLiteral("临时采集")},
                                             {QStringLiteral("type"), QStringLiteral("collect")}})
                      .toObject()
                      .value(QStringLiteral("id"))
                      .toString();

        // enterId was created with collectId in "collectFlowIds", so exactly that one collect flow
        // is listed, inside its "basicInfo".
        const QJsonArray linked = ok(HttpCommand::LIST_BY_ENTER_FLOW_ID, {{QStringLiteral("enterFlowId"), enterId}}).toArray();
        QCOMPARE(linked.size(), 1);
        QCOMPARE(linked[0].toObject().value(QStringLiteral("basicInfo")).toObject().value(QStringLiteral("id")).toString(),
                 collectId);

        // Two collect flows exist at this point (collectId and extraId), and no verify flow.
        QCOMPARE(ok(HttpCommand::FLOW_LIST, {{QStringLiteral("flowType"), QStringLiteral("collect")}}).toArray().size(), 2);
        QCOMPARE(ok(HttpCommand::FLOW_LIST, {{QStringLiteral("flowType"), QStringLiteral("verify")}}).toArray().size(), 0);
        // Only collectId's name contains the searched text, so the search narrows two collect
        // flows to one.
        const QJsonArray found = ok(HttpCommand::SEARCH_FLOW, {{QStringLiteral("flowType"), QStringLiteral("collect")},
                                                               {QStringLiteral("searchText"), QStringLiteral("户籍")}})
                                     .toArray();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].toObject().value(QStringLiteral("id")).toString(), collectId);

        // Shown as "collectTodo", stored as "collect".
        QCOMPARE(detail(collectId).value(QStringLiteral("basicInfo")).toObject().value(QStringLiteral("type")).toString(),
                 QStringLiteral("collectTodo"));
        // Read directly from SQLite by code, bypassing the reply's mapping, to see the value
        // actually stored.
        dao::model::Flow stored;
        stored.code = collectId;
        QVERIFY(SQLiteHelper::get(stored));
        QCOMPARE(stored.type, QStringLiteral("collect"));

        // A partial update changes what it carries and keeps the rest.
        const QJsonObject updated = ok(HttpCommand::UPDATE_FLOW, {{QStringLiteral("id"), collectId},
                                                                  {QStringLiteral("name"), QStringLiteral("户籍采集2")},
                                                                  {QStringLiteral("openBrowser"), true}})
                                        .toObject();
        // Fields absent from the update keep their values: the URL, the storage mode and the
        // browser type set at creation are still in the row, while name and openBrowser changed.
        QCOMPARE(updated.value(QStringLiteral("name")).toString(), QStringLiteral("户籍采集2"));
        QVERIFY(SQLiteHelper::get(stored));
        QCOMPARE(stored.name, QStringLiteral("户籍采集2"));
        QVERIFY(stored.is_open_browser);
        QCOMPARE(stored.system_url, QStringLiteral("http://biz.example/collect"));
        QCOMPARE(stored.storage_mode, QStringLiteral("todoList"));
        QCOMPARE(stored.browser_type, QStringLiteral("qax"));

        // After the delete only collectId is left among the collect flows.
        QCOMPARE(post(HttpCommand::DELETE_FLOW, {{QStringLiteral("id"), extraId}}).code(), 200);
        QCOMPARE(ok(HttpCommand::FLOW_LIST, {{QStringLiteral("flowType"), QStringLiteral("collect")}}).toArray().size(), 1);
    }

    // Adds three steps to collectId and checks their order through insert, move, edit, batch add
    // and delete. step1 to step3 stay in use for the screenshots.
    void recordingSteps()
    {
        // Appended: the task-name column, a collect parameter and a field to analyse.
        step1 = ok(HttpCommand::ADD_FLOW_SCRIPT,
                   {{QStringLiteral("flowId"), collectId},
                    {QStringLiteral("name"), QStringLiteral("姓名")},
                    {QStringLiteral("scriptType"), QStringLiteral("collect")},
                    {QStringLiteral("tableHeads"),
                     QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("taskName")},
                                            {QStringLiteral("colIndex"), 1}}}},
                    {QStringLiteral("collectParams"),
                     QJsonArray{QJsonObject{{QStringLiteral("colIndex"), QStringLiteral("2")},
                                            {QStringLiteral("colValue"), QStringLiteral("证件号")}}}},
                    {QStringLiteral("analysisFields"),
                     QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("姓名")},
                                            {QStringLiteral("fieldCode"), QStringLiteral("personName")}}}}})
                    .toObject()
                    .value(QStringLiteral("id"))
                    .toString();
        // With no insertBeforeId the step is appended, so the order is step1, step2.
        step2 = ok(HttpCommand::ADD_FLOW_SCRIPT, {{QStringLiteral("flowId"), collectId}, {QStringLiteral("name"), QStringLiteral("查询")}})
                    .toObject()
                    .value(QStringLiteral("id"))
                    .toString();
        // Inserted before the second.
        step3 = ok(HttpCommand::ADD_FLOW_SCRIPT, {{QStringLiteral("flowId"), collectId},
                                                  {QStringLiteral("name"), QStringLiteral("证件")},
                                                  {QStringLiteral("insertBeforeId"), step2}})
                    .toObject()
                    .value(QStringLiteral("id"))
                    .toString();
        // step3 went in before step2, giving step1, step3, step2. step1's three sub-lists each
        // come back with their single entry.
        QJsonObject flow = detail(collectId);
        QCOMPARE(stepIds(flow), (QStringList{step1, step3, step2}));
        const QJsonObject first = flow.value(QStringLiteral("scripts")).toArray()[0].toObject();
        QCOMPARE(first.value(QStringLiteral("tableHeads")).toArray().size(), 1);
        QCOMPARE(first.value(QStringLiteral("collectParams")).toArray().size(), 1);
        QCOMPARE(first.value(QStringLiteral("analysisFields")).toArray().size(), 1);

        // Moved, edited, added in a batch, deleted.
        flow = ok(HttpCommand::MOVE_SCRIPT, {{QStringLiteral("flowId"), collectId},
                                             {QStringLiteral("scriptId"), step2},
                                             {QStringLiteral("direction"), QStringLiteral("up")}})
                   .toObject();
        QCOMPARE(stepIds(flow), (QStringList{step1, step2, step3}));
        QCOMPARE(post(HttpCommand::UPDATE_FLOW_SCRIPT, {{QStringLiteral("id"), step2}, {QStringLiteral("name"), QStringLiteral("查询2")}}).code(), 200);
        // The batch call adds one step, which lands last, making four.
        QCOMPARE(post(HttpCommand::UPDATE_SCRIPT_BY_FLOW,
                      {{QStringLiteral("flowId"), collectId},
                       {QStringLiteral("scripts"), QJsonArray{QJsonObject{{QStringLiteral("flowId"), collectId},
                                                                          {QStringLiteral("name"), QStringLiteral("批量")}}}}})
                     .code(),
                 200);
        flow = detail(collectId);
        QCOMPARE(stepIds(flow).size(), 4);
        // Index 1 is step2, now carrying its edited name.
        QCOMPARE(flow.value(QStringLiteral("scripts")).toArray()[1].toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("查询2"));
        // Deleting the batch step restores the three-step order.
        const QString batchId = stepIds(flow).last();
        QCOMPARE(post(HttpCommand::DEL_FLOW_SCRIPT, {{QStringLiteral("id"), batchId}}).code(), 200);
        QCOMPARE(stepIds(detail(collectId)), (QStringList{step1, step2, step3}));

        // Four analysable fields are listed. The third is built from step1's analysisFields entry,
        // with "fieldCode" returned under the key "code".
        const QJsonArray fields = ok(HttpCommand::ANALYZABLE_FILELD_LIST, {}).toArray();
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields[2].toObject(), (QJsonObject{{QStringLiteral("name"), QStringLiteral("姓名")},
                                                    {QStringLiteral("code"), QStringLiteral("personName")}}));
    }

    // SET_FLOW_TAG keeps one tag per flow: a second set for the same flow replaces the first, and
    // the reply's id is that of the remaining row.
    void pageTags()
    {
        const QJsonObject tag{{QStringLiteral("flowId"), collectId},
                              {QStringLiteral("xpath"), QStringLiteral("//h1")},
                              {QStringLiteral("expectedValue"), QStringLiteral("户籍")}};
        ok(HttpCommand::SET_FLOW_TAG, tag);
        QJsonObject second = tag;
        second.insert(QStringLiteral("iframeXpath"), QStringLiteral("//iframe"));
        const QString tagId = ok(HttpCommand::SET_FLOW_TAG, second).toObject().value(QStringLiteral("id")).toString();
        QList<FlowTag> tags;
        QVERIFY(orm::fetchAll(tags));
        QCOMPARE(tags.size(), 1); // the second replaced the first
        QCOMPARE(tags[0].code, tagId);

        // Partial update: only the expectation changes.
        ok(HttpCommand::UPDATE_FLOW_TAG, {{QStringLiteral("id"), tagId}, {QStringLiteral("expectedValue"), QStringLiteral("新")}});
        // The partial update changed only expectedValue; xpath and iframeXpath keep their values
        // from the second set.
        const QJsonObject read = ok(HttpCommand::GET_FLOW_TAG_BY_FLOW_ID, {{QStringLiteral("flowId"), collectId}}).toObject();
        QCOMPARE(read.value(QStringLiteral("id")).toString(), tagId);
        QCOMPARE(read.value(QStringLiteral("expectedValue")).toString(), QStringLiteral("新"));
        QCOMPARE(read.value(QStringLiteral("xpath")).toString(), QStringLiteral("//h1"));
        QCOMPARE(read.value(QStringLiteral("iframeXpath")).toString(), QStringLiteral("//iframe"));
        QCOMPARE(detail(collectId).value(QStringLiteral("flowTag")).toObject().value(QStringLiteral("id")).toString(), tagId);

        // After the delete, the lookup still succeeds but returns an object with an empty xpath
        // rather than an error.
        QCOMPARE(post(HttpCommand::DELETE_FLOW_TAG, {{QStringLiteral("id"), tagId}}).code(), 200);
        QVERIFY(ok(HttpCommand::GET_FLOW_TAG_BY_FLOW_ID, {{QStringLiteral("flowId"), collectId}})
                    .toObject()
                    .value(QStringLiteral("xpath"))
                    .toString()
                    .isEmpty());
    }

    // Inserts dictionary, rule and API rows directly, as the program's own windows would, then
    // reads them back through the port.
    void dictionariesAndRules()
    {
        DictType type;
        type.code = QStringLiteral("DT1");
        type.name = QStringLiteral("性别");
        type.dict_type_code = type.code; // as the dictionary windows make one
        QVERIFY(SQLiteHelper::add(type));
        int n = 0;
        // Two entries, D1 and D2, with values "1" and "2", both linked to DT1 through
        // dict_type_id.
        for (const auto& entry : {qMakePair(QStringLiteral("男"), QStringLiteral("1")), qMakePair(QStringLiteral("女"), QStringLiteral("2"))}) {
            Dict dict;
            dict.code = QStringLiteral("D%1").arg(++n);
            dict.name = entry.first;
            dict.value = entry.second;
            dict.dict_type_id = type.code;
            QVERIFY(SQLiteHelper::add(dict));
        }
        VerifyRule rule;
        rule.code = QStringLiteral("R1");
        rule.name = QStringLiteral("数字");
        rule.expression = QStringLiteral("^\\d+$");
        QVERIFY(SQLiteHelper::add(rule));
        Api api;
        api.code = QStringLiteral("A1");
        api.name = QStringLiteral("结果接口");
        api.url = QStringLiteral("http://api.example/in");
        QVERIFY(SQLiteHelper::add(api));

        // One dictionary type, with its two values nested under "values".
        const QJsonArray dicts = ok(HttpCommand::LIST_DICT_TYPE, {}).toArray();
        QCOMPARE(dicts.size(), 1);
        QCOMPARE(dicts[0].toObject().value(QStringLiteral("values")).toArray().size(), 2);
        // The value for a dictionary entry's name comes back in "msg". For the second entry this
        // is "2".
        QCOMPARE(post(HttpCommand::GET_DICT_VALUE, {{QStringLiteral("dictId"), QStringLiteral("DT1")},
                                                    {QStringLiteral("dictName"), QStringLiteral("女")}})
                     .msg(),
                 QStringLiteral("2"));
        // An unknown name still gives 200, with an empty msg and null data.
        QCOMPARE(post(HttpCommand::GET_DICT_VALUE, {{QStringLiteral("dictId"), QStringLiteral("DT1")},
                                                    {QStringLiteral("dictName"), QStringLiteral("未知")}})
                     .body,
                 QByteArray(R"({"code":200,"data":null,"msg":""})"));

        QCOMPARE(ok(HttpCommand::LIST_VERIFY_RULE, {}).toArray().size(), 1);
        QCOMPARE(ok(HttpCommand::GET_VERIFY_RULE, {{QStringLiteral("id"), QStringLiteral("R1")}})
                     .toObject()
                     .value(QStringLiteral("expression"))
                     .toString(),
                 QStringLiteral("^\\d+$"));
        // Without a row the rule comes back as sent.
        QCOMPARE(ok(HttpCommand::GET_VERIFY_RULE, {{QStringLiteral("id"), QStringLiteral("nope")},
                                                   {QStringLiteral("expression"), QStringLiteral("x+")}})
                     .toObject()
                     .value(QStringLiteral("expression"))
                     .toString(),
                 QStringLiteral("x+"));
        // The API row comes back with its URL unchanged.
        const QJsonArray apis = ok(HttpCommand::LIST_API, {}).toArray();
        QCOMPARE(apis.size(), 1);
        QCOMPARE(apis[0].toObject().value(QStringLiteral("url")).toString(), QStringLiteral("http://api.example/in"));

        // Each half of the range is reformatted with zero padding: day 6 of month 5 becomes
        // "05-06", and month 6 day 1 becomes "06-01", joined again by "~".
        QCOMPARE(post(HttpCommand::DATE_CONVERT, {{QStringLiteral("dateFormat"), QStringLiteral("yyyy-MM-dd~yyyy-MM-dd")},
                                                  {QStringLiteral("date"), QStringLiteral("2024年5月6日~2024年6月1日")}})
                     .msg(),
                 QStringLiteral("2024-05-06~2024-06-01"));
    }

    // Simulates a queued sheet row, reports a run and its stop, and checks that the next queued
    // run reaches both the extension and the browser.
    void runIsReportedAndTheQueueMovesOn()
    {
        // The run dialog queued a second sheet row for the flow, with a value
        // for its key step.
        FlowScript step;
        step.code = QStringLiteral("s1");
        step.flow_code = collectId;
        step.is_key_field = true;
        QVERIFY(SQLiteHelper::add(step));
        // The context goes to the manager under collectId and is removed by the same key at the
        // end of the slot, so the later slots start without a queue.
        auto* context = new VelmoraContext();
        context->flowId = collectId;
        context->pendingParams.append({{QStringLiteral("s1"), QStringLiteral("第二行")}});
        VelmoraContextMgr::addVelmoraContext(collectId, context);
        // Cleared so that the frame count below sees only frames caused by this slot.
        frames.clear();
        QSignalSpy stopped(HttpServer::getInstance(), &HttpServer::stopFlow);

        // The reported run starts as "running" and takes its startPageId from the "pageId" sent.
        const QJsonObject inst = ok(HttpCommand::ADD_FLOW_INST, {{QStringLiteral("flowId"), collectId},
                                                                 {QStringLiteral("pageId"), QStringLiteral("page-1")}})
                                     .toObject();
        QCOMPARE(inst.value(QStringLiteral("status")).toString(), QStringLiteral("running"));
        QCOMPARE(inst.value(QStringLiteral("startPageId")).toString(), QStringLiteral("page-1"));
        QCOMPARE(post(HttpCommand::STOP_FLOW_INST, {{QStringLiteral("flowInstId"), inst.value(QStringLiteral("id"))}}).code(), 200);

        // The stop is signalled once, with the flow id and the status "stop", and the run's row is
        // updated to match.
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(stopped[0][0].toString(), collectId);
        QCOMPARE(stopped[0][1].toString(), QStringLiteral("stop"));
        FlowInst record;
        record.code = inst.value(QStringLiteral("id")).toString();
        QVERIFY(SQLiteHelper::get(record));
        QCOMPARE(record.status, QStringLiteral("stop"));

        // The next queued run starts: the extension is told over the WebSocket.
        QTRY_COMPARE(framesWithCmd(QStringLiteral("startCollectFlow")).size(), 1);
        // The queued row's value for step "s1" (the key step added above) is sent as keyFields in
        // the startCollectFlow frame.
        const QJsonObject start =
            QJsonDocument::fromJson(framesWithCmd(QStringLiteral("startCollectFlow"))[0].toUtf8()).object();
        const QJsonObject data = start.value(QStringLiteral("data")).toObject();
        QCOMPARE(data.value(QStringLiteral("flowId")).toString(), collectId);
        QCOMPARE(data.value(QStringLiteral("keyFields")).toArray(),
                 (QJsonArray{QJsonObject{{QStringLiteral("scriptId"), QStringLiteral("s1")},
                                         {QStringLiteral("value"), QStringLiteral("第二行")}}}));
        // The browser is started without waiting for it, so the check retries until its log shows
        // the flow's systemUrl from flows().
        QTRY_VERIFY(recorded(QStringLiteral("qaxbrowser")).join('\n').contains(QStringLiteral("http://biz.example/collect")));

        // A record that does not exist: success, and an empty flow id.
        QCOMPARE(post(HttpCommand::STOP_FLOW_INST, {{QStringLiteral("flowInstId"), QStringLiteral("nope")}}).code(), 200);
        // The signal still fires for an unknown run, with an empty flow id as the second
        // emission's first argument.
        QCOMPARE(stopped.size(), 2);
        QCOMPARE(stopped[1][0].toString(), QString());
        VelmoraContextMgr::removeVelmoraContext(collectId);
    }

    // Delivers the same two rows in each storage mode and checks where they end up: database rows,
    // a JSON file, or a post to the peer.
    void resultsAreDelivered()
    {
        const QJsonArray rows{
            QJsonArray{QJsonObject{{QStringLiteral("colIndex"), 1}, {QStringLiteral("value"), QStringLiteral("张三")},
                                   {QStringLiteral("scriptName"), QStringLiteral("姓名")}},
                       QJsonObject{{QStringLiteral("colIndex"), 2}, {QStringLiteral("value"), QStringLiteral("110")}}},
            QJsonArray{QJsonObject{{QStringLiteral("colIndex"), 1}, {QStringLiteral("value"), QStringLiteral("李四")},
                                   {QStringLiteral("scriptName"), QStringLiteral("姓名")}}}};
        // Captures rows and collectId by reference; each call sends one SEND_TODO_LIST request and
        // returns the whole Reply.
        auto deliver = [&](const QString& mode, const QString& path) {
            return post(HttpCommand::SEND_TODO_LIST, {{QStringLiteral("flowId"), collectId},
                                                      {QStringLiteral("data"), rows},
                                                      {QStringLiteral("storageMode"), mode},
                                                      {QStringLiteral("storagePath"), path}});
        };

        // To-do tasks; a second delivery of the same rows adds nothing.
        QCOMPARE(deliver(QStringLiteral("todoList"), QString()).code(), 200);
        QCOMPARE(deliver(QStringLiteral("todoList"), QString()).code(), 200);
        QStringList names;
        for (const Project& p : projects())
            names << p.name + QLatin1Char('/') + p.flow_name;
        // Each name is the row's colIndex 1 value; each flow_name is the flow's updated name, "_"
        // and the scriptName, e.g. "户籍采集2" + "_" + "姓名".
        QCOMPARE(names, (QStringList{QStringLiteral("张三/户籍采集2_姓名"), QStringLiteral("李四/户籍采集2_姓名")}));

        // A JSON file in the folder the request names.
        const QString folder = home->path() + QStringLiteral("/results");
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(deliver(QStringLiteral("localFile"), folder).code(), 200);
        // One file, named after the flow and "_", holding exactly the rows that were sent.
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(files[0].startsWith(QStringLiteral("户籍采集2_")));
        QFile file(folder + QLatin1Char('/') + files[0]);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).array(), rows);

        // A folder that is not there: the warning, no file, and the failure reply.
        const Reply missing = deliver(QStringLiteral("localFile"), folder + QStringLiteral("/missing"));
        QCOMPARE(missing.body, QByteArray(R"({"code":500,"data":null,"msg":"结果文件保存失败"})"));
        // The warning text goes through the message answerer installed in initTestCase, which
        // records what was shown.
        QVERIFY(answers->sawText(QStringLiteral("存储路径不存在：") + folder + QStringLiteral("/missing")));

        // A post to the address, through a redirection.
        QCOMPARE(deliver(QStringLiteral("api"), peer->url(QStringLiteral("/redirect"))).code(), 200);
        QTRY_COMPARE(peer->received(), QList<QByteArray>{QJsonDocument(rows).toJson(QJsonDocument::Compact)});
        QCOMPARE(peer->types(), QStringList{QStringLiteral("application/x-www-form-urlencoded")});

        // Mode "no": nothing anywhere.
        QCOMPARE(deliver(QStringLiteral("no"), folder).code(), 200);
        QCOMPARE(projects().size(), 2);
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files).size(), 1);
        QCOMPARE(peer->received().size(), 1);
    }

    // A 4×3 red PNG, base64-encoded, is saved as the step's screenshot and read back.
    void screenshots()
    {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QString base64 = QString::fromLatin1(buffer.data().toBase64());
        const QString folder = home->path() + QStringLiteral("/app/temp");

        const Reply saved = post(HttpCommand::BASE64_UPLOADED, {{QStringLiteral("imageBase64"), base64},
                                                                {QStringLiteral("scriptId"), step1}});
        QCOMPARE(saved.code(), 200);
        // The file is named after the step id inside app/temp, and its path comes back in "msg".
        QCOMPARE(saved.msg(), folder + QLatin1Char('/') + step1 + QStringLiteral(".png"));
        QImage back(saved.msg());
        QCOMPARE(back.size(), QSize(4, 3));

        // Ids that are no plain file name, and text that is no image: nothing saved.
        for (const QString& id : {QStringLiteral("../escape"), QStringLiteral(".."), QStringLiteral("a/b"),
                                  QStringLiteral("a\\b"), QString()}) {
            // Each of these ids is answered with 200 and an empty message, and nothing is written
            // for it.
            const Reply refused = post(HttpCommand::BASE64_UPLOADED, {{QStringLiteral("imageBase64"), base64},
                                                                      {QStringLiteral("scriptId"), id}});
            QCOMPARE(refused.body, QByteArray(R"({"code":200,"data":null,"msg":""})"));
        }
        // The second base64 value, sent for step2, yields an empty message and no file.
        QCOMPARE(post(HttpCommand::BASE64_UPLOADED, {{QStringLiteral("imageBase64"), QStringLiteral("bm90IGFuIGltYWdl")},
                                                     {QStringLiteral("scriptId"), step2}})
                     .msg(),
                 QString());
        // Only step1's image is in the folder. "../escape" resolved from app/temp would be
        // app/escape.png, which must not exist.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{step1 + QStringLiteral(".png")});
        QVERIFY(!QFile::exists(home->path() + QStringLiteral("/app/escape.png")));
    }

    // Sends two clicks and reads how the xdotool script was called. The y coordinate is counted
    // from the bottom of the primary screen.
    void mouseClick()
    {
        // With a height of 1080, y 20 gives a mousemove to 1060. The second click's 1.5 and text
        // count as 0, giving "0 1080".
        const int height = QGuiApplication::primaryScreen()->geometry().height();
        QCOMPARE(post(HttpCommand::CLICK, {{QStringLiteral("x"), 10}, {QStringLiteral("y"), 20}}).code(), 200);
        // Fractions and texts count as 0.
        QCOMPARE(post(HttpCommand::CLICK, {{QStringLiteral("x"), 1.5}, {QStringLiteral("y"), QStringLiteral("; rm -rf /")}}).code(), 200);
        // The two clicks are separate detached children: either may write first.
        const auto clicks = [this] {
            // Sorted because the two detached children may append their lines in either order.
            QStringList lines = recorded(QStringLiteral("xdotool")).filter(QStringLiteral("mousemove"));
            lines.sort();
            return lines;
        };
        QTRY_COMPARE(clicks(), (QStringList{QStringLiteral("mousemove 0 %1 click 1").arg(height),
                                            QStringLiteral("mousemove 10 %1 click 1").arg(height - 20)}));

        // Without the tool: the failure reply.
        const QByteArray path = qgetenv("PATH");
        // PATH points at the empty folder, so xdotool cannot be found and the request fails.
        qputenv("PATH", (home->path() + QStringLiteral("/empty")).toUtf8());
        const Reply failed = post(HttpCommand::CLICK, {{QStringLiteral("x"), 1}, {QStringLiteral("y"), 1}});
        // PATH is restored before any assertion, since a failing QCOMPARE returns at once and
        // would otherwise leave the tool missing for the slots that follow.
        qputenv("PATH", path);
        QCOMPARE(failed.body, QByteArray(R"({"code":500,"data":null,"msg":"鼠标点击失败"})"));
    }

    // Finishing a recording marks the flow's row as reversioned and emits reVersionFlow with the
    // flow id. An unknown id gets 500 and no signal.
    void finishRecording()
    {
        QSignalSpy revised(HttpServer::getInstance(), &HttpServer::reVersionFlow);
        QCOMPARE(post(HttpCommand::REVERSION_FLOW, {{QStringLiteral("flowId"), collectId}}).code(), 200);
        QCOMPARE(revised.size(), 1);
        QCOMPARE(revised[0][0].toString(), collectId);
        dao::model::Flow flow;
        flow.code = collectId;
        QVERIFY(SQLiteHelper::get(flow));
        QVERIFY(flow.is_reversion);

        const Reply unknown = post(HttpCommand::REVERSION_FLOW, {{QStringLiteral("flowId"), QStringLiteral("nope")}});
        QCOMPARE(unknown.body, QByteArray(R"({"code":500,"data":null,"msg":"操作失败"})"));
        QCOMPARE(revised.size(), 1);
        // The main window is raised both times (the tool is not waited for).
        QTRY_COMPARE_WITH_TIMEOUT(recorded(QStringLiteral("wmctrl")).filter(QStringLiteral("MainWindow")),
                                  (QStringList{QStringLiteral("-a MainWindow"), QStringLiteral("-a MainWindow")}),
                                  30000);
    }

    // No request waits on a person or on another server. The person here
    // never closes a box that would wait for them (it would hold the request
    // for 20 s); the result address never answers. Every request is answered
    // at once, the warnings are shown without waiting, the posts queue.
    void requestsNeverWait()
    {
        // Replaces the message handler with one that records every box. A blocking box would spin
        // a local event loop for 20 s and set someBoxWaited; the previous handler is restored at
        // the end.
        bool someBoxWaited = false;
        QList<MessagePresenter::Request> boxes;
        const MessagePresenter::Handler previous = MessagePresenter::setHandler([&](const MessagePresenter::Request& r) {
            boxes << r;
            if (r.blocking) {
                someBoxWaited = true;
                QEventLoop person;
                QTimer::singleShot(20000, &person, &QEventLoop::quit);
                person.exec();
            }
            MessagePresenter::Answer answer;
            answer.button = MessagePresenter::Ok;
            return answer;
        });
        // The install paths are saved and pointed at a path that does not exist, so the queued
        // run's browser start finds no browser.
        const QStringList installPaths = BrowserUtil::qaxInstallPaths();
        BrowserUtil::setQaxInstallPaths({home->path() + QStringLiteral("/nowhere/qaxbrowser")});
        const QJsonArray rows{QJsonArray{QJsonObject{{QStringLiteral("colIndex"), 1}, {QStringLiteral("value"), QStringLiteral("王五")}}}};
        const QString missing = home->path() + QStringLiteral("/no-such-folder");
        auto deliver = [&](const QString& flowId, const QString& mode, const QString& path) {
            return post(HttpCommand::SEND_TODO_LIST, {{QStringLiteral("flowId"), flowId},
                                                      {QStringLiteral("data"), rows},
                                                      {QStringLiteral("storageMode"), mode},
                                                      {QStringLiteral("storagePath"), path}})
                .code();
        };

        QElapsedTimer timer;
        timer.start();
        // Ten rounds of three deliveries. A missing folder answers 500, an unknown flow id answers
        // 200, and a post to "/hang" answers 200 while the post itself waits.
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(deliver(collectId, QStringLiteral("localFile"), missing), 500); // no file: said at once
            QCOMPARE(deliver(QStringLiteral("no-task-names"), QStringLiteral("todoList"), QString()), 200);
            QCOMPARE(deliver(collectId, QStringLiteral("api"), peer->url(QStringLiteral("/hang"))), 200);
        }
        // A reported stop starts the next queued run: no browser is installed.
        auto* context = new VelmoraContext();
        context->flowId = collectId;
        context->pendingParams << QMap<QString, QVariant>{{QStringLiteral("s1"), QStringLiteral("R2")}};
        VelmoraContextMgr::addVelmoraContext(collectId, context);
        const QString runId = ok(HttpCommand::ADD_FLOW_INST, {{QStringLiteral("flowId"), collectId}})
                                  .toObject().value(QStringLiteral("id")).toString();
        QCOMPARE(post(HttpCommand::STOP_FLOW_INST, {{QStringLiteral("flowInstId"), runId}}).code(), 200);
        VelmoraContextMgr::removeVelmoraContext(collectId);
        // A delivery waiting for the address would take its full minute.
        QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!someBoxWaited);

        // The warnings were shown (identical ones are merged by the window
        // side while one is open), none of them waiting.
        QStringList texts;
        for (const auto& box : boxes)
            texts << box.text;
        // Each warning is counted once per round: ten rounds give ten of each.
        QCOMPARE(texts.count(QStringLiteral("存储路径不存在：") + missing), 10);
        QCOMPARE(texts.count(QStringLiteral("流程''未设置任务名称")), 10);
        // The browser is looked for off the GUI thread: its box follows the
        // end of the search.
        const auto notFoundBoxes = [&boxes] {
            int n = 0;
            for (const auto& box : boxes)
                n += box.text == QStringLiteral("未找到360安全浏览器！") ? 1 : 0;
            return n;
        };
        QTRY_COMPARE(notFoundBoxes(), 1);
        QVERIFY(!someBoxWaited);
        // The posts wait in the background, a bounded number at a time.
        QCOMPARE(ResultPoster::getInstance()->running(), ResultPoster::MAX_PARALLEL_POSTS);
        QCOMPARE(ResultPoster::getInstance()->waiting(), 10 - ResultPoster::MAX_PARALLEL_POSTS);

        // Releases the hanging handlers. The waiting posts then reach "/hang" and are answered at
        // once, so the running count falls to 0.
        peer->releaseHangs();
        QTRY_COMPARE_WITH_TIMEOUT(ResultPoster::getInstance()->running(), 0, 15000);
        // Restores the install paths and the handler, so later slots see the setup from
        // initTestCase again.
        BrowserUtil::setQaxInstallPaths(installPaths);
        MessagePresenter::setHandler(previous);
    }

    // A 20000-character expression goes through a command whose reply echoes it back; every debug
    // line logged meanwhile must stay within MAX_LOGGED_BYTES plus 200 bytes.
    void largeBodiesAreLoggedShort()
    {
        QStringList debugLines;
        const QString big(20000, QLatin1Char('x'));
        Reply reply;
        {
            // The capture covers only the request; its scope ends before the assertions below run.
            TestSupport::DebugCapture capture;
            reply = post(HttpCommand::GET_VERIFY_RULE, {{QStringLiteral("id"), QStringLiteral("nope")},
                                                        {QStringLiteral("expression"), big}});
            debugLines = capture.lines();
        }
        // Only the log is shortened; the reply still carries all 20000 characters.
        QCOMPARE(reply.data().toObject().value(QStringLiteral("expression")).toString(), big);
        QVERIFY(!debugLines.isEmpty());
        for (const QString& line : debugLines)
            QVERIFY2(line.toUtf8().size() <= BridgeLog::MAX_LOGGED_BYTES + 200, qPrintable(line.left(80)));
    }

    // Ids the extension sends reach the log with their control characters
    // escaped: a forged line break cannot make a log line of its own.
    void outsideIdsAreEscapedInTheLog_data()
    {
        // Carries CR, LF and ESC, with text shaped like a log line after the break.
        const QString forged = QStringLiteral("\r\n[18:00:00] [zuv] [---E---] forged\x1b[2J");
        QTest::addColumn<QString>("flowId");
        QTest::addColumn<QString>("insertBeforeId"); // empty: a step of the collect flow
        // The forged text goes either into an insertBeforeId that matches no step, or into a flow
        // id other than the neighbour's flow.
        QTest::newRow("neighbour that does not exist") << QString() << QStringLiteral("nope") + forged;
        QTest::newRow("neighbour of another flow") << QStringLiteral("other") + forged << QString();
    }

    void outsideIdsAreEscapedInTheLog()
    {
        QFETCH(QString, flowId);
        QFETCH(QString, insertBeforeId);
        const auto stepId = [](const QJsonValue& data) { return data.toObject().value(QStringLiteral("id")).toString(); };
        // A fresh neighbour step in the collect flow for each data row, so the rows do not depend
        // on each other.
        const QString neighbour = stepId(ok(HttpCommand::ADD_FLOW_SCRIPT, {{QStringLiteral("flowId"), collectId},
                                                                           {QStringLiteral("name"), QStringLiteral("邻")}}));
        QStringList lines;
        QString added;
        {
            TestSupport::SpdlogCapture log;
            // Empty columns fall back to collectId and to the neighbour, so each row forges
            // exactly one of the two ids.
            added = stepId(ok(HttpCommand::ADD_FLOW_SCRIPT,
                              {{QStringLiteral("flowId"), flowId.isEmpty() ? collectId : flowId},
                               {QStringLiteral("name"), QStringLiteral("插入")},
                               {QStringLiteral("insertBeforeId"), insertBeforeId.isEmpty() ? neighbour : insertBeforeId}}));
            // Exactly one addScript() line is expected from this request.
            lines = log.lines().filter(QStringLiteral("addScript()"));
        }
        // Both steps are deleted before any assertion, so a failure leaves the collect flow with
        // only step1 to step3.
        for (const QString& id : {neighbour, added})
            ok(HttpCommand::DEL_FLOW_SCRIPT, {{QStringLiteral("id"), id}});
        QCOMPARE(lines.size(), 1);
        const QString line = lines.first().trimmed();
        // Every character must be printable: code 0x20 or above, and outside the range 0x7F to
        // 0x9F.
        for (const QChar c : line)
            QVERIFY2(c.unicode() >= 0x20 && (c.unicode() < 0x7F || c.unicode() > 0x9F), qPrintable(line));
        // The line break and the ESC appear as the visible escapes \r\n and \x1b.
        QVERIFY2(line.contains(QStringLiteral("\\r\\n[18:00:00] [zuv] [---E---] forged\\x1b[2J")), qPrintable(line));
    }

    // Declared last, so it runs after every other slot and checks that their requests, stored in
    // sent, covered every command name.
    void everyCommandWasSent()
    {
        using namespace HttpCommand;
        const QStringList all = {START_IE, CLOSE_IE, FILE_UPLOAD, FLOW_LIST, SEARCH_FLOW, ADD_FLOW, DELETE_FLOW,
                                 FLOW_DETAIL, ADD_FLOW_SCRIPT, DEL_FLOW_SCRIPT, PARSE_PERSON_INFO, UPDATE_FLOW,
                                 UPDATE_SCRIPT_BY_FLOW, START_ENTER_FLOW_FROM_IE, LIST_BY_ENTER_FLOW_ID,
                                 GET_TASK_EXE_INFO, SEND_COLLECT_DATA, BASE64_UPLOADED, START_FLOW, SEND_TODO_LIST,
                                 STOP_FLOW, CURRENT_VERSION, CLICK, UPDATE_FLOW_SCRIPT, MOVE_SCRIPT,
                                 ANALYZABLE_FILELD_LIST, ADD_FLOW_INST, STOP_FLOW_INST, SET_FLOW_TAG, DELETE_FLOW_TAG,
                                 UPDATE_FLOW_TAG, GET_FLOW_TAG_BY_FLOW_ID, LIST_DICT_TYPE, LIST_VERIFY_RULE,
                                 GET_VERIFY_RULE, LIST_API, UPLOAD_CALLECT_DATA, GET_DICT_VALUE, DATE_CONVERT,
                                 SEND_PROJECT, SHOW, LOAD_CHROME_SCRIPT, REVERSION_FLOW, GET_DICT_TYPEE};
        // Guards the list itself: a name added or dropped here changes the count.
        QCOMPARE(all.size(), 44);
        QStringList missing;
        for (const QString& name : all)
            if (!sent.contains(name))
                missing << name;
        // Names every command never sent, so a failure says which ones are missing.
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
    }
};

// mouseClick() reads the primary screen, which needs a GUI application object.
QTEST_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
