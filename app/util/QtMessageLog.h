#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>

#include <unistd.h>

class QueuedLogSink;

// Qt's own messages (qDebug, qInfo, qWarning, qCritical, qFatal), which every
// layer writes, reach a stream (the standard error) in the text Qt's default
// handler gives them, without the thread that writes them ever waiting for
// that stream: a pipe whose reader stopped reading must not hold the window,
// the ports or quitting.
//
// While a queue is attached (between the log's start and its close) a
// message goes through that queue and its writer thread, like the program's
// log on the console: when the queue is full the message is dropped and
// counted, and the count is written where the messages are missing. Without
// a queue (early at start-up, late at exit) a message is written only when
// the stream takes it at once; otherwise it is dropped and counted the same
// way. A message that ends the program (qFatal) is written directly, waiting
// for the stream at most LAST_MESSAGE_WAIT_MS.
class QtMessageLog
{
public:
    // What the queue in front of the stream may hold before messages are dropped.
    static constexpr std::size_t QUEUE_MAX_BYTES = 1024 * 1024;
    // How long a message that ends the program may wait for the stream.
    static constexpr int LAST_MESSAGE_WAIT_MS = 500;

    // Has Qt hand its messages here, to be written to `fd`, from now on (again
    // with another descriptor, when already installed). The program leaves it
    // in place until it ends: messages at exit must not wait either.
    static void install(int fd = STDERR_FILENO);
    // Gives Qt back the handler it had before install(); detaches any queue.
    static void uninstall();
    static bool isInstalled();

    // A queue and writer thread on the installed descriptor, fit for Qt's
    // messages: each is written as it is, followed by a line end.
    static std::shared_ptr<QueuedLogSink> newQueue(std::size_t maxBytes = QUEUE_MAX_BYTES);
    // Messages go through `queue` from now on; nullptr: written directly
    // again. Returns the queue it replaces. The caller stops a queue it
    // detached (its drops are counted and written by the queue itself).
    static std::shared_ptr<QueuedLogSink> attach(std::shared_ptr<QueuedLogSink> queue);

    // Messages dropped so far because the stream did not take them at once
    // while no queue was attached.
    static std::uint64_t droppedDirectly();

    // The text Qt's default handler writes for a message (the message pattern
    // applied, in the local encoding), without the line end. Null when the
    // pattern gives nothing to write.
    static QByteArray text(QtMsgType type, const QMessageLogContext& context, const QString& message);
};
