#pragma once

#include "app/util/AppPaths.h"

#include <QString>

#include <atomic>

// Text of a PDF file through the outside `pdftotext` tool.
class PdfUtil
{
public:
    // The tool, looked up on PATH.
    static const char* const PDFTOTEXT_PROGRAM; // "pdftotext"
    // The text file of each call, in the user's own temporary folder: this
    // prefix, a new random id and the suffix.
    static const char* const TEXT_FILE_PREFIX; // "velmora-pdf-text-"
    static const char* const TEXT_FILE_SUFFIX; // ".txt"
    // The tool reads the record through a descriptor it inherits, named by
    // this folder and the descriptor's number.
    static const char* const RECORD_DESCRIPTOR_FOLDER; // "/dev/fd/"
    // How long the tool may run before it is killed.
    static constexpr int PDFTOTEXT_TIMEOUT_MS = 30000;
    // An interview record is a few pages: the tool is asked for one page
    // more than this (to tell a longer file), and the text is cut there.
    static constexpr int MAX_PAGES = 100;
    // However long its pages, no more text than this is read; the tool is
    // stopped once its file has grown past it.
    static constexpr qint64 MAX_TEXT_BYTES = 2 * 1024 * 1024;
    // How often a running tool is looked at (cancel, time-out, size).
    static constexpr int POLL_MS = 20;

    enum class Status
    {
        Read,           // the text was read (perhaps cut)
        NotRegularFile, // the path is no regular file (a FIFO, a device, a folder): nothing was opened
        Failed,         // no text: the file is missing, the tool failed, stopped at its time-out or wrote nothing
        Cancelled,      // the cancel flag was set; the tool was killed
    };

    struct Text
    {
        Status status = Status::Failed;
        QString text;
        // The file had more pages, or more text, than is read.
        bool cut = false;
    };

    // Runs `program -l <MAX_PAGES+1> /dev/fd/N textFile` where N is the
    // record opened here and the text file is made new (owner-only rights) in
    // `textDir` (made owner-only when missing) and deleted afterwards; text
    // files that an earlier, killed program left there are deleted first.
    // Only a regular file (or a link to one) is handed to the tool: its type
    // is taken from the opened descriptor, and the tool reads that very file,
    // so a FIFO put in its place meanwhile is refused, never waited on. Blocks its thread until the tool has ended: a
    // caller on the GUI thread runs it on a worker. `cancel`, when given and
    // set, kills the tool.
    static Text read(const QString& pdfPath, const std::atomic_bool* cancel = nullptr,
                     const QString& program = QString::fromLatin1(PDFTOTEXT_PROGRAM),
                     int timeoutMs = PDFTOTEXT_TIMEOUT_MS, const QString& textDir = AppPaths::tempDir());

    // The text of read(), empty when there is none.
    static QString readText(const QString& pdfPath, const QString& program = QString::fromLatin1(PDFTOTEXT_PROGRAM),
                            int timeoutMs = PDFTOTEXT_TIMEOUT_MS, const QString& textDir = AppPaths::tempDir());

    // Deletes the text files in `textDir` that no read of this program is
    // using (left behind by a program that was killed).
    static void removeLeftovers(const QString& textDir = AppPaths::tempDir());
};
