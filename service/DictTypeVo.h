#pragma once

#include "model/Dict.h"
#include "model/DictType.h"

#include <QJsonObject>
#include <QList>

// A dictionary with its entries.
class DictTypeVo : public DictType
{
public:
    DictTypeVo() = default;
    // Copies code, name, description, create_date and dict_type_code; `values`
    // starts empty.
    explicit DictTypeVo(const DictType& type);
    DictTypeVo(const DictTypeVo&) = default;
    DictTypeVo& operator=(const DictTypeVo&) = default;
    ~DictTypeVo() override = default;

    // The four base keys, "dictTypeCode" and "values" (one Dict form each).
    QJsonObject toJson() const;

    QList<Dict> values;
};
