#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>

class QTimer;

// The table of UDP peers: every address that sent a datagram, with the time
// of its last one. Peers silent for more than PEER_TIMEOUT_S seconds are
// dropped by a sweep every SWEEP_INTERVAL_MS. The table holds at most
// MAX_PEERS peers: a new peer beyond that replaces the one silent longest, so
// datagrams from many (possibly forged) addresses cannot grow it without end.
//
// The console line per datagram is limited to MAX_LOGGED_PER_WINDOW lines per
// LOG_WINDOW_MS; the lines left out are counted and reported once the window
// has passed, so a flood of datagrams cannot flood the console.
class UdpMessageProcessor : public QObject
{
    Q_OBJECT
public:
    static constexpr int SWEEP_INTERVAL_MS = 5000;
    static constexpr qint64 PEER_TIMEOUT_S = 5000;
    static constexpr int MAX_PEERS = 1024;
    static constexpr int HEARTBEAT_API = 500;
    static constexpr int LOG_WINDOW_MS = 1000;
    static constexpr int MAX_LOGGED_PER_WINDOW = 20;

    static UdpMessageProcessor* getInstance();

    // Records the peer and logs the datagram (a bounded prefix of it) unless
    // it is a heartbeat ("api" 500).
    void processMessage(const QHostAddress& sender, const QString& text);
    void addClient(const QHostAddress& address);
    void removeClient(const QHostAddress& address);
    QSet<QHostAddress> getClients() const;
    // The plain IPv4 texts of peers that sent over IPv4.
    QSet<QString> getOnlineIpList() const;
    QDateTime lastSeen(const QHostAddress& address) const { return m_lastSeen.value(address); }

    // Drops the peers silent for more than PEER_TIMEOUT_S seconds at `now`.
    void cleanupClients(const QDateTime& now);

public slots:
    void cleanupClients();

private:
    UdpMessageProcessor();
    ~UdpMessageProcessor() override;
    void evictOldest();
    // Whether this datagram may have its console line; counts those left out.
    bool takeLogSlot();
    void reportLeftOut();

    static UdpMessageProcessor* m_instance;
    QSet<QHostAddress> m_clients;
    QHash<QHostAddress, QDateTime> m_lastSeen;
    QTimer* m_cleanupTimer = nullptr;
    QElapsedTimer m_logWindow;
    int m_loggedInWindow = 0;
    int m_leftOut = 0;
};
