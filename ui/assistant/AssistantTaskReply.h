#pragma once

#include "ui/assistant/AssistantClient.h"
#include "ui/assistant/AssistantTaskPlan.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// What follows an answer, fetched on its own thread: the task check and,
// when it reports a task, the task fetch. Each request ends by its deadline
// whatever the server does, and a cancel cuts it at once (also while still
// connecting), so the window never waits on the assistant server. The worker
// touches no widget; its one result is queued to the GUI thread.
class AssistantTaskReply
{
public:
    struct Request
    {
        std::string baseUrl;
        std::string conversationId;
        int connectTimeout = AssistantClient::CONNECT_TIMEOUT;
        int readTimeout = AssistantClient::READ_TIMEOUT;
        int deadlineMs = AssistantClient::TASK_REPLY_DEADLINE_MS;
        std::size_t maxReplyBytes = AssistantClient::MAX_REPLY_BYTES;
        // Run by the worker on a fetched task body, which it reads into
        // plain values (or refuses), so the window never parses it.
        // Optional: without it the body itself is handed over.
        std::function<AssistantTaskPlan(const std::string& body)> planOf;
    };

    struct Result
    {
        bool checked = false; // the task check's reply was read
        int code = 0;         // its data code
        QString prompt;       // its data prompt
        bool fetched = false; // the task fetch answered 200
        std::string body;     // the task body (dropped once read into the plan)
        AssistantTaskPlan plan; // the body as read by planOf
    };

    // `done` runs on the GUI thread, once, unless the object was cancelled
    // first.
    AssistantTaskReply(Request request, std::function<void(const Result&)> done);
    // Cancels and waits for the worker (which takes no time).
    ~AssistantTaskReply();
    AssistantTaskReply(const AssistantTaskReply&) = delete;
    AssistantTaskReply& operator=(const AssistantTaskReply&) = delete;

    void start();
    // Cuts the requests; returns at once. The result is still queued (as a
    // failed check).
    void cancel();
    void cancelAndJoin();

    // The two exchanges, blocking the calling thread (the worker's).
    static bool checkTask(const Request& request, const std::shared_ptr<AssistantClient::Cancel>& cancel, int& code,
                          QString& prompt);
    static bool fetchTask(const Request& request, const std::shared_ptr<AssistantClient::Cancel>& cancel,
                          std::string& body);

private:
    void run();

    const Request request_;
    const std::function<void(const Result&)> done_;
    const std::shared_ptr<AssistantClient::Cancel> cancel_;
    std::thread thread_;
};
