#pragma once

// A FIFO in a temporary folder that tells whether anybody opened it for
// reading. Text shown as rich text loads the files its <img> tags name; a
// FIFO makes such a load hang for good. Here a watcher thread plays the
// writer: as soon as a reader waits on the FIFO it records the fact and
// closes again, so the reader gets end of file and the test goes on. When
// the widget work has returned, wasOpened() is therefore final: no waiting
// on a clock is needed to say that nothing was read.

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport
{
class FifoTrap
{
public:
    // `name` is the FIFO's file name in its folder.
    explicit FifoTrap(const QString& name = QStringLiteral("trap")) : fifo(dir.path() + QLatin1Char('/') + name)
    {
        created = ::mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0;
        if (created)
            watcher = std::thread([this] { watch(); });
    }
    ~FifoTrap()
    {
        stop = true;
        if (watcher.joinable())
            watcher.join();
    }
    FifoTrap(const FifoTrap&) = delete;
    FifoTrap& operator=(const FifoTrap&) = delete;

    bool isReady() const { return created; }
    QString path() const { return fifo; }
    bool wasOpened() const { return opened; }

private:
    void watch()
    {
        const QByteArray name = fifo.toLocal8Bit();
        while (!stop) {
            // Succeeds only while a reader has the FIFO open (or waits in open()).
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                opened = true;
                ::close(fd);
            } else {
                ::usleep(2000);
            }
        }
    }

    QTemporaryDir dir;
    QString fifo;
    bool created = false;
    std::atomic<bool> opened{false};
    std::atomic<bool> stop{false};
    std::thread watcher;
};
}
