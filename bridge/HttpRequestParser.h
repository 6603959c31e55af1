#pragma once

// Reading of one request on the extension's command port, from bytes as they
// arrive. Plain C++ without Qt or sockets, so that it can be tested and fuzzed
// on its own.
//
// A request is complete when its header block has ended (an empty line) and
// then either Content-Length bytes of body have arrived, or, for a POST
// without Content-Length, the first JSON object after the header block is
// balanced. The method is taken from the request line and headers only from
// the header block; nothing in the body can act as either.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace HttpRequestParser
{
constexpr std::size_t DEFAULT_MAX_REQUEST_BYTES = 32u * 1024u * 1024u;

// Finds the first balanced brace block in a text, JSON-aware: braces inside
// JSON strings (with their backslash escapes) do not count. The block starts
// at the first '{' of the text; when that one is never closed there is no
// block, so a truncated object never yields one of its inner objects.
// The scan can be resumed as the text grows (feed the whole text each time;
// it goes on where it stopped).
class BraceScanner
{
public:
    void scan(std::string_view text);
    bool complete() const { return done; }
    bool started() const { return start != npos; }
    std::size_t begin() const { return start; }
    std::size_t end() const { return stop; } // one past the closing brace
    void reset() { *this = BraceScanner(); }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t pos = 0;
    std::size_t start = npos;
    std::size_t stop = 0;
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    bool done = false;
};

// The first balanced brace block of the text (see BraceScanner), if any.
std::optional<std::string_view> findBody(std::string_view text);

struct Request
{
    std::string method;  // first word of the request line
    std::string target;  // second word
    std::string version; // third word
    bool hasType = false;
    std::string type; // the `type` header, white space around it removed
    bool hasHost = false;
    std::string host;
    int hostCount = 0; // Host header lines; more than one is ambiguous
    bool hasOrigin = false;
    std::string origin; // the first Origin header
    int originCount = 0;
    bool hasContentLength = false;
    std::size_t contentLength = 0;
    bool hasBody = false;
    std::string body; // the first balanced brace block after the header block

    // A POST request line: "POST", a target and an HTTP version.
    bool isPost() const;
};

enum class Status {
    NeedMore,  // wait for more bytes
    Complete,  // request() holds the whole request
    TooLarge,  // the request exceeds the size limit
    Truncated, // the peer stopped before the request was whole
};

class Parser
{
public:
    explicit Parser(std::size_t maxBytes = DEFAULT_MAX_REQUEST_BYTES);

    // Adds bytes; returns the state afterwards. Bytes after a final state
    // (anything but NeedMore) are ignored.
    Status feed(const char* data, std::size_t size);
    // No more bytes will come (the peer went quiet). A request whose header
    // block has ended and that has no Content-Length is taken as it is;
    // anything else that is not complete is Truncated.
    Status finish();

    Status status() const { return state; }
    bool headerComplete() const { return headerEnd != npos; }
    const Request& request() const { return req; }
    // The bytes received (at most the limit plus one).
    const std::string& bytes() const { return buffer; }
    // What the received bytes take in memory: never more than the limit
    // plus one, and, once the header block announces a Content-Length
    // within the limit, the whole request at once (no regrowth).
    std::size_t capacity() const { return buffer.capacity(); }
    // Frees the received bytes once the request is complete; request()
    // stays.
    void releaseBytes();
    // Moves the body out of request(), which then has an empty one.
    std::string takeBody();

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    Status evaluate(bool atEnd);
    bool findHeaderEnd();
    void parseHeaderBlock();

    std::size_t maxBytes;
    std::string buffer;
    std::size_t headerStart = 0;     // after leading empty lines
    std::size_t headerSearchPos = 0; // where the search for the empty line goes on
    std::size_t headerEnd = npos;    // first byte after the empty line
    BraceScanner scanner;            // body scan of a POST without Content-Length
    Request req;
    Status state = Status::NeedMore;
};

// One-shot form of Parser over a whole buffer; `atEnd` as Parser::finish().
Status parse(std::string_view bytes, bool atEnd, Request& out,
             std::size_t maxBytes = DEFAULT_MAX_REQUEST_BYTES);

// True when a Host header value names this machine's loopback interface:
// "127.0.0.1", "localhost" (any case) or "[::1]", with or without ":port".
bool isLocalHost(std::string_view host);

// The longest prefix of at most `maxBytes` bytes that does not cut a UTF-8
// sequence in two.
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);
}
