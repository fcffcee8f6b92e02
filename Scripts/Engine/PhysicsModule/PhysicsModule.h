#pragma once

// The 3D physics module's script classes ("ZolvaEngine.PhysicsModule.dll") as other script code
// holds them: the hit record the native query fills (arrays of it are the raycasters' buffers)
// and the collider component its instance id names.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstddef>
#include <cstdint>

namespace ZolvaEngine
{
inline constexpr const char kPhysicsModuleAssembly[] = "ZolvaEngine.PhysicsModule.dll";

struct Collider { Component base; };

struct RaycastHit
{
    Vector3 m_Point;
    Vector3 m_Normal;
    uint32_t m_FaceID;
    float m_Distance;
    Vector2 m_UV;
    int32_t m_Collider;   // instance id, 0 when nothing was hit
};
static_assert(offsetof(RaycastHit, m_Distance) == 28 && offsetof(RaycastHit, m_Collider) == 40 && sizeof(RaycastHit) == 44,
              "the native 3D hit record's layout");
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Collider);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RaycastHit);
