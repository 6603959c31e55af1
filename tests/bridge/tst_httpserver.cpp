/*
 * Runs the HttpServer singleton on the test's own thread on a free port, drives it with real TCP
 * clients from the TestClient helpers, and compares the raw HTTP replies. initTestCase registers
 * the command table plus test commands: echo returns its body, nested spins its own event loop,
 * whileHandled and storeRows run the whileHandled callback while they are being handled, and
 * bigReply returns a reply of a chosen size. Many slots change a server limit through a setter,
 * run their exchanges, and put the default constant back, mostly before comparing, so a failed
 * comparison does not leave the changed limit for later slots. The class fields hold counters and
 * state that the commands and slots share.
 */
#include "TestSupport.h"
#include "tst_httpserver_client.h"

#include "bridge/ExtensionCommands.h"
#include "bridge/HttpCommandTable.h"
#include "bridge/HttpServer.h"
#include "bridge/LoopbackTcpServer.h"
#include "bridge/WeclomeVo.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QPointer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using TestClient::jsonReply;

namespace
{
// The reply of a command that succeeds with no data; an absent type header and an unregistered
// command get it too.
const QByteArray SUCCESS = jsonReply(R"({"code":200,"data":null,"msg":"操作成功"})");

// The code-500 reply for a body that is no JSON object; it repeats the given body text, possibly
// cut, after a fixed message.
QByteArray parseFail(const QByteArray& body)
{
    return jsonReply(R"({"code":500,"data":null,"msg":"无法解析JSON字符串:)" + body + R"("})");
}

// The reply of the test's echo command: the body object it received.
QByteArray echoed(const QByteArray& body)
{
    // Re-serializes compactly so the expected reply matches the server's compact JSON whatever
    // spacing the request body used.
    const QByteArray compact = QJsonDocument::fromJson(body).toJson(QJsonDocument::Compact);
    return jsonReply(R"({"code":200,"data":)" + compact + R"(,"msg":""})");
}

// The echo's reply as the body's text decodes it (replacement characters
// for bytes that are no UTF-8, cut at a NUL byte).
QByteArray echoedAsText(const QByteArray& body)
{
    return echoed(QString::fromUtf8(body).toUtf8());
}

// Only the request line and the Host header; callers add the other headers and the blank line that
// ends them.
QByteArray head(quint16 port, const QByteArray& method = "POST", const QByteArray& extra = {})
{
    return method + " /api HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n" + extra;
}
}

class HttpServerTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void requestArrivingInPieces_data();
    void requestArrivingInPieces();
    void repliesByRequest_data();
    void repliesByRequest();
    void hostHeader_data();
    void hostHeader();
    void originHeader_data();
    void originHeader();
    void unparsableBodyIsRepeatedCut_data();
    void unparsableBodyIsRepeatedCut();
    void bufferedBytesAcrossConnectionsAreBounded();
    void handlingIsCountedUntilTheReply();
    void loneRequestIsServedWhateverItTakes();
    void smallRequestsGoOnBesideABigOne_data();
    void smallRequestsGoOnBesideABigOne();
    void parsedObjectIsCounted_data();
    void parsedObjectIsCounted();
    void replyIsCounted();
    void bodyTextIsDecodedAsBefore_data();
    void bodyTextIsDecodedAsBefore();
    void openConnectionsAreBounded();
    void burstOfConnectsWhileBusyIsQueued();
    void requestMustArriveWithinDeadline();
    void controlCharactersAreEscapedInTheLog();
    void screenshotIdPattern_data();
    void screenshotIdPattern();
    void oversizedRequestIsRefusedAndServerGoesOn_data();
    void oversizedRequestIsRefusedAndServerGoesOn();
    void silentConnectionIsClosed();
    void oneReplyPerConnection();
    void requestLogIsCut();
    void clientLeavingDuringNestedLoop();
    void portTakenShowsBoxAndThrows();

private:
    // portTakenShowsBoxAndThrows checks the text and title it recorded.
    TestSupport::MessageAnswerer* answers = nullptr;
    quint16 port = 0;
    int echoCalls = 0;
    // Atomic because client threads in clientLeavingDuringNestedLoop poll these while the nested
    // handler updates them on the main thread.
    std::atomic<int> nestedCalls{0};
    std::atomic<int> nestedDone{0}; // nested handlers that have returned
    int nestedHoldMs = 400;         // how long a nested handler stays in its loop
    // A QPointer, so code that quits the loop later finds null once the handler's local loop has
    // gone.
    QPointer<QEventLoop> nestedLoop;
    // What the "whileHandled" command runs while it is being handled.
    std::function<void()> whileHandled;
    // bufferedBytes() as sampled inside whileHandled or storeRows, so slots can check how much a
    // request under handling is counted as.
    qint64 heldWhileHandled = 0;
    // The rows the "storeRows" command last got.
    QJsonArray storedRows;
    // Counts storeRows runs, so a refused request can be told apart from one that ran.
    int storeCalls = 0;
};

void HttpServerTest::initTestCase()
{
    // Created before the server is started, so a box shown by start() has something to record it.
    answers = new TestSupport::MessageAnswerer;
    HttpServer* server = HttpServer::getInstance();
    HttpCommandTable::registerAll(*server);
    server->registerCommand(QStringLiteral("echo"), [this](const QJsonObject& body) {
        ++echoCalls;
        // Returns the received object as data; echoed() builds the matching expected reply.
        return ResponseResult::success(QVariant(body));
    });
    // Like a handler that shows a box or waits for a post.
    server->registerCommand(QStringLiteral("nested"), [this](const QJsonObject&) {
        ++nestedCalls;
        // The handler spins a local QEventLoop for nestedHoldMs; while it runs, the server keeps
        // serving other sockets, so clients can leave or be answered in the middle of a handler.
        QEventLoop loop;
        nestedLoop = &loop;
        QTimer::singleShot(nestedHoldMs, &loop, &QEventLoop::quit);
        loop.exec();
        ++nestedDone;
        return ResponseResult::success(QStringLiteral("late"));
    });
    server->registerCommand(QStringLiteral("whileHandled"), [this, server](const QJsonObject&) {
        // Sampled at the start of handling, while this request's body and parsed object are still
        // held.
        heldWhileHandled = server->bufferedBytes();
        if (whileHandled)
            whileHandled();
        return ResponseResult::success(QStringLiteral("handled"));
    });
    // Keeps the rows it gets, like a command that stores a list; runs
    // `whileHandled` meanwhile.
    server->registerCommand(QStringLiteral("storeRows"), [this, server](const QJsonObject& body) {
        ++storeCalls;
        heldWhileHandled = server->bufferedBytes();
        // Keeps the data array so loneRequestIsServedWhateverItTakes can check the rows arrived
        // whole.
        storedRows = body.value(QStringLiteral("data")).toArray();
        if (whileHandled)
            whileHandled();
        return ResponseResult::success(QStringLiteral("%1 rows").arg(storedRows.size()));
    });
    server->registerCommand(QStringLiteral("bigReply"), [](const QJsonObject& body) {
        // The msg becomes size copies of 'r', so a small request can produce a reply of any size.
        return ResponseResult::success(QString(body.value(QStringLiteral("size")).toInt(), QLatin1Char('r')));
    });
    // The port found here is reused by every slot, and portTakenShowsBoxAndThrows starts on it
    // again after a failed start.
    port = TestSupport::freeTcpPort();
    server->start(port);
    QVERIFY(server->isListening());
    QCOMPARE(server->port(), port);
}

