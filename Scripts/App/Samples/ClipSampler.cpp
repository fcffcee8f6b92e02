// Sample.ClipSampler: poses its game object from a legacy clip every frame. Each update samples
// m_Clip at Time.time (the clip's own wrap mode) and logs the time and the local position and
// rotation it reads back. At update m_RewriteUpdate, before sampling, it rewrites the clip in
// place: ClearCurves, then new curves for local position x, y, z and the turn about y, set with
// SetCurve from keys built here; the same clip object goes on being sampled.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/AnimationCurve.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdio>
#include <initializer_list>

namespace Sample
{
// Each update takes one of three paths: without a clip it ends early, at the chosen count it
// replaces the clip's curves and then samples, and otherwise it samples straight away. Sampling
// poses the game object, and the logged position and rotation come from its transform afterwards,
// so they show the pose the object holds rather than values worked out from the curves. The curve
// helpers serve the rewrite alone, building key arrays and curve objects for the bound engine
// calls. The table at the end registers the fields, the constructor and Update.
inline constexpr const char kClipSamplerAssembly[] = "App.dll";

struct ClipSampler
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::AnimationClip* m_Clip;
    int32_t m_Updates;
    // Tested for equality with a count that Update raises first, so with the count starting at 0,
    // a value of 0 or less is not met and the clip keeps its curves.
    int32_t m_RewriteUpdate;
};
}

