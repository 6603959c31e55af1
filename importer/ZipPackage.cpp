/*
 * Reads a zip package through minizip using a set of I/O callbacks that work on a descriptor
 * opened and checked by RegularFile. open() passes that descriptor to openStream through the
 * opaque pointer, then walks the table of contents to collect part names, up to maxParts.
 * readPart() finds one part by exact name, checks its flags and declared size, then inflates it in
 * 64 KiB blocks. While doing so it checks the cancel flag, the per-part cap and the cap on all
 * bytes read across calls, which are tracked in totalRead.
 */
#include "importer/ZipPackage.h"

#include "importer/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <limits>
#include <new>

#include <ioapi.h>
#include <unistd.h>
#include <unzip.h>

namespace
{
// Bit 0 of a part's general-purpose flags: the part is encrypted.
constexpr unsigned long ENCRYPTED_FLAG = 1;
// Longest part name read from the table of contents.
constexpr int MAX_NAME_BYTES = 65535;

// The class keeps the handle as void*, and this turns it back into minizip's type.
unzFile zipOf(void* handle)
{
    return static_cast<unzFile>(handle);
}

// minizip reads the package through these, from a descriptor opened and
// checked beforehand, instead of opening the path a second time.
struct DescriptorStream
{
    int fd = -1;
    int error = 0;
};

// The opaque pointer is the address of open()'s descriptor, and the path argument is ignored.
// Setting *given to -1 tells open() that the stream now owns the descriptor. When write mode is
// asked for, or allocation fails, the descriptor stays with open(), which closes it.
voidpf ZCALLBACK openStream(voidpf opaque, const void*, int mode)
{
    int* given = static_cast<int*>(opaque);
    if (*given < 0 || (mode & ZLIB_FILEFUNC_MODE_WRITE))
        return nullptr;
    auto* stream = new (std::nothrow) DescriptorStream;
    if (!stream)
        return nullptr;
    stream->fd = *given;
    *given = -1; // the stream owns it now
    return stream;
}

// Loops until size bytes are read or end of file is reached, retrying on EINTR. For example, a
// request for 100 bytes served as 60, then 40, returns 100. On an error it returns the short count
// so far and keeps errno for streamError.
uLong ZCALLBACK readStream(voidpf, voidpf opened, void* buffer, uLong size)
{
    auto* stream = static_cast<DescriptorStream*>(opened);
    uLong done = 0;
    while (done < size) {
        const ssize_t n = ::read(stream->fd, static_cast<char*>(buffer) + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            stream->error = errno;
            break;
        }
        if (n == 0)
            break;
        done += uLong(n);
    }
    return done;
}

uLong ZCALLBACK writeStream(voidpf, voidpf, const void*, uLong)
{
    return 0; // read only
}

// On failure it returns all bits set and records errno.
ZPOS64_T ZCALLBACK tellStream(voidpf, voidpf opened)
{
    auto* stream = static_cast<DescriptorStream*>(opened);
    const off_t at = ::lseek(stream->fd, 0, SEEK_CUR);
    if (at < 0) {
        stream->error = errno;
        return ZPOS64_T(-1);
    }
    return ZPOS64_T(at);
}

// An origin minizip does not define gives -1. An offset above the largest off_t is refused before
// the cast, so it cannot turn negative.
long ZCALLBACK seekStream(voidpf, voidpf opened, ZPOS64_T offset, int origin)
{
    auto* stream = static_cast<DescriptorStream*>(opened);
    int whence = SEEK_SET;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_CUR:
        whence = SEEK_CUR;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        whence = SEEK_END;
        break;
    case ZLIB_FILEFUNC_SEEK_SET:
        break;
    default:
        return -1;
    }
    if (offset > ZPOS64_T(std::numeric_limits<off_t>::max()))
        return -1;
    if (::lseek(stream->fd, off_t(offset), whence) < 0) {
        stream->error = errno;
        return -1;
    }
    return 0;
}

// Frees the stream that openStream allocated and returns close()'s result.
int ZCALLBACK closeStream(voidpf, voidpf opened)
{
    auto* stream = static_cast<DescriptorStream*>(opened);
    const int result = ::close(stream->fd);
    delete stream;
    return result;
}

// The last errno recorded by a read, tell or seek, or 0 when there is none.
int ZCALLBACK streamError(voidpf, voidpf opened)
{
    return static_cast<DescriptorStream*>(opened)->error;
}
}

ZipPackage::ZipPackage(const QString& path) : path(path) {}

ZipPackage::~ZipPackage()
{
    close();
}

void ZipPackage::close()
{
    if (handle)
        unzClose(zipOf(handle));
    handle = nullptr;
}

bool ZipPackage::fail(const QString& text)
{
    error = text;
    return false;
}

