// App.StateToggle: the state shown by colour and/or sprite on the target graphic and by colour on a
// secondary graphic; the selectable's colour transitions tint both.

#include "Scripts/App/Widgets/StateToggle.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
using namespace ZolvaEngine;

// Paints a toggle's on/off state onto its target graphic and an optional secondary graphic, and
// runs the selectable's tint over both. Two colour paths stay separate: PlayEffect sets the
// graphics' own colours from isOn, while DoStateTransition and InstantClearState cross-fade a tint
// through StartColorTween. Overridable steps are called through the _Virtual wrappers, which look
// a method up once and dispatch on the object's class, so a derived class can replace a step
// without its callers changing. The base getter searches for the secondary graphic anew at each
// call, by the two search flags.
kavrin::Method* StateToggleSlot(const char* name, int params)
{
    // Matches by registered name and parameter count: StartColorTween is asked for with 2 because
    // it is registered with (color, instant). Renaming a registration without its slot raises the
    // missing-method error at the first call.
    kavrin::Method* method = kavrin_class_get_method_from_name(App_StateToggle, name, params);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

bool StateToggleIsNone(const void* engineObject) { return UI::UISelectableIsNone(engineObject); }

// Steps through six nested base structs to reach the Component part, so a change in the depth of
// the class chain has to be followed here.
Component* StateToggleSelf(StateToggle* self) { return &self->base.base.base.base.base.base; }
}

void StateToggle_ctor(StateToggle* self)
{
    // The class's own defaults are written before the base constructor runs, as C# orders field
    // initialisers: white while off, opaque black while on.
    self->offColor = Color{1.0f, 1.0f, 1.0f, 1.0f};
    self->onColor = Color{0.0f, 0.0f, 0.0f, 1.0f};
    self->stateMode = kStateToggleColorOnly;
    ToggleBase_ctor(&self->base);
}

Component* StateToggle_FindComponent(StateToggle* self, kavrin::Class* type)
{
    Component* own = StateToggleSelf(self);
    if (self->searchSelf)
        return self->searchChildren ? Component_GetComponentInChildrenOf(own, type) : Component_GetComponentOf(own, type);
    if (!self->searchChildren)
        return nullptr;
    // Only the direct children: the search does not go deeper without searchSelf.
    Transform* transform = Component_get_transform(own);
    const int32_t count = Transform_get_childCount(transform);
    for (int32_t i = 0; i < count; ++i)
    {
        Component* found = Component_GetComponentOf(&Transform_GetChild(transform, i)->base, type);
        if (!StateToggleIsNone(found))
            return found;
    }
    return nullptr;
}

Component* StateToggle_FindComponentOfType(StateToggle* self, kavrin::corlib::TypeObject* type)
{
    if (type == nullptr)
        kavrin_raise_null_reference();
    return StateToggle_FindComponent(self, kavrin_class_from_type(type->_impl));
}

void StateToggle_PlayEffect(StateToggle* self, bool)
{
    UI::Graphic* target = self->base.base.m_TargetGraphic;
    // Without a target the whole effect ends here, so the secondary graphic is not coloured
    // either.
    if (StateToggleIsNone(target))
        return;
    const bool on = self->base.isOn;
    if (self->stateMode != kStateToggleSpriteOnly)
        UI::Graphic_Virtual_set_color(target, on ? self->onColor : self->offColor);
    // Asked before the colour-only return and outside the mode test above, so a class whose follow
    // rule is true gets its secondary colour even in sprite-only mode.
    if (StateToggle_get_SecondaryFollowsState_Virtual(self))
        StateToggle_ApplySecondaryColor_Virtual(self);
    if (self->stateMode == kStateToggleColorOnly)
        return;
    // The cast gives null for a target that is not an Image, such as a text; that target can take
    // the colour but no sprite.
    auto* image = reinterpret_cast<UI::Image*>(kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(target), ZolvaEngine_UI_Image));
    // One missing sprite is accepted: with only onSprite set, switching off hands the empty
    // offSprite to the image. With both missing the image keeps the sprite it has.
    if (image == nullptr || (StateToggleIsNone(self->onSprite) && StateToggleIsNone(self->offSprite)))
        return;
    UI::Image_set_sprite(image, on ? self->onSprite : self->offSprite);
}

bool StateToggle_get_SecondaryFollowsState(StateToggle* self) { return self->stateMode != kStateToggleSpriteOnly; }

void StateToggle_ApplySecondaryColor(StateToggle* self)
{
    UI::Graphic* secondary = StateToggle_get_SecondaryGraphic_Virtual(self);
    if (StateToggleIsNone(secondary))
        return;
    // Only the current state's colour is asked for. Both getters are abstract in this class, so a
    // concrete toggle has to supply them.
    UI::Graphic_Virtual_set_color(secondary, self->base.isOn ? StateToggle_get_OnStateColor_Virtual(self) : StateToggle_get_OffStateColor_Virtual(self));
}

UI::Graphic* StateToggle_get_SecondaryGraphic(StateToggle* self)
{
    // Nothing is cached, so a changed hierarchy is seen at the next call. With both search flags
    // off the result is null and the callers skip the secondary graphic.
    return StateToggle_FindComponentOf<UI::Graphic>(self, ZolvaEngine_UI_Graphic);
}

