/*
 * Reads a file's bytes into a caller's buffer with the C stdio calls.
 */
#include "app/util/FileUtil.h"

#include <cstdio>

unsigned long FileUtil::ReadAll(const char* path, char* buffer, unsigned long length)
{
    std::FILE* file = path ? std::fopen(path, "r") : nullptr;
    if (!file) {
        std::printf("[OK] FileUtil::ReadAll() open fail: %s\n", path ? path : "");
        return 0;
    }
    // A read error and reaching the end of the file both show only as a smaller count.
    const unsigned long count = static_cast<unsigned long>(std::fread(buffer, 1, length, file));
    std::fclose(file);
    return count;
}
