#pragma once

#include "model/Entity.h"

// Stored table kept for existing databases; nothing reads or writes it.
class SubstringConf : public Entity
{
public:
    static constexpr const char* ORM_NAME = "SubstringConf";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<SubstringConf>& t);

    SubstringConf();
    SubstringConf(const SubstringConf&) = default;
    SubstringConf& operator=(const SubstringConf&) = default;
    ~SubstringConf() override;

    QString parsingFielId;
    QString startStr;
    QString endStr;
};
