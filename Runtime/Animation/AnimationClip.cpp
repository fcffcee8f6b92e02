/*
 * Keeps a clip's editable curves and time-sorted events, and builds from them the muscle constant
 * that lives in the clip's own block allocator. Curve edits made through SetCurve or ClearCurves
 * end in ClipWasModified, which can drop the constant, tells the users, resets the cached time
 * range and calls one process-wide hook. GenerateClipConstant goes the other way: it clears the
 * old constant, feeds the curve lists and the range into a ClipBuilder, then applies the settings
 * and the additive reference pose to the result. Legacy clips get no constant, and SetCurve
 * accepts no other clips. Playback hands time windows to FireAnimationEvents, which relies on the
 * event order that AddEvent keeps.
 */
#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Animation/ClipConstantGeneration.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/ClipMuscleCurveTable.h"
#include "Runtime/Animation/GenericBindings.h"
#include "Runtime/Animation/Movara/ClipBuilder.h"
#include "Runtime/Animation/Movara/AvatarConstant.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/PlaceholderClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurveUtility.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>

ZOLVA_IMPLEMENT_CLASS(AnimationClip, 74, kClassNoFlags)

namespace
{
    // One hook for the whole process, null when none is set, so each call tests it first. A null
    // clip argument means that the clip is going away.
    AnimationClipChangedHook s_ClipChangedHook = nullptr;

    // A start of plus infinity with a stop of minus infinity is the empty range: the first min and
    // max against a real key time replace both. The same pair marks the cached range as not
    // computed.
    const float kClipRangeUnset = std::numeric_limits<float>::infinity();
    const std::uint64_t kClipConstantBlockSize = 4096;
    // A time step that crosses more loop passes than this fires the events of the last ones only,
    // so that a huge step over a tiny clip cannot spin for ever.
    const std::int64_t kClipEventPassLimit = 4096;

    // Comparing sizes first keeps memcmp inside both buffers, and two empty strings are equal
    // without their data pointers being touched.
    bool ClipTextEquals(const core::string& a, const core::string& b)
    {
        return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
    }

    bool ClipTextEquals(const core::string& a, const char* b)
    {
        const size_t length = std::strlen(b);
        return a.size() == length && std::memcmp(a.data(), b, length) == 0;
    }

    // The size test comes first so that memcmp does not read past the end of a text shorter than
    // the prefix.
    bool ClipTextBeginsWith(const core::string& text, const char* prefix)
    {
        const size_t length = std::strlen(prefix);
        return text.size() >= length && std::memcmp(text.data(), prefix, length) == 0;
    }

    // The first four values index kClipTransformKindTexts, so both must keep the same order.
    // kClipCurveFloat has no row there and must be handled before any lookup.
    enum ClipCurveKind
    {
        kClipCurveRotation,
        kClipCurveEuler,
        kClipCurvePosition,
        kClipCurveScale,
        kClipCurveFloat
    };

    // The two whole-property names of a transform kind and the two halves of its removal error.
    struct ClipTransformKindTexts
    {
        const char* serializedName;
        const char* propertyName;
        const char* removalBefore;
        const char* removalAfter;
    };

    const ClipTransformKindTexts kClipTransformKindTexts[] = {
        {"m_LocalRotation", "localRotation", "Can't remove individual animation rotation curve ", " you must remove the entire animation curve with m_LocalRotation."},
        {"m_LocalEuler", "localEuler", "Can't remove individual rotation animation curve ", " you must remove the entire animation curve with m_LocalEuler."},
        {"m_LocalPosition", "localPosition", "Can't remove individual position animation curve ", " you must remove the entire animation curve with m_LocalPosition."},
        {"m_LocalScale", "localScale", "Can't remove individual scale animation curve ", " you must remove the entire animation curve with m_LocalScale."},
    };

    // Matches by prefix, so "localScale" and "localScale.x" both choose the scale list. Attributes
    // that match no transform name, and all attributes of types outside the transform family,
    // become float curves.
    ClipCurveKind ChooseClipCurveKind(const RTTI& type, const core::string& attribute)
    {
        const RTTI& transform = *TypeOf<Transform>();
        const bool isTransform = type.IsDerivedFrom(transform);
        const ClipTransformKindTexts* t = kClipTransformKindTexts;
        if (isTransform && (ClipTextBeginsWith(attribute, t[0].serializedName) || ClipTextBeginsWith(attribute, t[0].propertyName)))
            return kClipCurveRotation;
        if (isTransform && (ClipTextBeginsWith(attribute, t[1].serializedName) || ClipTextBeginsWith(attribute, t[1].propertyName)))
            return kClipCurveEuler;
        // Only the transform itself: a derived class (a rect transform) animates its position
        // through its own properties.
        if (&type == &transform && (ClipTextBeginsWith(attribute, t[2].serializedName) || ClipTextBeginsWith(attribute, t[2].propertyName)))
            return kClipCurvePosition;
        if (isTransform && (ClipTextBeginsWith(attribute, t[3].serializedName) || ClipTextBeginsWith(attribute, t[3].propertyName)))
            return kClipCurveScale;
        return kClipCurveFloat;
    }

