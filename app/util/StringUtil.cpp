#include "app/util/StringUtil.h"

#include <QUuid>

QString StringUtil::createUuid()
{
    QString id = QUuid::createUuid().toString();
    id.remove(QLatin1Char('-'));
    id.remove(QLatin1Char('{'));
    id.remove(QLatin1Char('}'));
    return id;
}

bool StringUtil::isEmpty(QString s)
{
    return s.isNull() || s.isEmpty() || s == QString(QChar(0x0001));
}
