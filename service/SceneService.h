#pragma once

class SceneService
{
public:
    SceneService() = default;
};
