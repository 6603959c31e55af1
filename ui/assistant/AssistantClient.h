#pragma once

#include <string>

// The HTTP side of the assistant server (no widgets): request targets, the
// encoding of the question, the time-outs of each exchange and one blocking
// GET. The streamed answer runs in AssistantAnswerStream.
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
    // exchange after start-up can hold the window for longer than these.
    static constexpr int HEALTH_CHECK_CONNECT_TIMEOUT = 3;
    static constexpr int HEALTH_CHECK_READ_TIMEOUT = 1;
    static constexpr int CONNECT_TIMEOUT = 10;
    static constexpr int READ_TIMEOUT = 30;
    static constexpr int WRITE_TIMEOUT = 5;

    // The read time-out used by the answer, the task check and the task fetch
    // (READ_TIMEOUT unless a test shortened it).
    static int readTimeout();
    static void setReadTimeout(int seconds);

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
        bool arrived = false; // a response came (any status)
        int status = 0;
        std::string body;
    };

    // One GET on a new client for `baseUrl`, the target sent exactly as given.
    // Never throws; a base URL the client cannot use gives no response.
    static Reply get(const std::string& baseUrl, const std::string& target, int connectTimeout, int readTimeout);
};
