// The whole program start (runApplication, as main runs it) in a child
// process: with the command port taken it shows the failure box and ends with
// a non-zero status; with the WebSocket port taken it shows that box and
// comes up all the same; with every port free it serves the extension on both
// channels. The child answers its own message boxes (the real widget boxes),
// reports what it saw on standard output, and ends once its main window is
// up (or, when told to stay, once the file "quit" appears in its HOME).

#include "ProgramChild.h"
#include "TestSupport.h"

#include "app/AppContext.h"
#include "app/Startup.h"
#include "bridge/HttpServer.h"
#include "ui/shell/BotWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHostAddress>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QtTest>

#include <functional>

namespace
{
bool g_child = false;
bool g_stay = false; // keep running after the main window is up, until HOME/quit exists

// Runs in the child's QApplication constructor: a timer that answers every
// message box and ends the program once its main window is up.
void installAnswerer()
{
    if (!g_child)
        return;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            TestSupport::reportLine(QStringLiteral("BOX:%1|%2").arg(box->windowTitle(), box->text()));
            box->done(QMessageBox::Ok);
            return;
        }
        static bool up = false;
        if (!up && theAppContext && theAppContext->botWindow && theAppContext->botWindow->isVisible()) {
            up = true;
            TestSupport::reportLine(QStringLiteral("MAINWINDOW:%1").arg(theAppContext->botWindow->windowTitle()));
            TestSupport::reportLine(QStringLiteral("HTTP:%1").arg(HttpServer::getInstance()->isListening() ? "listening" : "down"));
        }
        if (up && (!g_stay || QFileInfo::exists(QDir::homePath() + QStringLiteral("/quit"))))
            QCoreApplication::exit(0);
    });
    timer->start(20);
}
Q_COREAPP_STARTUP_FUNCTION(installAnswerer)
}

class TestStartupEndToEnd : public QObject
{
    Q_OBJECT

private:
    struct Outcome
    {
        int exitCode = -1;
        bool crashed = true;
        QStringList lines;
    };

    // Starts the program with the ports; when `whileUp` is given, the program
    // stays up after its main window is shown until `whileUp` has run.
    Outcome start(const TestSupport::TempHome& home, quint16 http, quint16 webSocket,
                  const std::function<void()>& whileUp = {})
    {
        QProcess child;
        child.setProcessEnvironment(TestSupport::childEnvironment(home));
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {whileUp ? QStringLiteral("--child-stay") : QStringLiteral("--child"), QString::number(http),
                     QString::number(webSocket), QString::number(TestSupport::freeUdpPort())});
        Outcome outcome;
        if (!child.waitForStarted(10000))
            return outcome;
        QByteArray output;
        if (whileUp) {
            QElapsedTimer timer;
            timer.start();
            while (!output.contains("MAINWINDOW:") && child.state() == QProcess::Running && timer.elapsed() < 40000) {
                child.waitForReadyRead(100);
                output += child.readAllStandardOutput();
            }
            if (output.contains("MAINWINDOW:"))
                whileUp();
            QFile quit(home.path() + QStringLiteral("/quit"));
            quit.open(QIODevice::WriteOnly);
        }
        if (!child.waitForFinished(40000)) {
            child.kill();
            child.waitForFinished();
            return outcome;
        }
        outcome.crashed = child.exitStatus() != QProcess::NormalExit;
        outcome.exitCode = child.exitCode();
        output += child.readAllStandardOutput();
        for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("BOX:")) || line.startsWith(QStringLiteral("MAINWINDOW:"))
                || line.startsWith(QStringLiteral("HTTP:")))
                outcome.lines << line;
        return outcome;
    }

    // One command to the program's command port; the reply's envelope.
    static QJsonObject command(quint16 port, const QByteArray& type, const QByteArray& body)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000))
            return {};
        socket.write("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\ntype: " + type + "\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QByteArray reply;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
            reply += socket.readAll();
        reply += socket.readAll();
        return QJsonDocument::fromJson(reply.mid(reply.indexOf("\r\n\r\n") + 4)).object();
    }

private slots:
    void commandPortTakenEndsTheProgram()
    {
        TestSupport::TempHome home;
        QTcpServer blocker;
        QVERIFY(blocker.listen(QHostAddress::LocalHost, 0));

        const Outcome outcome = start(home, blocker.serverPort(), TestSupport::freeTcpPort());
        QVERIFY(!outcome.crashed);
        QCOMPARE(outcome.exitCode, EXIT_HTTP_SERVER_FAILED);
        QVERIFY(outcome.exitCode != 0);
        QCOMPARE(outcome.lines, QStringList{QStringLiteral("BOX:错误|http服务启动失败")});
        // The log and the database were prepared before the server failed.
        QVERIFY(QFileInfo(home.path() + QStringLiteral("/.orvin/orvin-velmora/logs")).isDir());
        QVERIFY(QFileInfo(home.path() + QStringLiteral("/.orvin/orvin-velmora/data/VelmoraDB.db")).isFile());
    }

    void webSocketPortTakenStartsAllTheSame()
    {
        TestSupport::TempHome home;
        QTcpServer blocker;
        QVERIFY(blocker.listen(QHostAddress::LocalHost, 0));

        const Outcome outcome = start(home, TestSupport::freeTcpPort(), blocker.serverPort());
        QVERIFY(!outcome.crashed);
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.lines, (QStringList{QStringLiteral("BOX:错误|websocket启动失败"),
                                             QStringLiteral("MAINWINDOW:MainWindow"), QStringLiteral("HTTP:listening")}));
    }

    void programServesTheExtension()
    {
        TestSupport::TempHome home;
        const quint16 http = TestSupport::freeTcpPort();
        const quint16 webSocket = TestSupport::freeTcpPort();
        QJsonObject added, listed;
        QString pong;
        const Outcome outcome = start(home, http, webSocket, [&] {
            added = command(http, "addFlow", R"({"name":"采集","type":"collect"})");
            listed = command(http, "flowList", R"({"flowType":"collect"})");
            QWebSocket extension;
            QSignalSpy received(&extension, &QWebSocket::textMessageReceived);
            QSignalSpy connected(&extension, &QWebSocket::connected);
            extension.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(webSocket)));
            if (connected.wait(20000)) {
                extension.sendTextMessage(QStringLiteral("ping"));
                if (received.wait(20000))
                    pong = received.first().first().toString();
            }
            extension.close();
        });
        QVERIFY(!outcome.crashed);
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.lines, (QStringList{QStringLiteral("MAINWINDOW:MainWindow"), QStringLiteral("HTTP:listening")}));
        QCOMPARE(added.value(QStringLiteral("code")).toInt(), 200);
        const QString id = added.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toString();
        QCOMPARE(id.size(), 32);
        const QJsonArray flows = listed.value(QStringLiteral("data")).toArray();
        QCOMPARE(flows.size(), 1);
        QCOMPARE(flows[0].toObject().value(QStringLiteral("id")).toString(), id);
        QCOMPARE(pong, QStringLiteral("pong"));
    }
};

int main(int argc, char** argv)
{
    if (argc == 5 && (qstrcmp(argv[1], "--child") == 0 || qstrcmp(argv[1], "--child-stay") == 0)) {
        g_child = true;
        g_stay = qstrcmp(argv[1], "--child-stay") == 0;
        return TestSupport::runProgramAsChild(argv);
    }
    QCoreApplication app(argc, argv);
    TestStartupEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_startup.moc"
