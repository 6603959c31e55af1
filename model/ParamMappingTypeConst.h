#pragma once

#include <QString>

// How run parameters were given, stored in FlowParamMapping.type.
class ParamMappingTypeConst
{
public:
    ParamMappingTypeConst() {}

    inline static const QString INPUT = QStringLiteral("input");
    inline static const QString FILE = QStringLiteral("file");
};
