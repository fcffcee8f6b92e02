// Sample.ClipBlender: plays two legacy clips it builds itself on its game object. Start adds an
// Animation component and makes the clips: "Swing" (looping, 1.2 s) and "Glide" (ping-pong,
// 1 s), each with curves on the local position x and y, the local rotation quaternion and the
// material colour, and an event that calls OnClipEvent with a text. It plays Swing; at update
// m_CrossFadeUpdate it cross-fades to Glide over m_FadeLength seconds. LateUpdate (after the
// legacy animation step) logs the time, each state's enabled flag, time and weight, and the
// local position, rotation and material colour they produced; the event handler logs its text.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/AnimationCurve.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Material.h"
#include "Scripts/Engine/CoreModule/Mesh.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace Sample
{
// Builds two animation clips in code, blends from one to the other and logs what the blend
// produced. Small helpers wrap the engine calls that make a curve, an event or an empty clip, and
// the two clip builders are sequences of those helpers. Start hands the clips to the Animation
// component and keeps their states, Update counts frames and triggers the fade, and LateUpdate
// reads the results back. Update and LateUpdate depend on the pointers that Start fills and return
// early while those are null.
inline constexpr const char kClipBlenderAssembly[] = "App.dll";

struct ClipBlender
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::Animation* m_Animation;
    // Both states stay null until Start finds them by name; LateUpdate logs nothing unless it has
    // the two of them.
    ZolvaEngine::AnimationState* m_SwingState;
    ZolvaEngine::AnimationState* m_GlideState;
    // Null when the game object has no MeshRenderer; the log then shows a colour of four zeros.
    ZolvaEngine::Renderer* m_Renderer;
    // Raised at the top of Update, so the first update is number 1 and log lines from the same
    // frame share a number.
    int32_t m_Updates;
    // Compared for equality with m_Updates, which starts counting at 1, so 0 does not trigger a
    // fade.
    int32_t m_CrossFadeUpdate;
    float m_FadeLength;
};
}

