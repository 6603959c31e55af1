#pragma once

// Collects spdlog's lines (from `level` up) while the object lives; the
// previous default logger comes back when it goes. It also tells the lines
// other threads wrote (a worker's) from those of the thread that asks.

#include <QString>
#include <QStringList>

#include <spdlog/details/os.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>

namespace TestSupport
{
class SpdlogCapture
{
public:
    explicit SpdlogCapture(spdlog::level::level_enum level = spdlog::level::trace)
        : sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1000)),
          threadSink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1000)), previous(spdlog::default_logger())
    {
        threadSink->set_pattern("%t\t%v");
        auto logger = std::make_shared<spdlog::logger>("capture", spdlog::sinks_init_list{sink, threadSink});
        logger->set_level(level);
        spdlog::set_default_logger(logger);
    }
    ~SpdlogCapture() { spdlog::set_default_logger(previous); }
    SpdlogCapture(const SpdlogCapture&) = delete;
    SpdlogCapture& operator=(const SpdlogCapture&) = delete;

    QStringList lines() const
    {
        QStringList out;
        for (const std::string& line : sink->last_formatted())
            out << QString::fromStdString(line);
        return out;
    }

    // The texts of the lines another thread wrote, without time or level.
    QStringList linesOffThisThread() const
    {
        const std::string self = std::to_string(spdlog::details::os::thread_id()) + '\t';
        QStringList out;
        for (const std::string& line : threadSink->last_formatted())
            if (line.compare(0, self.size(), self) != 0)
                out << QString::fromStdString(line.substr(line.find('\t') + 1)).trimmed();
        return out;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> threadSink; // "<thread>\t<text>"
    std::shared_ptr<spdlog::logger> previous;
};
}
