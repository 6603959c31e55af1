#include "app/util/SingleInstanceUtil.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>

#include <memory>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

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

namespace
{
// The uid of the process listening at the other end (-1 when unknown).
qint64 peerUid(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return qint64(credentials.uid);
}
}

bool SingleInstanceUtil::isAnotherInstanceRunning()
{
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(key, QIODevice::ReadWrite);
    bool connected = socket->waitForConnected(500);
    // Only this user's copy counts: a socket that another user listens on
    // under the name must not keep the program from starting.
    if (connected && peerUid(*socket) != qint64(::geteuid())) {
        qWarning() << "the single-instance socket" << key << "belongs to another user; ignored";
        connected = false;
    }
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
    // Only this user may connect (and so raise the window).
    server->setSocketOptions(QLocalServer::UserAccessOption);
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
