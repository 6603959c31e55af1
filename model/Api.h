#pragma once

#include "model/Entity.h"

// An output interface that the extension can list.
class Api : public Entity
{
public:
    static constexpr const char* ORM_NAME = "Api";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<Api>& t);

    Api();
    Api(const Api&) = default;
    Api& operator=(const Api&) = default;
    ~Api() override;

    // JSON form served to the browser extension.
    QJsonObject toJson() const;

    QString url;
};