    // Linear search that gives the first record with this path, or -1. It is a template because
    // rotation and vector records are different types.
    template<class Records>
    int FindClipRecordByPath(Records& records, const core::string& path)
    {
        for (size_t i = 0; i < records.size(); ++i)
            if (ClipTextEquals(records[i].path, path))
                return static_cast<int>(i);
        return -1;
    }

    // Component of a transform attribute from its last character, or -1.
    int ClipComponentOf(const core::string& attribute, bool allowW)
    {
        if (attribute.size() == 0)
            return -1;
        // "m_LocalPosition.y" gives 1 and "m_LocalRotation.w" gives 3 if w is allowed. A
        // whole-property name such as "localScale" ends in another letter and gives -1.
        switch (attribute.data()[attribute.size() - 1])
        {
            case 'x': return 0;
            case 'y': return 1;
            case 'z': return 2;
            case 'w': return allowW ? 3 : -1;
            default: return -1;
        }
    }

    // start and stop are both input and output: the range can only grow, so calls for several
    // curves add up in any order.
    template<class Curve>
    void WidenClipRange(const Curve& curve, float& start, float& stop)
    {
        float begin, end;
        curve.GetRange(begin, end);
        start = std::min(start, begin);
        stop = std::max(stop, end);
    }
}

// A new clip is not legacy, has no constant and holds the unset range pair, so the first GetRange
// computes instead of returning a made-up range.
AnimationClip::AnimationClip(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_ConstantAllocator(kClipConstantBlockSize, label)
    , m_SampleRate(60.0f)
    , m_Compressed(false)
    , m_UseHighQualityCurve(true)
    , m_WrapMode(0)
    , m_RotationCurves(kMemAnimation)
    , m_EulerCurves(kMemAnimation)
    , m_PositionCurves(kMemAnimation)
    , m_ScaleCurves(kMemAnimation)
    , m_FloatCurves(kMemAnimation)
    , m_PPtrCurves(kMemAnimation)
    , m_Events(kMemAnimation)
    , m_Legacy(false)
    , m_DeriveMotion(false)
    , m_MuscleClip(nullptr)
    , m_MuscleClipSize(0)
    , m_CachedRange(Range{kClipRangeUnset, -kClipRangeUnset})
    , m_Bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f))
{
}

AnimationClip::~AnimationClip()
{
    // The constant lives in the allocator's blocks: forget it before they go.
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ConstantAllocator.Reset();
}

void AnimationClip::InitializeClass()
{
    // Lets stored data that carries the first name fill the field that now has the second one.
    RegisterFieldRename("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterFieldRename("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
    movara::animation::RegisterMovaraFieldRenames();
}

// Once the hook is null, clips that outlive this call skip it.
void AnimationClip::CleanupClass()
{
    s_ClipChangedHook = nullptr;
}

void AnimationClip::SetClipChangedHook(AnimationClipChangedHook hook)
{
    s_ClipChangedHook = hook;
}

AnimationClipChangedHook AnimationClip::GetClipChangedHook()
{
    return s_ClipChangedHook;
}

// The hook runs first, with a null clip, because it needs the legacy states that the next step
// clears. Users are told before the base class cleans up.
void AnimationClip::MainThreadCleanup()
{
    if (s_ClipChangedHook != nullptr)
        s_ClipChangedHook(nullptr, m_LegacyStates);
    m_LegacyStates.Clear();
    NotifyUsers(kOnDidDeleteMotion);
    Super::MainThreadCleanup();
}

// Loading can replace curves and events, so a range cached earlier is dropped. The hook comes last
// and therefore sees a clip whose range will be computed anew. The muscle constant is left as it
// is, unlike in ClipWasModified.
void AnimationClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    NotifyUsers(kOnDidModifyMotion);
    InvalidateRange();
    if (s_ClipChangedHook != nullptr)
        s_ClipChangedHook(this, m_LegacyStates);
}

void AnimationClip::SetName(const char* name)
{
    // The comparison must come before the base call, which replaces the name that this pointer
    // refers to. A null name counts as an empty one, and setting the same name again notifies
    // nobody.
    const char* before = GetName();
    const bool differs = std::strcmp(before != nullptr ? before : "", name != nullptr ? name : "") != 0;
    Super::SetName(name);
    if (differs)
        NotifyUsers(kOnDidModifyMotion);
}

