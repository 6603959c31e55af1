/*
 * Keeps the UDP peers and each one's last-seen time in two tables; removeClient clears both.
 * processMessage first makes room, then records the sender. The sweep timer, started in the
 * constructor, calls cleanupClients to drop silent peers and to flush the count of suppressed log
 * lines. Console lines for non-heartbeat datagrams pass through a fixed-window limiter made of
 * takeLogSlot and reportLeftOut.
 */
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
    // Room is made only for an unknown sender; a known one just refreshes its time. Example: with
    // 1024 peers, a new address evicts the one seen longest ago, and the count stays at 1024.
    if (!m_clients.contains(sender) && m_clients.size() >= MAX_PEERS)
        evictOldest();
    // Any datagram counts as contact, even one whose text is not JSON.
    m_lastSeen.insert(sender, QDateTime::currentDateTime());
    addClient(sender);

    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
    // Text that is not JSON, or not a JSON object, reads as api 0, so it is logged like any other
    // non-heartbeat.
    const int api = object.value(QStringLiteral("api")).toInt(0);
    if (api != HEARTBEAT_API && takeLogSlot())
        qDebug().noquote() << "Processing message from" << sender.toString() << ":" << BridgeLog::clip(text);
}

bool UdpMessageProcessor::takeLogSlot()
{
    // A new window opens only when a datagram needs a slot after the old one has run out; the
    // count left out from the old window is reported first.
    if (!m_logWindow.isValid() || m_logWindow.elapsed() >= LOG_WINDOW_MS) {
        reportLeftOut();
        m_logWindow.start();
        m_loggedInWindow = 0;
    }
    // Example: 25 datagrams in one window log 20 lines and count 5, which are reported when the
    // next window opens or by the sweep.
    if (m_loggedInWindow < MAX_LOGGED_PER_WINDOW) {
        ++m_loggedInWindow;
        return true;
    }
    ++m_leftOut;
    return false;
}

void UdpMessageProcessor::reportLeftOut()
{
    if (m_leftOut == 0)
        return;
    qDebug().noquote() << QStringLiteral("Processing message from: %1 more datagrams not shown").arg(m_leftOut);
    m_leftOut = 0;
}

void UdpMessageProcessor::addClient(const QHostAddress& address)
{
    m_clients.insert(address);
}

void UdpMessageProcessor::removeClient(const QHostAddress& address)
{
    // The argument may be a key of one of the two tables (the eviction passes
    // one): keep a copy, since removing the entry frees it.
    const QHostAddress peer = address;
    if (!m_clients.contains(peer))
        return;
    m_clients.remove(peer);
    m_lastSeen.remove(peer);
    qDebug().noquote() << "Removed client:" << peer.toString();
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
    // Flushes the left-out count even when no datagram arrives to open a new window; reportLeftOut
    // zeroes it, so it is not printed twice.
    if (m_logWindow.isValid() && m_logWindow.elapsed() >= LOG_WINDOW_MS)
        reportLeftOut();
    QList<QHostAddress> silent; // copies, not references into the tables
    // A peer with no last-seen entry (added through addClient alone) is never swept.
    for (const QHostAddress& address : qAsConst(m_clients)) {
        const auto seen = m_lastSeen.constFind(address);
        if (seen != m_lastSeen.constEnd() && seen.value().secsTo(now) > PEER_TIMEOUT_S)
            silent.append(address);
    }
    // Removal runs as a second pass, so the set is not changed while it is being iterated.
    for (const QHostAddress& address : qAsConst(silent))
        removeClient(address);
}

void UdpMessageProcessor::evictOldest()
{
    // Linear scan for the smallest last-seen time; on a tie, the first one found is kept.
    auto oldest = m_lastSeen.constEnd();
    for (auto it = m_lastSeen.constBegin(); it != m_lastSeen.constEnd(); ++it)
        if (oldest == m_lastSeen.constEnd() || it.value() < oldest.value())
            oldest = it;
    // Copies: removing the entries frees the keys the iterators point at.
    if (oldest != m_lastSeen.constEnd()) {
        const QHostAddress peer = oldest.key();
        removeClient(peer);
    } else if (!m_clients.isEmpty()) {
        const QHostAddress peer = *m_clients.constBegin();
        removeClient(peer);
    }
}
