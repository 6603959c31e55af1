/*
 * All state sits behind mutex_. cancel() sets the flag, shuts down the held duplicate and wakes
 * waitFor(). attach() swaps in a new duplicate and shuts it down at once if cancel() came first,
 * so a cancel made before the socket exists still ends its connect.
 */
#include "app/util/SocketCancel.h"

#include <chrono>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

SocketCancel::~SocketCancel()
{
    closeSocket();
}

void SocketCancel::cancel()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
        // Wakes a pending connect (the socket is disconnected) as well as a
        // blocked read or write.
        if (socket_ >= 0)
            ::shutdown(socket_, SHUT_RDWR);
    }
    wake_.notify_all();
}

bool SocketCancel::isCancelled() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
}

void SocketCancel::attach(int socket)
{
    // Duplicated outside the lock; if this fails, socket_ becomes -1 and there is nothing to shut
    // down.
    const int own = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
    std::lock_guard<std::mutex> lock(mutex_);
    closeSocket();
    socket_ = own;
    if (cancelled_ && socket_ >= 0)
        ::shutdown(socket_, SHUT_RDWR);
}

void SocketCancel::release()
{
    std::lock_guard<std::mutex> lock(mutex_);
    closeSocket();
}

bool SocketCancel::waitFor(int ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return cancelled_; });
    // A wait that simply times out returns true.
    return !cancelled_;
}

void SocketCancel::closeSocket()
{
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
}
