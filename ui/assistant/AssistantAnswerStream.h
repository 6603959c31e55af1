#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib
{
class Client;
}

// One streamed answer of the assistant server, fetched on its own thread.
//
// The worker never touches a widget: each effect is handed to the GUI thread
// as a function object queued on the application object, in this order: the
// accepted pieces, the failure (if any), the finish, and about a second later
// the settle. Everything the worker reads is copied into the object before it
// starts. Each answer has its own stop token, so stopping one answer can never
// cut off or feed another one.
class AssistantAnswerStream
{
public:
    struct Request
    {
        std::string baseUrl;
        std::string target; // path and query, already encoded
        int connectTimeout = 10;
        int readTimeout = 30;
        int writeTimeout = 5;
    };

    // Run on the GUI thread. The handlers must not rely on this object being
    // alive: they are copied into each queued call.
    struct Handlers
    {
        std::function<void(const std::string& piece)> piece;
        std::function<void()> failed;   // no response, another status or a broken transfer, not stopped
        std::function<void()> finished; // always, after the pieces and the failure
        std::function<void()> settled;  // last, about a second after the finish
    };

    AssistantAnswerStream(Request request, Handlers handlers);
    // Cancels the worker and waits for it.
    ~AssistantAnswerStream();
    AssistantAnswerStream(const AssistantAnswerStream&) = delete;
    AssistantAnswerStream& operator=(const AssistantAnswerStream&) = delete;

    void start();

    // The user's stop: the next piece is refused and the open transfer is cut,
    // so no further piece of this answer is queued. The finish and the settle
    // still follow; no failure is reported for a stopped answer.
    void stop();
    bool isStopped() const { return stopped_.load(); }

    // Shutdown: stop, skip the pause before the settle, and wait for the
    // thread to end.
    void cancelAndJoin();

    // True once the worker has queued its last call.
    bool isDone() const { return done_.load(); }

private:
    void run();
    void post(std::function<void()> call);
    void noteStopped();
    void abortTransfer();

    const Request request_;
    const Handlers handlers_;
    std::unique_ptr<httplib::Client> client_;
    std::mutex clientMutex_;
    std::mutex waitMutex_;
    std::condition_variable waitCondition_;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> stopLogged_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
    // Cuts the transfer for a user's stop; the cut may wait for a connection
    // that is still being made, which must not hold the window.
    std::thread aborter_;
};
