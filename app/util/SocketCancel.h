#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

// Cuts a blocking network request from any thread at any moment, without
// waiting: while the connection is being made (also against a peer that
// never accepts), while the reply is awaited and while it is read, and a
// pause between requests (waitFor). An HTTP client's own stop would wait for
// a connect in progress, up to its connect time-out; shutting the socket down
// instead ends a connect or a read at once.
//
// It learns each socket the client makes and keeps its own duplicate of it,
// so shutting the socket down can never hit a descriptor number that the
// client has closed and the system has handed to someone else.
class SocketCancel : public std::enable_shared_from_this<SocketCancel>
{
public:
    SocketCancel() = default;
    ~SocketCancel();
    SocketCancel(const SocketCancel&) = delete;
    SocketCancel& operator=(const SocketCancel&) = delete;

    void cancel();
    bool isCancelled() const;

    // Installs itself on an HTTP client (anything with the cpp-httplib
    // set_socket_options hook), which keeps it alive and hands it each new
    // socket before it connects. The object must be held by a shared pointer.
    template <class Client>
    void watch(Client& client)
    {
        std::shared_ptr<SocketCancel> self = shared_from_this();
        client.set_socket_options([self](int socket) { self->attach(socket); });
    }

    // Takes a duplicate of the request's current socket (one at a time: a
    // new one means the previous attempt is over); shut down at once when
    // already cancelled.
    void attach(int socket);
    // The request is over: its socket is no longer needed.
    void release();

    // Sleeps for `ms` unless cancelled first; false when cancelled.
    bool waitFor(int ms);

private:
    void closeSocket();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    int socket_ = -1; // our own descriptor of the client's current socket
    bool cancelled_ = false;
};
