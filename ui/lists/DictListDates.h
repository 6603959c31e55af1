#pragma once

#include <QDateTime>
#include <QString>

// Creation time written by the dictionary, value and rule editors. In the Qt
// pattern "ff" is no field, so the stored text ends in the two letters
// (for example "2024-03-05 14:07:09:ff"); stored records and their readers
// rely on that form, unlike the services' DateUtil::now.
inline QString listRecordCreateDate()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:ff"));
}
