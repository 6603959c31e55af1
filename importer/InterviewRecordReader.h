#pragma once

#include "app/util/CancellableWorker.h"
#include "importer/PdfUtil.h"

#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

// Reads an interview record (a PDF) without holding up its thread: the text
// tool and the parser run on a worker thread, which touches no widget, and
// the fields come back through finished() on the thread that owns this
// object. stop() cancels a read (killing the tool) and joins the worker; the
// destructor and the end of the program stop it too.
class InterviewRecordReader : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        PdfUtil::Status status = PdfUtil::Status::Failed;
        // The record was longer than what is read: the fields come from its start.
        bool cut = false;
        // The parser's fields (empty unless the text was read).
        QMap<QString, QVariant> fields;
    };

    // `program` and `textDir` are handed to PdfUtil::read.
    explicit InterviewRecordReader(QObject* parent = nullptr,
                                   const QString& program = QString::fromLatin1(PdfUtil::PDFTOTEXT_PROGRAM),
                                   const QString& textDir = AppPaths::tempDir());
    ~InterviewRecordReader() override;

    // Starts reading the file; a read still running is stopped first (its
    // result never comes).
    void read(const QString& pdfPath);
    bool isReading() const { return worker.isRunning(); }
    // Cancels a running read and joins its thread; finished() does not come.
    void stop();

signals:
    void finished(const InterviewRecordReader::Result& result);

private:
    QString program;
    QString textDir;
    CancellableWorker worker{this};
};

Q_DECLARE_METATYPE(InterviewRecordReader::Result)
