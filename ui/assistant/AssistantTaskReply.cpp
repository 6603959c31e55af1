/*
 * Runs the task check for one conversation and, when it reports code 1, the task fetch, both on
 * one worker, then optionally reads the fetched body into an AssistantTaskPlan there too. One
 * Cancel token is handed to every request; cancel() only trips it, so the worker still queues a
 * Result, reset to a default one. The result reaches the application object's thread through
 * invokeMethod, and the destructor cancels and joins. checkTask and fetchTask are static and take
 * everything as arguments.
 */
#include "ui/assistant/AssistantTaskReply.h"

#include "app/util/LogText.h"
#include "app/util/NJsonUtil.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

using nlohmann::json;

namespace
{
// Server text as the log may carry it: cut short, control characters escaped.
std::string logged(const std::string& text)
{
    return LogText::clipUtf8(text);
}

AssistantClient::Options optionsOf(const AssistantTaskReply::Request& request,
                                   const std::shared_ptr<AssistantClient::Cancel>& cancel)
{
    // Both requests use the same timeouts, deadline, size limit and cancel token from the request.
    AssistantClient::Options options;
    options.connectTimeout = request.connectTimeout;
    options.readTimeout = request.readTimeout;
    options.deadlineMs = request.deadlineMs;
    options.maxBodyBytes = request.maxReplyBytes;
    options.cancel = cancel;
    return options;
}

// `what` names the step in the log; a reply can log both lines.
void noteLimits(const char* what, const AssistantClient::Reply& reply, std::size_t maxBytes, int deadlineMs)
{
    if (reply.tooLarge)
        spdlog::warn("TaskAgentDialog::{}() 回复超过{}字节，已放弃", what, maxBytes);
    if (reply.timedOut)
        spdlog::warn("TaskAgentDialog::{}() {}毫秒内未完成，已放弃", what, deadlineMs);
}
}

AssistantTaskReply::AssistantTaskReply(Request request, std::function<void(const Result&)> done)
    : request_(std::move(request)), done_(std::move(done)), cancel_(std::make_shared<AssistantClient::Cancel>())
{
}

AssistantTaskReply::~AssistantTaskReply()
{
    cancelAndJoin();
}

void AssistantTaskReply::start()
{
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

void AssistantTaskReply::cancel()
{
    cancel_->cancel();
}

void AssistantTaskReply::cancelAndJoin()
{
    cancel_->cancel();
    if (thread_.joinable())
        thread_.join();
}

bool AssistantTaskReply::checkTask(const Request& request, const std::shared_ptr<AssistantClient::Cancel>& cancel,
                                   int& code, QString& prompt)
{
    spdlog::info("TaskAgentDialog::getTaskId() thread begin");
    const AssistantClient::Reply reply = AssistantClient::get(
        request.baseUrl, AssistantClient::taskCheckTarget(request.conversationId), optionsOf(request, cancel));
    noteLimits("getTaskId", reply, request.maxReplyBytes, request.deadlineMs);
    // With no reply or a status other than 200, the check fails and `code` and `prompt` keep the
    // caller's values.
    if (!reply.arrived || reply.status != 200) {
        spdlog::error("TaskAgentDialog::getTaskIdRequest() 网络失败");
        return false;
    }
    spdlog::info("TaskAgentDialog::getTaskId() {}", logged(reply.body));
    json root;
    if (!NJsonUtil::parse(root, reply.body)) {
        spdlog::info("TaskAgentDialog::getTaskId() json parse failed");
        return false;
    }
    if (!root.is_object())
        return false;
    const auto status = root.find("code");
    // The top-level value must be an object whose "code" is a number equal to 200; a string "200"
    // fails the check.
    if (status == root.end() || !status->is_number() || *status != 200)
        return false;
    const auto data = root.find("data");
    const json none;
    // A missing or non-object "data" is read as a null value, and the check still counts as read.
    const json& dataValue = (data != root.end() && data->is_object()) ? *data : none;
    code = NJsonUtil::getFieldInt(dataValue, "code", 0);
    prompt = NJsonUtil::getFieldQString(dataValue, "prompt", QString());
    spdlog::info("TaskAgentDialog::getTaskId() end");
    return true;
}

bool AssistantTaskReply::fetchTask(const Request& request, const std::shared_ptr<AssistantClient::Cancel>& cancel,
                                   std::string& body)
{
    AssistantClient::Reply reply = AssistantClient::get(
        request.baseUrl, AssistantClient::taskFetchTarget(request.conversationId), optionsOf(request, cancel));
    noteLimits("createTask", reply, request.maxReplyBytes, request.deadlineMs);
    if (reply.arrived && reply.status == 200) {
        spdlog::info("TaskAgentDialog::getTaskId() {}", logged(reply.body));
        // The body is moved out of the reply rather than copied.
        body = std::move(reply.body);
        spdlog::info("TaskAgentDialog::createTask() end");
        return true;
    }
    spdlog::warn("TaskAgentDialog::createTask() 网络请求失败");
    return false;
}

void AssistantTaskReply::run()
{
    Result result;
    result.checked = checkTask(request_, cancel_, result.code, result.prompt);
    // The fetch runs only after a read check with data code 1 and no cancel; with code 0 the
    // result is queued with checked true and fetched false.
    if (result.checked && result.code == 1 && !cancel_->isCancelled())
        result.fetched = fetchTask(request_, cancel_, result.body);
    if (result.fetched && request_.planOf && !cancel_->isCancelled()) {
        // The plan is read on the worker, and the body is then swapped with an empty string so its
        // memory is released, not kept beside the plan.
        result.plan = request_.planOf(result.body);
        std::string().swap(result.body);
    }
    if (cancel_->isCancelled())
        result = Result();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !done_)
        return;
    // `done` is copied into the queued call, so it does not refer to this object, which may be
    // gone when the call runs.
    auto done = done_;
    QMetaObject::invokeMethod(app, [done, result = std::move(result)] { done(result); });
}
