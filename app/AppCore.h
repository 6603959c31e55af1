#pragma once

#include "app/util/AppPaths.h"

#include <QDate>
#include <QString>

// The process-wide start and stop steps of the logger, the database and the
// HTTP command server.
class AppCore
{
public:
    // Lines below warning level reach the log file at most this late.
    static constexpr int LOG_FLUSH_INTERVAL_S = 3;

    static AppCore* GetInstance();
    ~AppCore();

    // Log folder defaults to ~/.orvin/orvin-velmora/logs; tests pass their own.
    void InitLogger(const QString& logDir = AppPaths::logDir());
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
