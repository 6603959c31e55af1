#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// The rest of a series of runs that follow one another: the members of a
// combined flow still to run, or the parameter maps of the sheet rows still to
// run. Created with new by whoever starts the series and handed to
// VelmoraContextMgr, which releases it once no registration refers to it.
class VelmoraContext
{
public:
    VelmoraContext();

    // Passed as the upload flag of every start made from this context.
    bool isFileUpload = false;
    // The flow the user started (the combined flow, or the flow run per row).
    QString flowId;
    // Run parameters (step id to value) given to each queued member.
    QMap<QString, QVariant> params;
    // Members of a combined flow still to run; the first is the next.
    QList<QString> subFlowIds;
    // Parameter maps of the sheet rows still to run; the first is the next.
    QList<QMap<QString, QVariant> > pendingParams;
    // The run record of the series' run now awaited, once the extension has
    // reported it (empty before): only that run's stop moves the series on.
    QString runId;
};
