// App.ToggleSprite: the two-sprite image switch.

#include "Scripts/App/Widgets/ToggleSprite.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/UI/Image.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
// Flips a stored flag and shows the matching sprite on the image found on the same object. The
// image is looked up on each call, so nothing is cached between calls.
void ToggleSprite_Toggle(ToggleSprite* self)
{
    self->on = !self->on;
    auto* image = reinterpret_cast<ZolvaEngine::UI::Image*>(
        ZolvaEngine::Component_GetComponentOf(reinterpret_cast<ZolvaEngine::Component*>(self), ZolvaEngine_UI_Image));
    if (!ZolvaEngine::Object_op_Inequality(reinterpret_cast<ZolvaEngine::Object*>(image), nullptr))
        kavrin_raise_null_reference();
    ZolvaEngine::UI::Image_set_sprite(image, self->on ? self->onSprite : self->offSprite);
}

// If the on sprite is showing when this runs, the next Toggle turns the flag on and sets that same
// sprite again, with no visible change.
void ToggleSprite_ResetState(ToggleSprite* self) { self->on = false; }
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_ToggleSprite, ToggleSprite, kAppScriptAssembly, "public class App.ToggleSprite : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(on, "public")
    KAVRIN_FIELD(offSprite, "public")
    KAVRIN_FIELD(onSprite, "public")
    KAVRIN_METHOD(ToggleSprite_Toggle, "public Toggle()")
    KAVRIN_METHOD(ToggleSprite_ResetState, "public ResetState()")
KAVRIN_END_CLASS()
