/*
 * Routes termination signals through a socket pair so the work happens on the GUI thread. The
 * handler puts the default action back and writes the signal number as one byte into one end. A
 * QSocketNotifier on the other end reads the byte and calls the stored callback. install must run
 * after the QCoreApplication exists. It creates the pair once, and a notifier once per application
 * object.
 */
#include "app/util/TerminationSignals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <csignal>
#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
const int HANDLED_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// The handler writes to [0] and the notifier reads [1]; -1 means the pair is not made yet.
int g_pipe[2] = {-1, -1};
std::function<void(int)> g_onSignal;

void restoreDefaults()
{
    // Used from inside the handler, so the first signal returns all three to their default action.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : HANDLED_SIGNALS)
        sigaction(number, &action, nullptr);
}

// Only async-signal-safe calls here.
void handleSignal(int number)
{
    // write can change errno, and the interrupted code may be about to read it.
    const int savedErrno = errno;
    restoreDefaults();
    const unsigned char byte = static_cast<unsigned char>(number);
    // [0] is non-blocking, so if the socket buffer is full the byte is lost rather than the
    // handler blocking.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
    errno = savedErrno;
}
}

namespace TerminationSignals
{
bool install(std::function<void(int)> onSignal)
{
    if (!QCoreApplication::instance())
        return false;
    if (g_pipe[0] < 0) {
        int fds[2];
        // SOCK_CLOEXEC keeps both ends out of programs this one execs.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return false;
        ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
        g_pipe[0] = fds[0];
        g_pipe[1] = fds[1];
    }
    // Replacing the callback affects any byte still unread, which goes to the new one.
    g_onSignal = std::move(onSignal);
    // One notifier per application object (it goes with it).
    static QPointer<QSocketNotifier> notifier;
    if (!notifier) {
        notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            unsigned char byte = 0;
            if (::read(g_pipe[1], &byte, 1) == 1 && g_onSignal)
                g_onSignal(byte);
        });
    }

    struct sigaction action = {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets slow system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int number : HANDLED_SIGNALS)
        sigaction(number, &action, nullptr);
    return true;
}

const char* name(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal";
    }
}
}
