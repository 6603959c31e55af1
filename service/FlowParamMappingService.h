#pragma once

#include "model/Flow.h"
#include "model/FlowParamMapping.h"

#include <QJsonObject>
#include <QString>

// The parameter choice a flow's run dialog used last time (table
// FlowParamMapping): typed values ("input") or a sheet-column mapping
// ("file"), one row per flow and kind. The mapping is kept as compact JSON
// text and not looked into. Holds no state.
class FlowParamMappingService
{
public:
    FlowParamMappingService() {}

    // The first row of the flow and, when `type` is not empty, of that kind;
    // a default row (exist() false) when there is none.
    FlowParamMapping getScriptParamMappingByFlow(const QString& flowCode, const QString& type);

    // The stored mapping parsed back; an empty object when there is no row or
    // its text is not a JSON object.
    QJsonObject getScriptMap(const QString& flowCode, const QString& type);

    // Writes the mapping, sheet name and kind into the flow's row of that
    // kind, or into a new row when there is none. Returns the row as meant to
    // be stored; a failed write is logged, and `stored` (when given) is set
    // to whether the database took it.
    FlowParamMapping save(const dao::model::Flow& flow, const QJsonObject& mapping, const QString& sheetName,
                          const QString& type, bool* stored = nullptr);

    // What saveForRun did.
    enum class RunSave {
        Stored,   // the mapping is stored
        FlowGone, // the flow has no row: nothing stored
        MembersGone, // a combined flow none of whose members is stored: nothing stored
        Refused   // the database refused the write: nothing changed
    };

    // As save, for the run a dialog is about to start: inside the write's own
    // transaction the flow must still be stored (else FlowGone, nothing
    // written), a combined flow must still have a stored member to run (else
    // MembersGone, nothing written), and every step of `mapping` that is no
    // longer stored, or whose flow is not, is taken out of it before it is
    // written, so that the caller sends values only for the steps left in
    // `mapping`.
    RunSave saveForRun(const dao::model::Flow& flow, QJsonObject& mapping, const QString& sheetName,
                       const QString& type);
};
