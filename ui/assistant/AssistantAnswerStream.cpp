#include "ui/assistant/AssistantAnswerStream.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <exception>

AssistantAnswerStream::AssistantAnswerStream(Request request, Handlers handlers)
    : request_(std::move(request)), handlers_(std::move(handlers))
{
    try {
        client_ = std::make_unique<httplib::Client>(request_.baseUrl);
    } catch (const std::exception& e) {
        spdlog::error("TaskAgentDialog::sendUserMessage() 服务地址无效 {} {}", request_.baseUrl, e.what());
        client_.reset();
    }
    if (client_) {
        client_->set_connection_timeout(request_.connectTimeout, 0);
        client_->set_read_timeout(request_.readTimeout, 0);
        client_->set_write_timeout(request_.writeTimeout, 0);
        // The target is encoded already; it goes out byte for byte.
        client_->set_url_encode(false);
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
    if (stopped_.exchange(true))
        return;
    if (thread_.joinable() && !aborter_.joinable())
        aborter_ = std::thread([this] { abortTransfer(); });
}

void AssistantAnswerStream::abortTransfer()
{
    std::lock_guard<std::mutex> lock(clientMutex_);
    if (client_)
        client_->stop();
}

void AssistantAnswerStream::cancelAndJoin()
{
    if (aborter_.joinable())
        aborter_.join();
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(waitMutex_);
        cancelled_.store(true);
    }
    waitCondition_.notify_all();
    stopped_.store(true);
    // A stop that lands while the connection is still being made finds no
    // socket to shut; repeat it until the worker has noticed.
    while (!done_.load()) {
        abortTransfer();
        std::unique_lock<std::mutex> lock(waitMutex_);
        waitCondition_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_.load(); });
    }
    thread_.join();
}

void AssistantAnswerStream::post(std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !call)
        return;
    QMetaObject::invokeMethod(app, std::move(call));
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
    if (client_ && client_->is_valid() && !stopped_.load()) {
        const httplib::Headers headers = {{"Accept", "application/stream+json"}};
        auto result = client_->Get(
            request_.target, headers,
            // Only a 200 answer carries pieces; any other status ends the
            // transfer here and counts as failed.
            [](const httplib::Response& response) { return response.status == 200; },
            [this](const char* data, size_t length) {
                if (stopped_.load()) {
                    noteStopped();
                    return false;
                }
                auto handler = handlers_.piece;
                std::string piece(data, length);
                post([handler, piece] {
                    if (handler)
                        handler(piece);
                });
                return true;
            });
        ok = result && result->status == 200;
    }

    if (stopped_.load()) {
        noteStopped();
    } else if (!ok) {
        spdlog::error("TaskAgentDialog::sendUserMessage() thread http error");
        post(handlers_.failed);
    }
    post(handlers_.finished);

    {
        std::unique_lock<std::mutex> lock(waitMutex_);
        waitCondition_.wait_for(lock, std::chrono::seconds(1), [this] { return cancelled_.load(); });
    }
    post(handlers_.settled);
    spdlog::info("TaskAgentDialog::sendUserMessage() thread http end");
    {
        std::lock_guard<std::mutex> lock(waitMutex_);
        done_.store(true);
    }
    waitCondition_.notify_all();
}
