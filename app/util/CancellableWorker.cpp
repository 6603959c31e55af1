#include "app/util/CancellableWorker.h"

#include <QCoreApplication>

CancellableWorker::CancellableWorker(QObject* owner) : owner(owner)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, owner, [this] { stop(); });
}

CancellableWorker::~CancellableWorker()
{
    stop();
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
