#pragma once

// AnimationClip: one animation. Transform and property curves, object-reference curves, timed
// events and, for clips the Movara animator plays, the compact clip constant built from them. A
// legacy clip (m_Legacy) is played by the Animation component through its states; script code
// may add curves only to legacy clips.

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/MovaraAllocator.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/ListElement.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/CompressedAnimationCurve.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Serialization/TransferForward.h"

#include <atomic>
#include <cstdint>

class AnimationClip;
class MonoScript;

namespace movara
{
namespace animation
{
    // The clip constant blob; its layout belongs to the clip's stored form.
    struct ClipMuscleConstant;
}
}

// Per path: a three-component curve (local position, scale or Euler angles in degrees).
struct Vector3Curve
{
    core::string path;
    AnimationCurveVec3 curve;

    Vector3Curve() : path(kMemAnimation), curve(kMemAnimation) {}
};

// A curve of any other animatable property.
struct FloatCurve
{
    core::string path;
    core::string attribute;
    const RTTI* classID;
    // The script asset of a script field, else none.
    PPtr<MonoScript> script;
    AnimationCurve curve;

    FloatCurve() : path(kMemAnimation), attribute(kMemAnimation), classID(nullptr), curve(kMemAnimation) {}
};

struct PPtrKeyframe
{
    float time;
    PPtr<Object> value;

    PPtrKeyframe() : time(0.0f) {}
    PPtrKeyframe(float keyTime, PPtr<Object> keyValue) : time(keyTime), value(keyValue) {}
};

// An object-reference curve: the value jumps at each key.
struct PPtrCurve
{
    core::string path;
    core::string attribute;
    const RTTI* classID;
    PPtr<MonoScript> script;
    dynamic_array<PPtrKeyframe> curve;

    PPtrCurve() : path(kMemAnimation), attribute(kMemAnimation), classID(nullptr), curve(kMemAnimation) {}
};

struct AnimationEvent
{
    float time;
    core::string functionName;
    core::string data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter;
    std::int32_t intParameter;
    std::int32_t messageOptions;
    // Not stored: set by the player for the call it makes when the event fires.
    void* stateSender;
    const void* animatorStateInfo;
    const void* animatorClipInfo;

    AnimationEvent()
        : time(0.0f), functionName(kMemAnimation), data(kMemAnimation), floatParameter(0.0f), intParameter(0), messageOptions(0),
        stateSender(nullptr), animatorStateInfo(nullptr), animatorClipInfo(nullptr) {}
};

// Timing and root-motion settings, copied into the clip constant when it is built.
struct AnimationClipSettings
{
    PPtr<AnimationClip> additiveReferencePoseClip;
    float additiveReferencePoseTime = 0.0f;
    float startTime = 0.0f;
    float stopTime = 1.0f;
    float orientationOffsetY = 0.0f;
    float level = 0.0f;
    float cycleOffset = 0.0f;
    bool hasAdditiveReferencePose = false;
    bool loopTime = false;
    bool loopBlend = false;
    bool loopBlendOrientation = false;
    bool loopBlendPositionY = false;
    bool loopBlendPositionXZ = false;
    bool keepOriginalOrientation = false;
    bool keepOriginalPositionY = true;
    bool keepOriginalPositionXZ = false;
    bool heightFromFeet = false;
    bool mirror = false;
};

// The bindings of the clip constant's curves.
struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings;
    dynamic_array<PPtr<Object>> pptrCurveMapping;

    AnimationClipBindingConstant() : genericBindings(kMemDynamicArray), pptrCurveMapping(kMemDynamicArray) {}
};

// A legacy animation state's link into the list of the clip it plays.
struct AnimationClipStateNode : public ListElement
{
    void* state = nullptr;
};
typedef List<AnimationClipStateNode> AnimationClipStateList;

// What the player passes to FireAnimationEvents for one time step.
struct AnimationClipEventWindow
{
    float previousTime = 0.0f;
    float currentTime = 0.0f;
    float speed = 1.0f;
    // Lets an event at time 0 fire on the last pass of a wrap.
    bool fireEventsAtZeroOnLastPass = false;
    // Handed on to each fired event.
    const void* animatorStateInfo = nullptr;
    const void* animatorClipInfo = nullptr;
};

// Fires one event on the target; set by the player that owns the target's script components.
typedef void (*AnimationEventFireFunction)(const AnimationEvent& event, Object* target, void* userData);

// Told after every change of a clip (clip null: the clip is going away) with its legacy states.
typedef void (*AnimationClipChangedHook)(AnimationClip* clip, AnimationClipStateList& states);

class AnimationClip : public Motion
{
    ZOLVA_DECLARE_CLASS(AnimationClip, Motion)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef dynamic_array<QuaternionCurve> QuaternionCurves;
    typedef dynamic_array<Vector3Curve> Vector3Curves;
    typedef dynamic_array<FloatCurve> FloatCurves;
    typedef dynamic_array<PPtrCurve> PPtrCurves;
    typedef dynamic_array<AnimationEvent> Events;

    AnimationClip(MemLabelId label, ObjectCreationMode mode);
    ~AnimationClip() override;

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override {}
    // Users hear of a changed name only.
    void SetName(const char* name) override;