// Length taken from the constant, not from the curves, so it is 0 until one is built.
// FireAnimationEvents uses it as the loop period and treats 0 as not looping.
float AnimationClip::GetAverageDuration()
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed()
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed()
{
    if (m_MuscleClip == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const movara::math::float3& speed = m_MuscleClip->m_AverageSpeed;
    return Vector3f(speed.x, speed.y, speed.z);
}

// Scales the linear speed by 1 + (angular / 2) squared, so turning makes a clip count as faster. A
// speed of 2 with an angular speed of 1 gives 2 * 1.25 = 2.5. Without a constant both inputs are
// 0, and so is the result.
float AnimationClip::GetApparentSpeed()
{
    const Vector3f speed = GetAverageSpeed();
    const double length = std::sqrt(double(speed.x) * speed.x + double(speed.y) * speed.y + double(speed.z) * speed.z);
    const double half = double(GetAverageAngularSpeed()) * 0.5;
    return static_cast<float>(static_cast<float>(length) * (1.0 + half * half));
}

bool AnimationClip::IsHumanMotion()
{
    if (m_MuscleClip != nullptr)
    {
        // An index other than -1 means that a curve drives this slot. The loop starts at the goals
        // because motion and root slots alone do not make a clip human.
        for (int i = kClipMuscleGoalStart; i < movara::animation::ClipMuscleConstant::kIndexCount; ++i)
            if (m_MuscleClip->m_IndexArray[i] != -1)
                return true;
        return false;
    }
    // Without a constant: an animator curve of a goal, hand or muscle attribute (past the motion
    // and root attributes of the table).
    const RTTI* animator = TypeOf<Animator>();
    // Attribute names are compared through their CRC-32, the form in which the muscle table is
    // searched.
    for (const FloatCurve& record : m_FloatCurves)
        if (record.classID == animator && FindClipMuscleCurveIndex(ComputeCRC32(record.attribute.data(), record.attribute.size())) >= kClipMuscleGoalStart)
            return true;
    return false;
}

bool AnimationClip::IsLooping()
{
    return m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime;
}

// A single clip is its own whole list, given as one instance ID.
dynamic_array<InstanceID> AnimationClip::GetAnimationClips() const
{
    dynamic_array<InstanceID> clips(kMemDynamicArray);
    clips.push_back(GetInstanceID());
    return clips;
}

// A null curve removes, any other curve replaces or merges. Float curves are found by path, type,
// script and attribute; transform curves by path alone, with one component merged per call. With
// notify false, neither the users, the hook, the constant nor the cached range is updated, so a
// caller that batches edits must see to that after the last one.
void AnimationClip::SetCurve(const core::string& path, const RTTI* type, PPtr<MonoScript> script, const core::string& attribute,
    const AnimationCurve* curve, bool notify)
{
    if (!IsLegacy())
    {
        ErrorStringInstance("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips", GetInstanceID());
        return;
    }
    if (type == nullptr || !type->IsDerivedFrom(TypeOf<Object>()))
    {
        ErrorStringInstance("Can't assign curve because the type does not inherit from Object.", GetInstanceID());
        return;
    }

    const ClipCurveKind kind = ChooseClipCurveKind(*type, attribute);
    if (kind == kClipCurveFloat)
    {
        int found = -1;
        for (size_t i = 0; i < m_FloatCurves.size(); ++i)
        {
            const FloatCurve& record = m_FloatCurves[i];
            // All four fields form the key: the same attribute on two scripts at one path makes
            // two separate curves.
            if (record.classID == type && record.script == script && ClipTextEquals(record.path, path) && ClipTextEquals(record.attribute, attribute))
            {
                found = static_cast<int>(i);
                break;
            }
        }
        if (curve == nullptr)
        {
            // Removing a curve that is not there changes nothing, so it returns without notifying.
            if (found < 0)
                return;
            m_FloatCurves.erase(m_FloatCurves.begin() + found);
        }
        else if (found < 0)
            AddFloatCurve(*curve, path, type, attribute, script);
        else
        {
            // The record keeps its identity and only the curve's contents are replaced. Its cache
            // was made from the old keys and has to be dropped with them.
            AnimationCurve& target = m_FloatCurves[found].curve;
            target.m_Curve.assign(curve->m_Curve.begin(), curve->m_Curve.end());
            target.m_PreInfinity = curve->m_PreInfinity;
            target.m_PostInfinity = curve->m_PostInfinity;
            target.m_RotationOrder = curve->m_RotationOrder;
            target.InvalidateCache();
        }
        if (notify)
            ClipWasModified(true);
        return;
    }

    const ClipTransformKindTexts& texts = kClipTransformKindTexts[kind];
    // For a rotation this expression ends on the scale list, but the pointer is not used then:
    // each use below sits behind a test of the kind.
    Vector3Curves* vectors = kind == kClipCurveEuler ? &m_EulerCurves : kind == kClipCurvePosition ? &m_PositionCurves : &m_ScaleCurves;
    int found = kind == kClipCurveRotation ? FindClipRecordByPath(m_RotationCurves, path) : FindClipRecordByPath(*vectors, path);

    if (curve == nullptr)
    {
        // The components of a transform property share one curve, so a single one cannot be taken
        // out. A null curve for "localPosition" removes x, y and z together, while
        // "localPosition.x" only logs the error.
        if (!ClipTextEquals(attribute, texts.serializedName) && !ClipTextEquals(attribute, texts.propertyName))
        {
            core::string message(texts.removalBefore, kMemTempAlloc);
            message += attribute;
            message += texts.removalAfter;
            ErrorStringInstance(message, GetInstanceID());
            return;
        }
        if (found < 0)
            return;
        if (kind == kClipCurveRotation)
            m_RotationCurves.erase(m_RotationCurves.begin() + found);
        else
            vectors->erase(vectors->begin() + found);
        if (notify)
            ClipWasModified(true);
        return;
    }

    // The first component set for a path creates the record; later calls for the other components
    // find it and merge into the same curve.
    if (found < 0)
    {
        if (kind == kClipCurveRotation)
        {
            m_RotationCurves.emplace_back();
            m_RotationCurves.back().path = path;
            found = static_cast<int>(m_RotationCurves.size()) - 1;
        }
        else
        {
            vectors->emplace_back();
            vectors->back().path = path;
            found = static_cast<int>(vectors->size()) - 1;
        }
    }

    const int component = ClipComponentOf(attribute, kind == kClipCurveRotation);
    if (component < 0)
    {
        core::string message("Can't assign curve because ", kMemTempAlloc);
        message += attribute;
        message += " is not a valid Transform property.";
        ErrorStringInstance(message, GetInstanceID());
    }
    else if (kind == kClipCurveRotation)
        MergeComponentCurve(*curve, component, m_RotationCurves[found].curve, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));
    else
    {
        // Default value handed to the merge. Scale takes 1, because 0 would flatten the object
        // along axes that have no curve of their own; position and Euler angles take 0.
        const float fill = kind == kClipCurveScale ? 1.0f : 0.0f;
        MergeComponentCurve(*curve, component, (*vectors)[found].curve, Vector3f(fill, fill, fill));
    }
    if (notify)
        ClipWasModified(true);
}

