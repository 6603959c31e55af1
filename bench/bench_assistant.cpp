// How long the window is held by the assistant's largest work and by a large
// workbook upload, as figures (the tests assert the structure that keeps
// these short, never a time):
//
//   bench_assistant [task] [reply] [answer] [workbook]   (all when none named)
//
// - task: the largest task the limits let through, in three shapes, stored
//   and opened by TaskAgentDialog::createFlow from the plan the worker read:
//   the reading (on the worker), the storing (one turn of the GUI thread),
//   and the GUI thread's longest busy stretch between two ticks of a 10 ms
//   timer until the last tab is in front (its own processor time, and the
//   wall-clock gap);
// - reply: reading the costliest replies within the limits (4 MiB of nested
//   brackets; 50 tasks of 26,000 empty actions, refused), which the worker
//   does so that the window does not;
// - answer: a 4 MB answer shown in its bubble piece by piece: the longest
//   update of the bubble, and the whole;
// - workbook: a workbook of 100,000 rows x 10 columns read by the upload
//   dialog's reader on its worker: the read done in one go on one thread,
//   the GUI thread's longest busy stretch meanwhile, what letting the rows
//   go would cost the window, handing them to the next read instead, and a
//   stop during a read (what "取消" waits for).
//
// Everything runs in a temporary HOME; no port is opened. Runs offscreen
// unless QT_QPA_PLATFORM says otherwise.

#include "BenchSupport.h"
#include "SampleInputs.h"

#include "app/AppContext.h"
#include "importer/ExcelHelper.h"
#include "importer/WorkbookReader.h"
#include "model/SQLiteHelper.h"
#include "model/orm/Orm.h"
#include "ui/assistant/AssistantClient.h"
#include "ui/assistant/AssistantTaskPlan.h"
#include "ui/assistant/TaskAgentDialog.h"
#include "ui/assistant/TaskAgentMessageWidget.h"
#include "ui/shell/BotWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <nlohmann/json.hpp>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int REPEATS = 3;

// The calling thread's own processor time, in ms.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Wall clock and this thread's processor time of one piece of work, in ms.
struct Cost
{
    double wall = 0;
    double cpu = 0;
};

Cost costOf(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    const double cpu = threadCpuMs();
    work();
    return {double(clock.nsecsElapsed()) / 1e6, threadCpuMs() - cpu};
}

// A timer ticking on the GUI thread that keeps the longest stretch between
// two of its ticks: in wall-clock time (what a user waits) and in the GUI
// thread's own processor time (what the program's work there costs, which a
// machine busy with other processes does not stretch as much).
class WindowTicks : public QObject
{
public:
    WindowTicks()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            const qint64 now = clock.elapsed();
            longest = qMax(longest, now - last);
            last = now;
            const double busyNow = threadCpuMs();
            longestBusy = qMax(longestBusy, busyNow - lastBusy);
            lastBusy = busyNow;
        });
        clock.start();
        lastBusy = threadCpuMs();
        timer.start(10);
    }
    // The longest so far, the stretch still open included.
    double longestBusyMs() const { return qMax(longestBusy, threadCpuMs() - lastBusy); }
    qint64 longestGapMs() const { return qMax(longest, clock.elapsed() - last); }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    double lastBusy = 0;
    double longestBusy = 0;
};

// Runs the event loop until `done` or a minute has passed.
bool runUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// ---- task ------------------------------------------------------------------------------

using SampleInputs::bigTask;

struct Shape
{
    const char* name;
    std::string body;
    int tabs;
};

std::vector<Shape> taskShapes()
{
    const int perTask = TaskAgentDialog::MAX_STEPS_PER_TASK;
    const int inAll = TaskAgentDialog::MAX_STEPS_PER_REPLY;
    nlohmann::json three = nlohmann::json::array();
    three.push_back(bigTask("采集0", false, perTask, false));
    three.push_back(bigTask("采集1", false, perTask, false));
    three.push_back(bigTask("采集2", false, inAll - 2 * perTask, false));
    nlohmann::json mapped = nlohmann::json::array();
    mapped.push_back(bigTask("录入", true, perTask, true));
    mapped.push_back(bigTask("采集0", false, perTask, false));
    mapped.push_back(bigTask("采集1", false, inAll - 2 * perTask, false));
    nlohmann::json fifty = nlohmann::json::array();
    const int tasks = TaskAgentDialog::MAX_TASKS;
    for (int t = 0; t < tasks; ++t)
        fifty.push_back(bigTask("采集" + std::to_string(t), false, inAll / tasks, false));
    return {{"three flows, 5,000 steps", nlohmann::json{{"data", three}}.dump(), 3},
            {"enter flow mapped, 5,000 steps", nlohmann::json{{"data", mapped}}.dump(), 2},
            {"50 flows, 5,000 steps", nlohmann::json{{"data", fifty}}.dump(), tasks}};
}

