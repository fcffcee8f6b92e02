// App.DisplaySettings and App.ColorSettings (see DisplaySettings.h).

#include "Scripts/App/Services/DisplaySettings.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Object.h"

namespace App
{
namespace
{
// Gives the rest of the app two scene singletons: one that passes a float change on to its
// listeners and one that holds a shared colour. Both are reached through static accessors that
// check the singleton is still alive before using it, so callers get null or white rather than a
// destroyed component.
template <class T>
bool DisplaySettingsAlive(T* component)
{
    // The pointer test alone is not enough: a component that went away with its scene can still
    // have a non-null pointer, and the engine's own comparison with null is what detects that.
    return component != nullptr && ZolvaEngine::Object_op_Inequality(SingletonBehaviour_AsObject(component), nullptr);
}
}

void DisplaySettings_Awake(DisplaySettings* self) { SingletonBehaviour_Awake(self); }

void DisplaySettings_add_Changed(DisplaySettings* self, DisplaySettingChangedHandler* listener)
{
    // A null listener is ignored. The combined delegate has to be assigned back, since combining
    // gives its result as the return value.
    if (listener != nullptr)
        self->changed = kavrin_delegate_combine(self->changed, &listener->base.header);
}

void DisplaySettings_remove_Changed(DisplaySettings* self, DisplaySettingChangedHandler* listener)
{
    if (listener != nullptr)
        self->changed = kavrin_delegate_remove(self->changed, &listener->base.header);
}

// The listeners run synchronously, before this returns; with no listeners the call does nothing.
// The value is only passed on and not kept, so a listener added later does not learn of it.
void DisplaySettings_RaiseChanged(DisplaySettings* self, float value)
{
    // The list is read once: a listener that removes itself or another takes effect next time.
    if (kavrin::Object* listeners = self->changed)
        kavrin::InvokeDelegate<void>(reinterpret_cast<kavrin::corlib::Delegate*>(listeners), value);
}

DisplaySettings* DisplaySettings_Current()
{
    // Looked up afresh on each call, so a caller that keeps the pointer across a scene change
    // loses the liveness check.
    DisplaySettings* instance = SingletonBehaviour_get_Instance<DisplaySettings>();
    return DisplaySettingsAlive(instance) ? instance : nullptr;
}

void ColorSettings_Awake(ColorSettings* self) { SingletonBehaviour_Awake(self); }

ZolvaEngine::Color ColorSettings_SharedColor()
{
    ColorSettings* instance = SingletonBehaviour_get_Instance<ColorSettings>();
    if (!DisplaySettingsAlive(instance))
        return ZolvaEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
    // Returned by value: changing the result does not change the setting.
    return instance->sharedColor;
}
}

using namespace App;

// The void(float) signature must agree with the float that DisplaySettings_RaiseChanged passes.
// The listener field below is registered as non-serialized, so listeners have to be added at run
// time, while sharedColor is public data of the component.
KAVRIN_DELEGATE(App_DisplaySettingChangedHandler, DisplaySettingChangedHandler, kAppScriptAssembly,
                "public sealed class App.DisplaySettingChangedHandler", void(float))

KAVRIN_BEGIN_CLASS(App_DisplaySettings, DisplaySettings, kAppScriptAssembly, "public class App.DisplaySettings : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(changed, "[System.NonSerialized] private")
    KAVRIN_METHOD(DisplaySettings_Awake, "protected Awake()")
    KAVRIN_METHOD(DisplaySettings_add_Changed, "public add_Changed(listener)")
    KAVRIN_METHOD(DisplaySettings_remove_Changed, "public remove_Changed(listener)")
    KAVRIN_METHOD(DisplaySettings_RaiseChanged, "public RaiseChanged(value)")
    KAVRIN_METHOD(DisplaySettings_Current, "public static get_Current()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ColorSettings, ColorSettings, kAppScriptAssembly, "public class App.ColorSettings : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(sharedColor, "public")
    KAVRIN_METHOD(ColorSettings_Awake, "protected Awake()")
    KAVRIN_METHOD(ColorSettings_SharedColor, "public static get_SharedColor()")
KAVRIN_END_CLASS()
