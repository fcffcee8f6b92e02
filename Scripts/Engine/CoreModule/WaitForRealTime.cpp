// ZolvaEngine.WaitForRealTime: a wait on the real-time clock, independent of the time scale.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

// Turns a duration into a deadline on construction and then answers each poll by comparing the
// real-time clock with it.
KAVRIN_DECLARE_CLASS(ZolvaEngine_WaitForRealTime);

namespace ZolvaEngine
{
struct WaitForRealTime
{
    CustomYieldInstruction base;
    float waitUntil;
};

float Time_RealtimeSinceStartup();

namespace
{

// The countdown starts here, not at the yield, so an instance yielded again keeps its old
// deadline.
void WaitForRealTime_ctor(WaitForRealTime* self, float time) { self->waitUntil = Time_RealtimeSinceStartup() + time; }
// Created at 10.0 with 2.5, the wait holds at 12.4 and ends at 12.5, since the comparison is
// strict.
bool WaitForRealTime_get_keepWaiting(WaitForRealTime* self) { return Time_RealtimeSinceStartup() < self->waitUntil; }
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_WaitForRealTime, WaitForRealTime, kCoreModuleAssembly,
                   "public class ZolvaEngine.WaitForRealTime : ZolvaEngine.CustomYieldInstruction")
    KAVRIN_FIELD(waitUntil, "private")
    KAVRIN_METHOD(WaitForRealTime_ctor, "public .ctor(time)")
    KAVRIN_METHOD(WaitForRealTime_get_keepWaiting, "public override get_keepWaiting()")
KAVRIN_END_CLASS()
