#pragma once

#include "ui/assistant/AssistantClient.h"

#include <cstddef>
#include <string>
#include <vector>

// Cuts the streamed answer into its records. The HTTP client hands over the
// body in reads of its own size, which need not match the records: one
// record may span several reads and one read may hold several records. A
// record is one JSON object (or list), told apart by its balanced braces
// outside strings; white space between records is skipped; any other text
// runs to the end of its line (or the next "{") and is handed over as it is,
// so that reading it fails and it is dropped like any unreadable record.
class AnswerRecordFramer
{
public:
    explicit AnswerRecordFramer(std::size_t maxRecordBytes = AssistantClient::MAX_RECORD_BYTES);

    // Appends every record that the bytes complete to `records`; an unfinished
    // one waits for the next read. A record longer than the limit is dropped
    // (with a log line) and the reading goes on after its end.
    void feed(const char* data, std::size_t size, std::vector<std::string>& records);
    // The end of the stream: what is left of an unfinished record is handed
    // over as a last record.
    void finish(std::vector<std::string>& records);

private:
    void begin(char c);
    void add(char c);
    void complete(std::vector<std::string>& records);

    const std::size_t maxRecordBytes_;
    std::string record_;
    bool inRecord_ = false;
    bool inText_ = false; // a run of text outside any record
    int depth_ = 0;
    bool inString_ = false;
    bool escaped_ = false;
    std::size_t dropped_ = 0; // bytes of the current record beyond the limit
};
