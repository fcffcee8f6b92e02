#pragma once

// App.MessageBanner: a short notice that slides in from the screen's edge, stays, and slides out.
// The slide is not authored: every Show rewrites the one curve of the banner's own default clip
// from the banner's width (measured after the new text's layout) and the two timing settings, and
// plays it. At rest the banner's anchored x is 0 (outside the screen); fully in it is minus its
// width.

#include "Scripts/App/Base/SingletonBehaviour.h"

namespace ZolvaEngine
{
struct Animation;
struct AnimationCurve;
namespace UI
{
struct Text;
}
}

namespace App
{
// The animated property: the anchored position's x of the banner's RectTransform.
inline constexpr const char kBannerSlideProperty[] = "m_AnchoredPosition.x";
// The tangents of the slide's keys: an infinite one holds the value until the next key.
inline constexpr float kBannerInTangent = 6.0f;
inline constexpr float kBannerOutTangent = 100.0f;

struct MessageBanner
{
    SingletonBehaviour<MessageBanner> base;
    float slideSeconds;
    float holdSeconds;
    ZolvaEngine::Animation* animation;
    ZolvaEngine::UI::Text* label;
};

MessageBanner* MessageBanner_get_Instance();
void MessageBanner_ctor(MessageBanner* self);
// The singleton's Awake, then the Animation on this object and the first Text below it.
void MessageBanner_Awake(MessageBanner* self);
// Anchored position (0, current y): the banner starts outside the screen.
void MessageBanner_Start(MessageBanner* self);
void MessageBanner_Show(MessageBanner* self, kavrin::String* text);
// The show routine: the text set and the layout rebuilt, at the end of the frame the clip rebuilt
// (a running slide stopped first) and played; the routine ends when the animation stops.
kavrin::IEnumerator* MessageBanner_ShowRoutine(MessageBanner* self, kavrin::String* text);
// The slide's four keys (time, value, in-tangent, out-tangent) for a banner `width` wide.
struct BannerKey
{
    float time, value, inTangent, outTangent;
};
void MessageBanner_SlideKeys(float width, float slideSeconds, float holdSeconds, BannerKey (&keys)[4]);
ZolvaEngine::AnimationCurve* MessageBanner_SlideCurve(float width, float slideSeconds, float holdSeconds);
void MessageBanner_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_MessageBanner);
