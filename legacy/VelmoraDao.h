#pragma once

#include "legacy/ExampleUserPo.h"

#include <cstdint>
#include <string>
#include <system_error>

// A self-contained example of data access on SQLite 3, beside the program's
// own database: one table "example_user" mapped to ExampleUserPo, in a file of
// its own. Every failure (opening the file, preparing, binding, running or
// closing a statement, a statement that does not finish) is thrown as a
// std::system_error in sqliteErrorCategory(), carrying SQLite's result code
// and message. Nothing here logs.

// The error category of the codes that SQLite returns.
const std::error_category& sqliteErrorCategory();

// The file the demonstration writes to.
inline const char* const VELMORA_SAMPLE_DB_PATH = "/tmp/velmora.dat";

// The storage of one database file: what its table looks like and the
// operations on it. Building one opens nothing; each operation opens the file
// (creating it when missing), does its work and closes it again.
class VelmoraStorage
{
public:
    explicit VelmoraStorage(std::string path);

    const std::string& path() const { return filePath; }

    // Creates "example_user" when it is missing and leaves a table that
    // matches the mapping as it is. An existing table of another shape is
    // never dropped: mapped columns that it lacks are added with their
    // defaults, its rows and other columns stay; when its "id" is not the
    // INTEGER primary key that is the rowid (not so in a key of several
    // columns, "INTEGER PRIMARY KEY DESC" or a WITHOUT ROWID table) or a
    // mapped column has another type, nothing is changed and SQLITE_SCHEMA
    // is thrown.
    void syncSchema() const;

    // Inserts the record without its id, which the database assigns and
    // which is returned.
    std::int64_t insert(const ExampleUserPo& user) const;

private:
    std::string filePath;
};

// The storage description for the file at `path`; opens and creates nothing.
VelmoraStorage makeVelmoraDb(const std::string& path);

class VelmoraDao
{
public:
    explicit VelmoraDao(const std::string& path);

    // Brings the file's schema in line with the mapping (see syncSchema).
    void initDb();

    // Demonstration: on the file at `path`, initialises the schema and
    // inserts one sample user, whose id the database assigns.
    void example(const std::string& path = VELMORA_SAMPLE_DB_PATH);

    VelmoraStorage storage;
};
