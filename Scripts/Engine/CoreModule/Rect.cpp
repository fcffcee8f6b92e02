// ZolvaEngine.Rect: a rectangle of four floats (minimum corner, then size), computed entirely in
// script code. Sizes may be negative; such a rectangle contains nothing until ordered.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace
{
// Stores a minimum corner and a size, and derives maximum edges, centre and corners from them on
// demand. Because the maximum is not stored, each edge setter has to decide which stored values
// change: a position setter shifts the whole rectangle, while an edge setter resizes it.
// Containment and overlap tests build on the same derived edges, and OrderMinMax turns negative
// sizes into positive ones for callers that ask for it. The operators use plain float comparison,
// while Equals goes through FloatEqualsExact.
void Rect_ctor(Rect* self, float x, float y, float width, float height) { *self = {x, y, width, height}; }
void Rect_ctor_PositionSize(Rect* self, Vector2 position, Vector2 size) { *self = {position.x, position.y, size.x, size.y}; }
Rect Rect_get_zero() { return {0, 0, 0, 0}; }
// The edges are turned into a size: x from 2 to 7 is stored as m_XMin 2 and m_Width 5. Swapped
// edges are not reordered and give a negative size.
Rect Rect_MinMaxRect(float xmin, float ymin, float xmax, float ymax) { return {xmin, ymin, xmax - xmin, ymax - ymin}; }

float Rect_get_x(Rect* self) { return self->m_XMin; }
// Moves the rectangle sideways with its width unchanged, so the maximum edge moves too;
// Rect_set_xMin resizes instead.
void Rect_set_x(Rect* self, float value) { self->m_XMin = value; }
float Rect_get_y(Rect* self) { return self->m_YMin; }
void Rect_set_y(Rect* self, float value) { self->m_YMin = value; }
Vector2 Rect_get_position(Rect* self) { return {self->m_XMin, self->m_YMin}; }
// Half of a signed size still finds the middle when the size is negative: m_XMin 10 and m_Width -4
// give 8, midway between 6 and 10.
Vector2 Rect_get_center(Rect* self) { return {self->m_XMin + self->m_Width * 0.5f, self->m_YMin + self->m_Height * 0.5f}; }
Vector2 Rect_get_min(Rect* self) { return {self->m_XMin, self->m_YMin}; }
Vector2 Rect_get_max(Rect* self) { return {self->m_XMin + self->m_Width, self->m_YMin + self->m_Height}; }
float Rect_get_width(Rect* self) { return self->m_Width; }
// The minimum edge stays fixed, so a new width moves the maximum edge.
void Rect_set_width(Rect* self, float value) { self->m_Width = value; }
float Rect_get_height(Rect* self) { return self->m_Height; }
void Rect_set_height(Rect* self, float value) { self->m_Height = value; }
Vector2 Rect_get_size(Rect* self) { return {self->m_Width, self->m_Height}; }

float Rect_get_xMin(Rect* self) { return self->m_XMin; }
float Rect_get_yMin(Rect* self) { return self->m_YMin; }
float Rect_get_xMax(Rect* self) { return self->m_XMin + self->m_Width; }
float Rect_get_yMax(Rect* self) { return self->m_YMin + self->m_Height; }
// Moving a minimum edge keeps the maximum edge where it was.
void Rect_set_xMin(Rect* self, float value)
{
    // The old maximum edge has to be read before either field changes, since it is derived from
    // both. With m_XMin 2 and m_Width 5 it is 7, so a value of 4 leaves a width of 3; a value of
    // 9, past that edge, leaves -2.
    const float xMax = self->m_XMin + self->m_Width;
    self->m_Width = xMax - value;
    self->m_XMin = value;
}
void Rect_set_yMin(Rect* self, float value)
{
    // Same order as in Rect_set_xMin: the maximum is taken while the old minimum and height are
    // still in place.
    const float yMax = self->m_YMin + self->m_Height;
    self->m_Height = yMax - value;
    self->m_YMin = value;
}
// Only the width changes, so the minimum edge keeps its place; a value below m_XMin gives a
// negative width.
void Rect_set_xMax(Rect* self, float value) { self->m_Width = value - self->m_XMin; }
void Rect_set_yMax(Rect* self, float value) { self->m_Height = value - self->m_YMin; }

// Minimum edges inclusive, maximum edges exclusive; NaN fails every comparison.
bool ContainsXY(const Rect& r, float x, float y)
{
    // The half-open test lets rectangles that share an edge split the points between them: x = 2
    // belongs to one spanning 2 to 4, not to one spanning 0 to 2. A width or height of zero leaves
    // no point that passes.
    return x >= r.m_XMin && x < r.m_XMin + r.m_Width && y >= r.m_YMin && y < r.m_YMin + r.m_Height;
}
bool Rect_Contains_Vector2(Rect* self, Vector2 point) { return ContainsXY(*self, point.x, point.y); }
// The z component is ignored, so the point is tested as if projected onto the rectangle's plane.
bool Rect_Contains_Vector3(Rect* self, Vector3 point) { return ContainsXY(*self, point.x, point.y); }

// Rewrites a rectangle with negative sizes so that it covers the same area with positive ones. The
// parameter is a copy, so the caller's rectangle keeps its values, and each axis is handled by
// itself.
Rect Rect_OrderMinMax(Rect rect)
{
    // The condition holds when the width is negative enough to put the far edge below m_XMin; zero
    // and positive widths pass through.
    if (rect.m_XMin > rect.m_XMin + rect.m_Width)
    {
        // The far edge is saved first because both assignments depend on it: m_XMin 10 and m_Width
        // -4 give 6, then width 4, then m_XMin 6.
        const float xMax = rect.m_XMin + rect.m_Width;
        rect.m_Width = rect.m_XMin - xMax;
        rect.m_XMin = xMax;
    }
    if (rect.m_YMin > rect.m_YMin + rect.m_Height)
    {
        const float yMax = rect.m_YMin + rect.m_Height;
        rect.m_Height = rect.m_YMin - yMax;
        rect.m_YMin = yMax;
    }
    return rect;
}

bool Rect_Overlaps(Rect* self, Rect other)
{
    // All four comparisons are strict, so rectangles that only touch do not overlap: 0 to 2 and 2
    // to 4 fail on 2 < 2. The edges are used as they stand, with negative sizes left unordered.
    return Rect_get_xMax(&other) > self->m_XMin && other.m_XMin < Rect_get_xMax(self) && Rect_get_yMax(&other) > self->m_YMin &&
           other.m_YMin < Rect_get_yMax(self);
}
bool Rect_Overlaps_Inverse(Rect* self, Rect other, bool allowInverse)
{
    // Ordering works on this copy, so a query never changes the rectangle it is called on; other
    // is already a copy.
    Rect self2 = *self;
    if (allowInverse)
    {
        // Both sides need ordering before the edge test. A span with m_XMin 10 and m_Width -4
        // misses 7 to 9 as it stands, because 9 > 10 fails, but overlaps it once ordered to 6 to
        // 10.
        self2 = Rect_OrderMinMax(self2);
        other = Rect_OrderMinMax(other);
    }
    return Rect_Overlaps(&self2, other);
}

bool Rect_op_Equality(Rect lhs, Rect rhs)
{
    // Plain float comparison without tolerance: 0 equals -0, and a NaN in a field makes a
    // rectangle unequal even to itself.
    return lhs.m_XMin == rhs.m_XMin && lhs.m_Width == rhs.m_Width && lhs.m_YMin == rhs.m_YMin && lhs.m_Height == rhs.m_Height;
}
bool Rect_op_Inequality(Rect lhs, Rect rhs)
{
    // Spelled out rather than negated, yet it stays the opposite of op_Equality even with NaN,
    // since NaN != NaN is true.
    return lhs.m_XMin != rhs.m_XMin || lhs.m_YMin != rhs.m_YMin || lhs.m_Width != rhs.m_Width || lhs.m_Height != rhs.m_Height;
}
int32_t Rect_GetHashCode(Rect* self)
{
    // The fields are mixed in the order x, width, y, height, each with its own shift, so that
    // equal numbers in different fields do not simply cancel out.
    return FloatHash(self->m_XMin) ^ (FloatHash(self->m_Width) << 2) ^ (FloatHash(self->m_YMin) >> 2) ^ (FloatHash(self->m_Height) >> 1);
}
bool Rect_Equals_Rect(Rect* self, Rect other)
{
    // This is the equality that goes with Rect_GetHashCode for hashed collections; it can differ
    // from == when a field is NaN.
    return FloatEqualsExact(self->m_XMin, other.m_XMin) && FloatEqualsExact(self->m_YMin, other.m_YMin) &&
           FloatEqualsExact(self->m_Width, other.m_Width) && FloatEqualsExact(self->m_Height, other.m_Height);
}
bool Rect_Equals_Object(Rect* self, kavrin::Object* other)
{
    const Rect* r = UnboxAs<Rect>(other, ZolvaEngine_Rect);
    // A null from UnboxAs ends the test before the dereference, so an object that is not a Rect
    // compares unequal.
    return r != nullptr && Rect_Equals_Rect(self, *r);
}
kavrin::String* Rect_ToString(Rect* self)
{
    return FormatBoxed("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})",
                       {BoxFloat(self->m_XMin), BoxFloat(self->m_YMin), BoxFloat(self->m_Width), BoxFloat(self->m_Height)});
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Rect, Rect, kCoreModuleAssembly, "public struct ZolvaEngine.Rect")
    KAVRIN_FIELD(m_XMin, "private")
    KAVRIN_FIELD(m_YMin, "private")
    KAVRIN_FIELD(m_Width, "private")
    KAVRIN_FIELD(m_Height, "private")
    KAVRIN_METHOD(Rect_ctor, "public .ctor(x, y, width, height)")
    KAVRIN_METHOD(Rect_ctor_PositionSize, "public .ctor(position, size)")
    KAVRIN_METHOD(Rect_get_zero, "public static get_zero()")
    KAVRIN_METHOD(Rect_MinMaxRect, "public static MinMaxRect(xmin, ymin, xmax, ymax)")
    KAVRIN_METHOD(Rect_get_x, "public get_x()")
    KAVRIN_METHOD(Rect_set_x, "public set_x(value)")
    KAVRIN_METHOD(Rect_get_y, "public get_y()")
    KAVRIN_METHOD(Rect_set_y, "public set_y(value)")
    KAVRIN_METHOD(Rect_get_position, "public get_position()")
    KAVRIN_METHOD(Rect_get_center, "public get_center()")
    KAVRIN_METHOD(Rect_get_min, "public get_min()")
    KAVRIN_METHOD(Rect_get_max, "public get_max()")
    KAVRIN_METHOD(Rect_get_width, "public get_width()")
    KAVRIN_METHOD(Rect_set_width, "public set_width(value)")
    KAVRIN_METHOD(Rect_get_height, "public get_height()")
    KAVRIN_METHOD(Rect_set_height, "public set_height(value)")
    KAVRIN_METHOD(Rect_get_size, "public get_size()")
    KAVRIN_METHOD(Rect_get_xMin, "public get_xMin()")
    KAVRIN_METHOD(Rect_set_xMin, "public set_xMin(value)")
    KAVRIN_METHOD(Rect_get_yMin, "public get_yMin()")
    KAVRIN_METHOD(Rect_set_yMin, "public set_yMin(value)")
    KAVRIN_METHOD(Rect_get_xMax, "public get_xMax()")
    KAVRIN_METHOD(Rect_set_xMax, "public set_xMax(value)")
    KAVRIN_METHOD(Rect_get_yMax, "public get_yMax()")
    KAVRIN_METHOD(Rect_set_yMax, "public set_yMax(value)")
    KAVRIN_METHOD(Rect_Contains_Vector2, "public Contains(point)")
    KAVRIN_METHOD(Rect_Contains_Vector3, "public Contains(point)")
    KAVRIN_METHOD(Rect_OrderMinMax, "private static OrderMinMax(rect)")
    KAVRIN_METHOD(Rect_Overlaps, "public Overlaps(other)")
    KAVRIN_METHOD(Rect_Overlaps_Inverse, "public Overlaps(other, allowInverse)")
    KAVRIN_METHOD(Rect_op_Inequality, "public static op_Inequality(lhs, rhs)")
    KAVRIN_METHOD(Rect_op_Equality, "public static op_Equality(lhs, rhs)")
    KAVRIN_METHOD(Rect_GetHashCode, "public override GetHashCode()")
    KAVRIN_METHOD(Rect_Equals_Object, "public override Equals(other)")
    KAVRIN_METHOD(Rect_Equals_Rect, "public Equals(other)")
    KAVRIN_METHOD(Rect_ToString, "public override ToString()")
KAVRIN_END_CLASS()
