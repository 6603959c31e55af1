#pragma once

// Running the whole program (runApplication, as main runs it) in a child
// process: the test program starts itself again with "--child" style
// arguments and the ports, and the child runs the program instead of the
// tests. Header-only: it needs the application library, which only the
// tests that start the program link.

#include "TestSupport.h"

#include "app/AppContext.h"
#include "app/Startup.h"
#include "ui/assistant/TaskAgentDialog.h"
#include "ui/shell/BotWindow.h"

#include <QApplication>
#include <QByteArray>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QString>
#include <QTimer>

#include <spdlog/spdlog.h>

#include <cstdio>

namespace TestSupport
{
// The environment of a child: the temporary HOME and TMPDIR (its own
// single-instance socket) and the offscreen platform.
inline QProcessEnvironment childEnvironment(const TempHome& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("TMPDIR"), home.tmp());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// In the child: runs the program on the command port, WebSocket port and
// UDP port given as argv[2], argv[3] and argv[4], without the network wait
// at start-up. Returns the program's exit code.
inline int runProgramAsChild(char** argv)
{
    TaskAgentDialog::setServerCandidates({}); // no network wait at start-up
    StartupOptions options;
    options.httpPort = quint16(QByteArray(argv[2]).toUInt());
    options.webSocketPort = quint16(QByteArray(argv[3]).toUInt());
    options.udpPort = quint16(QByteArray(argv[4]).toUInt());
    char* childArgv[] = {argv[0], nullptr};
    return runApplication(1, childArgv, options);
}

// In the child: one line on standard output, at once.
inline void reportLine(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// In the child, once its application exists: answers every box with Ok and
// reports "BOX:" and its text, and reports `upLine` (logging `infoLine`
// first, when given) once the main window is shown.
inline void watchChildWindow(const char* upLine, const char* infoLine = nullptr)
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [upLine, infoLine] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            reportLine(QStringLiteral("BOX:") + box->text());
            box->done(QMessageBox::Ok);
            return;
        }
        static bool up = false;
        if (!up && theAppContext && theAppContext->botWindow && theAppContext->botWindow->isVisible()) {
            up = true;
            if (infoLine)
                spdlog::info(infoLine);
            reportLine(QString::fromLatin1(upLine));
        }
    });
    timer->start(20);
}
}
