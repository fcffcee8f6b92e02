// App.TextToggle: a toggle whose label shows one of two localised texts, and which lends its target
// graphic's layout sizes to the layout system.

#include "Scripts/App/Widgets/ToggleBase.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/Localizer.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// The target graphic as a layout element; null when there is none or it is none.
kavrin::Object* TextToggleElement(TextToggle* self)
{
    ZolvaEngine::UI::Graphic* target = self->base.base.m_TargetGraphic;
    if (target == nullptr)
        return nullptr;
    // The type test yields null for a graphic that does not implement the layout interface, so
    // callers see the same answer as for a missing graphic.
    return kavrin_object_isinst(&target->base.base.base.base.base.header, ZolvaEngine_UI_ILayoutElement);
}

// The six size getters go through here because they need an element to ask; get_ignoreLayout uses
// the plain form, where null is a valid answer.
kavrin::Object* TextToggleElementOrRaise(TextToggle* self)
{
    kavrin::Object* element = TextToggleElement(self);
    if (element == nullptr)
        kavrin_raise_null_reference();    // the layout system does not read ignored elements
    return element;
}

// The label is the text of a key in the current language: a language switch while the toggle
// shows relabels it (a hidden toggle relabels as it is enabled again).
void TextToggle_OnLanguageChanged(TextToggle* self) { TextToggle_UpdateLabel(self); }

// The selectable's own Start does nothing; the toggle base's is not run.
void TextToggle_Start(TextToggle* self) { TextToggle_UpdateLabel(self); }

// Goes through the virtual call so that an override of PlayEffect runs; in this class that is
// TextToggle_PlayEffect, which relabels the toggle.
void TextToggle_OnToggleChanged(TextToggle* self) { ToggleBase_PlayEffect_Virtual(&self->base, true); }
// A text changes in one step, so the instant flag has no use here. The toggle base's own effect is
// not called.
void TextToggle_PlayEffect(TextToggle* self, bool) { TextToggle_UpdateLabel(self); }

// The element is looked up on each call and no size is kept, so a changed target graphic counts
// from the next query on.
float TextToggle_get_minWidth(TextToggle* self) { return ZolvaEngine::UI::ILayoutElement_get_minWidth(TextToggleElementOrRaise(self)); }
float TextToggle_get_preferredWidth(TextToggle* self)
{
    return ZolvaEngine::UI::ILayoutElement_get_preferredWidth(TextToggleElementOrRaise(self));
}
float TextToggle_get_flexibleWidth(TextToggle* self)
{
    return ZolvaEngine::UI::ILayoutElement_get_flexibleWidth(TextToggleElementOrRaise(self));
}
float TextToggle_get_minHeight(TextToggle* self) { return ZolvaEngine::UI::ILayoutElement_get_minHeight(TextToggleElementOrRaise(self)); }
float TextToggle_get_preferredHeight(TextToggle* self)
{
    return ZolvaEngine::UI::ILayoutElement_get_preferredHeight(TextToggleElementOrRaise(self));
}
float TextToggle_get_flexibleHeight(TextToggle* self)
{
    return ZolvaEngine::UI::ILayoutElement_get_flexibleHeight(TextToggleElementOrRaise(self));
}
// A fixed priority: the target graphic's own is not passed on, unlike its sizes.
int32_t TextToggle_get_layoutPriority(TextToggle*) { return 0; }
// Nothing to compute, as the getters read the target directly. The one empty body is registered
// for both the horizontal and the vertical pass.
void TextToggle_CalculateLayoutInput(TextToggle*) {}
// True exactly when the size getters would raise, which is how the layout system is told to leave
// this toggle out.
bool TextToggle_get_ignoreLayout(TextToggle* self) { return TextToggleElement(self) == nullptr; }
}

void TextToggle_ctor(TextToggle* self) { ToggleBase_ctor(&self->base); }

