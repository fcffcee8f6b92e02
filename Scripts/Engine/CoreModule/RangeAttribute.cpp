// ZolvaEngine.RangeAttribute: the bounds of a serialized numeric field, read by the attribute
// machinery.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
// Carries two floats behind an object header; the constructor stores both as given, without
// comparing or swapping them.
struct RangeAttribute
{
    kavrin::Object header;
    float min;
    float max;
};

namespace
{
void RangeAttribute_ctor(RangeAttribute* self, float min, float max)
{
    self->min = min;
    self->max = max;
}
}
}

using namespace ZolvaEngine;

// The field names and the "public readonly" text describe min and max to scripts, so they have to
// stay in step with the struct.
KAVRIN_BEGIN_CLASS(ZolvaEngine_RangeAttribute, RangeAttribute, kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.RangeAttribute : System.Attribute")
    KAVRIN_FIELD(min, "public readonly")
    KAVRIN_FIELD(max, "public readonly")
    KAVRIN_METHOD(RangeAttribute_ctor, "public .ctor(min, max)")
KAVRIN_END_CLASS()
