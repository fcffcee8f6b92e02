#pragma once

// App.TransitionAnimator and its family: the components on a screen's elements that describe how
// the element moves while the screen switcher's one transition clip plays. An animator never plays
// anything: asked by its screen, it writes its curves into the clip under the element's path below
// the switcher. Every curve lies on the switcher's timeline of two 0.375 s halves (MakeCurve).
// App.EdgeOffset is the number an author enters for a slide, resolved against the canvas or the
// element's own rectangle.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"
#include "Scripts/UI/UI.h"

#include "Platform/Kavrin/KavrinList.h"

namespace ZolvaEngine
{
struct AnimationClip;
struct AnimationCurve;
}

namespace App
{
// The timeline every transition shares.
inline constexpr float kTransitionLength = 0.75f;
inline constexpr float kTransitionHalf = 0.375f;

// The slide whose start is read from the element now (a dragged element moves on from where it is).
inline constexpr const char kSlideFromCurrentType[] = "RectTransform";
inline constexpr const char kSlideFromCurrentProperty[] = "m_AnchoredPosition.y";

struct TransitionAnimator
{
    ZolvaEngine::EventSystems::UIBehaviour base;
};

struct EdgeOffset
{
    kavrin::Object header;
    float value;
    int32_t mode;
};

struct SlideAnimator
{
    TransitionAnimator base;
    kavrin::String* componentType;
    kavrin::String* property;
    EdgeOffset* shown;
    EdgeOffset* hidden;
    EdgeOffset* current;
};

struct SwappableSlideAnimator
{
    SlideAnimator base;
    bool swapped;
};

struct SwitchableSlideAnimator
{
    SlideAnimator base;
    bool enabled;
};

struct ZoomAnimator
{
    TransitionAnimator base;
    bool fillParent;
    ZolvaEngine::Rect cachedRect;
};

struct RotateAnimator
{
    TransitionAnimator base;
    ZolvaEngine::Vector3 shownAngles;
    ZolvaEngine::Vector3 hiddenAngles;
    // Per sample its x, y, z, w: made once, kept for the component's life.
    kavrin::List<kavrin::List<float>*>* samples;
};

// The two keys of a transition curve (both with zero tangents).
struct TransitionKeys
{
    float firstTime, firstValue, secondTime, secondValue;
};
TransitionKeys TransitionAnimator_Keys(bool reverse, bool sequential, float a, float b);
// The engine curve of those keys: eases in and out between them.
ZolvaEngine::AnimationCurve* TransitionAnimator_MakeCurve(bool reverse, bool sequential, float a, float b);

void TransitionAnimator_ctor(TransitionAnimator* self);
bool TransitionAnimator_ShouldAnimate(TransitionAnimator* self);
// Through the animator's class (an override answers); a missing or destroyed animator takes no part.
bool TransitionAnimator_CallShouldAnimate(TransitionAnimator* animator);
void TransitionAnimator_CallAddCurves(TransitionAnimator* animator, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool incoming, bool sequential);
// Binds a curve to a property of the class `type` at `path` in the clip.
void TransitionAnimator_SetCurve(ZolvaEngine::AnimationClip* clip, kavrin::String* path, kavrin::Class* type, const char* property,
                                 ZolvaEngine::AnimationCurve* curve);

EdgeOffset* EdgeOffset_New(float value, int32_t mode);
// The value resolved against the element's size and the main canvas's.
float EdgeOffset_Evaluate(EdgeOffset* self, float width, float height);
// The same with the canvas size given.
float EdgeOffset_EvaluateOn(EdgeOffset* self, float width, float height, float canvasWidth, float canvasHeight);

void SlideAnimator_ctor(SlideAnimator* self);
float SlideAnimator_get_Hidden(SlideAnimator* self);
void SlideAnimator_set_Hidden(SlideAnimator* self, float value);
float SlideAnimator_get_Shown(SlideAnimator* self);
void SlideAnimator_set_Shown(SlideAnimator* self, float value);
float SlideAnimator_get_Current(SlideAnimator* self);
void SlideAnimator_set_Current(SlideAnimator* self, float value);
// The virtual getters through the animator's class.
float SlideAnimator_CallShown(SlideAnimator* self);
float SlideAnimator_CallHidden(SlideAnimator* self);
void SlideAnimator_AddCurves(SlideAnimator* self, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool incoming, bool sequential);

float SwappableSlideAnimator_get_Hidden(SwappableSlideAnimator* self);
float SwappableSlideAnimator_get_Shown(SwappableSlideAnimator* self);

bool SwitchableSlideAnimator_get_Enabled(SwitchableSlideAnimator* self);
void SwitchableSlideAnimator_set_Enabled(SwitchableSlideAnimator* self, bool value);
bool SwitchableSlideAnimator_ShouldAnimate(SwitchableSlideAnimator* self);

// The properties ShownAngles and HiddenAngles (script getters get_<name>), which other screens read
// to place their elements themselves.
ZolvaEngine::Vector3 RotateAnimator_get_ShownAngles(RotateAnimator* self);
ZolvaEngine::Vector3 RotateAnimator_get_HiddenAngles(RotateAnimator* self);
// The sample count of a clip: its length times its frame rate, rounded half to even. An empty clip
// (its curves were just cleared) counts the transition's whole length instead, at least one.
int32_t RotateAnimator_SampleCount(float length, float frameRate);
// The normalised linear interpolation between two rotations (the shorter way round).
ZolvaEngine::Quaternion RotateAnimator_Nlerp(ZolvaEngine::Quaternion from, ZolvaEngine::Quaternion to, float t);
void RotateAnimator_AddCurves(RotateAnimator* self, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool incoming, bool sequential);

void ZoomAnimator_AddCurves(ZoomAnimator* self, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool incoming, bool sequential);
}

KAVRIN_DECLARE_CLASS(App_TransitionAnimator);
KAVRIN_DECLARE_CLASS(App_EdgeOffset);
KAVRIN_DECLARE_CLASS(App_SlideAnimator);
KAVRIN_DECLARE_CLASS(App_SwappableSlideAnimator);
KAVRIN_DECLARE_CLASS(App_SwitchableSlideAnimator);
KAVRIN_DECLARE_CLASS(App_ZoomAnimator);
KAVRIN_DECLARE_CLASS(App_RotateAnimator);
KAVRIN_DECLARE_CLASS(List_AppSingle);
KAVRIN_DECLARE_CLASS(List_AppSingleList);
