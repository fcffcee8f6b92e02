#pragma once

// App.RectCache: a stored record of four floats written only when it changes.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
struct RectCache
{
    ZolvaEngine::MonoBehaviour base;
};

struct RectCacheValues
{
    float a, b, c, d;
};

// False (nothing written) when the four stored values already equal a, b, c, d exactly, in order;
// else stores all four and returns true.
bool RectCache_SetIfChanged(RectCacheValues& target, float a, float b, float c, float d);
}
