#include "service/FlowRunState.h"

#include <QSet>

FlowRunState::FlowRunState(QObject* parent) : QObject(parent) {}

FlowRunState* FlowRunState::instance()
{
    // Lives as long as the program; never deleted, so a page that outlives
    // the end of main() still disconnects from a live object.
    static FlowRunState* state = new FlowRunState();
    return state;
}

void FlowRunState::markStarted(const QString& flowId, bool isFileUpload)
{
    Start start;
    start.isFileUpload = isFileUpload;
    starts.insert(flowId, start);
    emit changed(flowId);
}

void FlowRunState::markReported(const QString& flowId)
{
    // Told also without a start of this program: the extension may run a
    // flow by itself (a timed collect), and its run counts all the same.
    auto it = starts.find(flowId);
    if (it != starts.end())
        it->reported = true;
    emit changed(flowId);
}

void FlowRunState::release(const QString& flowId)
{
    starts.remove(flowId);
    emit changed(flowId);
}

bool FlowRunState::hasOpenStart(const QString& flowId) const
{
    return starts.contains(flowId);
}

bool FlowRunState::isAwaitingReport(const QString& flowId) const
{
    auto it = starts.constFind(flowId);
    return it != starts.constEnd() && !it->reported;
}

bool FlowRunState::startedWithUpload(const QString& flowId) const
{
    return starts.value(flowId).isFileUpload;
}

void FlowRunState::notifyChanged(const QStringList& flowIds)
{
    QSet<QString> told;
    for (const QString& flowId : flowIds) {
        if (flowId.isEmpty() || told.contains(flowId))
            continue;
        told.insert(flowId);
        emit changed(flowId);
    }
}

void FlowRunState::markUnclosedRun(const QString& runId, const QString& endDate)
{
    unclosedRuns.insert(runId, endDate);
}

QString FlowRunState::unclosedRunEnd(const QString& runId) const
{
    return unclosedRuns.value(runId);
}

void FlowRunState::forgetUnclosedRun(const QString& runId)
{
    unclosedRuns.remove(runId);
}

void FlowRunState::forgetAll()
{
    starts.clear();
    unclosedRuns.clear();
}
