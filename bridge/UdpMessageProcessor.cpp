#include "bridge/UdpMessageProcessor.h"

#include "bridge/BridgeLog.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTimer>

namespace
{
const char* const IPV4_MAPPED_PREFIX = "::ffff:";
}

UdpMessageProcessor* UdpMessageProcessor::m_instance = nullptr;

UdpMessageProcessor* UdpMessageProcessor::getInstance()
{
    if (!m_instance)
        m_instance = new UdpMessageProcessor();
    return m_instance;
}

UdpMessageProcessor::UdpMessageProcessor() : m_cleanupTimer(new QTimer(this))
{
    connect(m_cleanupTimer, &QTimer::timeout, this, qOverload<>(&UdpMessageProcessor::cleanupClients));
    m_cleanupTimer->start(SWEEP_INTERVAL_MS);
}

UdpMessageProcessor::~UdpMessageProcessor()
{
    m_clients.clear();
    m_lastSeen.clear();
}

void UdpMessageProcessor::processMessage(const QHostAddress& sender, const QString& text)
{
    if (!m_clients.contains(sender) && m_clients.size() >= MAX_PEERS)
        evictOldest();
    m_lastSeen.insert(sender, QDateTime::currentDateTime());
    addClient(sender);

    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
    const int api = object.value(QStringLiteral("api")).toInt(0);
    if (api != HEARTBEAT_API)
        qDebug().noquote() << "Processing message from" << sender.toString() << ":" << BridgeLog::clip(text);
}

void UdpMessageProcessor::addClient(const QHostAddress& address)
{
    m_clients.insert(address);
}

void UdpMessageProcessor::removeClient(const QHostAddress& address)
{
    if (!m_clients.contains(address))
        return;
    m_clients.remove(address);
    m_lastSeen.remove(address);
    qDebug().noquote() << "Removed client:" << address.toString();
}

QSet<QHostAddress> UdpMessageProcessor::getClients() const
{
    return m_clients;
}

QSet<QString> UdpMessageProcessor::getOnlineIpList() const
{
    QSet<QString> list;
    const QString prefix = QLatin1String(IPV4_MAPPED_PREFIX);
    for (const QHostAddress& address : m_clients) {
        const QString text = address.toString();
        if (text.startsWith(prefix))
            list.insert(text.mid(prefix.size()));
    }
    return list;
}

void UdpMessageProcessor::cleanupClients()
{
    cleanupClients(QDateTime::currentDateTime());
}

void UdpMessageProcessor::cleanupClients(const QDateTime& now)
{
    QList<QHostAddress> silent;
    for (const QHostAddress& address : qAsConst(m_clients)) {
        const auto seen = m_lastSeen.constFind(address);
        if (seen != m_lastSeen.constEnd() && seen.value().secsTo(now) > PEER_TIMEOUT_S)
            silent.append(address);
    }
    for (const QHostAddress& address : qAsConst(silent))
        removeClient(address);
}

void UdpMessageProcessor::evictOldest()
{
    auto oldest = m_lastSeen.constEnd();
    for (auto it = m_lastSeen.constBegin(); it != m_lastSeen.constEnd(); ++it)
        if (oldest == m_lastSeen.constEnd() || it.value() < oldest.value())
            oldest = it;
    if (oldest != m_lastSeen.constEnd())
        removeClient(oldest.key());
    else if (!m_clients.isEmpty())
        removeClient(*m_clients.constBegin());
}
