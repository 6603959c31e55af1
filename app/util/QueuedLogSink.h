#pragma once

#include "app/util/LogOutput.h"

#include <spdlog/sinks/sink.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

// An spdlog sink that never holds the thread that logs: the message is
// copied into a bounded queue and a writer thread of its own formats it and
// hands it to its output. Each output gets its own sink, so a console nobody
// reads never holds the log file. When the queue is full the line is dropped
// and counted; the count is logged in its place as soon as a line fits
// again ("N log lines dropped: ..."), at warning level. Lines reach the
// output within GATHER_TIME, warnings and errors at once; nothing is held
// back for a later flush.
class QueuedLogSink : public spdlog::sinks::sink
{
public:
    // What the queue may hold (text and bookkeeping) before lines are dropped.
    static constexpr std::size_t QUEUE_MAX_BYTES = 16 * 1024 * 1024;
    // The writer hands its output what it formatted at least this often.
    static constexpr std::size_t WRITE_CHUNK_BYTES = 64 * 1024;
    // At shutdown, how long what is still queued may take to be written.
    static constexpr std::chrono::milliseconds STOP_DRAIN{2000};
    // Once woken by a line, the writer lets more gather this long before it
    // writes, so that a burst costs one wake-up, not one per line. Warnings
    // and errors, and a queue filling up, cut the wait short.
    static constexpr std::chrono::milliseconds GATHER_TIME{20};

    explicit QueuedLogSink(std::unique_ptr<LogOutput> output, std::size_t queueMaxBytes = QUEUE_MAX_BYTES);
    // Stops the writer without waiting for a stuck output.
    ~QueuedLogSink() override;
    QueuedLogSink(const QueuedLogSink&) = delete;
    QueuedLogSink& operator=(const QueuedLogSink&) = delete;

    void log(const spdlog::details::log_msg& msg) override;
    // Has the writer write what it holds without gathering more; returns at once.
    void flush() override;
    void set_pattern(const std::string& pattern) override;
    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

    // A line for this output only, written as given (include the line end).
    void logText(std::string_view text);

    // Asks the writer to end: what is queued still goes out for at most
    // `drainFor`, and an output that cannot take it is not waited for.
    // Lines logged after this are dropped. Returns at once.
    void requestStop(std::chrono::milliseconds drainFor = STOP_DRAIN);
    // Waits for the writer to end (requestStop first if not asked yet) and
    // joins it. Should the output hold it past the drain time (a disk that
    // does not answer), it is left to end on its own and false is returned.
    bool stop(std::chrono::milliseconds drainFor = STOP_DRAIN);

    // Lines dropped so far because the queue was full.
    std::uint64_t droppedLines() const;

    // The line that stands where `count` lines are missing (no line end).
    static std::string droppedNote(std::uint64_t count);

private:
    struct State;
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state;
    std::thread writer;
};
