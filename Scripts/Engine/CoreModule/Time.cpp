// ZolvaEngine.Time: the frame clocks, read from the engine's time manager.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
namespace
{
KAVRIN_EXTERN(Time_get_time, "ZolvaEngine.Time::get_time()", float());
KAVRIN_EXTERN(Time_get_deltaTime, "ZolvaEngine.Time::get_deltaTime()", float());
KAVRIN_EXTERN(Time_get_unscaledTime, "ZolvaEngine.Time::get_unscaledTime()", float());
KAVRIN_EXTERN(Time_get_unscaledDeltaTime, "ZolvaEngine.Time::get_unscaledDeltaTime()", float());
KAVRIN_EXTERN(Time_get_smoothDeltaTime, "ZolvaEngine.Time::get_smoothDeltaTime()", float());
KAVRIN_EXTERN(Time_get_realtimeSinceStartup, "ZolvaEngine.Time::get_realtimeSinceStartup()", float());
}

float Time_RealtimeSinceStartup() { return Time_get_realtimeSinceStartup(); }
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Time, kavrin::Object, kCoreModuleAssembly, "public sealed class ZolvaEngine.Time")
    KAVRIN_METHOD(Time_get_time, "public static get_time()")
    KAVRIN_METHOD(Time_get_deltaTime, "public static get_deltaTime()")
    KAVRIN_METHOD(Time_get_unscaledTime, "public static get_unscaledTime()")
    KAVRIN_METHOD(Time_get_unscaledDeltaTime, "public static get_unscaledDeltaTime()")
    KAVRIN_METHOD(Time_get_smoothDeltaTime, "public static get_smoothDeltaTime()")
    KAVRIN_METHOD(Time_get_realtimeSinceStartup, "public static get_realtimeSinceStartup()")
KAVRIN_END_CLASS()
