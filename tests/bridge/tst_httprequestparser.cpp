/*
 * Tests the incremental HTTP request parser on its own: the free functions findBody, parse,
 * isLocalHost and utf8Prefix, and the Parser and BraceScanner types that keep state between feeds.
 * Each table-driven slot is paired with a _data method that lists rows; the slot fetches one row,
 * runs the parser and compares fields of the resulting Request. Several slots feed the same bytes
 * whole, split at every offset, and one byte at a time, and require identical results, so the
 * outcome must not depend on where the input is cut. Size limits are checked both through the
 * returned Status and through how much memory the parser keeps.
 */
#include "bridge/HttpRequestParser.h"

#include <QtTest>

#include <string>

using namespace HttpRequestParser;

// Registers Status with Qt's meta-type system so it can serve as a column type in QTest data
// tables and be read back with QFETCH.
Q_DECLARE_METATYPE(HttpRequestParser::Status)

namespace
{
// Copies exactly size() bytes, so embedded NUL bytes survive; building from the bare const char*
// would stop at the first NUL.
std::string str(const QByteArray& bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Builds a POST to /api with a Host header, then the given extra header lines (each ending in
// CRLF), then a Content-Length equal to the body size unless withLength is false; the blank line
// added before the body ends the header block. Passing "" as headers gives a request with no type
// header.
QByteArray post(const QByteArray& body, const QByteArray& headers = "type: flowList\r\n", bool withLength = true)
{
    QByteArray request = "POST /api HTTP/1.1\r\nHost: 127.0.0.1:15500\r\n" + headers;
    if (withLength)
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return request + "\r\n" + body;
}
}

class HttpRequestParserTest : public QObject
{
    Q_OBJECT
private slots:
    void bodyScanner_data();
    void bodyScanner();
    void requestFields_data();
    void requestFields();
    void everySplitGivesTheSameRequest_data();
    void everySplitGivesTheSameRequest();
    void incompleteAndOversized_data();
    void incompleteAndOversized();
    void hostAndOriginHeaders_data();
    void hostAndOriginHeaders();
    void localHost_data();
    void localHost();
    void utf8PrefixNeverSplitsACharacter();
    void memoryOfTheBytesIsBounded();
};

void HttpRequestParserTest::bodyScanner_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArray>("body");

    // findBody returns the first balanced {...} object in the text, skipping braces inside JSON
    // strings and honouring backslash escapes; text before or after the object is dropped.
    QTest::newRow("plain") << QByteArray(R"({"a":1})") << true << QByteArray(R"({"a":1})");
    QTest::newRow("text around") << QByteArray(R"(x = {"a":{"b":[1,{}]}} tail})") << true
                                 << QByteArray(R"({"a":{"b":[1,{}]}})");
    QTest::newRow("braces in strings") << QByteArray(R"({"a":"}{","b":"{{"})") << true
                                       << QByteArray(R"({"a":"}{","b":"{{"})");
    // The \" keeps the string open, so the } right after it is string text, and the object ends
    // only at the brace before " rest".
    QTest::newRow("escaped quote before brace") << QByteArray(R"({"a":"\"}","b":1} rest)") << true
                                                << QByteArray(R"({"a":"\"}","b":1})");
    QTest::newRow("escaped backslash ends string") << QByteArray(R"({"a":"\\"} x)") << true
                                                   << QByteArray(R"({"a":"\\"})");
    QTest::newRow("no brace") << QByteArray("hello") << false << QByteArray();
    // Scanning starts at the first '{', so the leading '[' is skipped and only the first element
    // object is returned.
    QTest::newRow("array of objects") << QByteArray(R"([{"a":1},2])") << true << QByteArray(R"({"a":1})");
    // A first object that never closes yields nothing, not one of its inner
    // objects: a cut request must not run a command with part of its data.
    QTest::newRow("unclosed outer") << QByteArray(R"({"a":{"b":1})") << false << QByteArray();
    // The } lies inside a string that never ends, so nothing closes the object and no body is
    // found.
    QTest::newRow("string holds closing brace") << QByteArray(R"({"a":"}")") << false << QByteArray();
}

// Runs findBody on the whole text, then feeds a BraceScanner ever longer prefixes of the same
// text; complete() must come out true exactly when findBody finds a body.
void HttpRequestParserTest::bodyScanner()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, found);
    QFETCH(QByteArray, body);
    const std::string bytes = str(text);
    const auto result = findBody(bytes);
    QCOMPARE(result.has_value(), found);
    if (found)
        QCOMPARE(QByteArray(result->data(), static_cast<int>(result->size())), body);

