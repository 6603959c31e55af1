#pragma once

// Stores the links of a parent flow to its members straight into the
// database, ordinals in the order given (a fixture, not the service that
// the tests check). Header-only: it needs the model library.

#include "model/EnterCollectFlow.h"
#include "model/SQLiteHelper.h"

#include <QDebug>
#include <QString>
#include <QStringList>

namespace TestSupport
{
inline void storeFlowLinks(const QString& parent, const QStringList& children)
{
    int ordinal = 0;
    for (const QString& child : children) {
        EnterCollectFlow link;
        link.code = QStringLiteral("%1-%2-%3").arg(parent, child).arg(ordinal);
        link.enter_flow_id = parent;
        link.collect_flow_id = child;
        link.ordinal = ordinal++;
        if (!SQLiteHelper::add(link))
            qWarning() << "fixture link not stored" << link.code;
    }
}
}