void StateToggle_StartColorTween(StateToggle* self, Color color, bool instant)
{
    UI::Graphic* target = self->base.base.m_TargetGraphic;
    if (StateToggleIsNone(target))
        return;
    // Instant is a fade of length 0 rather than a separate path; both graphics get the same
    // duration and so finish together.
    const float duration = instant ? 0.0f : self->base.base.m_Colors.m_FadeDuration;
    UI::Graphic_Virtual_CrossFadeColor(target, color, duration, true, true);
    UI::Graphic* secondary = StateToggle_get_SecondaryGraphic_Virtual(self);
    if (!StateToggleIsNone(secondary))
        UI::Graphic_Virtual_CrossFadeColor(secondary, color, duration, true, true);
}

void StateToggle_DoStateTransition(StateToggle* self, UI::SelectionState state, bool instant)
{
    const UI::ColorBlock& colors = self->base.base.m_Colors;
    const Color color = UI::ColorBlock_ColorOfState(colors, state);
    if (!GameObject_get_activeInHierarchy(Component_get_gameObject(StateToggleSelf(self))))
        return;
    // Sprite swaps and animations are not this toggle's: its sprites show the state.
    if (self->base.base.m_Transition != UI::SelectableTransition::ColorTint)
        return;
    // The multiplier scales alpha as well as the colour: {0.5, 0.5, 0.5, 1} with multiplier 2
    // becomes {1, 1, 1, 2}, and no clamping happens here.
    const float m = colors.m_ColorMultiplier;
    StateToggle_StartColorTween_Virtual(self, Color{color.r * m, color.g * m, color.b * m, color.a * m}, instant);
}

void StateToggle_InstantClearState(StateToggle* self)
{
    // Goes through the tween slot so that the secondary graphic returns to white together with the
    // target. For other transitions this class has tinted nothing, so there is nothing to put
    // back.
    if (self->base.base.m_Transition == UI::SelectableTransition::ColorTint)
        StateToggle_StartColorTween_Virtual(self, Color{1.0f, 1.0f, 1.0f, 1.0f}, true);
    UI::Selectable_InstantClearState(&self->base.base);
}

Color StateToggle_get_OffStateColor_Virtual(StateToggle* self)
{
    static kavrin::Method* method = StateToggleSlot("get_OffStateColor", 0);
    return kavrin::CallVirtual<Color>(method, self);
}

Color StateToggle_get_OnStateColor_Virtual(StateToggle* self)
{
    static kavrin::Method* method = StateToggleSlot("get_OnStateColor", 0);
    return kavrin::CallVirtual<Color>(method, self);
}

bool StateToggle_get_SecondaryFollowsState_Virtual(StateToggle* self)
{
    static kavrin::Method* method = StateToggleSlot("get_SecondaryFollowsState", 0);
    return kavrin::CallVirtual<bool>(method, self);
}

void StateToggle_ApplySecondaryColor_Virtual(StateToggle* self)
{
    static kavrin::Method* method = StateToggleSlot("ApplySecondaryColor", 0);
    kavrin::CallVirtual<void>(method, self);
}

UI::Graphic* StateToggle_get_SecondaryGraphic_Virtual(StateToggle* self)
{
    static kavrin::Method* method = StateToggleSlot("get_SecondaryGraphic", 0);
    return kavrin::CallVirtual<UI::Graphic*>(method, self);
}

void StateToggle_StartColorTween_Virtual(StateToggle* self, Color color, bool instant)
{
    static kavrin::Method* method = StateToggleSlot("StartColorTween", 2);
    kavrin::CallVirtual<void>(method, self, color, instant);
}
}

using namespace App;

// The names in these texts are what StateToggleSlot looks up, so they have to stay in step with
// the _Virtual wrappers. FindComponentOfType appears to scripts as FindComponent.
KAVRIN_BEGIN_CLASS(App_StateToggle, StateToggle, kAppScriptAssembly, "public abstract class App.StateToggle : App.ToggleBase")
    KAVRIN_FIELD(offColor, "public")
    KAVRIN_FIELD(onColor, "public")
    KAVRIN_FIELD(offSprite, "public")
    KAVRIN_FIELD(onSprite, "public")
    KAVRIN_FIELD(stateMode, "public")
    KAVRIN_FIELD(searchSelf, "public")
    KAVRIN_FIELD(searchChildren, "public")
    KAVRIN_METHOD(StateToggle_ctor, "protected .ctor()")
    KAVRIN_ABSTRACT("protected abstract ZolvaEngine.Color get_OffStateColor()")
    KAVRIN_ABSTRACT("protected abstract ZolvaEngine.Color get_OnStateColor()")
    KAVRIN_METHOD(StateToggle_get_SecondaryFollowsState, "protected virtual get_SecondaryFollowsState()")
    KAVRIN_METHOD(StateToggle_ApplySecondaryColor, "protected virtual ApplySecondaryColor()")
    KAVRIN_METHOD(StateToggle_get_SecondaryGraphic, "protected virtual get_SecondaryGraphic()")
    KAVRIN_METHOD(StateToggle_StartColorTween, "protected virtual StartColorTween(color, instant)")
    KAVRIN_METHOD(StateToggle_FindComponentOfType, "protected FindComponent(type)")
    KAVRIN_METHOD(StateToggle_PlayEffect, "protected override PlayEffect(instant)")
    KAVRIN_METHOD(StateToggle_DoStateTransition, "protected override DoStateTransition(state, instant)")
    KAVRIN_METHOD(StateToggle_InstantClearState, "protected override InstantClearState()")
KAVRIN_END_CLASS()
