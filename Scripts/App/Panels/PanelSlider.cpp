// App.PanelSlider: a bottom panel of the switcher with its shown and hidden places.

#include "Scripts/App/Panels/PanelSlider.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Screens/TransitionAnimator.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace App
{
namespace
{
// Keeps a bottom panel's shown flag, its slide and its screen object in step, and answers the two
// heights the panel moves between. SetShown stores the flag, copies it into the slide and then
// passes it on to the screen. AddTransitionCurves switches the slide around the base screen's
// curves and leaves the flag as it was. The height queries store nothing.
ZolvaEngine::Component* SliderComponent(PanelSlider* self) { return &self->base.base.base.base.base.base; }

// The panel's own rectangle; a panel placed on a plain transform has none to measure.
ZolvaEngine::RectTransform* SliderRect(PanelSlider* self)
{
    ZolvaEngine::Transform* transform = ZolvaEngine::Component_get_transform(SliderComponent(self));
    // The type test has to precede the cast below, which checks nothing itself. Raising here means
    // callers never receive null.
    if (transform == nullptr || kavrin_object_isinst(&transform->base.base.header, ZolvaEngine_RectTransform) == nullptr)
        kavrin_raise_null_reference();
    return reinterpret_cast<ZolvaEngine::RectTransform*>(transform);
}

void SliderSetSlide(PanelSlider* self, bool on)
{
    // A slide that has been destroyed is passed over in the same way as one that was never
    // assigned.
    if (self->slider != nullptr && ZolvaEngine::Object_op_Implicit(&reinterpret_cast<ZolvaEngine::Component*>(self->slider)->base))
        SwitchableSlideAnimator_set_Enabled(self->slider, on);
}
}

void PanelSlider_ctor(PanelSlider* self)
{
    AnimatedScreen_ctor(&self->base);
    // A new panel counts as shown, so a first SetShown(true) logs nothing and a first
    // SetShown(false) logs a change.
    self->isShown = true;
}

void PanelSlider_SetShown(PanelSlider* self, bool show)
{
    // Guards only the flag and the log line. The steps after it run on repeated calls too, which
    // brings a slide or object that has drifted back in line with the flag.
    if (show != self->isShown)
    {
        self->isShown = show;
        const std::string line = std::string(kPanelSliderLogPrefix) + ZolvaEngine::ScriptText(ZolvaEngine::Object_get_name(&SliderComponent(self)->base)) +
                                 (show ? " shown" : " hidden");
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, line.c_str(), nullptr);
    }
    // Done ahead of the visibility test, so the slide follows the flag even when the object is
    // left alone.
    SliderSetSlide(self, show);
    // A panel whose parent is out of sight needs no hiding: switching it off there would keep it
    // from waking when its parent comes (the parent's own screen shows it then).
    ZolvaEngine::GameObject* gameObject = ZolvaEngine::Component_get_gameObject(SliderComponent(self));
    if (show || ZolvaEngine::GameObject_get_activeInHierarchy(gameObject))
        UiScreen_SetShown(&self->base.base, show);
}

void PanelSlider_AddTransitionCurves(PanelSlider* self, ZolvaEngine::AnimationClip* clip, bool incoming, bool otherInstant)
{
    if (incoming)
        SliderSetSlide(self, true);
    AnimatedScreen_AddTransitionCurves(&self->base, clip, incoming, otherInstant);
    // Only after the base has written its curves; switched off sooner, the slide would be missing
    // from the very transition that takes the panel away.
    if (!incoming)
        SliderSetSlide(self, false);
}

bool PanelSlider_get_IsShown(PanelSlider* self) { return self->isShown; }

float PanelSlider_GetShownHeight(PanelSlider* self, float) { return self->shownHeight; }

float PanelSlider_GetHiddenHeight(PanelSlider* self, float)
{
    ZolvaEngine::RectTransform* rect = SliderRect(self);
    const float height = ZolvaEngine::RectTransform_get_rect(rect).m_Height;
    // The pivot's y runs from 0 at the bottom edge to 1 at the top, so the top edge lies height *
    // (1 - y) above the pivot. A height of 200 gives -100 with the pivot at 0.5 and -200 with it
    // at 0.
    return -height * (1.0f - ZolvaEngine::RectTransform_get_pivot(rect).y);
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_PanelSlider, PanelSlider, kAppScriptAssembly, "public class App.PanelSlider : App.AnimatedScreen")
    KAVRIN_FIELD(shownHeight, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(isShown, "protected")
    KAVRIN_FIELD(slider, "[ZolvaEngine.SerializeField] protected App.SwitchableSlideAnimator")
    KAVRIN_METHOD(PanelSlider_ctor, "public .ctor()")
    KAVRIN_METHOD(PanelSlider_SetShown, "public override SetShown(show)")
    KAVRIN_METHOD(PanelSlider_AddTransitionCurves, "public override AddTransitionCurves(clip, incoming, otherInstant)")
    KAVRIN_METHOD(PanelSlider_get_IsShown, "public get_IsShown()")
    KAVRIN_METHOD(PanelSlider_GetShownHeight, "public virtual GetShownHeight(y)")
    KAVRIN_METHOD(PanelSlider_GetHiddenHeight, "public virtual GetHiddenHeight(y)")
KAVRIN_END_CLASS()
