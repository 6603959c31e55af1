#include "TestSupport.h"

#include "model/EnterCollectFlow.h"
#include "model/SQLiteHelper.h"
#include "service/EnterCollectFlowService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

// Sub-flow links: order, duplicates, deletion, odd JSON elements.
class TestLinks : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::TempHome> home;
    EnterCollectFlowService service;

    QStringList subIds(const QString& parent)
    {
        QStringList ids;
        for (const EnterCollectFlow& link : service.listByEnterFlowId(parent))
            ids << link.collect_flow_id;
        return ids;
    }

    QList<int> ordinals(const QString& parent)
    {
        QList<int> result;
        for (const EnterCollectFlow& link : service.listByEnterFlowId(parent))
            result << link.ordinal;
        return result;
    }

    int linkCount()
    {
        QList<EnterCollectFlow> all;
        orm::ignore(orm::fetchAll(all), "asserted");
        return all.size();
    }

private slots:
    void initTestCase()
    {
        home = std::make_unique<TestSupport::TempHome>();
        SQLiteHelper::init();
    }

    void init()
    {
        QSqlQuery q(orm::Database::connection());
        QVERIFY(q.exec("DELETE FROM EnterCollectFlow"));
        QVERIFY(q.exec("DROP INDEX IF EXISTS link_by_ids"));
    }

    void cleanupTestCase()
    {
        orm::Database::closeConnection();
        home.reset();
    }

    void storesListInOrderWithPositions()
    {
        service.addSubFlowIds("P", {"c", "a", "b"});
        QCOMPARE(subIds("P"), QStringList({"c", "a", "b"}));
        QCOMPARE(ordinals("P"), QList<int>({0, 1, 2}));

        const QList<EnterCollectFlow> links = service.listByEnterFlowId("P");
        for (const EnterCollectFlow& link : links) {
            QCOMPARE(link.enter_flow_id, QString("P"));
            QCOMPARE(link.code.size(), 32);
            // One call, one time stamp.
            QCOMPARE(link.create_date, links.first().create_date);
        }
        QVERIFY(!links.first().create_date.isEmpty());
    }

    // The order is the order of writing even when the database would hand the
    // rows back in another order (an index on the columns makes SQLite read
    // them sorted by sub-flow id).
    void orderIsWritingOrderWhateverThePlan()
    {
        QSqlQuery q(orm::Database::connection());
        QVERIFY(q.exec("CREATE INDEX link_by_ids ON EnterCollectFlow(enter_flow_id, collect_flow_id)"));

        service.addSubFlowIds("P", {"z", "m", "a"});
        QCOMPARE(subIds("P"), QStringList({"z", "m", "a"}));
        QCOMPARE(service.getByParentFlowIdAndSubFlowId("P", "m").ordinal, 1);
    }

    void reorderAfterDeleteAll()
    {
        service.addSubFlowIds("P", {"a", "b", "c"});
        service.addSubFlowIds("Q", {"a"});
        service.delByParentFlowId("P");
        QVERIFY(subIds("P").isEmpty());
        QCOMPARE(subIds("Q"), QStringList({"a"})); // other parents keep theirs

        QJsonArray again{"c", "a", "b"};
        service.addSubFlows("P", again);
        QCOMPARE(subIds("P"), QStringList({"c", "a", "b"}));
        QCOMPARE(ordinals("P"), QList<int>({0, 1, 2}));
    }

    // A second batch without deleting is appended after the first.
    void appendedBatchComesAfter()
    {
        service.addSubFlowIds("P", {"a", "b"});
        service.addSubFlowIds("P", {"c"});
        QCOMPARE(subIds("P"), QStringList({"a", "b", "c"}));
        QCOMPARE(ordinals("P"), QList<int>({0, 1, 0}));
    }

    // A new order is stored by writing the links again in it: each keeps its
    // id and date, ordinals follow the new positions, a sub-flow named twice
    // takes its links in stored order, links not named follow. A list naming
    // a sub-flow that is not linked stores nothing.
    void reorderKeepsLinks()
    {
        service.addSubFlowIds("P", {"a", "b", "a", "c"});
        service.addSubFlowIds("Q", {"a"});
        QMap<QString, QString> dates;
        QStringList before;
        for (const EnterCollectFlow& link : service.listByEnterFlowId("P")) {
            before << link.code;
            dates.insert(link.code, link.create_date);
        }

        QVERIFY(service.reorder("P", {"c", "a", "b"}));
        QCOMPARE(subIds("P"), QStringList({"c", "a", "b", "a"}));
        QCOMPARE(ordinals("P"), QList<int>({0, 1, 2, 3}));
        QStringList after;
        for (const EnterCollectFlow& link : service.listByEnterFlowId("P")) {
            after << link.code;
            QCOMPARE(link.create_date, dates.value(link.code));
        }
        QCOMPARE(after, QStringList({before.at(3), before.at(0), before.at(1), before.at(2)}));
        QCOMPARE(subIds("Q"), QStringList({"a"}));

        QVERIFY(!service.reorder("P", {"b", "x"}));
        QCOMPARE(subIds("P"), QStringList({"c", "a", "b", "a"}));
        QVERIFY(service.reorder("P", {}));
        QCOMPARE(subIds("P"), QStringList({"c", "a", "b", "a"}));
    }

    void duplicateSubFlow()
    {
        service.addSubFlowIds("P", {"x", "y", "x"});
        const EnterCollectFlow first = service.getByParentFlowIdAndSubFlowId("P", "x");
        QVERIFY(first.exist());
        QCOMPARE(first.ordinal, 0);

        QVERIFY(service.delByParentFlowIdAndSubFlowId("P", "x"));
        QCOMPARE(subIds("P"), QStringList({"y", "x"}));
        QCOMPARE(ordinals("P"), QList<int>({1, 2})); // the others keep their positions
        QCOMPARE(service.getByParentFlowIdAndSubFlowId("P", "x").ordinal, 2);
    }

    void missingLinks()
    {
        service.addSubFlowIds("P", {"a"});
        QVERIFY(!service.getByParentFlowIdAndSubFlowId("P", "b").exist());
        QVERIFY(!service.getByParentFlowIdAndSubFlowId("a", "P").exist());
        QVERIFY(!service.delByParentFlowIdAndSubFlowId("P", "b"));
        service.delByParentFlowId("nobody");
        QCOMPARE(linkCount(), 1);

        service.addSubFlowIds("P", {});
        service.addSubFlows("P", QJsonArray());
        QCOMPARE(linkCount(), 1);
    }

    void nonStringElementsKeepTheirPlace()
    {
        QJsonArray ids{"a", 7, QJsonObject{{"id", "b"}}, "c"};
        service.addSubFlows("P", ids);
        const QList<EnterCollectFlow> links = service.listByEnterFlowId("P");
        QCOMPARE(links.size(), 4);
        QCOMPARE(subIds("P"), QStringList({"a", "", "", "c"}));
        QCOMPARE(ordinals("P"), QList<int>({0, 1, 2, 3}));
        QVERIFY(!links.at(1).collect_flow_id.isNull()); // empty text, not a missing value
    }

    // Ids with quotes or SQL are plain values.
    void idsAreValues()
    {
        const QString odd = "a' OR '1'='1";
        service.addSubFlowIds(odd, {"x"});
        service.addSubFlowIds("P", {"y"});
        QCOMPARE(subIds(odd), QStringList({"x"}));
        service.delByParentFlowId(odd);
        QCOMPARE(subIds("P"), QStringList({"y"}));
    }
};

QTEST_GUILESS_MAIN(TestLinks)
#include "tst_links.moc"
