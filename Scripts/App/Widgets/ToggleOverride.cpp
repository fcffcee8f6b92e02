// App.ToggleOverride: the toggle whose check mark fades in when on and out when off.

#include "Scripts/App/Widgets/ToggleBase.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
// Shows a toggle's state through the alpha of one graphic. A state change arrives at
// OnToggleChanged, which calls PlayEffect through its slot; the base calls PlayEffect itself when
// it only needs the look brought up to date.
void ToggleOverride_ctor(ToggleOverride* self)
{
    self->animate = true;
    ToggleBase_ctor(&self->base);
}

// The flag is inverted: animate true passes instant false and gives the fade.
void ToggleOverride_OnToggleChanged(ToggleOverride* self) { ToggleBase_PlayEffect_Virtual(&self->base, !self->animate); }

void ToggleOverride_PlayEffect(ToggleOverride* self, bool instant)
{
    if (ZolvaEngine::UI::UISelectableIsNone(self->graphic))
        return;
    // Switching on fades to alpha 1 over 0.1 seconds; the last argument makes the fade ignore the
    // time scale.
    ZolvaEngine::UI::Graphic_Virtual_CrossFadeAlpha(self->graphic, self->base.isOn ? 1.0f : 0.0f, instant ? 0.0f : 0.1f, true);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_ToggleOverride, ToggleOverride, kAppScriptAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"UI/Toggle Override\", 35)] [ZolvaEngine.RequireComponent(\"ZolvaEngine.RectTransform\")] "
                   "public class App.ToggleOverride : App.ToggleBase")
    KAVRIN_FIELD(animate, "public")
    KAVRIN_FIELD(graphic, "public")
    KAVRIN_METHOD(ToggleOverride_ctor, "protected .ctor()")
    KAVRIN_METHOD(ToggleOverride_OnToggleChanged, "protected override OnToggleChanged()")
    KAVRIN_METHOD(ToggleOverride_PlayEffect, "protected override PlayEffect(instant)")
KAVRIN_END_CLASS()
