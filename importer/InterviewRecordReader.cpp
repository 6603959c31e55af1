#include "importer/InterviewRecordReader.h"

#include "importer/DevuRezudSysMgmtService.h"

#include <QCoreApplication>
#include <QDate>

InterviewRecordReader::InterviewRecordReader(QObject* parent, const QString& program, const QString& textDir)
    : QObject(parent), program(program), textDir(textDir)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &InterviewRecordReader::stop);
}

InterviewRecordReader::~InterviewRecordReader()
{
    stop();
}

void InterviewRecordReader::stop()
{
    ++readNumber; // a result already on its way is dropped
    if (cancel)
        cancel->store(true);
    if (worker.joinable())
        worker.join(); // the tool is killed within PdfUtil::POLL_MS
    cancel.reset();
}

void InterviewRecordReader::read(const QString& pdfPath)
{
    stop();
    const int number = ++readNumber;
    cancel = std::make_shared<std::atomic_bool>(false);
    const std::shared_ptr<std::atomic_bool> flag = cancel;
    const QString tool = program;
    const QString folder = textDir;
    worker = std::thread([this, number, flag, pdfPath, tool, folder] {
        const PdfUtil::Text text = PdfUtil::read(pdfPath, flag.get(), tool, PdfUtil::PDFTOTEXT_TIMEOUT_MS, folder);
        Result result;
        result.status = text.status;
        result.cut = text.cut;
        if (text.status == PdfUtil::Status::Read && !flag->load())
            result.fields = DevuRezudSysMgmtService(pdfPath).parseText(text.text, QDate::currentDate());
        if (flag->load())
            return;
        // Back to this object's thread; stop() joins this thread before the
        // object can go, and a result posted meanwhile is dropped there.
        QMetaObject::invokeMethod(
            this, [this, number, result] { onDone(number, result); }, Qt::QueuedConnection);
    });
}

void InterviewRecordReader::onDone(int number, const Result& result)
{
    if (number != readNumber)
        return; // stopped, or replaced by a later read
    if (worker.joinable())
        worker.join(); // it has posted its result: only its return is left
    cancel.reset();
    emit finished(result);
}
