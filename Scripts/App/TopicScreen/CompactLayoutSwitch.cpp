// App.CompactLayoutSwitch: the compact layout follows the screen watcher.

#include "Scripts/App/TopicScreen/CompactLayoutSwitch.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Subscribes to the watcher's size event in Start, then applies the layout on each event and logs
// which of the two layouts is in force when that differs from the last one logged. The shown field
// carries that last logged state from one event to the next.
template <class T>
bool CompactLayoutSwitchHas(T* object)
{
    return object != nullptr && ZolvaEngine::Object_op_Inequality(reinterpret_cast<ZolvaEngine::Object*>(object), nullptr);
}
}

void CompactLayoutSwitch_Start(CompactLayoutSwitch* self)
{
    // Minus one matches neither 0 nor 1, so the first event handled logs its line whichever layout
    // it finds.
    self->shown = -1;
    if (!CompactLayoutSwitchHas(self->watcher) || !CompactLayoutSwitchHas(self->layout))
        return;
    // The handler is found by its registered name and one parameter, so a rename has to be made in
    // both places.
    static kavrin::Method* handler = kavrin_class_get_method_from_name(App_CompactLayoutSwitch, "OnSizeChanged", 1);
    ScreenWatcher_add_SizeChanged(self->watcher, reinterpret_cast<ScreenSizeHandler*>(
                                                     kavrin_delegate_new(App_ScreenSizeHandler, &self->base.base.base.base.header, handler)));
}

void CompactLayoutSwitch_OnSizeChanged(CompactLayoutSwitch* self, float previousWidth)
{
    if (!CompactLayoutSwitchHas(self->layout))
        return;
    // The layout is applied even when the narrow state has not changed; the comparison with shown
    // below limits the log alone.
    CompactLayout_ApplyLayout(self->layout, previousWidth);
    const int32_t now = ScreenWatcher_IsVeryNarrow(-1.0f) ? 1 : 0;
    if (now == self->shown)
        return;
    self->shown = now;
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, now == 1 ? kCompactLayoutSwitchCompactLine : kCompactLayoutSwitchFullLine, nullptr);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_CompactLayoutSwitch, CompactLayoutSwitch, kAppScriptAssembly, "public class App.CompactLayoutSwitch : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(watcher, "public App.ScreenWatcher")
    KAVRIN_FIELD(layout, "public App.CompactLayout")
    KAVRIN_FIELD(shown, "private")
    KAVRIN_METHOD(CompactLayoutSwitch_Start, "private Start()")
    KAVRIN_METHOD(CompactLayoutSwitch_OnSizeChanged, "public OnSizeChanged(previousWidth)")
KAVRIN_END_CLASS()
