// Reads a workbook of 10,000 rows x 20 columns into the sheet model and, in
// the same run, with openpyxl in read-only mode on the same file; prints both
// times (wall clock and CPU), the speed-up and the peak memory of each.
//
//   bench_xlsx [WORKBOOK]
//
// Without an argument the workbook lives in the temporary folder and is
// written with openpyxl when it is not there yet.

#include "importer/ExcelHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
// An absolute path, used both as argv[0] and as the file posix_spawn runs, since posix_spawn does
// no PATH lookup.
const char* const PYTHON = "/usr/bin/python3";
const char* const DEFAULT_WORKBOOK = "velmora-bench-10000x20.xlsx";
// ROWS and COLUMNS only reach the write script; a workbook that already exists is read whatever
// its size.
const int ROWS = 10000;
const int COLUMNS = 20;
const int RUNS = 5;
// The exit code is 0 only when both targets are met.
const double TARGET_SPEEDUP = 5.0;
const double TARGET_PEAK_MB = 200.0;

// Texts, phone numbers, fractions, dates and repeated categories.
const char* const WRITE_SCRIPT = R"(
import datetime, sys, openpyxl
path, rows, cols = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("Bench")
ws.append(["列%d" % c for c in range(cols)])
base = datetime.date(2020, 1, 1)
for r in range(rows):
    row = []
    for c in range(cols):
        kind = c % 5
        if kind == 0: row.append("文本%d-%d" % (r, c))
        elif kind == 1: row.append(13800000000 + r)
        elif kind == 2: row.append(r * 0.25 + c)
        elif kind == 3: row.append(base + datetime.timedelta(days=r % 3650))
        else: row.append("类别%d" % (r % 50))
    ws.append(row)
wb.save(path)
)";

// The same work as the sheet model: header-keyed rows of texts.
const char* const READ_SCRIPT = R"(
import json, resource, sys, time, openpyxl
start, cpu = time.perf_counter(), time.process_time()
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
sheets = {}
for ws in wb.worksheets:
    it = ws.iter_rows(values_only=True)
    header = next(it, ())
    rows = []
    for row in it:
        rows.append({str(header[i]): str(v) for i, v in enumerate(row)
                     if v is not None and i < len(header) and header[i] is not None})
    sheets[ws.title] = rows
wb.close()
print(json.dumps({"seconds": time.perf_counter() - start, "cpu": time.process_time() - cpu,
                  "peak_kb": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss,
                  "rows": sum(len(r) for r in sheets.values())}))
)";

