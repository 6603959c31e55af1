#pragma once

#include <QString>

// Key/value settings (table SystemConfig). The only key in use is
// SystemConfig::KEY_USER_ID, the installation's user identifier. Holds no
// state and may be used from any thread: each thread reads and writes through
// its own database connection.
class SystemConfigService
{
public:
    SystemConfigService() {}
    virtual ~SystemConfigService();

    // True when a row with the key exists; `value` then holds its value.
    // False otherwise, with `value` untouched.
    bool get(const QString& key, QString& value);

    // Changes the key's row, or adds one when none can be found. True when
    // the write committed without error.
    bool set(const QString& key, const QString& value);

    // Makes sure "user.id" exists, creating a new identifier the first time.
    // True when it existed or was created.
    bool initUserId();
};
