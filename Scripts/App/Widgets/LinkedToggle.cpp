// App.LinkedToggle: a state toggle in the target's two colours that carries two object references
// for the screen that owns it; it does nothing with them itself.

#include "Scripts/App/Widgets/StateToggle.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Supplies the base toggle's two state colours from the colours stored in its own base part, and
// keeps two object references behind plain accessors. The two colour functions are registered as
// overrides of get_OffStateColor and get_OnStateColor, so the base's virtual getters land here.
// Nothing is cached, so a colour changed in the base part is what the next call returns.
ZolvaEngine::Color LinkedToggleOff(LinkedToggle* self) { return self->base.offColor; }
ZolvaEngine::Color LinkedToggleOn(LinkedToggle* self) { return self->base.onColor; }
}

// Constructs the base part alone; the two references are left as they are, so nothing here
// replaces values they already hold.
void LinkedToggle_ctor(LinkedToggle* self) { StateToggle_ctor(&self->base); }
ZolvaEngine::GameObject* LinkedToggle_get_firstTarget(LinkedToggle* self) { return self->firstTarget; }
// Stores the reference as given, null included, and tells nobody about the change.
void LinkedToggle_set_firstTarget(LinkedToggle* self, ZolvaEngine::GameObject* value) { self->firstTarget = value; }
ZolvaEngine::GameObject* LinkedToggle_get_secondTarget(LinkedToggle* self) { return self->secondTarget; }
void LinkedToggle_set_secondTarget(LinkedToggle* self, ZolvaEngine::GameObject* value) { self->secondTarget = value; }
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_LinkedToggle, LinkedToggle, kAppScriptAssembly, "public class App.LinkedToggle : App.StateToggle")
    KAVRIN_FIELD(firstTarget, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(secondTarget, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(LinkedToggle_ctor, "protected .ctor()")
    KAVRIN_METHOD(LinkedToggleOff, "protected override get_OffStateColor()")
    KAVRIN_METHOD(LinkedToggleOn, "protected override get_OnStateColor()")
    KAVRIN_METHOD(LinkedToggle_get_firstTarget, "public get_firstTarget()")
    KAVRIN_METHOD(LinkedToggle_set_firstTarget, "public set_firstTarget(value)")
    KAVRIN_METHOD(LinkedToggle_get_secondTarget, "public get_secondTarget()")
    KAVRIN_METHOD(LinkedToggle_set_secondTarget, "public set_secondTarget(value)")
KAVRIN_END_CLASS()
