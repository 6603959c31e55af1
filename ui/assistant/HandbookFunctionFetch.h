#pragma once

#include "app/util/SocketCancel.h"

#include <QStringList>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// Fetches the function list of one handbook from the handbook server on its
// own thread, and reads the reply there too, so the window never waits on
// the server. The request ends by its deadline whatever the server does, and
// a cancel cuts it at once (also while still connecting). The worker touches
// no widget; its one result is queued to the GUI thread.
class HandbookFunctionFetch
{
public:
    static const char* const FUNCTION_LIST_PATH;
    // Time-outs in seconds, and the deadline of the whole request.
    static constexpr int CONNECT_TIMEOUT = 10;
    static constexpr int READ_TIMEOUT = 30;
    static constexpr int WRITE_TIMEOUT = 5;
    static constexpr int DEADLINE_MS = 60 * 1000;
    // A reply beyond this is not read on and counts as a failed request.
    static constexpr std::size_t MAX_REPLY_BYTES = 1024u * 1024u;

    enum class Outcome
    {
        NetworkFailed, // no reply, another status, too large, or cut
        Refused,       // the reply is no success: the table stays
        Empty,         // success without functions: no rows
        Functions,     // success: one row per name
    };

    struct Result
    {
        Outcome outcome = Outcome::NetworkFailed;
        QStringList names;
    };

    // `done` runs on the GUI thread, once, unless cancel() came first.
    HandbookFunctionFetch(std::string baseUrl, int handbookId, std::function<void(const Result&)> done);
    // Cancels and waits for the worker (which takes no time once cut).
    ~HandbookFunctionFetch();
    HandbookFunctionFetch(const HandbookFunctionFetch&) = delete;
    HandbookFunctionFetch& operator=(const HandbookFunctionFetch&) = delete;

    void start();
    // Cuts the request and drops its result; returns at once.
    void cancel();
    void cancelAndJoin();
    // Cuts the request (its deadline has passed); the result still comes,
    // as a failed request. Returns at once.
    void expire();

    // The request and the reading of its reply, blocking the calling thread
    // (the worker's).
    static Result fetch(const std::string& baseUrl, int handbookId, const std::shared_ptr<SocketCancel>& cancel);

private:
    void run();

    const std::string baseUrl_;
    const int handbookId_;
    const std::function<void(const Result&)> done_;
    const std::shared_ptr<SocketCancel> cancel_ = std::make_shared<SocketCancel>();
    std::atomic<bool> dropped_{false};
    std::thread thread_;
};
