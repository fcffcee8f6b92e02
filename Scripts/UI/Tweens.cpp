// ZolvaEngine.UI.CoroutineTween: colour and float tweens (value records copied into their
// coroutine) and the runner that steps one of them per frame on a coroutine of its container.

#include "Scripts/UI/UI.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"

namespace ZolvaEngine
{
namespace UI
{
namespace CoroutineTween
{
namespace
{
// Both clocks are read once per step by TweenSteps, which picks one through the tween's
// m_IgnoreTimeScale.
KAVRIN_EXTERN(Tween_get_deltaTime, "ZolvaEngine.Time::get_deltaTime()", float());
KAVRIN_EXTERN(Tween_get_unscaledDeltaTime, "ZolvaEngine.Time::get_unscaledDeltaTime()", float());

// Stops a coroutine by its enumerator object, so the caller has to keep the very pointer it passed
// to MonoBehaviour_StartCoroutine; TweenRunner keeps it in m_Tween.
KAVRIN_EXTERN(Tween_StopCoroutineFromEnumerator, "ZolvaEngine.MonoBehaviour::StopCoroutineFromEnumeratorManaged(System.Collections.IEnumerator)",
              void(MonoBehaviour*, kavrin::IEnumerator*));

// These overloads let the templates TweenSteps and TweenRunner_StartTween call the right function
// for the record type. A further tween type needs its own pair.
bool TweenValidTarget(ColorTween* tween) { return ColorTween_ValidTarget(tween); }
bool TweenValidTarget(FloatTween* tween) { return FloatTween_ValidTarget(tween); }
void TweenValueOf(ColorTween* tween, float percentage) { ColorTween_TweenValue(tween, percentage); }
void TweenValueOf(FloatTween* tween, float percentage) { FloatTween_TweenValue(tween, percentage); }

// Limits a value to 0..1: -0.2 gives 0, 1.2 gives 1. NaN fails both comparisons and is returned
// unchanged.
float TweenClamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

// Clears the argument array of the one-argument event, then initialises the event base beneath it.
// AddOnChangedCallback runs this before it adds the first listener.
void ColorTweenCallback_ctor(ColorTweenCallback* self)
{
    self->base.m_ArgumentArray = nullptr;
    Events::ZolvaEventBase_Init(&self->base.base);
}

void FloatTweenCallback_ctor(FloatTweenCallback* self)
{
    self->base.m_ArgumentArray = nullptr;
    Events::ZolvaEventBase_Init(&self->base.base);
}

// The accessors are plain loads and stores without range checks, so a zero or negative duration is
// accepted here and dealt with by TweenSteps. Setting a value on a record after it was given to
// StartTween does not reach the running tween, which steps its own copy.
Color ColorTween_get_startColor(ColorTween* self) { return self->m_StartColor; }
void ColorTween_set_startColor(ColorTween* self, Color value) { self->m_StartColor = value; }
Color ColorTween_get_targetColor(ColorTween* self) { return self->m_TargetColor; }
void ColorTween_set_targetColor(ColorTween* self, Color value) { self->m_TargetColor = value; }
ColorTweenMode ColorTween_get_tweenMode(ColorTween* self) { return self->m_TweenMode; }
void ColorTween_set_tweenMode(ColorTween* self, ColorTweenMode value) { self->m_TweenMode = value; }
float ColorTween_get_duration(ColorTween* self) { return self->m_Duration; }
void ColorTween_set_duration(ColorTween* self, float value) { self->m_Duration = value; }
bool ColorTween_get_ignoreTimeScale(ColorTween* self) { return self->m_IgnoreTimeScale; }
void ColorTween_set_ignoreTimeScale(ColorTween* self, bool value) { self->m_IgnoreTimeScale = value; }
bool ColorTween_GetIgnoreTimescale(ColorTween* self) { return self->m_IgnoreTimeScale; }
float ColorTween_GetDuration(ColorTween* self) { return self->m_Duration; }

// The float record's accessors follow the same rules as the colour ones: nothing is checked, and a
// running tween does not see later changes to the caller's record.
float FloatTween_get_startValue(FloatTween* self) { return self->m_StartValue; }
void FloatTween_set_startValue(FloatTween* self, float value) { self->m_StartValue = value; }
float FloatTween_get_targetValue(FloatTween* self) { return self->m_TargetValue; }
void FloatTween_set_targetValue(FloatTween* self, float value) { self->m_TargetValue = value; }
float FloatTween_get_duration(FloatTween* self) { return self->m_Duration; }
void FloatTween_set_duration(FloatTween* self, float value) { self->m_Duration = value; }
bool FloatTween_get_ignoreTimeScale(FloatTween* self) { return self->m_IgnoreTimeScale; }
void FloatTween_set_ignoreTimeScale(FloatTween* self, bool value) { self->m_IgnoreTimeScale = value; }
bool FloatTween_GetIgnoreTimescale(FloatTween* self) { return self->m_IgnoreTimeScale; }
float FloatTween_GetDuration(FloatTween* self) { return self->m_Duration; }

// The step of every tween coroutine: percentages by elapsed frame time until the duration has
// passed, then the end value once more. A tween without target applies nothing.
template <class T>
kavrin::IEnumerator* TweenSteps(T tweenInfo)
{
    // Checked once, before the first step: a record without an event ends the coroutine at once,
    // without waiting out the duration.
    if (!TweenValidTarget(&tweenInfo))
        co_return;
    float elapsedTime = 0.0f;
    // With a duration of 0.25 and frames of 0.1, elapsed time runs 0.1, 0.2, 0.3 and the
    // percentages are 0.4, 0.8 and 1 (1.2 clamped). A zero or negative duration never enters the
    // loop, which also keeps the division below from seeing a zero divisor.
    while (elapsedTime < tweenInfo.m_Duration)
    {
        // Time is added before the value is computed, so the first step already shows one frame of
        // progress instead of the start value. While the chosen clock returns 0 the tween holds
        // its percentage and goes on invoking its listeners each step.
        elapsedTime += tweenInfo.m_IgnoreTimeScale ? Tween_get_unscaledDeltaTime() : Tween_get_deltaTime();
        const float percentage = TweenClamp01(elapsedTime / tweenInfo.m_Duration);
        TweenValueOf(&tweenInfo, percentage);
        // Hands control back until the next step; tweenInfo and elapsedTime live on in the
        // coroutine between steps.
        co_yield nullptr;
    }
    // The only value applied when the duration is zero or negative. After a positive duration the
    // last pass of the loop has already reached 1, so listeners receive the end value twice, one
    // step apart.
    TweenValueOf(&tweenInfo, 1.0f);
}
}

// Blends from start to target colour, keeps the channels the mode leaves out at their start
// values, and passes the result to the listeners. Nothing is stored in the record, so the same
// percentage gives the same colour as long as the fields are unchanged.
void ColorTween_TweenValue(ColorTween* self, float floatPercentage)
{
    if (!ColorTween_ValidTarget(self))
        return;
    // TweenSteps clamps already, but this method is also registered for script callers, who may
    // pass any percentage.
    const float t = TweenClamp01(floatPercentage);
    const Color a = self->m_StartColor;
    const Color b = self->m_TargetColor;
    Color c{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    // The mode undoes part of the full blend. From (0, 0, 0, 0.5) to (1, 1, 1, 1) at 0.5 the blend
    // is (0.5, 0.5, 0.5, 0.75); RGB sends (0.5, 0.5, 0.5, 0.5), Alpha sends (0, 0, 0, 0.75). Even
    // at 1 the excluded channels stay at the start colour, not the target's.
    if (self->m_TweenMode == ColorTweenMode::RGB)
        c.a = a.a;
    else if (self->m_TweenMode == ColorTweenMode::Alpha)
        c = Color{a.r, a.g, a.b, c.a};
    Events::ZolvaEvent1_Invoke<Color>(&self->m_Target->base, c);
}

// Add the first listener before passing the record to StartTween: a copy taken while m_Target is
// null has no event and applies nothing. Copies taken later share the event through the pointer,
// so listeners added afterwards reach them too.
void ColorTween_AddOnChangedCallback(ColorTween* self, Events::EventCallback1<Color>* callback)
{
    // The event lives in this copy of the record.
    if (self->m_Target == nullptr)
    {
        // The event is created only with the first listener; further calls add to the same event.
        self->m_Target = reinterpret_cast<ColorTweenCallback*>(kavrin_object_new(ZolvaEngine_UI_CoroutineTween_ColorTween_ColorTweenCallback));
        ColorTweenCallback_ctor(self->m_Target);
    }
    Events::ZolvaEvent1_AddListener<Color>(&self->m_Target->base, callback);
}

// Tells whether an event was ever created, not whether it still has listeners.
bool ColorTween_ValidTarget(ColorTween* self) { return self->m_Target != nullptr; }

// Linear blend between two numbers: from 10 to 20 at 0.25 the listeners receive 12.5, and a
// percentage of 1.5 is clamped and gives 20. Without an event the call does nothing.
void FloatTween_TweenValue(FloatTween* self, float floatPercentage)
{
    if (!FloatTween_ValidTarget(self))
        return;
    const float value = self->m_StartValue + (self->m_TargetValue - self->m_StartValue) * TweenClamp01(floatPercentage);
    Events::ZolvaEvent1_Invoke<float>(&self->m_Target->base, value);
}

// Works as the colour version does: the event is created on first use and shared by copies of the
// record made after that.
void FloatTween_AddOnChangedCallback(FloatTween* self, Events::EventCallback1<float>* callback)
{
    if (self->m_Target == nullptr)
    {
        self->m_Target = reinterpret_cast<FloatTweenCallback*>(kavrin_object_new(ZolvaEngine_UI_CoroutineTween_FloatTween_FloatTweenCallback));
        FloatTweenCallback_ctor(self->m_Target);
    }
    Events::ZolvaEvent1_AddListener<float>(&self->m_Target->base, callback);
}

bool FloatTween_ValidTarget(FloatTween* self) { return self->m_Target != nullptr; }

// The record is taken by value and copied on into TweenSteps, so the enumerator does not depend on
// the caller's variable staying alive.
kavrin::IEnumerator* TweenRunner_CreateTweenCoroutine(ColorTween tweenInfo) { return TweenSteps(tweenInfo); }
kavrin::IEnumerator* TweenRunner_CreateTweenCoroutine(FloatTween tweenInfo) { return TweenSteps(tweenInfo); }

namespace
{
// TweenRunner_CreateTweenCoroutine is overloaded; these forwarders give each overload a name of
// its own for the class registrations below.
kavrin::IEnumerator* ColorTweenRunner_CreateTweenCoroutine(ColorTween tweenInfo) { return TweenRunner_CreateTweenCoroutine(tweenInfo); }
kavrin::IEnumerator* FloatTweenRunner_CreateTweenCoroutine(FloatTween tweenInfo) { return TweenRunner_CreateTweenCoroutine(tweenInfo); }
}

// Has to run before StartTween, which otherwise only logs a warning. Changing the container while
// a tween runs would make StopTween address the new container rather than the one that started the
// coroutine.
template <class T>
void TweenRunner_Init(TweenRunner<T>* self, MonoBehaviour* coroutineContainer)
{
    self->m_CoroutineContainer = coroutineContainer;
}

// Halts the tween where it is: the last applied value stays and the end value is not applied.
// Nothing clears m_Tween when a tween finishes by itself, so a non-null m_Tween does not prove
// that one is still running.
template <class T>
void TweenRunner_StopTween(TweenRunner<T>* self)
{
    if (self->m_Tween == nullptr)
        return;
    Tween_StopCoroutineFromEnumerator(self->m_CoroutineContainer, self->m_Tween);
    // Cleared so that a repeated call returns early instead of stopping the same enumerator again.
    self->m_Tween = nullptr;
}

// Replaces whatever tween this runner holds with a new one, so two never run from the same runner
// and compete over a value.
template <class T>
void TweenRunner_StartTween(TweenRunner<T>* self, T info)
{
    // Uses the engine's equality rather than a pointer comparison, so a container that has been
    // destroyed counts as null as well as one that was never set.
    if (Object_op_Equality(reinterpret_cast<Object*>(self->m_CoroutineContainer), nullptr))
    {
        Debug_LogText(LogType::Warning, "Coroutine container not configured... did you forget to call Init?", nullptr);
        // Leaves before the stop below: m_Tween keeps its old value and no value of the new tween
        // is applied.
        return;
    }
    // Comes before the active check so that the old tween is dropped on both paths; otherwise its
    // enumerator would stay in m_Tween when the end value is applied directly.
    TweenRunner_StopTween(self);
    if (!GameObject_get_activeInHierarchy(Component_get_gameObject(&self->m_CoroutineContainer->base.base)))
    {
        // Nothing animates on an inactive object: the end value is applied at once.
        TweenValueOf(&info, 1.0f);
        // No coroutine was created, and m_Tween is null after the stop above. The duration plays
        // no part on this path.
        return;
    }
    // Stored before the start so that StopTween can later pass the same enumerator back to the
    // container.
    self->m_Tween = TweenRunner_CreateTweenCoroutine(info);
    MonoBehaviour_StartCoroutine(self->m_CoroutineContainer, self->m_Tween);
}

// The template bodies are defined here while the header only declares them, so callers elsewhere
// link against these instantiations. Using the runner with another record type needs its own three
// lines here.
template void TweenRunner_Init<ColorTween>(ColorTweenRunner*, MonoBehaviour*);
template void TweenRunner_Init<FloatTween>(FloatTweenRunner*, MonoBehaviour*);
template void TweenRunner_StartTween<ColorTween>(ColorTweenRunner*, ColorTween);
template void TweenRunner_StartTween<FloatTween>(FloatTweenRunner*, FloatTween);
template void TweenRunner_StopTween<ColorTween>(ColorTweenRunner*);
template void TweenRunner_StopTween<FloatTween>(FloatTweenRunner*);
}
}
}

using namespace ZolvaEngine::UI::CoroutineTween;

// The registrations from here on tie the C++ types and functions to their script names. The
// accessors above have internal linkage and are reached only through them. TweenRunner<T> is
// registered as a bare definition, and its two concrete forms carry the fields and methods, so a
// change to the runner's members has to be made in both.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_CoroutineTween_ColorTween_ColorTweenMode, ColorTweenMode, ZolvaEngine::kUIAssembly,
                   "public enum ZolvaEngine.UI.CoroutineTween.ColorTween/ColorTweenMode : int")
    KAVRIN_ENUM_VALUE(All, ColorTweenMode::All)
    KAVRIN_ENUM_VALUE(RGB, ColorTweenMode::RGB)
    KAVRIN_ENUM_VALUE(Alpha, ColorTweenMode::Alpha)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_CoroutineTween_ColorTween_ColorTweenCallback, ColorTweenCallback, ZolvaEngine::kUIAssembly,
                   "public class ZolvaEngine.UI.CoroutineTween.ColorTween/ColorTweenCallback : ZolvaEngine.Events.ZolvaEvent`1<ZolvaEngine.Color>")
    KAVRIN_METHOD(ColorTweenCallback_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_CoroutineTween_FloatTween_FloatTweenCallback, FloatTweenCallback, ZolvaEngine::kUIAssembly,
                   "public class ZolvaEngine.UI.CoroutineTween.FloatTween/FloatTweenCallback : ZolvaEngine.Events.ZolvaEvent`1<float>")
    KAVRIN_METHOD(FloatTweenCallback_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_CoroutineTween_ColorTween, ColorTween, ZolvaEngine::kUIAssembly, "internal struct ZolvaEngine.UI.CoroutineTween.ColorTween")
    KAVRIN_FIELD(m_Target, "private")
    KAVRIN_FIELD(m_StartColor, "private")
    KAVRIN_FIELD(m_TargetColor, "private")
    KAVRIN_FIELD(m_TweenMode, "private")
    KAVRIN_FIELD(m_Duration, "private")
    KAVRIN_FIELD(m_IgnoreTimeScale, "private")
    KAVRIN_METHOD(ColorTween_get_startColor, "public get_startColor()")
    KAVRIN_METHOD(ColorTween_set_startColor, "public set_startColor(value)")
    KAVRIN_METHOD(ColorTween_get_targetColor, "public get_targetColor()")
    KAVRIN_METHOD(ColorTween_set_targetColor, "public set_targetColor(value)")
    KAVRIN_METHOD(ColorTween_get_tweenMode, "public get_tweenMode()")
    KAVRIN_METHOD(ColorTween_set_tweenMode, "public set_tweenMode(value)")
    KAVRIN_METHOD(ColorTween_get_duration, "public get_duration()")
    KAVRIN_METHOD(ColorTween_set_duration, "public set_duration(value)")
    KAVRIN_METHOD(ColorTween_get_ignoreTimeScale, "public get_ignoreTimeScale()")
    KAVRIN_METHOD(ColorTween_set_ignoreTimeScale, "public set_ignoreTimeScale(value)")
    KAVRIN_METHOD(ColorTween_TweenValue, "public TweenValue(floatPercentage)")
    KAVRIN_METHOD(ColorTween_AddOnChangedCallback, "public AddOnChangedCallback(callback)")
    KAVRIN_METHOD(ColorTween_GetIgnoreTimescale, "public GetIgnoreTimescale()")
    KAVRIN_METHOD(ColorTween_GetDuration, "public GetDuration()")
    KAVRIN_METHOD(ColorTween_ValidTarget, "public ValidTarget()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_CoroutineTween_FloatTween, FloatTween, ZolvaEngine::kUIAssembly, "internal struct ZolvaEngine.UI.CoroutineTween.FloatTween")
    KAVRIN_FIELD(m_Target, "private")
    KAVRIN_FIELD(m_StartValue, "private")
    KAVRIN_FIELD(m_TargetValue, "private")
    KAVRIN_FIELD(m_Duration, "private")
    KAVRIN_FIELD(m_IgnoreTimeScale, "private")
    KAVRIN_METHOD(FloatTween_get_startValue, "public get_startValue()")
    KAVRIN_METHOD(FloatTween_set_startValue, "public set_startValue(value)")
    KAVRIN_METHOD(FloatTween_get_targetValue, "public get_targetValue()")
    KAVRIN_METHOD(FloatTween_set_targetValue, "public set_targetValue(value)")
    KAVRIN_METHOD(FloatTween_get_duration, "public get_duration()")
    KAVRIN_METHOD(FloatTween_set_duration, "public set_duration(value)")
    KAVRIN_METHOD(FloatTween_get_ignoreTimeScale, "public get_ignoreTimeScale()")
    KAVRIN_METHOD(FloatTween_set_ignoreTimeScale, "public set_ignoreTimeScale(value)")
    KAVRIN_METHOD(FloatTween_TweenValue, "public TweenValue(floatPercentage)")
    KAVRIN_METHOD(FloatTween_AddOnChangedCallback, "public AddOnChangedCallback(callback)")
    KAVRIN_METHOD(FloatTween_GetIgnoreTimescale, "public GetIgnoreTimescale()")
    KAVRIN_METHOD(FloatTween_GetDuration, "public GetDuration()")
    KAVRIN_METHOD(FloatTween_ValidTarget, "public ValidTarget()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_UI_CoroutineTween_TweenRunner_1, ZolvaEngine::kUIAssembly, "internal class ZolvaEngine.UI.CoroutineTween.TweenRunner<T>")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_CoroutineTween_TweenRunner_ColorTween, ColorTweenRunner, ZolvaEngine::kUIAssembly,
                   "internal class ZolvaEngine.UI.CoroutineTween.TweenRunner`1<ZolvaEngine.UI.CoroutineTween.ColorTween>")
    KAVRIN_FIELD(m_CoroutineContainer, "protected")
    KAVRIN_FIELD(m_Tween, "protected")
    KAVRIN_METHOD(ColorTweenRunner_CreateTweenCoroutine, "private static CreateTweenCoroutine(tweenInfo)")
    KAVRIN_METHOD(TweenRunner_Init<ColorTween>, "public Init(coroutineContainer)")
    KAVRIN_METHOD(TweenRunner_StartTween<ColorTween>, "public StartTween(info)")
    KAVRIN_METHOD(TweenRunner_StopTween<ColorTween>, "public StopTween()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_CoroutineTween_TweenRunner_FloatTween, FloatTweenRunner, ZolvaEngine::kUIAssembly,
                   "internal class ZolvaEngine.UI.CoroutineTween.TweenRunner`1<ZolvaEngine.UI.CoroutineTween.FloatTween>")
    KAVRIN_FIELD(m_CoroutineContainer, "protected")
    KAVRIN_FIELD(m_Tween, "protected")
    KAVRIN_METHOD(FloatTweenRunner_CreateTweenCoroutine, "private static CreateTweenCoroutine(tweenInfo)")
    KAVRIN_METHOD(TweenRunner_Init<FloatTween>, "public Init(coroutineContainer)")
    KAVRIN_METHOD(TweenRunner_StartTween<FloatTween>, "public StartTween(info)")
    KAVRIN_METHOD(TweenRunner_StopTween<FloatTween>, "public StopTween()")
KAVRIN_END_CLASS()
