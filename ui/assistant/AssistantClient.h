#pragma once

#include "app/util/SocketCancel.h"

#include <cstddef>
#include <memory>
#include <string>

namespace httplib
{
class Client;
}

// The HTTP side of the assistant server (no widgets): request targets, the
// encoding of the question, the time-outs and size limits of each exchange,
// a cancellation that never blocks, and one GET. The streamed answer runs in
// AssistantAnswerStream, the task check and fetch in AssistantTaskReply.
class AssistantClient
{
public:
    // Paths of the server's four exchanges.
    static const char* const HEALTH_CHECK_PATH;
    static const char* const STREAM_PATH;
    static const char* const TASK_CHECK_PATH;
    static const char* const TASK_FETCH_PATH;

    // Time-outs in seconds. The health check runs once at start-up; the
    // streamed answer and the task check and fetch use the same bounds, so no
    // exchange after start-up can hold a worker for longer than these.
    static constexpr int HEALTH_CHECK_CONNECT_TIMEOUT = 3;
    static constexpr int HEALTH_CHECK_READ_TIMEOUT = 1;
    static constexpr int CONNECT_TIMEOUT = 10;
    static constexpr int READ_TIMEOUT = 30;
    static constexpr int WRITE_TIMEOUT = 5;

    // A server that drips its reply resets the read time-out with every byte:
    // the task check and the task fetch each end after this long, whatever
    // the server does.
    static constexpr int TASK_REPLY_DEADLINE_MS = READ_TIMEOUT * 1000;
    // The same for one candidate's health check, connecting and reading
    // together.
    static constexpr int HEALTH_CHECK_DEADLINE_MS = (HEALTH_CHECK_CONNECT_TIMEOUT + HEALTH_CHECK_READ_TIMEOUT) * 1000;

    // What the server may make the program hold. One streamed answer (all
    // its bytes) is cut beyond MAX_ANSWER_BYTES; one record of it is dropped
    // beyond MAX_RECORD_BYTES; a task check or fetch reply is refused beyond
    // MAX_REPLY_BYTES.
    static constexpr std::size_t MAX_ANSWER_BYTES = 4u * 1024u * 1024u;
    static constexpr std::size_t MAX_RECORD_BYTES = 2u * 1024u * 1024u;
    static constexpr std::size_t MAX_REPLY_BYTES = 4u * 1024u * 1024u;

    // The time-outs and limits in use: the constants above unless a test
    // changed them.
    struct Limits
    {
        int connectTimeout = CONNECT_TIMEOUT; // of the answer, the task check and the task fetch
        int readTimeout = READ_TIMEOUT;
        int taskReplyDeadlineMs = TASK_REPLY_DEADLINE_MS;
        int healthCheckDeadlineMs = HEALTH_CHECK_DEADLINE_MS;
        std::size_t maxAnswerBytes = MAX_ANSWER_BYTES;
        std::size_t maxRecordBytes = MAX_RECORD_BYTES;
        std::size_t maxReplyBytes = MAX_REPLY_BYTES;
    };
    static Limits limits();
    static void setLimits(const Limits& limits);

    // The read time-out used by the answer, the task check and the task fetch.
    static int readTimeout();
    static void setReadTimeout(int seconds);

    // Cuts one request from any thread at any moment, without waiting
    // (SocketCancel: the handbook upload uses the same).
    using Cancel = SocketCancel;

    // Percent-encodes a UTF-8 text as a URL query value: every byte other
    // than an ASCII letter, digit, "-", ".", "_" or "~" becomes "%" and two
    // upper-case hexadecimal digits.
    static std::string encodeQueryValue(const std::string& utf8);

    // "/ai/stream?userId=…&conversationId=…&query=<encoded question>".
    static std::string streamTarget(const std::string& userId, const std::string& conversationId,
                                    const std::string& question);
    static std::string taskCheckTarget(const std::string& conversationId);
    static std::string taskFetchTarget(const std::string& conversationId);

    struct Reply
    {
        bool arrived = false;  // a whole response came (any status)
        int status = 0;
        std::string body;
        bool tooLarge = false; // the body passed the limit and was not read on
        bool timedOut = false; // the deadline cut the request
    };

    struct Options
    {
        int connectTimeout = CONNECT_TIMEOUT;
        int readTimeout = READ_TIMEOUT;
        std::size_t maxBodyBytes = MAX_REPLY_BYTES;
        int deadlineMs = 0; // 0: none
        std::shared_ptr<Cancel> cancel; // optional
    };

    // One GET on a new client for `baseUrl`, the target sent exactly as given.
    // Never throws; a base URL the client cannot use gives no response.
    static Reply get(const std::string& baseUrl, const std::string& target, const Options& options);
    static Reply get(const std::string& baseUrl, const std::string& target, int connectTimeout, int readTimeout);

    // The client that the requests use: time-outs set, the target sent
    // unchanged. Null for a base URL the client cannot use.
    static std::unique_ptr<httplib::Client> makeClient(const std::string& baseUrl, int connectTimeout,
                                                       int readTimeout);
};
