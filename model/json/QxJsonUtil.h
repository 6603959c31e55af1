#pragma once

#include <QJsonArray>
#include <QList>

// Lists of entities or view objects as JSON arrays.
class QxJsonUtil
{
public:
    // The JSON object (element.toJson()) of each element, in list order; an
    // empty list gives an empty array.
    template <class T>
    static QJsonArray toJsonArray(const QList<T>& list)
    {
        QJsonArray array;
        for (const T& element : list)
            array.append(element.toJson());
        return array;
    }
};
