#include "app/util/DateUtil.h"

#include <QDateTime>

QString DateUtil::now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}
