#include "bridge/UDPServer.h"

#include "bridge/UdpMessageProcessor.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

namespace
{
// The first IPv4 address of an interface that is up, running, can broadcast
// and is not the loopback interface; "" when there is none.
QString ownBroadcastIPv4()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || !(flags & QNetworkInterface::CanBroadcast) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return entry.ip().toString();
    }
    return QString(QLatin1String(""));
}
}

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
        QByteArray datagram(static_cast<int>(qMax<qint64>(size, 0)), '\0');
        QHostAddress sender;
        const qint64 read = m_socket->readDatagram(datagram.data(), datagram.size(), &sender);
        if (read < 0)
            break;
        datagram.resize(static_cast<int>(read));
        emit messageReceived(sender, QString::fromUtf8(datagram.constData(), datagram.size()));
    }
}

void UDPServer::sendHeartbeat()
{
    QJsonObject heartbeat;
    heartbeat.insert(QStringLiteral("api"), HEARTBEAT_API);
    heartbeat.insert(QStringLiteral("sourceHost"), ownBroadcastIPv4());
    const QByteArray datagram = QJsonDocument(heartbeat).toJson(QJsonDocument::Compact);
    if (m_socket->writeDatagram(datagram, QHostAddress(QHostAddress::Broadcast), HEARTBEAT_PORT) == -1)
        qDebug().noquote() << "Failed to send heartbeat: " + m_socket->errorString();
}

void UDPServer::sendHeartbeats()
{
    sendHeartbeat();
}
