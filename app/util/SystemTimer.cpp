/*
 * Runs outside commands from one shared, process-wide QTimer. Each constructed object connects the
 * time-out to performShutdown. scheduleStartup replaces every receiver with a wake-up call
 * instead. The commands are split at blanks and started detached, so the program never waits on
 * them.
 */
#include "app/util/SystemTimer.h"

#include "app/util/DetachedProcess.h"

#include <QDateTime>
#include <QStringList>
#include <QTimer>

QTimer* const SystemTimer::timer = new QTimer;

const char* const SystemTimer::SHUTDOWN_COMMAND = "shutdown -h now";
const char* const SystemTimer::STARTUP_COMMAND = "rtcwake -m on -s 60 -a -t %1";

namespace
{
// Splits a fixed command line at blanks and starts it without a shell;
// nothing waits for it.
void startDetached(const QString& commandLine)
{
    // Empty parts are skipped, so repeated blanks give no empty arguments. "shutdown -h now" gives
    // program "shutdown" with arguments "-h" and "now".
    QStringList arguments = commandLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (arguments.isEmpty())
        return;
    const QString program = arguments.takeFirst();
    DetachedProcess::startDetached(program, arguments);
}
}

SystemTimer::SystemTimer(QObject* parent) : QObject(parent)
{
    // Each object constructed adds one more connection on the shared timer.
    connect(timer, &QTimer::timeout, this, &SystemTimer::performShutdown);
}

void SystemTimer::scheduleShutdown(int seconds)
{
    // QTimer is not single-shot by default, so the time-out repeats every `seconds`.
    timer->start(seconds * 1000);
}

void SystemTimer::scheduleStartup(int seconds, int hours)
{
    QObject::disconnect(timer, &QTimer::timeout, nullptr, nullptr);
    // The lambda's context is the timer itself, so this connection lasts as long as the timer
    // does.
    QObject::connect(timer, &QTimer::timeout, timer, [hours]() { performStartup(hours); });
    timer->start(seconds * 1000);
}

void SystemTimer::performShutdown()
{
    startDetached(QString::fromLatin1(SHUTDOWN_COMMAND));
}

void SystemTimer::performStartup(int hours)
{
    // With hours=2 the alarm is now (UTC epoch seconds) plus 7200.
    const qint64 wakeAt = QDateTime::currentDateTimeUtc().toSecsSinceEpoch() + qint64(hours) * 3600;
    startDetached(QString::fromLatin1(STARTUP_COMMAND).arg(wakeAt));
}
