#include "ui/assistant/AssistantClient.h"

#include <httplib.h>

#include <atomic>
#include <exception>
#include <memory>

const char* const AssistantClient::HEALTH_CHECK_PATH = "/ai/healthCkeck";
const char* const AssistantClient::STREAM_PATH = "/ai/stream";
const char* const AssistantClient::TASK_CHECK_PATH = "/ai/getTaskIdf";
const char* const AssistantClient::TASK_FETCH_PATH = "/ai/createTask";

namespace
{
std::atomic<int> g_readTimeout{AssistantClient::READ_TIMEOUT};
}

int AssistantClient::readTimeout()
{
    return g_readTimeout.load();
}

void AssistantClient::setReadTimeout(int seconds)
{
    g_readTimeout.store(seconds > 0 ? seconds : READ_TIMEOUT);
}

std::string AssistantClient::encodeQueryValue(const std::string& utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')
                                || b == '-' || b == '.' || b == '_' || b == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        }
    }
    return out;
}

std::string AssistantClient::streamTarget(const std::string& userId, const std::string& conversationId,
                                          const std::string& question)
{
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

AssistantClient::Reply AssistantClient::get(const std::string& baseUrl, const std::string& target,
                                            int connectTimeout, int readTimeout)
{
    Reply reply;
    std::unique_ptr<httplib::Client> client;
    try {
        client = std::make_unique<httplib::Client>(baseUrl);
    } catch (const std::exception&) {
        return reply;
    }
    if (!client->is_valid())
        return reply;
    client->set_connection_timeout(connectTimeout, 0);
    client->set_read_timeout(readTimeout, 0);
    client->set_write_timeout(WRITE_TIMEOUT, 0);
    // The target is encoded already; send it byte for byte.
    client->set_url_encode(false);
    auto result = client->Get(target);
    if (!result)
        return reply;
    reply.arrived = true;
    reply.status = result->status;
    reply.body = result->body;
    return reply;
}
