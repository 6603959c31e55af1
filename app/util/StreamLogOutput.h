#pragma once

#include "app/util/LogOutput.h"

#include <string>

#include <unistd.h>

// A console stream of the log: the standard output (the program's log) or
// the standard error (Qt's own messages), whatever it is (a terminal, a
// file, a pipe to a launcher or a log collector). The writer
// never blocks on it for long: it waits until the descriptor takes bytes
// (poll) and then writes at most PIPE_BUF bytes, which a pipe takes without
// blocking once poll said it has room. While the reader is stuck the writer
// keeps waiting, looking at its stop flag between waits; a reader that went
// away (EPIPE), or a closed descriptor, ends the output for good.
class StreamLogOutput : public LogOutput
{
public:
    // How long one wait on a stuck descriptor lasts before the writer looks
    // at its stop flag again.
    static constexpr int POLL_SLICE_MS = 100;
    // While the logger closes, how long a write may wait for the reader
    // before what is left is given up.
    static constexpr int CLOSING_WAIT_MS = 20;

    // Colour codes are added when the descriptor is a colour terminal.
    explicit StreamLogOutput(int fd = STDOUT_FILENO);

    void add(const char* data, std::size_t size) override;
    std::size_t pending() const override { return buffer.size(); }
    bool write(const std::atomic<bool>& closing) override;
    bool colour() const override { return useColour; }

    // A write to a pipe whose reader went away raises SIGPIPE, whose default
    // action ends the process. This makes such writes fail with EPIPE
    // instead. An empty handler rather than SIG_IGN, so that programs this
    // one starts get the default back when they exec. A handler somebody
    // else installed is left in place. Safe to call more than once.
    static void ignoreBrokenPipe();

private:
    int fd;
    bool useColour;
    bool gone = false;
    std::string buffer;
};
