#pragma once

#include "app/util/CancellableWorker.h"
#include "importer/ExcelHelper.h"

#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <utility>

// Reads an uploaded Excel workbook without holding up its thread: the
// reader runs on a worker thread, which touches no widget, and the sheets
// come back through finished() on the thread that owns this object. stop()
// cancels a read and joins the worker; the destructor and the end of the
// program stop it too.
class WorkbookReader : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        QString path; // the workbook read
        // The path is no regular file (a FIFO, a device, a folder): nothing
        // was read from it.
        bool notRegularFile = false;
        // Why the workbook could not be read (empty when it was); also the
        // reason of a read that threw (out of memory, say).
        QString error;
        ExcelHelper::SheetModel sheets;
        QMap<QString, QStringList> headers; // of every sheet, left to right
    };

    // What reads the workbook on the worker, with the arguments of
    // ExcelHelper::readFromExcel.
    using ReadFunction = std::function<ExcelHelper::SheetModel(
        const QString& path, QString* err, QMap<QString, QStringList>* headerRows, const std::atomic_bool* cancel)>;

    explicit WorkbookReader(QObject* parent = nullptr, ReadFunction readFunction = &ExcelHelper::readFromExcel);
    ~WorkbookReader() override;
    // What the next reads use (a read already running keeps its own).
    void setReadFunction(ReadFunction function) { readFunction = std::move(function); }

    // Starts reading the workbook; a read still running is stopped first
    // (its result never comes). `previous`, the sheets of an earlier read
    // that are no longer wanted, is let go on the worker (which logs how
    // many rows it let go): a large model takes a while to free.
    void read(const QString& path, ExcelHelper::SheetModel previous = {});
    bool isReading() const { return worker.isRunning(); }
    // Cancels a running read and joins its thread; finished() does not come.
    void stop();

signals:
    void finished(const WorkbookReader::Result& result);

private:
    ReadFunction readFunction;
    CancellableWorker worker{this};
};

Q_DECLARE_METATYPE(WorkbookReader::Result)
