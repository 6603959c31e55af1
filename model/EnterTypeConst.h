#pragma once

#include <QString>

// Where an enter flow's data come from, stored in Flow.enter_type.
class EnterTypeConst
{
public:
    EnterTypeConst() {}

    inline static const QString COLLECT = QStringLiteral("collect");
    inline static const QString FILE = QStringLiteral("file");
};
