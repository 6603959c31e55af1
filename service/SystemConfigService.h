#pragma once

class SystemConfigService
{
public:
    SystemConfigService() = default;

    // Makes sure the "user.id" setting exists.
    void initUserId() {}
};