void TextToggle_OnEnable(TextToggle* self)
{
    ToggleBase_OnEnable(&self->base);
    // The delegate is made on the first enable and kept, so OnDisable removes the very object that
    // was added and later enables allocate none.
    if (self->languageHandler == nullptr)
        self->languageHandler = reinterpret_cast<LanguageChangedHandler*>(
            kavrin_delegate_new(App_LanguageChangedHandler, reinterpret_cast<kavrin::Object*>(self),
                                kavrin_class_get_method_from_name(App_TextToggle, "OnLanguageChanged", 0)));
    Localizer_add_AfterLanguageChanged(self->languageHandler, false);
}

void TextToggle_OnDisable(TextToggle* self)
{
    // Undoes OnEnable in reverse order: the language handler goes first, then the base is
    // disabled. The field keeps its delegate for the next enable, and is null here only if no
    // enable has created one.
    if (self->languageHandler != nullptr)
        Localizer_remove_AfterLanguageChanged(self->languageHandler);
    ToggleBase_OnDisable(&self->base);
}

void TextToggle_UpdateLabel(TextToggle* self)
{
    // The label is optional; without one the toggle simply shows no text.
    if (ZolvaEngine::UI::UISelectableIsNone(self->label))
        return;
    // The key is chosen from isOn and translated on each call, so a toggle change and a language
    // switch share this path. isOn must already hold the new state when this runs. The virtual
    // setter lets a derived text class apply its own handling.
    ZolvaEngine::UI::Text_Virtual_set_text(self->label, Localizer_Translate(self->base.isOn ? self->onKey : self->offKey));
}
}

using namespace App;

// OnEnable finds OnLanguageChanged by its registered name with no parameters, so a rename here
// must be made there as well.
KAVRIN_BEGIN_CLASS(App_TextToggle, TextToggle, kAppScriptAssembly,
                   "public class App.TextToggle : App.ToggleBase, ZolvaEngine.UI.ILayoutElement, ZolvaEngine.UI.ILayoutIgnorer")
    KAVRIN_FIELD(label, "public")
    KAVRIN_FIELD(offKey, "public")
    KAVRIN_FIELD(onKey, "public")
    KAVRIN_FIELD(languageHandler, "[System.NonSerialized] private")
    KAVRIN_METHOD(TextToggle_ctor, "protected .ctor()")
    KAVRIN_METHOD(TextToggle_Start, "protected override Start()")
    KAVRIN_METHOD(TextToggle_OnToggleChanged, "protected override OnToggleChanged()")
    KAVRIN_METHOD(TextToggle_PlayEffect, "protected override PlayEffect(instant)")
    KAVRIN_METHOD(TextToggle_UpdateLabel, "public UpdateLabel()")
    KAVRIN_METHOD(TextToggle_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(TextToggle_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(TextToggle_OnLanguageChanged, "private OnLanguageChanged()")
    KAVRIN_METHOD(TextToggle_get_minWidth, "public virtual get_minWidth()")
    KAVRIN_METHOD(TextToggle_get_preferredWidth, "public virtual get_preferredWidth()")
    KAVRIN_METHOD(TextToggle_get_flexibleWidth, "public virtual get_flexibleWidth()")
    KAVRIN_METHOD(TextToggle_get_minHeight, "public virtual get_minHeight()")
    KAVRIN_METHOD(TextToggle_get_preferredHeight, "public virtual get_preferredHeight()")
    KAVRIN_METHOD(TextToggle_get_flexibleHeight, "public virtual get_flexibleHeight()")
    KAVRIN_METHOD(TextToggle_get_layoutPriority, "public virtual get_layoutPriority()")
    KAVRIN_METHOD(TextToggle_CalculateLayoutInput, "public virtual CalculateLayoutInputHorizontal()")
    KAVRIN_METHOD(TextToggle_CalculateLayoutInput, "public virtual CalculateLayoutInputVertical()")
    KAVRIN_METHOD(TextToggle_get_ignoreLayout, "public virtual get_ignoreLayout()")
KAVRIN_END_CLASS()
