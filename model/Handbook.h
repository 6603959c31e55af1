#pragma once

#include "model/Entity.h"

// An uploaded system handbook; `code` is the handbook server's id for the upload.
class Handbook : public Entity
{
public:
    static constexpr const char* ORM_NAME = "Handbook";
    static constexpr int ORM_VERSION = 1;
    static void ormRegister(orm::Table<Handbook>& t);

    Handbook();
    Handbook(const Handbook&) = default;
    Handbook& operator=(const Handbook&) = default;
    ~Handbook() override;

    QString system_title;
    QString system_url;
};