    // Resumed scans over a growing text give the same result.
    BraceScanner scanner;
    // Each call gets the whole prefix so far (length i, one byte longer than the last), and after
    // the final call the scanner must agree with the one-shot result.
    for (int i = 1; i <= text.size(); ++i)
        scanner.scan(std::string_view(text.constData(), static_cast<std::size_t>(i)));
    QCOMPARE(scanner.complete(), found);
}

// A null QByteArray in the type or body column means the field must be absent, which is different
// from present but empty.
void HttpRequestParserTest::requestFields_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("isPost");
    QTest::addColumn<QByteArray>("type"); // null: no type header
    QTest::addColumn<QByteArray>("body"); // null: no body

    QTest::newRow("post") << post(R"({"flowType":"collect"})") << true << QByteArray("flowList")
                          << QByteArray(R"({"flowType":"collect"})");
    // Spaces and tabs around the value are stripped: " \t flowList  " becomes "flowList".
    QTest::newRow("type value trimmed") << post("{}", "type: \t flowList  \r\n") << true << QByteArray("flowList")
                                        << QByteArray("{}");
    QTest::newRow("header name in any case") << post("{}", "TYPE: flowList\r\n") << true << QByteArray("flowList")
                                             << QByteArray("{}");
    // A header name must equal "type" ignoring case; content-type does not count, so hasType stays
    // false.
    QTest::newRow("header ending in type") << post("{}", "content-type: application/json\r\n") << true
                                           << QByteArray() << QByteArray("{}");
    // An empty value still counts as a type header (hasType true, type ""), and the later x:
    // flowList line is not taken in its place.
    QTest::newRow("empty type value") << post("{}", "type:\r\nx: flowList\r\n") << true << QByteArray("")
                                      << QByteArray("{}");
    QTest::newRow("first type header wins") << post("{}", "type: a\r\ntype: b\r\n") << true << QByteArray("a")
                                            << QByteArray("{}");
    // Text in the body never acts as a header or as the request line.
    QTest::newRow("type line in body") << post("\r\ntype: deleteFlow\r\n{\"id\":\"1\"}", "") << true << QByteArray()
                                       << QByteArray(R"({"id":"1"})");
    // Content-Length 17 covers exactly the "POST /x HTTP/1.1\n" line, so that text is the body of
    // a GET; isPost stays false, and the text holds no brace, so hasBody is false too.
    QTest::newRow("POST line in body of GET")
        << QByteArray("GET / HTTP/1.1\r\nContent-Length: 17\r\n\r\nPOST /x HTTP/1.1\n") << false << QByteArray()
        << QByteArray();
    // The body is looked for only after the blank line, so the object inside the x-note header is
    // ignored.
    QTest::newRow("brace in header not body")
        << QByteArray("POST / HTTP/1.1\r\nx-note: {\"a\":1}\r\nContent-Length: 7\r\n\r\n{\"b\":2}") << true
        << QByteArray() << QByteArray(R"({"b":2})");
    // The method is matched case-sensitively, so "post" is not a POST; the type header is still
    // read.
    QTest::newRow("lowercase method is not POST") << QByteArray("post / HTTP/1.1\r\ntype: x\r\n\r\n") << false
                                                  << QByteArray("x") << QByteArray();
    // Bare LF line ends are accepted, and an empty line before the request line is skipped.
    QTest::newRow("bare LF lines and leading empty line")
        << QByteArray("\r\nPOST / HTTP/1.1\ntype: show\nContent-Length: 2\n\n{}") << true << QByteArray("show")
        << QByteArray("{}");
    // Content-Length 3 limits the body to "{ }"; the object that follows is not part of the
    // request.
    QTest::newRow("body past Content-Length ignored")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\n{ }{\"a\":1}") << true << QByteArray()
        << QByteArray("{ }");
    // "12x" is not a valid length, so the body is found by brace matching instead: the } inside
    // the string does not end the object, and the trailing text is dropped.
    QTest::newRow("invalid Content-Length: first object")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n{\"a\":\"}\"} trailing") << true << QByteArray()
        << QByteArray(R"({"a":"}"})");
    // A body with no object still completes the request, but hasBody is false.
    QTest::newRow("not a JSON body") << post("hello") << true << QByteArray("flowList") << QByteArray();
}

