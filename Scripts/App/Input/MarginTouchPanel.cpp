// App.MarginTouchPanel: a dragged panel with fixed margins.

#include "Scripts/App/Input/MarginTouchPanel.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Backs the touch panel with four margins stored in its own object and registers it with the
// Kavrin runtime. The getters are registered as protected overrides, so code that knows the panel
// only as a TouchOwner still gets these values through virtual dispatch. The constructor runs the
// base constructor and sets no margin itself.
void MarginTouchPanel_ctor(MarginTouchPanel* self) { TouchOwner_ctor(&self->base); }
float MarginTouchPanel_get_RightMargin(MarginTouchPanel* self) { return self->rightMargin; }
float MarginTouchPanel_get_LeftMargin(MarginTouchPanel* self) { return self->leftMargin; }
float MarginTouchPanel_get_TopMargin(MarginTouchPanel* self) { return self->topMargin; }
float MarginTouchPanel_get_BottomMargin(MarginTouchPanel* self) { return self->bottomMargin; }
}
}

using namespace App;

// The margins are private yet marked SerializeField, so the engine's serialization can fill them
// in without a public setter.
KAVRIN_BEGIN_CLASS(App_MarginTouchPanel, MarginTouchPanel, kAppScriptAssembly, "public class App.MarginTouchPanel : App.TouchOwner")
    KAVRIN_FIELD(rightMargin, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(leftMargin, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(topMargin, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(bottomMargin, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(MarginTouchPanel_ctor, "public .ctor()")
    KAVRIN_METHOD(MarginTouchPanel_get_RightMargin, "protected override get_RightMargin()")
    KAVRIN_METHOD(MarginTouchPanel_get_LeftMargin, "protected override get_LeftMargin()")
    KAVRIN_METHOD(MarginTouchPanel_get_TopMargin, "protected override get_TopMargin()")
    KAVRIN_METHOD(MarginTouchPanel_get_BottomMargin, "protected override get_BottomMargin()")
KAVRIN_END_CLASS()
