// App.TintButton and its forms: buttons that tint further graphics and ignore two-finger taps.

#include "Scripts/App/Widgets/TintButton.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/UI/Graphic.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

// Carries a button's colour transition through overridable steps: the state change picks and
// scales a colour, the colour tween fades the target graphic, and OnTint hands the same colour to
// the further graphics of each form. Clearing the state enters the same path with white and no
// fade. Calls between these steps are virtual so that overrides take part, while the engine
// button's constructor and click handling are called directly as base bodies. The two forms differ
// in which graphics their OnTint reaches.
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Button);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Text);

namespace App
{
namespace
{
using namespace ZolvaEngine;

KAVRIN_EXTERN(TintButtonTouchCount, "ZolvaEngine.Input::get_touchCount()", int32_t());

// The button's own body of a member the tint button overrides.
template <class... A>
void TintButtonCallBase(kavrin::Method* method, void* self, A... args)
{
    if (method == nullptr)
        kavrin_raise_missing_method("ZolvaEngine.UI.Button member");
    // One slot per argument and a closing null, which also keeps the array from being empty for a
    // call without arguments, such as the constructor's.
    void* slots[sizeof...(A) + 1] = {kavrin::detail::ArgumentSlot(args)..., nullptr};
    const kavrin::ScriptFrame frame(method, false);
    // Runs exactly the given method's body. A virtual call would land in the tint button's
    // override again, and OnPointerClick would call itself without end.
    kavrin_method_get_call(method)(self, slots, nullptr);
}

bool TintButtonIsNone(const void* engineObject) { return UI::UISelectableIsNone(engineObject); }

Component* TintButtonSelf(TintButton* self) { return &self->base.base.base.base.base.base; }

void TintButtonOnTintVirtual(TintButton* self, Color color, bool instant)
{
    // Looked up once and reused. The method found is the abstract declaration, and the virtual
    // call picks the form's override by the object's class.
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_TintButton, "OnTint", 2);
    if (method == nullptr)
        kavrin_raise_missing_method("OnTint");
    kavrin::CallVirtual<void>(method, self, color, instant);
}

void TintButtonStartColorTweenVirtual(TintButton* self, Color color, bool instant)
{
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_TintButton, "StartColorTween", 2);
    if (method == nullptr)
        kavrin_raise_missing_method("StartColorTween");
    kavrin::CallVirtual<void>(method, self, color, instant);
}
}

void TintButton_ctor(TintButton* self)
{
    static kavrin::Method* base = kavrin_class_get_method_from_name(ZolvaEngine_UI_Button, ".ctor", 0);
    TintButtonCallBase(base, &self->base);
}

void TintButton_OnPointerClick(TintButton* self, EventSystems::PointerEventData* eventData)
{
    // A tap while another finger rests on the screen is part of a gesture, not a press.
    if (TintButtonTouchCount() >= 2)
        return;
    static kavrin::Method* base = kavrin_class_get_method_from_name(ZolvaEngine_UI_Button, "OnPointerClick", 1);
    TintButtonCallBase(base, &self->base, eventData);
}

void TintButton_DoStateTransition(TintButton* self, UI::SelectionState state, bool instant)
{
    const UI::ColorBlock& colors = self->base.base.m_Colors;
    const Color color = UI::ColorBlock_ColorOfState(colors, state);
    // A button that is inactive in the hierarchy starts no fade.
    if (!GameObject_get_activeInHierarchy(Component_get_gameObject(TintButtonSelf(self))))
        return;
    // The selectable's own body is not called, so transitions other than the colour tint end here
    // without effect.
    if (self->base.base.m_Transition != UI::SelectableTransition::ColorTint)
        return;
    // The multiplier scales alpha as well: at 0.5, a colour of (1, 0.8, 0.6, 1) becomes (0.5, 0.4,
    // 0.3, 0.5).
    const float m = colors.m_ColorMultiplier;
    TintButtonStartColorTweenVirtual(self, Color{color.r * m, color.g * m, color.b * m, color.a * m}, instant);
}

void TintButton_StartColorTween(TintButton* self, Color color, bool instant)
{
    UI::Graphic* target = self->base.base.m_TargetGraphic;
    // OnTint lies behind this return, so a button without a target graphic does not tint its
    // further graphics either.
    if (TintButtonIsNone(target))
        return;
    UI::Graphic_Virtual_CrossFadeColor(target, color, instant ? 0.0f : self->base.base.m_Colors.m_FadeDuration, true, true);
    TintButtonOnTintVirtual(self, color, instant);
}

