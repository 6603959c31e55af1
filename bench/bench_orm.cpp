// Cost of the mapping layer against bare QSqlQuery on the same statements.
//
//   bench_orm [folder]
//
// Stores 10,000 steps across 20 flows, each insert in its own transaction,
// once through orm::insert and once through a bare QSqlQuery, then lists one
// flow's steps ordered by ordinal, create_date through orm::fetchByQuery and
// through a bare QSqlQuery that fills the same entities. Prints both timings
// and their ratio (mapping / bare).
//
// The databases go to the given folder, else to /dev/shm when it exists (a
// disk sync per commit would otherwise hide the cost being measured), else to
// a temporary folder.

#include "model/FlowScript.h"
#include "model/SQLiteHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
// With 20 flows and 10,000 steps, each flow gets 500 steps, and main checks that both listings
// return that count.
constexpr int FLOWS = 20;
constexpr int STEPS = 10000;
// An odd count of rounds makes median() return the true middle value: with 7 rounds that is index
// 3.
constexpr int LIST_ROUNDS = 7;
constexpr int LISTS_PER_ROUND = 100;

// These 27 columns must keep the same order as bindsOf's values, the 27 placeholders in insertBare
// and the indices 0 to 26 that listBare reads.
const char* const COLUMNS =
    "`code`, `flow_code`, `source_script_code`, `source_script_name`, `locator_path`, `iframe_locator_path`, "
    "`object_type`, `op_type`, `method`, `plain_script`, `is_key_field`, `is_show_field`, `is_table_field`, "
    "`is_file_field`, `need_delay_capture`, `delay_capture_time`, `extension`, `is_save_as_screenshot`, "
    "`start_row`, `ordinal`, `delay_time_after_table_operation`, `default_value`, `date_format`, `enter_type`, "
    "`name`, `description`, `create_date`";

