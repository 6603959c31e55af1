/*
 * Holds the five flow-type strings as inline static QStrings, one shared instance each; COLLECT
 * has the same text as EnterTypeConst::COLLECT.
 */
#pragma once

#include <QString>

// Flow types, stored in Flow.type.
class FlowTypeConst
{
public:
    FlowTypeConst() {}

    inline static const QString COLLECT = QStringLiteral("collect");
    inline static const QString ENTER = QStringLiteral("enter");
    inline static const QString COLLECT_TODO = QStringLiteral("collectTodo");
    inline static const QString VERIFY = QStringLiteral("verify");
    inline static const QString COMBINE = QStringLiteral("combine");
};
