/*
 * Turns free text that contains digit runs into a date string by putting the runs into the
 * placeholders of a format. textConvertDateRange does the same for each pair of "~"-separated
 * dates and formats.
 */
#include "app/util/DateUtil.h"

#include "app/util/RegexUtil.h"

#include <QDateTime>
#include <QStringList>

namespace
{
const QChar RANGE_SEPARATOR = QLatin1Char('~');
}

QString DateUtil::now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString DateUtil::textConvertDate(QString& text, QString& format)
{
    static const char* const placeholders[] = {"yyyy", "MM", "dd", "HH", "mm", "ss"};
    const int placeholderCount = int(sizeof(placeholders) / sizeof(placeholders[0]));

    const QStringList numbers = RegexUtil::parseArabicNumbers(text);
    if (numbers.isEmpty() || numbers.size() > placeholderCount)
        return QString();

    // The i-th digit run fills the i-th placeholder, whatever order the placeholders have in the
    // format. For example, "2024年5月6日" with "yyyy-MM-dd" gives 2024, then "5" padded to "05", then
    // "6" padded to "06", which yields "2024-05-06". The match is case-sensitive, so "MM" leaves
    // the minutes' "mm" alone.
    for (int i = 0; i < numbers.size(); ++i) {
        QString number = numbers.at(i);
        if (number.size() == 1)
            number.prepend(QLatin1Char('0'));
        format.replace(QLatin1String(placeholders[i]), number, Qt::CaseSensitive);
    }
    return format;
}

QString DateUtil::textConvertDateRange(QString& dates, QString& formats)
{
    const QStringList dateParts = dates.split(RANGE_SEPARATOR, Qt::KeepEmptyParts);
    const QStringList formatParts = formats.split(RANGE_SEPARATOR, Qt::KeepEmptyParts);
    QStringList results;
    // When the part counts differ, results stays empty and the joined value is "".
    if (dateParts.size() == formatParts.size()) {
        for (int i = 0; i < dateParts.size(); ++i) {
            QString date = dateParts.at(i);
            QString format = formatParts.at(i);
            const QString converted = textConvertDate(date, format);
            // A failed pair keeps its slot as "", so the output keeps one part per date:
            // "2024-05-06~" when only the second pair fails.
            results << (converted.isNull() ? QLatin1String("") : converted);
        }
    }
    const QString joined = results.join(RANGE_SEPARATOR);
    // Makes the result an empty string, never a null one.
    return joined.isNull() ? QLatin1String("") : joined;
}