void HttpServerTest::cleanupTestCase()
{
    HttpServer::getInstance()->stop();
    QVERIFY(!HttpServer::getInstance()->isListening());
    // Calling stop() a second time must be harmless; the answerer is deleted only after the server
    // is stopped.
    HttpServer::getInstance()->stop(); // a second stop does nothing
    delete answers;
}

void HttpServerTest::requestArrivingInPieces_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QByteArray>("reply");

    // The body mixes escaped quotes, braces inside strings, nested arrays and multibyte
    // characters, so any cut falls somewhere tricky.
    const QByteArray body = R"({"a":"}{ \"}","b":{"c":[1,{"d":"{"}]},"e":"无法"})";
    const QByteArray request = TestClient::post(port, "echo", body);
    const int headerEnd = request.indexOf("\r\n\r\n") + 4;
    // The chunks meet at 20, headerEnd + 10 and headerEnd + 15; the third chunk has length zero,
    // and the second ends ten bytes into the body.
    QTest::newRow("cut in header, body and string")
        << QList<QByteArray>{request.left(20), request.mid(20, headerEnd - 10), request.mid(headerEnd + 10, 0),
                             request.mid(headerEnd + 10, 5), request.mid(headerEnd + 15)}
        << echoed(body);
    // Without Content-Length the body ends with its first balanced object;
    // the cuts fall just after braces inside strings.
    const QByteArray noLength = head(port, "POST", "type: echo\r\n\r\n") + body;
    // firstCut falls just after the } of "}{" inside a string, and secondCut just after the { of
    // the "{" string, so each piece ends on a brace that counting outside strings would get wrong.
    const int firstCut = noLength.indexOf("}{") + 1;
    const int secondCut = noLength.indexOf(R"("{")") + 2;
    QTest::newRow("without length, cut after braces in strings")
        << QList<QByteArray>{noLength.left(firstCut), noLength.mid(firstCut, secondCut - firstCut),
                             noLength.mid(secondCut)}
        << echoed(body);
    QTest::newRow("whole, braces inside strings") << QList<QByteArray>{request} << echoed(body);
}

void HttpServerTest::requestArrivingInPieces()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QByteArray, reply);
    const int callsBefore = echoCalls;
    const TestClient::Exchange exchange = TestClient::send(port, chunks, 150);
    QCOMPARE(QString::fromUtf8(exchange.reply), QString::fromUtf8(reply));
    // endedByPeer shows the server closed the connection after its reply, and the echo count shows
    // the command ran exactly once despite the pieces.
    QVERIFY(exchange.endedByPeer);
    QCOMPARE(echoCalls, callsBefore + 1);
}

void HttpServerTest::repliesByRequest_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");

    // Any request other than a POST gets this HTML page instead of a command reply.
    const QByteArray welcome = "HTTP/1.1 200 OK\r\nContent-Type: text/html;charset=UTF-8\r\n\r\n"
                               + WeclomeVo::WELCOME_HTML.toUtf8();

    QTest::newRow("no type header") << TestClient::post(port, QByteArray(), "{}") << SUCCESS;
    // A command name that is not registered gets the same SUCCESS as a missing type header.
    QTest::newRow("unknown command") << TestClient::post(port, "FlowList", "{}") << SUCCESS;
    // The header name matches in any case, so Type: runs echo.
    QTest::newRow("type spelled in another case") << TestClient::post(port, QByteArray(), "{\"k\":1}", "Type: echo\r\n")
                                                  << echoed("{\"k\":1}");
    QTest::newRow("header merely ending in type")
        << TestClient::post(port, QByteArray(), "{}", "x-type: echo\r\n") << SUCCESS;
    QTest::newRow("type line inside the body")
        << TestClient::post(port, QByteArray(), "\r\ntype: echo\r\n{\"k\":1}") << SUCCESS;
    // The type value is trimmed before lookup, so "  echo\t " runs echo.
    QTest::newRow("blanks around the command") << TestClient::post(port, "  echo\t ", "{\"k\":2}")
                                               << echoed("{\"k\":2}");
    // startIE answers with code 0 and an empty msg, unlike the code 200 of SUCCESS.
    QTest::newRow("command doing nothing") << TestClient::post(port, "startIE", "{}")
                                           << jsonReply(R"({"code":0,"data":null,"msg":""})");
    QTest::newRow("command acknowledged") << TestClient::post(port, "show", "{}") << SUCCESS;

    // Bare text, a top-level array and an empty body repeat nothing after the message; only a body
    // found as a balanced object is repeated, as "{not json}" is.
    QTest::newRow("bare text") << TestClient::post(port, "echo", "hello") << parseFail("");
    QTest::newRow("array of numbers") << TestClient::post(port, "echo", "[1,2]") << parseFail("");
    QTest::newRow("empty body") << TestClient::post(port, "startIE", "") << parseFail("");
    QTest::newRow("braces, not JSON") << TestClient::post(port, "startIE", "{not json}") << parseFail("{not json}");
    // An object that never closes yields no body, so the reply repeats nothing and echo does not
    // run on part of the data.
    QTest::newRow("first object cut short") << TestClient::post(port, "echo", R"({"a":{"b":1})") << parseFail("");

    QTest::newRow("GET") << head(port, "GET", "\r\n") << welcome;
    // Content-Length 20 covers exactly the POST line, so that line stays the body of the GET.
    QTest::newRow("GET with a POST line in its body")
        << head(port, "GET", "Content-Length: 20\r\n\r\nPOST /api HTTP/1.1\r\n") << welcome;
    QTest::newRow("PUT") << head(port, "PUT", "type: echo\r\nContent-Length: 2\r\n\r\n{}") << welcome;
}

