// App.StateToggleOwnColors: the state toggle with a chosen secondary graphic and colours of its
// own for it, which follow the state whatever the state mode.

#include "Scripts/App/Widgets/StateToggle.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Supplies the secondary graphic and its two colours from serialized fields, in place of the
// base's search and its abstract colour getters. StateToggle reaches these overrides through its
// slots when it plays the state effect or tints. Because the follow rule is constantly true, the
// secondary graphic changes colour in sprite-only mode too, where the target keeps its own.
ZolvaEngine::Color OwnColorsOff(StateToggleOwnColors* self) { return self->secondaryOffColor; }
ZolvaEngine::Color OwnColorsOn(StateToggleOwnColors* self) { return self->secondaryOnColor; }
bool OwnColorsFollows(StateToggleOwnColors*) { return true; }
ZolvaEngine::UI::Graphic* OwnColorsGraphic(StateToggleOwnColors* self) { return self->secondaryGraphic; }
}

void StateToggleOwnColors_ctor(StateToggleOwnColors* self)
{
    // Set before the base constructor, with the same pair the base uses: white for off, opaque
    // black for on.
    self->secondaryOffColor = ZolvaEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
    self->secondaryOnColor = ZolvaEngine::Color{0.0f, 0.0f, 0.0f, 1.0f};
    StateToggle_ctor(&self->base);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_StateToggleOwnColors, StateToggleOwnColors, kAppScriptAssembly,
                   "public class App.StateToggleOwnColors : App.StateToggle")
    KAVRIN_FIELD(secondaryGraphic, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(secondaryOffColor, "public")
    KAVRIN_FIELD(secondaryOnColor, "public")
    KAVRIN_METHOD(StateToggleOwnColors_ctor, "protected .ctor()")
    KAVRIN_METHOD(OwnColorsOff, "protected override get_OffStateColor()")
    KAVRIN_METHOD(OwnColorsOn, "protected override get_OnStateColor()")
    KAVRIN_METHOD(OwnColorsFollows, "protected override get_SecondaryFollowsState()")
    KAVRIN_METHOD(OwnColorsGraphic, "protected override get_SecondaryGraphic()")
KAVRIN_END_CLASS()
