// App.StateToggleSameColors: the state toggle whose secondary graphic takes the target's two
// colours; every change shows at once.

#include "Scripts/App/Widgets/StateToggle.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Hands the base's offColor and onColor back as the secondary graphic's colours, so one pair of
// fields serves both graphics. The base still finds the secondary graphic by its search flags and
// asks for these colours through its slots.
ZolvaEngine::Color SameColorsOff(StateToggleSameColors* self) { return self->base.offColor; }
ZolvaEngine::Color SameColorsOn(StateToggleSameColors* self) { return self->base.onColor; }
// Goes through the PlayEffect slot rather than calling StateToggle_PlayEffect directly, so a
// further derived class's effect would run instead.
void SameColorsOnToggleChanged(StateToggleSameColors* self) { ToggleBase_PlayEffect_Virtual(&self->base.base, true); }
}

void StateToggleSameColors_ctor(StateToggleSameColors* self) { StateToggle_ctor(&self->base); }
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_StateToggleSameColors, StateToggleSameColors, kAppScriptAssembly,
                   "public class App.StateToggleSameColors : App.StateToggle")
    KAVRIN_METHOD(StateToggleSameColors_ctor, "protected .ctor()")
    KAVRIN_METHOD(SameColorsOff, "protected override get_OffStateColor()")
    KAVRIN_METHOD(SameColorsOn, "protected override get_OnStateColor()")
    KAVRIN_METHOD(SameColorsOnToggleChanged, "protected override OnToggleChanged()")
KAVRIN_END_CLASS()
