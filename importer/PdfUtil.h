#pragma once

#include <QString>

// Text of a PDF file through the outside `pdftotext` tool.
class PdfUtil
{
public:
    // The tool, looked up on PATH.
    static const char* const PDFTOTEXT_PROGRAM; // "pdftotext"
    // The text file of each call is this prefix, a new id and the suffix.
    static const char* const TEXT_FILE_PREFIX; // "/tmp/velmora-pdf-text-"
    static const char* const TEXT_FILE_SUFFIX; // ".txt"
    // How long the tool may run before it is killed.
    static constexpr int PDFTOTEXT_TIMEOUT_MS = 30000;

    // Creates the text file (new, owner-only rights), runs `program pdfPath
    // textFile`, reads the text file as UTF-8 (up to the first NUL byte) and
    // deletes it. Returns the empty text when the file cannot be created, the
    // tool leaves it empty or does not end within `timeoutMs`.
    static QString readText(const QString& pdfPath, const QString& program = QString::fromLatin1(PDFTOTEXT_PROGRAM),
                            int timeoutMs = PDFTOTEXT_TIMEOUT_MS,
                            const QString& textFilePrefix = QString::fromLatin1(TEXT_FILE_PREFIX));
};
