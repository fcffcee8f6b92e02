#pragma once

// ZolvaEngine.CullingGroupEvent: one change of a culling group sphere's state, read from the
// 8-byte records native code writes (bit 7 of a state is "visible", bits 0-6 the distance band).

#include "Platform/Kavrin/KavrinCorlib.h"

#include <cstddef>
#include <cstdint>

namespace ZolvaEngine
{
struct CullingGroupEvent
{
    int32_t m_Index;
    uint8_t m_PrevState;
    uint8_t m_ThisState;
};
static_assert(sizeof(CullingGroupEvent) == 8, "native code writes 8-byte event records");
static_assert(offsetof(CullingGroupEvent, m_PrevState) == 4 && offsetof(CullingGroupEvent, m_ThisState) == 5, "record layout");
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_CullingGroupEvent);
