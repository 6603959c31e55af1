#pragma once

#include <QObject>

class QUdpSocket;

// The UDP presence channel.
class UDPServer : public QObject
{
    Q_OBJECT
public:
    static UDPServer* getInstance();

    void startServer(const quint16& port);
    void stopServer();

private:
    UDPServer();
    static UDPServer* m_instance;
    QUdpSocket* socket = nullptr;
};
