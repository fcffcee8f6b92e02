// App.PreferenceToggle: a toggle that shows and writes an integer preference.

#include "Scripts/App/Widgets/PreferenceToggle.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"

#include "Platform/Kavrin/KavrinRegister.h"

// Ties a toggle to an integer in the player preferences. Start reads the stored value into the
// toggle, and Set carries a change the other way: write, save, then raise the event. Both treat a
// missing key as no preference.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent);

namespace App
{
namespace
{
// Null and zero-length keys both count as not given; IsOn then answers false and Set refuses to
// write.
bool PreferenceKeyGiven(kavrin::String* key) { return key != nullptr && kavrin_string_length(key) != 0; }
}

void PreferenceToggle_ctor(PreferenceToggle* self)
{
    // Allocating the event does not run its constructor, so that is looked up and invoked
    // separately.
    self->changed = reinterpret_cast<ZolvaEngine::Events::ZolvaEvent*>(kavrin_object_new(ZolvaEngine_Events_ZolvaEvent));
    static kavrin::Method* ctor = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, ".ctor", 0);
    kavrin_runtime_invoke(ctor, self->changed, nullptr, nullptr);
}

bool PreferenceToggle_IsOn(kavrin::String* key) { return PreferenceKeyGiven(key) && ZolvaEngine::PlayerPrefs_GetIntDefault(key, 0) == 1; }

void PreferenceToggle_Start(PreferenceToggle* self)
{
    // Set silently, because notifying a listener such as Set would write the value back and raise
    // the event at every start.
    if (self->toggle != nullptr && ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(self->toggle)))
        ToggleBase_SetIsOnSilently(self->toggle, PreferenceToggle_IsOn(self->key));
}

void PreferenceToggle_Set(PreferenceToggle* self, bool on)
{
    if (!PreferenceKeyGiven(self->key))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, kPreferenceToggleNoKeyLine, nullptr);
        return;
    }
    // Written and saved before the event is raised, so a listener that reads the preference finds
    // the new value. The old value is not compared, so setting the same state again also raises
    // it.
    ZolvaEngine::PlayerPrefs_SetInt(self->key, on ? 1 : 0);
    ZolvaEngine::PlayerPrefs_Save();
    if (self->changed != nullptr)
    {
        static kavrin::Method* invoke = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0);
        kavrin_runtime_invoke(invoke, self->changed, nullptr, nullptr);
    }
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_PreferenceToggle, PreferenceToggle, kAppScriptAssembly, "public class App.PreferenceToggle : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(key, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(toggle, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(changed, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(PreferenceToggle_ctor, "public .ctor()")
    KAVRIN_METHOD(PreferenceToggle_Start, "private Start()")
    KAVRIN_METHOD(PreferenceToggle_Set, "public Set(on)")
KAVRIN_END_CLASS()
