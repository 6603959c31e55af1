#pragma once

#include <QString>

// Where a collect flow's results go, stored in Flow.storage_mode.
class StorageModeConst
{
public:
    StorageModeConst() {}

    inline static const QString NO = QStringLiteral("no");
    inline static const QString TODO_LIST = QStringLiteral("todoList");
    inline static const QString API = QStringLiteral("api");
    inline static const QString LOCAL_FILE = QStringLiteral("localFile");
};
