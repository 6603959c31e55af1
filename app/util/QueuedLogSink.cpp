/*
 * Hands spdlog messages from logging threads to one writer thread per sink through a byte-bounded
 * Batch guarded by a mutex. Loggers only copy the name and text into the queue, and wake the
 * writer when it is idle or when something urgent arrives. The writer swaps the whole queue for
 * its own emptied batch, then formats and writes outside that mutex to its LogOutput. State is
 * reached through a shared_ptr that the thread also holds, so a detached writer keeps it alive.
 * Stopping is a request with a drain deadline, followed by a wait bounded by that deadline plus
 * STOP_GRACE.
 */
#include "app/util/QueuedLogSink.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/details/os.h>
#include <spdlog/pattern_formatter.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace
{
enum class Kind : std::uint8_t
{
    Line,    // a logged message, formatted by the writer
    Text,    // a ready line, written as it is
    Dropped, // the count of lines dropped before the next one
};

// One queued line: its name and text live in the owning Batch's byte string at these offsets, so
// an Entry holds no pointers and stays valid when that string grows or the Batch is swapped.
struct Entry
{
    spdlog::log_clock::time_point time;
    std::size_t threadId = 0;
    // Only for Kind::Dropped: how many lines the note stands for.
    std::uint64_t dropped = 0;
    std::size_t nameOffset = 0;
    std::size_t nameSize = 0;
    std::size_t textOffset = 0;
    std::size_t textSize = 0;
    spdlog::level::level_enum level = spdlog::level::info;
    Kind kind = Kind::Line;
};

// Queued lines: their bookkeeping, and all their text in one string, so
// that queueing a line costs no allocation of its own.
struct Batch
{
    std::vector<Entry> entries;
    std::string bytes;

    // The measure compared with maxBytes: text bytes plus a fixed share per entry, not the
    // allocated capacity.
    std::size_t cost() const { return bytes.size() + entries.size() * sizeof(Entry); }
    // The name, then the text, are appended to bytes, and the entry records where each starts; a
    // Dropped note passes an empty text and a Text line an empty name.
    void add(Entry entry, std::string_view name, std::string_view text)
    {
        entry.nameOffset = bytes.size();
        entry.nameSize = name.size();
        bytes.append(name.data(), name.size());
        entry.textOffset = bytes.size();
        entry.textSize = text.size();
        bytes.append(text.data(), text.size());
        entries.push_back(entry);
    }
    // Emptied for reuse; memory beyond what a usual burst needs is given back.
    void reset()
    {
        constexpr std::size_t KEEP_BYTES = 4 * 1024 * 1024;
        // Once bytes and entries together hold more than 4 MiB of capacity, a fresh Batch replaces
        // this one so the memory is freed; the reserve below restores 4096 entries and 4096 × 64 =
        // 262144 bytes.
        if (bytes.capacity() + entries.capacity() * sizeof(Entry) > KEEP_BYTES)
            *this = Batch();
        entries.clear();
        bytes.clear();
        entries.reserve(RESERVED_ENTRIES);
        bytes.reserve(RESERVED_ENTRIES * 64);
    }
    static constexpr std::size_t RESERVED_ENTRIES = 4096;
};

// The colours of the library's console sink, by level.
std::string_view levelColour(spdlog::level::level_enum level)
{
    switch (level) {
    case spdlog::level::trace:
        return "\033[37m";
    case spdlog::level::debug:
        return "\033[36m";
    case spdlog::level::info:
        return "\033[32m";
    case spdlog::level::warn:
        return "\033[33m\033[1m";
    case spdlog::level::err:
        return "\033[31m\033[1m";
    case spdlog::level::critical:
        return "\033[1m\033[41m";
    // Levels outside the six, such as off, get the plain reset code.
    default:
        return "\033[m";
    }
}
const std::string_view COLOUR_RESET = "\033[m";

// Beyond the drain time, how long stop() still waits for the writer to
// notice and end.
constexpr std::chrono::milliseconds STOP_GRACE{500};

using SteadyClock = std::chrono::steady_clock;
}

struct QueuedLogSink::State
{
    State(std::unique_ptr<LogOutput> output, std::size_t maxBytes)
        : maxBytes(maxBytes), formatter(std::make_unique<spdlog::pattern_formatter>()), output(std::move(output))
    {
        // Reserves the queue's usual capacity up front, so the first lines do not grow it.
        queue.reset();
    }

