#pragma once

#include "app/util/AppPaths.h"

#include <QObject>
#include <QString>

class QTcpServer;

// The extension's command server on the loopback interface.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    static HttpServer* getInstance();

    // Listens on the loopback interface. When the port cannot be opened it
    // shows the failure box and throws std::runtime_error.
    void start(quint16 port = AppPaths::HTTP_PORT);
    void stop();
    bool isListening() const;
    quint16 port() const;

signals:
    void stopFlow(const QString& flowId, const QString& status);
    void reVersionFlow(const QString& flowId);

private:
    HttpServer() = default;
    static HttpServer* instance;
    QTcpServer* tcpServer = nullptr;
};
