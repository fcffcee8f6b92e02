// ZolvaEngine.RangeInt: a start and a length.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace
{
// Pairs a first index with a count and derives the end from them.
void RangeInt_ctor(RangeInt* self, int32_t start, int32_t length) { *self = {start, length}; }
// The end is exclusive and computed on each call, so it follows later changes to either field:
// start 3 and length 4 give 7, while the last index covered is 6.
int32_t RangeInt_get_end(RangeInt* self) { return self->start + self->length; }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_RangeInt, RangeInt, kCoreModuleAssembly, "public struct ZolvaEngine.RangeInt")
    KAVRIN_FIELD(start, "public")
    KAVRIN_FIELD(length, "public")
    KAVRIN_METHOD(RangeInt_ctor, "public .ctor(start, length)")
    KAVRIN_METHOD(RangeInt_get_end, "public get_end()")
KAVRIN_END_CLASS()
