#pragma once

#include <QString>

// Run-record states, stored in FlowInst.status.
class FlowStatusConst
{
public:
    FlowStatusConst() {}

    inline static const QString RUNNING = QStringLiteral("running");
    inline static const QString STOP = QStringLiteral("stop");
};
