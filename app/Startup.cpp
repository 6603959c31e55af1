#include "app/Startup.h"

#include "app/AppContext.h"
#include "app/AppCore.h"
#include "app/util/QtMessageLog.h"
#include "app/util/SingleInstanceUtil.h"
#include "app/util/TerminationSignals.h"
#include "bridge/BridgeOutsideChannel.h"
#include "bridge/HttpCommandTable.h"
#include "bridge/HttpServer.h"
#include "bridge/UDPServer.h"
#include "bridge/WebSocketServer.h"
#include "ui/shell/BotWindow.h"
#include "ui/shell/LoadDialog.h"
#include "ui/shell/WidgetMessagePresenter.h"

#include <QApplication>
#include <QDebug>
#include <QMetaObject>
#include <QTranslator>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <thread>

namespace
{
// 200 ms, resumed with the remaining time when a signal interrupts the sleep.
void sleep200ms()
{
    timespec request{0, 200000000};
    timespec remaining{0, 0};
    while (nanosleep(&request, &remaining) == -1 && errno == EINTR)
        request = remaining;
}
}

bool installQtTranslations(const QString& folder, const QString& name)
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(name, folder)) {
        qWarning("Qt's translations %s not found in %s", qPrintable(name), qPrintable(folder));
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

bool load(const StartupOptions& options)
{
    AppCore::GetInstance()->InitLogger();
    // The services reach the extension, browsers and result addresses
    // through the bridge; the command port gets its table before it listens.
    BridgeOutsideChannel::install();
    HttpCommandTable::registerAll(*HttpServer::getInstance());
    try {
        AppCore::GetInstance()->InitDb(); // refuses a database file it cannot use
        AppCore::GetInstance()->InitHttpServer(options.httpPort);
    } catch (const std::exception& e) {
        spdlog::error("start-up ended: {}", e.what());
        return false;
    }
    WebSocketServer::getInstance()->startServer(options.webSocketPort);
    UDPServer::getInstance()->startServer(options.udpPort);
    AppContext::init();
    theAppContext->botWindow->initAndShow();
    return true;
}

void shutdown()
{
    AppCore::GetInstance()->StopHttpServer();
    WebSocketServer::getInstance()->stopServer();
    UDPServer::getInstance()->stopServer();
    spdlog::info("@shutdown() servers stopped, closing the log");
    AppCore::GetInstance()->UnInitLogger();
}

int runApplication(int argc, char** argv, const StartupOptions& options)
{
    // Qt's messages (several per command) never wait for the standard
    // error: a pipe nobody reads would hold the window, the ports and
    // quitting. Until the log starts, and after it closed, a message the
    // stream does not take at once is dropped; the log's start gives them a
    // queue and a writer of their own.
    QtMessageLog::install();
    QApplication app(argc, argv);
    installQtTranslations();
    WidgetMessagePresenter::install();
    // Ending the session, Ctrl+C or kill: leave the event loop so that the
    // shutdown below stops the servers and closes the log.
    TerminationSignals::install([](int signalNumber) {
        spdlog::warn("@runApplication() {} received, shutting down", TerminationSignals::name(signalNumber));
        QCoreApplication::exit(0);
    });

    int exitCode = 0;
    {
        SingleInstanceUtil guard(AppPaths::singleInstanceKey(), nullptr);
        if (guard.isAnotherInstanceRunning())
            return 0;

        LoadDialog splash(nullptr);
        splash.show();

        guard.startServer([] {
            if (theAppContext && theAppContext->botWindow) {
                theAppContext->botWindow->showNormal();
                theAppContext->botWindow->raise();
                theAppContext->botWindow->activateWindow();
            }
        });

        // The thread only waits before handing the start-up to the GUI
        // thread; it is joined (at most that wait) before the splash goes,
        // and a start-up that a termination signal came before never runs.
        LoadDialog* splashAddress = &splash;
        bool loopEnded = false;
        bool* loopEndedAddress = &loopEnded;
        std::thread starter([splashAddress, loopEndedAddress, options] {
            sleep200ms();
            QMetaObject::invokeMethod(qApp, [splashAddress, loopEndedAddress, options] {
                if (*loopEndedAddress)
                    return;
                const bool started = load(options);
                sleep200ms();
                splashAddress->hide();
                if (!started)
                    QCoreApplication::exit(EXIT_HTTP_SERVER_FAILED);
            });
        });

        exitCode = QApplication::exec();
        loopEnded = true;
        starter.join();
        shutdown();
    }
    return exitCode;
}
