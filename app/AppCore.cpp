#include "app/AppCore.h"

#include "app/util/MessagePresenter.h"
#include "bridge/HttpServer.h"
#include "model/SQLiteHelper.h"

#include <QCoreApplication>
#include <QDate>
#include <QDebug>
#include <QDir>

#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <stdexcept>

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

void AppCore::InitLogger(const QString& logDir)
{
    AppPaths::ensurePrivateDir(logDir);
    const std::string path = logFilePath(logDir, QDate::currentDate()).toUtf8().toStdString();
    spdlog::info("AppCore::InitLogger() {}", path);

    std::vector<spdlog::sink_ptr> sinks;
    sinks.push_back(std::make_shared<spdlog::sinks::ansicolor_stdout_sink_mt>());
    try {
        sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true));
    } catch (const spdlog::spdlog_ex& e) {
        // Without a log file the program still runs; the console keeps the log.
        std::cerr << "velmora: cannot open the log file " << path << " (" << e.what()
                  << "); logging to the console only" << std::endl;
    }
    auto logger = std::make_shared<spdlog::logger>("zuv", sinks.begin(), sinks.end());
    logger->set_pattern("[%H:%M:%S %z] [%n] [%^---%L---%$] [thread %t] %v", spdlog::pattern_time_type::local);
    spdlog::drop("zuv");
    spdlog::set_default_logger(logger);
    spdlog::set_level(spdlog::level::trace);
    spdlog::apply_all([](std::shared_ptr<spdlog::logger> l) { l->set_level(spdlog::level::trace); });
    // The log matters most when the program ends badly (killed, crashed, the
    // session ended): warnings and errors reach the file at once, everything
    // else within a few seconds.
    logger->flush_on(spdlog::level::warn);
    spdlog::flush_every(std::chrono::seconds(LOG_FLUSH_INTERVAL_S));

    spdlog::info("log info test.");
    spdlog::debug("log debug test.");
    spdlog::error("log error test.");

    std::cout << "@AppCore::InitLogger()   ending." << std::endl;
    std::fflush(stdout);
}

void AppCore::UnInitLogger()
{
    qDebug() << "@AppCore::UnInitLogger()";
    spdlog::shutdown();
    // A late log call (a destructor at exit) must not reach a dropped logger:
    // leave one without sinks in its place.
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("closed"));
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