// Events stay, so the next range can still come from them alone.
void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    ClipWasModified(true);
}

void AnimationClip::EnsureQuaternionContinuity()
{
    // The leading :: picks the free function that works on one curve; without it the name would
    // resolve to this member. Only the hook is told afterwards.
    for (QuaternionCurve& record : m_RotationCurves)
        ::EnsureQuaternionContinuity(record.curve);
    if (s_ClipChangedHook != nullptr)
        s_ClipChangedHook(this, m_LegacyStates);
}

// Keeps m_Events sorted by time, which GetRange and the early exits in FireAnimationEvents depend
// on. An event goes in front of those with an equal time: adding 1 to the times 0, 1, 1, 2 moves
// high to 2 and then 1, low to 1, and inserts at index 1.
void AnimationClip::AddEvent(const AnimationEvent& event)
{
    // Bisection for the first event not earlier than the new one.
    size_t low = 0, high = m_Events.size();
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        if (m_Events[middle].time < event.time)
            low = middle + 1;
        else
            high = middle;
    }
    // Read before the insertion, since it is the old stop time that the new one is compared with.
    const float stopBefore = GetRange().stop;
    m_Events.insert(m_Events.begin() + low, event);
    InvalidateRange();
    const float stopAfter = GetRange().stop;
    // An event inside the present range changes no timing, so a non-legacy clip stays silent: with
    // a range of 0 to 2, an event at 1 notifies nobody but one at 3 does. A legacy clip reports
    // each added event.
    if (std::fabs(stopAfter - stopBefore) > 0.00001f || IsLegacy())
    {
        NotifyUsers(kOnDidModifyMotion);
        if (s_ClipChangedHook != nullptr)
            s_ClipChangedHook(this, m_LegacyStates);
    }
}

// Has to follow any change of key or event times, because GetRange trusts whatever other pair is
// stored.
void AnimationClip::InvalidateRange()
{
    m_CachedRange.store(Range{kClipRangeUnset, -kClipRangeUnset});
}

