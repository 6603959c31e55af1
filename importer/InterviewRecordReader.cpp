/*
 * Runs the PDF text tool and the record parser on a cancellable worker and hands back a Result
 * with the read status, the cut flag and the parsed fields.
 */
#include "importer/InterviewRecordReader.h"

#include "importer/DevuRezudSysMgmtService.h"

#include <QDate>

InterviewRecordReader::InterviewRecordReader(QObject* parent, const QString& program, const QString& textDir)
    : QObject(parent), program(program), textDir(textDir)
{
}

InterviewRecordReader::~InterviewRecordReader()
{
    // Stopping here ensures the finished callback, which captures this, never runs after
    // destruction.
    stop();
}

void InterviewRecordReader::stop()
{
    worker.stop(); // the tool is killed within PdfUtil::POLL_MS
}

void InterviewRecordReader::read(const QString& pdfPath)
{
    // Copied so the worker lambda holds its own values and never reads members of this object from
    // its thread.
    const QString tool = program;
    const QString folder = textDir;
    worker.start<Result>(
        [pdfPath, tool, folder](const std::atomic_bool* cancel) {
            const PdfUtil::Text text = PdfUtil::read(pdfPath, cancel, tool, PdfUtil::PDFTOTEXT_TIMEOUT_MS, folder);
            Result result;
            result.status = text.status;
            result.cut = text.cut;
            // A read cancelled after the tool finished skips parsing and leaves the fields empty.
            if (text.status == PdfUtil::Status::Read && !cancel->load())
                result.fields = DevuRezudSysMgmtService(pdfPath).parseText(text.text, QDate::currentDate());
            return result;
        },
        [this](const Result& result) { emit finished(result); },
        [](const QString&) {
            // A read that threw gives no text, as a tool that failed.
            Result result;
            result.status = PdfUtil::Status::Failed;
            return result;
        });
}
