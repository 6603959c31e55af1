#pragma once

#include "bridge/LoopbackPeer.h"

#include <QByteArray>
#include <QString>
#include <QTcpServer>

#include <functional>

// A TCP server that lets only processes of this program's own user through
// (LoopbackPeer). The peer is checked on the bare descriptor, as soon as the
// connection is accepted: another user's connection never becomes a socket
// object, never counts among the caller's open connections and never waits
// for the event loop. It gets the refusal bytes (if any) and is closed at
// once, so that however fast it reconnects it cannot take this user's places.
class LoopbackTcpServer : public QTcpServer
{
public:
    explicit LoopbackTcpServer(QObject* parent = nullptr) : QTcpServer(parent) {}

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
};
