/*
 * Receives UDP datagrams on a bound socket and emits each one as UTF-8 text with its sender
 * through messageReceived. The constructor wires that signal to
 * UdpMessageProcessor::processMessage. The class can also send heartbeat datagrams to the
 * broadcast address. The socket and the timer are children of the singleton, which is created on
 * the first getInstance call.
 */
#include "bridge/UDPServer.h"

#include "app/util/IPUtil.h"
#include "bridge/UdpMessageProcessor.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUdpSocket>

UDPServer* UDPServer::m_instance = nullptr;

UDPServer* UDPServer::getInstance()
{
    if (!m_instance)
        m_instance = new UDPServer();
    return m_instance;
}

UDPServer::UDPServer() : m_socket(new QUdpSocket(this)), m_heartbeatTimer(new QTimer(this))
{
    connect(m_socket, &QUdpSocket::readyRead, this, &UDPServer::readPendingDatagrams);
    connect(m_heartbeatTimer, &QTimer::timeout, this, &UDPServer::sendHeartbeats);
    // Every received datagram reaches the peer table through this one connection.
    connect(this, &UDPServer::messageReceived, UdpMessageProcessor::getInstance(),
            &UdpMessageProcessor::processMessage);
}

void UDPServer::startServer(const quint16& port)
{
    if (!m_socket->bind(QHostAddress::Any, port))
        qDebug().noquote() << "Unable to start the server: " + m_socket->errorString();
    else
        qDebug().noquote() << QStringLiteral("udp Server started on port %1").arg(port);
}

void UDPServer::stopServer()
{
    m_socket->close();
}

quint16 UDPServer::port() const
{
    return m_socket->localPort();
}

void UDPServer::readPendingDatagrams()
{
    while (m_socket->hasPendingDatagrams()) {
        const qint64 size = m_socket->pendingDatagramSize();
        // A negative size (no datagram, or an error) gives an empty buffer instead of a negative
        // length.
        QByteArray datagram(static_cast<int>(qMax<qint64>(size, 0)), '\0');
        QHostAddress sender;
        const qint64 read = m_socket->readDatagram(datagram.data(), datagram.size(), &sender);
        // A failed read ends the loop instead of retrying the same datagram without end.
        if (read < 0)
            break;
        // Trimmed to the bytes actually read, so a zero-length datagram is emitted as an empty
        // string.
        datagram.resize(static_cast<int>(read));
        emit messageReceived(sender, QString::fromUtf8(datagram.constData(), datagram.size()));
    }
}

void UDPServer::sendHeartbeat()
{
    QJsonObject heartbeat;
    heartbeat.insert(QStringLiteral("api"), HEARTBEAT_API);
    heartbeat.insert(QStringLiteral("sourceHost"), IPUtil::GetIPAddress());
    const QByteArray datagram = QJsonDocument(heartbeat).toJson(QJsonDocument::Compact);
    if (m_socket->writeDatagram(datagram, QHostAddress(QHostAddress::Broadcast), HEARTBEAT_PORT) == -1)
        qDebug().noquote() << "Failed to send heartbeat: " + m_socket->errorString();
}

void UDPServer::sendHeartbeats()
{
    // The timer's slot: each tick sends one heartbeat.
    sendHeartbeat();
}
