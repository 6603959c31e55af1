#include "app/util/QtMessageLog.h"

#include "app/util/QueuedLogSink.h"
#include "app/util/StreamLogOutput.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

namespace
{
struct Router
{
    std::mutex mutex;
    std::shared_ptr<QueuedLogSink> queue;
    int fd = STDERR_FILENO;
    // What messages written directly go to: for a pipe, a description of its
    // own that never blocks (another writer of the same pipe, such as the
    // console's writer with `2>&1`, may take the room poll saw); else `fd`.
    int directFd = STDERR_FILENO;
    bool ownDirectFd = false;
    bool installed = false;
    QtMessageHandler previous = nullptr;
    // Whether Qt ends the program after a warning or a critical message.
    bool fatalWarnings = false;
    bool fatalCriticals = false;
    std::uint64_t pendingDrops = 0; // written directly: dropped since the last line that went out
    std::uint64_t totalDrops = 0;
};

// Never destroyed: a message written while static objects are destroyed at
// exit still finds it.
Router& router()
{
    static Router* const instance = new Router;
    return *instance;
}

// Writes what `fd` takes, waiting for it at most `waitMs` each time it is
// full; returns whether all of it went out. Pieces of at most PIPE_BUF bytes,
// which a pipe with room takes whole and without blocking.
bool writeDirectly(int fd, const char* data, std::size_t size, int waitMs)
{
    std::size_t done = 0;
    while (done < size) {
        pollfd peer{fd, POLLOUT, 0};
        const int ready = ::poll(&peer, 1, waitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (peer.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false;
        const ssize_t written = ::write(fd, data + done, std::min<std::size_t>(PIPE_BUF, size - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false; // EAGAIN, EPIPE, EBADF: not now, or never again
        }
        done += std::size_t(written);
    }
    return true;
}

// Under the router's lock: one message (line end included) straight to the
// stream, after the count of those dropped before it.
void writeOrDrop(Router& r, const QByteArray& line, int waitMs)
{
    if (r.pendingDrops > 0) {
        const std::string note = QueuedLogSink::droppedNote(r.pendingDrops) + '\n';
        if (!writeDirectly(r.directFd, note.data(), note.size(), waitMs)) {
            ++r.pendingDrops;
            ++r.totalDrops;
            return;
        }
        r.pendingDrops = 0;
    }
    if (!writeDirectly(r.directFd, line.constData(), std::size_t(line.size()), waitMs)) {
        ++r.pendingDrops;
        ++r.totalDrops;
    }
}

// Under the router's lock: points the direct writes at `fd`, closing the
// description of our own opened before.
void pointDirect(Router& r, int fd)
{
    if (r.ownDirectFd)
        ::close(r.directFd);
    r.directFd = fd;
    r.ownDirectFd = false;
}

// Under the router's lock: the direct writes go to `fd`, through a
// description of our own when it is a pipe.
void openDirect(Router& r, int fd)
{
    pointDirect(r, fd);
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode))
        return;
    // Opening the pipe again gives a description of our own, so O_NONBLOCK
    // changes nothing for the other writers of the descriptor. Without a
    // reader, or without /proc, the descriptor itself is used with poll.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int own = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (own >= 0) {
        r.directFd = own;
        r.ownDirectFd = true;
    }
}

spdlog::level::level_enum levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return spdlog::level::debug;
    case QtInfoMsg:
        return spdlog::level::info;
    case QtWarningMsg:
        return spdlog::level::warn;
    case QtCriticalMsg:
        return spdlog::level::err;
    case QtFatalMsg:
        return spdlog::level::critical;
    }
    return spdlog::level::info;
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QByteArray text = QtMessageLog::text(type, context, message);
    if (text.isNull())
        return;
    Router& r = router();
    std::shared_ptr<QueuedLogSink> queue;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        const bool endsProgram = type == QtFatalMsg || (type == QtCriticalMsg && r.fatalCriticals)
                                 || (type == QtWarningMsg && r.fatalWarnings);
        if (endsProgram || !r.queue) {
            // Without a queue: only if the stream takes it at once. One
            // after which Qt ends the program is written now too (the queue
            // would not get to it), waiting a little at most.
            writeOrDrop(r, text + '\n', endsProgram ? QtMessageLog::LAST_MESSAGE_WAIT_MS : 0);
            return;
        }
        queue = r.queue;
    }
    // The queue adds the line end; it copies the text and returns at once.
    queue->log(spdlog::details::log_msg(spdlog::source_loc{}, spdlog::string_view_t(), levelOf(type),
                                        spdlog::string_view_t(text.constData(), std::size_t(text.size()))));
}
}

QByteArray QtMessageLog::text(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString formatted = qFormatLogMessage(type, context, message);
    if (formatted.isNull())
        return QByteArray();
    return formatted.toLocal8Bit();
}

void QtMessageLog::install(int fd)
{
    Router& r = router();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.fd = fd;
    openDirect(r, fd);
    r.fatalWarnings = !qEnvironmentVariableIsEmpty("QT_FATAL_WARNINGS");
    r.fatalCriticals = !qEnvironmentVariableIsEmpty("QT_FATAL_CRITICALS");
    if (r.installed)
        return;
    r.installed = true;
    r.previous = qInstallMessageHandler(handleMessage);
}

void QtMessageLog::uninstall()
{
    Router& r = router();
    std::shared_ptr<QueuedLogSink> detached;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (!r.installed)
            return;
        r.installed = false;
        qInstallMessageHandler(r.previous);
        r.previous = nullptr;
        detached = std::move(r.queue);
        r.queue.reset();
        pointDirect(r, STDERR_FILENO);
        r.fd = STDERR_FILENO;
    }
}

bool QtMessageLog::isInstalled()
{
    Router& r = router();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.installed;
}

std::shared_ptr<QueuedLogSink> QtMessageLog::newQueue(std::size_t maxBytes)
{
    int fd = STDERR_FILENO;
    {
        Router& r = router();
        std::lock_guard<std::mutex> lock(r.mutex);
        fd = r.fd;
    }
    auto queue = std::make_shared<QueuedLogSink>(std::make_unique<StreamLogOutput>(fd), maxBytes);
    // The message as Qt formatted it, and the line end.
    queue->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v"));
    return queue;
}

std::shared_ptr<QueuedLogSink> QtMessageLog::attach(std::shared_ptr<QueuedLogSink> queue)
{
    Router& r = router();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (queue && r.pendingDrops > 0) {
        // Messages the stream did not take before the queue came.
        queue->logText(QueuedLogSink::droppedNote(r.pendingDrops) + '\n');
        r.pendingDrops = 0;
    }
    std::swap(queue, r.queue);
    return queue;
}

std::uint64_t QtMessageLog::droppedDirectly()
{
    Router& r = router();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.totalDrops;
}
