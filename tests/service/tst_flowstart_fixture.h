#pragma once

// Shared fixture of the flow-start and run-record tests: a real SQLite file in
// a temporary HOME, a real WebSocket server on a free port with a QWebSocket
// client playing the extension, and stand-in executables for the browser,
// xdotool and wmctrl that record each launch.

#include "TestSupport.h"

#include "app/util/VelmoraContextMgr.h"
#include "bridge/BrowserUtil.h"
#include "bridge/ExecutableFinder.h"
#include "bridge/WebSocketMessageProcessor.h"
#include "bridge/WebSocketServer.h"
#include "model/EnterCollectFlow.h"
#include "model/Flow.h"
#include "model/FlowInst.h"
#include "model/SQLiteHelper.h"

#include <QtTest>
#include <QWebSocket>

#include <memory>

class FlowStartFixture
{
public:
    std::unique_ptr<TestSupport::TempHome> home;
    std::unique_ptr<TestSupport::StandInBin> bin;
    std::unique_ptr<TestSupport::MessageAnswerer> answerer;
    std::unique_ptr<QWebSocket> extension;
    QStringList received;   // frames the extension got
    QString records;        // browser launches land here
    int dbCount = 0;

    // Once per test program: the channel and the extension's connection.
    void startChannel()
    {
        const quint16 port = TestSupport::freeTcpPort();
        WebSocketServer::getInstance()->startServer(port);
        QVERIFY(WebSocketServer::getInstance()->isListening());
        extension.reset(new QWebSocket());
        QObject::connect(extension.get(), &QWebSocket::textMessageReceived,
                         [this](const QString& text) { received.append(text); });
        extension->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        QTRY_COMPARE(WebSocketServer::getInstance()->getClients().size(), 1);
        QTRY_VERIFY(extension->state() == QAbstractSocket::ConnectedState);
    }

    void stopChannel()
    {
        extension->close();
        extension.reset();
        WebSocketServer::getInstance()->stopServer();
    }

    // Per test: a fresh database, a stand-in browser and desktop tools.
    void setUp()
    {
        home.reset(new TestSupport::TempHome());
        bin.reset(new TestSupport::StandInBin());
        answerer.reset(new TestSupport::MessageAnswerer());
        records = home->path() + QStringLiteral("/records");
        QDir().mkpath(records);
        SQLiteHelper::init(home->path() + QStringLiteral("/db%1/VelmoraDB.db").arg(++dbCount));

        // Each launch writes its arguments (NUL-separated) into its own file.
        const QString browser = home->path() + QStringLiteral("/opt/qaxbrowser");
        QDir().mkpath(QFileInfo(browser).absolutePath());
        QFile file(browser);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("#!/bin/sh\n"
                                  "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"%1/browser.$$.tmp\"\n"
                                  "mv \"%1/browser.$$.tmp\" \"%1/browser.$$.args\"\n")
                       .arg(records)
                       .toUtf8());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        BrowserUtil::setQaxInstallPaths({browser});
        QDir().mkpath(home->path() + QStringLiteral("/empty"));
        ExecutableFinder::setSearchRoots({home->path() + QStringLiteral("/empty/")});
        bin->add(QStringLiteral("xdotool"), QStringLiteral("exit 0"));
        bin->add(QStringLiteral("wmctrl"), QStringLiteral("exit 0"));

        received.clear();
    }

    void tearDown()
    {
        settle(50);
        answerer.reset();
        bin.reset();
        home.reset();
    }

    // Lets frames in flight arrive.
    void settle(int ms = 100) { QTest::qWait(ms); }

    dao::model::Flow addFlow(const QString& code, const QString& type, const QString& url = QString(),
                             const QString& frenquency = QString())
    {
        dao::model::Flow flow;
        flow.code = code;
        flow.name = QStringLiteral("流程") + code;
        flow.type = type;
        flow.system_url = url;
        flow.system_title = QStringLiteral("系统") + code;
        flow.browser_type = BrowserUtil::BROWSER_QAX;
        flow.frenquency = frenquency;
        SQLiteHelper::add(flow);
        return flow;
    }

    void link(const QString& parent, const QStringList& children)
    {
        int ordinal = 0;
        for (const QString& child : children) {
            EnterCollectFlow link;
            link.code = QStringLiteral("%1-%2-%3").arg(parent, child).arg(ordinal);
            link.enter_flow_id = parent;
            link.collect_flow_id = child;
            link.ordinal = ordinal++;
            SQLiteHelper::add(link);
        }
    }

    // The addresses the stand-in browser was opened at, once `count` launches
    // have been recorded (the order of detached launches is not observable).
    QStringList browserAddresses(int count)
    {
        QDir dir(records);
        QElapsedTimer timer;
        timer.start();
        while (dir.entryList({QStringLiteral("browser.*.args")}, QDir::Files).size() < count && timer.elapsed() < 10000)
            QTest::qWait(20);
        QStringList urls;
        for (const QString& name : dir.entryList({QStringLiteral("browser.*.args")}, QDir::Files)) {
            QFile file(dir.filePath(name));
            file.open(QIODevice::ReadOnly);
            QList<QByteArray> parts = file.readAll().split('\0');
            parts.removeLast();
            urls << (parts.size() > 1 ? QString::fromUtf8(parts.at(1)) : QString());
        }
        urls.sort();
        return urls;
    }

    QJsonObject parse(const QString& frame) { return QJsonDocument::fromJson(frame.toUtf8()).object(); }

    static QVariantMap row(const QString& value) { return {{QStringLiteral("s1"), value}}; }
};