// Computes on demand and caches the result. The cached pair is loaded once into a local, so the
// pair that is tested is also the pair that is returned.
AnimationClip::Range AnimationClip::GetRange()
{
    const Range cached = m_CachedRange.load();
    if (!(cached.start == kClipRangeUnset && cached.stop == -kClipRangeUnset))
        return cached;

    float start = kClipRangeUnset, stop = -kClipRangeUnset;
    // The constant's times are only the starting point; curves and events below can still widen
    // them. A clip that has a constant but no curves gets its range from here.
    if (!IsLegacy() && m_MuscleClip != nullptr)
    {
        start = m_MuscleClip->m_StartTime;
        stop = m_MuscleClip->m_StopTime;
    }
    for (const QuaternionCurve& record : m_RotationCurves)
        WidenClipRange(record.curve, start, stop);
    for (const Vector3Curve& record : m_EulerCurves)
        WidenClipRange(record.curve, start, stop);
    for (const Vector3Curve& record : m_PositionCurves)
        WidenClipRange(record.curve, start, stop);
    for (const Vector3Curve& record : m_ScaleCurves)
        WidenClipRange(record.curve, start, stop);
    for (const FloatCurve& record : m_FloatCurves)
        WidenClipRange(record.curve, start, stop);
    for (const PPtrCurve& record : m_PPtrCurves)
    {
        // front and back need at least one key, so an empty curve is passed over.
        if (record.curve.empty())
            continue;
        start = std::min(start, record.curve.front().time);
        // An object reference holds its value after its key, so the last one is given one frame of
        // its own. At 60 samples per second a last key at 1.0 gives a stop of about 1.0167.
        stop = std::max(stop, record.curve.back().time + 1.0f / m_SampleRate);
    }
    // The first and last finite events: an event at an infinite or undefined time widens nothing.
    for (const AnimationEvent& event : m_Events)
        if (IsFiniteBits(event.time))
        {
            start = std::min(start, event.time);
            break;
        }
    // The test happens before the decrement, so the unsigned index reaches 0 and the loop ends
    // without using a wrapped value.
    for (size_t i = m_Events.size(); i-- > 0;)
        if (IsFiniteBits(m_Events[i].time))
        {
            stop = std::max(stop, m_Events[i].time);
            break;
        }

    // Nothing gave a time, so the range becomes 0 to 1. This keeps infinities away from callers
    // and lets the result be cached, as the untouched pair would read as not computed.
    if (start == kClipRangeUnset && stop == -kClipRangeUnset)
    {
        start = 0.0f;
        stop = 1.0f;
    }
    m_CachedRange.store(Range{start, stop});
    return Range{start, stop};
}

// The constant goes before the users are told, so that none of them picks up the outdated one
// while handling the message. Pass false to keep the constant when the change does not affect it.
void AnimationClip::ClipWasModified(bool clearConstant)
{
    if (clearConstant)
        ClearClipConstant();
    NotifyUsers(kOnDidModifyMotion);
    InvalidateRange();
    if (s_ClipChangedHook != nullptr)
        s_ClipChangedHook(this, m_LegacyStates);
}

// Resetting the allocator ends the life of the constant's memory, so any pointer to it obtained
// earlier is invalid afterwards. The bindings describe that constant's curves and must go with it.
void AnimationClip::ClearClipConstant()
{
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ConstantAllocator.Reset();
    m_ClipBindingConstant.genericBindings.clear_dealloc();
    m_ClipBindingConstant.pptrCurveMapping.clear_dealloc();
}

// Builds at most once while a constant exists. A legacy clip never gets one, so each call for it
// reaches GenerateClipConstant and returns early there.
void AnimationClip::EnsureClipConstant()
{
    if (m_MuscleClip == nullptr)
        GenerateClipConstant();
}

void AnimationClip::GenerateClipConstant()
{
    // Done before the legacy test, so a clip that has become legacy also loses its former
    // constant.
    ClearClipConstant();
    if (IsLegacy())
        return;
    const bool hasCurves = !m_RotationCurves.empty() || !m_EulerCurves.empty() || !m_PositionCurves.empty() || !m_ScaleCurves.empty()
        || !m_FloatCurves.empty() || !m_PPtrCurves.empty();
    if (hasCurves)
    {
        BuildClipConstantFromCurves();
        // The build can end without a constant even though curve records exist, for example when
        // the builder counts no curves. The empty constant below then takes its place.
        if (m_MuscleClip != nullptr)
            return;
    }
    // Nothing to sample: an empty constant of blob size 0, which players see as none and which
    // EnsureClipConstant does not build again.
    void* memory = m_ConstantAllocator.Allocate(sizeof(movara::animation::ClipMuscleConstant), 16);
    // The pointer stays null after a failed allocation, so a later EnsureClipConstant tries again.
    if (memory == nullptr)
        return;
    // Placement new into the allocator's block: the memory is released by the allocator's Reset
    // and must not be deleted through this pointer.
    m_MuscleClip = new (memory) movara::animation::ClipMuscleConstant();
    m_MuscleClipSize = 0;
}

