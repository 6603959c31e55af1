#pragma once

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

// One background job at a time for an object of the GUI thread: the job runs
// on a worker thread with a cancel flag and touches no widget; its result is
// handed to `done` on the owner's thread. start() stops a job still running
// (its result never comes); stop() cancels and joins; the destructor and the
// end of the program stop it too. Held as a member of its owner.
class CancellableWorker
{
public:
    explicit CancellableWorker(QObject* owner);
    ~CancellableWorker();
    CancellableWorker(const CancellableWorker&) = delete;
    CancellableWorker& operator=(const CancellableWorker&) = delete;

    template <class Result>
    void start(std::function<Result(const std::atomic_bool* cancel)> job, std::function<void(const Result&)> done)
    {
        stop();
        const int number = ++runNumber;
        cancel = std::make_shared<std::atomic_bool>(false);
        const std::shared_ptr<std::atomic_bool> flag = cancel;
        worker = std::thread([this, number, flag, job = std::move(job), done = std::move(done)]() mutable {
            Result result = job(flag.get());
            job = nullptr; // whatever the job held is let go here, not on the owner's thread
            if (flag->load())
                return;
            // Back to the owner's thread; stop() joins this thread before the
            // owner can go, and a result posted meanwhile is dropped there.
            QMetaObject::invokeMethod(
                owner,
                [this, number, done = std::move(done), result = std::move(result)] {
                    if (!finish(number))
                        return;
                    done(result);
                },
                Qt::QueuedConnection);
        });
    }

    bool isRunning() const { return worker.joinable(); }
    // Cancels a running job and joins its thread; its `done` does not come.
    void stop();

private:
    // Whether the job numbered `number` is still the wanted one; joins it.
    bool finish(int number);

    QObject* owner;
    std::thread worker;
    std::shared_ptr<std::atomic_bool> cancel;
    int runNumber = 0; // tells the result of a stopped job apart
};
