/*
 * Reads one command-port request incrementally. Parser::feed appends arriving bytes to a buffer
 * capped at the limit plus one. evaluate then finds the empty line that ends the header block,
 * parses the request line and the type, Host, Origin and Content-Length headers once, and decides
 * whether the body is complete. With Content-Length, the body is the first balanced brace block
 * inside exactly that many bytes. For a POST without it, a resumable BraceScanner watches the
 * bytes after the header block until the first object closes. Any state other than NeedMore is
 * final, and later feeds and finish calls return it unchanged.
 */
#include "bridge/HttpRequestParser.h"

#include "app/util/Utf8Text.h"

#include <algorithm>

namespace HttpRequestParser
{
namespace
{
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view text)
{
    // CR is trimmed as well as blanks, so a raw value of " a \r" gives "a".
    while (!text.empty() && (isBlank(text.front()) || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Header names are compared without regard to case, as HTTP defines them.
bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}

void BraceScanner::scan(std::string_view text)
{
    // The loop resumes at pos, so scanning the same growing text again only looks at the new
    // bytes. When done is set, pos ends one past the closing brace.
    for (; pos < text.size() && !done; ++pos) {
        const char c = text[pos];
        // Until the first '{', quotes are not tracked: in "a{}" the block is {}.
        if (start == npos) {
            if (c == '{') {
                start = pos;
                depth = 1;
            }
            continue;
        }
        // Inside a string, only escapes and the closing quote matter. In {"a":"}"} the quoted '}'
        // does not count, and the block is the whole text.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            // depth is 1 after the opening brace. For {"a":{}} the inner braces take it to 2 and
            // back to 1, and the last brace brings it to 0.
            if (--depth == 0) {
                done = true;
                stop = pos + 1;
            }
        }
    }
}

std::optional<std::string_view> findBody(std::string_view text)
{
    BraceScanner scanner;
    scanner.scan(text);
    if (!scanner.complete())
        return std::nullopt;
    return text.substr(scanner.begin(), scanner.end() - scanner.begin());
}

bool Request::isPost() const
{
    // compare checks only the first four characters, so "HTTP/1.0" and "HTTP/1.1" both pass. The
    // method match is case-sensitive.
    return method == "POST" && !target.empty() && version.compare(0, 4, "HTTP") == 0;
}

Parser::Parser(std::size_t maxBytes) : maxBytes(maxBytes)
{
}

Status Parser::feed(const char* data, std::size_t size)
{
    if (state != Status::NeedMore)
        return state;
    // Keep at most one byte over the limit: enough to know it was passed.
    const std::size_t room = maxBytes + 1 - std::min(buffer.size(), maxBytes + 1);
    const std::size_t taken = std::min(size, room);
    if (buffer.size() + taken > buffer.capacity()) {
        // Grows by doubling, as the string would, but never past the limit.
        // (A string's own reserve would double past a smaller request.)
        const std::size_t doubled = std::min(2 * buffer.capacity(), maxBytes + 1);
        std::string grown;
        // max covers a single feed that brings more than the doubled size. With capacity 15, 10
        // bytes held and 40 taken, the reserve is 50, not 30.
        grown.reserve(std::max(buffer.size() + taken, doubled));
        grown.append(buffer);
        buffer.swap(grown);
    }
    buffer.append(data, taken);
    return evaluate(false);
}

void Parser::releaseBytes()
{
    // Swapping with a fresh string releases the capacity too, not only the contents.
    std::string().swap(buffer);
}

std::string Parser::takeBody()
{
    std::string body;
    // After the swap req.body is empty, so a second call returns an empty string.
    body.swap(req.body);
    return body;
}

Status Parser::finish()
{
    return evaluate(true);
}

bool Parser::findHeaderEnd()
{
    // The two positions stay equal while only newlines have arrived, so newline-only feeds keep
    // being skipped until a request line begins.
    if (headerSearchPos == headerStart) {
        // Empty lines before the request line are skipped.
        while (headerStart < buffer.size() && (buffer[headerStart] == '\r' || buffer[headerStart] == '\n'))
            ++headerStart;
        headerSearchPos = headerStart;
    }
    for (std::size_t i = headerSearchPos; i < buffer.size(); ++i) {
        if (buffer[i] != '\n')
            continue;
        // An empty line is "\n\n" or "\n\r\n" ending at this '\n'. Looking back finds one that was
        // split across two feeds. The bounds keep the look-back from reaching a skipped leading
        // newline.
        const bool lf = i >= headerStart + 1 && buffer[i - 1] == '\n';
        const bool crlf = i >= headerStart + 2 && buffer[i - 1] == '\r' && buffer[i - 2] == '\n';
        if (lf || crlf) {
            headerEnd = i + 1;
            return true;
        }
    }
    headerSearchPos = buffer.size();
    return false;
}

void Parser::parseHeaderBlock()
{
    // The block ends with the empty line, so its last line is empty and the header loop stops
    // there.
    std::string_view block(buffer.data() + headerStart, headerEnd - headerStart);
    bool first = true;
    while (!block.empty()) {
        const std::size_t eol = block.find('\n');
        std::string_view line = block.substr(0, eol);
        block.remove_prefix(eol == std::string_view::npos ? block.size() : eol + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        if (first) {
            first = false;
            // Up to three blank-separated words fill method, target and version. Extra words are
            // ignored and missing ones stay empty.
            std::string* words[] = {&req.method, &req.target, &req.version};
            std::size_t word = 0;
            std::size_t i = 0;
            while (i < line.size() && word < 3) {
                while (i < line.size() && isBlank(line[i]))
                    ++i;
                const std::size_t from = i;
                while (i < line.size() && !isBlank(line[i]))
                    ++i;
                if (i > from)
                    words[word++]->assign(line.substr(from, i - from));
            }
            continue;
        }
        if (line.empty())
            break;
        const std::size_t colon = line.find(':');
        // Lines with no colon, or with an empty name, are skipped rather than rejected.
        if (colon == std::string_view::npos || colon == 0)
            continue;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trim(line.substr(colon + 1));
        // Only the first type header counts, and repeats are not counted. Host and Origin are
        // counted so that duplicates can be seen.
        if (equalsIgnoreCase(name, "type")) {
            if (!req.hasType) {
                req.hasType = true;
                req.type.assign(value);
            }
        } else if (equalsIgnoreCase(name, "host")) {
            ++req.hostCount;
            if (!req.hasHost) {
                req.hasHost = true;
                req.host.assign(value);
            }
        } else if (equalsIgnoreCase(name, "origin")) {
            ++req.originCount;
            if (!req.hasOrigin) {
                req.hasOrigin = true;
                req.origin.assign(value);
            }
        } else if (equalsIgnoreCase(name, "content-length")) {
            // A value that is no plain number is ignored: the body then ends
            // with its first balanced object, as without the header.
            if (!req.hasContentLength && allDigits(value)) {
                std::size_t length = 0;
                for (char c : value) {
                    // With maxBytes 100, "250" goes 2, 25, 250 and stops because 250 > 100. It is
                    // stored as 101, which evaluate then reports as TooLarge.
                    length = length * 10 + static_cast<std::size_t>(c - '0');
                    if (length > maxBytes) { // the limit decides; no overflow
                        length = maxBytes + 1;
                        break;
                    }
                }
                req.hasContentLength = true;
                req.contentLength = length;
            }
        }
    }
}

Status Parser::evaluate(bool atEnd)
{
    if (state != Status::NeedMore)
        return state;

    // headerEnd stays set after the first success, so the header block is parsed only once.
    if (headerEnd == npos) {
        if (!findHeaderEnd()) {
            // Before the header block ends, anything over the limit is TooLarge. A peer that stops
            // first has sent a Truncated request.
            if (buffer.size() > maxBytes)
                return state = Status::TooLarge;
            return state = atEnd ? Status::Truncated : Status::NeedMore;
        }
        parseHeaderBlock();
        // The whole request is allocated once, not regrown as it arrives.
        if (req.hasContentLength && headerEnd <= maxBytes && req.contentLength <= maxBytes - headerEnd
            && buffer.capacity() < headerEnd + req.contentLength) {
            std::string whole;
            whole.reserve(headerEnd + req.contentLength);
            whole.append(buffer);
            buffer.swap(whole);
        }
    }

    if (req.hasContentLength) {
        if (headerEnd > maxBytes || req.contentLength > maxBytes - headerEnd)
            return state = Status::TooLarge;
        const std::size_t total = headerEnd + req.contentLength;
        if (buffer.size() < total)
            return state = atEnd ? Status::Truncated : Status::NeedMore;
        // Only the announced bytes are searched, and bytes after them are ignored. With no
        // balanced object there, the request is still Complete but hasBody stays false.
        if (const auto body = findBody(std::string_view(buffer).substr(headerEnd, req.contentLength))) {
            req.hasBody = true;
            req.body.assign(*body);
        }
        return state = Status::Complete;
    }

    if (req.isPost()) {
        const std::string_view rest = std::string_view(buffer).substr(headerEnd);
        // scanner is a member, so each feed resumes where the last scan stopped. rest starts at
        // the same offset every time, which keeps the scanner's positions valid.
        scanner.scan(rest);
        if (scanner.complete()) {
            req.hasBody = true;
            req.body.assign(rest.substr(scanner.begin(), scanner.end() - scanner.begin()));
            return state = Status::Complete;
        }
        if (buffer.size() > maxBytes)
            return state = Status::TooLarge;
        // When the peer has stopped, a POST with no closed object is taken as it is, with hasBody
        // false.
        return state = atEnd ? Status::Complete : Status::NeedMore;
    }

    // Anything but a POST has no body without Content-Length.
    return state = Status::Complete;
}

Status parse(std::string_view bytes, bool atEnd, Request& out, std::size_t maxBytes)
{
    Parser parser(maxBytes);
    Status status = parser.feed(bytes.data(), bytes.size());
    // finish is called only when the bytes alone left the parser waiting.
    if (status == Status::NeedMore && atEnd)
        status = parser.finish();
    // The request is copied out whatever the status, so out can hold partial headers after
    // TooLarge or Truncated.
    out = parser.request();
    return status;
}

bool isLocalHost(std::string_view host)
{
    if (host.empty())
        return false;
    std::string_view name;
    std::string_view rest;
    // A bracketed host keeps its brackets in name: "[::1]:8080" gives name "[::1]" and rest
    // ":8080".
    if (host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos)
            return false;
        name = host.substr(0, close + 1);
        rest = host.substr(close + 1);
    } else {
        const std::size_t colon = host.find(':');
        name = host.substr(0, colon);
        // For "localhost:80", name is "localhost" and rest is ":80". rest keeps the colon so that
        // the check below can require it.
        rest = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
    }
    if (!rest.empty()) {
        const std::string_view port = rest.substr(1);
        // The port must be one to five digits. "localhost:" has an empty port and is refused, as
        // is any text after ']' that does not start with ':'.
        if (rest.front() != ':' || port.size() > 5 || !allDigits(port))
            return false;
    }
    return name == "127.0.0.1" || equalsIgnoreCase(name, "localhost") || name == "[::1]";
}

std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes)
{
    return Utf8Text::prefix(text, maxBytes);
}
}