void TintButton_InstantClearState(TintButton* self)
{
    // White is passed straight to the tween, so neither the state colours nor the multiplier touch
    // it.
    if (self->base.base.m_Transition == UI::SelectableTransition::ColorTint)
        TintButtonStartColorTweenVirtual(self, Color{1.0f, 1.0f, 1.0f, 1.0f}, true);
    UI::Selectable_InstantClearState(&self->base.base);
}

void MultiTintButton_ctor(MultiTintButton* self) { TintButton_ctor(&self->base); }

void MultiTintButton_OnTint(MultiTintButton* self, Color color, bool instant)
{
    // The same rule as in StartColorTween, so the extra graphics fade in step with the target.
    const float duration = instant ? 0.0f : self->base.base.base.m_Colors.m_FadeDuration;
    // A null list is allowed, and empty entries are skipped without ending the loop.
    for (int32_t i = 0; self->extraGraphics != nullptr && i < kavrin::list_detail::GetCount(self->extraGraphics); ++i)
        if (UI::Graphic* graphic = kavrin::list_detail::GetItem(self->extraGraphics, i); !TintButtonIsNone(graphic))
            UI::Graphic_Virtual_CrossFadeColor(graphic, color, duration, true, true);
}

void LabelTintButton_ctor(LabelTintButton* self)
{
    self->searchSelf = true;
    self->searchChildren = true;
    TintButton_ctor(&self->base);
}

UI::Text* LabelTintButton_FindLabel(LabelTintButton* self)
{
    Component* own = TintButtonSelf(&self->base);
    if (self->searchSelf)
    {
        Component* found = self->searchChildren ? Component_GetComponentInChildrenOf(own, ZolvaEngine_UI_Text) : Component_GetComponentOf(own, ZolvaEngine_UI_Text);
        // Turns whatever the engine counts as none into a plain null, so that OnTint can test the
        // pointer alone.
        return TintButtonIsNone(found) ? nullptr : reinterpret_cast<UI::Text*>(found);
    }
    // With both searches off there is no label, and OnTint tints nothing further.
    if (!self->searchChildren)
        return nullptr;
    Transform* transform = Component_get_transform(own);
    // Looks at direct children only, in order, and the first text wins; a text on a grandchild is
    // not found this way.
    for (int32_t i = 0; i < Transform_get_childCount(transform); ++i)
    {
        Component* found = Component_GetComponentOf(&Transform_GetChild(transform, i)->base, ZolvaEngine_UI_Text);
        if (!TintButtonIsNone(found))
            return reinterpret_cast<UI::Text*>(found);
    }
    return nullptr;
}

void LabelTintButton_OnTint(LabelTintButton* self, Color color, bool instant)
{
    // The label is searched for on every tint and not kept, so one that is added or replaced later
    // is picked up by the next transition.
    if (UI::Text* label = LabelTintButton_FindLabel(self))
        UI::Graphic_Virtual_CrossFadeColor(reinterpret_cast<UI::Graphic*>(label), color, instant ? 0.0f : self->base.base.base.m_Colors.m_FadeDuration, true, true);
}
}

using namespace App;

// OnTint and StartColorTween are looked up by these names with two parameters, so the entries and
// the lookups must change together.
KAVRIN_BEGIN_CLASS(App_TintButton, TintButton, kAppScriptAssembly, "public abstract class App.TintButton : ZolvaEngine.UI.Button")
    KAVRIN_METHOD(TintButton_ctor, "protected .ctor()")
    KAVRIN_ABSTRACT("protected abstract void OnTint(ZolvaEngine.Color color, bool instant)")
    KAVRIN_METHOD(TintButton_OnPointerClick, "public override OnPointerClick(eventData)")
    KAVRIN_METHOD(TintButton_DoStateTransition, "protected override DoStateTransition(state, instant)")
    KAVRIN_METHOD(TintButton_StartColorTween, "protected virtual StartColorTween(color, instant)")
    KAVRIN_METHOD(TintButton_InstantClearState, "protected override InstantClearState()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_MultiTintButton, MultiTintButton, kAppScriptAssembly, "public class App.MultiTintButton : App.TintButton")
    KAVRIN_FIELD(extraGraphics, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(MultiTintButton_ctor, "public .ctor()")
    KAVRIN_METHOD(MultiTintButton_OnTint, "protected override OnTint(color, instant)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_LabelTintButton, LabelTintButton, kAppScriptAssembly, "public class App.LabelTintButton : App.TintButton")
    KAVRIN_FIELD(searchSelf, "public")
    KAVRIN_FIELD(searchChildren, "public")
    KAVRIN_METHOD(LabelTintButton_ctor, "public .ctor()")
    KAVRIN_METHOD(LabelTintButton_FindLabel, "public FindLabel()")
    KAVRIN_METHOD(LabelTintButton_OnTint, "protected override OnTint(color, instant)")
KAVRIN_END_CLASS()