void HttpServerTest::repliesByRequest()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    const TestClient::Exchange exchange = TestClient::send(port, {request});
    QCOMPARE(QString::fromUtf8(exchange.reply), QString::fromUtf8(reply));
    QVERIFY(exchange.endedByPeer);
}

void HttpServerTest::hostHeader_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("served");
    // The value is pasted after "Host: ", so a row with CRLF inside adds a second Host header; two
    // Host headers are refused even when both name loopback.
    QTest::newRow("127.0.0.1 with port") << QByteArray("127.0.0.1:") + QByteArray::number(port) << true;
    QTest::newRow("localhost") << QByteArray("localhost") << true;
    QTest::newRow("[::1] with port") << QByteArray("[::1]:") + QByteArray::number(port) << true;
    QTest::newRow("rebound name") << QByteArray("attacker.example:") + QByteArray::number(port) << false;
    QTest::newRow("name starting like loopback") << QByteArray("127.0.0.1.attacker.example") << false;
    // Two Host headers: which one a proxy or a browser meant is anyone's guess.
    QTest::newRow("loopback, then a foreign one") << QByteArray("127.0.0.1\r\nHost: attacker.example") << false;
    QTest::newRow("foreign, then loopback") << QByteArray("attacker.example\r\nHost: 127.0.0.1") << false;
    QTest::newRow("loopback twice") << QByteArray("127.0.0.1\r\nhost: localhost") << false;
}

void HttpServerTest::hostHeader()
{
    QFETCH(QByteArray, host);
    QFETCH(bool, served);
    const QByteArray request = "POST /api HTTP/1.1\r\nHost: " + host
                               + "\r\ntype: echo\r\nContent-Length: 7\r\n\r\n{\"k\":3}";
    const int callsBefore = echoCalls;
    const TestClient::Exchange exchange = TestClient::send(port, {request});
    if (served) {
        QCOMPARE(exchange.reply, echoed("{\"k\":3}"));
        QCOMPARE(echoCalls, callsBefore + 1);
    } else {
        // A refused request gets 403 with no Access-Control headers, and the command never runs.
        QVERIFY2(exchange.reply.startsWith("HTTP/1.1 403 Forbidden\r\n"), exchange.reply.constData());
        QVERIFY(!exchange.reply.contains("Access-Control"));
        QCOMPARE(echoCalls, callsBefore);
    }
}

void HttpServerTest::oversizedRequestIsRefusedAndServerGoesOn_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QList<QByteArray>>("chunks");

    // The first three rows use a 64 KiB limit, so refusals need only a 256 KiB body.
    const qint64 small = 64 * 1024;
    const QByteArray big(256 * 1024, 'x');
    QTest::newRow("length over a small limit")
        << small << QList<QByteArray>{TestClient::post(port, "echo", "{\"a\":\"" + big + "\"}")};
    QTest::newRow("object never closing")
        << small << QList<QByteArray>{head(port, "POST", "type: echo\r\n\r\n{\"a\":\"") + big};
    QTest::newRow("endless header") << small << QList<QByteArray>{head(port, "POST", "x-pad: ") + big};

    // The real limit: a request that announces more, and one that sends more.
    const qint64 limit = HttpServer::MAX_REQUEST_BYTES;
    // 41943040 is 40 MiB; only a single body byte follows the header.
    QTest::newRow("announces 40 MiB")
        << limit << QList<QByteArray>{head(port, "POST", "type: echo\r\nContent-Length: 41943040\r\n\r\n{")};
    const QByteArray mebibyte(1024 * 1024, 'y');
    // 33 chunks of one MiB inside a string that never closes, so only the byte count can end the
    // request.
    QList<QByteArray> stream{head(port, "POST", "type: echo\r\n\r\n{\"a\":\"")};
    for (int i = 0; i < 33; ++i)
        stream << mebibyte;
    QTest::newRow("sends 33 MiB without length") << limit << stream;
}

void HttpServerTest::oversizedRequestIsRefusedAndServerGoesOn()
{
    QFETCH(qint64, limit);
    QFETCH(QList<QByteArray>, chunks);
    // The limit is set back right after the exchange, before any comparison can end the slot
    // early.
    HttpServer::getInstance()->setMaxRequestBytes(limit);
    const int callsBefore = echoCalls;
    const TestClient::Exchange refused = TestClient::send(port, chunks);
    HttpServer::getInstance()->setMaxRequestBytes(HttpServer::MAX_REQUEST_BYTES);
    QCOMPARE(QString::fromUtf8(refused.reply),
             QString::fromUtf8(jsonReply(R"({"code":500,"data":null,"msg":"请求过大"})")));
    QCOMPARE(echoCalls, callsBefore);

    // A normal request on a new connection must still be echoed after the refusal.
    const TestClient::Exchange next = TestClient::send(port, {TestClient::post(port, "echo", "{\"n\":1}")});
    QCOMPARE(next.reply, echoed("{\"n\":1}"));
}

void HttpServerTest::silentConnectionIsClosed()
{
    HttpServer::getInstance()->setIdleTimeoutMs(300);
    // With a 300 ms idle timeout, a request stopped inside its headers gets no reply before the
    // connection closes.
    const TestClient::Exchange partial = TestClient::send(port, {head(port, "POST", "type: echo\r\n")});
    // chopped(3) removes the last three body bytes, so the announced length is never reached and
    // no reply comes.
    const TestClient::Exchange cut = TestClient::send(port, {TestClient::post(port, "echo", "{\"a\":1}").chopped(3)});
    // Without Content-Length a POST is answered with what came once it stalls.
    const TestClient::Exchange open =
        TestClient::send(port, {head(port, "POST", "type: echo\r\n\r\n{\"a\":{\"b\":1}")});
    HttpServer::getInstance()->setIdleTimeoutMs(HttpServer::IDLE_TIMEOUT_MS);

    QVERIFY(partial.endedByPeer);
    QCOMPARE(partial.reply, QByteArray());
    QVERIFY2(partial.elapsedMs < 8000, qPrintable(QString::number(partial.elapsedMs))); // the client waits 10 s
    QVERIFY(cut.endedByPeer);
    QCOMPARE(cut.reply, QByteArray());
    // The open object never closed, so no body was found and the parse failure repeats nothing.
    QCOMPARE(open.reply, parseFail(""));
}

