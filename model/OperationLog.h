/*
 * Declares a mapped entity that carries only the base Entity fields and is flagged as having no
 * stored table.
 */
#pragma once

#include "model/Entity.h"

// Registered without a table; nothing uses it.
class OperationLog : public Entity
{
public:
    static constexpr const char* ORM_NAME = "OperationLog";
    static constexpr int ORM_VERSION = 0;
    // OperationLog is not among the tables SQLiteHelper::init creates.
    static constexpr bool ORM_HAS_TABLE = false;
    static void ormRegister(orm::Table<OperationLog>& t);

    OperationLog();
    OperationLog(const OperationLog&) = default;
    OperationLog& operator=(const OperationLog&) = default;
    ~OperationLog() override;
};