// Step i goes to flow i % FLOWS, so step 27 lands in flow-7. Its code is i as 32 zero-padded hex
// digits, so 255 gives a code ending in "ff".
QList<FlowScript> makeSteps()
{
    QList<FlowScript> steps;
    for (int i = 0; i < STEPS; ++i) {
        FlowScript s;
        s.code = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
        s.flow_code = QStringLiteral("flow-%1").arg(i % FLOWS);
        s.name = QStringLiteral("字段%1").arg(i);
        s.description = QString();
        // Minutes and seconds come from i, so i = 3725 gives "10:02:05.000". The time wraps every
        // 3,600 steps, so create_date values repeat.
        s.create_date = QStringLiteral("2024-05-01 10:%1:%2.000").arg((i / 60) % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
        s.locator_path = QStringLiteral("//div[@id='form']/table/tbody/tr[%1]/td[2]/input").arg(i);
        s.iframe_locator_path = QStringLiteral("//iframe[@name='main']");
        s.object_type = QStringLiteral("input");
        s.op_type = QStringLiteral("element");
        s.method = QStringLiteral("input");
        s.plain_script = QStringLiteral("document.querySelector('#f%1').value").arg(i);
        s.is_key_field = i % 7 == 0;
        s.is_show_field = true;
        s.delay_capture_time = i % 5;
        s.extension = QStringLiteral("{}");
        s.start_row = QStringLiteral("1");
        // Only 997 values are possible here, from 0 to 199,200, so ordinals repeat and create_date
        // breaks ties when sorting. For example, i = 1 gives 7919 % 997 = 940, so ordinal 188000.
        s.ordinal = ((i * 7919) % 997) * 200; // not in insertion order
        s.default_value = QString();
        s.date_format = QStringLiteral("yyyy-MM-dd");
        steps.append(s);
    }
    return steps;
}

// Booleans are bound as 0 or 1, and the values follow the COLUMNS order one to one.
QVariantList bindsOf(const FlowScript& s)
{
    return {s.code, s.flow_code, s.source_script_code, s.source_script_name, s.locator_path,
            s.iframe_locator_path, s.object_type, s.op_type, s.method, s.plain_script,
            int(s.is_key_field), int(s.is_show_field), int(s.is_table_field), int(s.is_file_field),
            int(s.need_delay_capture), s.delay_capture_time, s.extension, int(s.is_save_as_screenshot),
            s.start_row, s.ordinal, s.delay_time_after_table_operation, s.default_value, s.date_format,
            s.enter_type, s.name, s.description, s.create_date};
}

// Converts the timer's nanoseconds to milliseconds as a fraction, keeping sub-millisecond list
// timings.
double ms(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

// Takes the vector by value and sorts that copy. For an even count it returns the upper of the two
// middle values. It expects at least one element.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Removing the previous round's file first ensures that no rows from an earlier round are still
// there when init is called with the path.
void prepareDatabase(const QString& path)
{
    QFile::remove(path);
    SQLiteHelper::init(path);
}

// A failed insert is reported but not retried, and the clock keeps running, so the timing still
// covers every step.
double insertThroughMapping(const QList<FlowScript>& steps)
{
    QElapsedTimer t;
    t.start();
    for (const auto& s : steps)
        if (!orm::insert(s))
            std::fprintf(stderr, "mapping insert failed: %s\n", qPrintable(orm::lastError()));
    return ms(t);
}

double insertBare(const QList<FlowScript>& steps)
{
    // The connection and the SQL text are obtained before the timer starts, so only the per-row
    // work is counted.
    QSqlDatabase db = orm::Database::connection();
    const QString sql = QStringLiteral("INSERT INTO `FlowScript` (%1) VALUES (?%2)")
                            .arg(QLatin1String(COLUMNS), QStringLiteral(", ?").repeated(26));
    QElapsedTimer t;
    t.start();
    for (const auto& s : steps) {
        // Each row gets its own transaction and its own freshly prepared statement, matching the
        // one-transaction-per-insert pattern of the mapping path.
        db.transaction();
        QSqlQuery q(db);
        q.prepare(sql);
        const QVariantList v = bindsOf(s);
        for (int i = 0; i < v.size(); ++i)
            q.bindValue(i, v[i]);
        if (!q.exec())
            std::fprintf(stderr, "bare insert failed\n");
        // The commit runs even after a failed exec, so each transaction is closed before the next
        // row starts.
        db.commit();
    }
    return ms(t);
}

QList<FlowScript> listThroughMapping(const QString& flow)
{
    // The filter and the two sort keys mirror the WHERE and ORDER BY clauses of listBare, so both
    // paths return the same rows in the same order.
    return orm::fetchByQuery<FlowScript>(
        orm::Query().equals(QStringLiteral("flow_code"), flow).orderBy(QStringLiteral("ordinal")).orderBy(QStringLiteral("create_date")));
}

QList<FlowScript> listBare(const QString& flow)
{
    // Because the string is static, it is built on the first call only and not rebuilt in later
    // timed rounds.
    static const QString sql = QStringLiteral("SELECT %1 FROM `FlowScript` WHERE `flow_code` = ? ORDER BY `ordinal` ASC, `create_date` ASC")
                                   .arg(QLatin1String(COLUMNS));
    QList<FlowScript> out;
    QSqlQuery q(orm::Database::connection());
    // Forward-only mode lets the driver avoid keeping rows it has already passed, since each row
    // is read once.
    q.setForwardOnly(true);
    q.prepare(sql);
    q.bindValue(0, flow);
    q.exec();
    // A NULL column becomes a null QString, which matches the QString() that makeSteps stores in
    // description and default_value.
    auto text = [&q](int i) {
        const QVariant v = q.value(i);
        return v.isNull() ? QString() : v.toString();
    };
    while (q.next()) {
        FlowScript s;
        s.code = text(0);
        s.flow_code = text(1);
        s.source_script_code = text(2);
        s.source_script_name = text(3);
        s.locator_path = text(4);
        s.iframe_locator_path = text(5);
        s.object_type = text(6);
        s.op_type = text(7);
        s.method = text(8);
        s.plain_script = text(9);
        // The flags are stored as 0 or 1 by bindsOf, so toBool gives back the original booleans.
        s.is_key_field = q.value(10).toBool();
        s.is_show_field = q.value(11).toBool();
        s.is_table_field = q.value(12).toBool();
        s.is_file_field = q.value(13).toBool();
        s.need_delay_capture = q.value(14).toBool();
        s.delay_capture_time = q.value(15).toInt();
        s.extension = text(16);
        s.is_save_as_screenshot = q.value(17).toBool();
        s.start_row = text(18);
        s.ordinal = q.value(19).toInt();
        s.delay_time_after_table_operation = text(20);
        s.default_value = text(21);
        s.date_format = text(22);
        s.enter_type = q.value(23).toInt();
        s.name = text(24);
        s.description = text(25);
        s.create_date = text(26);
        out.append(s);
    }
    return out;
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Logging is switched off so that log output does not add to either timing.
    spdlog::set_level(spdlog::level::off);

    // When /dev/shm is not writable, an empty template makes QTemporaryDir use the system
    // temporary folder. The directory is created even when a folder argument is given, and is then
    // unused.
    QTemporaryDir tmp(QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/bench_orm-XXXXXX")
                                                                          : QString());
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    QDir().mkpath(dir);
    std::printf("databases in %s\n", qPrintable(dir));

    const QList<FlowScript> steps = makeSteps();
    const QString mappedDb = dir + QStringLiteral("/bench-mapping.db");
    const QString bareDb = dir + QStringLiteral("/bench-bare.db");

    // Inserts: two rounds each, alternating, into fresh databases; best round.
    double insMap = 1e300, insBare = 1e300;
    // Each round recreates both databases, and only the faster of the two rounds is kept for each
    // path.
    for (int round = 0; round < 2; ++round) {
        prepareDatabase(mappedDb);
        insMap = std::min(insMap, insertThroughMapping(steps));
        prepareDatabase(bareDb);
        insBare = std::min(insBare, insertBare(steps));
    }
    std::printf("insert %d steps, one transaction each: mapping %.1f ms, bare QSqlQuery %.1f ms, ratio %.2f\n", STEPS,
                insMap, insBare, insMap / insBare);

    // Listing one flow's steps, interleaved rounds, median per round.
    orm::Database::setDatabasePath(mappedDb);
    // Flow-7 holds the steps with i % 20 == 7, so it has 500 rows.
    const QString flow = QStringLiteral("flow-7");
    // This call and the one on the next line also warm up both paths before any timing starts.
    const int rows = listThroughMapping(flow).size();
    if (rows != listBare(flow).size() || rows != STEPS / FLOWS)
        std::fprintf(stderr, "row counts differ: %d\n", rows);
    std::vector<double> listMap, listBareT;
    // The mapping and bare batches alternate within each round, so a slowdown during the run
    // affects both sides.
    for (int round = 0; round < LIST_ROUNDS; ++round) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < LISTS_PER_ROUND; ++i)
            listThroughMapping(flow);
        // Each round's value is the average time of one listing: the batch time divided by 100.
        listMap.push_back(ms(t) / LISTS_PER_ROUND);
        t.restart();
        for (int i = 0; i < LISTS_PER_ROUND; ++i)
            listBare(flow);
        listBareT.push_back(ms(t) / LISTS_PER_ROUND);
    }
    const double lm = median(listMap), lb = median(listBareT);
    std::printf("list one flow's %d steps ordered by ordinal, create_date: mapping %.3f ms, bare QSqlQuery %.3f ms, "
                "ratio %.2f\n",
                rows, lm, lb, lm / lb);
    return 0;
}
