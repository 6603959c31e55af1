#pragma once

#include "model/Entity.h"

// A table head (column) of a recorded step.
class ScriptParam : public Entity
{
public:
    static constexpr const char* ORM_NAME = "ScriptParam";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<ScriptParam>& t);

    ScriptParam();
    ScriptParam(const ScriptParam&) = default;
    ScriptParam& operator=(const ScriptParam&) = default;
    ~ScriptParam() override;

    // JSON form exchanged with the browser extension; "colIndex" is read as
    // a JSON number and written back as the stored decimal text.
    QJsonObject toJson() const;
    void fromJson(const QJsonObject& json);

    QString flow_code;
    QString script_code;
    QString type;
    QString col_index;
    QString source_code;
    QString source_name;
};
