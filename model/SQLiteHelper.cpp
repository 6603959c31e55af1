#include "model/SQLiteHelper.h"

#include "app/util/AppPaths.h"

void SQLiteHelper::init()
{
    AppPaths::ensurePrivateDir(AppPaths::dataDir());
}
