/*
 * Buffers log lines in memory and writes them to the month's file with plain POSIX calls. add()
 * rolls the file when the buffered lines would push it past fileMaxBytes. roll() moves each
 * numbered file up by one, renames the month's file to .1 and reopens it empty. open() and roll()
 * both end with trimFolder(). listLogFiles() splits each file name into stamp and index, which
 * roll() and trimFolder() use to find the month's numbered files and the oldest files. Until
 * open() succeeds, fd is -1 and add() and write() drop everything.
 */
#include "app/util/RollingLogFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// One of the log's files in the folder.
struct LogFileEntry
{
    std::string path;
    std::string stamp;
    long index = 0; // 0: a month's own file
    std::int64_t size = 0;
};

bool allDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The log's files in `folder`: "<prefix><stamp><suffix>" and
// "<prefix><stamp>.<index><suffix>".
std::vector<LogFileEntry> listLogFiles(const std::string& folder, const std::string& prefix,
                                       const std::string& suffix)
{
    std::vector<LogFileEntry> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Skips names too short to hold a stamp between prefix and suffix, and names that lack
        // either one.
        if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0
            || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::error_code sizeError;
        if (!it->is_regular_file(sizeError))
            continue;
        LogFileEntry entry;
        entry.path = it->path().string();
        entry.stamp = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        // Only a trailing all-digit part of at most 9 digits counts as an index, so std::stol
        // cannot overflow: "202405.1" gives stamp "202405" and index 1, while "202405.x" keeps the
        // whole stamp with index 0.
        const std::size_t dot = entry.stamp.rfind('.');
        if (dot != std::string::npos && allDigits(entry.stamp.substr(dot + 1))
            && entry.stamp.size() - dot - 1 <= 9) {
            entry.index = std::stol(entry.stamp.substr(dot + 1));
            entry.stamp.resize(dot);
        }
        // A size that cannot be read counts as 0: the file can still be removed but adds nothing
        // to the total.
        const auto size = it->file_size(sizeError);
        entry.size = sizeError ? 0 : std::int64_t(size);
        found.push_back(entry);
    }
    return found;
}
}

// fileMaxBytes is clamped to [1, folderMaxBytes], so the budget folderMaxBytes - fileMaxBytes in
// trimFolder is never negative (200 MB and 20 MB leave 180 MB).
RollingLogFile::RollingLogFile(const std::string& folder, const std::string& prefix, const std::string& stamp,
                               const std::string& suffix, std::int64_t folderMaxBytes, std::int64_t fileMaxBytes)
    : folder(folder), prefix(prefix), stamp(stamp), suffix(suffix), filePath(folder + '/' + prefix + stamp + suffix),
      folderMaxBytes(std::max<std::int64_t>(folderMaxBytes, 1)),
      fileMaxBytes(std::clamp<std::int64_t>(fileMaxBytes, 1, std::max<std::int64_t>(folderMaxBytes, 1)))
{
}

RollingLogFile::~RollingLogFile()
{
    // Buffered lines are flushed only when a file is open; with fd at -1 they are lost.
    if (fd >= 0) {
        writeBuffer();
        ::close(fd);
    }
}

std::string RollingLogFile::rolledPath(int index) const
{
    return folder + '/' + prefix + stamp + '.' + std::to_string(index) + suffix;
}

bool RollingLogFile::open()
{
    fd = ::open(filePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        openError = std::strerror(errno);
        return false;
    }
    written = 0;
    // The month's numbered files belong to the content that O_TRUNC just emptied, so they go too;
    // other months' files stay.
    for (const LogFileEntry& entry : listLogFiles(folder, prefix, suffix)) {
        std::error_code ec;
        if (entry.stamp == stamp && entry.index > 0)
            fs::remove(entry.path, ec);
    }
    trimFolder();
    return true;
}

void RollingLogFile::add(const char* data, std::size_t size)
{
    if (fd < 0)
        return;
    // Example: with fileMaxBytes 20, a 25-byte line keeps 20 bytes, and the last of them becomes
    // '\n'.
    const bool cut = std::int64_t(size) > fileMaxBytes;
    if (cut)
        size = std::size_t(fileMaxBytes);
    if (written + std::int64_t(buffer.size() + size) > fileMaxBytes && written + std::int64_t(buffer.size()) > 0) {
        writeBuffer();
        roll();
    }
    buffer.append(data, size);
    if (cut)
        buffer.back() = '\n';
}

bool RollingLogFile::write(const std::atomic<bool>&)
{
    if (fd < 0) {
        buffer.clear();
        return false;
    }
    writeBuffer();
    return true;
}

bool RollingLogFile::writeBuffer()
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        // Loops over partial writes and retries EINTR. Because written counts only the bytes that
        // reached the file, the roll test in add() measures the file as it is.
        const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (!writeFailed)
                std::fprintf(stderr, "velmora: cannot write the log file %s: %s\n", filePath.c_str(),
                             n < 0 ? std::strerror(errno) : "nothing written");
            writeFailed = true;
            break;
        }
        done += std::size_t(n);
        written += n;
    }
    if (done == buffer.size())
        writeFailed = false;
    // Bytes that could not be written are dropped, not kept for the next call.
    buffer.clear();
    return !writeFailed;
}

void RollingLogFile::roll()
{
    ::close(fd);
    fd = -1;
    long highest = 0;
    for (const LogFileEntry& entry : listLogFiles(folder, prefix, suffix))
        if (entry.stamp == stamp)
            highest = std::max(highest, entry.index);
    std::error_code ec;
    // Renames from the highest index down, so .N becomes .N+1 before .N-1 takes its place. With .1
    // and .2: .2 becomes .3, .1 becomes .2, then the month's file becomes .1.
    for (long index = highest; index >= 1; --index)
        fs::rename(rolledPath(int(index)), rolledPath(int(index + 1)), ec);
    fs::rename(filePath, rolledPath(1), ec);
    fd = ::open(filePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // When the reopen fails, fd stays -1 and every later line is dropped.
    if (fd < 0)
        std::fprintf(stderr, "velmora: cannot open the log file %s again: %s\n", filePath.c_str(),
                     std::strerror(errno));
    written = 0;
    trimFolder();
}

void RollingLogFile::trimFolder()
{
    std::vector<LogFileEntry> others;
    std::int64_t total = 0;
    for (LogFileEntry& entry : listLogFiles(folder, prefix, suffix)) {
        if (entry.stamp == stamp && entry.index == 0)
            continue; // the month's own file
        total += entry.size;
        others.push_back(std::move(entry));
    }
    // Oldest first: earlier months first, and within a month the highest
    // number first (its own file last).
    std::sort(others.begin(), others.end(), [](const LogFileEntry& a, const LogFileEntry& b) {
        if (a.stamp != b.stamp)
            return a.stamp < b.stamp;
        if ((a.index == 0) != (b.index == 0))
            return b.index == 0;
        return a.index > b.index;
    });
    // Leaves room for the month's own file to grow to a full fileMaxBytes: with 190 MB in other
    // files, the oldest are removed until at most 180 MB remain.
    const std::int64_t budget = folderMaxBytes - fileMaxBytes;
    for (const LogFileEntry& entry : others) {
        if (total <= budget)
            break;
        std::error_code ec;
        // A file that cannot be removed keeps its bytes in the total, and the next-oldest file is
        // tried.
        if (fs::remove(entry.path, ec))
            total -= entry.size;
    }
}
