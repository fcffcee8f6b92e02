// App.SwitchToggle: a radio-button toggle that recolours its target graphic; a tap only switches it
// on, and its event fires on every set, with the value asked for.

#include "Scripts/App/Widgets/ToggleBase.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Recolours the target graphic by state and changes how a toggle is set, for radio-button use. A
// tap enters InternalToggle, which asks for true through the Set slot; Set raises the event itself
// and then has the base store the value. OnToggleChanged plays the colour effect through its slot.
void SwitchToggle_OnToggleChanged(SwitchToggle* self) { ToggleBase_PlayEffect_Virtual(&self->base, true); }

void SwitchToggle_PlayEffect(SwitchToggle* self, bool)
{
    ZolvaEngine::UI::Graphic* target = self->base.base.m_TargetGraphic;
    if (ZolvaEngine::UI::UISelectableIsNone(target))
        return;
    ZolvaEngine::UI::Graphic_Virtual_set_color(target, self->base.isOn ? self->onColor : self->offColor);
}
}

void SwitchToggle_ctor(SwitchToggle* self)
{
    self->offColor = ZolvaEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
    self->onColor = ZolvaEngine::Color{0.0f, 0.0f, 0.0f, 1.0f};
    ToggleBase_ctor(&self->base);
}

void SwitchToggle_Set(SwitchToggle* self, bool value, bool sendCallback)
{
    // Raised before the base stores the value, so a listener that reads isOn still sees the old
    // state and should use the argument.
    if (sendCallback)
        ZolvaEngine::Events::ZolvaEvent1_Invoke<bool>(&self->base.onValueChanged->base, value);
    // Passing false keeps the base from sending the event a second time.
    ToggleBase_Set(&self->base, value, false);
}

void SwitchToggle_InternalToggle(SwitchToggle* self)
{
    // Asks for true whatever the state, so tapping a switch that is on leaves it on but still
    // fires the event.
    if (ToggleBase_IsActive(&self->base) && ZolvaEngine::UI::Selectable_IsInteractable_Virtual(&self->base.base))
        ToggleBase_Set_Virtual(&self->base, true, true);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_SwitchToggle, SwitchToggle, kAppScriptAssembly, "public class App.SwitchToggle : App.ToggleBase")
    KAVRIN_FIELD(offColor, "public")
    KAVRIN_FIELD(onColor, "public")
    KAVRIN_METHOD(SwitchToggle_ctor, "protected .ctor()")
    KAVRIN_METHOD(SwitchToggle_OnToggleChanged, "protected override OnToggleChanged()")
    KAVRIN_METHOD(SwitchToggle_PlayEffect, "protected override PlayEffect(instant)")
    KAVRIN_METHOD(SwitchToggle_Set, "protected override Set(value, sendCallback)")
    KAVRIN_METHOD(SwitchToggle_InternalToggle, "protected override InternalToggle()")
KAVRIN_END_CLASS()
