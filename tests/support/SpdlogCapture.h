#pragma once

// Collects spdlog's lines (from `level` up) while the object lives; the
// previous default logger comes back when it goes.

#include <QString>
#include <QStringList>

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
        : sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1000)), previous(spdlog::default_logger())
    {
        auto logger = std::make_shared<spdlog::logger>("capture", sink);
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

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink;
    std::shared_ptr<spdlog::logger> previous;
};
}
