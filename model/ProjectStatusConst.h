#pragma once

#include <QString>

// Task states, stored in Project.type.
class ProjectStatusConst
{
public:
    inline static const QString TODO = QStringLiteral("todo");
    inline static const QString COMPLETED = QStringLiteral("completed");
};