    bool pastDrain() const
    {
        // True only once requestStop has set closing and the steady clock has passed drainUntil;
        // the deadline is kept as raw ticks so it can be atomic and read without the mutex.
        return closing.load() && SteadyClock::now().time_since_epoch().count() > drainUntil.load();
    }

    // Shared with the threads that log.
    std::mutex mutex;
    std::condition_variable wake;     // the writer: lines queued, or stop asked
    std::condition_variable finishedCv;
    Batch queue;
    const std::size_t maxBytes;
    bool writerWaiting = false;  // idle: the next line wakes it
    bool writerGathering = false; // woken, letting a burst gather
    bool urgent = false;          // a warning or worse, or a queue filling up, is waiting
    // Lines dropped since the last queued line; they become a Dropped note in front of the next
    // line that fits, or are noted by the writer at the end.
    std::uint64_t pendingDrops = 0;
    // Never reset; this is what droppedLines reports.
    std::uint64_t totalDrops = 0;
    // Set once by requestStop, under the mutex; after it, log() and logText() queue nothing.
    bool stopRequested = false;
    // Set by the writer as its last step; stop() waits on finishedCv for it.
    bool finished = false;
    std::atomic<bool> closing{false};
    std::atomic<SteadyClock::rep> drainUntil{0};
    std::atomic<bool> gone{false}; // the output takes nothing any more

    // Held by the writer for a whole batch, so set_formatter waits until the batch being written
    // is done.
    std::mutex formatterMutex;
    std::unique_ptr<spdlog::formatter> formatter;

    // The writer's own.
    std::unique_ptr<LogOutput> output;
    // Logger name of the last named line, given to the final Dropped note, which has no line of
    // its own to borrow a name from.
    std::string lastName;
};

QueuedLogSink::QueuedLogSink(std::unique_ptr<LogOutput> output, std::size_t queueMaxBytes)
    : state(std::make_shared<State>(std::move(output), queueMaxBytes))
{
    // The thread receives its own copy of the shared_ptr, so State lives as long as either the
    // sink or the writer.
    writer = std::thread(&QueuedLogSink::run, state);
}

QueuedLogSink::~QueuedLogSink()
{
    // Uses the default STOP_DRAIN; a writer still busy after that plus STOP_GRACE is detached, not
    // joined.
    stop();
}

void QueuedLogSink::log(const spdlog::details::log_msg& msg)
{
    // Read before the lock, so once the output has failed, logging costs no locking; a line let in
    // by a stale read is discarded by the writer, which skips writing while gone is set.
    if (state->gone.load(std::memory_order_relaxed))
        return;
    const std::string_view name(msg.logger_name.data(), msg.logger_name.size());
    const std::string_view text(msg.payload.data(), msg.payload.size());
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->stopRequested)
        return;
    Batch& queue = state->queue;
    // A line is admitted only if it fits whole: cost plus one Entry plus its name and text must
    // stay within maxBytes; otherwise it is counted both as pending (for the note) and in the
    // total.
    if (queue.cost() + sizeof(Entry) + name.size() + text.size() > state->maxBytes) {
        ++state->pendingDrops;
        ++state->totalDrops;
        return;
    }
    Entry entry;
    entry.time = msg.time;
    entry.threadId = msg.thread_id;
    // The note takes this line's time, thread and logger name, so it sits just before the line in
    // the output; it is written at warning level.
    if (state->pendingDrops > 0) {
        Entry note = entry;
        note.kind = Kind::Dropped;
        note.dropped = state->pendingDrops;
        queue.add(note, name, {});
        state->pendingDrops = 0;
    }
    entry.level = msg.level;
    queue.add(entry, name, text);
    // An idle writer is woken by any line; clearing the flag here keeps later lines of the same
    // burst from notifying again.
    if (state->writerWaiting) {
        state->writerWaiting = false;
        state->wake.notify_one();
    } else if (!state->urgent && (msg.level >= spdlog::level::warn || queue.cost() >= state->maxBytes / 4)) {
        state->urgent = true;
        if (state->writerGathering)
            state->wake.notify_one();
    }
}

