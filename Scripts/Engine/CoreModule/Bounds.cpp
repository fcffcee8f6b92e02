// ZolvaEngine.Bounds: an axis-aligned box as centre and half-size (the six floats natives read).

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace
{
// Stores a box as centre and half-size, and derives size, min and max from those two on every
// read. Writers convert back: the corner setters and Encapsulate all go through Bounds_SetMinMax,
// which rebuilds both fields from two corners. The operators compare with Vector3_op_Equality,
// while Equals uses Vector3_Equals. Nothing here reorders corners or clamps a negative size.
void Bounds_ctor(Bounds* self, Vector3 center, Vector3 size)
{
    self->m_Center = center;
    self->m_Extents = Vector3_op_Multiply(size, 0.5f);
}

Vector3 Bounds_get_center(Bounds* self) { return self->m_Center; }
void Bounds_set_center(Bounds* self, Vector3 value) { self->m_Center = value; }
Vector3 Bounds_get_extents(Bounds* self) { return self->m_Extents; }
Vector3 Bounds_get_size(Bounds* self) { return Vector3_op_Multiply(self->m_Extents, 2.0f); }
// The centre stays put, so the box grows or shrinks equally on both sides.
void Bounds_set_size(Bounds* self, Vector3 value) { self->m_Extents = Vector3_op_Multiply(value, 0.5f); }
Vector3 Bounds_get_min(Bounds* self) { return Vector3_op_Subtraction(self->m_Center, self->m_Extents); }
Vector3 Bounds_get_max(Bounds* self) { return Vector3_op_Addition(self->m_Center, self->m_Extents); }

// Expects min to be no greater than max on each axis. With x from 2 to 8, the half-size is 3 and
// the centre 5.
void Bounds_SetMinMax(Bounds* self, Vector3 min, Vector3 max)
{
    self->m_Extents = Vector3_op_Multiply(Vector3_op_Subtraction(max, min), 0.5f);
    // Uses the half-size just stored, so this line has to follow the one above.
    self->m_Center = Vector3_op_Addition(min, self->m_Extents);
}

// The current max is read as an argument, before SetMinMax overwrites the fields, so the opposite
// corner holds still. For x from 0 to 4, setting min to 2 gives centre 3 and half-size 1.
void Bounds_set_min(Bounds* self, Vector3 value) { Bounds_SetMinMax(self, value, Bounds_get_max(self)); }
void Bounds_set_max(Bounds* self, Vector3 value) { Bounds_SetMinMax(self, Bounds_get_min(self), value); }

void Bounds_Encapsulate(Bounds* self, Vector3 point)
{
    // A point inside the box leaves both corners as they were. For x from 0 to 4, a point at 6
    // gives corners 0 and 6, so centre 3 and half-size 3.
    Bounds_SetMinMax(self, Vector3_Min(Bounds_get_min(self), point), Vector3_Max(Bounds_get_max(self), point));
}

bool Bounds_op_Equality(Bounds lhs, Bounds rhs)
{
    return Vector3_op_Equality(lhs.m_Center, rhs.m_Center) && Vector3_op_Equality(lhs.m_Extents, rhs.m_Extents);
}

bool Bounds_op_Inequality(Bounds lhs, Bounds rhs) { return !Bounds_op_Equality(lhs, rhs); }

bool Bounds_Equals(Bounds* self, kavrin::Object* other)
{
    const Bounds* b = UnboxAs<Bounds>(other, ZolvaEngine_Bounds);
    // A null b gives false before either vector is read.
    return b != nullptr && Vector3_Equals(&self->m_Center, b->m_Center) && Vector3_Equals(&self->m_Extents, b->m_Extents);
}

// The shift keeps equal centre and extents hashes from cancelling out: two hashes of 5 give 5 ^ 20
// = 17, where a plain xor would give 0.
int32_t Bounds_GetHashCode(Bounds* self) { return Vector3_GetHashCode(&self->m_Center) ^ (Vector3_GetHashCode(&self->m_Extents) << 2); }

kavrin::String* Bounds_ToString(Bounds* self)
{
    return FormatBoxed("Center: {0}, Extents: {1}",
                       {kavrin_value_box(ZolvaEngine_Vector3, &self->m_Center), kavrin_value_box(ZolvaEngine_Vector3, &self->m_Extents)});
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Bounds, Bounds, kCoreModuleAssembly, "public struct ZolvaEngine.Bounds")
    KAVRIN_FIELD(m_Center, "private")
    KAVRIN_FIELD(m_Extents, "private")
    KAVRIN_METHOD(Bounds_ctor, "public .ctor(center, size)")
    KAVRIN_METHOD(Bounds_GetHashCode, "public override GetHashCode()")
    KAVRIN_METHOD(Bounds_Equals, "public override Equals(other)")
    KAVRIN_METHOD(Bounds_get_center, "public get_center()")
    KAVRIN_METHOD(Bounds_set_center, "public set_center(value)")
    KAVRIN_METHOD(Bounds_get_size, "public get_size()")
    KAVRIN_METHOD(Bounds_set_size, "public set_size(value)")
    KAVRIN_METHOD(Bounds_get_extents, "public get_extents()")
    KAVRIN_METHOD(Bounds_get_min, "public get_min()")
    KAVRIN_METHOD(Bounds_set_min, "public set_min(value)")
    KAVRIN_METHOD(Bounds_get_max, "public get_max()")
    KAVRIN_METHOD(Bounds_set_max, "public set_max(value)")
    KAVRIN_METHOD(Bounds_op_Equality, "public static op_Equality(lhs, rhs)")
    KAVRIN_METHOD(Bounds_op_Inequality, "public static op_Inequality(lhs, rhs)")
    KAVRIN_METHOD(Bounds_SetMinMax, "public SetMinMax(min, max)")
    KAVRIN_METHOD(Bounds_Encapsulate, "public Encapsulate(point)")
    KAVRIN_METHOD(Bounds_ToString, "public override ToString()")
KAVRIN_END_CLASS()
