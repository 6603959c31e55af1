#pragma once

#include <QJsonObject>
#include <QString>

// Name and code of one field to analyse, as served to the extension.
class AnalyzableFieldVo
{
public:
    AnalyzableFieldVo() = default;
    AnalyzableFieldVo(const QString& name, const QString& code) : name(name), code(code) {}

    // {"name": name, "code": code}
    QJsonObject toJson() const;

    QString name; // the field's `name`
    QString code; // the field's `field_Code`
};
