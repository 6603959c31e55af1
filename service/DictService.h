#pragma once

#include "model/Dict.h"
#include "model/DictType.h"

#include <QList>
#include <QString>

// Entries of dictionaries (table Dict). Holds no state.
class DictService
{
public:
    DictService() = default;

    // Entries whose dict_type_id is the code, in insertion order.
    QList<Dict> listByDictTypeId(const QString& dictTypeId);

    // The entries of the dictionary: those stored under its dict_type_code,
    // the id that every new entry of it receives.
    QList<Dict> listByDictType(const DictType& type);

    // The `value` of each of those entries, same order.
    QList<QString> listValuesByDictTypeId(const QString& dictTypeId);

    // The first entry of the dictionary with exactly that name, or a default
    // Dict (exist() false).
    Dict getDictByDictTypeAndDictName(const QString& dictTypeId, const QString& dictName);
};