void HttpServerTest::oneReplyPerConnection()
{
    const int callsBefore = echoCalls;
    const QByteArray first = TestClient::post(port, "echo", "{\"n\":1}");
    const QByteArray second = TestClient::post(port, "echo", "{\"n\":2}");
    // The first write holds two complete requests and the second write a third; only the first is
    // answered, and echo runs once.
    const TestClient::Exchange exchange = TestClient::send(port, {first + second, second}, 100);
    QCOMPARE(exchange.reply, echoed("{\"n\":1}"));
    QCOMPARE(echoCalls, callsBefore + 1);
}

namespace
{
QStringList g_debugLines;
// Installed in place of Qt's handler while requestLogIsCut runs, collecting every message instead
// of printing it.
void captureDebug(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_debugLines << message;
}
}

void HttpServerTest::requestLogIsCut()
{
    // The 100000-byte body must appear in a single log line shorter than 2200 UTF-8 bytes that
    // still shows the type header, while the reply echoes the whole body.
    const QByteArray body = "{\"a\":\"" + QByteArray(100000, 'x') + "\"}";
    g_debugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
    const TestClient::Exchange exchange = TestClient::send(port, {TestClient::post(port, "echo", body)});
    // The previous handler is put back before any comparison, so later slots log normally.
    qInstallMessageHandler(previous);
    QCOMPARE(exchange.reply, echoed(body));
    int requestLines = 0;
    for (const QString& line : qAsConst(g_debugLines)) {
        if (!line.startsWith(QStringLiteral("########requestString:")))
            continue;
        ++requestLines;
        QVERIFY2(line.toUtf8().size() < 2200, qPrintable(QString::number(line.toUtf8().size())));
        QVERIFY(line.contains(QStringLiteral("type: echo")));
    }
    QCOMPARE(requestLines, 1);
}

void HttpServerTest::clientLeavingDuringNestedLoop()
{
    const int callsBefore = nestedCalls;
    const int doneBefore = nestedDone;
    // The client sends and leaves as soon as the handler runs (a client that
    // left before its connection was accepted would be nobody's, refused);
    // the handler is still in its loop.
    TestClient::whileServing([this, callsBefore] {
        // The callback polls nestedCalls every millisecond, for up to 30 s, until the handler has
        // started, and only then does the client leave.
        return TestClient::exchange(port, {TestClient::post(port, "nested", "{}")}, 0, 1000, true, [&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (nestedCalls.load() == callsBefore && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    });
    QTRY_COMPARE(nestedCalls.load(), callsBefore + 1);
    // The handler returns and must not write to the gone socket.
    QTRY_COMPARE(nestedDone.load(), doneBefore + 1);
    // Lets pending events for the closed socket run before the next part starts.
    QCoreApplication::processEvents();

    // Two at once: the second is served inside the first one's nested loop
    // (which lasts until the second is answered), and each gets its own reply.
    nestedHoldMs = 60000;
    // With a 60 s hold, the slow handler's loop ends only through the quit queued by the quick
    // client thread, not through its timer.
    auto slow = std::async(std::launch::async, [this] {
        return TestClient::exchange(port, {TestClient::post(port, "nested", "{}")}, 0, 90000);
    });
    const TestClient::Exchange quick = TestClient::whileServing([this, callsBefore] {
        // Waits until the slow request's handler has entered its loop; the echo that follows must
        // be served from inside that loop.
        while (nestedCalls.load() < callsBefore + 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const TestClient::Exchange answered = TestClient::exchange(port, {TestClient::post(port, "echo", "{\"q\":1}")});
        // quit is queued to the main thread, where the loop lives; if the handler has already
        // returned, the QPointer is null and nothing happens.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [this] {
            if (nestedLoop)
                nestedLoop->quit();
        });
        return answered;
    });
    nestedHoldMs = 400;
    QCOMPARE(quick.reply, echoed("{\"q\":1}"));
    // slow.get() runs inside whileServing, so the server keeps handling events while the slow
    // client waits for its late reply.
    const TestClient::Exchange late = TestClient::whileServing([&slow] { return slow.get(); });
    QCOMPARE(QString::fromUtf8(late.reply),
             QString::fromUtf8(jsonReply(R"({"code":200,"data":null,"msg":"late"})")));
}

void HttpServerTest::originHeader_data()
{
    // Served: no Origin, an empty one, or an extension origin with a non-empty id. Refused: a web
    // origin even on loopback, the opaque null, a scheme with no id, or two Origin headers.
    QTest::addColumn<QByteArray>("originLines");
    QTest::addColumn<bool>("served");
    QTest::newRow("none") << QByteArray() << true;
    QTest::newRow("the extension") << QByteArray("Origin: chrome-extension://abcdefghijklmnop\r\n") << true;
    QTest::newRow("empty") << QByteArray("Origin:\r\n") << true;
    QTest::newRow("web page") << QByteArray("Origin: http://attacker.example\r\n") << false;
    QTest::newRow("secure page on loopback") << QByteArray("Origin: https://127.0.0.1\r\n") << false;
    QTest::newRow("opaque") << QByteArray("Origin: null\r\n") << false;
    QTest::newRow("scheme alone") << QByteArray("origin: chrome-extension://\r\n") << false;
    QTest::newRow("extension, then a page")
        << QByteArray("Origin: chrome-extension://abc\r\nOrigin: http://attacker.example\r\n") << false;
}

void HttpServerTest::originHeader()
{
    QFETCH(QByteArray, originLines);
    QFETCH(bool, served);
    const int callsBefore = echoCalls;
    const TestClient::Exchange exchange = TestClient::send(port, {TestClient::post(port, "echo", "{\"o\":1}", originLines)});
    if (served) {
        QCOMPARE(exchange.reply, echoed("{\"o\":1}"));
        QCOMPARE(echoCalls, callsBefore + 1);
    } else {
        QVERIFY2(exchange.reply.startsWith("HTTP/1.1 403 Forbidden\r\n"), exchange.reply.constData());
        QCOMPARE(echoCalls, callsBefore);
    }
}

void HttpServerTest::unparsableBodyIsRepeatedCut_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("repeated");
    // Small bodies are repeated whole, large ones cut to MAX_ECHOED_BODY_BYTES bytes, never inside
    // a multibyte character.
    const QByteArray small = "{not json}";
    QTest::newRow("small, whole") << small << small;
    const QByteArray ascii = "{not json " + QByteArray(300 * 1024, 'x') + "}";
    QTest::newRow("300 KB, cut") << ascii << ascii.left(HttpServer::MAX_ECHOED_BODY_BYTES);
    // Three bytes a character: the cut never splits one.
    QByteArray wide = "{";
    while (wide.size() < 200 * 1024)
        wide += "字";
    wide += "}";
    // The body is "{" followed by three-byte characters, so the longest cut on a character
    // boundary is 1 plus a multiple of 3 within the limit: a limit of 100 gives 1 + 99 = 100, and
    // a limit of 101 still gives 100.
    const int whole = 1 + (HttpServer::MAX_ECHOED_BODY_BYTES - 1) / 3 * 3;
    QTest::newRow("200 KB of three-byte characters") << wide << wide.left(whole);
}

void HttpServerTest::unparsableBodyIsRepeatedCut()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, repeated);
    const TestClient::Exchange exchange = TestClient::send(port, {TestClient::post(port, "startIE", body)});
    QCOMPARE(QString::fromUtf8(exchange.reply), QString::fromUtf8(parseFail(repeated)));
}

