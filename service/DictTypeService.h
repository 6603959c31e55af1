#pragma once

#include "model/DictType.h"
#include "service/DictTypeVo.h"

#include <QList>
#include <QString>

// Dictionaries (table DictType). Holds no state.
class DictTypeService
{
public:
    DictTypeService() = default;

    // Dictionaries whose name / dict_type_code contain the filter (SQL LIKE,
    // "%" and "_" act as wildcards); an empty filter is no condition.
    QList<DictType> searchDictTypes(const QString& name, const QString& code);

    // Every dictionary with its entries.
    QList<DictTypeVo> list();
};
