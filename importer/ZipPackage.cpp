#include "importer/ZipPackage.h"

#include <QFile>

#include <climits>
#include <limits>

#include <unzip.h>

namespace
{
// Bit 0 of a part's general-purpose flags: the part is encrypted.
constexpr unsigned long ENCRYPTED_FLAG = 1;
// Longest part name read from the table of contents.
constexpr int MAX_NAME_BYTES = 65535;

unzFile zipOf(void* handle)
{
    return static_cast<unzFile>(handle);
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

bool ZipPackage::open(int maxParts)
{
    close();
    names.clear();
    error.clear();
    const QByteArray fileName = QFile::encodeName(path);
    handle = unzOpen64(fileName.constData());
    if (!handle)
        return fail(QStringLiteral("the file is not an .xlsx workbook (not a zip package)"));

    unz_global_info64 global;
    if (unzGetGlobalInfo64(zipOf(handle), &global) != UNZ_OK) {
        close();
        return fail(QStringLiteral("the package's table of contents is damaged"));
    }
    if (global.number_entry > ZPOS64_T(maxParts)) {
        close();
        return fail(QStringLiteral("the package holds more than %1 parts").arg(maxParts));
    }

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
    if (qint64(info.uncompressed_size) > maxBytes || info.uncompressed_size > ZPOS64_T(INT_MAX))
        return fail(QStringLiteral("the part %1 is larger than %2 bytes").arg(part).arg(maxBytes));
    const QString overTotal = QStringLiteral("the package inflates to more than %1 bytes in all").arg(maxTotalBytes);
    const qint64 totalLeft = maxTotalBytes < 0 ? std::numeric_limits<qint64>::max() : maxTotalBytes - totalRead;
    if (qint64(info.uncompressed_size) > totalLeft)
        return fail(overTotal);
    if (unzOpenCurrentFile(zipOf(handle)) != UNZ_OK)
        return fail(QStringLiteral("the part %1 cannot be opened").arg(part));

    out.reserve(int(qMin<qint64>(qint64(info.uncompressed_size), maxBytes)));
    char buffer[65536];
    bool ok = true;
    QString failure;
    for (;;) {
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
    totalRead += out.size();
    // Reports a checksum mismatch once the whole part was read.
    const int closed = unzCloseCurrentFile(zipOf(handle));
    if (ok && closed != UNZ_OK) {
        ok = false;
        failure = QStringLiteral("the part %1 is damaged").arg(part);
    }
    if (!ok) {
        out.clear();
        out.squeeze();
        return fail(failure);
    }
    return true;
}
