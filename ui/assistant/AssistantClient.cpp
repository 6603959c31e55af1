/*
 * Keeps the process-wide limits behind one mutex, builds request targets, and performs single
 * GETs. makeClient configures an httplib client that sends targets unchanged. get builds one such
 * client per call and ties it to a Cancel. It optionally starts a watchdog thread that fires the
 * cancel at the deadline, and collects the body into a string under maxBodyBytes. The outcome
 * becomes a Reply whose arrived flag is set only when the response finished without a cancel or an
 * overflow.
 */
#include "ui/assistant/AssistantClient.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

const char* const AssistantClient::HEALTH_CHECK_PATH = "/ai/healthCkeck";
const char* const AssistantClient::STREAM_PATH = "/ai/stream";
const char* const AssistantClient::TASK_CHECK_PATH = "/ai/getTaskIdf";
const char* const AssistantClient::TASK_FETCH_PATH = "/ai/createTask";

namespace
{
std::mutex g_limitsMutex;
// Guarded by g_limitsMutex; limits() returns a copy, so a caller sees one consistent set.
AssistantClient::Limits g_limits;
}

AssistantClient::Limits AssistantClient::limits()
{
    std::lock_guard<std::mutex> lock(g_limitsMutex);
    return g_limits;
}

void AssistantClient::setLimits(const Limits& limits)
{
    std::lock_guard<std::mutex> lock(g_limitsMutex);
    g_limits = limits;
}

int AssistantClient::readTimeout()
{
    return limits().readTimeout;
}

void AssistantClient::setReadTimeout(int seconds)
{
    std::lock_guard<std::mutex> lock(g_limitsMutex);
    // Zero or a negative value restores READ_TIMEOUT.
    g_limits.readTimeout = seconds > 0 ? seconds : READ_TIMEOUT;
}

// ---- targets --------------------------------------------------------------------

std::string AssistantClient::encodeQueryValue(const std::string& utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Each byte becomes at most three characters.
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')
                                || b == '-' || b == '.' || b == '_' || b == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            // Example: a space (0x20) becomes %20, the high nibble first and then the low one.
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        }
    }
    return out;
}

std::string AssistantClient::streamTarget(const std::string& userId, const std::string& conversationId,
                                          const std::string& question)
{
    // Only the question is encoded; the two ids go in as given.
    return std::string(STREAM_PATH) + "?userId=" + userId + "&conversationId=" + conversationId
           + "&query=" + encodeQueryValue(question);
}

std::string AssistantClient::taskCheckTarget(const std::string& conversationId)
{
    return std::string(TASK_CHECK_PATH) + "?conversationId=" + conversationId;
}

std::string AssistantClient::taskFetchTarget(const std::string& conversationId)
{
    return std::string(TASK_FETCH_PATH) + "?conversationId=" + conversationId;
}

// ---- requests -------------------------------------------------------------------

std::unique_ptr<httplib::Client> AssistantClient::makeClient(const std::string& baseUrl, int connectTimeout,
                                                             int readTimeout)
{
    std::unique_ptr<httplib::Client> client;
    try {
        client = std::make_unique<httplib::Client>(baseUrl);
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!client->is_valid())
        return nullptr;
    client->set_connection_timeout(connectTimeout, 0);
    client->set_read_timeout(readTimeout, 0);
    // The write time-out is always the constant here; the stream sets its own afterwards.
    client->set_write_timeout(WRITE_TIMEOUT, 0);
    // The target is encoded already; send it byte for byte.
    client->set_url_encode(false);
    return client;
}

AssistantClient::Reply AssistantClient::get(const std::string& baseUrl, const std::string& target,
                                            int connectTimeout, int readTimeout)
{
    Options options;
    options.connectTimeout = connectTimeout;
    options.readTimeout = readTimeout;
    return get(baseUrl, target, options);
}

AssistantClient::Reply AssistantClient::get(const std::string& baseUrl, const std::string& target,
                                            const Options& options)
{
    Reply reply;
    std::unique_ptr<httplib::Client> client = makeClient(baseUrl, options.connectTimeout, options.readTimeout);
    if (!client)
        return reply;
    // Without a caller's cancel, a private one still lets the watchdog cut the request.
    const std::shared_ptr<Cancel> cancel = options.cancel ? options.cancel : std::make_shared<Cancel>();
    cancel->watch(*client);
    // A cancel that fired before the request gives an empty Reply and no request at all.
    if (cancel->isCancelled())
        return reply;

    // The deadline covers the whole request: connecting, waiting and reading.
    std::mutex deadlineMutex;
    std::condition_variable deadlineCondition;
    bool ended = false;
    bool timedOut = false;
    std::thread watchdog;
    if (options.deadlineMs > 0) {
        watchdog = std::thread([&] {
            std::unique_lock<std::mutex> lock(deadlineMutex);
            // wait_for returns false only if the deadline passes with ended still false; the
            // cancel then cuts the request.
            if (!deadlineCondition.wait_for(lock, std::chrono::milliseconds(options.deadlineMs),
                                            [&] { return ended; })) {
                timedOut = true;
                cancel->cancel();
            }
        });
    }

    int status = 0;
    std::string body;
    bool tooLarge = false;
    auto result = client->Get(
        target, httplib::Headers(),
        [&status](const httplib::Response& response) {
            status = response.status;
            return true;
        },
        [&](const char* data, size_t length) {
            // Checked before appending, so the body never exceeds maxBodyBytes.
            if (body.size() + length > options.maxBodyBytes) {
                tooLarge = true;
                return false;
            }
            body.append(data, length);
            return true;
        });

    if (watchdog.joinable()) {
        {
            std::lock_guard<std::mutex> lock(deadlineMutex);
            ended = true;
        }
        deadlineCondition.notify_all();
        // Joined before timedOut is read, since the watchdog writes it.
        watchdog.join();
    }
    reply.timedOut = timedOut;
    reply.tooLarge = tooLarge;
    // Each of these three cases returns with arrived false; timedOut and tooLarge are already
    // filled in.
    if (!result || tooLarge || cancel->isCancelled())
        return reply;
    reply.arrived = true;
    // Prefers the status seen by the response handler, falling back to the result's when that is
    // zero.
    reply.status = status ? status : result->status;
    reply.body = std::move(body);
    return reply;
}
