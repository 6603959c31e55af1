/*
 * Posts a handbook id to the handbook server's function list path on one worker and turns the JSON
 * reply into a Result holding an outcome and the function names. fetch() is static and does the
 * blocking exchange; a SocketCancel watches the client so that cancel() or expire() cuts it at
 * once. cancel() also sets dropped_ so run() queues nothing, while expire() only cuts the request,
 * so the caller still gets a failed Result. The destructor cancels and joins.
 */
#include "ui/assistant/HandbookFunctionFetch.h"

#include "app/util/LogText.h"
#include "app/util/NJsonUtil.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

const char* const HandbookFunctionFetch::FUNCTION_LIST_PATH = "/system/findFunctionBySystem";

namespace
{
const char* const JSON_TYPE = "application/json";
}

HandbookFunctionFetch::HandbookFunctionFetch(std::string baseUrl, int handbookId,
                                             std::function<void(const Result&)> done)
    : baseUrl_(std::move(baseUrl)), handbookId_(handbookId), done_(std::move(done))
{
}

HandbookFunctionFetch::~HandbookFunctionFetch()
{
    cancelAndJoin();
}

void HandbookFunctionFetch::start()
{
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

void HandbookFunctionFetch::cancel()
{
    dropped_ = true;
    cancel_->cancel();
}

void HandbookFunctionFetch::cancelAndJoin()
{
    cancel();
    if (thread_.joinable())
        thread_.join();
}

void HandbookFunctionFetch::expire()
{
    cancel_->cancel();
}

HandbookFunctionFetch::Result HandbookFunctionFetch::fetch(const std::string& baseUrl, int handbookId,
                                                           const std::shared_ptr<SocketCancel>& cancel)
{
    Result result;
    httplib::Request request;
    request.method = "POST";
    request.path = FUNCTION_LIST_PATH;
    // The content type goes both in the header list and as the body's type,
    // as the server has always received it: the header comes twice.
    request.headers = httplib::Headers{{"Content-Type", JSON_TYPE}, {"Content-Type", JSON_TYPE}};
    // The body is a JSON object with the handbook id as "id", e.g. {"id":12}.
    request.body = nlohmann::json{{"id", handbookId}}.dump();
    int status = 0;
    std::string body;
    bool tooLarge = false;
    // The status is taken when the headers arrive, before any body chunk; returning true lets the
    // transfer continue.
    request.response_handler = [&status](const httplib::Response& response) {
        status = response.status;
        return true;
    };
    request.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t) {
        // A chunk that would take the held body past MAX_REPLY_BYTES aborts the transfer, and none
        // of that chunk is kept.
        if (body.size() + length > MAX_REPLY_BYTES) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    };

    bool arrived = false;
    // An already cancelled fetch never connects.
    if (!cancel->isCancelled()) {
        try {
            httplib::Client client(baseUrl);
            client.set_connection_timeout(CONNECT_TIMEOUT, 0);
            client.set_read_timeout(READ_TIMEOUT, 0);
            client.set_write_timeout(WRITE_TIMEOUT, 0);
            // The client is watched before sending, so a cancel while connecting closes it;
            // release() ends the watch after send returns.
            cancel->watch(client);
            // Checked again after watch(), since a cancel between the first check and watch()
            // would not reach this client.
            if (!cancel->isCancelled()) {
                httplib::Response response;
                httplib::Error error = httplib::Error::Success;
                arrived = client.send(request, response, error);
                // When the response handler never ran, the status comes from the response object.
                if (!status)
                    status = response.status;
            }
            cancel->release();
        } catch (const std::exception&) {
            arrived = false; // an address the client cannot use
        }
    }
    if (tooLarge)
        spdlog::warn("HandbookDialog::openHandbook() 回复超过{}字节，已放弃", MAX_REPLY_BYTES);
    // Any failure returns the Result as default-constructed, with no names.
    if (!arrived || tooLarge || cancel->isCancelled() || status != 200) {
        spdlog::warn("HandbookDialog::openHandbook() 获取系统功能列表网络失败");
        return result;
    }

    spdlog::warn("{}", LogText::clipUtf8(body));
    // From here on, a reply whose shape does not fit is Refused.
    result.outcome = Outcome::Refused;
    nlohmann::json reply;
    if (!NJsonUtil::parse(reply, body) || !reply.is_object()) {
        spdlog::warn("获取系统功能列表失败");
        return result;
    }
    const auto code = reply.find("code");
    if (code == reply.end() || !code->is_number() || *code != nlohmann::json(200)) {
        spdlog::warn("获取系统功能列表失败");
        return result;
    }
    const auto data = reply.find("data");
    // A missing, null or empty-object "data" is Empty; an empty array goes on to Functions with no
    // names.
    if (data == reply.end() || data->is_null() || (data->is_object() && data->empty())) {
        result.outcome = Outcome::Empty;
        return result;
    }
    if (!data->is_array()) {
        spdlog::warn("获取系统功能列表失败");
        return result;
    }
    result.outcome = Outcome::Functions;
    result.names.reserve(static_cast<int>(data->size()));
    for (const nlohmann::json& element : *data)
        result.names << NJsonUtil::getFieldQString(element, "name", QString());
    return result;
}

void HandbookFunctionFetch::run()
{
    Result result = fetch(baseUrl_, handbookId_, cancel_);
    QCoreApplication* app = QCoreApplication::instance();
    // Only cancel() sets dropped_; an expired fetch still queues its failed result.
    if (dropped_ || !app || !done_)
        return;
    // `done` is copied into the queued call, so the call does not refer to this object.
    auto done = done_;
    QMetaObject::invokeMethod(app, [done, result = std::move(result)] { done(result); });
}
