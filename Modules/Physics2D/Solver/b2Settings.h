#pragma once

// Tolerances, limits and process-wide tuning values of the 2D solver, and the solver's own
// heap entry points (every solver allocation is labelled as 2D physics memory).

#include "Runtime/Memory/MemoryManager.h"

#include <cfloat>
#include <cstdint>

typedef int8_t int8;
typedef int16_t int16;
typedef int32_t int32;
typedef uint8_t uint8;
typedef uint16_t uint16;
typedef uint32_t uint32;

#define b2_maxFloat FLT_MAX
#define b2_epsilon FLT_EPSILON
#define b2_pi 3.14159265359f

// Fixed collision tolerances.
#define b2_maxManifoldPoints 2
#define b2_maxPolygonVertices 8
#define b2_aabbExtension 0.1f
#define b2_aabbMultiplier 2.0f
#define b2_linearSlop 0.005f
#define b2_angularSlop (2.0f / 180.0f * b2_pi)

// The skin every edge, chain, polygon and capsule starts with. The 2D physics settings overwrite
// it when they are applied; routines read it at the moment of the call.
inline float b2_defaultContactOffset = 0.01f;
// The same skin under the name the shapes use for it.
inline float& b2_polygonRadius = b2_defaultContactOffset;

inline constexpr float kb2CompiledDefaultContactOffset = 0.01f;

// Puts the process-wide settings back to their compiled values (tests and settings resets).
// Solver tuning that the 2D physics settings overwrite (angles in radians here).
inline float b2_velocityThreshold = 1.0f;
inline float b2_maxLinearCorrection = 0.2f;
inline float b2_maxAngularCorrection = 0.13962635f;
inline float b2_maxTranslation = 100.0f;
inline float b2_maxTranslationSquared = 10000.0f;
inline float b2_maxRotation = 157.07964f;
inline float b2_maxRotationSquared = 24674.012f;
inline float b2_baumgarte = 0.2f;
inline float b2_toiBaumgarte = 0.75f;
inline float b2_timeToSleep = 0.5f;
inline float b2_linearSleepTolerance = 0.01f;
inline float b2_angularSleepTolerance = 0.034906585f;

#define b2_maxSubSteps 8
#define b2_maxTOIContacts 32
#define b2_maxTOIBodies 64
#define b2_toiPositionIterations 20
#define b2_toiCompletion (1.0f - 10.0f * b2_epsilon)

inline void b2ResetSettingsToCompiledValues()
{
    b2_defaultContactOffset = kb2CompiledDefaultContactOffset;
    b2_velocityThreshold = 1.0f;
    b2_maxLinearCorrection = 0.2f;
    b2_maxAngularCorrection = 0.13962635f;
    b2_maxTranslation = 100.0f;
    b2_maxTranslationSquared = 10000.0f;
    b2_maxRotation = 157.07964f;
    b2_maxRotationSquared = 24674.012f;
    b2_baumgarte = 0.2f;
    b2_toiBaumgarte = 0.75f;
    b2_timeToSleep = 0.5f;
    b2_linearSleepTolerance = 0.01f;
    b2_angularSleepTolerance = 0.034906585f;
}

inline constexpr MemLabelId kb2MemLabel = kMemPhysics2D;   // 37
inline constexpr MemLabelId kb2TempMemLabel = kMemTempAlloc; // 1
inline constexpr size_t kb2Alignment = 16;

inline void* b2Alloc(int32 size, MemLabelId label = kb2MemLabel)
{
    return MallocWithLabel((size_t)size, kb2Alignment, label, kAllocateOptionNone, __FILE__, __LINE__);
}

inline void b2Free(void* mem, MemLabelId label = kb2MemLabel)
{
    FreeWithLabel(mem, label);
}