namespace
{
    // The builder and the motion derivation take unweighted curves: a weighted one is replaced,
    // for this build, by a copy resampled at the clip's rate. The deque keeps copies in place.
    template<class Curve>
    const Curve& ClipBuildUnweighted(const Curve& source, float sampleRate, std::deque<Curve>& copies)
    {
        // The usual case returns the source itself without copying. The result refers either to
        // the source or to an element of copies, so both must outlive its use.
        if (!source.HasWeightedKeys())
            return source;
        copies.emplace_back(kMemTempAlloc);
        Curve& copy = copies.back();
        // If resampling fails, the unfinished copy is removed and the weighted source is used as
        // it is.
        if (!ResampleWeightedSegments(source, copy, sampleRate))
        {
            copies.pop_back();
            return source;
        }
        // The infinity modes and the rotation order belong to the curve and not to its keys, so
        // they are carried over separately.
        copy.m_PreInfinity = source.m_PreInfinity;
        copy.m_PostInfinity = source.m_PostInfinity;
        copy.m_RotationOrder = source.m_RotationOrder;
        return copy;
    }
}

// Leaves m_MuscleClip null when there is nothing to build or the build fails; GenerateClipConstant
// handles that. The caller has already cleared the old constant and its bindings, so the build
// starts from an empty allocator.
void AnimationClip::BuildClipConstantFromCurves()
{
    movara::animation::ClipBuilder builder;
    const Range range = GetRange();
    builder.m_StartTime = range.start;
    builder.m_StopTime = range.stop;
    builder.m_SampleRate = m_SampleRate;
    builder.m_HasEvents = !m_Events.empty();
    const bool highQuality = m_UseHighQualityCurve;

    // A clip that animates the Animator's motion values itself derives none from its root.
    const RTTI* animator = TypeOf<Animator>();
    bool motionCurves = false;
    for (const FloatCurve& record : m_FloatCurves)
    {
        if (record.classID != animator)
            continue;
        const std::int32_t slot = FindClipMuscleCurveIndex(ComputeCRC32(record.attribute.c_str(), record.attribute.size()));
        // Motion slots are the half-open span from the motion start up to the root start. One such
        // curve is enough to turn off derivation from the position and rotation curves.
        motionCurves = slot >= kClipMuscleMotionStart && slot < kClipMuscleRootStart;
        if (motionCurves)
            break;
    }
    const bool deriveFromRoot = m_DeriveMotion && !motionCurves;
    DerivedMotionCurves derived;
    std::deque<AnimationCurveVec3> vectorCopies;
    std::deque<AnimationCurveQuat> rotationCopies;
    std::deque<AnimationCurve> floatCopies;
    for (const Vector3Curve& record : m_PositionCurves)
    {
        const AnimationCurveVec3& curve = ClipBuildUnweighted(record.curve, m_SampleRate, vectorCopies);
        // An empty path is the animated root itself, and only its movement can become motion.
        if (deriveFromRoot && record.path.empty())
            DeriveMotionTranslation(derived, curve);
        movara::animation::AddPositionCurve(curve, record.path, builder, highQuality);
    }
    for (const QuaternionCurve& record : m_RotationCurves)
    {
        const AnimationCurveQuat& curve = ClipBuildUnweighted(record.curve, m_SampleRate, rotationCopies);
        if (deriveFromRoot && record.path.empty())
            DeriveMotionRotation(derived, curve);
        movara::animation::AddRotationCurve(curve, record.path, builder, highQuality);
    }
    for (const Vector3Curve& record : m_EulerCurves)
    {
        const AnimationCurveVec3& curve = ClipBuildUnweighted(record.curve, m_SampleRate, vectorCopies);
        // Motion from an Euler root does not yield to the clip's own motion curves.
        if (m_DeriveMotion && record.path.empty())
            DeriveMotionRotationFromEuler(derived, curve, m_SampleRate);
        movara::animation::AddEulerCurve(curve, record.path, builder, highQuality);
    }
    for (const Vector3Curve& record : m_ScaleCurves)
        movara::animation::AddScaleCurve(ClipBuildUnweighted(record.curve, m_SampleRate, vectorCopies), record.path, builder, highQuality);

    // Without the process context (no module started) bindings are made without custom ones.
    GenericBindingContext* shared = GetGenericBindingContext();
    // Owns the fallback context until the function ends, since the reference below may point into
    // it.
    std::unique_ptr<GenericBindingContext> local;
    if (shared == nullptr)
        local = std::make_unique<GenericBindingContext>();
    GenericBindingContext& context = shared != nullptr ? *shared : *local;
    const core::string rootPath;
    // Derived motion is bound like the clip's own Animator curves: on the root path, with no
    // script.
    for (const DerivedMotionCurve& record : derived)
    {
        GenericBinding binding;
        CreateGenericBinding(context, rootPath, animator, kInstanceIDNone, record.name, false, binding);
        movara::animation::AddFloatCurve(record.curve, binding, builder, highQuality);
    }
    bool human = false;
    for (const FloatCurve& record : m_FloatCurves)
    {
        GenericBinding binding;
        CreateGenericBinding(context, record.path, record.classID, record.script.GetInstanceID(), record.attribute, false, binding);
        // The muscle test must come first. The attribute of another binding can be a CRC-32, which
        // is usually large enough to pass the comparison by its size alone.
        if (IsMuscleBinding(binding) && binding.attribute >= std::uint32_t(kClipMuscleGoalStart))
            human = true;
        movara::animation::AddFloatCurve(ClipBuildUnweighted(record.curve, m_SampleRate, floatCopies), binding, builder, highQuality);
    }
    for (const PPtrCurve& record : m_PPtrCurves)
    {
        GenericBinding binding;
        // The true argument marks the binding as an object reference curve; the float curves above
        // pass false.
        CreateGenericBinding(context, record.path, record.classID, record.script.GetInstanceID(), record.attribute, true, binding);
        movara::animation::AddPPtrCurve(record, binding, builder);
    }
    if (!movara::animation::CountCurves(builder))
        return;
    // The bindings go into the member and the constant into the member allocator, which is why
    // ClearClipConstant releases the two together.
    movara::animation::ClipMuscleConstant* constant = movara::animation::BuildClip(builder, m_ClipBindingConstant, m_ConstantAllocator);
    if (constant == nullptr)
        return;
    // Measured before the settings and the reference pose: the stored size leaves those out.
    m_MuscleClip = constant;
    m_MuscleClipSize = movara::animation::MeasureClipMuscleConstantBlob(*constant);
    movara::animation::ApplyClipSettings(m_AnimationClipSettings, *constant, human);
    // m_MuscleClip is already set here, which matters for a clip that names itself as its
    // reference.
    ApplyAdditiveReferencePose(*constant);
}