namespace
{
// A client of this thread: the server answers while the test waits.
std::unique_ptr<QTcpSocket> openClient(quint16 port, const QByteArray& bytes)
{
    // If no connection is made within 5 s the socket comes back unconnected with nothing written,
    // and callers then see it as closed.
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(5000))
        return socket;
    socket->write(bytes);
    return socket;
}
}

void HttpServerTest::bufferedBytesAcrossConnectionsAreBounded()
{
    // Each connection announces 64 KiB and sends 40 KB of it, then waits:
    // each holds what handling its body will take, nine times 64 KiB. Seven
    // of them would hold 4 MiB; the limit is 1 MiB, within which one fits.
    HttpServer* server = HttpServer::getInstance();
    // Each client announces 65536 body bytes but stops after 40000 padding bytes inside a string,
    // so none completes and the server must keep room for each.
    server->setMaxTotalBufferedBytes(1024 * 1024);
    const QByteArray start = head(port, "POST", "type: echo\r\nContent-Length: 65536\r\n\r\n{\"a\":\"")
                             + QByteArray(40 * 1000, 'h');
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 7; ++i) {
        held.push_back(openClient(port, start));
        // The total must stay within the limit after every connect, not only once the refusals are
        // done.
        QVERIFY2(server->bufferedBytes() <= 1024 * 1024, qPrintable(QString::number(server->bufferedBytes())));
    }
    // Wait until four are refused, each with the whole reply.
    const QByteArray tooLarge = jsonReply(R"({"code":500,"data":null,"msg":"请求过大"})");
    // Replies build up across polls, because readAll returns only what arrived since the previous
    // call.
    std::vector<QByteArray> replies(held.size());
    auto refused = [&] {
        int n = 0;
        for (size_t i = 0; i < held.size(); ++i) {
            replies[i] += held[i]->readAll();
            n += replies[i] == tooLarge ? 1 : 0;
        }
        return n;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(refused() >= 4, qPrintable(QString::number(refused())), 20000);
    QVERIFY2(server->bufferedBytes() <= 1024 * 1024, qPrintable(QString::number(server->bufferedBytes())));
    // Every reply, finished or not, must be a prefix of the too-large reply, so no held client is
    // sent anything else.
    for (const QByteArray& reply : replies)
        QVERIFY2(tooLarge.startsWith(reply), reply.constData());

    // Once they go, nothing is held and the next request is served.
    held.clear();
    // Destroying the sockets closes them; the server must then fall to zero connections and zero
    // held bytes.
    QTRY_COMPARE(server->openConnections(), 0);
    QCOMPARE(server->bufferedBytes(), qint64(0));
    server->setMaxTotalBufferedBytes(HttpServer::MAX_TOTAL_BUFFERED_BYTES);
    const TestClient::Exchange next = TestClient::send(port, {TestClient::post(port, "echo", "{\"n\":5}")});
    QCOMPARE(next.reply, echoed("{\"n\":5}"));
}

namespace
{
// The code-500 reply sent to a request refused for its size.
const QByteArray TOO_LARGE = jsonReply(R"({"code":500,"data":null,"msg":"请求过大"})");

QByteArray textBody(int size)
{
    // A JSON object with one string of size 't' characters; the framing around it adds 8 bytes.
    return "{\"a\":\"" + QByteArray(size, 't') + "\"}";
}
}

// While a command runs, its request holds its body, the parsed object and a
// copy of its text: another large request that would pass the limit is
// refused meanwhile, a small one is served.
void HttpServerTest::handlingIsCountedUntilTheReply()
{
    HttpServer* server = HttpServer::getInstance();
    const int size = 1024 * 1024;
    // An 8 MiB limit against 1 MiB bodies: the first request, as it is handled, holds between 5
    // and 8 MiB.
    server->setMaxTotalBufferedBytes(8 * size);
    TestClient::Exchange second;
    TestClient::Exchange third;
    const int callsBefore = echoCalls;
    // Runs on the main thread inside the whileHandled command, so the second and third exchanges
    // happen while the first request is still counted.
    whileHandled = [&] {
        second = TestClient::send(port, {TestClient::post(port, "echo", textBody(size))});
        third = TestClient::send(port, {TestClient::post(port, "echo", "{\"small\":1}")});
    };
    const TestClient::Exchange first = TestClient::send(port, {TestClient::post(port, "whileHandled", textBody(size))});
    whileHandled = nullptr;
    server->setMaxTotalBufferedBytes(HttpServer::MAX_TOTAL_BUFFERED_BYTES);

    QCOMPARE(QString::fromUtf8(first.reply),
             QString::fromUtf8(jsonReply(R"({"code":200,"data":null,"msg":"handled"})")));
    // The body, its parsed text (two bytes a character) and a copy of that.
    QVERIFY2(heldWhileHandled >= 5 * size, qPrintable(QString::number(heldWhileHandled)));
    QVERIFY2(heldWhileHandled <= 8 * size, qPrintable(QString::number(heldWhileHandled)));
    // Beside the first request, a second 1 MiB body would pass the 8 MiB limit and is refused; the
    // small third request still fits and is served.
    QCOMPARE(QString::fromUtf8(second.reply), QString::fromUtf8(TOO_LARGE));
    QCOMPARE(third.reply, echoed("{\"small\":1}"));
    QCOMPARE(echoCalls, callsBefore + 1);
    QTRY_COMPARE(server->openConnections(), 0);
    // Once all connections close, nothing is left counted.
    QCOMPARE(server->bufferedBytes(), qint64(0));
}

