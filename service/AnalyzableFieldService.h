#pragma once

#include "model/AnalyzableField.h"
#include "service/AnalyzableFieldVo.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// Fields to analyse of recorded steps (table AnalyzableField). Holds no state.
class AnalyzableFieldService
{
public:
    AnalyzableFieldService() = default;

    // Stores one field ("name", "description", "fieldCode" as texts) under a
    // new id and creation time for the step. Returns the row as built.
    AnalyzableField add(QString scriptCode, const QJsonObject& field);

    // add() for every object element of the array, in order.
    void batchAdd(QString scriptCode, const QJsonArray& fields);

    QList<AnalyzableField> listByScriptId(const QString& scriptCode);

    // One view object (name, field_Code) per field, same order.
    QList<AnalyzableFieldVo> convert(const QList<AnalyzableField>& fields);
};
