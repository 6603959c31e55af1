#pragma once

#include "model/CollectParam.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// Collect parameters of recorded steps (table CollectParam). Holds no state.
class CollectParamService
{
public:
    CollectParamService() = default;

    // Stores one parameter from the extension's JSON ("name", "description",
    // "colIndex", "colValue" as texts) under a new id and creation time, with
    // the given flow and step codes. Returns the row as built.
    CollectParam add(QString flowCode, QString scriptCode, const QJsonObject& param);

    // add() for every object element of the array, in order.
    void batchAdd(QString flowCode, QString scriptCode, const QJsonArray& params);

    QList<CollectParam> listByScriptId(const QString& scriptCode);
    QList<CollectParam> listByFlow(const QString& flowCode);
};
