/*
 * Turns root transform curves into per-component motion curves and samples another clip into an
 * additive reference pose. The derivations append named curves to a list the caller owns, key by
 * key or, for Euler angles, by resampling into quaternions. ComputeReferencePose evaluates the
 * reference clip at one time and copies values into the slots of the clip being built: bindings
 * are matched by identity, rotations are converted where the two clips use different forms, and
 * the values named by the index arrays come last.
 */
#include "Runtime/Animation/ClipConstantGeneration.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/ClipMuscleCurveTable.h"
#include "Runtime/Animation/GenericBindings.h"
#include "Runtime/Animation/Movara/ClipSampling.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/RotationOrder.h"

#include <cmath>
#include <cstring>

namespace
{
    const char* const kDerivedTranslationNames[3] = { "MotionT.x", "MotionT.y", "MotionT.z" };
    const char* const kDerivedRotationNames[4] = { "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w" };
    const float kDerivedDegreesToRadians = 0.017453292f;
    const float kDerivedRadiansToDegrees = 57.29578f;

    // Appends count empty curves and returns the index of the first.
    size_t AppendDerivedCurves(DerivedMotionCurves& list, const char* const* names, int count)
    {
        // An index stays good when push_back moves the elements; a pointer or reference would not.
        const size_t first = list.size();
        for (int i = 0; i < count; ++i)
        {
            DerivedMotionCurve entry;
            entry.name = names[i];
            list.push_back(std::move(entry));
        }
        return first;
    }

    Keyframe DerivedKey(float time, float value, float inSlope, float outSlope)
    {
        Keyframe key(time, value);
        key.inSlope = inSlope;
        key.outSlope = outSlope;
        return key;
    }

    template<class T>
    void DeriveComponentKeys(DerivedMotionCurves& list, const AnimationCurveTpl<T>& curve, const char* const* names)
    {
        const int components = CurveValueTraits<T>::kComponents;
        const size_t first = AppendDerivedCurves(list, names, components);
        // Each source key gives one key per component at the same time, slopes included, so 5
        // vector keys become three curves of 5 keys.
        for (const KeyframeTpl<T>& key : curve)
            for (int c = 0; c < components; ++c)
                list[first + c].curve.AddKey(DerivedKey(key.time, CurveValueTraits<T>::Get(key.value, c),
                    CurveValueTraits<T>::Get(key.inSlope, c), CurveValueTraits<T>::Get(key.outSlope, c)));
    }

    // Value slot of every binding of a clip, in curve order.
    std::vector<int> ReferencePoseSlots(const AnimationClipBindingConstant& bindings)
    {
        // A running sum of the curve counts: bindings of 3, 4 and 1 curves get slots 0, 3 and 7.
        // Bindings the caller skips still take up their slots, so none may be left out here.
        std::vector<int> slots;
        slots.reserve(bindings.genericBindings.size());
        int next = 0;
        for (const GenericBinding& binding : bindings.genericBindings)
        {
            slots.push_back(next);
            next += CurveCountOfBinding(binding);
        }
        return slots;
    }

    bool ReferencePoseSameValue(const GenericBinding& a, const GenericBinding& b)
    {
        return a.path == b.path && a.typeID == b.typeID && a.attribute == b.attribute && a.script == b.script && a.isPPtrCurve == b.isPPtrCurve
            && a.customType == b.customType;
    }

    // The binding index of the transform channel on path, or -1.
    int ReferencePoseFindChannel(const AnimationClipBindingConstant& bindings, std::uint32_t path, int channel)
    {
        for (size_t i = 0; i < bindings.genericBindings.size(); ++i)
        {
            const GenericBinding& b = bindings.genericBindings[i];
            if (IsTransformBinding(b) && b.path == path && int(b.attribute) == channel)
                return int(i);
        }
        return -1;
    }

    bool ReferencePoseBothRotationForms(const AnimationClipBindingConstant& bindings, std::uint32_t path)
    {
        // A path with both forms has no single source rotation, so ComputeReferencePose leaves its
        // slots at 0.
        return ReferencePoseFindChannel(bindings, path, kTransformChannelRotation) >= 0 && ReferencePoseFindChannel(bindings, path, kTransformChannelEuler) >= 0;
    }

    bool ReferencePoseSlotFits(int slot, int width, std::uint32_t count)
    {
        // The sign is tested before the cast, which would turn -1 into a huge number, and the sum
        // is taken in 64 bits so it cannot wrap. With a count of 10, a width of 4 fits at slot 6
        // but not at 7.
        return slot >= 0 && std::uint64_t(slot) + std::uint64_t(width) <= count;
    }
} // namespace

