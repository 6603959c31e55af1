// libFuzzer target for the reading of command-port requests: the one-shot
// parse, the same bytes fed in pieces, the body scanner and the Host check.
// Any disagreement between them, or a broken invariant, aborts.

#include "bridge/HttpRequestParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace HttpRequestParser;

namespace
{
void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool sameRequest(const Request& a, const Request& b)
{
    return a.method == b.method && a.target == b.target && a.version == b.version && a.hasType == b.hasType
           && a.type == b.type && a.hasHost == b.hasHost && a.host == b.host
           && a.hostCount == b.hostCount && a.hasOrigin == b.hasOrigin && a.origin == b.origin
           && a.originCount == b.originCount
           && a.hasContentLength == b.hasContentLength && a.contentLength == b.contentLength
           && a.hasBody == b.hasBody && a.body == b.body;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose how the rest is cut and the size limit.
    const std::size_t stride = 1 + data[0] % 97;
    const std::size_t limit = (data[1] & 1) ? 64 + std::size_t(data[1]) * 8 : DEFAULT_MAX_REQUEST_BYTES;
    const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

    Request whole;
    const Status once = parse(input, false, whole, limit);

    Parser parser(limit);
    Status pieces = Status::NeedMore;
    for (std::size_t at = 0; at < input.size(); at += stride)
        pieces = parser.feed(input.data() + at, std::min(stride, input.size() - at));
    if (input.empty())
        pieces = parser.feed(input.data(), 0);
    check(pieces == once);
    check(parser.bytes().size() <= limit + 1);
    if (once == Status::Complete)
        check(sameRequest(parser.request(), whole));

    const Status finished = parser.finish();
    if (pieces != Status::NeedMore)
        check(finished == pieces);
    else
        check(finished == Status::Complete || finished == Status::Truncated);

    const Request& request = parser.request();
    if (request.hasBody) {
        check(request.body.size() >= 2 && request.body.front() == '{' && request.body.back() == '}');
        check(input.find(request.body) != std::string_view::npos);
        const auto again = findBody(request.body);
        check(again && *again == request.body);
    }
    if (request.hasHost)
        (void)isLocalHost(request.host);

    // The scanner resumed over a growing text agrees with one scan.
    const auto body = findBody(input);
    BraceScanner scanner;
    for (std::size_t at = stride; at < input.size() + stride; at += stride)
        scanner.scan(input.substr(0, std::min(at, input.size())));
    check(scanner.complete() == body.has_value());
    if (body)
        check(input.substr(scanner.begin(), scanner.end() - scanner.begin()) == *body);

    const std::string_view prefix = utf8Prefix(input, stride);
    check(prefix.size() <= stride && input.substr(0, prefix.size()) == prefix);
    (void)isLocalHost(input.substr(0, std::min<std::size_t>(input.size(), 64)));
    return 0;
}
