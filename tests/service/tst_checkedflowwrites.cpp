/*
 * Exercises FlowService's checked writes, replaceSubFlows and updateColumns, against a SQLite
 * store kept in a temporary home. Before each test the store holds combined flow K, enter flows E1
 * and E2, and one link from K to E1 at ordinal 0. The helpers build flow lists from codes and turn
 * returned gone flows back into codes. They also reread links as "target:ordinal" strings and
 * reread rows, so each check sees what was stored rather than what a call returned.
 */
#include "TestSupport.h"

#include "model/EnterCollectFlow.h"
#include "model/Flow.h"
#include "model/FlowTypeConst.h"
#include "model/SQLiteHelper.h"
#include "service/EnterCollectFlowService.h"
#include "service/FlowService.h"

#include <QSqlQuery>
#include <QtTest>

#include <memory>

// Registers CheckedWrite with Qt's metatype system so it can serve as a QTest data column and be
// read back with QFETCH.
Q_DECLARE_METATYPE(FlowService::CheckedWrite)

// The writes of windows that check, inside their own transaction, what they
// point at: a flow or a link target that is gone gets nothing written, and an
// update writes only the columns it names.
class TestCheckedFlowWrites : public QObject
{
    Q_OBJECT

private:
    // Created before SQLiteHelper::init in initTestCase and reset only after the connection is
    // closed in cleanupTestCase, so the store outlives every test.
    std::unique_ptr<TestSupport::TempHome> home;

    // Every text field is derived from the code, so later checks can predict stored values; for
    // example, E1's system_title is the fixed prefix followed by "E1". qFatal aborts the run
    // because every test depends on these rows.
    static void addFlow(const QString& code, const QString& type)
    {
        dao::model::Flow f;
        f.code = code;
        f.name = QStringLiteral("任务") + code;
        f.type = type;
        f.system_title = QStringLiteral("系统") + code;
        f.system_url = QStringLiteral("http://127.0.0.1/") + code;
        f.description = QStringLiteral("说明") + code;
        if (!orm::insert(f))
            qFatal("cannot store flow %s", qPrintable(code));
    }

    // Lists a parent's links in the order listByEnterFlowId returns them; the fixture's single
    // link reads "E1:0".
    static QStringList links(const QString& parent)
    {
        QStringList out;
        for (const EnterCollectFlow& link : EnterCollectFlowService().listByEnterFlowId(parent))
            out << QStringLiteral("%1:%2").arg(link.collect_flow_id).arg(link.ordinal);
        return out;
    }

    // Flows carrying only a code and a name, enough for the service to look them up by code;
    // nothing is stored here.
    static QList<dao::model::Flow> flowsOf(const QStringList& ids)
    {
        QList<dao::model::Flow> flows;
        for (const QString& id : ids) {
            dao::model::Flow f;
            f.code = id;
            f.name = QStringLiteral("任务") + id;
            flows << f;
        }
        return flows;
    }

    static QStringList codes(const QList<dao::model::Flow>& flows)
    {
        QStringList out;
        for (const dao::model::Flow& f : flows)
            out << f.code;
        return out;
    }

    // An empty code in the result means no row was found, so a failed lookup is never mistaken for
    // a stored row.
    static dao::model::Flow stored(const QString& code)
    {
        dao::model::Flow f;
        f.code = code;
        if (!SQLiteHelper::get(f))
            f.code.clear();
        return f;
    }

private slots:
    void initTestCase()
    {
        home = std::make_unique<TestSupport::TempHome>();
        SQLiteHelper::init();
    }