void DeriveMotionTranslation(DerivedMotionCurves& list, const AnimationCurveVec3& curve)
{
    DeriveComponentKeys(list, curve, kDerivedTranslationNames);
}

void DeriveMotionRotation(DerivedMotionCurves& list, const AnimationCurveQuat& curve)
{
    DeriveComponentKeys(list, curve, kDerivedRotationNames);
}

void DeriveMotionRotationFromEuler(DerivedMotionCurves& list, const AnimationCurveVec3& curve, float sampleRate)
{
    // Appended before the early returns, so a keyless or refused source still leaves four named,
    // empty curves.
    const size_t first = AppendDerivedCurves(list, kDerivedRotationNames, 4);
    if (curve.GetKeyCount() == 0)
        return;
    const float begin = curve.GetKey(0).time;
    const float end = curve.GetKey(curve.GetKeyCount() - 1).time;
    // One sample more than the number of steps, to cover both ends: 1 second at 30 gives 31
    // samples. A span of 0.51 seconds gives 16 steps and 17 samples, the last one past the final
    // key.
    const double samples = std::ceil(double(end - begin) * double(sampleRate)) + 1.0;
    // The negated range test refuses NaN as well; the cast to int below needs a finite value in
    // range.
    if (!(samples >= 1.0 && samples <= double(kDerivedMotionMaxSamples)))
    {
        WarningString("The root rotation cannot be sampled into motion curves at this sample rate");
        return;
    }
    const int count = int(samples);
    for (int c = 0; c < 4; ++c)
        list[first + c].curve.m_Curve.reserve(size_t(count));
    // Starting from the identity gives the first sample a w of 0 or more.
    Quaternionf previous(0.0f, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < count; ++i)
    {
        const float t = begin + float(i) / sampleRate;
        const Vector3f degrees = curve.EvaluateClamp(t);
        Quaternionf q = EulerToQuaternion(degrees * kDerivedDegreesToRadians, curve.GetRotationOrder());
        // q and -q are the same rotation, but the components are separate curves, and a sign
        // change between samples would send them through zero. At 350 degrees about one axis w is
        // the cosine of 175 degrees, about -0.996, so a first sample there is negated.
        if (q.x * previous.x + q.y * previous.y + q.z * previous.z + q.w * previous.w < 0.0f)
            q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
        previous = q;
        for (int c = 0; c < 4; ++c)
            list[first + c].curve.AddKey(DerivedKey(t, q[c], 0.0f, 0.0f));
    }
    for (int c = 0; c < 4; ++c)
        list[first + c].curve.SmoothAllTangents();
}

