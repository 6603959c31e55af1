#pragma once

// Registers the program's pictures (the Qt resources live in a static
// library, so they must be pulled in explicitly). Safe to call repeatedly.
void initVelmoraResources();
