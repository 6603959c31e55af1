/*
 * Defines the shared text constants: one datetime format and two names.
 */
#include "app/Global.h"

const QString Global::DATETIME_FORMAT = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString Global::ShortcutName = QStringLiteral("Zorbel办公小助手");
const QString Global::ProjectName = QStringLiteral("VelmorenAppQt");
