// ZolvaEngine.FloatLimits: the float limits the scalar functions take their epsilon from. The
// engine flushes denormals to zero, so the smallest normal float is the one that counts.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/FloatLimits.h"

#include <atomic>
#include <bit>

namespace ZolvaEngine
{
namespace
{
void FloatLimits_cctor()
{
    FloatLimitsStatics* s = kavrin::ClassStatics<FloatLimitsStatics>(ZolvaEngine_FloatLimits);
    // Each store is fenced: other threads may read the limits as soon as the class is initialised.
    s->FLT_MIN_NORMAL = std::bit_cast<float>(0x00800000u);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    s->FLT_MIN_DENORMAL = std::bit_cast<float>(0x00000001u);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    s->IsFlushToZeroEnabled = true;
    std::atomic_thread_fence(std::memory_order_seq_cst);
}
}

FloatLimitsStatics* FloatLimits() { return kavrin::ClassStatics<FloatLimitsStatics>(ZolvaEngine_FloatLimits); }
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_FloatLimits, kavrin::Object, kCoreModuleAssembly, "internal static class ZolvaEngine.FloatLimits")
    KAVRIN_STATICS(FloatLimitsStatics)
    KAVRIN_STATIC_FIELD(FLT_MIN_NORMAL, "public static")
    KAVRIN_STATIC_FIELD(FLT_MIN_DENORMAL, "public static")
    KAVRIN_STATIC_FIELD(IsFlushToZeroEnabled, "public static")
    KAVRIN_METHOD(FloatLimits_cctor, ".cctor()")
KAVRIN_END_CLASS()
