#include "app/util/StreamLogOutput.h"

#include <spdlog/details/os.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <poll.h>

namespace
{
void onBrokenPipe(int)
{
}
}

StreamLogOutput::StreamLogOutput(int fd)
    : fd(fd), useColour(::isatty(fd) == 1 && spdlog::details::os::is_color_terminal())
{
}

void StreamLogOutput::add(const char* data, std::size_t size)
{
    if (!gone)
        buffer.append(data, size);
}

bool StreamLogOutput::write(const std::atomic<bool>& closing)
{
    if (gone) {
        buffer.clear();
        return false;
    }
    std::size_t done = 0;
    while (done < buffer.size()) {
        pollfd peer{fd, POLLOUT, 0};
        const bool isClosing = closing.load();
        const int ready = ::poll(&peer, 1, isClosing ? CLOSING_WAIT_MS : POLL_SLICE_MS);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            if (isClosing)
                break; // a stuck reader is not waited for at closing
            continue;
        }
        if (ready < 0 || (peer.revents & (POLLERR | POLLNVAL))) {
            // POLLERR: the pipe's reader went away; POLLNVAL: no standard output.
            gone = true;
            break;
        }
        std::size_t size = std::min<std::size_t>(PIPE_BUF, buffer.size() - done);
        if (done + size < buffer.size()) {
            // Whole lines where possible, so that another writer of the
            // same descriptor never lands inside one of ours.
            const char* begin = buffer.data() + done;
            const void* lastEnd = ::memrchr(begin, '\n', size);
            if (lastEnd)
                size = std::size_t(static_cast<const char*>(lastEnd) - begin) + 1;
        }
        const ssize_t written = ::write(fd, buffer.data() + done, size);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            gone = true; // EPIPE, EBADF, EIO: nothing will reach it again
            break;
        }
        done += std::size_t(written);
    }
    const bool complete = done == buffer.size();
    buffer.clear();
    if (!complete && closing.load())
        gone = true; // closing while stuck: the rest is given up
    return !gone;
}

void StreamLogOutput::ignoreBrokenPipe()
{
    struct sigaction current;
    if (::sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL
        || (current.sa_flags & SA_SIGINFO))
        return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}
