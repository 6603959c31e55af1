/*
 * Tests the keyed registry of VelmoraContext objects: lookup, removal, replacement, sharing one
 * context between keys, moving, and removing a flow's series. It detects when the registry deletes
 * a context by replacing the global operator new and operator delete. Each test gets contexts from
 * watchedContext, which records the address in a small table. The replaced delete marks any
 * recorded address it frees, and wasDeleted reads that mark. cleanup removes every key the tests
 * use and then clears the table, so an address reused by a later allocation is not taken for an
 * earlier watched context.
 */
#include "app/util/VelmoraContextMgr.h"

#include <QtTest>

#include <cstdlib>
#include <new>

// Watches a few addresses for deletion, so the tests can tell whether the
// registry released a context. Allocation goes through malloc/free as usual.
namespace
{
// watch silently ignores addresses beyond eight. The most any test here watches is two, and
// cleanup empties the table between tests.
constexpr int WATCH_SLOTS = 8;
// Parallel to deleted: deleted[i] tells whether the address in watched[i] has been freed.
void* watched[WATCH_SLOTS] = {};
bool deleted[WATCH_SLOTS] = {};

void watch(void* p)
{
    for (int i = 0; i < WATCH_SLOTS; ++i)
        if (!watched[i]) {
            watched[i] = p;
            deleted[i] = false;
            return;
        }
}

// An address that was never watched reports false, exactly like a live one.
bool wasDeleted(void* p)
{
    for (int i = 0; i < WATCH_SLOTS; ++i)
        if (watched[i] == p)
            return deleted[i];
    return false;
}

void clearWatch()
{
    for (int i = 0; i < WATCH_SLOTS; ++i) {
        watched[i] = nullptr;
        deleted[i] = false;
    }
}

// Runs inside operator delete, so it touches only the static arrays and allocates nothing.
// Deleting null is ignored because it frees nothing.
void noteDelete(void* p)
{
    if (!p)
        return;
    for (int i = 0; i < WATCH_SLOTS; ++i)
        if (watched[i] == p)
            deleted[i] = true;
}
}

// A zero-size request allocates 1 byte so each new returns a distinct non-null pointer. Failure
// throws bad_alloc. Replacing new as well keeps allocation on malloc, matching the free in the
// replaced deletes.
void* operator new(std::size_t size)
{
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    noteDelete(p);
    std::free(p);
}

// The sized form is replaced too, because the compiler may call it for deletions of complete
// objects. Without it, those deletions would go unmarked.
void operator delete(void* p, std::size_t) noexcept
{
    noteDelete(p);
    std::free(p);
}

class TestVelmoraContext : public QObject
{
    Q_OBJECT

private:
    // Heap-allocated because the registry takes the pointer and deletes it itself.
    VelmoraContext* watchedContext()
    {
        auto* context = new VelmoraContext();
        watch(context);
        return context;
    }

private slots:
    // Removing a key that is not registered is harmless, so all keys used by any test are removed
    // whichever test ran.
    void cleanup()
    {
        // Drop whatever a test left behind.
        for (const QString& key : {QStringLiteral("F"), QStringLiteral("f"), QStringLiteral("E1"),
                                   QStringLiteral("E2"), QStringLiteral("F ")})
            VelmoraContextMgr::removeVelmoraContext(key);
        clearWatch();
    }

    void newContextIsEmpty()
    {
        VelmoraContext context;
        QVERIFY(context.flowId.isNull());
        QVERIFY(context.params.isEmpty());
        QVERIFY(context.subFlowIds.isEmpty());
        QVERIFY(context.pendingParams.isEmpty());
    }

