#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>

// Read access to a zip package (an .xlsx workbook is one) through the
// system's minizip. Opening reads the table of contents up to a cap on the
// number of parts; a part is read whole, up to a size cap that holds for the
// bytes really inflated, whatever size the table of contents declares. A
// file that is not a zip package, a damaged one, an encrypted part or a part
// over its cap fails with errorString(). The bytes inflated by all reads
// together are capped as well (setMaxTotalBytes): a small package of many
// parts that each stay under their cap cannot make the reader inflate
// gigabytes. One thread at a time.
class ZipPackage
{
public:
    explicit ZipPackage(const QString& path);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // Opens the package; false when the file is missing or no regular file,
    // cannot be read as a zip package, holds more than maxParts parts, or its
    // table of contents is damaged. The package is read through the one
    // descriptor opened and checked here, not by its path again.
    bool open(int maxParts);
    bool isOpen() const { return handle != nullptr; }
    void close();

    // The part names in the order of the table of contents.
    QStringList partNames() const { return names; }

    // Reads the part (exact name) into `out`; false, with `out` empty, when
    // there is no such part, it is encrypted or damaged, it inflates to more
    // than maxBytes, or it would take the bytes read in all past the total cap.
    bool readPart(const QString& name, qint64 maxBytes, QByteArray& out);

    // The cap on the bytes inflated by all readPart calls together (none
    // when negative, the default); the bytes inflated so far.
    void setMaxTotalBytes(qint64 bytes) { maxTotalBytes = bytes; }
    qint64 totalBytesRead() const { return totalRead; }

    // A flag that, once set (from any thread), makes a part being read
    // fail soon ("cancelled"); none by default.
    void setCancelFlag(const std::atomic_bool* flag) { cancel = flag; }
    static QString cancelledText() { return QStringLiteral("the read was cancelled"); }
    // The error of open() when the path names no regular file (a FIFO, a
    // device, a folder): nothing is read from it, and opening it never waits.
    static QString notRegularFileText() { return QStringLiteral("the file is not a regular file"); }

    QString errorString() const { return error; }

private:
    bool fail(const QString& text);

    QString path;
    void* handle = nullptr; // unzFile
    QStringList names;
    QString error;
    qint64 maxTotalBytes = -1;
    qint64 totalRead = 0;
    const std::atomic_bool* cancel = nullptr;
};
