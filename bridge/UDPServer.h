#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

class QTimer;
class QUdpSocket;

// The UDP presence channel: receives JSON datagrams from other machines of
// the local network on all interfaces and hands each to UdpMessageProcessor,
// which keeps the table of peers. It can also broadcast a heartbeat naming
// this machine's address; nothing starts the heartbeat timer.
class UDPServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 HEARTBEAT_PORT = 15550;
    static constexpr int HEARTBEAT_API = 500;

    static UDPServer* getInstance();

    // Binds to the port on every address; a failure is only logged.
    void startServer(const quint16& port);
    void stopServer();
    quint16 port() const;

    // Broadcasts one heartbeat datagram {"api":500,"sourceHost":address}.
    void sendHeartbeat();

signals:
    void messageReceived(const QHostAddress& sender, const QString& message);

public slots:
    void readPendingDatagrams();
    void sendHeartbeats();

private:
    UDPServer();
    static UDPServer* m_instance;
    QUdpSocket* m_socket = nullptr;
    QTimer* m_heartbeatTimer = nullptr;
};
