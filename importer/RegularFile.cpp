#include "importer/RegularFile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile::RegularFile(const QString& path)
{
    // O_NONBLOCK: opening a FIFO returns at once, writer or not; O_NOCTTY: a
    // terminal does not become the program's.
    int opened = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (opened < 0) {
        openError = errno;
        state = openError == ENOENT || openError == ENOTDIR ? Status::Missing : Status::Failed;
        return;
    }
    struct stat info;
    if (::fstat(opened, &info) != 0) {
        openError = errno;
        ::close(opened);
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(opened);
        state = Status::NotRegularFile;
        return;
    }
    // A program started with its standard descriptors closed hands out 0 to
    // 2 again; kept there, the file would be taken for one of them by a
    // child that inherits it.
    if (opened <= STDERR_FILENO) {
        const int raised = ::fcntl(opened, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int raiseError = errno;
        ::close(opened);
        if (raised < 0) {
            openError = raiseError;
            return;
        }
        opened = raised;
    }
    // Reads of a regular file never wait on a writer; the flag is cleared
    // all the same, so a reader sees plain blocking reads.
    const int flags = ::fcntl(opened, F_GETFL);
    if (flags >= 0)
        ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK);
    fd = opened;
    state = Status::Open;
}

RegularFile::~RegularFile()
{
    if (fd >= 0)
        ::close(fd);
}

int RegularFile::release()
{
    const int handed = fd;
    fd = -1;
    return handed;
}
