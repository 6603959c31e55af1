#pragma once

#include <QString>

class DateUtil
{
public:
    DateUtil() = default;

    // The local time as "yyyy-MM-dd HH:mm:ss.zzz", the form stored in create_date.
    static QString now();
};