namespace
{
// A list of small records, as the extension sends many rows at once: it
// parses to about ten times its size.
QByteArray recordsBody(int size)
{
    // Rows are added until the size is reached, each row name carrying a running number, and a
    // final row named "last" closes the array.
    QByteArray body = "{\"data\":[";
    int rows = 0;
    while (body.size() < size)
        body += "{\"name\":\"张三" + QByteArray::number(rows++)
                + "\",\"cardNo\":\"110101199001011234\",\"address\":\"北京市东城区\"},";
    body += "{\"name\":\"last\"}]}";
    return body;
}
}

// A request that arrives while no other holds anything is served however
// much its handling is reckoned to take (here about ten times the limit);
// while it is handled, another large request is refused; once it is done,
// the next one is served again.
void HttpServerTest::loneRequestIsServedWhateverItTakes()
{
    HttpServer* server = HttpServer::getInstance();
    const int size = 1024 * 1024;
    server->setMaxTotalBufferedBytes(size);
    const QByteArray body = recordsBody(size);
    // The row count comes from parsing the body here, independently of the server.
    const int rows = QJsonDocument::fromJson(body).object().value(QStringLiteral("data")).toArray().size();
    QVERIFY(rows > 10000);
    const QByteArray served = jsonReply(R"({"code":200,"data":null,"msg":")" + QByteArray::number(rows) + R"( rows"})");

    TestClient::Exchange second;
    int storedMeanwhile = -1;
    const int callsBefore = storeCalls;
    bool ran = false;
    // ran stops re-entry: the second request is also storeRows and runs whileHandled again inside
    // the first.
    whileHandled = [&] {
        if (ran)
            return;
        ran = true;
        // The first request's rows are already stored by the time the second one is sent.
        storedMeanwhile = storedRows.size();
        second = TestClient::send(port, {TestClient::post(port, "storeRows", recordsBody(size / 2))});
    };
    const TestClient::Exchange first = TestClient::send(port, {TestClient::post(port, "storeRows", body)});
    whileHandled = nullptr;
    QVERIFY(ran);
    // It was reckoned past the limit, and held that while it was handled.
    QVERIFY2(heldWhileHandled > 4 * size, qPrintable(QString::number(heldWhileHandled)));
    QCOMPARE(QString::fromUtf8(first.reply), QString::fromUtf8(served));
    QCOMPARE(storedMeanwhile, rows);
    QCOMPARE(storedRows.size(), rows);
    QCOMPARE(storedRows.at(7).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("张三7"));
    QCOMPARE(storedRows.last().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("last"));
    // Half the size, yet still refused beside the first request, which is already counted past the
    // limit.
    QCOMPARE(QString::fromUtf8(second.reply), QString::fromUtf8(TOO_LARGE));
    QCOMPARE(storeCalls, callsBefore + 1);
    QTRY_COMPARE(server->openConnections(), 0);
    QCOMPARE(server->bufferedBytes(), qint64(0));

    // Done: the next one is on its own again.
    storedRows = QJsonArray();
    // Cleared so the next check proves the rows come from this request.
    const TestClient::Exchange next = TestClient::send(port, {TestClient::post(port, "storeRows", body)});
    // The limit goes back only after this send, so the lone request was served again under the
    // same 1 MiB limit.
    server->setMaxTotalBufferedBytes(HttpServer::MAX_TOTAL_BUFFERED_BYTES);
    QCOMPARE(QString::fromUtf8(next.reply), QString::fromUtf8(served));
    QCOMPARE(storedRows.size(), rows);
    QCOMPARE(storeCalls, callsBefore + 2);
    QTRY_COMPARE(server->bufferedBytes(), qint64(0));
}

void HttpServerTest::smallRequestsGoOnBesideABigOne_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("served");
    QTest::newRow("small command") << QByteArray("{\"n\":1}") << true;
    QTest::newRow("a few KB") << textBody(4000) << true;
    // SMALL_BYTES of text plus 8 bytes of framing is just past the small allowance, so this body
    // is refused beside the big request.
    QTest::newRow("past the small allowance") << textBody(int(RequestBudget::SMALL_BYTES)) << false;
}

// While a lone request holds more than the limit, a small command is still
// served (refusing it would spare nothing); a larger one is refused.
void HttpServerTest::smallRequestsGoOnBesideABigOne()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, served);
    HttpServer* server = HttpServer::getInstance();
    const int size = 1024 * 1024;
    server->setMaxTotalBufferedBytes(size);
    TestClient::Exchange small;
    const int callsBefore = echoCalls;
    whileHandled = [&] { small = TestClient::send(port, {TestClient::post(port, "echo", body)}); };
    const TestClient::Exchange big = TestClient::send(port, {TestClient::post(port, "whileHandled", textBody(size))});
    whileHandled = nullptr;
    server->setMaxTotalBufferedBytes(HttpServer::MAX_TOTAL_BUFFERED_BYTES);
    QCOMPARE(QString::fromUtf8(big.reply), QString::fromUtf8(jsonReply(R"({"code":200,"data":null,"msg":"handled"})")));
    QVERIFY2(heldWhileHandled > size, qPrintable(QString::number(heldWhileHandled)));
    if (served) {
        QVERIFY(small.reply == echoed(body));
        QCOMPARE(echoCalls, callsBefore + 1);
    } else {
        QCOMPARE(QString::fromUtf8(small.reply), QString::fromUtf8(TOO_LARGE));
        QCOMPARE(echoCalls, callsBefore);
    }
    QTRY_COMPARE(server->openConnections(), 0);
    QCOMPARE(server->bufferedBytes(), qint64(0));
}

void HttpServerTest::parsedObjectIsCounted_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("served"); // while another request is handled
    // 256 KiB either way: as one text it parses to twice its size; as
    // small arrays, to dozens of times its size.
    const int size = 256 * 1024;
    QTest::newRow("one text") << textBody(size) << true;
    // Each "[1]," is four bytes of text yet a separate array once parsed.
    QByteArray arrays = "{\"a\":[";
    while (arrays.size() < size)
        arrays += "[1],";
    arrays += "[1]]}";
    QTest::newRow("small arrays") << arrays << false;
    QByteArray objects = "{\"a\":[";
    while (objects.size() < size)
        objects += "{\"\":1},";
    objects += "{}]}";
    QTest::newRow("small objects") << objects << false;
    QByteArray numbers = "{\"a\":[";
    while (numbers.size() < size)
        numbers += "1,";
    numbers += "1]}";
    QTest::newRow("numbers") << numbers << false;
}