// Counts CPU time of every thread of this process, so a reader that works on several threads adds
// all of them; a child's time is not included, which is why the read script measures its own.
double cpuSeconds()
{
    struct timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // For example tv_sec 3 and tv_nsec 250000000 give 3.25 seconds.
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// ru_maxrss is the high-water mark of the process so far and never falls, so a later reading
// includes every earlier run and the set-up.
double peakMegabytes()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // For example 204800 kilobytes read as 200.0 MB.
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

// Runs python with posix_spawn rather than fork: a fork write-protects every
// page of this process, and the next read would pay a page fault for each
// page it touches again, which says nothing about the reader.
bool runPython(const QStringList& args, QByteArray* out)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the write end; both original descriptors are then closed in the
    // child, so it keeps no stray copy of either end.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    // storage keeps the UTF-8 bytes alive while argv holds raw pointers into them; argv[0] is the
    // interpreter path.
    QList<QByteArray> storage{QByteArray(PYTHON)};
    for (const QString& arg : args)
        storage.append(arg.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, PYTHON, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end before reading, or read would never see end-of-file while
    // this process still holds one.
    close(pipeFds[1]);
    QByteArray output;
    char buffer[4096];
    // Drains until end-of-file or error before waiting, so a child that writes more than the pipe
    // holds cannot block; after a failed spawn the loop ends at once.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, int(n));
    close(pipeFds[0]);
    // A failed spawn leaves no child, so there is nothing to wait for.
    if (spawned != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // A non-zero exit or a death by signal counts as failure; the raw wait status is printed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "python failed (status %d)\n", status);
        return false;
    }
    if (out)
        *out = output;
    return true;
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QDir(QDir::tempPath()).filePath(QString::fromLatin1(DEFAULT_WORKBOOK));
    if (!QFileInfo::exists(path)) {
        std::printf("writing %s with openpyxl ...\n", qPrintable(path));
        // The script gets path, rows and columns as sys.argv[1] to sys.argv[3]; a failure ends the
        // program with 2.
        if (!runPython({QStringLiteral("-c"), QString::fromUtf8(WRITE_SCRIPT), path, QString::number(ROWS),
                        QString::number(COLUMNS)},
                       nullptr))
            return 2;
    }
    std::printf("workbook: %s (%lld bytes)\n", qPrintable(path), QFileInfo(path).size());

    // Runs alternate between the two readers so that both meet the same
    // load on the machine; the best run of each counts.
    const double baseMb = peakMegabytes();
    // -1 marks a best with no run yet: the first run sets it, later runs keep the minimum.
    double best = -1;
    double bestCpu = -1;
    double theirBest = -1;
    double theirBestCpu = -1;
    double theirPeakMb = 0;
    // rows and cells are reset on each run, so they report the last run only.
    int rows = 0;
    int cells = 0;
    int theirRows = 0;
    for (int run = 0; run < RUNS; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = cpuSeconds();
        QString err;
        {
            // The model lives inside the block: the time is taken before it is destroyed, so
            // freeing it is not timed, and it is gone before python runs.
            const ExcelHelper::SheetModel model = ExcelHelper::readFromExcel(path, &err);
            const double seconds = timer.nsecsElapsed() / 1e9;
            const double cpu = cpuSeconds() - cpuStart;
            // The error is checked after timing, and a non-empty one ends the program with 2.
            if (!err.isEmpty()) {
                std::fprintf(stderr, "read failed: %s\n", qPrintable(err));
                return 2;
            }
            best = best < 0 ? seconds : std::min(best, seconds);
            bestCpu = bestCpu < 0 ? cpu : std::min(bestCpu, cpu);
            rows = 0;
            cells = 0;
            for (const auto& sheet : model) {
                rows += sheet.size();
                for (const auto& row : sheet)
                    cells += row.size();
            }
        }

        QByteArray out;
        if (!runPython({QStringLiteral("-c"), QString::fromUtf8(READ_SCRIPT), path}, &out))
            return 2;
        // Output that is not a JSON object gives an empty object, whose missing keys read as 0.
        const QJsonObject theirs = QJsonDocument::fromJson(out).object();
        const double seconds = theirs.value(QStringLiteral("seconds")).toDouble();
        const double cpu = theirs.value(QStringLiteral("cpu")).toDouble();
        theirBest = theirBest < 0 ? seconds : std::min(theirBest, seconds);
        theirBestCpu = theirBestCpu < 0 ? cpu : std::min(theirBestCpu, cpu);
        // Python's peak is per process, so the largest over all runs is kept.
        theirPeakMb = std::max(theirPeakMb, theirs.value(QStringLiteral("peak_kb")).toDouble() / 1024.0);
        theirRows = theirs.value(QStringLiteral("rows")).toInt();
    }
    // Taken once after all runs, this is the high-water mark across every run, including the
    // baseline.
    const double oursPeakMb = peakMegabytes();

    // For example 2.0 s for openpyxl against 0.4 s here gives 5.0, which meets the target; a
    // non-positive best gives 0.
    const double speedup = best > 0 ? theirBest / best : 0;
    const double cpuRatio = bestCpu > 0 ? theirBestCpu / bestCpu : 0;
    std::printf("processors: %d\n", QThread::idealThreadCount());
    std::printf("rows read: ours %d (%d cells), openpyxl %d\n", rows, cells, theirRows);
    std::printf("ExcelHelper::readFromExcel  best of %d: %7.3f s wall %7.3f s CPU   peak RSS %6.1f MB (%.1f MB before)\n",
                RUNS, best, bestCpu, oursPeakMb, baseMb);
    std::printf("openpyxl read-only          best of %d: %7.3f s wall %7.3f s CPU   peak RSS %6.1f MB\n", RUNS,
                theirBest, theirBestCpu, theirPeakMb);
    std::printf("speed-up (wall clock): %.1fx (target >= %.0fx): %s\n", speedup, TARGET_SPEEDUP,
                speedup >= TARGET_SPEEDUP ? "met" : "NOT met");
    std::printf("CPU time ratio: %.1fx\n", cpuRatio);
    std::printf("peak memory: %.1f MB (target < %.0f MB): %s\n", oursPeakMb, TARGET_PEAK_MB,
                oursPeakMb < TARGET_PEAK_MB ? "met" : "NOT met");
    // Exits 1 when either target is missed; earlier failures have already exited with 2.
    return speedup >= TARGET_SPEEDUP && oursPeakMb < TARGET_PEAK_MB ? 0 : 1;
}
