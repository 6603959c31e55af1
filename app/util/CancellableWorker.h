#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

// One background job at a time for an object of the GUI thread: the job runs
// on a worker thread with a cancel flag and touches no widget; its result is
// handed to `done` on the owner's thread. start() stops a job still running
// (its result never comes); stop() cancels and joins; the destructor and the
// end of the program stop it too. Held as a member of its owner.
//
// A job that throws (out of memory while reading a huge file, or any other
// exception) does not end the program: `failed` turns the reason into the
// job's result, which reaches `done` like any other, and the worker is
// joined as usual.
class CancellableWorker
{
public:
    explicit CancellableWorker(QObject* owner);
    ~CancellableWorker();
    CancellableWorker(const CancellableWorker&) = delete;
    CancellableWorker& operator=(const CancellableWorker&) = delete;

    // The text that `failed` gets for an exception: "out of memory" for
    // std::bad_alloc, what() of another std::exception, or a fixed text for
    // anything else.
    static QString reasonOf(std::exception_ptr error) noexcept;

    template <class Result>
    void start(std::function<Result(const std::atomic_bool* cancel)> job, std::function<void(const Result&)> done,
               std::function<Result(const QString& reason)> failed)
    {
        stop();
        const int number = ++runNumber;
        cancel = std::make_shared<std::atomic_bool>(false);
        const std::shared_ptr<std::atomic_bool> flag = cancel;
        worker = std::thread([this, number, flag, job = std::move(job), done = std::move(done),
                              failed = std::move(failed)]() mutable {
            // Nothing may leave the thread: an exception would end the program.
            try {
                std::unique_ptr<Result> result;
                QString reason;
                try {
                    result = std::make_unique<Result>(job(flag.get()));
                } catch (...) {
                    reason = reasonOf(std::current_exception());
                }
                job = nullptr; // whatever the job held is let go here, not on the owner's thread
                if (!result)
                    logFailure(reason);
                if (flag->load())
                    return; // stopped: nothing is reported
                if (!result)
                    result = std::make_unique<Result>(failed(reason));
                failed = nullptr;
                post(number, [done = std::move(done), result = std::shared_ptr<Result>(std::move(result))] {
                    done(*result);
                });
            } catch (...) {
                // Even the failure could not be handed on (memory is short):
                // the owner hears nothing of this job.
                logLost(reasonOf(std::current_exception()));
            }
        });
    }

    bool isRunning() const { return worker.joinable(); }
    // Cancels a running job and joins its thread; its `done` does not come.
    void stop();

private:
    // Whether the job numbered `number` is still the wanted one; joins it.
    bool finish(int number);
    // Back to the owner's thread: `deliver` runs there unless the job was
    // stopped or replaced meanwhile. stop() joins the worker before the
    // owner can go, and a result posted meanwhile is dropped there.
    void post(int number, std::function<void()> deliver);
    static void logFailure(const QString& reason) noexcept;
    static void logLost(const QString& reason) noexcept;

    QObject* owner;
    std::thread worker;
    std::shared_ptr<std::atomic_bool> cancel;
    int runNumber = 0; // tells the result of a stopped job apart
};
