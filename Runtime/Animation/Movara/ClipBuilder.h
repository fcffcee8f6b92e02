#pragma once

// Turns key-frame curves into a Movara Clip: each curve is classified as streamed (exact cubic
// key segments read forward in time), dense (one sample per frame, linear in between) or
// constant (one value), gets its binding, and the three storages are written. The clip's
// rebuild drives it: Reset, set the range, sample rate and events flag, add the curves
// (position, rotation, Euler, scale, float, object reference), CountCurves, then BuildClip.

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/AnimationCurve.h"

#include <cstdint>

struct AnimationClipBindingConstant;
struct AnimationClipSettings;
struct PPtrCurve;

namespace movara
{
namespace animation
{
    // Storage classes, in the order they order curves, bindings and sampled values.
    enum ClipStorageClass
    {
        kClipStorageStreamed = 0,
        kClipStorageDense = 1,
        kClipStorageConstant = 2,
        kClipStorageCount = 3,
    };

    // Dense tables larger than this many samples are not built: their curves stay streamed.
    constexpr std::uint64_t kClipBuilderMaxDenseSamples = std::uint64_t(1) << 24;

    template<class Curve>
    struct ClipBuilderEntry
    {
        const Curve* curve;
        GenericBinding binding;
    };

    struct ClipBuilderGroup
    {
        ClipBuilderGroup();

        dynamic_array<ClipBuilderEntry<AnimationCurveVec3> > positionCurves;
        dynamic_array<ClipBuilderEntry<AnimationCurveQuat> > rotationCurves;
        dynamic_array<ClipBuilderEntry<AnimationCurveVec3> > eulerCurves;
        dynamic_array<ClipBuilderEntry<AnimationCurveVec3> > scaleCurves;
        dynamic_array<ClipBuilderEntry<AnimationCurve> > floatCurves;
        dynamic_array<ClipBuilderEntry<PPtrCurve> > pptrCurves;
        // The group's bindings in curve order (position, rotation, Euler, scale, float, object
        // reference); set by CountCurves.
        dynamic_array<GenericBinding> bindings;
        std::uint32_t curveCount;
        std::uint64_t keyCount;
    };

    // Caller-owned scratch of one rebuild; the added curves must outlive BuildClip.
    struct ClipBuilder
    {
        ClipBuilder() { Reset(); }
        // Every index -1, no curves, range (+infinity, -infinity), sample rate 30, no events.
        void Reset();

        std::int32_t m_IndexArray[ClipMuscleConstant::kIndexCount];
        ClipBuilderGroup m_Groups[kClipStorageCount];
        std::uint32_t m_TotalBindingCount;
        std::uint32_t m_TotalCurveCount;
        bool m_HasEvents;
        float m_StartTime;
        float m_StopTime;
        float m_SampleRate;
    };

    // One cubic segment of one curve from time on: ((a t + b) t + c) t + d, t the time since.
    struct StreamedKeyRecord
    {
        float time;
        std::int32_t index;
        float a, b, c, d;
    };

    struct StreamedKeyList
    {
        StreamedKeyList(std::uint64_t capacity, std::uint32_t curveCount);

        dynamic_array<StreamedKeyRecord> m_Keys;
        std::uint32_t m_CurveCount;
    };

    // The class a curve would get (kClipStorageCount: dropped), for the builder's range and rate.
    int ClassifyVector3Curve(const AnimationCurveVec3& curve, const ClipBuilder& builder, bool highQuality);
    int ClassifyQuaternionCurve(const AnimationCurveQuat& curve, const ClipBuilder& builder, bool highQuality);
    int ClassifyFloatCurve(const AnimationCurve& curve, const ClipBuilder& builder, bool highQuality);

    // Each returns whether the curve was taken.
    bool AddPositionCurve(const AnimationCurveVec3& curve, const core::string& path, ClipBuilder& builder, bool highQuality);
    bool AddScaleCurve(const AnimationCurveVec3& curve, const core::string& path, ClipBuilder& builder, bool highQuality);
    bool AddEulerCurve(const AnimationCurveVec3& curve, const core::string& path, ClipBuilder& builder, bool highQuality);
    bool AddRotationCurve(const AnimationCurveQuat& curve, const core::string& path, ClipBuilder& builder, bool highQuality);
    // binding: made by CreateGenericBinding. Curves on Transform are refused with a warning.
    bool AddFloatCurve(const AnimationCurve& curve, const GenericBinding& binding, ClipBuilder& builder, bool highQuality);
    bool AddPPtrCurve(const PPtrCurve& curve, const GenericBinding& binding, ClipBuilder& builder);

    // Counts curves and keys per group, fills the curve index table; true when a clip is to be
    // built (events or at least one curve).
    bool CountCurves(ClipBuilder& builder);

    // The clip muscle constant around the new Clip (everything from allocator), or null (logged)
    // when memory ran out. Replaces the binding constant's bindings and object-reference mapping.
    ClipMuscleConstant* BuildClip(ClipBuilder& builder, AnimationClipBindingConstant& bindingConstant, memory::RuntimeBaseAllocator& allocator);

    // Copies the clip's timing, loop, bake, keep and mirror settings into the constant, then
    // takes its start and stop values and its average speed over 20 segments.
    void ApplyClipSettings(const AnimationClipSettings& settings, ClipMuscleConstant& constant, bool human);
} // namespace animation
} // namespace movara
