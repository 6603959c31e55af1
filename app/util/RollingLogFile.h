#pragma once

#include "app/util/LogOutput.h"

#include <cstdint>
#include <string>

// The file side of the log: one file per month in the log folder, named by
// a prefix, the month stamp and a suffix ("file-velmora-202405.log"). The
// month's file always holds the newest lines; when it would grow past
// `fileMaxBytes` its lines roll into numbered files beside it
// ("file-velmora-202405.1.log" the newest of them, .2 the one before, ...)
// and it starts empty again. The log's files in the folder (every month's,
// numbered or not) are kept within `folderMaxBytes` together: the oldest go
// first, the month's own file never.
class RollingLogFile : public LogOutput
{
public:
    // What the log may take of the disk, all months together.
    static constexpr std::int64_t FOLDER_MAX_BYTES = 200LL * 1000 * 1000;
    // The size at which the month's file rolls.
    static constexpr std::int64_t FILE_MAX_BYTES = 20LL * 1000 * 1000;

    RollingLogFile(const std::string& folder, const std::string& prefix, const std::string& stamp,
                   const std::string& suffix, std::int64_t folderMaxBytes = FOLDER_MAX_BYTES,
                   std::int64_t fileMaxBytes = FILE_MAX_BYTES);
    ~RollingLogFile() override;
    RollingLogFile(const RollingLogFile&) = delete;
    RollingLogFile& operator=(const RollingLogFile&) = delete;

    // Opens the month's file emptied, removes its numbered files (they held
    // the earlier part of the same month's file) and brings the folder
    // within its limit. False when the file cannot be opened; error() says why.
    bool open();
    const std::string& error() const { return openError; }

    const std::string& path() const { return filePath; }
    // The month's numbered file `index` (1 the newest).
    std::string rolledPath(int index) const;

    // A line longer than the file limit is cut to it.
    void add(const char* data, std::size_t size) override;
    std::size_t pending() const override { return buffer.size(); }
    // Never waits on anything but the disk; false only when the file could
    // not be opened at all.
    bool write(const std::atomic<bool>& closing) override;

private:
    bool writeBuffer();
    void roll();
    // Removes the oldest of the log's files other than the month's own
    // until the rest leave room for a full month's file within the limit.
    void trimFolder();

    std::string folder, prefix, stamp, suffix, filePath, openError;
    std::int64_t folderMaxBytes, fileMaxBytes;
    int fd = -1;
    std::int64_t written = 0; // bytes in the month's file
    std::string buffer;
    bool writeFailed = false; // reported once per run of failures
};