void HttpRequestParserTest::requestFields()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, isPost);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, body);

    Request request;
    // Every row is a complete request, so a single parse call must return Complete before the
    // fields are checked.
    QCOMPARE(parse(str(bytes), false, request), Status::Complete);
    QCOMPARE(request.isPost(), isPost);
    QCOMPARE(request.hasType, !type.isNull());
    // An absent field is expected as an empty std::string, so a null expectation is compared as
    // "".
    QCOMPARE(QByteArray::fromStdString(request.type), type.isNull() ? QByteArray("") : type);
    QCOMPARE(request.hasBody, !body.isNull());
    QCOMPARE(QByteArray::fromStdString(request.body), body.isNull() ? QByteArray("") : body);
}

void HttpRequestParserTest::everySplitGivesTheSameRequest_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The body mixes braces and an escaped quote inside strings, so a split can land anywhere
    // inside the brace-matching state.
    QTest::newRow("with length") << post(R"({"a":"}{","b":{"c":[1,2,{"d":"\"}"}]}})");
    // Without Content-Length the body's end comes only from brace matching.
    QTest::newRow("without length") << post(R"({"a":"}{","b":{"c":[1,2,{"d":"\"}"}]}})", "type: x\r\n", false);
    QTest::newRow("get") << QByteArray("GET /index HTTP/1.1\r\nHost: localhost\r\n\r\n");
}

void HttpRequestParserTest::everySplitGivesTheSameRequest()
{
    QFETCH(QByteArray, bytes);
    Request whole;
    // The one-shot parse of the whole request is the reference that every split must reproduce.
    QCOMPARE(parse(str(bytes), false, whole), Status::Complete);

    // Every proper prefix waits for more; split in two anywhere, or fed byte
    // by byte, the request comes out the same.
    for (int cut = 0; cut < bytes.size(); ++cut) {
        // For each cut from 0 to size-1, the prefix alone must report NeedMore, and a Parser fed
        // the prefix and then the rest must complete with the same body, type and method. Cut 0
        // feeds an empty first chunk.
        Request part;
        QCOMPARE(parse(str(bytes.left(cut)), false, part), Status::NeedMore);
        Parser parser;
        parser.feed(bytes.constData(), static_cast<std::size_t>(cut));
        QCOMPARE(parser.feed(bytes.constData() + cut, static_cast<std::size_t>(bytes.size() - cut)),
                 Status::Complete);
        QCOMPARE(parser.request().body, whole.body);
        QCOMPARE(parser.request().type, whole.type);
        QCOMPARE(parser.request().isPost(), whole.isPost());
    }
    // Feeding one byte per call carries every piece of state across calls, for example a backslash
    // and the quote it escapes arriving separately.
    Parser bytewise;
    for (char c : bytes)
        bytewise.feed(&c, 1);
    QCOMPARE(bytewise.status(), Status::Complete);
    QCOMPARE(bytewise.request().body, whole.body);
}

void HttpRequestParserTest::incompleteAndOversized_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("limit");
    // fed is what feed() returns for all the bytes; finished is what finish() returns once the
    // peer stops sending.
    QTest::addColumn<Status>("fed");
    QTest::addColumn<Status>("finished"); // after the peer went quiet

    QTest::newRow("headers unfinished") << QByteArray("POST / HTTP/1.1\r\ntype: x\r\n") << 1024 << Status::NeedMore
                                        << Status::Truncated;
    QTest::newRow("body short of length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n{}") << 1024
                                          << Status::NeedMore << Status::Truncated;
    // Without Content-Length an open object cannot be known to be short, so finish() completes the
    // request with what arrived instead of reporting Truncated.
    QTest::newRow("no length, object open") << QByteArray("POST / HTTP/1.1\r\n\r\n{\"a\":") << 1024
                                            << Status::NeedMore << Status::Complete;
    // The announced 2000 exceeds the 1024 limit, so the request is refused once the header is
    // read, before the body arrives.
    QTest::newRow("length over limit") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 2000\r\n\r\n{") << 1024
                                       << Status::TooLarge << Status::TooLarge;
    // A length too large for any integer must still end in TooLarge.
    QTest::newRow("huge length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n")
                                 << 1024 << Status::TooLarge << Status::TooLarge;
    // No line end ever comes, so the header alone outgrows the limit.
    QTest::newRow("endless headers") << QByteArray("GET / HTTP/1.1\r\n") + QByteArray(2000, 'h') << 1024
                                     << Status::TooLarge << Status::TooLarge;
    QTest::newRow("endless object") << QByteArray("POST / HTTP/1.1\r\n\r\n{\"a\":\"") + QByteArray(2000, 'x')
                                    << 1024 << Status::TooLarge << Status::TooLarge;
    // Each extra pad byte lengthens the request by one, or by two when the Content-Length value
    // gains a digit, so the QCOMPARE confirms that exactly 1024 was reached.
    QByteArray atLimit;
    for (int pad = 0; atLimit.size() < 1024; ++pad)
        atLimit = post(QByteArray("{\"a\":\"") + QByteArray(pad, 'x') + "\"}");
    QCOMPARE(atLimit.size(), 1024);
    // A request of exactly the limit completes, so the limit is inclusive.
    QTest::newRow("exactly at limit") << atLimit << 1024 << Status::Complete << Status::Complete;
    // Against a limit of 1023 the same 1024-byte request is one byte too long.
    QTest::newRow("one byte over") << atLimit + "x" << 1023 << Status::TooLarge << Status::TooLarge;
}

