#include "bridge/WebSocketMessageProcessor.h"

#include "bridge/BridgeLog.h"
#include "bridge/WebSocketCommands.h"
#include "bridge/WebSocketServer.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

#include <spdlog/spdlog.h>

namespace
{
const char* const LOG_TIME_FORMAT = "yyyy-MM-dd HH:mm:ss";
const QString LOG_SEPARATOR = QStringLiteral("：");

bool isValid(const QWebSocket* client)
{
    return client && client->isValid();
}
}

WebSocketMessageProcessor* WebSocketMessageProcessor::instance = nullptr;

WebSocketMessageProcessor* WebSocketMessageProcessor::getInstance()
{
    if (!instance)
        instance = new WebSocketMessageProcessor();
    return instance;
}

WebSocketMessageProcessor::WebSocketMessageProcessor()
{
    outboxTimer.setSingleShot(true);
    connect(&outboxTimer, &QTimer::timeout, this, &WebSocketMessageProcessor::sendNextUnsent);
    qDebug() << "WebSocketMessageProcessor instance created";
}

WebSocketMessageProcessor::~WebSocketMessageProcessor()
{
    qDebug() << "WebSocketMessageProcessor instance destroyed";
}

bool WebSocketMessageProcessor::sendMessage(QWebSocket* client, const QString& message)
{
    if (!isValid(client))
        return false;
    client->sendTextMessage(message);
    return true;
}

bool WebSocketMessageProcessor::draining() const
{
    return outboxTimer.isActive();
}

int WebSocketMessageProcessor::sendMessageToAll(const QString& message)
{
    const QList<QWebSocket*> clients = WebSocketServer::getInstance()->getClients();
    if (clients.isEmpty() || !unsentMessages.isEmpty()) {
        unsentMessages.append(message);
        // With a client connected the outbox is delivered to it; start that
        // when no delivery runs (its client went away).
        if (!clients.isEmpty() && !draining())
            outboxTimer.start(outboxIntervalMs);
        return 0;
    }
    int sent = 0;
    for (QWebSocket* client : clients) {
        if (sendMessage(client, message))
            ++sent;
        spdlog::info("发送ws消息：{}", BridgeLog::clip(message).toStdString());
    }
    return sent;
}

bool WebSocketMessageProcessor::existValidClient() const
{
    const QList<QWebSocket*> clients = WebSocketServer::getInstance()->getClients();
    for (const QWebSocket* client : clients)
        if (isValid(client))
            return true;
    return false;
}

void WebSocketMessageProcessor::clientConnected(QWebSocket* client)
{
    if (unsentMessages.isEmpty() || (draining() && isValid(outboxTarget)))
        return;
    outboxTarget = client;
    outboxTimer.start(outboxIntervalMs);
}

void WebSocketMessageProcessor::sendNextUnsent()
{
    if (unsentMessages.isEmpty())
        return;
    if (!isValid(outboxTarget)) {
        // The client went away during the delivery: go on with the latest
        // client still connected; with none the messages keep waiting.
        outboxTarget = nullptr;
        const QList<QWebSocket*> clients = WebSocketServer::getInstance()->getClients();
        for (auto it = clients.crbegin(); it != clients.crend(); ++it) {
            if (isValid(*it)) {
                outboxTarget = *it;
                break;
            }
        }
        if (!outboxTarget)
            return;
    }
    const QString message = unsentMessages.takeFirst();
    sendMessage(outboxTarget, message);
    spdlog::info("从未发送消息队列取出消息并发送：{}", BridgeLog::clip(message).toStdString());
    if (!unsentMessages.isEmpty())
        outboxTimer.start(outboxIntervalMs);
}

void WebSocketMessageProcessor::processMessage(QWebSocket* client, const QString& message)
{
    if (!isValid(client)) {
        qDebug() << "Invalid client or client is not valid";
        return;
    }
    if (message == QLatin1String("ping")) {
        client->sendTextMessage(QStringLiteral("pong"));
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
    if (object.value(QStringLiteral("cmd")).toString() == LOG) {
        const QJsonObject data = object.value(QStringLiteral("data")).toObject();
        QString flowId = data.value(QStringLiteral("flowId")).toString();
        QString log = QDateTime::currentDateTime().toString(QLatin1String(LOG_TIME_FORMAT)) + LOG_SEPARATOR
                      + data.value(QStringLiteral("msg")).toString();
        emit receiveLog(flowId, log);
    }
}
