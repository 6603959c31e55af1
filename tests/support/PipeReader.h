#pragma once

// Reads a pipe to its end on a thread of its own, so that a test can stand
// for the reader of an output and look at what arrived so far.

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>

#include <thread>

#include <unistd.h>

class PipeReader
{
public:
    explicit PipeReader(int fd) : fd(fd)
    {
        reader = std::thread([this] {
            char chunk[4096];
            for (;;) {
                const ssize_t n = ::read(this->fd, chunk, sizeof chunk);
                if (n <= 0)
                    break;
                QMutexLocker lock(&mutex);
                data.append(chunk, int(n));
            }
        });
    }
    ~PipeReader() { reader.join(); }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    QByteArray text()
    {
        QMutexLocker lock(&mutex);
        return data;
    }

private:
    int fd;
    QMutex mutex;
    QByteArray data;
    std::thread reader;
};
