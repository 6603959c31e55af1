#include "tst_flowdetail_fixture.h"

#include "model/Flow.h"
#include "ui/flow/FlowDetailForm.h"

#include <QPlainTextEdit>

#include <memory>
#include <vector>

// The run log of the flow tabs: a line reaches only the pages of its flow,
// and a page keeps the newest lines of its flow, at most
// FlowDetailForm::MAX_RUN_LOG_LINES, before and after it is first shown.
class TestFlowRunLog : public QObject
{
    Q_OBJECT

private:
    FlowUiFixture fx;

    static dao::model::Flow flowOf(const QString& id)
    {
        dao::model::Flow flow;
        flow.code = id;
        flow.name = id;
        flow.type = FlowTypeConst::COLLECT;
        return flow;
    }

    static QString line(int n) { return QStringLiteral("2026-01-01 00:00:00：行%1").arg(n); }

    // A line as the WebSocket message processor hands it on.
    static void hear(const QString& flowId, const QString& text)
    {
        QString id = flowId;
        QString log = text;
        emit WebSocketMessageProcessor::getInstance()->receiveLog(id, log);
    }

    static QStringList shownLines(FlowDetailForm* page)
    {
        return page->findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit_log"))
            ->toPlainText()
            .split(QLatin1Char('\n'));
    }

private slots:
    void initTestCase() { fx.startChannels(); }
    void cleanupTestCase() { fx.stopChannels(); }
    void init() { fx.setUp(); }
    void cleanup() { fx.tearDown(); }

    // 1,000 pages never shown, a few lines for each and a long run for one:
    // each page is reached by its own flow's lines only and keeps the newest
    // lines of a long run; showing it shows those.
    void floodToUnshownPagesIsBounded()
    {
        const int pages = 1000;
        const int extra = 25;
        std::vector<std::unique_ptr<FlowDetailForm>> forms;
        for (int i = 0; i < pages; ++i) {
            forms.emplace_back(new FlowDetailForm());
            forms.back()->SetFlow(flowOf(QStringLiteral("F%1").arg(i)));
        }
        for (int i = 0; i < pages; ++i) {
            const QList<FlowDetailForm*> reached = FlowDetailForm::runLogPages(QStringLiteral("F%1").arg(i));
            QCOMPARE(reached.size(), 1);
            QCOMPARE(reached.first(), forms[i].get());
        }
        QVERIFY(FlowDetailForm::runLogPages(QStringLiteral("nobody")).isEmpty());

        for (int n = 0; n < 3; ++n)
            for (int i = 0; i < pages; ++i)
                hear(QStringLiteral("F%1").arg(i), line(n));
        for (int n = 3; n < FlowDetailForm::MAX_RUN_LOG_LINES + extra; ++n)
            hear(QStringLiteral("F7"), line(n));

        for (int i = 0; i < pages; ++i) {
            const QStringList kept = forms[i]->pendingRunLog();
            if (i == 7)
                continue;
            QCOMPARE(kept, QStringList({line(0), line(1), line(2)}));
        }
        const QStringList kept = forms[7]->pendingRunLog();
        QCOMPARE(kept.size(), FlowDetailForm::MAX_RUN_LOG_LINES);
        QCOMPARE(kept.first(), line(extra));
        QCOMPARE(kept.last(), line(FlowDetailForm::MAX_RUN_LOG_LINES + extra - 1));

        // Shown: the same newest lines, and nothing kept beside them.
        FlowDetailForm* page = forms[7].get();
        page->resize(1166, 753);
        page->show();
        QVERIFY(page->isBuilt());
        QVERIFY(page->pendingRunLog().isEmpty());
        QCOMPARE(shownLines(page), kept);

        // A page gone is reached no more; a page given another flow follows it.
        forms[3].reset();
        QVERIFY(FlowDetailForm::runLogPages(QStringLiteral("F3")).isEmpty());
        hear(QStringLiteral("F3"), line(99));
        forms[4]->SetFlow(flowOf(QStringLiteral("G")));
        QVERIFY(FlowDetailForm::runLogPages(QStringLiteral("F4")).isEmpty());
        hear(QStringLiteral("F4"), line(98));
        hear(QStringLiteral("G"), line(97));
        QCOMPARE(forms[4]->pendingRunLog().last(), line(97));
        QCOMPARE(forms[4]->pendingRunLog().size(), 4);
        forms.clear();
        QVERIFY(FlowDetailForm::runLogPages(QStringLiteral("F7")).isEmpty());
    }

    // A shown page follows its flow's run through the extension's channel and
    // keeps the newest lines of a run longer than the bound.
    void shownPageKeepsNewestLines()
    {
        std::unique_ptr<FlowDetailForm> page(new FlowDetailForm());
        page->SetFlow(flowOf(QStringLiteral("F")));
        page->resize(1166, 753);
        page->show();
        fx.sendLog(QStringLiteral("F"), QStringLiteral("打开页面"));
        fx.sendLog(QStringLiteral("X"), QStringLiteral("别的流程"));
        QTRY_VERIFY(shownLines(page.get()).last().endsWith(QStringLiteral("：打开页面")));
        QCOMPARE(shownLines(page.get()).size(), 1);

        for (int n = 0; n < FlowDetailForm::MAX_RUN_LOG_LINES + 10; ++n)
            hear(QStringLiteral("F"), line(n));
        const QStringList shown = shownLines(page.get());
        QCOMPARE(shown.size(), FlowDetailForm::MAX_RUN_LOG_LINES);
        QCOMPARE(shown.first(), line(10));
        QCOMPARE(shown.last(), line(FlowDetailForm::MAX_RUN_LOG_LINES + 9));
    }
};

QTEST_MAIN(TestFlowRunLog)
#include "tst_flowrunlog.moc"