// What a body's parsed object takes counts with what other requests hold:
// beside a request being handled, a body that parses to many small values
// is refused where one long text of the same size is served. On its own,
// each is served.
void HttpServerTest::parsedObjectIsCounted()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, served);
    HttpServer* server = HttpServer::getInstance();
    server->setMaxTotalBufferedBytes(4 * 1024 * 1024);
    int callsBefore = echoCalls;
    // Alone, each body is served, so a later refusal can come only from what the other request
    // holds.
    const TestClient::Exchange alone = TestClient::send(port, {TestClient::post(port, "echo", body)});
    QVERIFY(alone.reply == echoed(body));
    QCOMPARE(echoCalls, callsBefore + 1);
    QTRY_COMPARE(server->bufferedBytes(), qint64(0));

    callsBefore = echoCalls;
    TestClient::Exchange exchange;
    whileHandled = [&] { exchange = TestClient::send(port, {TestClient::post(port, "echo", body)}); };
    // The whileHandled request has body {}, so what it holds is small, and the echo body's parsed
    // size decides whether it fits.
    const TestClient::Exchange first = TestClient::send(port, {TestClient::post(port, "whileHandled", "{}")});
    whileHandled = nullptr;
    server->setMaxTotalBufferedBytes(HttpServer::MAX_TOTAL_BUFFERED_BYTES);
    QCOMPARE(QString::fromUtf8(first.reply),
             QString::fromUtf8(jsonReply(R"({"code":200,"data":null,"msg":"handled"})")));
    QVERIFY(heldWhileHandled > 0);
    if (served) {
        QVERIFY(exchange.reply == echoed(body));
        QCOMPARE(echoCalls, callsBefore + 1);
    } else {
        QCOMPARE(QString::fromUtf8(exchange.reply), QString::fromUtf8(TOO_LARGE));
        QCOMPARE(echoCalls, callsBefore);
    }
    QTRY_COMPARE(server->bufferedBytes(), qint64(0));
}

// A reply that would take what requests hold past the limit is not kept
// for its client beside another request being handled: the client is told
// "请求过大" instead. On its own, it gets its reply.
void HttpServerTest::replyIsCounted()
{
    HttpServer* server = HttpServer::getInstance();
    server->setMaxTotalBufferedBytes(2 * 1024 * 1024);
    // 3145728 'r' characters is 3 MiB, past the 2 MiB limit on its own.
    const QByteArray bigRequest = TestClient::post(port, "bigReply", "{\"size\":3145728}");
    TestClient::Exchange big;
    whileHandled = [&] { big = TestClient::send(port, {bigRequest}); };
    TestClient::send(port, {TestClient::post(port, "whileHandled", "{}")});
    whileHandled = nullptr;
    // Sent with nothing else in flight, the same request gets its full 3 MiB reply even though it
    // exceeds the limit.
    const TestClient::Exchange bigAlone = TestClient::send(port, {bigRequest});
    const TestClient::Exchange small = TestClient::send(port, {TestClient::post(port, "bigReply", "{\"size\":3}")});
    server->setMaxTotalBufferedBytes(HttpServer::MAX_TOTAL_BUFFERED_BYTES);
    QCOMPARE(QString::fromUtf8(big.reply), QString::fromUtf8(TOO_LARGE));
    QVERIFY(bigAlone.reply
            == jsonReply(R"({"code":200,"data":null,"msg":")" + QByteArray(3145728, 'r') + R"("})"));
    QCOMPARE(QString::fromUtf8(small.reply),
             QString::fromUtf8(jsonReply(R"({"code":200,"data":null,"msg":"rrr"})")));
    QTRY_COMPARE(server->bufferedBytes(), qint64(0));
}

// Bodies are read as text as they always were: bytes that are no UTF-8
// become replacement characters, and a NUL byte ends the text.
void HttpServerTest::bodyTextIsDecodedAsBefore_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("reply");
    const QList<QPair<const char*, QByteArray>> texts{
        {"plain", "{\"k\":\"ab\"}"},
        {"Chinese and an emoji", "{\"k\":\"无法\xf0\x9f\x98\x80\"}"},
        {"a byte that is no UTF-8", "{\"k\":\"a\xff\"}"},
        {"a lone continuation byte", "{\"k\":\"\x80z\"}"},
        {"an overlong slash", "{\"k\":\"\xc0\xaf\"}"},
        {"an encoded surrogate", "{\"k\":\"\xed\xa0\x80\"}"},
        {"a sequence cut short", "{\"k\":\"\xe5\xad\"}"},
        {"beyond the last code point", "{\"k\":\"\xf4\x90\x80\x80\"}"},
    };
    // Each expected reply comes from echoedAsText, so the invalid sequences become whatever
    // QString::fromUtf8 makes of them.
    for (const auto& text : texts)
        QTest::newRow(text.first) << text.second << echoedAsText(text.second);
    // A long text: the check goes in pieces, one of which ends inside a
    // character.
    QByteArray longText = "{\"k\":\"";
    while (longText.size() < 200 * 1024)
        longText += "字";
    longText += "\xff\"}";
    QTest::newRow("long, a bad byte at the end") << longText << echoedAsText(longText);
    // The NUL cuts the body to "{k", which is not JSON, so the parse failure repeats "{k".
    QTest::newRow("NUL byte") << QByteArray("{k\0}", 4) << parseFail("{k");
    // The NUL cuts the text inside a string, leaving an unclosed object; the reply repeats that
    // text with its quotes escaped.
    QTest::newRow("NUL byte in a text")
        << QByteArray("{\"k\":\"a\0\"}", 10) << jsonReply(R"({"code":500,"data":null,"msg":"无法解析JSON字符串:{\"k\":\"a"})");
}

void HttpServerTest::bodyTextIsDecodedAsBefore()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, reply);
    const TestClient::Exchange exchange = TestClient::send(port, {TestClient::post(port, "echo", body)});
    QCOMPARE(QString::fromUtf8(exchange.reply), QString::fromUtf8(reply));
}

void HttpServerTest::openConnectionsAreBounded()
{
    HttpServer* server = HttpServer::getInstance();
    // With a cap of four, seven clients each stop in the middle of their headers; three must be
    // closed while four stay open.
    server->setMaxConnections(4);
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 7; ++i)
        held.push_back(openClient(port, head(port, "POST", "type: echo\r\n")));
    auto closed = [&] {
        int n = 0;
        for (auto& socket : held)
            if (socket->state() != QAbstractSocket::ConnectedState)
                ++n;
        return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(closed(), 3, 20000);
    QCOMPARE(server->openConnections(), 4);

    held.clear();
    // Once all leave, the count falls to zero and a new connection is served before the default
    // cap is set back.
    QTRY_COMPARE(server->openConnections(), 0);
    const TestClient::Exchange next = TestClient::send(port, {TestClient::post(port, "echo", "{\"n\":6}")});
    server->setMaxConnections(HttpServer::MAX_CONNECTIONS);
    QCOMPARE(next.reply, echoed("{\"n\":6}"));
}

