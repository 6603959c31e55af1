#include "importer/WorkbookReader.h"

#include <QFile>

#include <spdlog/spdlog.h>

#include <sys/stat.h>

WorkbookReader::WorkbookReader(QObject* parent) : QObject(parent)
{
}

WorkbookReader::~WorkbookReader()
{
    stop();
}

void WorkbookReader::stop()
{
    worker.stop(); // the reader checks the flag between rows and blocks
}

void WorkbookReader::read(const QString& path, ExcelHelper::SheetModel previous)
{
    worker.start<Result>(
        [path, old = std::move(previous)](const std::atomic_bool* cancel) mutable {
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
                result.sheets = ExcelHelper::readFromExcel(path, &result.error, &result.headers, cancel);
            }
            return result;
        },
        [this](const Result& result) { emit finished(result); });
}