    // Both tables are cleared before each test, not once, so links written by one data row cannot
    // leak into the next.
    void init()
    {
        QSqlQuery q(orm::Database::connection());
        for (const char* table : {"Flow", "EnterCollectFlow"})
            QVERIFY(q.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))));
        addFlow(QStringLiteral("K"), FlowTypeConst::COMBINE);
        addFlow(QStringLiteral("E1"), FlowTypeConst::ENTER);
        addFlow(QStringLiteral("E2"), FlowTypeConst::ENTER);
        // This is the link that "old" stands for below and that replaceSubFlows checks is still
        // there when another parent was written.
        EnterCollectFlowService().addSubFlowIds(QStringLiteral("K"), {QStringLiteral("E1")});
    }

    void cleanupTestCase()
    {
        orm::Database::closeConnection();
        home.reset();
    }

    // Replacing links: what is gone decides what is written.
    void replaceSubFlows_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<bool>("skipGone");
        QTest::addColumn<FlowService::CheckedWrite>("result");
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<QStringList>("linksAfter");
        // The links as they stand before any write, expected unchanged whenever a write is
        // refused.
        const QStringList old{QStringLiteral("E1:0")};
        // Ordinals follow the order given, so E2 takes 0 and E1 moves from 0 to 1.
        QTest::newRow("all stored") << "K" << QStringList{"E2", "E1"} << false << FlowService::CheckedWrite::Stored
                                    << QStringList() << QStringList{"E2:0", "E1:1"};
        // A missing parent wins over skipGone: nothing is written and no targets are reported.
        QTest::newRow("parent gone") << "GONE" << QStringList{"E2"} << true << FlowService::CheckedWrite::FlowGone
                                     << QStringList() << QStringList();
        // Without skipGone, one missing target X refuses the whole write, and K keeps its old
        // link.
        QTest::newRow("target gone, refused") << "K" << QStringList{"E2", "X", "E1"} << false
                                              << FlowService::CheckedWrite::TargetGone << QStringList{"X"} << old;
        // With skipGone, X is reported but left out, and the ordinals close up over the gap: E1
        // gets 1, not 2.
        QTest::newRow("target gone, left out") << "K" << QStringList{"E2", "X", "E1"} << true
                                               << FlowService::CheckedWrite::Stored << QStringList{"X"}
                                               << QStringList{"E2:0", "E1:1"};
    }

    void replaceSubFlows()
    {
        QFETCH(QString, parent);
        QFETCH(QStringList, members);
        QFETCH(bool, skipGone);
        QFETCH(FlowService::CheckedWrite, result);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, linksAfter);
        QList<dao::model::Flow> goneTargets;
        QCOMPARE(FlowService().replaceSubFlows(parent, flowsOf(members), skipGone, &goneTargets), result);
        QCOMPARE(codes(goneTargets), gone);
        QCOMPARE(links(parent), linksAfter);
        // When the parent written was not K, K's own link must survive untouched.
        if (parent != QLatin1String("K"))
            QCOMPARE(links(QStringLiteral("K")), QStringList{"E1:0"});
    }

    // An update writes the named columns onto the row as stored; the others
    // keep what is stored, and nothing is written for what is gone or for a
    // taken name.
    void updateColumns()
    {
        QSqlQuery q(orm::Database::connection());
        // Changes two columns outside the service, so the test can show that updateColumns writes
        // onto the row as stored and not onto the caller's copy.
        QVERIFY(q.exec(QStringLiteral("UPDATE Flow SET description = '别处改的', system_url = 'http://new/' "
                                      "WHERE code = 'E1'")));
        dao::model::Flow changes;
        changes.code = QStringLiteral("E1");
        changes.name = QStringLiteral("新名");
        changes.system_title = QStringLiteral("不写的标题");
        dao::model::Flow written;
        // Only "name" is named, so system_title, though set in changes, must not reach the row.
        QCOMPARE(FlowService().updateColumns(changes, {QStringLiteral("name")}, nullptr, nullptr, &written),
                 FlowService::CheckedWrite::Stored);
        const dao::model::Flow now = stored(QStringLiteral("E1"));
        QCOMPARE(now.name, QStringLiteral("新名"));
        QCOMPARE(now.system_title, QStringLiteral("系统E1"));
        QCOMPARE(now.system_url, QStringLiteral("http://new/"));
        QCOMPARE(now.description, QStringLiteral("别处改的"));
        // written returns the row after the write, including the url that was changed outside the
        // service.
        QCOMPARE(written.system_url, QStringLiteral("http://new/"));

        // Another flow's name.
        changes.name = QStringLiteral("任务E2");
        // This is the name addFlow gave E2, so the update is refused and E1 keeps its earlier
        // name.
        QCOMPARE(FlowService().updateColumns(changes, {QStringLiteral("name")}), FlowService::CheckedWrite::NameTaken);
        QCOMPARE(stored(QStringLiteral("E1")).name, QStringLiteral("新名"));

        // A link target gone: neither the row nor the links are written.
        changes.name = QStringLiteral("再改");
        const QList<dao::model::Flow> targets = flowsOf({QStringLiteral("E2"), QStringLiteral("X")});
        QList<dao::model::Flow> gone;
        QCOMPARE(FlowService().updateColumns(changes, {QStringLiteral("name")}, &targets, &gone),
                 FlowService::CheckedWrite::TargetGone);
        QCOMPARE(codes(gone), QStringList{"X"});
        QCOMPARE(stored(QStringLiteral("E1")).name, QStringLiteral("新名"));
        // E1 had no links and the refused write leaves it with none, even though E2 was a valid
        // target.
        QCOMPARE(links(QStringLiteral("E1")), QStringList());

        // The flow gone: nothing is written, no row comes back.
        changes.code = QStringLiteral("GONE");
        QCOMPARE(FlowService().updateColumns(changes, {QStringLiteral("name")}), FlowService::CheckedWrite::FlowGone);
        // A missing code does not create a row.
        QVERIFY(!orm::existById<dao::model::Flow>(QStringLiteral("GONE")));
    }
};

QTEST_MAIN(TestCheckedFlowWrites)
#include "tst_checkedflowwrites.moc"
