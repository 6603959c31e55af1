#pragma once

#include <QObject>
#include <QString>

class QTimer;

// A timer that can shut the machine down or set a wake-up alarm through the
// outside programs "shutdown" and "rtcwake". Nothing in the program arms it.
class SystemTimer : public QObject
{
    Q_OBJECT
public:
    // Connects the shared timer's time-out to performShutdown (once per object,
    // for the object's lifetime).
    explicit SystemTimer(QObject* parent = nullptr);

    // Starts the shared timer, repeating every `seconds` seconds.
    static void scheduleShutdown(int seconds);
    // Replaces every receiver of the time-out by a wake-up `hours` hours after
    // the time-out, then starts the timer as scheduleShutdown does.
    static void scheduleStartup(int seconds, int hours);

    // Starts "shutdown -h now" detached.
    static void performShutdown();
    // Starts "rtcwake -m on -s 60 -a -t <now + hours, seconds since the epoch>" detached.
    static void performStartup(int hours);

    // The one shared timer, made before main runs and kept until the process
    // ends (never deleted, so it cannot outlive the event loop's thread data
    // in a destructor).
    static QTimer* const timer;

    static const char* const SHUTDOWN_COMMAND;
    static const char* const STARTUP_COMMAND;
};
