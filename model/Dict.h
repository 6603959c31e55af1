#pragma once

#include "model/Entity.h"

// One value of a dictionary; `name` is the value's display name.
class Dict : public Entity
{
public:
    static constexpr const char* ORM_NAME = "Dict";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<Dict>& t);

    Dict();
    Dict(const Dict&) = default;
    Dict& operator=(const Dict&) = default;
    ~Dict() override;

    // JSON form served to the browser extension.
    QJsonObject toJson() const;

    QString value;
    QString dict_type_id;
};
