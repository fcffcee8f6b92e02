// ZolvaEngine.Color32: four byte channels in r, g, b, a order.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace
{
// Holds a colour as four bytes and converts it to the float Color by scaling each channel, with no
// clamping needed since a byte cannot leave 0 to 255.
void Color32_ctor(Color32* self, uint8_t r, uint8_t g, uint8_t b, uint8_t a) { *self = {r, g, b, a}; }

// The float divisor matters: 51 becomes 0.2 and 255 becomes 1, where integer division would turn
// everything below 255 into 0.
Color Color32_op_Implicit(Color32 c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

kavrin::String* Color32_ToString(Color32* self)
{
    // Boxed as bytes, so the text shows whole numbers from 0 to 255.
    return FormatBoxed("RGBA({0}, {1}, {2}, {3})", {kavrin_value_box(System_Byte, &self->r), kavrin_value_box(System_Byte, &self->g),
                                                    kavrin_value_box(System_Byte, &self->b), kavrin_value_box(System_Byte, &self->a)});
}
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Color32, Color32, kCoreModuleAssembly, "public struct ZolvaEngine.Color32")
    KAVRIN_FIELD(r, "public")
    KAVRIN_FIELD(g, "public")
    KAVRIN_FIELD(b, "public")
    KAVRIN_FIELD(a, "public")
    KAVRIN_METHOD(Color32_ctor, "public .ctor(r, g, b, a)")
    KAVRIN_METHOD(Color32_op_Implicit, "public static op_Implicit(c)")
    KAVRIN_METHOD(Color32_ToString, "public override ToString()")
KAVRIN_END_CLASS()
