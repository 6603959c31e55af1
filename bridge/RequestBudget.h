#pragma once

#include <QtGlobal>

// What the requests and messages being read and handled on the extension's
// two ports (the command port and the WebSocket channel) hold in memory
// together, kept within one limit: a flood on one port leaves no room for
// another flood on the other.
//
// Each request or message being read or handled counts what it holds in a
// Share. A share grows only while what all shares hold stays within the
// limit, or when it began to hold while no other share held anything: a
// request on its own is served within its own size limit however much its
// handling takes, since refusing it would lose its data and spare no other
// request anything. A share of at most SMALL_BYTES is always granted: small
// commands and pings go on beside a big request (the ports' connection
// limits bound what such shares hold together). Giving back always
// succeeds. Used on the GUI thread only.
class RequestBudget
{
public:
    static constexpr qint64 DEFAULT_LIMIT = 192 * 1024 * 1024;
    static constexpr qint64 SMALL_BYTES = 64 * 1024;

    // The one budget of both ports.
    static RequestBudget& shared();

    explicit RequestBudget(qint64 limit = DEFAULT_LIMIT) : limitBytes(limit) {}
    RequestBudget(const RequestBudget&) = delete;
    RequestBudget& operator=(const RequestBudget&) = delete;

    class Share
    {
    public:
        explicit Share(RequestBudget& budget) : budget(budget) {}
        ~Share() { set(0); }
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

        // Holds `bytes` in all: more than it holds only when that fits the
        // limit beside what the others hold, or the share began alone
        // (returns false, holding what it held, otherwise).
        bool hold(qint64 bytes);
        // Holds `bytes` in all, whatever the others hold (to give back, or
        // to count what is in memory already).
        void set(qint64 bytes);
        qint64 held() const { return bytes; }
        // What all the other shares hold.
        qint64 others() const { return budget.totalBytes - bytes; }

    private:
        RequestBudget& budget;
        qint64 bytes = 0;
        bool alone = false;
    };

    // Has blocks of BIG_BLOCK_BYTES and more mapped on their own, so that
    // freeing one gives its memory back to the system at once. Otherwise
    // the allocator, after the first big block is freed, keeps blocks up to
    // 32 MiB in its heap, and a request's 30 MB buffers stay resident long
    // after it is answered, or pile up where they cannot be given back.
    // For the whole process; the ports' start calls it.
    static void mapBigBlocksApart();
    static constexpr int BIG_BLOCK_BYTES = 1024 * 1024;

    qint64 total() const { return totalBytes; }
    qint64 limit() const { return limitBytes; }
    void setLimit(qint64 bytes) { limitBytes = bytes; }

private:
    qint64 limitBytes;
    qint64 totalBytes = 0;
};
