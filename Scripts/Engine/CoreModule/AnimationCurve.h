#pragma once

// ZolvaEngine.AnimationCurve's layout: the native curve's address, for the modules that pass
// curves to native code (animation clips).

#include "Platform/Kavrin/KavrinCorlib.h"

#include <cstdint>

namespace ZolvaEngine
{
struct AnimationCurve
{
    kavrin::Object header;
    intptr_t m_Ptr;
};
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_AnimationCurve);
