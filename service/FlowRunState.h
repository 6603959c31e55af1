#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

// The starts this program sent that have not ended yet. A start counts as a
// run from the moment its command goes to the extension: until the extension
// reports the run (a run record), nothing else would tell a second start that
// one is already on its way. The entry stays, marked reported, until the run
// ends (its record is closed) or the user stops the flow, so that a page can
// tell which of its buttons the run belongs to.
//
// It also tells pages when the running state of a flow may have changed:
// `changed` is emitted for every flow whose start, report, stop or queued
// series changed; pages then ask FlowInstService::isFlowRunning.
//
// One instance for the program; GUI thread only.
class FlowRunState : public QObject
{
    Q_OBJECT
public:
    static FlowRunState* instance();

    // A start command for the flow was sent (the upload flag of that start).
    void markStarted(const QString& flowId, bool isFileUpload);
    // The extension reported a run of the flow: its record now stands for
    // the start (told as a change even without one).
    void markReported(const QString& flowId);
    // The flow's run ended or the user stopped it: its start is forgotten.
    void release(const QString& flowId);

    // Whether a start of the flow was sent and has not ended (reported or not).
    bool hasOpenStart(const QString& flowId) const;
    // Whether a start of the flow was sent and the extension has not reported
    // its run yet.
    bool isAwaitingReport(const QString& flowId) const;
    // The upload flag of the flow's open start (false without one).
    bool startedWithUpload(const QString& flowId) const;

    // Tells the pages that the running state of these flows may have changed
    // (each once).
    void notifyChanged(const QStringList& flowIds);

    // A run whose end was taken in (its start released, its series moved
    // on) while the database refused to close its record: a later stop of
    // it only closes the record, with the end time noted here.
    void markUnclosedRun(const QString& runId, const QString& endDate);
    // The noted end time of such a run (empty for any other run).
    QString unclosedRunEnd(const QString& runId) const;
    void forgetUnclosedRun(const QString& runId);

    // Forgets every start and every unclosed run, without telling anyone (a
    // new database in tests).
    void forgetAll();

signals:
    void changed(const QString& flowId);

private:
    explicit FlowRunState(QObject* parent = nullptr);

    struct Start
    {
        bool isFileUpload = false;
        bool reported = false;
    };
    QHash<QString, Start> starts;
    QHash<QString, QString> unclosedRuns; // run id -> end time
};
