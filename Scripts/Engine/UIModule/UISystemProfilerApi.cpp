// ZolvaEngine.UISystemProfilerApi: profiler samples and markers of the UI; all native.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/UIModule/UIModule.h"

// Binds the UI profiler's sample and marker calls directly to native functions and registers them,
// with their sample kind enum, for scripts. No script-side state or logic sits between: a call
// from script goes to the native function with its arguments as given.
KAVRIN_DECLARE_CLASS(ZolvaEngine_UISystemProfilerApi);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UISystemProfilerApi_SampleType);

namespace ZolvaEngine
{
// The sample kinds; the numbering is the native profiler's.
enum class SampleType : int32_t
{
    // Passed to the native side by value, so renumbering would select a different kind there.
    Layout = 0,
    Render = 1,
};

namespace
{
KAVRIN_EXTERN(UISystemProfilerApi_BeginSample, "ZolvaEngine.UISystemProfilerApi::BeginSample(ZolvaEngine.UISystemProfilerApi/SampleType)",
              void(SampleType));
KAVRIN_EXTERN(UISystemProfilerApi_EndSample, "ZolvaEngine.UISystemProfilerApi::EndSample(ZolvaEngine.UISystemProfilerApi/SampleType)",
              void(SampleType));
// Takes the managed string and object as they are; no conversion or null check is made on this
// side.
KAVRIN_EXTERN(UISystemProfilerApi_AddMarker, "ZolvaEngine.UISystemProfilerApi::AddMarker(System.String,ZolvaEngine.Object)",
              void(kavrin::String*, Object*));
}
}

using namespace ZolvaEngine;

// The slash in the registered name marks the enum as nested in UISystemProfilerApi.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UISystemProfilerApi_SampleType, SampleType, kUIModuleAssembly,
                   "public enum ZolvaEngine.UISystemProfilerApi/SampleType : int")
    KAVRIN_ENUM_VALUE(Layout, SampleType::Layout)
    KAVRIN_ENUM_VALUE(Render, SampleType::Render)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UISystemProfilerApi, kavrin::Object, kUIModuleAssembly, "public static class ZolvaEngine.UISystemProfilerApi")
    KAVRIN_METHOD(UISystemProfilerApi_BeginSample, "public static BeginSample(type)")
    KAVRIN_METHOD(UISystemProfilerApi_EndSample, "public static EndSample(type)")
    KAVRIN_METHOD(UISystemProfilerApi_AddMarker, "public static AddMarker(name, obj)")
KAVRIN_END_CLASS()