bool ComputeReferencePose(movara::animation::ClipMuscleConstant& constant, const AnimationClipBindingConstant& bindings,
    const movara::animation::ClipMuscleConstant& reference, const AnimationClipBindingConstant& referenceBindings,
    movara::memory::RuntimeBaseAllocator& allocator, float time)
{
    using namespace movara::animation;
    // Cleared first, so every failure below leaves a count of 0 and no array.
    constant.m_ValueArrayReferencePoseCount = 0;
    constant.m_ValueArrayReferencePose.Set(nullptr);
    const Clip* referenceClip = reference.m_Clip.Get();
    if (referenceClip == nullptr || constant.m_Clip.Get() == nullptr)
        return false;

    // Holds only the sampling buffers; the pose comes from the caller's allocator because the
    // constant goes on pointing to it.
    movara::memory::HeapAllocator temp(kMemTempAlloc);
    ClipMemory* memory = CreateClipMemory(*referenceClip, temp);
    ClipOutput* output = CreateClipOutput(*referenceClip, temp);
    bool ok = memory != nullptr && output != nullptr;
    if (ok)
        EvaluateClip(*referenceClip, time, *memory, *output);

    // A clip with no values succeeds with a null pose, which is why the loops below test the
    // pointer.
    const std::uint32_t count = constant.m_ValueArrayCount;
    float* pose = nullptr;
    if (ok && count != 0)
    {
        pose = static_cast<float*>(allocator.Allocate(std::uint64_t(count) * sizeof(float), 4));
        ok = pose != nullptr;
        if (ok)
            std::memset(pose, 0, size_t(count) * sizeof(float));
    }
    if (ok)
    {
        const float* values = output->m_Values;
        const std::uint32_t valueCount = output->m_Count;
        const std::vector<int> slots = ReferencePoseSlots(bindings);
        const std::vector<int> referenceSlots = ReferencePoseSlots(referenceBindings);
        for (size_t i = 0; i < bindings.genericBindings.size() && pose != nullptr; ++i)
        {
            const GenericBinding& binding = bindings.genericBindings[i];
            // The human and motion values go by their fixed slots below.
            if (IsMuscleBinding(binding) || binding.isPPtrCurve)
                continue;
            const int slot = slots[i];
            // The rotation writes below rely on this width being 4 for a quaternion and 3 for
            // Euler angles, since only slot plus width is checked against count.
            const int width = CurveCountOfBinding(binding);
            if (!ReferencePoseSlotFits(slot, width, count))
                continue;
            const bool rotation = IsTransformBinding(binding) && (int(binding.attribute) == kTransformChannelRotation || int(binding.attribute) == kTransformChannelEuler);
            if (!rotation)
            {
                for (size_t r = 0; r < referenceBindings.genericBindings.size(); ++r)
                {
                    if (!ReferencePoseSameValue(binding, referenceBindings.genericBindings[r]))
                        continue;
                    // The target was checked against this clip's count; the source needs its own
                    // check against the reference's output.
                    if (ReferencePoseSlotFits(referenceSlots[r], width, valueCount))
                        std::memcpy(pose + slot, values + referenceSlots[r], size_t(width) * sizeof(float));
                    break;
                }
                continue;
            }
            if (ReferencePoseBothRotationForms(bindings, binding.path) || ReferencePoseBothRotationForms(referenceBindings, binding.path))
                continue;
            const int quat = ReferencePoseFindChannel(referenceBindings, binding.path, kTransformChannelRotation);
            const int euler = ReferencePoseFindChannel(referenceBindings, binding.path, kTransformChannelEuler);
            const bool wantsQuaternion = int(binding.attribute) == kTransformChannelRotation;
            if (quat >= 0 && ReferencePoseSlotFits(referenceSlots[quat], 4, valueCount))
            {
                const float* q = values + referenceSlots[quat];
                if (wantsQuaternion)
                    std::memcpy(pose + slot, q, 4 * sizeof(float));
                else
                {
                    Quaternionf rotationValue(q[0], q[1], q[2], q[3]);
                    // The conversion is given a unit quaternion. A zero, infinite or NaN length
                    // cannot be divided out, and the three slots then stay 0.
                    const float length = std::sqrt(rotationValue.x * rotationValue.x + rotationValue.y * rotationValue.y + rotationValue.z * rotationValue.z + rotationValue.w * rotationValue.w);
                    if (!(length > 0.0f) || !std::isfinite(length))
                        continue;
                    rotationValue = Quaternionf(q[0] / length, q[1] / length, q[2] / length, q[3] / length);
                    // The result is in this clip's own rotation order, because its slots hold
                    // angles in that order.
                    const Vector3f angles = QuaternionToEuler(rotationValue, RotationOrder(binding.customType)) * kDerivedRadiansToDegrees;
                    pose[slot] = angles.x;
                    pose[slot + 1] = angles.y;
                    pose[slot + 2] = angles.z;
                }
            }
            else if (euler >= 0 && ReferencePoseSlotFits(referenceSlots[euler], 3, valueCount))
            {
                const float* e = values + referenceSlots[euler];
                if (!wantsQuaternion)
                    std::memcpy(pose + slot, e, 3 * sizeof(float));
                else
                {
                    // Here the angles are the reference's, so its binding supplies the order.
                    const RotationOrder order = RotationOrder(referenceBindings.genericBindings[euler].customType);
                    const Quaternionf q = EulerToQuaternion(Vector3f(e[0], e[1], e[2]) * kDerivedDegreesToRadians, order);
                    for (int c = 0; c < 4; ++c)
                        pose[slot + c] = q[c];
                }
            }
        }
        for (int i = 0; i < ClipMuscleConstant::kIndexCount && pose != nullptr; ++i)
        {
            // The same entry may name different slots in the two clips: with own 12 and other 5,
            // pose[12] takes values[5]. A negative entry on either side leaves the pose as it is.
            const std::int32_t own = constant.m_IndexArray[i];
            const std::int32_t other = reference.m_IndexArray[i];
            if (own >= 0 && other >= 0 && std::uint32_t(own) < count && std::uint32_t(other) < valueCount)
                pose[own] = values[other];
        }
        constant.m_ValueArrayReferencePoseCount = count;
        constant.m_ValueArrayReferencePose.Set(pose);
    }
    // No return lies between the creation of the buffers and this point, so they are released on
    // failure as well.
    DestroyClipOutput(output, temp);
    DestroyClipMemory(memory, temp);
    return ok;
}
