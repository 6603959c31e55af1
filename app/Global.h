#pragma once

#include <QString>

// Names shared by the top floor.
class Global
{
public:
    static const QString DATETIME_FORMAT;
    static const QString ShortcutName;
    static const QString ProjectName;
};
