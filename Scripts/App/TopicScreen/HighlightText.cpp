// App.HighlightText: the highlighted label of a list entry.

#include "Scripts/App/TopicScreen/HighlightText.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/TopicScreen/TopicNavigator.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"


namespace App
{
namespace
{
// Saves the colour a label has when it wakes and later switches the label between that colour and
// a highlight colour. SetHighlighted asks for the highlight through the virtual call, so a
// subclass can change the colour without touching the switching. Awake must run before the first
// switch back, since savedColour is what that switch restores.
ZolvaEngine::UI::Text* HighlightWidget(HighlightText* self) { return &self->base.base; }
ZolvaEngine::UI::Graphic* HighlightGraphic(HighlightText* self) { return reinterpret_cast<ZolvaEngine::UI::Graphic*>(self); }
}

void HighlightText_SetFontStyle(ZolvaEngine::UI::Text* text, ZolvaEngine::FontStyle style)
{
    // The widget's property, through its script member (its C++ accessors are the widget's own).
    static kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_UI_Text, "set_fontStyle", 1);
    kavrin::CallVirtual<void>(method, text, style);
}

void HighlightText_Awake(HighlightText* self)
{
    // The base wakes first, so the colour saved next is the one left after the base's own set-up.
    LocalizedText_Awake(&self->base);
    self->savedColour = ZolvaEngine::UI::Graphic_Virtual_get_color(HighlightGraphic(self));
}

ZolvaEngine::Color HighlightText_HighlightColor(HighlightText*)
{
    TopicNavigator* navigator = TopicNavigator_get_Instance();
    if (navigator == nullptr)
        kavrin_raise_null_reference();
    return TopicNavigator_get_Color(navigator);
}

ZolvaEngine::Color HighlightText_Virtual_HighlightColor(HighlightText* self)
{
    // The lookup is done once, but the call is dispatched on the object's own class, so an
    // override answers here.
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_HighlightText, "HighlightColor", 0);
    return kavrin::CallVirtual<ZolvaEngine::Color>(method, self);
}

void HighlightText_SetHighlighted(HighlightText* self, bool on)
{
    // Where bold is not allowed the font style is left alone in both directions; ClearBold resets
    // it without asking.
    if (Localizer_get_BoldAllowed())
        HighlightText_SetFontStyle(HighlightWidget(self), on ? ZolvaEngine::FontStyle::Bold : ZolvaEngine::FontStyle::Normal);
    // The navigator is needed only for switching on; switching off uses the saved colour and works
    // without one.
    ZolvaEngine::UI::Graphic_Virtual_set_color(HighlightGraphic(self), on ? HighlightText_Virtual_HighlightColor(self) : self->savedColour);
}

void HighlightText_ClearBold(HighlightText* self) { HighlightText_SetFontStyle(HighlightWidget(self), ZolvaEngine::FontStyle::Normal); }
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_HighlightText, HighlightText, kAppScriptAssembly, "public class App.HighlightText : App.LocalizedText")
    KAVRIN_FIELD(savedColour, "private")
    KAVRIN_METHOD(HighlightText_Awake, "protected override Awake()")
    KAVRIN_METHOD(HighlightText_HighlightColor, "public virtual HighlightColor()")
    KAVRIN_METHOD(HighlightText_SetHighlighted, "public SetHighlighted(on)")
    KAVRIN_METHOD(HighlightText_ClearBold, "public ClearBold()")
KAVRIN_END_CLASS()
