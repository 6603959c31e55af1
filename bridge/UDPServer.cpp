#include "bridge/UDPServer.h"

#include <QDebug>
#include <QHostAddress>
#include <QUdpSocket>

UDPServer* UDPServer::m_instance = nullptr;

UDPServer* UDPServer::getInstance()
{
    if (!m_instance)
        m_instance = new UDPServer();
    return m_instance;
}

UDPServer::UDPServer() : socket(new QUdpSocket(this))
{
}

void UDPServer::startServer(const quint16& port)
{
    if (!socket->bind(QHostAddress::Any, port))
        qDebug() << "Unable to start the server: " << socket->errorString();
    else
        qDebug() << "udp Server started on port " << port;
}

void UDPServer::stopServer()
{
    socket->close();
}
