// ZolvaEngine.UI.SetPropertyUtility: the widgets' store-on-change rule for colours. Colours compare
// channel by channel with no tolerance (a NaN channel always counts as a change); records and
// references use the C++ templates of PropertySetters.h and Selectable.h.

#include "Scripts/UI/Selectable.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace UI
{
bool SetPropertyUtility_SetColor(Color& currentValue, Color newValue)
{
    if (currentValue.r == newValue.r && currentValue.g == newValue.g && currentValue.b == newValue.b && currentValue.a == newValue.a)
        return false;
    currentValue = newValue;
    return true;
}
}
}

using namespace ZolvaEngine::UI;

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_SetPropertyUtility, kavrin::Object, ZolvaEngine::kUIAssembly, "internal static class ZolvaEngine.UI.SetPropertyUtility")
    KAVRIN_METHOD(SetPropertyUtility_SetColor, "public static SetColor(ref currentValue, newValue)")
KAVRIN_END_CLASS()
