/*
 * Reads every stored Api row into a list, discarding the fetch's status.
 */
#include "service/ApiService.h"

#include "model/SQLiteHelper.h"

QList<Api> ApiService::list()
{
    QList<Api> rows;
    orm::ignore(orm::fetchAll(rows), "empty");
    return rows;
}
