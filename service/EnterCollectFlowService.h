#pragma once

class EnterCollectFlowService
{
public:
    EnterCollectFlowService() = default;
};
