// ZolvaEngine.Color: four float channels, not clamped on storage.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace
{
// Keeps four channels exactly as given, so values below 0 or above 1 survive storage and
// multiplication; only the conversion to Color32 clamps them, while Lerp clamps just its weight.
// Hashing and the == operator go through Vector4 with the channels in r, g, b, a order. Equals
// compares channel by channel with FloatEqualsExact instead, so it and the operator each follow
// their own rule.
void Color_ctor(Color* self, float r, float g, float b, float a) { *self = {r, g, b, a}; }
void Color_ctor_rgb(Color* self, float r, float g, float b) { *self = {r, g, b, 1.0f}; }

kavrin::String* Color_ToString(Color* self)
{
    return FormatBoxed("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})",
                       {BoxFloat(self->r), BoxFloat(self->g), BoxFloat(self->b), BoxFloat(self->a)});
}

int32_t Color_GetHashCode(Color* self)
{
    // Copying into a Vector4 makes a colour hash like the vector with the same four numbers.
    Vector4 v{self->r, self->g, self->b, self->a};
    return Vector4_GetHashCode(&v);
}

bool Color_Equals(Color* self, kavrin::Object* other)
{
    const Color* c = UnboxAs<Color>(other, ZolvaEngine_Color);
    // A null c gives false before any channel is read.
    return c != nullptr && FloatEqualsExact(self->r, c->r) && FloatEqualsExact(self->g, c->g) && FloatEqualsExact(self->b, c->b) &&
           FloatEqualsExact(self->a, c->a);
}

// Alpha is scaled along with the rest and nothing is clamped: (0.5, 0.5, 0.5, 1) times 2 gives (1,
// 1, 1, 2).
Color Color_op_Multiply(Color a, float b) { return {a.r * b, a.g * b, a.b * b, a.a * b}; }

bool Color_op_Equality(Color lhs, Color rhs)
{
    return Vector4_op_Equality({lhs.r, lhs.g, lhs.b, lhs.a}, {rhs.r, rhs.g, rhs.b, rhs.a});
}

bool Color_op_Inequality(Color lhs, Color rhs) { return !Color_op_Equality(lhs, rhs); }

Color Color_Lerp(Color a, Color b, float t)
{
    // Keeps the result between the two colours: a weight of 3 acts as 1 and gives b. With r going
    // from 0.2 to 0.6, a weight of 0.5 gives 0.4.
    t = Mathf_Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Color Color_get_red() { return {1.0f, 0.0f, 0.0f, 1.0f}; }
Color Color_get_white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
Color Color_get_black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
// Not the pure (1, 1, 0): green is about 0.922 and blue about 0.016.
Color Color_get_yellow() { return {1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f}; }
Color Color_get_grey() { return {0.5f, 0.5f, 0.5f, 1.0f}; }
// Differs from black only in its zero alpha.
Color Color_get_clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }

float Color_get_Item(Color* self, int32_t index)
{
    switch (index)
    {
    case 0: return self->r;
    case 1: return self->g;
    case 2: return self->b;
    case 3: return self->a;
    // No return follows, so this branch relies on RaiseIndexError not coming back.
    default: RaiseIndexError("Invalid Color index!");
    }
}

void Color_set_Item(Color* self, int32_t index, float value)
{
    switch (index)
    {
    case 0: self->r = value; break;
    case 1: self->g = value; break;
    case 2: self->b = value; break;
    case 3: self->a = value; break;
    // An index outside 0 to 3 raises with no channel changed.
    default: RaiseIndexError("Invalid Color index!");
    }
}

// Clamps, scales, then drops the fraction: 0.5 becomes 127.5 and is stored as 127, while 2.0 ends
// as 255 and -0.2 as 0. The clamp has to precede the cast, because converting an out-of-range
// float to a byte is undefined in C++.
uint8_t ChannelByte(float channel) { return static_cast<uint8_t>(Mathf_Clamp01(channel) * 255.0f); }

Color32 Color_op_Implicit(Color c) { return {ChannelByte(c.r), ChannelByte(c.g), ChannelByte(c.b), ChannelByte(c.a)}; }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Color, Color, kCoreModuleAssembly, "public struct ZolvaEngine.Color")
    KAVRIN_FIELD(r, "public")
    KAVRIN_FIELD(g, "public")
    KAVRIN_FIELD(b, "public")
    KAVRIN_FIELD(a, "public")
    KAVRIN_METHOD(Color_ctor, "public .ctor(r, g, b, a)")
    KAVRIN_METHOD(Color_ctor_rgb, "public .ctor(r, g, b)")
    KAVRIN_METHOD(Color_ToString, "public override ToString()")
    KAVRIN_METHOD(Color_GetHashCode, "public override GetHashCode()")
    KAVRIN_METHOD(Color_Equals, "public override Equals(other)")
    KAVRIN_METHOD(Color_op_Multiply, "public static op_Multiply(a, b)")
    KAVRIN_METHOD(Color_op_Equality, "public static op_Equality(lhs, rhs)")
    KAVRIN_METHOD(Color_op_Inequality, "public static op_Inequality(lhs, rhs)")
    KAVRIN_METHOD(Color_Lerp, "public static Lerp(a, b, t)")
    KAVRIN_METHOD(Color_get_red, "public static get_red()")
    KAVRIN_METHOD(Color_get_white, "public static get_white()")
    KAVRIN_METHOD(Color_get_black, "public static get_black()")
    KAVRIN_METHOD(Color_get_yellow, "public static get_yellow()")
    KAVRIN_METHOD(Color_get_grey, "public static get_grey()")
    KAVRIN_METHOD(Color_get_clear, "public static get_clear()")
    KAVRIN_METHOD(Color_get_Item, "public get_Item(index)")
    KAVRIN_METHOD(Color_set_Item, "public set_Item(index, value)")
    KAVRIN_METHOD(Color_op_Implicit, "public static op_Implicit(c)")
KAVRIN_END_CLASS()
