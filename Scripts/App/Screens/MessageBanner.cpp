// App.MessageBanner: the slide-in notice, its clip rebuilt for every message.

#include "Scripts/App/Screens/MessageBanner.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Catalog/CatalogEntry.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/AnimationCurve.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"
#include "Scripts/UI/Layout.h"
#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <limits>

namespace App
{
namespace
{
using BannerType = kavrin::corlib::TypeObject;

// Shows a text notice by rewriting the curve of an animation clip and playing it.
// MessageBanner_Awake finds the animation and the label, and MessageBanner_Start parks the banner
// at x 0. Each MessageBanner_Show then starts a routine that sets the text, waits for the layout,
// builds a new curve from the measured width and plays it. The banner, its one clip and its label
// are shared by all routines, so a later message takes over a slide that is still running. At load
// time the code also registers itself as the place where content faults are shown.
KAVRIN_EXTERN(BannerGetClip, "ZolvaEngine.Animation::get_clip()", ZolvaEngine::AnimationClip*(ZolvaEngine::Animation*));
KAVRIN_EXTERN(BannerIsPlaying, "ZolvaEngine.Animation::get_isPlaying()", bool(ZolvaEngine::Animation*));
KAVRIN_EXTERN(BannerStop, "ZolvaEngine.Animation::INTERNAL_CALL_Stop(ZolvaEngine.Animation)", void(ZolvaEngine::Animation*));
KAVRIN_EXTERN(BannerPlay, "ZolvaEngine.Animation::PlayDefaultAnimation(ZolvaEngine.PlayMode)", bool(ZolvaEngine::Animation*, ZolvaEngine::PlayMode));
KAVRIN_EXTERN(BannerClearCurves, "ZolvaEngine.AnimationClip::ClearCurves()", void(ZolvaEngine::AnimationClip*));
KAVRIN_EXTERN(BannerSetCurve, "ZolvaEngine.AnimationClip::SetCurve(System.String,System.Type,System.String,ZolvaEngine.AnimationCurve)",
              void(ZolvaEngine::AnimationClip*, kavrin::String*, BannerType*, kavrin::String*, ZolvaEngine::AnimationCurve*));
KAVRIN_EXTERN(BannerCreateCurve, "ZolvaEngine.AnimationCurve::Internal_Create(ZolvaEngine.Keyframe[])", intptr_t(kavrin::ArrayOf<ZolvaEngine::Keyframe>*));

// A reference can be non-null while the engine's own object test says false, so both are checked,
// null first.
bool BannerAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

ZolvaEngine::Component* BannerComponent(MessageBanner* self) { return &self->base.base.base.base; }

// The type is tested before the cast. A banner whose transform is no RectTransform gives null, and
// the callers then skip the positioning or take a width of 0.
ZolvaEngine::RectTransform* BannerRect(MessageBanner* self)
{
    ZolvaEngine::Transform* transform = ZolvaEngine::Component_get_transform(BannerComponent(self));
    if (!BannerAlive(transform) || kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(transform), ZolvaEngine_RectTransform) == nullptr)
        return nullptr;
    return reinterpret_cast<ZolvaEngine::RectTransform*>(transform);
}

// Looks at the Animation component and not at one particular slide, so it is also true for a slide
// that another call started.
bool BannerPlaying(MessageBanner* self) { return BannerAlive(self->animation) && BannerIsPlaying(self->animation); }
}

MessageBanner* MessageBanner_get_Instance() { return SingletonBehaviour_get_Instance<MessageBanner>(); }

void MessageBanner_ctor(MessageBanner*) {}

void MessageBanner_Awake(MessageBanner* self)
{
    // When the singleton's Awake answers false, this object looks up nothing and its fields stay
    // as they were.
    if (!SingletonBehaviour_Awake(self))
        return;
    ZolvaEngine::Component* animation = ZolvaEngine::Component_GetComponentOf(BannerComponent(self), ZolvaEngine_Animation);
    // A missing component is stored as plain null. The routine tests both fields again before
    // using them, so a banner without a label still slides.
    self->animation = BannerAlive(animation) ? reinterpret_cast<ZolvaEngine::Animation*>(animation) : nullptr;
    ZolvaEngine::Component* label = ZolvaEngine::Component_GetComponentInChildrenOf(BannerComponent(self), ZolvaEngine_UI_Text);
    self->label = BannerAlive(label) ? reinterpret_cast<ZolvaEngine::UI::Text*>(label) : nullptr;
}

void MessageBanner_Start(MessageBanner* self)
{
    if (ZolvaEngine::RectTransform* rect = BannerRect(self))
        ZolvaEngine::RectTransform_set_anchoredPosition(rect, ZolvaEngine::Vector2{0, ZolvaEngine::RectTransform_get_anchoredPosition(rect).y});
}

void MessageBanner_Show(MessageBanner* self, kavrin::String* text)
{
    // Returns without waiting for the slide. Calls are not queued: each one starts its own
    // routine.
    ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base.base, MessageBanner_ShowRoutine(self, text));
}

