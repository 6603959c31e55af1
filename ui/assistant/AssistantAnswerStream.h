#pragma once

#include "ui/assistant/AssistantClient.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib
{
class Client;
}

// One streamed answer of the assistant server, fetched on its own thread.
//
// The worker never touches a widget: each effect is handed to the GUI thread
// as a function object queued on the application object, in this order: the
// records, the cut or the failure (if any), the finish, and about a second
// later the settle. Records are handed over in batches, a few times a second
// at most, so a server sending many small records cannot flood the GUI
// thread. Everything the worker reads is copied into the object before it
// starts. Each answer has its own stop, so stopping one answer can never cut
// off or feed another one; a stop or a cancel never waits for the network.
class AssistantAnswerStream
{
public:
    static constexpr int BATCH_INTERVAL_MS = 250;

    struct Request
    {
        std::string baseUrl;
        std::string target; // path and query, already encoded
        int connectTimeout = AssistantClient::CONNECT_TIMEOUT;
        int readTimeout = AssistantClient::READ_TIMEOUT;
        int writeTimeout = AssistantClient::WRITE_TIMEOUT;
        std::size_t maxAnswerBytes = AssistantClient::MAX_ANSWER_BYTES;
        std::size_t maxRecordBytes = AssistantClient::MAX_RECORD_BYTES;
        int batchIntervalMs = BATCH_INTERVAL_MS;
    };

    // Run on the GUI thread. The handlers must not rely on this object being
    // alive: they are copied into each queued call.
    struct Handlers
    {
        std::function<void(const std::vector<std::string>& records)> records; // in arrival order
        std::function<void()> cut;      // the answer passed its size limit; the stream was ended
        std::function<void()> failed;   // no response, another status or a broken transfer, not stopped
        std::function<void()> finished; // always, after the records and the failure
        std::function<void()> settled;  // last, about a second after the finish
    };

    AssistantAnswerStream(Request request, Handlers handlers);
    // Cancels the worker and waits for it (which takes no time: the
    // transfer is cut, also while still connecting).
    ~AssistantAnswerStream();
    AssistantAnswerStream(const AssistantAnswerStream&) = delete;
    AssistantAnswerStream& operator=(const AssistantAnswerStream&) = delete;

    void start();

    // The user's stop: the open transfer is cut, so no further record of
    // this answer is queued. The finish and the settle still follow; no
    // failure is reported for a stopped answer. Returns at once.
    void stop();
    bool isStopped() const { return stopped_.load(); }

    // Shutdown: stop, skip the pause before the settle, and wait for the
    // thread to end.
    void cancelAndJoin();

    // True once the worker has queued its last call.
    bool isDone() const { return done_.load(); }

private:
    struct Inbox;

    void run();
    void post(std::function<void()> call);
    void deliver(std::vector<std::string>&& records);
    // Queues `then` after everything delivered so far.
    void postAfterRecords(std::function<void()> then);
    void noteStopped();

    const Request request_;
    const Handlers handlers_;
    std::unique_ptr<httplib::Client> client_;
    const std::shared_ptr<AssistantClient::Cancel> cancel_;
    const std::shared_ptr<Inbox> inbox_;
    std::mutex waitMutex_;
    std::condition_variable waitCondition_;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> stopLogged_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};
