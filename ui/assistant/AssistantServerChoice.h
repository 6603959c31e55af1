#pragma once

#include "app/util/SocketCancel.h"
#include "ui/assistant/AssistantClient.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Chooses the assistant server: health-checks the candidates in order, and
// the first that answers 200 is the one. The checks run on a worker of their
// own (start), so the window and the program's ports never wait on them, or
// on the calling thread (run). Each candidate's check ends by its deadline
// whatever the server does (a server that drips its reply would otherwise
// renew the read time-out with every byte), and a cancel cuts the check in
// progress at once, also while it is still connecting. The worker touches no
// widget; its one result is queued to the GUI thread.
class AssistantServerChoice
{
public:
    // Only the status counts; a reply body beyond this is not read on and the
    // candidate counts as not answering.
    static constexpr std::size_t MAX_REPLY_BYTES = 64u * 1024u;

    struct Result
    {
        bool answered = false; // a candidate answered 200
        QString chosen;        // that candidate
        bool cancelled = false;
    };

    // One candidate's check, connecting and reading together, ends after
    // `candidateDeadlineMs` (0: the health check deadline in use,
    // AssistantClient::limits()); the whole choice ends within that times the
    // number of candidates.
    explicit AssistantServerChoice(const QStringList& candidates, int candidateDeadlineMs = 0);
    // Cancels and waits for the worker (which takes no time once cut).
    ~AssistantServerChoice();
    AssistantServerChoice(const AssistantServerChoice&) = delete;
    AssistantServerChoice& operator=(const AssistantServerChoice&) = delete;

    // The checks on the calling thread, with their log lines.
    Result run();

    // The checks on a worker; `done` runs on the GUI thread, once, unless
    // cancel() came first.
    void start(std::function<void(const Result&)> done);
    // Cuts the check in progress and drops the result; returns at once.
    void cancel();
    void cancelAndJoin();

private:
    const std::vector<std::string> candidates_;
    const int candidateDeadlineMs_;
    std::mutex mutex_;
    std::shared_ptr<SocketCancel> current_; // the check in progress
    bool cancelled_ = false;
    std::atomic<bool> dropped_{false};
    std::thread thread_;
};