// Text lines bypass the size limit, are never dropped or counted, and do not set urgent, so they
// wait out the gathering time like ordinary lines.
void QueuedLogSink::logText(std::string_view text)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->stopRequested || state->gone.load())
        return;
    Entry entry;
    entry.kind = Kind::Text;
    state->queue.add(entry, {}, text);
    if (state->writerWaiting) {
        state->writerWaiting = false;
        state->wake.notify_one();
    }
}

void QueuedLogSink::flush()
{
    // Never waits: the writer just stops gathering and writes what it has.
    std::lock_guard<std::mutex> lock(state->mutex);
    state->urgent = true;
    if (state->writerGathering)
        state->wake.notify_one();
}

void QueuedLogSink::set_pattern(const std::string& pattern)
{
    set_formatter(std::make_unique<spdlog::pattern_formatter>(pattern));
}

// Replaced under formatterMutex, so it takes effect from the next batch the writer formats.
void QueuedLogSink::set_formatter(std::unique_ptr<spdlog::formatter> formatter)
{
    std::lock_guard<std::mutex> lock(state->formatterMutex);
    state->formatter = std::move(formatter);
}

std::uint64_t QueuedLogSink::droppedLines() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->totalDrops;
}

std::string QueuedLogSink::droppedNote(std::uint64_t count)
{
    return std::to_string(count) + " log lines dropped: this output could not keep up";
}

void QueuedLogSink::requestStop(std::chrono::milliseconds drainFor)
{
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // A second request keeps the first deadline.
        if (state->stopRequested)
            return;
        state->stopRequested = true;
        // Stored as steady-clock ticks; closing is set after the deadline, so pastDrain never
        // pairs closing with an earlier deadline.
        state->drainUntil = (SteadyClock::now() + drainFor).time_since_epoch().count();
        state->closing = true;
    }
    // Notified after the lock is released; the writer's idle wait and its gathering wait both use
    // this variable.
    state->wake.notify_all();
}

bool QueuedLogSink::stop(std::chrono::milliseconds drainFor)
{
    requestStop(drainFor);
    // After an earlier stop() joined or detached the writer, there is nothing to wait for.
    if (!writer.joinable())
        return true;
    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        // Rebuilt from the stored ticks, so stop() waits at most drainFor plus STOP_GRACE (2000 +
        // 500 ms by default) from the first request.
        const SteadyClock::time_point until{SteadyClock::duration(state->drainUntil.load())};
        ended = state->finishedCv.wait_until(lock, until + STOP_GRACE, [this] { return state->finished; });
    }
    if (ended)
        writer.join();
    else
        writer.detach(); // it holds its own share of the state
    return ended;
}

namespace
{
// Formats and writes one batch; the formatter lock is held by the caller.
class BatchWriter
{
public:
    BatchWriter(LogOutput& output, spdlog::formatter& formatter, const std::atomic<bool>& closing)
        : output(output), formatter(formatter), closing(closing), colour(output.colour())
    {
    }

    void addLine(const Entry& entry, std::string_view name, std::string_view text)
    {
        line.clear();
        if (entry.kind == Kind::Text) {
            output.add(text.data(), text.size());
            return;
        }
        // A Dropped note is formatted as a warning line, with the count as its text.
        const spdlog::level::level_enum level = entry.kind == Kind::Dropped ? spdlog::level::warn : entry.level;
        if (entry.kind == Kind::Dropped) {
            note = QueuedLogSink::droppedNote(entry.dropped);
            text = note;
        }
        spdlog::details::log_msg msg(entry.time, spdlog::source_loc{}, spdlog::string_view_t(name.data(), name.size()),
                                     level, spdlog::string_view_t(text.data(), text.size()));
        msg.thread_id = entry.threadId;
        formatter.format(msg, line);
        // Without colour, or when the pattern marks no colour range (end not past start), the line
        // goes out as formatted.
        if (!colour || msg.color_range_end <= msg.color_range_start) {
            output.add(line.data(), line.size());
            return;
        }
        const std::string_view code = levelColour(level);
        coloured.clear();
        // For example, a formatted "[info] x" with range 1 to 5 becomes "[" + green code + "info"
        // + reset + "] x".
        coloured.append(line.data(), msg.color_range_start);
        coloured.append(code.data(), code.size());
        coloured.append(line.data() + msg.color_range_start, msg.color_range_end - msg.color_range_start);
        coloured.append(COLOUR_RESET.data(), COLOUR_RESET.size());
        coloured.append(line.data() + msg.color_range_end, line.size() - msg.color_range_end);
        output.add(coloured.data(), coloured.size());
    }

