#pragma once

// ZolvaEngine.FloatLimits's static block: the smallest normal and denormal floats and whether the
// engine flushes denormals to zero.

#include "Platform/Kavrin/KavrinCorlib.h"

namespace ZolvaEngine
{
struct FloatLimitsStatics
{
    float FLT_MIN_NORMAL;
    float FLT_MIN_DENORMAL;
    bool IsFlushToZeroEnabled;
};
FloatLimitsStatics* FloatLimits();
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_FloatLimits);
