#pragma once

#include "bridge/LoopbackPeer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>

#include <functional>

// A TCP server that lets only processes of this program's own user through
// (LoopbackPeer). The peer is checked on the bare descriptor, as soon as the
// connection is accepted: another user's connection never becomes a socket
// object, never counts among the caller's open connections and never waits
// for the event loop. It gets the refusal bytes (if any) and is closed at
// once, so that however fast it reconnects it cannot take this user's places.
//
// listenWithSystemBacklog() listens with the longest accept queue the system
// allows, where QTcpServer::listen() keeps a fixed short one: a burst of
// clients that arrives while the program is busy is held by the kernel
// instead of having its connects dropped and retried seconds later.
class LoopbackTcpServer : public QTcpServer
{
public:
    // Where the system's longest accept queue is read.
    static constexpr const char* SOMAXCONN_FILE = "/proc/sys/net/core/somaxconn";

    explicit LoopbackTcpServer(QObject* parent = nullptr) : QTcpServer(parent) {}

    // The longest accept queue the system allows, read from `file`;
    // SOMAXCONN when the file cannot be read or holds no positive number.
    static int systemMaxBacklog(const QString& file = QString::fromLatin1(SOMAXCONN_FILE));

    // Listens like QTcpServer::listen() (the address may be reused while
    // old connections of the port linger), with an accept queue of
    // systemMaxBacklog(backlogFile). Returns false when the port cannot be
    // opened; the server then does not listen.
    bool listenWithSystemBacklog(const QHostAddress& address, quint16 port,
                                 const QString& backlogFile = QString::fromLatin1(SOMAXCONN_FILE));
    // The accept queue asked for by the last successful listenWithSystemBacklog().
    int backlog() const { return listenBacklog; }

    // Written to another user's connection before it is closed (e.g. an
    // HTTP "403 Forbidden"); empty: closed without a word.
    void setRefusal(const QByteArray& bytes) { refusal = bytes; }
    // Called after each refused connection.
    void setOnRefused(std::function<void()> callback) { onRefused = std::move(callback); }
    // Where the kernel's socket tables are read where the kernel does not
    // answer for one socket.
    void setProcNetDir(const QString& dir) { procNetDir = dir; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void refuse(int descriptor);

    QByteArray refusal;
    std::function<void()> onRefused;
    QString procNetDir = QString::fromLatin1(LoopbackPeer::PROC_NET_DIR);
    int listenBacklog = 0;
};