void benchTask(const QString& home)
{
    std::printf("%-32s %9s %9s %11s %11s\n", "largest task (ms, median of 3)", "read", "store", "GUI busy",
                "GUI gap");
    int run = 0;
    for (const Shape& shape : taskShapes()) {
        std::vector<double> read, store, busy, gap;
        for (int r = 0; r < REPEATS; ++r) {
            AssistantTaskPlan plan;
            read.push_back(costOf([&] { plan = AssistantTaskPlan::read(shape.body); }).cpu);

            SQLiteHelper::init(home + QStringLiteral("/task-%1/VelmoraDB.db").arg(++run));
            TaskAgentDialog::setServerCandidates({});
            theAppContext = new AppContext();
            BotWindow* window = theAppContext->botWindow;
            TaskAgentDialog* dialog = theAppContext->taskAgentDialog;
            window->initAndShow();
            dialog->addAgentMessageText(QStringLiteral("回答"), true, true);
            window->resize(1200, 800);
            runUntil([] { return true; });
            QCoreApplication::sendPostedEvents();

            QTabWidget* tabs = window->contentTabs();
            bool created = false;
            double storeMs = 0;
            WindowTicks ticks;
            QTimer::singleShot(0, dialog, [&] { storeMs = costOf([&] { created = dialog->createFlow(plan); }).cpu; });
            const bool opened = runUntil([&] {
                return created && tabs->count() == shape.tabs && tabs->currentIndex() == tabs->count() - 1;
            });
            busy.push_back(ticks.longestBusyMs());
            gap.push_back(double(ticks.longestGapMs()));
            store.push_back(storeMs);
            if (!opened)
                std::printf("  (the tabs did not all open)\n");

            delete theAppContext;
            theAppContext = nullptr;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            orm::Database::closeConnection();
        }
        std::printf("%-32s %9.1f %9.1f %11.1f %11.1f\n", shape.name, median(read), median(store), median(busy),
                    median(gap));
    }
    std::printf("read: the worker's processor time; store: createFlow on the GUI thread (one turn);\n"
                "GUI busy / gap: the longest stretch between two 10 ms ticks until the last tab is in front\n\n");
}

// ---- reply -----------------------------------------------------------------------------

void benchReply()
{
    const std::string head =
        R"({"data":[{"name":"采集深","sysName":"甲系统","actions":[{"name":"【姓名】","scriptType":"element"}]}],"x":)";
    const std::size_t depth = (AssistantClient::MAX_REPLY_BYTES - 1024 - head.size()) / 2;
    const std::string costly = head + std::string(depth, '[') + std::string(depth, ']') + "}";
    std::string oversized = R"({"data":[)";
    for (int t = 0; t < TaskAgentDialog::MAX_TASKS; ++t) {
        oversized += (t ? "," : "");
        oversized += R"({"name":"采集)" + std::to_string(t) + R"(","sysName":"甲系统","actions":[)";
        for (int a = 0; a < 26000; ++a)
            oversized += a ? ",{}" : "{}";
        oversized += "]}";
    }
    oversized += "]}";

    std::printf("%-44s %9s %9s\n", "task reply read (ms, median of 3)", "wall", "cpu");
    const std::vector<std::pair<const char*, const std::string*>> replies = {
        {"4 MiB of nested brackets, one flow", &costly}, {"50 tasks of 26,000 actions (refused)", &oversized}};
    for (const auto& [name, body] : replies) {
        std::vector<double> wall, cpu;
        for (int r = 0; r < REPEATS; ++r) {
            const Cost cost = costOf([&] { AssistantTaskPlan::read(*body); });
            wall.push_back(cost.wall);
            cpu.push_back(cost.cpu);
        }
        std::printf("%-44s %9.1f %9.1f\n", name, median(wall), median(cpu));
    }
    std::printf("done by the worker that fetched the reply; the window only stores the plan\n\n");
}

// ---- answer ----------------------------------------------------------------------------

