// ZolvaEngine.Random: the integer range of the engine's shared generator.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
namespace
{
// Passes a script's request for a random integer to the native generator, with min and max
// unchanged and in the same order. No state is kept and the bounds are not checked or swapped
// here, so the native decides how they are treated.
KAVRIN_EXTERN(Random_RandomRangeInt, "ZolvaEngine.Random::RandomRangeInt(System.Int32,System.Int32)", int32_t(int32_t, int32_t));

int32_t Random_Range(int32_t min, int32_t max) { return Random_RandomRangeInt(min, max); }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Random, kavrin::Object, kCoreModuleAssembly, "public static class ZolvaEngine.Random")
    KAVRIN_METHOD(Random_Range, "public static Range(min, max)")
    KAVRIN_METHOD(Random_RandomRangeInt, "private static RandomRangeInt(min, max)")
KAVRIN_END_CLASS()