void MessageBanner_SlideKeys(float width, float slideSeconds, float holdSeconds, BannerKey (&keys)[4])
{
    // An infinite tangent makes the curve step instead of blend. It stands on both sides of the
    // hold, as the out-tangent of the second key and the in-tangent of the third, so the value
    // stays at minus the width between them.
    const float hold = std::numeric_limits<float>::infinity();
    // With width 400, slide 0.5 and hold 2 the keys are (0, 0), (0.5, -400), (2.5, -400) and (3,
    // 0).
    keys[0] = {0, 0, kBannerInTangent, kBannerOutTangent};
    keys[1] = {slideSeconds, -width, kBannerInTangent, hold};
    keys[2] = {slideSeconds + holdSeconds, -width, hold, kBannerOutTangent};
    keys[3] = {2 * slideSeconds + holdSeconds, 0, kBannerInTangent, kBannerOutTangent};
}

ZolvaEngine::AnimationCurve* MessageBanner_SlideCurve(float width, float slideSeconds, float holdSeconds)
{
    BannerKey keys[4];
    MessageBanner_SlideKeys(width, slideSeconds, holdSeconds, keys);
    auto* array = static_cast<kavrin::ArrayOf<ZolvaEngine::Keyframe>*>(kavrin_array_new(ZolvaEngine_Keyframe, 4));
    for (uint32_t i = 0; i < 4; ++i)
        (*array)[i] = ZolvaEngine::Keyframe{keys[i].time, keys[i].value, keys[i].inTangent, keys[i].outTangent, 0, 1.0f / 3.0f, 1.0f / 3.0f};
    auto* curve = reinterpret_cast<ZolvaEngine::AnimationCurve*>(kavrin_object_new(ZolvaEngine_AnimationCurve));
    // The native curve is made from the key array, and its handle is stored by hand in the new
    // managed object.
    curve->m_Ptr = BannerCreateCurve(array);
    return curve;
}

kavrin::IEnumerator* MessageBanner_ShowRoutine(MessageBanner* self, kavrin::String* text)
{
    // A null text is replaced by a string object, so the label's setter is not handed null.
    if (BannerAlive(self->label))
        ZolvaEngine::UI::Text_Virtual_set_text(self->label, text != nullptr ? text : kavrin_string_new(""));
    if (ZolvaEngine::RectTransform* rect = BannerRect(self))
        ZolvaEngine::UI::LayoutRebuilder_MarkLayoutForRebuild(rect);
    // The rebuilt layout gives the new text's width.
    co_yield kavrin_object_new(ZolvaEngine_WaitForEndOfFrame);
    // The banner or its animation may have been destroyed during the wait, so both are tested
    // again before use.
    if (!BannerAlive(BannerComponent(self)) || !BannerAlive(self->animation))
        co_return;
    // The running slide has to stop before its clip is emptied and refilled.
    if (BannerPlaying(self))
        BannerStop(self->animation);
    ZolvaEngine::AnimationClip* clip = BannerGetClip(self->animation);
    if (!BannerAlive(clip))
        co_return;
    BannerClearCurves(clip);
    ZolvaEngine::RectTransform* rect = BannerRect(self);
    // Read only after the wait, or the width would still be that of the previous text. Without a
    // rect it is 0, all four keys are then 0 and the banner does not move.
    const float width = rect != nullptr ? ZolvaEngine::RectTransform_get_rect(rect).m_Width : 0.0f;
    auto* type = reinterpret_cast<BannerType*>(kavrin_type_get_object(kavrin_class_get_type(ZolvaEngine_RectTransform)));
    BannerSetCurve(clip, kavrin_string_new(""), type, kavrin_string_new(kBannerSlideProperty), MessageBanner_SlideCurve(width, self->slideSeconds, self->holdSeconds));
    BannerPlay(self->animation, ZolvaEngine::PlayMode::StopSameLayer);
    // If another message restarts the animation between two of these tests, this routine keeps
    // waiting and ends together with the newer slide.
    while (BannerPlaying(self))
        co_yield nullptr;
}

void MessageBanner_ResetForTests() { SingletonBehaviour_ResetForTests<MessageBanner>(); }
}

using namespace App;

// Only the two timings are serialized settings; the animation and the label are filled in by
// MessageBanner_Awake.
KAVRIN_BEGIN_CLASS(App_MessageBanner, MessageBanner, kAppScriptAssembly, "public class App.MessageBanner : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(slideSeconds, "[ZolvaEngine.SerializeField] private float")
    KAVRIN_FIELD(holdSeconds, "[ZolvaEngine.SerializeField] private float")
    KAVRIN_FIELD(animation, "private ZolvaEngine.Animation")
    KAVRIN_FIELD(label, "private ZolvaEngine.UI.Text")
    KAVRIN_METHOD(MessageBanner_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(MessageBanner_ctor, "public .ctor()")
    KAVRIN_METHOD(MessageBanner_Awake, "private Awake()")
    KAVRIN_METHOD(MessageBanner_Start, "private Start()")
    KAVRIN_METHOD(MessageBanner_Show, "public Show(text)")
    KAVRIN_METHOD(MessageBanner_ShowRoutine, "public ShowRoutine(text)")
KAVRIN_END_CLASS()

namespace App
{
namespace
{
// A malformed topic page tells the reader through the live banner, when the screen has one.
void MessageBannerShowContentFault(kavrin::String* text)
{
    if (MessageBanner* shown = MessageBanner_get_Instance(); shown != nullptr && ZolvaEngine::Object_op_Inequality(reinterpret_cast<ZolvaEngine::Object*>(shown), nullptr))
        MessageBanner_Show(shown, text);
}
// The constant exists for its initializer: the comma expression registers the function during
// static initialization and then yields true.
[[maybe_unused]] const bool kMessageBannerShowsContentFaults = (ContentEntry_SetBannerShower(&MessageBannerShowContentFault), true);
}
}