void HttpServerTest::burstOfConnectsWhileBusyIsQueued()
{
    // The server lives on this thread: while the test waits here, no event
    // is served, as when a command holds the GUI thread. The kernel must
    // complete every connect of the burst meanwhile, and the server must
    // take them all in once it runs again.
    const int burstSize = 200;
    // Skipped where the system's accept queue cannot hold all 200 pending connects.
    if (LoopbackTcpServer::systemMaxBacklog() < burstSize)
        QSKIP("the system's longest accept queue is shorter than the burst");
    TestClient::Burst burst(port, burstSize);
    QCOMPARE(burst.size(), burstSize);
    // All 200 connects complete while the main thread is blocked here, so the kernel queues them;
    // the server accepts them only once QTRY runs the event loop.
    QCOMPARE(burst.waitConnected(30000), burstSize);
    QVERIFY(burst.sendAll(TestClient::post(port, "show", "{}")));
    QTRY_COMPARE_WITH_TIMEOUT(burst.received(SUCCESS), burstSize, 60000);
    QTRY_COMPARE(HttpServer::getInstance()->openConnections(), 0);
}

void HttpServerTest::requestMustArriveWithinDeadline()
{
    // One byte every 100 ms never leaves the connection idle for 300 ms,
    // but the whole request has 800 ms.
    HttpServer* server = HttpServer::getInstance();
    // Idle timeout and overall deadline are set separately, so this request can trip only the
    // deadline.
    server->setIdleTimeoutMs(300);
    server->setRequestDeadlineMs(800);
    const QByteArray request = TestClient::post(port, "echo", "{\"slow\":\"" + QByteArray(40, 's') + "\"}");
    QList<QByteArray> bytes;
    for (char c : request)
        bytes << QByteArray(1, c);
    const int callsBefore = echoCalls;
    const TestClient::Exchange slow = TestClient::send(port, bytes, 100, 20000);
    server->setIdleTimeoutMs(HttpServer::IDLE_TIMEOUT_MS);
    server->setRequestDeadlineMs(HttpServer::REQUEST_DEADLINE_MS);
    QVERIFY(slow.endedByPeer);
    // The deadline closes the connection with no reply, and echo never runs.
    QCOMPARE(slow.reply, QByteArray());
    // Sending it all would take over 10 s.
    QVERIFY2(slow.elapsedMs < 8000, qPrintable(QString::number(slow.elapsedMs)));
    QCOMPARE(echoCalls, callsBefore);
}

void HttpServerTest::controlCharactersAreEscapedInTheLog()
{
    TestSupport::DebugCapture capture;
    // The type value mixes C0 and C1 control characters; the log must show each as a \xNN escape,
    // while the request is still served as a GET.
    const QByteArray request = head(port, "GET", "type: \x1b]0;owned\x07\x1b[2J\xc2\x9b" "31m\r\n\r\n");
    const TestClient::Exchange exchange = TestClient::send(port, {request});
    QVERIFY(exchange.reply.startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/html"));
    const QStringList typeLines = capture.linesStartingWith(QStringLiteral("########请求头 type :"));
    QCOMPARE(typeLines.size(), 1);
    QCOMPARE(typeLines.first(), QStringLiteral("########请求头 type : \\x1b]0;owned\\x07\\x1b[2J\\x9b31m"));
    const QStringList requestLines = capture.linesStartingWith(QStringLiteral("########requestString:"));
    QCOMPARE(requestLines.size(), 1);
    // Every logged character must be printable: no C0 controls, no DEL, and nothing in 0x7F to
    // 0x9F.
    for (const QChar c : requestLines.first())
        QVERIFY2(c.unicode() >= 0x20 && (c.unicode() < 0x7F || c.unicode() > 0x9F), qPrintable(requestLines.first()));
    // CR and LF appear in the log as the escaped text \r\n.
    QVERIFY(requestLines.first().contains(QStringLiteral("HTTP/1.1\\r\\nHost: 127.0.0.1")));
}

void HttpServerTest::screenshotIdPattern_data()
{
    // isPlainScriptId accepts only letters, digits, - and _, and never an empty string; a line
    // feed anywhere or path characters are rejected.
    QTest::addColumn<QString>("scriptId");
    QTest::addColumn<bool>("plain");
    QTest::newRow("letters, digits, - and _") << QStringLiteral("a-Z_09") << true;
    QTest::newRow("trailing line feed") << QStringLiteral("abc\n") << false;
    QTest::newRow("leading line feed") << QStringLiteral("\nabc") << false;
    QTest::newRow("line feed inside") << QStringLiteral("ab\ncd") << false;
    QTest::newRow("path") << QStringLiteral("../x") << false;
    QTest::newRow("empty") << QString() << false;
}

void HttpServerTest::screenshotIdPattern()
{
    QFETCH(QString, scriptId);
    QFETCH(bool, plain);
    QCOMPARE(ExtensionCommands::isPlainScriptId(scriptId), plain);
}

void HttpServerTest::portTakenShowsBoxAndThrows()
{
    // blocker holds a loopback port chosen by the system, so start cannot bind it.
    QTcpServer blocker;
    QVERIFY(blocker.listen(QHostAddress::LocalHost, 0));
    bool thrown = false;
    try {
        // A failed bind must show an error box and throw runtime_error, leave the server stopped,
        // and still allow a later start on the free port.
        HttpServer::getInstance()->start(blocker.serverPort());
    } catch (const std::runtime_error& e) {
        thrown = true;
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Http Server could not start!"));
    }
    QVERIFY(thrown);
    QVERIFY(answers->sawText(QStringLiteral("http服务启动失败")));
    QCOMPARE(answers->requests.last().title, QStringLiteral("错误"));
    QVERIFY(!HttpServer::getInstance()->isListening());

    HttpServer::getInstance()->start(port);
    const TestClient::Exchange exchange = TestClient::send(port, {TestClient::post(port, "echo", "{}")});
    QCOMPARE(exchange.reply, echoed("{}"));
}

QTEST_GUILESS_MAIN(HttpServerTest)
#include "tst_httpserver.moc"
