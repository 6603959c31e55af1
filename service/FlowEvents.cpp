#include "service/FlowEvents.h"

FlowEvents::FlowEvents(QObject* parent) : QObject(parent) {}

FlowEvents* FlowEvents::instance()
{
    // Lives as long as the program; never deleted, so a page that outlives
    // the end of main() still disconnects from a live object.
    static FlowEvents* events = new FlowEvents();
    return events;
}

void FlowEvents::tellDeleted(const QString& flowId)
{
    emit flowDeleted(flowId);
}

void FlowEvents::tellStepDeleted(const QString& flowId, const QString& stepId)
{
    emit stepDeleted(flowId, stepId);
}
