// App.TabbedScreen: a screen with alternative panels, one of them current.

#include "Scripts/App/Screens/UiScreen.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Screens/TransitionAnimator.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Brings the panels that are not current into the screen's transition. While such a panel is still
// active the screen does not count as instant, and the curves of these panels are added to the
// clip ahead of the base screen's own. Both overrides leave the current panel out by its index,
// then hand over to the base class.
bool TabbedPanelActive(TransitionAnimator* panel)
{
    return panel != nullptr && ZolvaEngine::Object_op_Implicit(&panel->base.base.base.base.base) &&
           ZolvaEngine::GameObject_get_activeInHierarchy(ZolvaEngine::Component_get_gameObject(&panel->base.base.base.base));
}
}

void TabbedScreen_ctor(TabbedScreen* self) { AnimatedScreen_ctor(&self->base); }
int32_t TabbedScreen_get_Current(TabbedScreen* self) { return self->current; }
// Stores the index alone: no range check, and no panel is shown or hidden.
void TabbedScreen_set_Current(TabbedScreen* self, int32_t value) { self->current = value; }

bool TabbedScreen_IsInstant(TabbedScreen* self)
{
    // With current 1 of three panels, 0 and 2 are examined. At -1 no index matches, so all three
    // are; below -1 the panels are skipped and the base class decides.
    if (self->current >= -1 && self->panels != nullptr)
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(self->panels); ++i)
            if (i != self->current && TabbedPanelActive(kavrin::list_detail::GetItem(self->panels, i)))
                return false;
    return AnimatedScreen_IsInstant(&self->base);
}

void TabbedScreen_AddTransitionCurves(TabbedScreen* self, ZolvaEngine::AnimationClip* clip, bool incoming, bool otherInstant)
{
    // Same index rule as IsInstant, but without its activity test: inactive panels get curves too.
    if (self->current >= -1 && self->panels != nullptr)
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(self->panels); ++i)
            if (i != self->current)
                AnimatedScreen_AddAnimatorCurves(&self->base, kavrin::list_detail::GetItem(self->panels, i), clip, incoming, otherInstant);
    AnimatedScreen_AddTransitionCurves(&self->base, clip, incoming, otherInstant);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_TabbedScreen, TabbedScreen, kAppScriptAssembly, "public class App.TabbedScreen : App.AnimatedScreen")
    KAVRIN_FIELD(current, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(panels, "[ZolvaEngine.SerializeField] private System.Collections.Generic.List`1<App.TransitionAnimator>")
    KAVRIN_METHOD(TabbedScreen_ctor, "public .ctor()")
    KAVRIN_METHOD(TabbedScreen_get_Current, "public get_Current()")
    KAVRIN_METHOD(TabbedScreen_set_Current, "public set_Current(value)")
    KAVRIN_METHOD(TabbedScreen_IsInstant, "public override IsInstant()")
    KAVRIN_METHOD(TabbedScreen_AddTransitionCurves, "public override AddTransitionCurves(clip, incoming, otherInstant)")
KAVRIN_END_CLASS()