void HttpRequestParserTest::incompleteAndOversized()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, limit);
    QFETCH(Status, fed);
    QFETCH(Status, finished);
    // The constructor argument is the byte limit.
    Parser parser(static_cast<std::size_t>(limit));
    QCOMPARE(parser.feed(bytes.constData(), static_cast<std::size_t>(bytes.size())), fed);
    // Whatever the outcome, the parser may keep at most limit + 1 bytes, which is enough to notice
    // that the limit was passed.
    QVERIFY(parser.bytes().size() <= static_cast<std::size_t>(limit) + 1);
    // finish() stands in for the connection going quiet and must give the row's final Status.
    QCOMPARE(parser.finish(), finished);
}

// The bytes never take more room than the limit plus one, and a request
// that announces its length is allocated once, whole.
void HttpRequestParserTest::memoryOfTheBytesIsBounded()
{
    // First case: an object that never closes, with 150000 padding bytes against a 100000 limit,
    // fed in 1000-byte chunks.
    const std::size_t limit = 100000;
    Parser growing(limit);
    const QByteArray open = "POST /api HTTP/1.1\r\ntype: echo\r\n\r\n{\"a\":\"" + QByteArray(150000, 'x');
    for (int at = 0; at < open.size(); at += 1000)
        growing.feed(open.constData() + at, static_cast<std::size_t>(qMin(1000, open.size() - at)));
    QCOMPARE(growing.status(), Status::TooLarge);
    // capacity() is the allocation, not the stored size, so this checks the buffer never grew past
    // limit + 1 even while it was being filled chunk by chunk.
    QVERIFY2(growing.capacity() <= limit + 1, qPrintable(QString::number(growing.capacity())));

    const QByteArray body = "{\"a\":\"" + QByteArray(60000, 'y') + "\"}";
    const QByteArray request = "POST /api HTTP/1.1\r\ntype: echo\r\nContent-Length: " + QByteArray::number(body.size())
                               + "\r\n\r\n" + body;
    Parser announced(limit);
    // headerEnd is the offset just past the blank line; the first feed adds ten body bytes beyond
    // it, so Content-Length has been read.
    const int headerEnd = request.indexOf("\r\n\r\n") + 4;
    QCOMPARE(announced.feed(request.constData(), static_cast<std::size_t>(headerEnd + 10)), Status::NeedMore);
    // By now room for the whole announced request is reserved, and the rest of the feed must not
    // reallocate, so the capacity must still equal reserved afterwards.
    const std::size_t reserved = announced.capacity();
    QVERIFY(reserved >= static_cast<std::size_t>(request.size()));
    QCOMPARE(announced.feed(request.constData() + headerEnd + 10, static_cast<std::size_t>(request.size() - headerEnd - 10)),
             Status::Complete);
    QCOMPARE(announced.capacity(), reserved);
    QCOMPARE(announced.request().body, body.toStdString());

    // Once complete, the bytes can go and the body be taken.
    announced.releaseBytes();
    // releaseBytes drops the raw bytes; takeBody then moves the body out, leaving request().body
    // empty, while other fields such as type stay.
    QCOMPARE(announced.bytes().size(), std::size_t(0));
    QCOMPARE(announced.takeBody(), body.toStdString());
    QVERIFY(announced.request().body.empty());
    QCOMPARE(announced.request().type, std::string("echo"));
}

