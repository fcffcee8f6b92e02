// ZolvaEngine.Plane: a unit normal and a distance from the origin, with a ray test.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
// The distance must use the normalized normal. Normal (0, 2, 0) through point (0, 3, 0) gives (0,
// 1, 0) and -3, so points p on the plane satisfy dot(normal, p) + distance = 0.
void Plane_ctor(Plane* self, Vector3 inNormal, Vector3 inPoint)
{
    self->m_Normal = Vector3_Normalize(inNormal);
    self->m_Distance = -Vector3_Dot(self->m_Normal, inPoint);
}

// For that plane, a ray from (0, 5, 0) along (0, -1, 0) has vdot -1 and ndot -2, so enter is 2.
// Pointing upwards it gets -2 and false: enter is written even on a miss.
bool Plane_Raycast(Plane* self, Ray ray, float& enter)
{
    const float vdot = Vector3_Dot(ray.m_Direction, self->m_Normal);
    const float ndot = -Vector3_Dot(ray.m_Origin, self->m_Normal) - self->m_Distance;
    // A ray parallel to the plane would divide by almost zero.
    if (Mathf_Approximately(vdot, 0.0f))
    {
        enter = 0.0f;
        return false;
    }
    enter = ndot / vdot;
    // Strictly greater: a ray starting on the plane gives 0 and reports no hit.
    return enter > 0.0f;
}

namespace
{

kavrin::String* Plane_ToString(Plane* self)
{
    return FormatBoxed("(normal:({0:F1}, {1:F1}, {2:F1}), distance:{3:F1})",
                       {BoxFloat(self->m_Normal.x), BoxFloat(self->m_Normal.y), BoxFloat(self->m_Normal.z), BoxFloat(self->m_Distance)});
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Plane, Plane, kCoreModuleAssembly, "public struct ZolvaEngine.Plane")
    KAVRIN_FIELD(m_Normal, "private")
    KAVRIN_FIELD(m_Distance, "private")
    KAVRIN_METHOD(Plane_ctor, "public .ctor(inNormal, inPoint)")
    KAVRIN_METHOD(Plane_Raycast, "public Raycast(ray, out enter)")
    KAVRIN_METHOD(Plane_ToString, "public override ToString()")
KAVRIN_END_CLASS()
