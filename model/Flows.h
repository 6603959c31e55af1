#pragma once

#include "model/Flow.h"

#include <QList>

// List helpers over flows held in memory; none touches the database. Names
// and codes are compared exactly (case-sensitive).
class Flows
{
public:
    // Removes the first flow with that code; true when one was removed.
    static bool removeById(QList<dao::model::Flow>& list, const QString& code);
    static bool containId(const QList<dao::model::Flow>& list, const QString& code);
    static bool containName(const QList<dao::model::Flow>& list, const QString& name);
    // Appends each source flow whose code is not yet in the target (checked
    // against the target as it grows); always true.
    static bool merge(QList<dao::model::Flow>& list, const QList<dao::model::Flow>& flows);
};
