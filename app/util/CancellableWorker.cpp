#include "app/util/CancellableWorker.h"

#include <QCoreApplication>

#include <spdlog/spdlog.h>

#include <new>
#include <stdexcept>

CancellableWorker::CancellableWorker(QObject* owner) : owner(owner)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, owner, [this] { stop(); });
}

CancellableWorker::~CancellableWorker()
{
    stop();
}

QString CancellableWorker::reasonOf(std::exception_ptr error) noexcept
{
    // Memory may be short right now: a text that cannot be made gives an
    // empty reason rather than a second exception.
    try {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const std::bad_alloc&) {
            return QStringLiteral("out of memory");
        } catch (const std::exception& e) {
            const QString what = QString::fromUtf8(e.what());
            if (!what.isEmpty())
                return what;
        } catch (...) {
        }
        return QStringLiteral("an unexpected error");
    } catch (...) {
        return QString();
    }
}

void CancellableWorker::logFailure(const QString& reason) noexcept
{
    try {
        spdlog::error("background job failed: {}", reason.toStdString());
    } catch (...) {
    }
}

void CancellableWorker::logLost(const QString& reason) noexcept
{
    try {
        spdlog::error("background job failed and its failure could not be handed on: {}", reason.toStdString());
    } catch (...) {
    }
}

void CancellableWorker::post(int number, std::function<void()> deliver)
{
    QMetaObject::invokeMethod(
        owner,
        [this, number, deliver = std::move(deliver)] {
            if (!finish(number))
                return;
            deliver();
        },
        Qt::QueuedConnection);
}

void CancellableWorker::stop()
{
    ++runNumber; // a result already on its way is dropped
    if (cancel)
        cancel->store(true);
    if (worker.joinable())
        worker.join();
    cancel.reset();
}

bool CancellableWorker::finish(int number)
{
    if (number != runNumber)
        return false; // stopped, or replaced by a later job
    if (worker.joinable())
        worker.join(); // it has posted its result: only its return is left
    cancel.reset();
    return true;
}