    // Motion.
    float GetAverageDuration() override;
    float GetAverageAngularSpeed() override;
    Vector3f GetAverageSpeed() override;
    float GetApparentSpeed() override;
    bool IsHumanMotion() override;
    bool IsLooping() override;
    dynamic_array<InstanceID> GetAnimationClips() const override;
    bool IsLegacy() override { return m_Legacy; }

    // Adds, replaces or (curve null) removes one curve of a legacy clip.
    void SetCurve(const core::string& path, const RTTI* type, PPtr<MonoScript> script, const core::string& attribute,
        const AnimationCurve* curve, bool notify);
    // Drops every curve record (events stay) and the clip constant.
    void ClearCurves();
    void EnsureQuaternionContinuity();
    // Inserts a copy before the events of an equal time.
    void AddEvent(const AnimationEvent& event);

    struct Range
    {
        float start;
        float stop;
    };
    Range GetRange();
    float length() { return GetRange().stop; }
    float frameRate() const { return m_SampleRate; }
    std::int32_t wrapMode() const { return m_WrapMode; }

    // Discards the constant when asked, tells the users, forgets the range, calls the hook.
    void ClipWasModified(bool clearConstant = true);
    void ClearClipConstant();
    void EnsureClipConstant();
    // Builds the constant from the curves (the constant builder's work).
    void GenerateClipConstant();
    // The constant the Movara clip builder makes of the curves, with the clip's settings applied;
    // none when every curve was dropped and the clip has no events.
    void BuildClipConstantFromCurves();
    // The reference pose of the settings' additive reference clip (built first when it has none).
    void ApplyAdditiveReferencePose(movara::animation::ClipMuscleConstant& constant);
    const movara::animation::ClipMuscleConstant* GetClipConstant() const { return m_MuscleClipSize != 0 ? m_MuscleClip : nullptr; }
    bool HasClipConstant() const { return m_MuscleClip != nullptr && m_MuscleClipSize != 0; }

    // Fires, through `fire`, the events the step from window.previousTime to window.currentTime
    // crossed, looping passes included.
    void FireAnimationEvents(const AnimationClipEventWindow& window, Object* target, AnimationEventFireFunction fire = nullptr,
        void* userData = nullptr);

    // Appends without searching and without telling anyone.
    void AddRotationCurve(const AnimationCurveQuat& curve, const core::string& path);
    void AddPositionCurve(const AnimationCurveVec3& curve, const core::string& path);
    void AddScaleCurve(const AnimationCurveVec3& curve, const core::string& path);
    void AddEulerCurve(const AnimationCurveVec3& curve, const core::string& path);
    void AddFloatCurve(const AnimationCurve& curve, const core::string& path, const RTTI* type, const core::string& attribute,
        PPtr<MonoScript> script = PPtr<MonoScript>());

    // Rotation curves in their compressed stored form, and back.
    void CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& destination);
    void DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& source);

    // One process-wide hook (the legacy animation module's), or none.
    static void SetClipChangedHook(AnimationClipChangedHook hook);
    static AnimationClipChangedHook GetClipChangedHook();

    // Field access for the stored layouts, the constant builder and the legacy player.
    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetEulerCurves() { return m_EulerCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    PPtrCurves& GetPPtrCurves() { return m_PPtrCurves; }
    const Events& GetEvents() const { return m_Events; }
    AnimationClipStateList& GetLegacyStates() { return m_LegacyStates; }
    movara::memory::ChainedAllocator& GetConstantAllocator() { return m_ConstantAllocator; }
    AnimationClipSettings& GetSettings() { return m_AnimationClipSettings; }
    AnimationClipBindingConstant& GetBindingConstant() { return m_ClipBindingConstant; }

    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    void SetWrapMode(std::int32_t mode) { m_WrapMode = mode; }
    bool IsCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    bool GetUseHighQualityCurve() const { return m_UseHighQualityCurve; }
    void SetUseHighQualityCurve(bool value) { m_UseHighQualityCurve = value; }
    bool GetDeriveMotion() const { return m_DeriveMotion; }
    void SetDeriveMotion(bool derive) { m_DeriveMotion = derive; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }
    std::uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    // Installs a constant that lives in this clip's constant allocator (a reader or the builder).
    void SetClipConstant(movara::animation::ClipMuscleConstant* constant, std::uint32_t byteSize)
    {
        m_MuscleClip = constant;
        m_MuscleClipSize = byteSize;
    }
    movara::animation::ClipMuscleConstant* GetClipConstantPointer() const { return m_MuscleClip; }
    // The range is computed again on the next GetRange.
    void InvalidateRange();

protected:
    movara::memory::ChainedAllocator m_ConstantAllocator;
    AnimationClipStateList m_LegacyStates;
    float m_SampleRate;
    bool m_Compressed;
    bool m_UseHighQualityCurve;
    std::int32_t m_WrapMode;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_EulerCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    PPtrCurves m_PPtrCurves;
    Events m_Events;
    bool m_Legacy;
    AnimationClipSettings m_AnimationClipSettings;
    // Lets the constant builder derive motion curves from root curves; nothing sets it by default.
    bool m_DeriveMotion;
    movara::animation::ClipMuscleConstant* m_MuscleClip;
    std::uint32_t m_MuscleClipSize;
    AnimationClipBindingConstant m_ClipBindingConstant;
    // Filled on first use by the main thread or an animation job, both halves at once: a reader
    // never sees a start without its stop.
    std::atomic<Range> m_CachedRange;
    AABB m_Bounds;
};
