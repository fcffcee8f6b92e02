#pragma once

// ZolvaEngine.ZolvaException: the engine script layer's own exception type, raised for failed
// native object creation and the like. No fields of its own.

#include "Platform/Kavrin/KavrinCorlib.h"

namespace ZolvaEngine
{
struct ZolvaException
{
    kavrin::corlib::Exception base;
};

// Result code of the message constructors.
inline constexpr int32_t kZolvaExceptionHResult = static_cast<int32_t>(0x80004003u);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_ZolvaException);
