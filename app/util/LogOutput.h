#pragma once

#include <atomic>
#include <cstddef>

// One destination of the log (the console, the log file), written by one
// writer thread only. Lines are added whole, with their line end, and reach
// the destination at the latest with write().
class LogOutput
{
public:
    virtual ~LogOutput();

    // Adds one formatted line.
    virtual void add(const char* data, std::size_t size) = 0;
    // Bytes added and not yet written.
    virtual std::size_t pending() const = 0;
    // Writes what was added. `closing` turns true when the logger is being
    // shut down: from then on the output must not wait on a peer that does
    // not take its bytes. Returns false once nothing more can reach the
    // output (its reader went away, the logger closes while it is stuck);
    // lines added after that are thrown away.
    virtual bool write(const std::atomic<bool>& closing) = 0;
    // Whether lines should carry the terminal's colour codes.
    virtual bool colour() const { return false; }
};
