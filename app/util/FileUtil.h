#pragma once

// Plain file reading for callers that work with raw buffers.
class FileUtil
{
public:
    // Reads up to `length` bytes of the file at `path` into `buffer` (not
    // zero-terminated) and returns how many were read; 0, with a line on the
    // standard output, when the file cannot be opened.
    static unsigned long ReadAll(const char* path, char* buffer, unsigned long length);
};
