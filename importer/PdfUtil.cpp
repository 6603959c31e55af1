#include "importer/PdfUtil.h"

#include "app/util/StringUtil.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const PdfUtil::PDFTOTEXT_PROGRAM = "pdftotext";
const char* const PdfUtil::TEXT_FILE_PREFIX = "/tmp/velmora-pdf-text-";
const char* const PdfUtil::TEXT_FILE_SUFFIX = ".txt";

namespace
{
// A path that begins with "-" would be read by the tool as an option; "./"
// in front names the same file.
QString asOperand(const QString& path)
{
    return path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path;
}
}

QString PdfUtil::readText(const QString& pdfPath, const QString& program, int timeoutMs,
                          const QString& textFilePrefix)
{
    const QString textPath = textFilePrefix + StringUtil::createUuid() + QString::fromLatin1(TEXT_FILE_SUFFIX);
    const QStringList args{asOperand(pdfPath), textPath};

    // The record's text is personal data and the folder is shared: the file
    // is made here, new and readable by this user only, and the tool writes
    // into it (keeping its rights). A name that exists already is not used.
    const int fd = ::open(QFile::encodeName(textPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        spdlog::warn("PdfUtil::readText() cannot create {}: {}", textPath.toStdString(), std::strerror(errno));
        spdlog::info("PdfUtil::readText() fail");
        return QString();
    }
    ::close(fd);

    spdlog::info("PdfUtil::readText() execute: {}", (QStringList{program} + args).join(QLatin1Char(' ')).toStdString());

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    bool finished = false;
    if (process.waitForStarted()) {
        finished = process.waitForFinished(timeoutMs);
        if (!finished) {
            spdlog::warn("PdfUtil::readText() {} did not end within {} ms, stopped", program.toStdString(),
                         timeoutMs);
            process.kill();
            process.waitForFinished();
        }
    }

    QFile file(textPath);
    // The file was made empty: still empty, the tool left no text.
    if (!finished || file.size() == 0) {
        // A tool that was stopped may have left part of a file behind.
        QFile::remove(textPath);
        spdlog::info("PdfUtil::readText() fail");
        return QString();
    }

    QString text;
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QByteArray bytes = file.readAll();
        const int nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
        text = QString::fromUtf8(bytes);
        file.close();
    }
    file.remove();
    spdlog::info("PdfUtil::readText() text length: {}", text.length());
    return text;
}