void AnimationClip::ApplyAdditiveReferencePose(movara::animation::ClipMuscleConstant& constant)
{
    if (!m_AnimationClipSettings.hasAdditiveReferencePose)
        return;
    AnimationClip* reference = m_AnimationClipSettings.additiveReferencePoseClip;
    if (reference == nullptr)
        return;
    // A reference without a constant is built first. The clip itself is excluded because
    // GenerateClipConstant starts by clearing, which would release the constant being worked on
    // here.
    if (reference != this && reference->GetClipConstantPointer() == nullptr)
        reference->GenerateClipConstant();
    const movara::animation::ClipMuscleConstant* referenceConstant = reference->GetClipConstant();
    // A legacy reference, for one, has no constant even after the attempt, and the pose is then
    // left out.
    if (referenceConstant == nullptr)
        return;
    ComputeReferencePose(constant, m_ClipBindingConstant, *referenceConstant, reference->m_ClipBindingConstant, m_ConstantAllocator,
        m_AnimationClipSettings.additiveReferencePoseTime);
}

// Fires the events crossed between two times: forward those in (previous, current], backward those
// in [current, previous). With one end open, an event exactly on the border of two successive
// steps in one direction fires once.
void AnimationClip::FireAnimationEvents(const AnimationClipEventWindow& window, Object* target, AnimationEventFireFunction fire, void* userData)
{
    const float prev = window.previousTime;
    const float cur = window.currentTime;
    if (cur == prev || fire == nullptr || m_Events.empty())
        return;
    // A step from or to an undefined or infinite time crosses no event that could be named.
    if (!IsFiniteBits(prev) || !IsFiniteBits(cur))
        return;

    const float period = GetAverageDuration();
    std::int64_t passes = 1;
    if (cur >= period && period != 0.0f && IsLooping())
    {
        // Counts the passes begun up to the current time: 2.5 with a period of 1 gives floor(2.5)
        // + 1 = 3, numbered 0 to 2.
        const double n = std::floor(double(cur) / double(period)) + 1.0;
        // Written as a negation so that a NaN also leaves here.
        if (!(n >= 1.0))
            return;
        // Capped before the cast, because converting a double outside the range of int64 is
        // undefined.
        passes = n > double(INT64_MAX / 2) ? INT64_MAX / 2 : static_cast<std::int64_t>(n);
    }
    // With 10000 passes the loop starts at 5904 and covers the last 4096.
    const std::int64_t firstPass = passes > kClipEventPassLimit ? passes - kClipEventPassLimit : 0;
    // The count is taken once and events are held by reference, so the callback must not add or
    // remove events of this clip.
    const size_t count = m_Events.size();

    // Time that moves forward while the speed is negative matches neither branch and fires
    // nothing.
    if (cur > prev && window.speed >= 0.0f)
    {
        for (std::int64_t i = firstPass; i < passes; ++i)
        {
            const bool lastPass = i == passes - 1;
            for (size_t e = 0; e < count; ++e)
            {
                const AnimationEvent& event = m_Events[e];
                // The start of a later pass falls on the end of the one before. With a period of 1
                // and a current time of 1.0 there are two passes, and an event at 0 would fire at
                // 1.0; the caller decides whether it does.
                if (lastPass && passes >= 2 && !window.fireEventsAtZeroOnLastPass && event.time == 0.0f)
                    continue;
                // Moves the event onto the timeline of pass i. With a period of 1, a step from 0.9
                // to 2.5 and an event at 0.25, pass 0 is already behind, while 1.25 and 2.25 both
                // fire.
                const float t = period * static_cast<float>(i) + event.time;
                // Events are sorted, so the rest of this pass lies later still.
                if (t > cur)
                    break;
                if (prev < t)
                    fire(event, target, userData);
            }
        }
    }
    else if (cur < prev)
    {
        for (std::int64_t i = firstPass; i < passes; ++i)
        {
            // Runs from the last event to the first, so events fire in the order in which backward
            // time meets them. From 0.8 to 0.2 with events at 0.2, 0.5 and 0.8, the one at 0.8 is
            // left out, then 0.5 and 0.2 fire.
            for (size_t e = count; e-- > 0;)
            {
                const AnimationEvent& event = m_Events[e];
                const float t = event.time - period * static_cast<float>(i);
                if (cur <= t && t < prev)
                    fire(event, target, userData);
                // Tested after firing, so an event exactly at the current time still fires before
                // the pass ends.
                if (t <= cur)
                    break;
            }
        }
    }
}

