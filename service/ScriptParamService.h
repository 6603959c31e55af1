#pragma once

#include "model/ScriptParam.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// Table heads of recorded steps (table ScriptParam). Holds no state.
class ScriptParamService
{
public:
    ScriptParamService() = default;

    // Stores one head from the extension's JSON under a new id and creation
    // time, with the given flow and step codes. Returns the row as built.
    ScriptParam add(QString flowCode, QString scriptCode, const QJsonObject& head);

    // add() for every object element of the array, in order; other elements
    // are skipped.
    void batchAdd(QString flowCode, QString scriptCode, const QJsonArray& heads);

    // The step's heads, in insertion order.
    QList<ScriptParam> listByScriptId(const QString& scriptCode);

    // Deletes each head of the step; false when it had none.
    bool delByScriptId(const QString& scriptCode);

    // The flow's heads of that type, from all its steps, in insertion order.
    QList<ScriptParam> listByFlowAndType(const QString& flowCode, const QString& type);
};
