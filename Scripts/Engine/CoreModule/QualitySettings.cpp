// ZolvaEngine.QualitySettings: the active colour space (1 linear, 0 gamma), which the render
// texture constructors consult to choose sRGB reading and writing.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

namespace ZolvaEngine
{
namespace
{
KAVRIN_EXTERN(QualitySettings_get_activeColorSpace_Native, "ZolvaEngine.QualitySettings::get_activeColorSpace()", int32_t());
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_QualitySettings, kavrin::Object, kCoreModuleAssembly, "public sealed class ZolvaEngine.QualitySettings")
    KAVRIN_METHOD(QualitySettings_get_activeColorSpace_Native, "public static get_activeColorSpace()")
KAVRIN_END_CLASS()
