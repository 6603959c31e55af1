#include "model/SystemConfig.h"

// Defined before anything in this unit can register the class, which reads the
// two column names.
const QString SystemConfig::FIELD_NAME_KEY = QStringLiteral("key");
const QString SystemConfig::FIELD_NAME_VALUE = QStringLiteral("value");
const QString SystemConfig::KEY_USER_ID = QStringLiteral("user.id");

SystemConfig::SystemConfig() = default;

SystemConfig::~SystemConfig() = default;

void SystemConfig::ormRegister(orm::Table<SystemConfig>& t)
{
    t.text(FIELD_NAME_KEY, &SystemConfig::key);
    t.text(FIELD_NAME_VALUE, &SystemConfig::value);
}
