// ZolvaEngine.Screen: the size, density and safe area of the screen the player draws to, each a
// call of its engine binding.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace
{
// These are static script methods, so the C++ types have no receiver argument.
KAVRIN_EXTERN(Screen_get_width_Native, "ZolvaEngine.Screen::get_width()", int32_t());
KAVRIN_EXTERN(Screen_get_height_Native, "ZolvaEngine.Screen::get_height()", int32_t());
KAVRIN_EXTERN(Screen_get_dpi_Native, "ZolvaEngine.Screen::get_dpi()", float());
KAVRIN_EXTERN(Screen_get_safeArea_Injected_Native, "ZolvaEngine.Screen::get_safeArea_Injected(ZolvaEngine.Rect&)", void(Rect&));

// Returns by value what the injected binding writes through its Rect& parameter.
Rect Screen_get_safeArea()
{
    // Zeroed first, so the caller gets an empty rectangle and not indeterminate values if the
    // binding writes nothing.
    Rect area = {};
    Screen_get_safeArea_Injected_Native(area);
    return area;
}
}
}

using namespace ZolvaEngine;

// Width, height and dpi are bound straight to the engine calls. The safe area appears twice: the
// private entry with the out parameter, and the public one that returns the rectangle.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Screen, kavrin::Object, kCoreModuleAssembly, "public sealed class ZolvaEngine.Screen")
    KAVRIN_METHOD(Screen_get_width_Native, "public static get_width()")
    KAVRIN_METHOD(Screen_get_height_Native, "public static get_height()")
    KAVRIN_METHOD(Screen_get_dpi_Native, "public static get_dpi()")
    KAVRIN_METHOD(Screen_get_safeArea_Injected_Native, "private static get_safeArea_Injected(out ret)")
    KAVRIN_METHOD(Screen_get_safeArea, "public static get_safeArea()")
KAVRIN_END_CLASS()