void benchAnswer()
{
    std::string chunk;
    const std::string words[] = {"the assistant keeps talking ", "一段很长的回答，", "about 12345 things, "};
    for (int i = 0; chunk.size() + words[i % 3].size() <= 4000; ++i)
        chunk += words[i % 3];
    const QString piece = QString::fromStdString(chunk);
    const int pieces = 1000;

    TaskAgentMessageWidget bubble;
    bubble.resize(600, 200);
    bubble.show();
    QCoreApplication::processEvents();
    double longest = 0;
    const Cost whole = costOf([&] {
        for (int i = 0; i < pieces; ++i) {
            longest = std::max(longest, costOf([&] { bubble.addMessageText(piece, false); }).cpu);
            QCoreApplication::processEvents();
        }
    });
    std::printf("4 MB answer in 1,000 pieces of 4,000 bytes: longest bubble update %.2f ms, all %.0f ms "
                "(GUI thread's processor time)\n\n",
                longest, whole.cpu);
}

// ---- workbook --------------------------------------------------------------------------

bool writeWorkbook(const QString& path, int rows)
{
    const QString script = SampleInputs::bigWorkbookScript();
    return QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path,
                                                                   QString::number(rows)}) == 0;
}

void benchWorkbook(const QString& home)
{
    const int rows = 100000;
    const QString path = home + QStringLiteral("/big.xlsx");
    if (!writeWorkbook(path, rows)) {
        std::printf("workbook: openpyxl could not write the workbook\n\n");
        return;
    }
    std::printf("workbook of %d rows x 10 columns (ms, median of 3)\n", rows);

    std::vector<double> readWall, readCpu, busy, gap, letGo, handOver, stop;
    for (int r = 0; r < REPEATS; ++r) {
        readWall.push_back(0);
        readCpu.push_back(0);
        const Cost inOneGo = costOf([&] {
            QString err;
            ExcelHelper::readFromExcel(path, &err);
        });
        readWall.back() = inOneGo.wall;
        readCpu.back() = inOneGo.cpu;

        WorkbookReader reader;
        ExcelHelper::SheetModel sheets;
        bool finished = false;
        QObject::connect(&reader, &WorkbookReader::finished, [&](const WorkbookReader::Result& result) {
            sheets = result.sheets;
            finished = true;
        });
        {
            WindowTicks ticks;
            reader.read(path);
            runUntil([&] { return finished; });
            busy.push_back(ticks.longestBusyMs());
            gap.push_back(double(ticks.longestGapMs()));
        }
        // Once the reader's own copy is gone, `sheets` holds the only one.
        runUntil([&] { return !reader.isReading(); });
        ExcelHelper::SheetModel copy = sheets; // shares the rows
        sheets = ExcelHelper::SheetModel();
        letGo.push_back(costOf([&] { copy = ExcelHelper::SheetModel(); }).cpu);

        // Again, then the rows handed to the next read, as the dialog does.
        finished = false;
        reader.read(path);
        runUntil([&] { return finished; });
        runUntil([&] { return !reader.isReading(); });
        finished = false;
        handOver.push_back(costOf([&] { reader.read(path, std::move(sheets)); }).wall);
        // A stop while that read runs: "取消".
        QThread::msleep(100);
        stop.push_back(costOf([&] { reader.stop(); }).wall);
    }
    std::printf("  read in one go on one thread: %.0f wall, %.0f processor time\n", median(readWall),
                median(readCpu));
    std::printf("  read by the dialog's worker: GUI thread busy at most %.1f, longest gap %.1f\n", median(busy),
                median(gap));
    std::printf("  letting the rows go on the GUI thread would take %.1f; handing them to the next read %.3f\n",
                median(letGo), median(handOver));
    std::printf("  a stop during a read (\"取消\"): %.1f\n\n", median(stop));
}
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(bench::quiet);
    const QStringList only = app.arguments().mid(1);
    const auto wanted = [&only](const char* name) { return only.isEmpty() || only.contains(QLatin1String(name)); };
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    // The program's log lines (thousands per task) would drown the figures.
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("bench", std::make_shared<spdlog::sinks::null_sink_mt>()));
    std::printf("temporary HOME %s\n\n", qPrintable(home.path()));

    if (wanted("task"))
        benchTask(home.path());
    if (wanted("reply"))
        benchReply();
    if (wanted("answer"))
        benchAnswer();
    if (wanted("workbook"))
        benchWorkbook(home.path());
    return 0;
}
