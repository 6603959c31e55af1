#pragma once

#include "model/Entity.h"

// One setting: a key and its value.
class SystemConfig : public Entity
{
public:
    static constexpr const char* ORM_NAME = "SystemConfig";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<SystemConfig>& t);

    // Column names of the settings table, and the one key in use.
    static const QString FIELD_NAME_KEY;   // "key"
    static const QString FIELD_NAME_VALUE; // "value"
    static const QString KEY_USER_ID;      // "user.id"

    SystemConfig();
    SystemConfig(const SystemConfig&) = default;
    SystemConfig& operator=(const SystemConfig&) = default;
    ~SystemConfig() override;

    QString key;
    QString value;
};