    void lookupAndRemove()
    {
        // An absent key yields null from lookup and false from removal.
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("F")), nullptr);
        QVERIFY(!VelmoraContextMgr::removeVelmoraContext(QStringLiteral("F")));

        VelmoraContext* context = watchedContext();
        QVERIFY(VelmoraContextMgr::addVelmoraContext(QStringLiteral("F"), context));
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("F")), context);
        // Keys are compared exactly.
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("f")), nullptr);
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("F ")), nullptr);

        QVERIFY(VelmoraContextMgr::removeVelmoraContext(QStringLiteral("F")));
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("F")), nullptr);
        // Removal deletes the context, so the registry owns what it holds.
        QVERIFY(wasDeleted(context));
        QVERIFY(!VelmoraContextMgr::removeVelmoraContext(QStringLiteral("F")));
    }

    void replacingReleasesTheEarlierContext()
    {
        VelmoraContext* first = watchedContext();
        VelmoraContext* second = watchedContext();
        VelmoraContextMgr::addVelmoraContext(QStringLiteral("F"), first);
        // Adding under an occupied key deletes the context that held it.
        VelmoraContextMgr::addVelmoraContext(QStringLiteral("F"), second);
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("F")), second);
        QVERIFY(wasDeleted(first));
        QVERIFY(!wasDeleted(second));

        // Registering the same context again under its key keeps it.
        VelmoraContextMgr::addVelmoraContext(QStringLiteral("F"), second);
        QVERIFY(!wasDeleted(second));
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("F")), second);
    }

    void contextUnderTwoKeysLivesUntilTheLastGoes()
    {
        VelmoraContext* context = watchedContext();
        VelmoraContextMgr::addVelmoraContext(QStringLiteral("E1"), context);
        // One pointer under two keys is deleted only when the second key goes.
        VelmoraContextMgr::addVelmoraContext(QStringLiteral("E2"), context);
        VelmoraContextMgr::removeVelmoraContext(QStringLiteral("E1"));
        QVERIFY(!wasDeleted(context));
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("E2")), context);
        VelmoraContextMgr::removeVelmoraContext(QStringLiteral("E2"));
        QVERIFY(wasDeleted(context));
    }

    void moveKeepsTheContext()
    {
        VelmoraContext* context = watchedContext();
        // The sub-flow list is checked after the move to show the same object, unchanged, now sits
        // under the new key.
        context->subFlowIds << QStringLiteral("E3");
        VelmoraContextMgr::addVelmoraContext(QStringLiteral("E1"), context);

        QVERIFY(VelmoraContextMgr::moveVelmoraContext(QStringLiteral("E1"), QStringLiteral("E2")));
        QVERIFY(!wasDeleted(context));
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("E1")), nullptr);
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("E2")), context);
        QCOMPARE(context->subFlowIds, QList<QString>{QStringLiteral("E3")});

        // A series that names the same flow twice stays under that flow.
        QVERIFY(VelmoraContextMgr::moveVelmoraContext(QStringLiteral("E2"), QStringLiteral("E2")));
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("E2")), context);
        QVERIFY(!wasDeleted(context));

        // Moving from an absent key fails and registers nothing under the target.
        QVERIFY(!VelmoraContextMgr::moveVelmoraContext(QStringLiteral("E1"), QStringLiteral("F")));
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("F")), nullptr);
    }

    // A deleted flow lets go of the series started from it (its sheet rows,
    // or its members as a combined flow, wherever they are registered); a
    // combined series that only holds it as a member goes on and passes it
    // over when its turn comes.
    void seriesStartedFromAFlowGoWithIt()
    {
        VelmoraContext* rows = watchedContext();
        rows->flowId = QStringLiteral("F");
        rows->pendingParams << QMap<QString, QVariant>{{QStringLiteral("s1"), QStringLiteral("R2")}};
        VelmoraContextMgr::addVelmoraContext(QStringLiteral("F"), rows);
        auto* combined = new VelmoraContext();
        combined->flowId = QStringLiteral("K");
        combined->subFlowIds << QStringLiteral("F") << QStringLiteral("E3");
        VelmoraContextMgr::addVelmoraContext(QStringLiteral("E1"), combined);

        // Removes only the context whose flowId is F and returns its key. The combined context
        // under E1 stays, although F is one of its members.
        QCOMPARE(VelmoraContextMgr::removeSeriesStartedFrom(QStringLiteral("F")), QStringList{QStringLiteral("F")});
        QVERIFY(wasDeleted(rows));
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("F")), nullptr);
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("E1")), combined);

        // The expected list order is the registered key E1, then the flowId K, then the members F
        // and E3. The combined context is not watched, so its removal is checked by lookup
        // instead.
        QCOMPARE(VelmoraContextMgr::removeSeriesStartedFrom(QStringLiteral("K")),
                 (QStringList{QStringLiteral("E1"), QStringLiteral("K"), QStringLiteral("F"), QStringLiteral("E3")}));
        QCOMPARE(VelmoraContextMgr::getVelmoraContext(QStringLiteral("E1")), nullptr);
        QVERIFY(VelmoraContextMgr::removeSeriesStartedFrom(QStringLiteral("K")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestVelmoraContext)
#include "tst_velmoracontext.moc"
