#pragma once

// A timer ticking on the GUI thread that keeps the longest gap between two of
// its ticks: the longest the window was held up while it ran. Besides the
// wall-clock gap it keeps the GUI thread's own processor time between two
// ticks: what the program's work there costs, which a machine busy with other
// processes stretches in wall-clock time but not in processor time.
// Header-only, shared by the assistant tests.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <ctime>

class WindowTicks : public QObject
{
public:
    explicit WindowTicks(int intervalMs = 10)
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            const qint64 now = clock.elapsed();
            longest = qMax(longest, now - last);
            last = now;
            const qint64 busyNow = threadCpuUs();
            longestBusy = qMax(longestBusy, busyNow - lastBusy);
            lastBusy = busyNow;
            ++ticks;
        });
        clock.start();
        lastBusy = threadCpuUs();
        timer.start(intervalMs);
    }

    // The GUI thread's longest processor time between two ticks, in ms, the
    // one still open included (asked on the GUI thread).
    qint64 longestBusyMs() const { return qMax(longestBusy, threadCpuUs() - lastBusy) / 1000; }

    // The longest gap so far, the one still open included.
    qint64 longestGapMs() const { return qMax(longest, clock.elapsed() - last); }
    int tickCount() const { return ticks; }

private:
    static qint64 threadCpuUs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    }

    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 lastBusy = 0;
    qint64 longestBusy = 0;
    int ticks = 0;
};
