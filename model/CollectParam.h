#pragma once

#include "model/Entity.h"

// A collect parameter of a recorded step.
class CollectParam : public Entity
{
public:
    static constexpr const char* ORM_NAME = "CollectParam";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<CollectParam>& t);

    CollectParam();
    CollectParam(const CollectParam&) = default;
    CollectParam& operator=(const CollectParam&) = default;
    ~CollectParam() override;

    // JSON form served to the browser extension.
    QJsonObject toJson() const;

    QString flow_code;
    QString script_code;
    QString col_index;
    QString col_value;
};
