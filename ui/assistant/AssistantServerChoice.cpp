/*
 * Health-checks the candidate servers one after another, either on the calling thread through
 * run() or on one worker through start(), and stops at the first that answers 200. The mutex
 * guards current_ and cancelled_, so cancel() from another thread either stops run() before its
 * next candidate or cuts the check in progress through the SocketCancel that run() installed. The
 * worker reads dropped_ to decide whether its result is still queued to the GUI thread. The
 * destructor cancels and joins, so the worker never runs past the object.
 */
#include "ui/assistant/AssistantServerChoice.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <spdlog/spdlog.h>

#include <utility>

// The candidates are turned into UTF-8 std::strings once, in order, for the client calls.
AssistantServerChoice::AssistantServerChoice(const QStringList& candidates, int candidateDeadlineMs)
    : candidates_([&candidates] {
          std::vector<std::string> list;
          for (const QString& candidate : candidates)
              list.push_back(candidate.toUtf8().toStdString());
          return list;
      }()),
      candidateDeadlineMs_([candidateDeadlineMs] {
          // A non-positive argument falls back to the limits' health check deadline, and a
          // non-positive value there falls back to the constant: with 0 and a limit of 0 the
          // deadline is HEALTH_CHECK_DEADLINE_MS.
          const int deadline = candidateDeadlineMs > 0 ? candidateDeadlineMs
                                                       : AssistantClient::limits().healthCheckDeadlineMs;
          return deadline > 0 ? deadline : AssistantClient::HEALTH_CHECK_DEADLINE_MS;
      }())
{
}

AssistantServerChoice::~AssistantServerChoice()
{
    cancelAndJoin();
}

AssistantServerChoice::Result AssistantServerChoice::run()
{
    Result result;
    for (const std::string& candidate : candidates_) {
        // Each candidate gets a fresh token, so a cut check leaves no tripped token behind for the
        // next one.
        const auto attempt = std::make_shared<SocketCancel>();
        {
            // The check of cancelled_ and the install of current_ share one lock, so a concurrent
            // cancel() either finds this attempt to cut or stops the loop here.
            std::lock_guard<std::mutex> lock(mutex_);
            if (cancelled_)
                break;
            current_ = attempt;
        }
        AssistantClient::Options options;
        options.connectTimeout = AssistantClient::HEALTH_CHECK_CONNECT_TIMEOUT;
        options.readTimeout = AssistantClient::HEALTH_CHECK_READ_TIMEOUT;
        options.maxBodyBytes = MAX_REPLY_BYTES;
        options.deadlineMs = candidateDeadlineMs_;
        options.cancel = attempt;
        const AssistantClient::Reply reply = AssistantClient::get(candidate, AssistantClient::HEALTH_CHECK_PATH, options);
        {
            // After the request, cancelled_ wins over the reply: a cancel during the request ends
            // the loop even if a 200 arrived.
            std::lock_guard<std::mutex> lock(mutex_);
            current_.reset();
            if (cancelled_)
                break;
        }
        if (reply.arrived && reply.status == 200) {
            result.answered = true;
            result.chosen = QString::fromStdString(candidate);
            spdlog::info("HttpCliet::requestServerSelect() 服务连接成功 {}", candidate);
            return result;
        }
        if (reply.timedOut)
            spdlog::warn("HttpCliet::requestServerSelect() {}毫秒内未完成 {}", candidateDeadlineMs_, candidate);
        spdlog::warn("HttpCliet::requestServerSelect() 服务连接失败 {}", candidate);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        result.cancelled = cancelled_;
    }
    if (result.cancelled)
        spdlog::info("HttpCliet::requestServerSelect() 服务选择已取消");
    else
        spdlog::error("HttpCliet::requestServerSelect() 服务连接失败");
    return result;
}

void AssistantServerChoice::start(std::function<void(const Result&)> done)
{
    // A second start() does nothing while the thread is still unjoined, so `done` is queued at
    // most once per object.
    if (thread_.joinable())
        return;
    thread_ = std::thread([this, done = std::move(done)] {
        const Result result = run();
        QCoreApplication* app = QCoreApplication::instance();
        if (dropped_ || !app || !done)
            return;
        QMetaObject::invokeMethod(app, [done, result] { done(result); });
    });
}

void AssistantServerChoice::cancel()
{
    // dropped_ is atomic because the worker reads it without the mutex after run() returns.
    dropped_ = true;
    std::shared_ptr<SocketCancel> current;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
        // The attempt is copied under the lock and cut after it is released; the copy keeps it
        // alive even if the worker resets current_ meanwhile.
        current = current_;
    }
    if (current)
        current->cancel();
}

void AssistantServerChoice::cancelAndJoin()
{
    // Once the check is cut, the join waits only for the worker to unwind.
    cancel();
    if (thread_.joinable())
        thread_.join();
}
