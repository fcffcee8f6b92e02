// App.UnderlineToggle: a state toggle whose label is an underlined text: on every change the text
// takes the state's colour and is underlined only while the toggle is on.

#include "Scripts/App/Widgets/StateToggle.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Widgets/LocalizedText.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
ZolvaEngine::Color UnderlineToggleOff(UnderlineToggle* self) { return self->base.offColor; }
ZolvaEngine::Color UnderlineToggleOn(UnderlineToggle* self) { return self->base.onColor; }
void UnderlineToggleChanged(UnderlineToggle* self) { UnderlineToggle_ApplyUnderline(self); }
}

void UnderlineToggle_ctor(UnderlineToggle* self) { StateToggle_ctor(&self->base); }

void UnderlineToggle_ApplyUnderline(UnderlineToggle* self)
{
    auto* text = StateToggle_FindComponentOf<UnderlinedText>(&self->base, App_UnderlinedText);
    if (ZolvaEngine::UI::UISelectableIsNone(text))
        return;
    const bool on = self->base.base.isOn;
    ZolvaEngine::UI::Graphic_Virtual_set_color(&text->base.base.base.base.base,
                                               on ? StateToggle_get_OnStateColor_Virtual(&self->base) : StateToggle_get_OffStateColor_Virtual(&self->base));
    // The setter dirties the mesh only when the value changes.
    UnderlinedText_set_underline(text, on);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_UnderlineToggle, UnderlineToggle, kAppScriptAssembly, "public class App.UnderlineToggle : App.StateToggle")
    KAVRIN_METHOD(UnderlineToggle_ctor, "protected .ctor()")
    KAVRIN_METHOD(UnderlineToggleOff, "protected override get_OffStateColor()")
    KAVRIN_METHOD(UnderlineToggleOn, "protected override get_OnStateColor()")
    KAVRIN_METHOD(UnderlineToggleChanged, "protected override OnToggleChanged()")
    KAVRIN_METHOD(UnderlineToggle_ApplyUnderline, "public ApplyUnderline()")
KAVRIN_END_CLASS()