// State from an earlier open is dropped first, so a failed open leaves no handle and no error from
// before.
bool ZipPackage::open(int maxParts)
{
    close();
    names.clear();
    error.clear();
    // The path is opened once, and only a regular file is read: a FIFO put
    // in its place after the caller looked at it must not keep the read
    // waiting for a writer.
    RegularFile file(path);
    switch (file.status()) {
    case RegularFile::Status::Open:
        break;
    case RegularFile::Status::Missing:
        return fail(QStringLiteral("the file does not exist"));
    case RegularFile::Status::NotRegularFile:
        return fail(notRegularFileText());
    case RegularFile::Status::Failed:
        return fail(QStringLiteral("the file cannot be opened"));
    }
    // From here the descriptor belongs to this function until openStream takes it over.
    int fd = file.release();
    zlib_filefunc64_def functions;
    functions.zopen64_file = openStream;
    functions.zread_file = readStream;
    functions.zwrite_file = writeStream;
    functions.ztell64_file = tellStream;
    functions.zseek64_file = seekStream;
    functions.zclose_file = closeStream;
    functions.zerror_file = streamError;
    functions.opaque = &fd;
    const QByteArray fileName = QFile::encodeName(path);
    handle = unzOpen2_64(fileName.constData(), &functions);
    // This is still set when openStream never ran or refused the descriptor.
    if (fd >= 0)
        ::close(fd); // not taken over by a stream
    if (!handle)
        return fail(QStringLiteral("the file is not an .xlsx workbook (not a zip package)"));

    unz_global_info64 global;
    if (unzGetGlobalInfo64(zipOf(handle), &global) != UNZ_OK) {
        close();
        return fail(QStringLiteral("the package's table of contents is damaged"));
    }
    // The declared entry count is checked first, and the names are counted again below, since the
    // declared count need not match the real entries.
    if (global.number_entry > ZPOS64_T(maxParts)) {
        close();
        return fail(QStringLiteral("the package holds more than %1 parts").arg(maxParts));
    }

    // One byte beyond the longest name is allowed. Longer names are cut to MAX_NAME_BYTES when
    // converted.
    QByteArray name(MAX_NAME_BYTES + 1, '\0');
    int status = unzGoToFirstFile(zipOf(handle));
    while (status == UNZ_OK) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zipOf(handle), &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0)
            != UNZ_OK)
            break;
        names.append(QString::fromUtf8(name.constData(), int(qMin<uLong>(info.size_filename, MAX_NAME_BYTES))));
        if (names.size() > maxParts) {
            close();
            return fail(QStringLiteral("the package holds more than %1 parts").arg(maxParts));
        }
        status = unzGoToNextFile(zipOf(handle));
    }
    // A failed entry-info read breaks out with status still UNZ_OK, so it also fails here. Only a
    // clean end of list succeeds.
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        close();
        names.clear();
        return fail(QStringLiteral("the package's table of contents is damaged"));
    }
    return true;
}

bool ZipPackage::readPart(const QString& part, qint64 maxBytes, QByteArray& out)
{
    out.clear();
    if (!handle)
        return fail(QStringLiteral("the package is not open"));
    const QByteArray name = part.toUtf8();
    // 1: names compared case-sensitively (the caller resolves case).
    if (unzLocateFile(zipOf(handle), name.constData(), 1) != UNZ_OK)
        return fail(QStringLiteral("the part %1 cannot be found").arg(part));
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zipOf(handle), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return fail(QStringLiteral("the part %1 cannot be read").arg(part));
    if (info.flag & ENCRYPTED_FLAG)
        return fail(QStringLiteral("the part %1 is encrypted").arg(part));
    // The INT_MAX bound keeps the size within what a QByteArray can hold.
    if (qint64(info.uncompressed_size) > maxBytes || info.uncompressed_size > ZPOS64_T(INT_MAX))
        return fail(QStringLiteral("the part %1 is larger than %2 bytes").arg(part).arg(maxBytes));
    const QString overTotal = QStringLiteral("the package inflates to more than %1 bytes in all").arg(maxTotalBytes);
    // A negative cap means no total cap. For example, with a 128 MiB cap and 100 MiB already read,
    // a part declaring 30 MiB fails here.
    const qint64 totalLeft = maxTotalBytes < 0 ? std::numeric_limits<qint64>::max() : maxTotalBytes - totalRead;
    if (qint64(info.uncompressed_size) > totalLeft)
        return fail(overTotal);
    if (unzOpenCurrentFile(zipOf(handle)) != UNZ_OK)
        return fail(QStringLiteral("the part %1 cannot be opened").arg(part));

    // The reservation trusts the declared size only up to maxBytes.
    out.reserve(int(qMin<qint64>(qint64(info.uncompressed_size), maxBytes)));
    char buffer[65536];
    bool ok = true;
    QString failure;
    for (;;) {
        // The flag is checked before each block, so a cancel takes effect within one 64 KiB read.
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            ok = false;
            failure = cancelledText();
            break;
        }
        const int n = unzReadCurrentFile(zipOf(handle), buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            failure = QStringLiteral("the part %1 is damaged").arg(part);
            break;
        }
        if (n == 0)
            break;
        // The declared size may lie: the caps hold for what is really inflated.
        if (qint64(out.size()) + n > maxBytes) {
            ok = false;
            failure = QStringLiteral("the part %1 is larger than %2 bytes").arg(part).arg(maxBytes);
            break;
        }
        if (qint64(out.size()) + n > totalLeft) {
            ok = false;
            failure = overTotal;
            break;
        }
        out.append(buffer, n);
    }
    // Bytes inflated by a failed or cancelled read still count toward the total cap.
    totalRead += out.size();
    // Reports a checksum mismatch once the whole part was read.
    const int closed = unzCloseCurrentFile(zipOf(handle));
    if (ok && closed != UNZ_OK) {
        ok = false;
        failure = QStringLiteral("the part %1 is damaged").arg(part);
    }
    // Clearing the buffer and squeezing it releases the memory, so a failure never returns partial
    // data.
    if (!ok) {
        out.clear();
        out.squeeze();
        return fail(failure);
    }
    return true;
}
