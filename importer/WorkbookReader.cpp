#include "importer/WorkbookReader.h"

#include <QCoreApplication>
#include <QFile>

#include <spdlog/spdlog.h>

#include <sys/stat.h>

WorkbookReader::WorkbookReader(QObject* parent) : QObject(parent)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &WorkbookReader::stop);
}

WorkbookReader::~WorkbookReader()
{
    stop();
}

void WorkbookReader::stop()
{
    ++readNumber; // a result already on its way is dropped
    if (cancel)
        cancel->store(true);
    if (worker.joinable())
        worker.join(); // the reader checks the flag between rows and blocks
    cancel.reset();
}

void WorkbookReader::read(const QString& path, ExcelHelper::SheetModel previous)
{
    stop();
    const int number = ++readNumber;
    cancel = std::make_shared<std::atomic_bool>(false);
    const std::shared_ptr<std::atomic_bool> flag = cancel;
    worker = std::thread([this, number, flag, path, old = std::move(previous)]() mutable {
        old = ExcelHelper::SheetModel();
        Result result;
        result.path = path;
        // Only a regular file is opened: a FIFO or a device could keep the
        // read waiting for data that never comes. stat() does not open it.
        struct stat info;
        if (::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
            spdlog::warn("WorkbookReader: {} is not a regular file, not read", path.toStdString());
            result.notRegularFile = true;
        } else {
            result.sheets = ExcelHelper::readFromExcel(path, &result.error, &result.headers, flag.get());
        }
        if (flag->load())
            return;
        // Back to this object's thread; stop() joins this thread before the
        // object can go, and a result posted meanwhile is dropped there.
        QMetaObject::invokeMethod(
            this, [this, number, result] { onDone(number, result); }, Qt::QueuedConnection);
    });
}

void WorkbookReader::onDone(int number, const Result& result)
{
    if (number != readNumber)
        return; // stopped, or replaced by a later read
    if (worker.joinable())
        worker.join(); // it has posted its result: only its return is left
    cancel.reset();
    emit finished(result);
}
