#pragma once

// Database bootstrap and generic entity access.
class SQLiteHelper
{
public:
    // Opens the database under the home folder and creates missing tables.
    static void init();
};
