#pragma once

#include "model/CollectParam.h"
#include "model/FlowScript.h"
#include "model/ScriptParam.h"
#include "service/AnalyzableFieldVo.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

// A step together with its table heads, collect parameters, fields to analyse
// and check, as listed for a flow (FlowScriptService::listByFlow).
class FlowScriptVo : public FlowScript
{
public:
    FlowScriptVo() = default;
    // Copies every member of the step except `description` and
    // `delay_time_after_table_operation`, which stay empty; the added members
    // start empty and `value` invalid.
    explicit FlowScriptVo(const FlowScript& step);
    FlowScriptVo(const FlowScriptVo&) = default;
    FlowScriptVo& operator=(const FlowScriptVo&) = default;
    ~FlowScriptVo() override = default;

    // The step form plus "tableHeads", "collectParams", "analysisFields",
    // "dictValues", "mappingAnalyField", "type", "verifyMode", "verifyId",
    // "verifyName", "dictId", "verifyRule", and "value" only when `value`
    // holds a string.
    QJsonObject toJson() const;

    QList<ScriptParam> tableHeads;
    QList<CollectParam> collectParams;
    QList<AnalyzableFieldVo> analysisFields; // flows other than enter flows
    QString mappingAnalyField;               // enter flows: first field's code
    QString type;                            // type of the owning flow
    QString verifyMode;                      // verify_type of the step's check
    QString verifyRule;                      // rule expression (rule checks)
    QString verifyId;                        // verify_id of the check
    QString verifyName;                      // name of the check row
    QVariant value;                          // set only by callers that need it
    QString dictId;                          // dictionary code (dictionary checks)
    QList<QString> dictValues;               // its values (dictionary checks)
};
