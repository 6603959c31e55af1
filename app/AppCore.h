#pragma once

#include "app/util/AppPaths.h"
#include "app/util/RollingLogFile.h"

#include <QDate>
#include <QString>

#include <cstddef>

// The process-wide start and stop steps of the logger, the database and the
// HTTP command server.
class AppCore
{
public:
    // Lines reach the log file within QueuedLogSink::GATHER_TIME of being
    // logged, well within this many seconds (tests wait for them this long).
    static constexpr int LOG_FLUSH_INTERVAL_S = 3;

    // What the console's queue may hold before its lines are dropped: the
    // file keeps every line, so a console that cannot keep up (or that
    // nobody reads) gets little memory.
    static constexpr std::size_t LOG_CONSOLE_QUEUE_BYTES = 1024 * 1024;
    // The same for Qt's own messages on the standard error.
    static constexpr std::size_t LOG_STDERR_QUEUE_BYTES = 1024 * 1024;

    static AppCore* GetInstance();
    ~AppCore();

    // Log folder defaults to ~/.orvin/orvin-velmora/logs; tests pass their
    // own, and smaller limits for the folder and the month's file.
    void InitLogger(const QString& logDir = AppPaths::logDir(),
                    qint64 logFolderMaxBytes = RollingLogFile::FOLDER_MAX_BYTES,
                    qint64 logFileMaxBytes = RollingLogFile::FILE_MAX_BYTES);
    // Closes the log: the file gets what is still queued for it (at most
    // QueuedLogSink::STOP_DRAIN), the console and the standard error what
    // they take without waiting.
    void UnInitLogger();
    void InitDb();
    void InitHttpServer(quint16 port = AppPaths::HTTP_PORT);
    void StopHttpServer();

    // The desktop-shortcut step: logs the program and icon paths and makes no
    // desktop entry.
    bool CreateShortcut();

    // The month's log file in the given folder.
    static QString logFilePath(const QString& logDir, const QDate& date);

private:
    AppCore() = default;
    static AppCore instance;
};
