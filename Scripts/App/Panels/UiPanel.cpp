// App.UiPanel and App.TweenFactory: the animated panel base and its transition curves.

#include "Scripts/App/Panels/UiPanel.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/Engine/CoreModule/AnimationCurve.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Gives animated panels their base behaviour and builds the straight two-key curves of their
// transitions. The base panel answers from its game object's active state and adds no curves,
// while the Call functions test that a panel is alive and then dispatch to its class's own
// version. A curve is made in two steps: key times and values are worked out first, then handed to
// the engine through this binding.
KAVRIN_EXTERN(UiPanelCreateCurve, "ZolvaEngine.AnimationCurve::Internal_Create(ZolvaEngine.Keyframe[])", intptr_t(kavrin::ArrayOf<ZolvaEngine::Keyframe>*));

bool UiPanelAlive(UiPanel* panel)
{
    return panel != nullptr && ZolvaEngine::Object_op_Implicit(&panel->base.base.base.base);
}
}

void UiPanel_ctor(UiPanel*) {}

bool UiPanel_IsShown(UiPanel* self)
{
    if (!UiPanelAlive(self))
        return false;
    return ZolvaEngine::GameObject_get_activeInHierarchy(ZolvaEngine::Component_get_gameObject(&self->base.base.base));
}

void UiPanel_AddCurves(UiPanel*, ZolvaEngine::AnimationClip*, kavrin::String*, bool, bool) {}

bool UiPanel_CallIsShown(UiPanel* panel)
{
    if (!UiPanelAlive(panel))
        return false;
    // Looked up on the first call with a live panel and then kept; the name and argument count
    // must match the virtual registered below.
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_UiPanel, "IsShown", 0);
    return kavrin::CallVirtual<bool>(method, panel);
}

void UiPanel_CallAddCurves(UiPanel* panel, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool reverse, bool half)
{
    if (!UiPanelAlive(panel))
        return;
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_UiPanel, "AddCurves", 4);
    kavrin::CallVirtual<void>(method, panel, clip, path, reverse, half);
}

TweenKeys TweenFactory_Keys(bool reverse, bool half, float from, float to)
{
    // Swapping the ends here spares both returns below from doing it. With from 0 and to 1, a
    // forward half tween runs from 0 at 0 to 1 at 0.375, a reversed one from 1 at 0.375 to 0 at
    // 0.75.
    const float startValue = reverse ? to : from;
    const float endValue = reverse ? from : to;
    if (!half)
        return {0.0f, startValue, kTweenLength, endValue};
    return reverse ? TweenKeys{kTweenHalf, startValue, kTweenLength, endValue} : TweenKeys{0.0f, startValue, kTweenHalf, endValue};
}

ZolvaEngine::AnimationCurve* TweenFactory_Create(bool reverse, bool half, float from, float to)
{
    const TweenKeys keys = TweenFactory_Keys(reverse, half, from, to);
    // Both keys get the slope of the straight line between them, which keeps the curve linear.
    // Going 0 to 1 takes about 1.33 over the full length and 2.67 over a half. The two times
    // differ in each case, so the divisor is not zero.
    const float slope = (keys.endValue - keys.startValue) / (keys.endTime - keys.startTime);
    auto* array = static_cast<kavrin::ArrayOf<ZolvaEngine::Keyframe>*>(kavrin_array_new(ZolvaEngine_Keyframe, 2));
    (*array)[0] = ZolvaEngine::Keyframe{keys.startTime, keys.startValue, slope, slope, 0, 1.0f / 3.0f, 1.0f / 3.0f};
    (*array)[1] = ZolvaEngine::Keyframe{keys.endTime, keys.endValue, slope, slope, 0, 1.0f / 3.0f, 1.0f / 3.0f};
    auto* curve = reinterpret_cast<ZolvaEngine::AnimationCurve*>(kavrin_object_new(ZolvaEngine_AnimationCurve));
    curve->m_Ptr = UiPanelCreateCurve(array);
    return curve;
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_UiPanel, UiPanel, kAppScriptAssembly, "public class App.UiPanel : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(UiPanel_ctor, "public .ctor()")
    KAVRIN_METHOD(UiPanel_IsShown, "public virtual IsShown()")
    KAVRIN_METHOD(UiPanel_AddCurves, "public virtual AddCurves(clip, path, reverse, half)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_TweenFactory, TweenFactory, kAppScriptAssembly, "public class App.TweenFactory")
    KAVRIN_METHOD(TweenFactory_Create, "public static Create(reverse, half, from, to)")
KAVRIN_END_CLASS()
