#include "service/ApiService.h"

#include "model/SQLiteHelper.h"

QList<Api> ApiService::list()
{
    QList<Api> rows;
    orm::fetchAll(rows);
    return rows;
}
