#include "importer/WorkbookReader.h"

#include <QFile>

#include <spdlog/spdlog.h>

#include <sys/stat.h>

WorkbookReader::WorkbookReader(QObject* parent, ReadFunction readFunction)
    : QObject(parent), readFunction(std::move(readFunction))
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
    const ReadFunction reader = readFunction;
    worker.start<Result>(
        [path, reader, old = std::move(previous)](const std::atomic_bool* cancel) mutable {
            if (!old.isEmpty()) {
                int rows = 0;
                for (const auto& sheet : old)
                    rows += sheet.size();
                old = ExcelHelper::SheetModel();
                spdlog::info("WorkbookReader: {} rows of the earlier workbook let go", rows);
            }
            Result result;
            result.path = path;
            // Only a regular file is opened: a FIFO or a device could keep the
            // read waiting for data that never comes. stat() does not open it.
            struct stat info;
            if (::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
                spdlog::warn("WorkbookReader: {} is not a regular file, not read", path.toStdString());
                result.notRegularFile = true;
                return result;
            }
            result.sheets = reader(path, &result.error, &result.headers, cancel);
            // Another file may have taken the path's place since the check:
            // the reader checks what it opened too.
            if (ExcelHelper::isNotRegularFile(result.error)) {
                spdlog::warn("WorkbookReader: {} is not a regular file, not read", path.toStdString());
                result.notRegularFile = true;
            }
            return result;
        },
        [this](const Result& result) { emit finished(result); },
        [path](const QString& reason) {
            // Said to the user as any workbook that cannot be read.
            Result result;
            result.path = path;
            result.error = QStringLiteral("the workbook could not be read: %1").arg(reason);
            return result;
        });
}
