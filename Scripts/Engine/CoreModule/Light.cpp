// ZolvaEngine.Light as scripts have it: its culling mask, which the application sets from layer
// names, and its colour, which the sample script changes while the player runs.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Material.h"

namespace ZolvaEngine
{
namespace
{
KAVRIN_EXTERN(Light_set_cullingMask_Native, "ZolvaEngine.Light::set_cullingMask(System.Int32)", void(Light*, int32_t));
KAVRIN_EXTERN(Light_get_color_Injected, "ZolvaEngine.Light::get_color_Injected(ZolvaEngine.Color&)", void(Light*, Color&));
KAVRIN_EXTERN(Light_set_color_Injected, "ZolvaEngine.Light::set_color_Injected(ZolvaEngine.Color&)", void(Light*, Color&));
}

void Light_set_cullingMask(Light* self, int32_t value) { Light_set_cullingMask_Native(self, value); }

// Out-values land in a zeroed local; in-values travel as a copy.
Color Light_get_color(Light* self)
{
    Color result{};
    Light_get_color_Injected(self, result);
    return result;
}

void Light_set_color(Light* self, Color value)
{
    Color copy = value;
    Light_set_color_Injected(self, copy);
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Light, ZolvaEngine::Light, kCoreModuleAssembly, "public sealed class ZolvaEngine.Light : ZolvaEngine.Behaviour")
    KAVRIN_METHOD(Light_set_cullingMask, "public set_cullingMask(value)")
    KAVRIN_METHOD(Light_get_color, "public get_color()")
    KAVRIN_METHOD(Light_set_color, "public set_color(value)")
    KAVRIN_METHOD(Light_get_color_Injected, "private get_color_Injected(out ret)")
    KAVRIN_METHOD(Light_set_color_Injected, "private set_color_Injected(ref value)")
KAVRIN_END_CLASS()
