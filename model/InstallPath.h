#pragma once

#include "model/Entity.h"

// A remembered browser executable; `name` is the executable's file name.
class InstallPath : public Entity
{
public:
    static constexpr const char* ORM_NAME = "InstallPath";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<InstallPath>& t);

    InstallPath();
    InstallPath(const InstallPath&) = default;
    InstallPath& operator=(const InstallPath&) = default;
    ~InstallPath() override;

    QString path;
};