namespace Sample
{
namespace
{
using namespace ZolvaEngine;
using TypeObject = kavrin::corlib::TypeObject;

KAVRIN_EXTERN(ClipSamplerTime, "ZolvaEngine.Time::get_time()", float());
KAVRIN_EXTERN(ClipSamplerSample,
              "ZolvaEngine.AnimationClip::SampleAnimation(ZolvaEngine.GameObject,ZolvaEngine.AnimationClip,System.Single,ZolvaEngine.WrapMode)",
              void(GameObject*, AnimationClip*, float, WrapMode));
// The quoted signature leaves out the instance, but the C++ type takes it as the first argument;
// the two must be changed together.
KAVRIN_EXTERN(ClipSamplerWrapMode, "ZolvaEngine.AnimationClip::get_wrapMode()", WrapMode(AnimationClip*));
KAVRIN_EXTERN(ClipSamplerLength, "ZolvaEngine.AnimationClip::get_length()", float(AnimationClip*));
KAVRIN_EXTERN(ClipSamplerClearCurves, "ZolvaEngine.AnimationClip::ClearCurves()", void(AnimationClip*));
KAVRIN_EXTERN(ClipSamplerSetCurve, "ZolvaEngine.AnimationClip::SetCurve(System.String,System.Type,System.String,ZolvaEngine.AnimationCurve)",
              void(AnimationClip*, kavrin::String*, TypeObject*, kavrin::String*, AnimationCurve*));
KAVRIN_EXTERN(ClipSamplerCreateCurve, "ZolvaEngine.AnimationCurve::Internal_Create(ZolvaEngine.Keyframe[])",
              intptr_t(kavrin::ArrayOf<Keyframe>*));

void ClipSamplerLog(Object* context, const char* text) { Debug_LogText(LogType::Log, text, context); }
// Four steps up the embedded bases reach the Object that the log takes as context; three steps
// give the Component used in Update.
Object* ClipSamplerSelf(ClipSampler* self) { return &self->base.base.base.base; }

// A script curve over (time, value, in slope, out slope) keys, as its keys constructor makes it.
AnimationCurve* ClipSamplerCurve(std::initializer_list<Keyframe> keys)
{
    auto* array = static_cast<kavrin::ArrayOf<Keyframe>*>(kavrin_array_new(ZolvaEngine_Keyframe, keys.size()));
    size_t i = 0;
    for (const Keyframe& key : keys)
        (*array)[i++] = key;
    auto* curve = reinterpret_cast<AnimationCurve*>(kavrin_object_new(ZolvaEngine_AnimationCurve));
    // The curve's keys are reached through this handle, so the array must be filled before the
    // call and the handle stored before the curve is passed on.
    curve->m_Ptr = ClipSamplerCreateCurve(array);
    return curve;
}

Keyframe ClipSamplerKey(float time, float value, float inSlope, float outSlope)
{
    // Slopes are in value units per second. The last three fields are the same for every key, so
    // keys differ only in the four arguments.
    return Keyframe{time, value, inSlope, outSlope, 0, 1.0f / 3.0f, 1.0f / 3.0f};
}

// The second motion: from 3.8 seconds to 7, back to the left and up again while turning back.
void ClipSamplerRewrite(ClipSampler* self)
{
    // Clearing first keeps old curves on other properties from playing on beside the four set
    // below.
    ClipSamplerClearCurves(self->m_Clip);
    TypeObject* transform = reinterpret_cast<TypeObject*>(kavrin_type_get_object(kavrin_class_get_type(ZolvaEngine_Transform)));
    kavrin::String* root = kavrin_string_new("");
    // x leaves 0.2 falling at 0.4 a second, reaches -0.5 at 5.2 seconds, and arrives at 0.4 with
    // slope 0.5. All four curves span the same 3.8 to 7 seconds; keep their end keys aligned.
    ClipSamplerSetCurve(self->m_Clip, root, transform, kavrin_string_new("m_LocalPosition.x"),
                        ClipSamplerCurve({ClipSamplerKey(3.8f, 0.2f, 0.0f, -0.4f), ClipSamplerKey(5.2f, -0.5f, 0.0f, 0.0f),
                                          ClipSamplerKey(7.0f, 0.4f, 0.5f, 0.0f)}));
    ClipSamplerSetCurve(self->m_Clip, root, transform, kavrin_string_new("m_LocalPosition.y"),
                        ClipSamplerCurve({ClipSamplerKey(3.8f, 1.9f, 0.0f, 0.0f), ClipSamplerKey(5.5f, 1.5f, 0.0f, 0.0f),
                                          ClipSamplerKey(7.0f, 1.8f, 0.0f, 0.0f)}));
    ClipSamplerSetCurve(self->m_Clip, root, transform, kavrin_string_new("m_LocalPosition.z"),
                        ClipSamplerCurve({ClipSamplerKey(3.8f, 0.0f, 0.0f, 0.0f), ClipSamplerKey(7.0f, 0.0f, 0.0f, 0.0f)}));
    // Values are Euler degrees: 90 down to -45 is 135 degrees in 3.2 seconds, about 42 a second on
    // average. Update logs a quaternion instead, where 90 about y alone reads about (0, 0.707, 0,
    // 0.707).
    ClipSamplerSetCurve(self->m_Clip, root, transform, kavrin_string_new("m_LocalEulerAnglesRaw.y"),
                        ClipSamplerCurve({ClipSamplerKey(3.8f, 90.0f, 0.0f, 0.0f), ClipSamplerKey(7.0f, -45.0f, -20.0f, 0.0f)}));
}

void ClipSampler_ctor(ClipSampler* self) { self->m_RewriteUpdate = 120; }

void ClipSampler_Update(ClipSampler* self)
{
    // The count also rises while there is no clip, so a clip assigned after the rewrite update has
    // passed is sampled but not rewritten.
    const int32_t update = ++self->m_Updates;
    char text[256];
    if (self->m_Clip == nullptr)
    {
        // Logged on the first update only, though the missing clip is checked for on each one.
        if (update == 1)
            ClipSamplerLog(ClipSamplerSelf(self), "ClipSampler: no clip to sample");
        return;
    }
    if (update == self->m_RewriteUpdate)
    {
        ClipSamplerRewrite(self);
        std::snprintf(text, sizeof(text), "ClipSampler: update %d rewrote the clip (length %.9g)", update, ClipSamplerLength(self->m_Clip));
        ClipSamplerLog(ClipSamplerSelf(self), text);
    }
    const float time = ClipSamplerTime();
    GameObject* gameObject = Component_get_gameObject(&self->base.base.base);
    ClipSamplerSample(gameObject, self->m_Clip, time, ClipSamplerWrapMode(self->m_Clip));
    Transform* transform = Component_get_transform(&self->base.base.base);
    const Vector3 p = Transform_get_localPosition(transform);
    const Quaternion q = Transform_get_localRotation(transform);
    // Nine significant digits are enough to recover each float exactly from the log.
    std::snprintf(text, sizeof(text), "ClipSampler: update %d time %.9g position (%.9g, %.9g, %.9g) rotation (%.9g, %.9g, %.9g, %.9g)", update,
                  time, p.x, p.y, p.z, q.x, q.y, q.z, q.w);
    ClipSamplerLog(ClipSamplerSelf(self), text);
}
}
}

using namespace Sample;

KAVRIN_BEGIN_CLASS(Sample_ClipSampler, ClipSampler, kClipSamplerAssembly, "public class Sample.ClipSampler : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(m_Clip, "public")
    KAVRIN_FIELD(m_Updates, "private")
    KAVRIN_FIELD(m_RewriteUpdate, "public")
    KAVRIN_METHOD(ClipSampler_ctor, "public .ctor()")
    KAVRIN_METHOD(ClipSampler_Update, "private Update()")
KAVRIN_END_CLASS()
