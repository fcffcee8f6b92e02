// ZolvaEngine.WaitForSeconds: the scheduler resumes the coroutine after `seconds` of scaled time.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace ZolvaEngine
{
namespace
{
// Carries a delay to the coroutine scheduler: the script constructor and the native factory both
// just store the number, and no clock is read here.
void WaitForSeconds_ctor(WaitForSeconds* self, float seconds) { self->seconds = seconds; }
}

WaitForSeconds* NewWaitForSeconds(float seconds)
{
    WaitForSeconds* wait = reinterpret_cast<WaitForSeconds*>(kavrin_object_new(ZolvaEngine_WaitForSeconds));
    // Written directly, without going through WaitForSeconds_ctor, so a field added to the
    // constructor must be set here too.
    wait->seconds = seconds;
    return wait;
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_WaitForSeconds, WaitForSeconds, kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.WaitForSeconds : ZolvaEngine.YieldInstruction")
    KAVRIN_FIELD(seconds, "internal")
    KAVRIN_METHOD(WaitForSeconds_ctor, "public .ctor(seconds)")
KAVRIN_END_CLASS()
