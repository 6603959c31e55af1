#include "importer/PdfUtil.h"

#include "app/util/StringUtil.h"
#include "importer/RegularFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QSet>
#include <QStringList>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const PdfUtil::PDFTOTEXT_PROGRAM = "pdftotext";
const char* const PdfUtil::TEXT_FILE_PREFIX = "velmora-pdf-text-";
const char* const PdfUtil::TEXT_FILE_SUFFIX = ".txt";
const char* const PdfUtil::RECORD_DESCRIPTOR_FOLDER = "/dev/fd/";

namespace
{
// The tool's option that names the last page it converts.
const char* const LAST_PAGE_OPTION = "-l";
// How much of the tool's own messages goes to the log.
constexpr int TOOL_MESSAGE_MAX_BYTES = 2000;

// The tool gets the record as the name of a descriptor it inherits, which
// names the file opened and checked here whatever the path names by then.
QString descriptorPath(int fd)
{
    return QLatin1String(PdfUtil::RECORD_DESCRIPTOR_FOLDER) + QString::number(fd);
}

// Runs the tool with one descriptor of this program kept open in it: the
// descriptor is close-on-exec here, so no other program started meanwhile
// (by another thread) inherits it; only this child clears the flag after
// its fork.
class RecordProcess : public QProcess
{
public:
    explicit RecordProcess(int inherited) : inherited(inherited) {}

protected:
    void setupChildProcess() override
    {
        // In the child between fork and exec: fcntl() only.
        ::fcntl(inherited, F_SETFD, 0);
    }

private:
    int inherited;
};

// The text files that reads of this program are using right now (several
// dialogs may read at once), which removeLeftovers() keeps.
QMutex activeMutex;
QSet<QString>& activeFiles()
{
    static QSet<QString> files;
    return files;
}

// Registers a text file while it lives.
class ActiveFile
{
public:
    explicit ActiveFile(const QString& path) : path(path)
    {
        QMutexLocker lock(&activeMutex);
        activeFiles().insert(path);
    }
    ~ActiveFile()
    {
        QFile::remove(path);
        QMutexLocker lock(&activeMutex);
        activeFiles().remove(path);
    }
    ActiveFile(const ActiveFile&) = delete;
    ActiveFile& operator=(const ActiveFile&) = delete;

private:
    QString path;
};

bool isCancelled(const std::atomic_bool* cancel)
{
    return cancel && cancel->load();
}

// Cuts UTF-8 bytes at `size`, backing off to the start of a character.
void truncateUtf8(QByteArray& bytes, int size)
{
    if (bytes.size() <= size)
        return;
    int end = size;
    while (end > 0 && (static_cast<unsigned char>(bytes.at(end)) & 0xC0) == 0x80)
        --end;
    bytes.truncate(end);
}

PdfUtil::Text failed()
{
    spdlog::info("PdfUtil::readText() fail");
    return PdfUtil::Text();
}
}

void PdfUtil::removeLeftovers(const QString& textDir)
{
    const QString pattern = QLatin1String(TEXT_FILE_PREFIX) + QLatin1Char('*') + QLatin1String(TEXT_FILE_SUFFIX);
    const QFileInfoList files = QDir(textDir).entryInfoList({pattern}, QDir::Files | QDir::System | QDir::Hidden);
    QMutexLocker lock(&activeMutex);
    for (const QFileInfo& file : files) {
        if (activeFiles().contains(file.absoluteFilePath()))
            continue;
        if (QFile::remove(file.absoluteFilePath()))
            spdlog::info("PdfUtil: left-over text file removed: {}", file.fileName().toStdString());
    }
}

