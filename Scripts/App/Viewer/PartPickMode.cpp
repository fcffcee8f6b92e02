// App.PartPickMode: the default pick handler (part keys from pick colours).

#include "Scripts/App/Viewer/PartPickMode.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Input/InputSources.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Viewer/SelectionManager.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>

namespace App
{
namespace
{
// Decides whether a colour read from the pick render names a known part. TryPick adds the device's
// touch count and passes on to TryPickWithTouches, which quantises the colour into a key and asks
// the model registry's picker about it. OnPicked then passes the hit to the selection manager as a
// tap. The class keeps no state of its own.
void PartPickMode_ctor(PartPickMode*) {}
}

PartPickMode* PartPickMode_New() { return reinterpret_cast<PartPickMode*>(kavrin_object_new(App_PartPickMode)); }

float PartPickMode_QuantiseChannel(float c)
{
    // nearbyint rounds an exact half to the even neighbour (the default rounding mode).
    const float steps = c * 255.0f / 15.0f;
    // A NaN or infinite channel becomes step 0, so the key stays finite. Ordinary input such as
    // 0.3 gives 5.1 steps, which rounds to 5 and returns 75; a full channel gives 17 steps and
    // 255.
    if (!std::isfinite(steps))
        return 0.0f;
    return std::nearbyint(steps) * 15.0f;
}

ZolvaEngine::Vector3 PartPickMode_Quantise(ZolvaEngine::Color colour)
{
    return {PartPickMode_QuantiseChannel(colour.r), PartPickMode_QuantiseChannel(colour.g), PartPickMode_QuantiseChannel(colour.b)};
}

// Without a registry the result is null, whereas OnPicked raises when its manager is missing.
ZolvaEngine::Shader* PartPickMode_GetReplacementShader(PartPickMode*)
{
    ModelRegistry* registry = ModelRegistry_get_Instance();
    return registry == nullptr ? nullptr : ModelRegistry_PickerPickShader(registry);
}

void PartPickMode_OnPicked(PartPickMode*)
{
    SelectionManager* selection = SelectionManager_get_Instance();
    if (selection == nullptr)
        kavrin_raise_null_reference();
    SelectionManager_OnTap(selection);
}

bool PartPickMode_TryPickWithTouches(PartPickMode*, ZolvaEngine::Vector3& key, ZolvaEngine::Color colour, int32_t touchCount)
{
    // Written before any test, so the caller gets the key even when the pick is refused.
    key = PartPickMode_Quantise(colour);
    ModelRegistry* registry = ModelRegistry_get_Instance();
    if (registry == nullptr || !ModelRegistry_PickerContains(registry, key))
        return false;
    // A count of 0 passes as well as 1, so input that reports no touches can still pick.
    return touchCount < 2;
}

bool PartPickMode_TryPick(PartPickMode* self, ZolvaEngine::Vector3& key, ZolvaEngine::Color colour)
{
    return PartPickMode_TryPickWithTouches(self, key, colour, GestureInput_Device().TouchCount());
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_PartPickMode, PartPickMode, kAppScriptAssembly, "public class App.PartPickMode : App.IPickHandler")
    KAVRIN_METHOD(PartPickMode_ctor, "public .ctor()")
    KAVRIN_METHOD(PartPickMode_GetReplacementShader, "public virtual GetReplacementShader()")
    KAVRIN_METHOD(PartPickMode_OnPicked, "public virtual OnPicked()")
    KAVRIN_METHOD(PartPickMode_TryPick, "public virtual TryPick(out key, colour)")
KAVRIN_END_CLASS()
