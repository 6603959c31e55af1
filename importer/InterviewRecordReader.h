#pragma once

#include "importer/PdfUtil.h"

#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>
#include <thread>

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
    bool isReading() const { return worker.joinable(); }
    // Cancels a running read and joins its thread; finished() does not come.
    void stop();

signals:
    void finished(const InterviewRecordReader::Result& result);

private:
    void onDone(int readNumber, const Result& result);

    QString program;
    QString textDir;
    std::thread worker;
    std::shared_ptr<std::atomic_bool> cancel;
    int readNumber = 0; // tells the result of a stopped read apart
};

Q_DECLARE_METATYPE(InterviewRecordReader::Result)
