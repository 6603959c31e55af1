#pragma once

#include <functional>

// Turns SIGTERM, SIGINT and SIGHUP (logging out of the desktop, Ctrl+C, a
// closed terminal) into a call on the GUI thread, so that the program can end
// its event loop and run its normal shutdown instead of dying with the log
// unwritten. The signal handler only writes one byte to a pipe; a socket
// notifier on the other end makes the call. After the first of these signals
// the default action is back in place, so a second one ends a shutdown that
// hangs.
namespace TerminationSignals
{
// Installs the handlers; `onSignal` gets the signal number on the GUI thread.
// Needs a QCoreApplication. Returns false (and changes nothing) when the pipe
// or a handler cannot be set up. A second call replaces the callback.
bool install(std::function<void(int)> onSignal);

// The signal's name ("SIGTERM", ...), for the log.
const char* name(int signalNumber);
}