    // Passes the closing flag to the output along with everything added since the last write;
    // false means the output failed.
    bool write() { return output.write(closing); }

private:
    LogOutput& output;
    spdlog::formatter& formatter;
    const std::atomic<bool>& closing;
    const bool colour;
    spdlog::memory_buf_t line;
    std::string coloured;
    std::string note;
};
}

void QueuedLogSink::run(const std::shared_ptr<State>& shared)
{
    State& s = *shared;
    Batch batch;
    batch.reset();
    for (;;) {
        std::uint64_t leftDrops = 0;
        bool done = false;
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            // writerWaiting tells loggers this wait needs a notify; a stop request ends it even
            // with nothing queued.
            while (s.queue.entries.empty() && !s.stopRequested) {
                s.writerWaiting = true;
                s.wake.wait(lock);
            }
            s.writerWaiting = false;
            // The gather wait ends early on a stop, on urgent, or once the queue reaches a quarter
            // of maxBytes; otherwise it ends after GATHER_TIME.
            const auto cutShort = [&s] { return s.stopRequested || s.urgent || s.queue.cost() >= s.maxBytes / 4; };
            if (!cutShort()) {
                s.writerGathering = true;
                s.wake.wait_for(lock, GATHER_TIME, cutShort);
                s.writerGathering = false;
            }
            // Cleared only here, under the lock, so a warning logged while the batch below is
            // written sets it again for the next pass.
            s.urgent = false;
            // The queue can be empty here only after a stop request with nothing left, because the
            // idle wait otherwise ends only on a queued line; this makes it the loop's last pass.
            if (s.queue.entries.empty()) {
                done = true;
                leftDrops = s.pendingDrops;
                s.pendingDrops = 0;
            } else {
                // The swap leaves the loggers the writer's emptied, pre-reserved batch and takes
                // the lines out of the lock, so formatting and writing never hold the mutex.
                std::swap(batch, s.queue);
            }
        }
        if (done && leftDrops == 0)
            break;
        if (done) {
            // Dropped lines that no later line followed.
            Entry note;
            note.kind = Kind::Dropped;
            note.dropped = leftDrops;
            note.time = spdlog::log_clock::now();
            note.threadId = spdlog::details::os::thread_id();
            batch.add(note, s.lastName, {});
        }
        // After a failed write, or past the drain deadline, the batch is discarded unwritten; the
        // loop still runs until the queue is empty, so stop() can end.
        if (!s.gone.load() && !s.pastDrain()) {
            std::lock_guard<std::mutex> formatLock(s.formatterMutex);
            BatchWriter out(*s.output, *s.formatter, s.closing);
            bool ok = true;
            for (const Entry& entry : batch.entries) {
                const std::string_view name(batch.bytes.data() + entry.nameOffset, entry.nameSize);
                out.addLine(entry, name, std::string_view(batch.bytes.data() + entry.textOffset, entry.textSize));
                // The output is written every WRITE_CHUNK_BYTES (64 KiB) instead of once per
                // batch, which lets the drain deadline cut a long batch short.
                if (s.output->pending() >= WRITE_CHUNK_BYTES) {
                    ok = out.write();
                    if (!ok || s.pastDrain())
                        break;
                }
            }
            if (ok && !s.pastDrain())
                ok = out.write();
            // gone stops log() and logText() from queueing more.
            if (!ok)
                s.gone = true;
            // Only a named last entry updates lastName; a batch ending in a Text line leaves it as
            // it was.
            if (!batch.entries.empty() && batch.entries.back().nameSize > 0) {
                const Entry& last = batch.entries.back();
                s.lastName.assign(batch.bytes.data() + last.nameOffset, last.nameSize);
            }
        }
        batch.reset();
        if (done)
            break;
    }
    {
        // Set under the mutex, so stop()'s predicate cannot miss it between its check and its
        // wait.
        std::lock_guard<std::mutex> lock(s.mutex);
        s.finished = true;
    }
    s.finishedCv.notify_all();
}
