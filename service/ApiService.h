#pragma once

#include "model/Api.h"

#include <QList>

// The output interfaces (table Api). Holds no state.
class ApiService
{
public:
    ApiService() {}

    // Every interface, in stored order.
    QList<Api> list();
};
