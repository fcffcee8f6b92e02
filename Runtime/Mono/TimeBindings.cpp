// The natives behind ZolvaEngine.Time: the time manager's clocks as 32-bit floats and its frame
// count (0 while no time manager is loaded).

#include "Runtime/Misc/TimeManager.h"
#include <cstdint>
#include "Runtime/Scripting/ScriptingBindingList.h"

namespace
{
// Hands the engine's clocks to scripts: each getter passes a small reader to one shared template,
// which looks up the time manager, applies the reader and narrows the value to a float. Nothing is
// cached between calls, and the frame count does the same lookup on its own because it returns an
// integer. The static objects at the end tie each function to its script method name.
template<class Read>
float FromTimeManager(Read read)
{
    const TimeManager* time = GetTimeManagerPtr();
    // The null test comes before the reader runs, so readers can take a reference. A float has 24
    // significant bits: near 100000 seconds its steps are 1/128 second.
    return time ? static_cast<float>(read(*time)) : 0.0f;
}

float Time_get_time() { return FromTimeManager([](const TimeManager& t) { return t.GetCurTime(); }); }
float Time_get_deltaTime() { return FromTimeManager([](const TimeManager& t) { return t.GetDeltaTime(); }); }
float Time_get_unscaledTime() { return FromTimeManager([](const TimeManager& t) { return t.GetUnscaledTime(); }); }
float Time_get_unscaledDeltaTime() { return FromTimeManager([](const TimeManager& t) { return t.GetUnscaledDeltaTime(); }); }
float Time_get_smoothDeltaTime() { return FromTimeManager([](const TimeManager& t) { return t.GetSmoothDeltaTime(); }); }
float Time_get_realtimeSinceStartup() { return FromTimeManager([](const TimeManager& t) { return t.GetRealtimeSinceStart(); }); }
// Frames the time manager has stepped (0 while none is loaded).
int32_t Time_get_frameCount()
{
    const TimeManager* time = GetTimeManagerPtr();
    // Scripts receive the count as a signed 32-bit integer.
    return time ? static_cast<int32_t>(time->GetFrameCount()) : 0;
}

ScriptingBindingNative s_TimeTime("ZolvaEngine.Time::get_time", &Time_get_time);
ScriptingBindingNative s_TimeDeltaTime("ZolvaEngine.Time::get_deltaTime", &Time_get_deltaTime);
ScriptingBindingNative s_TimeUnscaledTime("ZolvaEngine.Time::get_unscaledTime", &Time_get_unscaledTime);
ScriptingBindingNative s_TimeUnscaledDeltaTime("ZolvaEngine.Time::get_unscaledDeltaTime", &Time_get_unscaledDeltaTime);
ScriptingBindingNative s_TimeSmoothDeltaTime("ZolvaEngine.Time::get_smoothDeltaTime", &Time_get_smoothDeltaTime);
ScriptingBindingNative s_TimeFrameCount("ZolvaEngine.Time::get_frameCount", &Time_get_frameCount);
ScriptingBindingNative s_TimeRealtime("ZolvaEngine.Time::get_realtimeSinceStartup", &Time_get_realtimeSinceStartup);
}
