#include "app/AppCore.h"

#include "app/util/MessagePresenter.h"
#include "app/util/QtMessageLog.h"
#include "app/util/QueuedLogSink.h"
#include "app/util/StreamLogOutput.h"
#include "bridge/HttpServer.h"
#include "model/SQLiteHelper.h"

#include <QCoreApplication>
#include <QDate>
#include <QDebug>
#include <QDir>

#include <spdlog/pattern_formatter.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

AppCore AppCore::instance;

AppCore* AppCore::GetInstance()
{
    return &instance;
}

AppCore::~AppCore()
{
    qDebug() << "@AppCore::~AppCore().";
}

QString AppCore::logFilePath(const QString& logDir, const QDate& date)
{
    return logDir + QLatin1String(AppPaths::LOG_FILE_PREFIX) + date.toString(QStringLiteral("yyyyMM"))
           + QLatin1String(AppPaths::LOG_FILE_SUFFIX);
}

namespace
{
// The two outputs of the program's logger, each with its own queue and
// writer thread, between InitLogger and UnInitLogger; and the standard
// error's, for Qt's own messages.
std::shared_ptr<QueuedLogSink> g_consoleSink;
std::shared_ptr<QueuedLogSink> g_fileSink;
std::shared_ptr<QueuedLogSink> g_errorSink;

void closeLogOutputs()
{
    // Qt's messages from now on go straight to the standard error, when it
    // takes them at once.
    QtMessageLog::attach(nullptr);
    // Every writer is asked first, so that their drain times overlap.
    for (const auto& sink : {g_fileSink, g_consoleSink, g_errorSink})
        if (sink)
            sink->requestStop();
    for (const auto& sink : {g_fileSink, g_consoleSink, g_errorSink})
        if (sink)
            sink->stop();
    g_fileSink.reset();
    g_consoleSink.reset();
    g_errorSink.reset();
}
}

void AppCore::InitLogger(const QString& logDir, qint64 logFolderMaxBytes, qint64 logFileMaxBytes)
{
    // A launcher or log collector that went away must not end the program.
    StreamLogOutput::ignoreBrokenPipe();
    closeLogOutputs();
    AppPaths::ensurePrivateDir(logDir);
    const QDate today = QDate::currentDate();
    const std::string path = logFilePath(logDir, today).toUtf8().toStdString();

    g_consoleSink = std::make_shared<QueuedLogSink>(std::make_unique<StreamLogOutput>(), LOG_CONSOLE_QUEUE_BYTES);
    // Qt's messages, when its handler is installed (the program installs it
    // at start), go through a queue of their own too.
    g_errorSink = QtMessageLog::newQueue(LOG_STDERR_QUEUE_BYTES);
    QtMessageLog::attach(g_errorSink);
    {
        // To the console only, in the library's own line format: the
        // program's logger does not exist yet.
        spdlog::pattern_formatter libraryFormat;
        const std::string text = "AppCore::InitLogger() " + path;
        spdlog::memory_buf_t line;
        libraryFormat.format(spdlog::details::log_msg("", spdlog::level::info, text), line);
        g_consoleSink->logText(std::string_view(line.data(), line.size()));
    }

    std::vector<spdlog::sink_ptr> sinks{g_consoleSink};
    const QString prefix = QString::fromLatin1(AppPaths::LOG_FILE_PREFIX).mid(1); // without the leading '/'
    auto file = std::make_unique<RollingLogFile>(
        logDir.toStdString(), prefix.toStdString(), today.toString(QStringLiteral("yyyyMM")).toStdString(),
        AppPaths::LOG_FILE_SUFFIX, logFolderMaxBytes, logFileMaxBytes);
    if (file->open()) {
        g_fileSink = std::make_shared<QueuedLogSink>(std::move(file));
        sinks.push_back(g_fileSink);
    } else {
        // Without a log file the program still runs; the console keeps the log.
        g_errorSink->logText("velmora: cannot open the log file " + path + " (" + file->error()
                             + "); logging to the console only\n");
    }
    auto logger = std::make_shared<spdlog::logger>("zuv", sinks.begin(), sinks.end());
    logger->set_pattern("[%H:%M:%S %z] [%n] [%^---%L---%$] [thread %t] %v", spdlog::pattern_time_type::local);
    spdlog::drop("zuv");
    spdlog::set_default_logger(logger);
    spdlog::set_level(spdlog::level::trace);
    spdlog::apply_all([](std::shared_ptr<spdlog::logger> l) { l->set_level(spdlog::level::trace); });
    // No flush level and no periodic flush: each output's writer, off the
    // logging thread, writes what it has within QueuedLogSink::GATHER_TIME,
    // warnings and errors at once.

    spdlog::info("log info test.");
    spdlog::debug("log debug test.");
    spdlog::error("log error test.");

    // Through the console's queue too: a standard output nobody reads must
    // not hold the start-up.
    g_consoleSink->logText("@AppCore::InitLogger()   ending.\n");
}

void AppCore::UnInitLogger()
{
    qDebug() << "@AppCore::UnInitLogger()";
    spdlog::shutdown();
    // A late log call (a destructor at exit) must not reach a dropped logger:
    // leave one without sinks in its place.
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("closed"));
    // The file takes what is queued for it, within the drain time; the
    // console and the standard error only what they take without making
    // anyone wait.
    closeLogOutputs();
    qDebug() << "@AppCore::UnInitLogger() spdlog::shutdown()";
}

void AppCore::InitDb()
{
    qDebug() << "@AppCore::InitDb()";
    // A file that is no database, or one that cannot be written, would take
    // every change of the session and keep none: refuse to start instead,
    // and leave the file as it is.
    const QString path = SQLiteHelper::defaultDatabasePath();
    const QString reason = SQLiteHelper::unusableReason(path);
    if (!reason.isEmpty()) {
        MessagePresenter::critical(nullptr, QStringLiteral("错误"),
                                   QStringLiteral("数据库文件无法使用：%1\n原因：%2").arg(path, reason));
        throw std::runtime_error("the database file cannot be used: " + reason.toStdString());
    }
    SQLiteHelper::init();
}

void AppCore::InitHttpServer(quint16 port)
{
    HttpServer::getInstance()->start(port);
}

void AppCore::StopHttpServer()
{
    HttpServer::getInstance()->stop();
}

bool AppCore::CreateShortcut()
{
    const QString appPath = QCoreApplication::applicationFilePath();
    const QString iconPath = QCoreApplication::applicationDirPath() + QStringLiteral("/img/logo.ico");
    spdlog::info("appPath:{}", appPath.toStdString());
    spdlog::info("iconPath:{}", iconPath.toStdString());
    qWarning() << "Failed to create or verify shortcut.";
    return true;
}