// hostCount and originCount count every header with that name in any case, while host and origin
// keep the first value, so a later check can reject duplicates.
void HttpRequestParserTest::hostAndOriginHeaders_data()
{
    // The request of post() already names one Host.
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<int>("hostCount");
    QTest::addColumn<QByteArray>("origin"); // null: no Origin header
    QTest::addColumn<int>("originCount");
    QTest::newRow("one host, no origin") << QByteArray() << 1 << QByteArray() << 0;
    // The second Host header raises the count to 2, but host still holds the first value.
    QTest::newRow("second host in another case") << QByteArray("hOST: evil\r\n") << 2 << QByteArray() << 0;
    QTest::newRow("origin trimmed") << QByteArray("Origin:  chrome-extension://abc \r\n") << 1
                                    << QByteArray("chrome-extension://abc") << 1;
    QTest::newRow("two origins, the first kept")
        << QByteArray("origin: http://a\r\nORIGIN: http://b\r\n") << 1 << QByteArray("http://a") << 2;
    // x-origin does not match origin, just as content-type did not match type.
    QTest::newRow("header merely ending in origin") << QByteArray("x-origin: http://a\r\n") << 1 << QByteArray() << 0;
}

void HttpRequestParserTest::hostAndOriginHeaders()
{
    QFETCH(QByteArray, headers);
    QFETCH(int, hostCount);
    QFETCH(QByteArray, origin);
    QFETCH(int, originCount);
    Request request;
    // Each row's headers follow a type header, and post() has already put the Host header first.
    QCOMPARE(parse(str(post("{}", "type: x\r\n" + headers)), false, request), Status::Complete);
    QCOMPARE(request.hostCount, hostCount);
    QCOMPARE(QByteArray::fromStdString(request.host), QByteArray("127.0.0.1:15500"));
    QCOMPARE(request.hasOrigin, !origin.isNull());
    QCOMPARE(QByteArray::fromStdString(request.origin), origin.isNull() ? QByteArray("") : origin);
    QCOMPARE(request.originCount, originCount);
}

void HttpRequestParserTest::localHost_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("local");
    QTest::newRow("ipv4") << QByteArray("127.0.0.1") << true;
    QTest::newRow("ipv4 port") << QByteArray("127.0.0.1:15500") << true;
    QTest::newRow("localhost") << QByteArray("localhost") << true;
    QTest::newRow("LOCALHOST port") << QByteArray("LocalHost:80") << true;
    QTest::newRow("ipv6") << QByteArray("[::1]") << true;
    QTest::newRow("ipv6 port") << QByteArray("[::1]:15500") << true;
    QTest::newRow("rebinding name") << QByteArray("evil.example:15500") << false;
    QTest::newRow("localhost suffix") << QByteArray("localhost.evil.example") << false;
    QTest::newRow("prefix trick") << QByteArray("127.0.0.1.evil.example") << false;
    QTest::newRow("other loopback") << QByteArray("127.0.0.2") << false;
    QTest::newRow("empty") << QByteArray("") << false;
    // After ':' the port must be present and consist only of digits.
    QTest::newRow("bad port") << QByteArray("localhost:80x") << false;
    QTest::newRow("empty port") << QByteArray("localhost:") << false;
    QTest::newRow("user info") << QByteArray("localhost@evil.example") << false;
    QTest::newRow("unclosed ipv6") << QByteArray("[::1") << false;
}

void HttpRequestParserTest::localHost()
{
    QFETCH(QByteArray, host);
    QFETCH(bool, local);
    QCOMPARE(isLocalHost(str(host)), local);
}

// The text is 28 bytes: eight three-byte characters and four one-byte letters; it is cut at every
// limit from 0 to size + 1.
void HttpRequestParserTest::utf8PrefixNeverSplitsACharacter()
{
    const std::string text = QStringLiteral("无法解析JSON字符串").toStdString(); // 3-byte characters
    for (std::size_t limit = 0; limit <= text.size() + 1; ++limit) {
        const std::string_view prefix = utf8Prefix(text, limit);
        QVERIFY(prefix.size() <= limit);
        // The prefix falls short by at most two bytes, which is less than one three-byte
        // character: limit 5 gives 3 bytes, the first character, and 3 + 3 > 5.
        QVERIFY(limit < 3 || prefix.size() + 3 > limit);
        // A prefix that decodes and re-encodes to the same bytes holds no cut character, because a
        // partial sequence would come back as a replacement character.
        QVERIFY(QString::fromUtf8(prefix.data(), static_cast<int>(prefix.size())).toUtf8()
                == QByteArray(prefix.data(), static_cast<int>(prefix.size())));
    }
}

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(HttpRequestParserTest)
#include "tst_httprequestparser.moc"
