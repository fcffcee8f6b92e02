// App.AnimatedScreen: a screen whose transition is the curves of its animators.

#include "Scripts/App/Screens/UiScreen.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/App/Screens/TransitionAnimator.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
// The base constructor runs first, then sequential is switched on as the default; the other fields
// are not touched here.
void AnimatedScreen_ctor(AnimatedScreen* self)
{
    UiScreen_ctor(&self->base);
    self->sequential = true;
}

bool AnimatedScreen_get_Sequential(AnimatedScreen* self) { return self->sequential; }
bool AnimatedScreen_get_KeepShownWhenHidden(AnimatedScreen* self) { return self->keepShownWhenHidden; }

// A screen is instant when it has no list, an empty list, or only animators that decline to
// animate. One willing animator is enough to make it false.
bool AnimatedScreen_IsInstant(AnimatedScreen* self)
{
    if (self->animators == nullptr)
        return true;
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(self->animators); ++i)
        if (TransitionAnimator_CallShouldAnimate(kavrin::list_detail::GetItem(self->animators, i)))
            return false;
    return true;
}

// Applies the same test as AnimatedScreen_IsInstant, so an instant screen adds no curves to the
// clip, and each animator that keeps a screen from being instant gets to add its own.
void AnimatedScreen_AddAnimatorCurves(AnimatedScreen* self, TransitionAnimator* animator, ZolvaEngine::AnimationClip* clip, bool incoming,
                                      bool otherInstant)
{
    if (!TransitionAnimator_CallShouldAnimate(animator))
        return;
    // The path comes from the animator's own transform, because all animators of the screen write
    // into one clip and their curves are told apart by path.
    kavrin::String* path = UiScreen_GetAnimationPath(ZolvaEngine::Component_get_transform(&animator->base.base.base.base));
    // Against an instant screen there is nothing to wait for: the whole timeline is this one's.
    const bool sequential = otherInstant ? false : UiScreen_CallSequential(&self->base);
    TransitionAnimator_CallAddCurves(animator, clip, path, incoming, sequential);
}

// Hands the same clip to each animator in list order. Without a list the clip is left as it is,
// which agrees with IsInstant reporting true.
void AnimatedScreen_AddTransitionCurves(AnimatedScreen* self, ZolvaEngine::AnimationClip* clip, bool incoming, bool otherInstant)
{
    if (self->animators == nullptr)
        return;
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(self->animators); ++i)
        AnimatedScreen_AddAnimatorCurves(self, kavrin::list_detail::GetItem(self->animators, i), clip, incoming, otherInstant);
}

// Plays nothing itself: it only asks the switcher to show or hide this screen. Without a live
// switcher the request is dropped after an error line that carries this screen as its context, and
// the screen stays as it was.
void AnimatedScreen_Show(AnimatedScreen* self, bool show)
{
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    if (!ScreenSwitcher_IsAlive(switcher))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, kScreenSwitcherMissingLine, &self->base.base.base.base.base.base);
        return;
    }
    ScreenSwitcher_SetScreenShown(switcher, &self->base, show);
}
}

using namespace App;

// Provides the list type that the `animators` field below is declared with.
KAVRIN_LIST_INSTANCE(List_AppTransitionAnimator, App::TransitionAnimator*, "App.TransitionAnimator", kAppScriptAssembly)

KAVRIN_BEGIN_CLASS(App_AnimatedScreen, AnimatedScreen, kAppScriptAssembly, "public class App.AnimatedScreen : App.UiScreen")
    KAVRIN_FIELD(sequential, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(keepShownWhenHidden, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(animators, "[ZolvaEngine.SerializeField] protected System.Collections.Generic.List`1<App.TransitionAnimator>")
    KAVRIN_METHOD(AnimatedScreen_ctor, "public .ctor()")
    KAVRIN_METHOD(AnimatedScreen_get_Sequential, "public override get_Sequential()")
    KAVRIN_METHOD(AnimatedScreen_get_KeepShownWhenHidden, "public override get_KeepShownWhenHidden()")
    KAVRIN_METHOD(AnimatedScreen_IsInstant, "public override IsInstant()")
    KAVRIN_METHOD(AnimatedScreen_AddTransitionCurves, "public override AddTransitionCurves(clip, incoming, otherInstant)")
    KAVRIN_METHOD(AnimatedScreen_Show, "public Show(show)")
KAVRIN_END_CLASS()
