// ZolvaEngine.Ray: an origin and a unit direction.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace
{
// Builds a half-line from a point and a direction, and finds points along it. The constructor
// normalises the direction once, and GetPoint relies on that to treat its argument as a length.
void Ray_ctor(Ray* self, Vector3 origin, Vector3 direction)
{
    self->m_Origin = origin;
    self->m_Direction = Vector3_Normalize(direction);
}

Vector3 Ray_get_origin(Ray* self) { return self->m_Origin; }
Vector3 Ray_get_direction(Ray* self) { return self->m_Direction; }
Vector3 Ray_GetPoint(Ray* self, float distance)
{
    // With a unit direction the factor is a true distance: origin (1, 0, 0) and a given direction
    // (0, 0, 5), stored as (0, 0, 1), put distance 3 at (1, 0, 3). A negative distance gives a
    // point behind the origin.
    return Vector3_op_Addition(self->m_Origin, Vector3_op_Multiply(self->m_Direction, distance));
}

kavrin::String* Ray_ToString(Ray* self)
{
    return FormatBoxed("Origin: ({0:F1}, {1:F1}, {2:F1}), Dir: ({3:F1}, {4:F1}, {5:F1})",
                       {BoxFloat(self->m_Origin.x), BoxFloat(self->m_Origin.y), BoxFloat(self->m_Origin.z),
                        BoxFloat(self->m_Direction.x), BoxFloat(self->m_Direction.y), BoxFloat(self->m_Direction.z)});
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Ray, Ray, kCoreModuleAssembly, "public struct ZolvaEngine.Ray")
    KAVRIN_FIELD(m_Origin, "private")
    KAVRIN_FIELD(m_Direction, "private")
    KAVRIN_METHOD(Ray_ctor, "public .ctor(origin, direction)")
    KAVRIN_METHOD(Ray_get_origin, "public get_origin()")
    KAVRIN_METHOD(Ray_get_direction, "public get_direction()")
    KAVRIN_METHOD(Ray_GetPoint, "public GetPoint(distance)")
    KAVRIN_METHOD(Ray_ToString, "public override ToString()")
KAVRIN_END_CLASS()
