/*
 * Gives OperationLog no columns of its own; ormRegister ignores the table it is handed.
 */
#include "model/OperationLog.h"

OperationLog::OperationLog() = default;

OperationLog::~OperationLog() = default;

void OperationLog::ormRegister(orm::Table<OperationLog>& t)
{
    Q_UNUSED(t);
}
