#pragma once

#include <QString>

class DateUtil
{
public:
    DateUtil() = default;

    // The local time as "yyyy-MM-dd HH:mm:ss.zzz", the form stored in create_date.
    static QString now();

    // Fills a date format from the digit runs of a free text such as
    // "2024年5月6日 9时30分": the runs, one-digit ones padded with "0", replace
    // in order the placeholders "yyyy", "MM", "dd", "HH", "mm", "ss" of
    // `format` (every occurrence of each). `format` is changed in place and
    // returned; a text without digits or with more than six runs gives a null
    // string and leaves `format` alone.
    static QString textConvertDate(QString& text, QString& format);

    // The same for "~"-separated dates and formats, pair by pair; the results
    // (a failed one as "") joined with "~". Different part counts give "".
    static QString textConvertDateRange(QString& dates, QString& formats);
};
