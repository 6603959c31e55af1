#include "bridge/WebSocketMessageProcessor.h"

#include "bridge/BridgeLog.h"
#include "bridge/WebSocketCommands.h"
#include "bridge/WebSocketServer.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QWebSocket>

#include <spdlog/spdlog.h>

namespace
{
const char* const LOG_TIME_FORMAT = "yyyy-MM-dd HH:mm:ss";
const QString LOG_SEPARATOR = QStringLiteral("：");

// Each client gets a serial number when it connects (never reused, unlike
// an address).
const char* const CLIENT_SERIAL_PROPERTY = "velmoraClientSerial";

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
    // A client that does not read what it is sent is let go rather than
    // buffered for without end.
    if (WebSocketServer::getInstance()->closeIfBacklogged(client))
        return false;
    client->sendTextMessage(message);
    return true;
}

bool WebSocketMessageProcessor::draining() const
{
    return outboxTimer.isActive();
}

quint64 WebSocketMessageProcessor::clientSerial(const QWebSocket* client)
{
    return client ? client->property(CLIENT_SERIAL_PROPERTY).toULongLong() : 0;
}

QList<QString> WebSocketMessageProcessor::getUnsentMessages() const
{
    QList<QString> messages;
    for (const Unsent& unsent : unsentMessages)
        messages.append(unsent.message);
    return messages;
}

QWebSocket* WebSocketMessageProcessor::outboxClient()
{
    if (isValid(outboxTarget))
        return outboxTarget;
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
    return outboxTarget;
}

int WebSocketMessageProcessor::sendMessageToAll(const QString& message, const QString& flowId)
{
    const QList<QWebSocket*> clients = WebSocketServer::getInstance()->getClients();
    if (clients.isEmpty()) {
        unsentMessages.append({message, {}, flowId});
        return 0;
    }

    // While the outbox is being delivered, its client gets this message
    // after the queued ones; every other client gets it now.
    QWebSocket* queuedFor = nullptr;
    if (!unsentMessages.isEmpty()) {
        queuedFor = outboxClient();
        if (queuedFor && !draining())
            outboxTimer.start(outboxIntervalMs);
    }

    Unsent unsent{message, {}, flowId};
    int sent = 0;
    for (QWebSocket* client : clients) {
        if (client == queuedFor) {
            ++sent;
        } else if (sendMessage(client, message)) {
            ++sent;
            unsent.reached.insert(clientSerial(client));
        }
        spdlog::info("发送ws消息：{}", BridgeLog::clip(message).toStdString());
    }
    if (queuedFor)
        unsentMessages.append(unsent);
    return sent;
}

QStringList WebSocketMessageProcessor::withdrawStarts(const QStringList& flowIds)
{
    QStringList unreached;
    for (auto it = unsentMessages.begin(); it != unsentMessages.end();) {
        if (it->flowId.isEmpty() || !flowIds.contains(it->flowId)) {
            ++it;
            continue;
        }
        spdlog::info("websocket outbox: start of flow {} withdrawn before it was sent", it->flowId.toStdString());
        if (it->reached.isEmpty() && !unreached.contains(it->flowId))
            unreached << it->flowId;
        it = unsentMessages.erase(it);
    }
    // A delivery under way goes on with what is left (or ends when nothing is).
    if (unsentMessages.isEmpty())
        outboxTimer.stop();
    return unreached;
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
    client->setProperty(CLIENT_SERIAL_PROPERTY, ++lastClientSerial);
    if (unsentMessages.isEmpty() || (draining() && isValid(outboxTarget)))
        return;
    outboxTarget = client;
    outboxTimer.start(outboxIntervalMs);
}

void WebSocketMessageProcessor::sendNextUnsent()
{
    while (!unsentMessages.isEmpty()) {
        QWebSocket* client = outboxClient();
        if (!client)
            return;
        const Unsent unsent = unsentMessages.takeFirst();
        // Broadcast during the delivery to a client that has gone since: the
        // client taking over got it already.
        if (unsent.reached.contains(clientSerial(client)))
            continue;
        sendMessage(client, unsent.message);
        spdlog::info("从未发送消息队列取出消息并发送：{}", BridgeLog::clip(unsent.message).toStdString());
        break;
    }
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
        sendMessage(client, QStringLiteral("pong"));
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
    if (object.value(QStringLiteral("cmd")).toString() == LOG) {
        const QJsonObject data = object.value(QStringLiteral("data")).toObject();
        QString flowId = data.value(QStringLiteral("flowId")).toString();
        QString log = QDateTime::currentDateTime().toString(QLatin1String(LOG_TIME_FORMAT)) + LOG_SEPARATOR
                      + data.value(QStringLiteral("msg")).toString();
        // Logged here once; the flow pages that hear the event do not log it
        // again (with thousands of pages that was a line per page).
        spdlog::info("log:{},{}", BridgeLog::clip(flowId).toStdString(), BridgeLog::clip(log).toStdString());
        emit receiveLog(flowId, log);
    }
}
