#pragma once

#include "app/util/AppPaths.h"

#include <QLibraryInfo>
#include <QString>

// Ports of the start-up; tests pass free ones.
struct StartupOptions
{
    quint16 httpPort = AppPaths::HTTP_PORT;
    quint16 webSocketPort = AppPaths::WEBSOCKET_PORT;
    quint16 udpPort = AppPaths::UDP_PORT;
};

// Exit status of a start-up that ended because the command server could not listen.
constexpr int EXIT_HTTP_SERVER_FAILED = 2;

// Loads Qt's own Chinese translations and installs them into the running
// application, so standard buttons and file dialogs read "确定", "打开"…
// Returns false (the texts stay English) when the file cannot be loaded.
bool installQtTranslations(const QString& folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath),
                           const QString& name = QLatin1String(AppPaths::QT_TRANSLATION_NAME));

// The start-up routine, run once on the GUI thread inside the event loop.
// Returns false when start-up ended early (the HTTP command server could not
// listen); the failure box has been shown by then.
bool load(const StartupOptions& options = StartupOptions());

// The shutdown steps after the event loop: the three servers, then the logger.
void shutdown();

// The whole process: single-instance guard, splash, delayed start-up, event
// loop, shutdown. Returns the process's exit status.
int runApplication(int argc, char** argv, const StartupOptions& options = StartupOptions());