namespace Sample
{
namespace
{
using namespace ZolvaEngine;
using TypeObject = kavrin::corlib::TypeObject;

// Each declaration ties a C++ name to an engine method by its signature text. The function type at
// the end has to agree with that text, and an instance method takes its object as an extra first
// parameter.
KAVRIN_EXTERN(ClipBlenderTime, "ZolvaEngine.Time::get_time()", float());
KAVRIN_EXTERN(ClipBlenderCreateClip, "ZolvaEngine.AnimationClip::Internal_CreateAnimationClip(ZolvaEngine.AnimationClip)", void(AnimationClip*));
KAVRIN_EXTERN(ClipBlenderSetLegacy, "ZolvaEngine.AnimationClip::set_legacy(System.Boolean)", void(AnimationClip*, bool));
KAVRIN_EXTERN(ClipBlenderSetWrapMode, "ZolvaEngine.AnimationClip::set_wrapMode(ZolvaEngine.WrapMode)", void(AnimationClip*, WrapMode));
KAVRIN_EXTERN(ClipBlenderSetCurve, "ZolvaEngine.AnimationClip::SetCurve(System.String,System.Type,System.String,ZolvaEngine.AnimationCurve)",
              void(AnimationClip*, kavrin::String*, TypeObject*, kavrin::String*, AnimationCurve*));
KAVRIN_EXTERN(ClipBlenderAddEvent, "ZolvaEngine.AnimationClip::AddEventInternal(System.Object)", void(AnimationClip*, kavrin::Object*));
KAVRIN_EXTERN(ClipBlenderCreateCurve, "ZolvaEngine.AnimationCurve::Internal_Create(ZolvaEngine.Keyframe[])", intptr_t(kavrin::ArrayOf<Keyframe>*));
KAVRIN_EXTERN(ClipBlenderAddClip, "ZolvaEngine.Animation::AddClip(ZolvaEngine.AnimationClip,System.String)",
              void(Animation*, AnimationClip*, kavrin::String*));
KAVRIN_EXTERN(ClipBlenderPlay, "ZolvaEngine.Animation::Play(System.String,ZolvaEngine.PlayMode)", bool(Animation*, kavrin::String*, PlayMode));
KAVRIN_EXTERN(ClipBlenderCrossFade, "ZolvaEngine.Animation::CrossFade(System.String,System.Single,ZolvaEngine.PlayMode)",
              void(Animation*, kavrin::String*, float, PlayMode));
KAVRIN_EXTERN(ClipBlenderStateCount, "ZolvaEngine.Animation::GetStateCount()", int32_t(Animation*));
KAVRIN_EXTERN(ClipBlenderStateAt, "ZolvaEngine.Animation::GetStateAtIndex(System.Int32)", AnimationState*(Animation*, int32_t));
KAVRIN_EXTERN(ClipBlenderStateName, "ZolvaEngine.AnimationState::get_name()", kavrin::String*(AnimationState*));
KAVRIN_EXTERN(ClipBlenderStateTime, "ZolvaEngine.AnimationState::get_time()", float(AnimationState*));
KAVRIN_EXTERN(ClipBlenderStateWeight, "ZolvaEngine.AnimationState::get_weight()", float(AnimationState*));
KAVRIN_EXTERN(ClipBlenderStateEnabled, "ZolvaEngine.AnimationState::get_enabled()", bool(AnimationState*));
KAVRIN_EXTERN(ClipBlenderSharedMaterial, "ZolvaEngine.Renderer::GetSharedMaterial()", Object*(Renderer*));

void ClipBlenderLog(Object* context, const char* text) { Debug_LogText(LogType::Log, text, context); }
// Three steps down the base chain reach the Component, as used in Start; the fourth reaches the
// Object that the log takes as context.
Object* ClipBlenderSelf(ClipBlender* self) { return &self->base.base.base.base; }

TypeObject* ClipBlenderType(kavrin::Class* klass)
{
    return reinterpret_cast<TypeObject*>(kavrin_type_get_object(kavrin_class_get_type(klass)));
}

// The part of a Keyframe that differs from key to key; ClipBlenderCurve fills in the rest with the
// same values for every key.
struct ClipBlenderKey
{
    float time, value, inSlope, outSlope;
};

// Copies the keys into a managed array, makes a curve from it and binds the curve to one property
// of the given type. A vector, quaternion or colour therefore needs one call for each component.
void ClipBlenderCurve(AnimationClip* clip, TypeObject* type, const char* property, std::initializer_list<ClipBlenderKey> keys)
{
    auto* array = static_cast<kavrin::ArrayOf<Keyframe>*>(kavrin_array_new(ZolvaEngine_Keyframe, keys.size()));
    size_t i = 0;
    for (const ClipBlenderKey& key : keys)
        (*array)[i++] = Keyframe{key.time, key.value, key.inSlope, key.outSlope, 0, 1.0f / 3.0f, 1.0f / 3.0f};
    auto* curve = reinterpret_cast<AnimationCurve*>(kavrin_object_new(ZolvaEngine_AnimationCurve));
    // The curve object works through the native handle in m_Ptr, so the handle has to be stored
    // before the curve goes to SetCurve.
    curve->m_Ptr = ClipBlenderCreateCurve(array);
    ClipBlenderSetCurve(clip, kavrin_string_new(""), type, kavrin_string_new(property), curve);
}

void ClipBlenderEvent(AnimationClip* clip, float time, const char* text)
{
    auto* event = reinterpret_cast<AnimationEvent*>(kavrin_object_new(ZolvaEngine_AnimationEvent));
    event->time = time;
    // Has to match the method name registered at the end of the file, since the event finds its
    // handler by this text.
    event->functionName = kavrin_string_new("OnClipEvent");
    // Arrives as the value argument of the handler.
    event->stringParameter = kavrin_string_new(text);
    event->objectReferenceParameter = nullptr;
    event->floatParameter = 0.0f;
    event->intParameter = 0;
    event->messageOptions = 0;
    // AddEventInternal is declared with a System.Object parameter, hence the object header instead
    // of the typed pointer.
    ClipBlenderAddEvent(clip, &event->header);
}

AnimationClip* ClipBlenderNewClip(WrapMode mode)
{
    auto* clip = reinterpret_cast<AnimationClip*>(kavrin_object_new(ZolvaEngine_AnimationClip));
    // The native clip has to exist before the legacy flag and wrap mode can be set on it.
    ClipBlenderCreateClip(clip);
    // The clip is played by an Animation component, which works with legacy clips.
    ClipBlenderSetLegacy(clip, true);
    ClipBlenderSetWrapMode(clip, mode);
    return clip;
}

// A swing to the right and back, turning 60 degrees about y and back, red.
AnimationClip* ClipBlenderSwing()
{
    // Position and rotation have equal first and last keys, so the loop closes without a jump: x
    // is -0.5 at both 0 and 1.2 s. The colour does not close: red goes from 0.8 to 0.6 and starts
    // again at 0.8.
    AnimationClip* clip = ClipBlenderNewClip(WrapMode::Loop);
    TypeObject* transform = ClipBlenderType(ZolvaEngine_Transform);
    TypeObject* material = ClipBlenderType(ZolvaEngine_Material);
    // Slopes of zero make the motion ease in and out at each key, so x comes to rest at 0.5 before
    // it turns back.
    ClipBlenderCurve(clip, transform, "m_LocalPosition.x", {{0.0f, -0.5f, 0.0f, 0.0f}, {0.6f, 0.5f, 0.0f, 0.0f}, {1.2f, -0.5f, 0.0f, 0.0f}});
    ClipBlenderCurve(clip, transform, "m_LocalPosition.y",
                     {{0.0f, 1.6f, 0.0f, 0.0f}, {0.3f, 1.9f, 0.0f, 0.0f}, {0.9f, 1.5f, 0.0f, 0.0f}, {1.2f, 1.6f, 0.0f, 0.0f}});
    ClipBlenderCurve(clip, transform, "m_LocalRotation.x", {{0.0f, 0.0f, 0.0f, 0.0f}, {1.2f, 0.0f, 0.0f, 0.0f}});
    // A turn by an angle about y has y = sin(angle / 2) and w = cos(angle / 2). For 60 degrees
    // that is 0.5 and 0.866, the keys at 0.6 s here and in the w curve. Change the two together,
    // or the keyed quaternion loses its unit length.
    ClipBlenderCurve(clip, transform, "m_LocalRotation.y", {{0.0f, 0.0f, 0.0f, 0.0f}, {0.6f, 0.5f, 0.0f, 0.0f}, {1.2f, 0.0f, 0.0f, 0.0f}});
    ClipBlenderCurve(clip, transform, "m_LocalRotation.z", {{0.0f, 0.0f, 0.0f, 0.0f}, {1.2f, 0.0f, 0.0f, 0.0f}});
    ClipBlenderCurve(clip, transform, "m_LocalRotation.w",
                     {{0.0f, 1.0f, 0.0f, 0.0f}, {0.6f, 0.866025404f, 0.0f, 0.0f}, {1.2f, 1.0f, 0.0f, 0.0f}});
    ClipBlenderCurve(clip, material, "_Color.r", {{0.0f, 0.8f, 0.0f, 0.0f}, {1.2f, 0.6f, 0.0f, 0.0f}});
    ClipBlenderCurve(clip, material, "_Color.g", {{0.0f, 0.1f, 0.0f, 0.0f}, {1.2f, 0.1f, 0.0f, 0.0f}});
    ClipBlenderCurve(clip, material, "_Color.b", {{0.0f, 0.1f, 0.0f, 0.0f}, {1.2f, 0.15f, 0.0f, 0.0f}});
    ClipBlenderCurve(clip, material, "_Color.a", {{0.0f, 1.0f, 0.0f, 0.0f}, {1.2f, 1.0f, 0.0f, 0.0f}});
    // The event sits at the same time as the highest key of the y curve, 1.9 at 0.3 s.
    ClipBlenderEvent(clip, 0.3f, "swing");
    return clip;
}

// A glide from the right down to the middle, turning from -30 to 45 degrees, green.
AnimationClip* ClipBlenderGlide()
{
    // Ping-pong plays the clip back from its end, so the last keys need not equal the first.
    AnimationClip* clip = ClipBlenderNewClip(WrapMode::PingPong);
    TypeObject* transform = ClipBlenderType(ZolvaEngine_Transform);
    TypeObject* material = ClipBlenderType(ZolvaEngine_Material);
    // The slope of -0.5 at the last key leaves x still moving when it reaches the middle; the
    // other curves of this clip level off at their keys.
    ClipBlenderCurve(clip, transform, "m_LocalPosition.x", {{0.0f, 0.6f, 0.0f, 0.0f}, {1.0f, 0.0f, -0.5f, -0.5f}});
    ClipBlenderCurve(clip, transform, "m_LocalPosition.y", {{0.0f, 1.8f, 0.0f, 0.0f}, {1.0f, 1.4f, 0.0f, 0.0f}});
    ClipBlenderCurve(clip, transform, "m_LocalRotation.x", {{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}});
    // Half angles again: -30 degrees gives sin(-15) = -0.2588 with w 0.9659, and 45 degrees gives
    // sin(22.5) = 0.3827 with w 0.9239.
    ClipBlenderCurve(clip, transform, "m_LocalRotation.y", {{0.0f, -0.258819045f, 0.0f, 0.0f}, {1.0f, 0.382683432f, 0.0f, 0.0f}});
    ClipBlenderCurve(clip, transform, "m_LocalRotation.z", {{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}});
    ClipBlenderCurve(clip, transform, "m_LocalRotation.w", {{0.0f, 0.965925826f, 0.0f, 0.0f}, {1.0f, 0.923879533f, 0.0f, 0.0f}});
    ClipBlenderCurve(clip, material, "_Color.r", {{0.0f, 0.1f, 0.0f, 0.0f}, {1.0f, 0.15f, 0.0f, 0.0f}});
    ClipBlenderCurve(clip, material, "_Color.g", {{0.0f, 0.7f, 0.0f, 0.0f}, {1.0f, 0.8f, 0.0f, 0.0f}});
    ClipBlenderCurve(clip, material, "_Color.b", {{0.0f, 0.2f, 0.0f, 0.0f}, {1.0f, 0.2f, 0.0f, 0.0f}});
    ClipBlenderCurve(clip, material, "_Color.a", {{0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f}});
    // At 0.35 s the event falls inside the default fade of 0.5 s, while both clips still
    // contribute.
    ClipBlenderEvent(clip, 0.35f, "glide");
    return clip;
}

// Compares through a temporary UTF-8 copy that this function owns and must free. A state without a
// name matches nothing.
bool ClipBlenderNameIs(AnimationState* state, const char* name)
{
    kavrin::String* text = ClipBlenderStateName(state);
    size_t length = 0;
    char* utf8 = text != nullptr ? kavrin_string_to_utf8(text, &length) : nullptr;
    const bool same = utf8 != nullptr && std::strcmp(utf8, name) == 0;
    if (utf8 != nullptr)
        kavrin_free(utf8);
    return same;
}

// Sets only the two tunable fields. The code relies on the others starting at null or zero: Update
// increments m_Updates without setting it first, and the early returns test the pointers.
void ClipBlender_ctor(ClipBlender* self)
{
    self->m_CrossFadeUpdate = 90;
    self->m_FadeLength = 0.5f;
}

void ClipBlender_Start(ClipBlender* self)
{
    GameObject* gameObject = Component_get_gameObject(&self->base.base.base);
    self->m_Animation = reinterpret_cast<Animation*>(GameObject_AddComponentOf(gameObject, ZolvaEngine_Animation));
    self->m_Renderer = reinterpret_cast<Renderer*>(GameObject_GetComponentOf(gameObject, ZolvaEngine_MeshRenderer));
    if (self->m_Animation == nullptr)
    {
        ClipBlenderLog(ClipBlenderSelf(self), "ClipBlender: no Animation component could be added");
        // Leaves both state pointers null, so LateUpdate stays silent; Update still counts but
        // never fades.
        return;
    }
    ClipBlenderAddClip(self->m_Animation, ClipBlenderSwing(), kavrin_string_new("Swing"));
    ClipBlenderAddClip(self->m_Animation, ClipBlenderGlide(), kavrin_string_new("Glide"));
    const bool played = ClipBlenderPlay(self->m_Animation, kavrin_string_new("Swing"), PlayMode::StopSameLayer);
    const int32_t count = ClipBlenderStateCount(self->m_Animation);
    // The states are picked by the names given to AddClip, so their order in the component does
    // not matter. A state with another name is ignored.
    for (int32_t i = 0; i < count; ++i)
    {
        AnimationState* state = ClipBlenderStateAt(self->m_Animation, i);
        if (ClipBlenderNameIs(state, "Swing"))
            self->m_SwingState = state;
        else if (ClipBlenderNameIs(state, "Glide"))
            self->m_GlideState = state;
    }
    char text[128];
    std::snprintf(text, sizeof(text), "ClipBlender: %d states, playing Swing: %s", count, played ? "yes" : "no");
    ClipBlenderLog(ClipBlenderSelf(self), text);
}

void ClipBlender_Update(ClipBlender* self)
{
    const int32_t update = ++self->m_Updates;
    // Equality makes the fade a single action: with the default of 90 it starts in the 90th update
    // and is not requested again in the 91st. The counter has already been raised, so it advances
    // even without an Animation.
    if (update != self->m_CrossFadeUpdate || self->m_Animation == nullptr)
        return;
    ClipBlenderCrossFade(self->m_Animation, kavrin_string_new("Glide"), self->m_FadeLength, PlayMode::StopSameLayer);
    char text[128];
    std::snprintf(text, sizeof(text), "ClipBlender: update %d cross-fades to Glide over %.9g s", update, self->m_FadeLength);
    ClipBlenderLog(ClipBlenderSelf(self), text);
}

void ClipBlender_LateUpdate(ClipBlender* self)
{
    // Also covers the time before Start has run and the case where it gave up.
    if (self->m_SwingState == nullptr || self->m_GlideState == nullptr)
        return;
    Transform* transform = Component_get_transform(&self->base.base.base);
    const Vector3 p = Transform_get_localPosition(transform);
    const Quaternion q = Transform_get_localRotation(transform);
    // Stays at zero when there is no renderer or the renderer has no material, so the log line
    // keeps its shape.
    Color c = {0, 0, 0, 0};
    if (self->m_Renderer != nullptr)
        if (auto* material = reinterpret_cast<Material*>(ClipBlenderSharedMaterial(self->m_Renderer)))
            c = Material_get_color(material);
    AnimationState* a = self->m_SwingState;
    AnimationState* b = self->m_GlideState;
    // The line holds 16 floats of at most 15 characters each, 240 in all, which leaves ample room
    // for the words and integers. Nine significant digits are enough to recover a float exactly,
    // so values from two runs can be compared bit for bit.
    char text[512];
    std::snprintf(text, sizeof(text),
                  "ClipBlender: update %d time %.9g swing %d %.9g %.9g glide %d %.9g %.9g position (%.9g, %.9g, %.9g) rotation (%.9g, %.9g, "
                  "%.9g, %.9g) color (%.9g, %.9g, %.9g, %.9g)",
                  self->m_Updates, ClipBlenderTime(), ClipBlenderStateEnabled(a) ? 1 : 0, ClipBlenderStateTime(a), ClipBlenderStateWeight(a),
                  ClipBlenderStateEnabled(b) ? 1 : 0, ClipBlenderStateTime(b), ClipBlenderStateWeight(b), p.x, p.y, p.z, q.x, q.y, q.z, q.w, c.r,
                  c.g, c.b, c.a);
    ClipBlenderLog(ClipBlenderSelf(self), text);
}

// The clips' events call this with their text.
void ClipBlender_OnClipEvent(ClipBlender* self, kavrin::String* value)
{
    // Receives the converted length, which is not needed here because the text is printed as a
    // terminated string.
    size_t length = 0;
    char* utf8 = value != nullptr ? kavrin_string_to_utf8(value, &length) : nullptr;
    char text[128];
    // Copies the text into the local buffer, cut to fit if it is long, so the UTF-8 copy can be
    // freed before logging. A null value prints as nothing after the word event.
    std::snprintf(text, sizeof(text), "ClipBlender: update %d event %s", self->m_Updates, utf8 != nullptr ? utf8 : "");
    if (utf8 != nullptr)
        kavrin_free(utf8);
    ClipBlenderLog(ClipBlenderSelf(self), text);
}
}
}

using namespace Sample;

// The quoted names are the ones the engine sees. Renaming OnClipEvent here means changing
// functionName in ClipBlenderEvent too, and a new field or method needs its own entry to be
// visible.
KAVRIN_BEGIN_CLASS(Sample_ClipBlender, ClipBlender, kClipBlenderAssembly, "public class Sample.ClipBlender : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(m_Animation, "private")
    KAVRIN_FIELD(m_SwingState, "private")
    KAVRIN_FIELD(m_GlideState, "private")
    KAVRIN_FIELD(m_Renderer, "private")
    KAVRIN_FIELD(m_Updates, "private")
    KAVRIN_FIELD(m_CrossFadeUpdate, "public")
    KAVRIN_FIELD(m_FadeLength, "public")
    KAVRIN_METHOD(ClipBlender_ctor, "public .ctor()")
    KAVRIN_METHOD(ClipBlender_Start, "private Start()")
    KAVRIN_METHOD(ClipBlender_Update, "private Update()")
    KAVRIN_METHOD(ClipBlender_LateUpdate, "private LateUpdate()")
    KAVRIN_METHOD(ClipBlender_OnClipEvent, "public OnClipEvent(value)")
KAVRIN_END_CLASS()
