/*
 * A byte-at-a-time state machine whose state lives in the members, so it carries across feed
 * calls. There are three states: between records; inside a bracketed record, tracking its nesting
 * depth, whether it is inside a string and whether the last string byte was a backslash; or inside
 * a run of loose text. begin opens a record and add appends under the size cap. complete hands the
 * bytes over or drops them, then resets every flag so the next byte starts clean.
 */
#include "ui/assistant/AnswerRecordFramer.h"

#include <spdlog/spdlog.h>

AnswerRecordFramer::AnswerRecordFramer(std::size_t maxRecordBytes) : maxRecordBytes_(maxRecordBytes) {}

void AnswerRecordFramer::begin(char c)
{
    inRecord_ = true;
    depth_ = 1;
    inString_ = false;
    escaped_ = false;
    add(c);
}

void AnswerRecordFramer::add(char c)
{
    // Bytes beyond the cap are only counted, not kept, so the closing bracket is still seen and
    // framing resumes after the oversized record.
    if (record_.size() < maxRecordBytes_)
        record_ += c;
    else
        ++dropped_;
}

void AnswerRecordFramer::complete(std::vector<std::string>& records)
{
    if (dropped_ > 0) {
        spdlog::warn("TaskAgentDialog::requestAgentAnswer() 记录过长（{}字节，上限{}字节），已丢弃",
                     record_.size() + dropped_, maxRecordBytes_);
    } else if (!record_.empty()) {
        records.push_back(std::move(record_));
    }
    record_.clear();
    dropped_ = 0;
    inRecord_ = false;
    inText_ = false;
    depth_ = 0;
    inString_ = false;
    escaped_ = false;
}

void AnswerRecordFramer::feed(const char* data, std::size_t size, std::vector<std::string>& records)
{
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (inRecord_) {
            add(c);
            if (inString_) {
                if (escaped_)
                    escaped_ = false;
                else if (c == '\\')
                    escaped_ = true;
                else if (c == '"')
                    inString_ = false;
            } else if (c == '"') {
                inString_ = true;
            } else if (c == '{' || c == '[') {
                ++depth_;
            } else if ((c == '}' || c == ']') && --depth_ == 0) {
                complete(records);
            }
            continue;
        }
        if (c == '{' || c == '[') {
            if (inText_)
                complete(records);
            begin(c);
            continue;
        }
        if (inText_) {
            if (c == '\n')
                complete(records);
            else
                add(c);
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        inText_ = true;
        add(c);
    }
}

void AnswerRecordFramer::finish(std::vector<std::string>& records)
{
    if (inRecord_ || inText_)
        complete(records);
}