// Appends without looking for a record with the same path and without notifying anyone, as do the
// other Add methods here. If a path is added twice, SetCurve finds the first record. A caller that
// changes a clip in use must follow up with ClipWasModified.
void AnimationClip::AddRotationCurve(const AnimationCurveQuat& curve, const core::string& path)
{
    m_RotationCurves.emplace_back();
    m_RotationCurves.back().path = path;
    m_RotationCurves.back().curve = curve;
}

void AnimationClip::AddPositionCurve(const AnimationCurveVec3& curve, const core::string& path)
{
    m_PositionCurves.emplace_back();
    m_PositionCurves.back().path = path;
    m_PositionCurves.back().curve = curve;
}

void AnimationClip::AddScaleCurve(const AnimationCurveVec3& curve, const core::string& path)
{
    m_ScaleCurves.emplace_back();
    m_ScaleCurves.back().path = path;
    m_ScaleCurves.back().curve = curve;
}

void AnimationClip::AddEulerCurve(const AnimationCurveVec3& curve, const core::string& path)
{
    m_EulerCurves.emplace_back();
    m_EulerCurves.back().path = path;
    m_EulerCurves.back().curve = curve;
}

// SetCurve calls this only after its search found no match; other callers have to avoid duplicates
// themselves.
void AnimationClip::AddFloatCurve(const AnimationCurve& curve, const core::string& path, const RTTI* type, const core::string& attribute,
    PPtr<MonoScript> script)
{
    m_FloatCurves.emplace_back();
    FloatCurve& record = m_FloatCurves.back();
    record.path = path;
    record.attribute = attribute;
    record.classID = type;
    record.script = script;
    record.curve = curve;
}

void AnimationClip::CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& destination)
{
    // Entry i of the destination belongs to rotation record i, and DecompressRotationCurves relies
    // on the same order.
    destination.resize(m_RotationCurves.size());
    bool warned = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const QuaternionCurve& record = m_RotationCurves[i];
        // Only the first key is looked at, since keys are ordered by time. The tolerance ignores
        // rounding noise: -0.000001 passes silently, -0.5 is logged. The message appears once per
        // call, and the curve is compressed either way.
        if (!warned && record.curve.GetKeyCount() > 0 && record.curve.GetKey(0).time < -0.00001f)
        {
            warned = true;
            LogStringFormat(__FILE__, __LINE__, kLogModeLog, GetInstanceID(),
                "Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as negative time keys are not supported in compressed animation clips!",
                GetName());
        }
        destination[i].CompressRotationCurve(record);
    }
}

// Replaces the whole rotation list, record by record. Neither the cached range nor the users are
// updated here, so that is left to the caller.
void AnimationClip::DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& source)
{
    m_RotationCurves.resize(source.size());
    for (size_t i = 0; i < source.size(); ++i)
        source[i].DecompressRotationCurve(m_RotationCurves[i]);
}
