#pragma once

#include <QString>

// A file opened for reading only when it is a regular file. Opening never
// waits: a FIFO without a writer, or a device, would keep a plain open (or
// the first read) waiting for good, so the file is opened non-blocking and
// its type is taken from the open descriptor, not from the path, which
// another file may take over at any moment. What is then read through the
// descriptor is the file that was checked. The descriptor is closed with the
// object unless it was handed over.
class RegularFile
{
public:
    enum class Status
    {
        Open,           // a regular file, open for reading (blocking reads)
        Missing,        // no file of that name
        NotRegularFile, // a FIFO, a device, a folder, a socket: closed again at once
        Failed,         // it could not be opened (rights, too many files, ...)
    };

    explicit RegularFile(const QString& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    Status status() const { return state; }
    bool isOpen() const { return state == Status::Open; }
    // The open descriptor (close-on-exec, never one of 0 to 2), -1 unless open.
    int descriptor() const { return fd; }
    // The error number of a failed open (0 otherwise).
    int error() const { return openError; }
    // Hands the descriptor to the caller, who closes it; -1 unless open.
    int release();

private:
    Status state = Status::Failed;
    int fd = -1;
    int openError = 0;
};
