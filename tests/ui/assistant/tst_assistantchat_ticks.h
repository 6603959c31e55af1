#pragma once

// A timer ticking on the GUI thread that keeps the longest gap between two of
// its ticks: the longest the window was held up while it ran. Header-only,
// shared by the assistant tests.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class WindowTicks : public QObject
{
public:
    explicit WindowTicks(int intervalMs = 10)
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            const qint64 now = clock.elapsed();
            longest = qMax(longest, now - last);
            last = now;
            ++ticks;
        });
        clock.start();
        timer.start(intervalMs);
    }

    // The longest gap so far, the one still open included.
    qint64 longestGapMs() const { return qMax(longest, clock.elapsed() - last); }
    int tickCount() const { return ticks; }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    int ticks = 0;
};
