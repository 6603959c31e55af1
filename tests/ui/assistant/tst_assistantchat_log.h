#pragma once

// Captures the program's log lines ("<level> <text>") while it lives; worker
// threads may log into it too, and each line keeps the thread that wrote it.

#include <QString>
#include <QStringList>

#include <spdlog/details/os.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>

class AssistantLogCapture
{
    class Sink : public spdlog::sinks::base_sink<std::mutex>
    {
    public:
        QStringList taken()
        {
            std::lock_guard<std::mutex> lock(mutex_);
            return collected;
        }
        QStringList takenOffThread(std::size_t thread)
        {
            std::lock_guard<std::mutex> lock(mutex_);
            QStringList out;
            for (int i = 0; i < collected.size(); ++i)
                if (threads.at(i) != thread)
                    out << collected.at(i);
            return out;
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override
        {
            spdlog::memory_buf_t formatted;
            formatter_->format(msg, formatted);
            QString line = QString::fromUtf8(formatted.data(), int(formatted.size()));
            while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            collected << line;
            threads << msg.thread_id;
        }
        void flush_() override {}

    private:
        QStringList collected;
        QList<std::size_t> threads; // of each collected line
    };

public:
    AssistantLogCapture()
    {
        sink = std::make_shared<Sink>();
        sink->set_pattern("%l %v");
        old = spdlog::default_logger();
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
        spdlog::set_level(spdlog::level::trace);
    }
    ~AssistantLogCapture() { spdlog::set_default_logger(old); }

    QStringList lines() const { return sink->taken(); }
    // The lines that a thread other than the calling one wrote (a worker's,
    // when asked on the GUI thread).
    QStringList linesOffThisThread() const { return sink->takenOffThread(spdlog::details::os::thread_id()); }
    int count(const QString& line) const { return lines().count(line); }
    bool contains(const QString& part) const
    {
        for (const QString& line : lines())
            if (line.contains(part))
                return true;
        return false;
    }

private:
    std::shared_ptr<Sink> sink;
    std::shared_ptr<spdlog::logger> old;
};
