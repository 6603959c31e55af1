#pragma once

#include <QJsonObject>
#include <QString>

// One cell of a collected row as the extension delivers it ("sendTodoList").
class CellDataVo
{
public:
    CellDataVo() = default;

    // Assigns all five members with the lenient wire rules: "code", "value",
    // "scriptId", "scriptName" as strings, "colIndex" as an int.
    void fromJson(const QJsonObject& json);

    QString code;
    QString value;     // the cell text
    int colIndex = 0;  // the column index
    QString scriptId;  // the step that produced the cell
    QString scriptName;
};