PdfUtil::Text PdfUtil::read(const QString& pdfPath, const std::atomic_bool* cancel, const QString& program,
                            int timeoutMs, const QString& textDir)
{
    Text result;
    if (isCancelled(cancel)) {
        result.status = Status::Cancelled;
        return result;
    }

    // Only a regular file is handed to the tool: on a FIFO or a device it
    // would wait for data that may never come. stat() does not open it.
    struct stat info;
    if (::stat(QFile::encodeName(pdfPath).constData(), &info) != 0) {
        spdlog::warn("PdfUtil::readText() cannot read {}: {}", pdfPath.toStdString(), std::strerror(errno));
        return failed();
    }
    if (!S_ISREG(info.st_mode)) {
        spdlog::warn("PdfUtil::readText() {} is not a regular file, not read", pdfPath.toStdString());
        result.status = Status::NotRegularFile;
        return result;
    }

    // The check above does not open the file; the path is opened now, once,
    // without waiting (another file, a FIFO say, may have taken its place
    // meanwhile), and the tool reads what was opened here.
    RegularFile record(pdfPath);
    if (record.status() == RegularFile::Status::NotRegularFile) {
        spdlog::warn("PdfUtil::readText() {} is not a regular file, not read", pdfPath.toStdString());
        result.status = Status::NotRegularFile;
        return result;
    }
    if (!record.isOpen()) {
        spdlog::warn("PdfUtil::readText() cannot read {}: {}", pdfPath.toStdString(), std::strerror(record.error()));
        return failed();
    }
    const int recordFd = record.descriptor();

    if (!AppPaths::ensurePrivateDir(textDir)) {
        spdlog::warn("PdfUtil::readText() cannot make the folder {}", textDir.toStdString());
        return failed();
    }
    removeLeftovers(textDir);

    const QString textPath = QDir(textDir).absoluteFilePath(QLatin1String(TEXT_FILE_PREFIX) + StringUtil::createUuid()
                                                            + QLatin1String(TEXT_FILE_SUFFIX));
    const QStringList args{QLatin1String(LAST_PAGE_OPTION), QString::number(MAX_PAGES + 1),
                           descriptorPath(recordFd), textPath};

    // The record's text is personal data: the file is made here, new and
    // readable by this user only, and the tool writes into it (keeping its
    // rights). A name that exists already is not used.
    const int fd = ::open(QFile::encodeName(textPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        spdlog::warn("PdfUtil::readText() cannot create {}: {}", textPath.toStdString(), std::strerror(errno));
        return failed();
    }
    ::close(fd);
    const ActiveFile active(textPath);

    spdlog::info("PdfUtil::readText() reads {} as {}", pdfPath.toStdString(), args.at(2).toStdString());
    spdlog::info("PdfUtil::readText() execute: {}", (QStringList{program} + args).join(QLatin1Char(' ')).toStdString());

    RecordProcess process(recordFd);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, args);
    if (!process.waitForStarted())
        return failed();

    QByteArray toolMessages;
    QElapsedTimer clock;
    clock.start();
    bool grewTooLong = false;
    bool finished = false;
    while (!finished) {
        finished = process.waitForFinished(POLL_MS);
        // The tool's messages are drained so that it never waits on a full
        // pipe; only their start is kept.
        const QByteArray output = process.readAll();
        toolMessages += output.left(TOOL_MESSAGE_MAX_BYTES - toolMessages.size());
        if (finished)
            break;
        if (isCancelled(cancel)) {
            process.kill();
            process.waitForFinished();
            spdlog::info("PdfUtil::readText() cancelled, {} stopped", program.toStdString());
            result.status = Status::Cancelled;
            return result;
        }
        if (QFileInfo(textPath).size() > MAX_TEXT_BYTES) {
            process.kill();
            process.waitForFinished();
            grewTooLong = true;
            break;
        }
        if (clock.elapsed() >= timeoutMs) {
            spdlog::warn("PdfUtil::readText() {} did not end within {} ms, stopped", program.toStdString(), timeoutMs);
            process.kill();
            process.waitForFinished();
            return failed();
        }
    }
    if (!toolMessages.isEmpty())
        spdlog::info("PdfUtil::readText() {} said: {}", program.toStdString(), toolMessages.trimmed().toStdString());

    QFile file(textPath);
    if (!file.open(QIODevice::ReadOnly))
        return failed();
    // One byte past the limit tells a longer text.
    QByteArray bytes = file.read(MAX_TEXT_BYTES + 1);
    file.close();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    // The file was made empty: still empty, the tool left no text.
    if (bytes.isEmpty())
        return failed();
    bool cut = grewTooLong || bytes.size() > MAX_TEXT_BYTES;
    truncateUtf8(bytes, int(MAX_TEXT_BYTES));

    // Each page ends with a form feed; the page past the limit is dropped.
    int pages = 0;
    for (int at = bytes.indexOf('\f'); at >= 0; at = bytes.indexOf('\f', at + 1)) {
        if (++pages == MAX_PAGES) {
            if (at + 1 < bytes.size()) {
                bytes.truncate(at + 1);
                cut = true;
            }
            break;
        }
    }

    result.status = Status::Read;
    result.cut = cut;
    result.text = QString::fromUtf8(bytes);
    if (cut)
        spdlog::warn("PdfUtil::readText() {} is longer than {} pages or {} bytes of text: only its start is read",
                     pdfPath.toStdString(), MAX_PAGES, MAX_TEXT_BYTES);
    spdlog::info("PdfUtil::readText() text length: {}", result.text.length());
    return result;
}

QString PdfUtil::readText(const QString& pdfPath, const QString& program, int timeoutMs, const QString& textDir)
{
    return read(pdfPath, nullptr, program, timeoutMs, textDir).text;
}
