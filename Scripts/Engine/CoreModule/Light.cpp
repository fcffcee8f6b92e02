// ZolvaEngine.Light as scripts have it: only its culling mask, which the application sets from
// layer names.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Material.h"

namespace ZolvaEngine
{
namespace
{
KAVRIN_EXTERN(Light_set_cullingMask_Native, "ZolvaEngine.Light::set_cullingMask(System.Int32)", void(Light*, int32_t));
}

void Light_set_cullingMask(Light* self, int32_t value) { Light_set_cullingMask_Native(self, value); }
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Light, ZolvaEngine::Light, kCoreModuleAssembly, "public sealed class ZolvaEngine.Light : ZolvaEngine.Behaviour")
    KAVRIN_METHOD(Light_set_cullingMask, "public set_cullingMask(value)")
KAVRIN_END_CLASS()
