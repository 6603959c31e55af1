/*
 * Runs one streamed GET on a worker thread and routes its effects to the GUI thread. run feeds
 * each network chunk through an AnswerRecordFramer, clips the running total at maxAnswerBytes, and
 * passes completed records to deliver. deliver gathers them in the shared Inbox and keeps at most
 * one flush queued, delayed so flushes are at least batchIntervalMs apart. The end-of-answer
 * handlers go through postAfterRecords, which flushes first. stop and cancelAndJoin talk to the
 * worker only through atomic flags, the cancel and the condition variable, and each queued call
 * holds its own shared_ptr to the Inbox.
 */
#include "ui/assistant/AssistantAnswerStream.h"

#include "ui/assistant/AnswerRecordFramer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>

// ---- the stream ------------------------------------------------------------------

// Records on their way to the GUI thread. At most one delivery is queued at a
// time; records that arrive meanwhile join it.
struct AssistantAnswerStream::Inbox
{
    std::mutex mutex;
    std::vector<std::string> records;
    bool scheduled = false;
    std::chrono::steady_clock::time_point lastDelivery;
    std::function<void(const std::vector<std::string>&)> handler;

    // GUI thread.
    void flush()
    {
        std::vector<std::string> taken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Taking the whole vector under the lock empties the inbox; the handler then runs
            // outside the lock, so a slow GUI handler never blocks deliver on the worker.
            taken.swap(records);
            // Clearing this lets the next deliver queue a fresh flush.
            scheduled = false;
            lastDelivery = std::chrono::steady_clock::now();
        }
        if (!taken.empty() && handler)
            handler(taken);
    }
};

AssistantAnswerStream::AssistantAnswerStream(Request request, Handlers handlers)
    : request_(std::move(request)),
      handlers_(std::move(handlers)),
      cancel_(std::make_shared<AssistantClient::Cancel>()),
      inbox_(std::make_shared<Inbox>())
{
    // Copied into the inbox so flush never reaches back into this object.
    inbox_->handler = handlers_.records;
    client_ = AssistantClient::makeClient(request_.baseUrl, request_.connectTimeout, request_.readTimeout);
    if (client_) {
        client_->set_write_timeout(request_.writeTimeout, 0);
        cancel_->watch(*client_);
    } else {
        spdlog::error("TaskAgentDialog::sendUserMessage() 服务地址无效 {}", request_.baseUrl);
    }
}

AssistantAnswerStream::~AssistantAnswerStream()
{
    cancelAndJoin();
}

void AssistantAnswerStream::start()
{
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

void AssistantAnswerStream::stop()
{
    // Only the first stop cancels; later calls return at once.
    if (stopped_.exchange(true))
        return;
    cancel_->cancel();
}

void AssistantAnswerStream::cancelAndJoin()
{
    if (!thread_.joinable())
        return;
    {
        // Setting the flag under the wait mutex keeps the worker's wait_for from missing it
        // between its predicate check and going to sleep.
        std::lock_guard<std::mutex> lock(waitMutex_);
        cancelled_.store(true);
    }
    waitCondition_.notify_all();
    stopped_.store(true);
    cancel_->cancel();
    thread_.join();
}

void AssistantAnswerStream::post(std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !call)
        return;
    QMetaObject::invokeMethod(app, std::move(call));
}

void AssistantAnswerStream::deliver(std::vector<std::string>&& records)
{
    std::chrono::steady_clock::duration wait{};
    {
        std::lock_guard<std::mutex> lock(inbox_->mutex);
        for (std::string& record : records)
            inbox_->records.push_back(std::move(record));
        // A flush is already queued; these records ride along with it.
        if (inbox_->scheduled)
            return;
        inbox_->scheduled = true;
        // Example: with a 250 ms interval and the last flush 100 ms ago, the flush is put off by
        // 150 ms; after a longer gap it runs at once.
        const auto since = std::chrono::steady_clock::now() - inbox_->lastDelivery;
        const auto interval = std::chrono::milliseconds(request_.batchIntervalMs);
        if (since < interval)
            wait = interval - since;
    }
    const int waitMs =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count());
    std::shared_ptr<Inbox> inbox = inbox_;
    // The timer is started inside the queued call, so it is created on the application object's
    // thread.
    post([inbox, waitMs] {
        if (waitMs <= 0)
            inbox->flush();
        else
            QTimer::singleShot(waitMs, QCoreApplication::instance(), [inbox] { inbox->flush(); });
    });
}

void AssistantAnswerStream::postAfterRecords(std::function<void()> then)
{
    std::shared_ptr<Inbox> inbox = inbox_;
    post([inbox, then] {
        // Flushing first puts every record delivered so far ahead of the handler.
        inbox->flush();
        if (then)
            then();
    });
}

void AssistantAnswerStream::noteStopped()
{
    if (!stopLogged_.exchange(true))
        spdlog::warn("TaskAgentDialog::requestAgentAnswer() 已经被停止了，结束。");
}

void AssistantAnswerStream::run()
{
    spdlog::info("TaskAgentDialog::sendUserMessage() thread http begin");
    bool ok = false;
    bool cut = false;
    if (client_ && !stopped_.load()) {
        AnswerRecordFramer framer(request_.maxRecordBytes);
        std::size_t total = 0;
        const httplib::Headers headers = {{"Accept", "application/stream+json"}};
        auto result = client_->Get(
            request_.target, headers,
            // Only a 200 answer carries records; any other status ends the
            // transfer here and counts as failed.
            [](const httplib::Response& response) { return response.status == 200; },
            [&](const char* data, size_t length) {
                // Returning false makes the client abort the transfer at this chunk.
                if (stopped_.load()) {
                    noteStopped();
                    return false;
                }
                std::size_t take = length;
                // Example: with a 4 MiB limit, 10 bytes to spare and a 100-byte chunk, only 10
                // bytes are fed; total never passes the limit, so the subtraction cannot wrap.
                if (total + length > request_.maxAnswerBytes) {
                    take = request_.maxAnswerBytes - total;
                    cut = true;
                }
                total += take;
                std::vector<std::string> records;
                framer.feed(data, take, records);
                if (!records.empty())
                    deliver(std::move(records));
                // The bytes up to the limit were already framed and delivered before the transfer
                // is ended.
                if (cut) {
                    spdlog::warn("TaskAgentDialog::requestAgentAnswer() 回答超过{}字节，已截断", request_.maxAnswerBytes);
                    return false;
                }
                return true;
            });
        ok = result && result->status == 200;
        if (!stopped_.load() && !cut) {
            // A record that the end of the stream cut short.
            std::vector<std::string> rest;
            framer.finish(rest);
            if (!rest.empty())
                deliver(std::move(rest));
        }
    }

    // A stop takes precedence, so a stopped answer reports neither a cut nor a failure.
    if (stopped_.load()) {
        noteStopped();
    } else if (cut) {
        postAfterRecords(handlers_.cut);
    } else if (!ok) {
        spdlog::error("TaskAgentDialog::sendUserMessage() thread http error");
        postAfterRecords(handlers_.failed);
    }
    postAfterRecords(handlers_.finished);

    {
        std::unique_lock<std::mutex> lock(waitMutex_);
        // Waits up to a second before the settle; cancelAndJoin ends the wait early.
        waitCondition_.wait_for(lock, std::chrono::seconds(1), [this] { return cancelled_.load(); });
    }
    post(handlers_.settled);
    spdlog::info("TaskAgentDialog::sendUserMessage() thread http end");
    done_.store(true);
}
