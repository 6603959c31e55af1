#pragma once

#include <QString>

// The page that the command port answers to every request that is not a
// command (a browser opening the address, for instance).
class WeclomeVo
{
public:
    static const QString WELCOME_HTML;
};
