#include "ui/shell/ShellResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerVelmoraResources()
{
    Q_INIT_RESOURCE(velmora);
}

void initVelmoraResources()
{
    static const bool done = (registerVelmoraResources(), true);
    Q_UNUSED(done);
}
