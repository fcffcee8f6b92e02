// App.ActiveStateToggle: state tints with a colour of its own for disabled and on.

#include "Scripts/App/Widgets/ActiveStateToggle.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/UI/Graphic.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Tints a toggle's target graphic according to its selection state, with a separate colour for
// disabled and on that starts as white. PlayEffect lets the base class play its effect, works out
// the state and hands it to DoStateTransition. That method gets the colour from StateColor,
// applies the block's multiplier and starts the cross-fade on the graphic.
void ActiveStateToggle_ctor(ActiveStateToggle* self)
{
    self->disabledOnColor = {1, 1, 1, 1};    // before the base constructor, as a field initialiser
    ToggleOverride_ctor(&self->base);
}

ZolvaEngine::Component* ActiveStateToggleSelf(ActiveStateToggle* self) { return &self->base.base.base.base.base.base.base; }
}

// The case numbers must stay in step with SelectionState, whose value the caller casts to an
// integer. The on flag matters only for state 3: on gives disabledOnColor, off gives the block's
// disabled colour.
ZolvaEngine::Color ActiveStateToggle_StateColor(const ZolvaEngine::UI::ColorBlock& colors, int32_t state, bool isOn,
                                                ZolvaEngine::Color disabledOnColor)
{
    switch (state)
    {
    case 0:
        return colors.m_NormalColor;
    case 1:
        return colors.m_HighlightedColor;
    case 2:
        return colors.m_PressedColor;
    case 3:
        return isOn ? disabledOnColor : colors.m_DisabledColor;
    default:
        return {0, 0, 0, 1};
    }
}

void ActiveStateToggle_DoStateTransition(ActiveStateToggle* self, ZolvaEngine::UI::SelectionState state, bool instant)
{
    ZolvaEngine::UI::Selectable* selectable = &self->base.base.base;
    const ZolvaEngine::UI::ColorBlock colors = ZolvaEngine::UI::Selectable_get_colors(selectable);
    const ZolvaEngine::Color color =
        ActiveStateToggle_StateColor(colors, static_cast<int32_t>(state), ToggleBase_get_isOn(&self->base.base), self->disabledOnColor);
    // No fade is started on an object that is inactive in the hierarchy.
    if (!ZolvaEngine::GameObject_get_activeInHierarchy(ZolvaEngine::Component_get_gameObject(ActiveStateToggleSelf(self))))
        return;
    ZolvaEngine::UI::Graphic* target = selectable->m_TargetGraphic;
    // A toggle may have no target graphic, and then there is nothing to tint.
    if (ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(target), nullptr))
        return;
    // The multiplier scales alpha along with the colour: a multiplier of 2 turns an alpha of 0.5
    // into 1. Nothing is clamped here.
    const float m = colors.m_ColorMultiplier;
    ZolvaEngine::UI::Graphic_Virtual_CrossFadeColor(target, {color.r * m, color.g * m, color.b * m, color.a * m},
                                                    instant ? 0.0f : colors.m_FadeDuration, true, true);
}

void ActiveStateToggle_PlayEffect(ActiveStateToggle* self, bool instant)
{
    // The base effect runs first, so the tint requested below is the later of the two.
    ToggleOverride_PlayEffect(&self->base, instant);
    ZolvaEngine::UI::Selectable* selectable = &self->base.base.base;
    const bool active = ZolvaEngine::Behaviour_get_enabled(reinterpret_cast<ZolvaEngine::Behaviour*>(selectable)) &&
                        ZolvaEngine::GameObject_get_activeInHierarchy(ZolvaEngine::Component_get_gameObject(ActiveStateToggleSelf(self)));
    // Disabled is chosen directly when the component is enabled, its object is active and it is
    // not interactable. In the other cases the selectable's own current state is used; with an
    // inactive object the transition then returns without fading.
    const ZolvaEngine::UI::SelectionState state = active && !ZolvaEngine::UI::Selectable_IsInteractable(selectable)
                                                      ? ZolvaEngine::UI::SelectionState::Disabled
                                                      : ZolvaEngine::UI::Selectable_get_currentSelectionState(selectable);
    ActiveStateToggle_DoStateTransition(self, state, instant);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_ActiveStateToggle, ActiveStateToggle, kAppScriptAssembly, "public class App.ActiveStateToggle : App.ToggleOverride")
    KAVRIN_FIELD(disabledOnColor, "public")
    KAVRIN_METHOD(ActiveStateToggle_ctor, "public .ctor()")
    KAVRIN_METHOD(ActiveStateToggle_DoStateTransition, "protected override DoStateTransition(state, instant)")
    KAVRIN_METHOD(ActiveStateToggle_PlayEffect, "protected override PlayEffect(instant)")
KAVRIN_END_CLASS()
