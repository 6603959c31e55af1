#include "app/util/SingleInstanceUtil.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>

#include <memory>

SingleInstanceUtil::SingleInstanceUtil(const QString& key, QObject* parent) : QObject(parent), key(key)
{
}

SingleInstanceUtil::~SingleInstanceUtil()
{
    if (server) {
        server->close();
        delete server;
        server = nullptr;
    }
}

bool SingleInstanceUtil::isAnotherInstanceRunning()
{
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(key, QIODevice::ReadWrite);
    const bool connected = socket->waitForConnected(500);
    if (connected)
        qDebug() << "已有 velmora 实例运行，发送激活信号";
    else
        qDebug() << "无 velmora 实例运行";
    return connected;
}

void SingleInstanceUtil::startServer(std::function<void()> cb)
{
    callback = std::move(cb);
    // A copy that ended without closing its server leaves its socket name behind.
    QLocalServer::removeServer(key);
    if (server) {
        server->close();
        delete server;
    }
    server = new QLocalServer(this);
    if (server->listen(key)) {
        qDebug() << "✅ 服务器监听成功：" << key;
        connect(server, &QLocalServer::newConnection, this, &SingleInstanceUtil::handleNewConnection);
    } else {
        qDebug() << "❌ 服务器监听失败：" << server->errorString();
    }
}

void SingleInstanceUtil::handleNewConnection()
{
    qDebug() << "📢 收到新实例请求，激活主窗口";
    if (callback)
        callback();
    QLocalSocket* socket = server ? server->nextPendingConnection() : nullptr;
    if (socket) {
        socket->write("OK");
        socket->flush();
        socket->disconnectFromServer();
        socket->deleteLater();
    }
}
