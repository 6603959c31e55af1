#pragma once

// A stand-in for the assistant server on a loopback port: the four exchanges
// with hit counters, the raw request targets it received, and a switchable
// way of streaming the answer. Header-only, shared by the assistant tests.

#include "TestSupport.h"

#include <QString>
#include <QtTest>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeAssistantServer
{
public:
    enum class Stream
    {
        Normal,    // the pieces, then the end
        Status500, // 500 before any piece
        Endless,   // the pieces, then a piece every few milliseconds until released
        Stall,     // the pieces, then silence until released
    };

    std::atomic<int> healthHits{0};
    std::atomic<int> streamHits{0};
    std::atomic<int> taskCheckHits{0};
    std::atomic<int> taskFetchHits{0};
    std::atomic<int> piecesSent{0};
    std::atomic<int> streamsCut{0}; // endless streams ended by a failed write (the client left)

    FakeAssistantServer()
    {
        server.Get("/ai/healthCkeck", [this](const httplib::Request&, httplib::Response& res) {
            ++healthHits;
            res.status = healthStatus.load();
            const int drip = healthDripMs.load();
            if (drip <= 0) {
                res.set_content("ok", "text/plain");
                return;
            }
            // One byte every so often until released or the client leaves:
            // every byte renews the client's read time-out.
            res.set_chunked_content_provider("text/plain", [this, drip](size_t, httplib::DataSink& sink) {
                healthDripping = true;
                while (!released.load()) {
                    if (!sink.is_writable() || !sink.write("o", 1))
                        break;
                    pause(drip);
                }
                healthDripping = false;
                ++healthDripsEnded;
                return false;
            });
        });
        server.Get("/ai/stream", [this](const httplib::Request& req, httplib::Response& res) {
            ++streamHits;
            Stream streamMode;
            std::vector<std::string> streamPieces;
            {
                std::lock_guard<std::mutex> lock(mutex);
                targets.push_back(req.target);
                queries.push_back(req.get_param_value("query"));
                accepts.push_back(req.get_header_value("Accept"));
                streamMode = mode;
                streamPieces = pieces;
            }
            if (streamMode == Stream::Status500) {
                res.status = 500;
                res.set_content(R"({"event":"message","answer":"||不该显示"})", "application/json");
                return;
            }
            res.set_chunked_content_provider(
                "application/stream+json", [this, streamMode, streamPieces](size_t, httplib::DataSink& sink) {
                    for (const std::string& piece : streamPieces) {
                        if (released.load() || !sink.write(piece.data(), piece.size()))
                            return false;
                        ++piecesSent;
                        pause(pieceDelayMs.load());
                    }
                    if (streamMode == Stream::Endless) {
                        const std::string piece = R"({"event":"message","answer":"旧"})";
                        for (int i = 0; i < 4000 && !released.load(); ++i) {
                            if (!sink.is_writable() || !sink.write(piece.data(), piece.size())) {
                                ++streamsCut;
                                return false;
                            }
                            ++piecesSent;
                            pause(5);
                        }
                    } else if (streamMode == Stream::Stall) {
                        for (int i = 0; i < 2000 && !released.load(); ++i)
                            pause(10);
                        return false;
                    }
                    sink.done();
                    return true;
                });
        });
        server.Get("/ai/getTaskIdf", [this](const httplib::Request& req, httplib::Response& res) {
            ++taskCheckHits;
            std::lock_guard<std::mutex> lock(mutex);
            targets.push_back(req.target);
            res.status = taskCheckStatus;
            const int drip = taskCheckDripMs.load();
            if (drip <= 0) {
                res.set_content(taskCheckBody, "application/json");
                return;
            }
            // One byte every few milliseconds, for a long while (taskCheckDripForMs).
            res.set_chunked_content_provider("application/json", [this, drip](size_t, httplib::DataSink& sink) {
                dripping = true;
                for (int i = 0; i < taskCheckDripForMs.load() / drip && !released.load(); ++i) {
                    if (!sink.write(" ", 1)) {
                        dripping = false;
                        return false;
                    }
                    pause(drip);
                }
                dripping = false;
                sink.done();
                return true;
            });
        });
        server.Get("/ai/createTask", [this](const httplib::Request& req, httplib::Response& res) {
            ++taskFetchHits;
            std::lock_guard<std::mutex> lock(mutex);
            targets.push_back(req.target);
            res.status = taskFetchStatus;
            res.set_content(taskFetchBody, "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // A stop before the accept loop runs would be lost.
        for (int i = 0; i < 5000 && !server.is_running(); ++i)
            pause(1);
    }

    ~FakeAssistantServer()
    {
        released = true;
        server.stop();
        if (thread.joinable())
            thread.join();
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

    void setStream(Stream streamMode, const std::vector<std::string>& streamPieces)
    {
        std::lock_guard<std::mutex> lock(mutex);
        mode = streamMode;
        pieces = streamPieces;
    }
    void setTaskCheck(const std::string& body, int status = 200)
    {
        std::lock_guard<std::mutex> lock(mutex);
        taskCheckBody = body;
        taskCheckStatus = status;
    }
    void setTaskFetch(const std::string& body, int status = 200)
    {
        std::lock_guard<std::mutex> lock(mutex);
        taskFetchBody = body;
        taskFetchStatus = status;
    }
    std::vector<std::string> receivedTargets()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return targets;
    }
    std::vector<std::string> receivedQueries()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return queries;
    }
    std::vector<std::string> receivedAccepts()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return accepts;
    }

    // The marker piece, then one piece with the text (the text before the
    // marker is the server's working text and never shown).
    static std::vector<std::string> answer(const std::string& text)
    {
        return {message("||"), message(text)};
    }

    // One streamed piece carrying an answer text.
    static std::string message(const std::string& answer)
    {
        return R"({"event":"message","answer":")" + answer + R"("})";
    }

    std::atomic<int> healthStatus{200};
    std::atomic<int> pieceDelayMs{15};
    std::atomic<bool> released{false};
    // > 0: the task check reply drips one byte per that many milliseconds.
    std::atomic<int> taskCheckDripMs{0};
    std::atomic<int> taskCheckDripForMs{15000}; // how long the check drips, unless released
    std::atomic<bool> dripping{false};
    // > 0: the health check reply drips one byte per that many milliseconds,
    // without end.
    std::atomic<int> healthDripMs{0};
    std::atomic<bool> healthDripping{false};
    std::atomic<int> healthDripsEnded{0}; // the client left (or the server was released)

private:
    static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    Stream mode = Stream::Normal;
    std::vector<std::string> pieces;
    std::vector<std::string> targets;
    std::vector<std::string> queries;
    std::vector<std::string> accepts;
    std::string taskCheckBody = R"({"code":200,"data":{"code":0,"prompt":""}})";
    int taskCheckStatus = 200;
    std::string taskFetchBody = "{}";
    int taskFetchStatus = 200;
};

// The health-check outcomes of the two candidate servers and the choice each
// must give: the columns firstStatus and secondStatus (0: nobody listens),
// answered, chosen (1 or 2) and secondHits.
inline void addHealthCheckRows()
{
    QTest::addColumn<int>("firstStatus");  // 0: nobody listens
    QTest::addColumn<int>("secondStatus"); // 0: nobody listens
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("chosen"); // 1 or 2
    QTest::addColumn<int>("secondHits");

    QTest::newRow("first healthy, second never asked") << 200 << 200 << true << 1 << 0;
    QTest::newRow("first 404, second healthy") << 404 << 200 << true << 2 << 1;
    QTest::newRow("first down, second healthy") << 0 << 200 << true << 2 << 1;
    QTest::newRow("neither answers: second kept") << 0 << 0 << false << 2 << 0;
    QTest::newRow("both unhealthy: second kept") << 500 << 503 << false << 2 << 1;
}
