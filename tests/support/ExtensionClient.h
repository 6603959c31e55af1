#pragma once

// Plays the extension's side of the command port: one POST per command, as
// the extension sends it, answered and closed by the program.

#include <QByteArray>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

namespace TestSupport
{
// Posts `body` as command `type` to the command port on `port` and returns
// everything the program answered (head and body) once it closed the
// connection, the connection failed or `timeoutMs` passed.
inline QByteArray postCommandRaw(quint16 port, const QString& type, const QByteArray& body, int timeoutMs = 20000)
{
    QTcpSocket socket;
    QByteArray in;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] { in += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] {
        socket.write("POST /api HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\ntype: " + type.toUtf8()
                     + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                     + "\r\n\r\n" + body);
    });
    socket.connectToHost(QHostAddress::LocalHost, port);
    deadline.start(timeoutMs);
    loop.exec();
    in += socket.readAll();
    return in;
}

// The body of a raw reply ("" when it has no end of head).
inline QByteArray replyBody(const QByteArray& reply)
{
    const int split = reply.indexOf("\r\n\r\n");
    return split < 0 ? QByteArray() : reply.mid(split + 4);
}

// One command with a JSON body; the reply's envelope.
inline QJsonObject postCommand(quint16 port, const QString& type, const QJsonObject& body, int timeoutMs = 20000)
{
    const QByteArray raw = postCommandRaw(port, type, QJsonDocument(body).toJson(QJsonDocument::Compact), timeoutMs);
    return QJsonDocument::fromJson(replyBody(raw)).object();
}

// The log line the extension sends over the WebSocket for a running flow.
inline QString extensionLogFrame(const QString& flowId, const QString& msg)
{
    const QJsonObject data{{QStringLiteral("flowId"), flowId}, {QStringLiteral("msg"), msg}};
    const QJsonObject message{{QStringLiteral("cmd"), QStringLiteral("log")}, {QStringLiteral("data"), data}};
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}
}
