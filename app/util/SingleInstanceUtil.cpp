#include "app/util/SingleInstanceUtil.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

SingleInstanceUtil::SingleInstanceUtil(const QString& key, QObject* parent, const QString& folder)
    : QObject(parent), key(key), folder(folder)
{
}

SingleInstanceUtil::~SingleInstanceUtil()
{
    if (server) {
        server->close();
        delete server;
        server = nullptr;
    }
    // After the socket is gone, so that the next copy finds neither.
    if (lockFd >= 0)
        ::close(lockFd);
}

QString SingleInstanceUtil::serverName() const
{
    return folder + QLatin1Char('/') + key;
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

bool SingleInstanceUtil::connectToRunningCopy()
{
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(serverName(), QIODevice::ReadWrite);
    bool connected = socket->waitForConnected(CONNECT_WAIT_MS);
    // Only this user's copy counts: a socket that another user listens on
    // under the name must not keep the program from starting.
    if (connected && peerUid(*socket) != qint64(::geteuid())) {
        qWarning() << "the single-instance socket" << serverName() << "belongs to another user; ignored";
        connected = false;
    }
    return connected;
}

bool SingleInstanceUtil::takeLock()
{
    if (lockHeld)
        return true;
    AppPaths::ensurePrivateDir(folder);
    const QByteArray path = QFile::encodeName(serverName() + QLatin1String(LOCK_FILE_SUFFIX));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lockFd = fd;
        lockHeld = true;
        return true;
    }
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (error == EWOULDBLOCK)
        return false;
    // A lock that cannot be had at all must not keep the program from
    // starting: it runs unguarded, as it would without the lock file.
    qWarning() << "the single-instance lock" << QFile::decodeName(path) << "cannot be taken:" << qt_error_string(error);
    lockHeld = true;
    return true;
}

bool SingleInstanceUtil::isAnotherInstanceRunning()
{
    // A copy that holds the lock and does not listen yet is starting at this
    // moment: wait for it (bounded), rather than starting beside it.
    QElapsedTimer waited;
    waited.start();
    bool connected = false;
    for (;;) {
        connected = connectToRunningCopy();
        if (connected || takeLock())
            break;
        if (waited.elapsed() >= LOCK_WAIT_MS) {
            qWarning() << "another copy holds the single-instance lock but does not answer; this one ends";
            connected = true;
            break;
        }
        QThread::msleep(LOCK_RETRY_MS);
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
    if (!takeLock()) {
        qDebug() << "❌ 服务器监听失败：" << "another copy holds the single-instance lock";
        return;
    }
    // A copy that ended without closing its server leaves its socket name
    // behind; only the holder of the lock removes it.
    const QString name = serverName();
    QLocalServer::removeServer(name);
    if (server) {
        server->close();
        delete server;
    }
    server = new QLocalServer(this);
    // Only this user may connect (and so raise the window).
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (server->listen(name)) {
        qDebug() << "✅ 服务器监听成功：" << name;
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
