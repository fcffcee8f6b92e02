#pragma once

// ZolvaEngine.TrackedReference's layout, for the classes built on it (animation states).

#include "Platform/Kavrin/KavrinCorlib.h"

#include <cstdint>

namespace ZolvaEngine
{
struct TrackedReference
{
    kavrin::Object header;
    intptr_t nativePtr;
};
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_TrackedReference);
