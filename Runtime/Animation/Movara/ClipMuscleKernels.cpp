/*
 * Creates a clip muscle constant, fills it by sampling its clip, and reads poses and transforms
 * back out of it. A clip stores only the curves it has, so reads go through an index table from
 * muscle slots to curve values, with a fallback for absent slots. InitializeClipMuscleDeltas
 * samples the clip at its start and stop times, and InitializeClipMuscleAverageSpeed then steps
 * through the range using the start transform stored there, so the order of these two matters. At
 * playback EvaluateClipHumanPose turns already sampled values into a pose, closes the loop,
 * mirrors it and places it under the motion's root.
 */
#include "Runtime/Animation/Movara/ClipMuscleKernels.h"
#include "Runtime/Animation/Movara/ClipSampling.h"
#include "Runtime/Animation/Movara/HumanPoseOperations.h"
#include "Runtime/Animation/Movara/ValueArray.h"
#include "Runtime/Logging/LogAssert.h"

#include <cmath>
#include <cstring>

namespace movara
{
namespace animation
{
namespace
{
    // The value of a clip muscle slot, or fallback when the clip lacks it.
    inline float MuscleSlotValue(const ClipMuscleConstant& constant, const float* values, std::uint32_t count, int slot, float fallback)
    {
        // A negative index marks a slot without a curve. The sign is tested before the cast
        // because -1 as unsigned would be a huge index, and the upper bound covers a value array
        // shorter than the clip's curve list.
        const std::int32_t index = constant.m_IndexArray[slot];
        return index >= 0 && std::uint32_t(index) < count ? values[index] : fallback;
    }

    // Counterpart of MuscleSlotValue for the stored start and stop values. A missing delta array
    // gives the fallback too, which is the state CreateClipMuscleConstant leaves when the array
    // could not be allocated.
    inline float MuscleSlotDelta(const ClipMuscleConstant& constant, int slot, bool stop, float fallback)
    {
        const std::int32_t index = constant.m_IndexArray[slot];
        if (index < 0 || std::uint32_t(index) >= constant.m_ValueArrayCount || constant.m_ValueArrayDelta.IsNull())
            return fallback;
        const ValueDelta& delta = constant.m_ValueArrayDelta[std::uint32_t(index)];
        return stop ? delta.m_Stop : delta.m_Start;
    }

    // Reads slots through a value array or through one member of the delta pairs.
    struct MuscleSlotReader
    {
        // Held by reference, so a reader must not outlive the constant. When deltaMember is 0 or
        // 1, values and count are not looked at and may be null and 0.
        const ClipMuscleConstant& constant;
        const float* values;
        std::uint32_t count;
        int deltaMember; // -1: values; 0: start; 1: stop

        float operator()(int slot, float fallback) const
        {
            return deltaMember < 0 ? MuscleSlotValue(constant, values, count, slot, fallback) : MuscleSlotDelta(constant, slot, deltaMember == 1, fallback);
        }
    };

    // Reads seven consecutive slots: position x, y, z, then quaternion x, y, z, w. Only w falls
    // back to 1, so a clip without these curves yields no rotation instead of a zero quaternion.
    // Scale is not stored in slots and stays that of the identity.
    math::xform MuscleReadX(const MuscleSlotReader& read, int k)
    {
        math::xform x = math::IdentityXform();
        // The last slot read is k + 6, so the highest accepted k is kIndexCount - 7. Anything
        // outside gives the identity.
        if (k < 0 || k + 6 >= ClipMuscleConstant::kIndexCount)
            return x;
        x.t = math::MakeFloat3(read(k, 0.0f), read(k + 1, 0.0f), read(k + 2, 0.0f));
        x.q = math::QuatNormalize(math::MakeFloat4(read(k + 3, 0.0f), read(k + 4, 0.0f), read(k + 5, 0.0f), read(k + 6, 1.0f)));
        return x;
    }

    // Overwrites the root, the degrees of freedom and each goal's position and rotation. Goal
    // scales and the hands' grab transforms are left as they were, so the caller has to pass a
    // pose in which these are already set.
    void MuscleReadPose(const MuscleSlotReader& read, HumanPose& pose)
    {
        pose.m_RootX = MuscleReadX(read, kClipMuscleRootSlot);
        for (int g = 0; g < HumanPose::kGoalCount; ++g)
        {
            // Goals lie back to back, seven slots each: goal 2 starts 14 slots after the first.
            // Position and rotation are copied one by one so that the goal's own scale survives.
            const math::xform goal = MuscleReadX(read, kClipMuscleGoalSlot + 7 * g);
            pose.m_GoalArray[g].m_X.t = goal.t;
            pose.m_GoalArray[g].m_X.q = goal.q;
        }
        for (int d = 0; d < HumanPose::kDoFCount; ++d)
            pose.m_DoFArray[d] = read(kClipMuscleDoFSlot + d, 0.0f);
        for (int d = 0; d < HandPose::kDoFCount; ++d)
        {
            pose.m_LeftHandPose.m_DoFArray[d] = read(kClipMuscleLeftFingerSlot + d, 0.0f);
            pose.m_RightHandPose.m_DoFArray[d] = read(kClipMuscleRightFingerSlot + d, 0.0f);
        }
        for (int d = 0; d < HumanPose::kTDoFCount; ++d)
        {
            const int s = kClipMuscleTDoFSlot + 3 * d;
            pose.m_TDoFArray[d] = math::MakeFloat3(read(s, 0.0f), read(s + 1, 0.0f), read(s + 2, 0.0f));
        }
    }

    // Both ends are inclusive. This asks only whether a slot is mapped, not whether a value can be
    // read for it.
    bool AnyMuscleSlot(const ClipMuscleConstant& constant, int first, int last)
    {
        for (int s = first; s <= last; ++s)
            if (constant.m_IndexArray[s] != -1)
                return true;
        return false;
    }

    // The rotation about the vertical axis contained in q.
    math::float4 MuscleHeading(const math::float4& q)
    {
        // r is the shortest rotation that brings the tilted up vector back to vertical: the axis
        // is up cross y, and w is the length plus the dot product. Applied after q it removes the
        // tilt and leaves a turn about y. For q a quarter turn about x, up is (0, 0, 1), r undoes
        // q completely and the heading is the identity.
        const math::float3 up = math::QuatMulVec(q, math::MakeFloat3(0.0f, 1.0f, 0.0f));
        const float length = std::sqrt(math::Dot(up, up));
        const math::float4 r = math::QuatNormalize(math::MakeFloat4(-up.z, 0.0f, up.x, up.y + length));
        math::float4 h = math::QuatMul(r, q);
        // After the tilt is removed x and z hold only rounding residue. Clearing them makes the
        // result an exact y rotation before it is normalized, and the length test avoids
        // normalizing a vanishing quaternion.
        h.x = 0.0f;
        h.z = 0.0f;
        return math::Dot(h, h) > 1e-30f ? math::QuatNormalize(h) : math::QuatIdentity();
    }

    // The rotation about y by degrees (wrapped to [-180, 180] keeping the sign).
    math::float4 MuscleRotationY(float degrees)
    {
        const float pi = 3.1415927f;
        float radians = degrees * 0.017453292f;
        if (std::fabs(radians) > pi)
            radians = std::copysign(std::fmod(std::fabs(radians) + pi, 6.2831855f) - pi, radians);
        float half = radians * 0.5f;
        // The limit lies just below pi / 2, which keeps the half angle inside the range where the
        // cosine is positive.
        half = std::fmax(-1.5707954f, std::fmin(1.5707954f, half));
        float sine, cosine;
        MovaraSinCos(half, sine, cosine);
        return math::QuatNormalize(math::MakeFloat4(0.0f, sine, 0.0f, cosine));
    }

    // A pose with identity transforms and every value 0.
    void MuscleDefaultPose(HumanPose& pose)
    {
        std::memset(static_cast<void*>(&pose), 0, sizeof(pose));
        HumanPoseReset(pose);
        // Zeroed memory is not an identity transform, since its quaternion and scale would be
        // zero, so the grab transforms are set explicitly.
        pose.m_LeftHandPose.m_GrabX = pose.m_RightHandPose.m_GrabX = math::IdentityXform();
    }

    // Samples the constant's clip at two times into first and second (each the clip's curve
    // count long); false when memory ran out.
    struct MuscleClipSamples
    {
        // Both buffers come from this allocator and go back to it in the destructor. Sampled
        // values therefore live only as long as this object, and whatever is needed later must be
        // copied out. One object holds one sampled time at once.
        memory::HeapAllocator allocator{ kMemTempAlloc };
        ClipMemory* clipMemory = nullptr;
        ClipOutput* output = nullptr;

        ~MuscleClipSamples()
        {
            // Also runs after a Create that failed halfway, when either pointer can still be null.
            DestroyClipOutput(output, allocator);
            DestroyClipMemory(clipMemory, allocator);
        }
        bool Create(const Clip& clip)
        {
            clipMemory = CreateClipMemory(clip, allocator);
            output = CreateClipOutput(clip, allocator);
            // The count must match the clip's curve total because callers use curve indices
            // straight into m_Values.
            return clipMemory != nullptr && output != nullptr && output->m_Count == GetClipTotalCurveCount(clip);
        }
    };
} // namespace

    // Returns null only when the constant itself cannot be allocated. Without memory for the delta
    // array the constant is still returned, with m_ValueArrayCount 0. The start and stop values
    // stay zero until InitializeClipMuscleDeltas runs.
    ClipMuscleConstant* CreateClipMuscleConstant(Clip* clip, memory::RuntimeBaseAllocator& allocator)
    {
        ClipMuscleConstant* constant = CreateClipMuscleConstant(allocator);
        if (constant == nullptr)
            return nullptr;
        constant->m_Clip.Set(clip);
        constant->m_Mirror = false;
        constant->m_StartTime = 0.0f;
        constant->m_StopTime = 1.0f;
        constant->m_Level = constant->m_CycleOffset = 0.0f;
        constant->m_LoopTime = constant->m_LoopBlend = constant->m_LoopBlendOrientation = false;
        constant->m_LoopBlendPositionY = constant->m_LoopBlendPositionXZ = false;
        constant->m_KeepOriginalOrientation = constant->m_KeepOriginalPositionXZ = constant->m_HeightFromFeet = false;
        constant->m_KeepOriginalPositionY = true;
        constant->m_ValueArrayReferencePoseCount = 0;
        // Needs m_Clip to be set already, as the count is taken from the constant's clip. A null
        // clip gives 0 and no delta array.
        const std::uint32_t count = GetClipCurveCount(*constant);
        // The count stays 0 until the array exists, so it never promises entries that were not
        // allocated.
        constant->m_ValueArrayCount = 0;
        if (count != 0)
        {
            if (void* deltas = allocator.Allocate(std::uint64_t(count) * sizeof(ValueDelta), 4))
            {
                std::memset(deltas, 0, size_t(count) * sizeof(ValueDelta));
                constant->m_ValueArrayDelta.Set(static_cast<ValueDelta*>(deltas));
                constant->m_ValueArrayCount = count;
            }
        }
        return constant;
    }

    // The total is computed in 64 bits and saturates here instead of wrapping to a small,
    // plausible count.
    std::uint32_t GetClipCurveCount(const ClipMuscleConstant& constant)
    {
        const Clip* clip = constant.m_Clip.Get();
        if (clip == nullptr)
            return 0;
        const std::uint64_t count = GetClipTotalCurveCount(*clip);
        return count > 0xFFFFFFFFull ? 0xFFFFFFFFu : std::uint32_t(count);
    }

    // The slot table starts with two transforms of seven slots, 0 to 6 and 7 to 13. Everything
    // from 14 on counts as human. One mapped slot in a range is enough.
    bool HasMotionCurves(const ClipMuscleConstant& constant) { return AnyMuscleSlot(constant, 0, 6); }
    bool HasRootCurves(const ClipMuscleConstant& constant) { return AnyMuscleSlot(constant, 7, 13); }
    bool HasHumanCurves(const ClipMuscleConstant& constant) { return AnyMuscleSlot(constant, 14, ClipMuscleConstant::kIndexCount - 1); }

    math::xform GetClipMuscleX(const ClipMuscleConstant& constant, const float* values, std::uint32_t valueCount, int firstSlot)
    {
        // Null values are given a count of 0, so every slot takes its fallback and the result is
        // the identity instead of a null read.
        return MuscleReadX(MuscleSlotReader{ constant, values, values != nullptr ? valueCount : 0, -1 }, firstSlot);
    }

    math::xform GetClipMuscleStartX(const ClipMuscleConstant& constant, int firstSlot)
    {
        return MuscleReadX(MuscleSlotReader{ constant, nullptr, 0, 0 }, firstSlot);
    }

    math::xform GetClipMuscleStopX(const ClipMuscleConstant& constant, int firstSlot)
    {
        return MuscleReadX(MuscleSlotReader{ constant, nullptr, 0, 1 }, firstSlot);
    }

    void GetClipHumanPose(const ClipMuscleConstant& constant, const float* values, std::uint32_t valueCount, HumanPose& pose)
    {
        MuscleReadPose(MuscleSlotReader{ constant, values, values != nullptr ? valueCount : 0, -1 }, pose);
    }

    void GetClipHumanPoseFromDelta(const ClipMuscleConstant& constant, HumanPose& pose)
    {
        MuscleReadPose(MuscleSlotReader{ constant, nullptr, 0, 0 }, pose);
    }

    // values must already be sampled from the clip for this input's time; only the loop phase is
    // worked out here. The goal scales are not read from the clip, so pose must come in with them
    // set.
    void EvaluateClipHumanPose(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* values, std::uint32_t valueCount,
        const MotionOutput& motion, HumanPose& pose)
    {
        float u, cycle;
        // With a range of 0 to 1 only the phase u is of interest, and the returned clip time is
        // dropped.
        ComputeClipTime(constant.m_LoopTime, u, cycle, input.m_Time < 0.0f, input.m_Time, 0.0f, 1.0f, constant.m_CycleOffset + input.m_CycleOffset, input.m_Speed);
        // Two mirror requests cancel each other: a mirrored clip played with a mirrored input
        // comes out unmirrored.
        const bool mirrored = constant.m_Mirror != input.m_Mirror;
        GetClipHumanPose(constant, values, valueCount, pose);
        if (constant.m_LoopTime && constant.m_LoopBlend)
        {
            // At u = 1 this turns the stop pose into the start pose.
            HumanPose delta;
            MuscleDefaultPose(delta);
            // The correction grows with the phase: nothing at u = 0, a quarter of start minus stop
            // at u = 0.25. It is added before mirroring because m_DeltaPose was taken from
            // unmirrored poses.
            HumanPoseWeight(delta, constant.m_DeltaPose, u);
            HumanPoseAdd(pose, pose, delta);
        }
        if (mirrored)
            HumanPoseMirror(pose);
        const math::xform& root = motion.m_RootX;
        // The root read from the clip is discarded here. This follows the mirroring, so the
        // motion's root is used exactly as given.
        pose.m_RootX = root;
        for (int g = 0; g < HumanPose::kGoalCount; ++g)
        {
            math::xform& goal = pose.m_GoalArray[g].m_X;
            // Goals are stored relative to the root and are moved into the root's parent space.
            // With the root at (1, 0, 0), scale 2 and no rotation, a goal at (0, 1, 0) ends at (1,
            // 2, 0).
            goal.t = root.t + math::QuatMulVec(root.q, goal.t * root.s);
            goal.q = math::QuatMul(root.q, goal.q);
            goal.s = root.s * goal.s;
        }
    }

    // Maps a time in cycles to a phase and a clip time. Looping at time 2.25 with offset 0.5 and a
    // range of 2 to 6 gives cycle 2, phase 0.75 and clip time 5; a negative speed turns the phase
    // to 0.25 and the time to 3. The second returned value is the length of the range.
    ClipTime ComputeClipTime(bool loop, float& normalizedTime, float& cycle, bool timeIsNegative, float time, float startTime,
        float stopTime, float cycleOffset, float speed)
    {
        const float shifted = time + cycleOffset;
        const float whole = std::trunc(shifted);
        const float fraction = shifted - whole;
        cycle = loop ? whole : 0.0f;
        // Without looping the phase is the time clamped to 0 to 1, and the cycle offset has no
        // effect.
        float u = loop ? fraction : std::fmax(0.0f, std::fmin(1.0f, time));
        // Truncation goes toward zero, so a negative time leaves a negative fraction. With no
        // offset, -0.25 becomes phase 0.75.
        if (loop && timeIsNegative)
            u += 1.0f;
        // signbit also treats -0.0 as backward, which a comparison with zero would not.
        if (std::signbit(speed))
            u = 1.0f - u;
        normalizedTime = u;
        return ClipTime{ startTime + u * (stopTime - startTime), stopTime - startTime };
    }

    // Requires the start and stop times and the index table to be final, because all results are
    // derived from them. Returns false before changing the constant when there is no clip or no
    // memory.
    bool InitializeClipMuscleDeltas(ClipMuscleConstant& constant, bool human)
    {
        const Clip* clip = constant.m_Clip.Get();
        if (clip == nullptr)
        {
            ErrorString("The clip constant has no clip to take its start and stop values from");
            return false;
        }
        // Two sample sets are needed because the start and stop values are compared with each
        // other below.
        MuscleClipSamples start, stop;
        if (!start.Create(*clip) || !stop.Create(*clip))
        {
            ErrorString("No memory to sample the clip at its start and stop");
            return false;
        }
        EvaluateClip(*clip, constant.m_StartTime, *start.clipMemory, *start.output);
        EvaluateClip(*clip, constant.m_StopTime, *stop.clipMemory, *stop.output);
        const std::uint32_t count = start.output->m_Count;
        ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
        for (std::uint32_t i = 0; i < constant.m_ValueArrayCount && i < count && deltas != nullptr; ++i)
        {
            deltas[i].m_Start = start.output->m_Values[i];
            deltas[i].m_Stop = stop.output->m_Values[i];
        }
        // Taken from the samples and not from the delta pairs, so the transforms are right even
        // when the delta array is missing.
        constant.m_StartX = GetClipMuscleX(constant, start.output->m_Values, count, kClipMuscleRootSlot);
        constant.m_StopX = GetClipMuscleX(constant, stop.output->m_Values, count, kClipMuscleRootSlot);
        if (human)
        {
            HumanPose startPose, stopPose;
            // GetClipHumanPose does not write goal scales or grab transforms, so both poses need
            // defined contents before they are subtracted.
            MuscleDefaultPose(startPose);
            MuscleDefaultPose(stopPose);
            GetClipHumanPose(constant, start.output->m_Values, count, startPose);
            GetClipHumanPose(constant, stop.output->m_Values, count, stopPose);
            // Start minus stop, in this order: EvaluateClipHumanPose adds the weighted difference
            // to the current pose to end the cycle on the start pose.
            HumanPoseSub(constant.m_DeltaPose, startPose, stopPose);
            constant.m_LeftFootStartX = startPose.m_GoalArray[0].m_X;
            constant.m_RightFootStartX = startPose.m_GoalArray[1].m_X;
        }
        return true;
    }

    // Averages the speed between segmentCount + 1 samples, each step measured in the frame of the
    // sample before it. The results are zeroed first, so every early return leaves a speed of
    // zero. A clip that is absent is not an error here, whereas running out of memory is.
    bool InitializeClipMuscleAverageSpeed(ClipMuscleConstant& constant, int segmentCount)
    {
        constant.m_AverageSpeed = math::MakeFloat3(0.0f, 0.0f, 0.0f);
        constant.m_AverageAngularSpeed = 0.0f;
        // No segments has no speed (the count divides the sums).
        if (segmentCount < 1)
            return true;
        const Clip* clip = constant.m_Clip.Get();
        if (clip == nullptr)
            return true;
        MuscleClipSamples samples;
        if (!samples.Create(*clip))
        {
            ErrorString("No memory to sample the clip for its average speed");
            return false;
        }
        const bool motion = HasMotionCurves(constant);
        const math::float4 offset = constant.m_KeepOriginalOrientation
            ? math::QuatNormalize(math::QuatMul(MuscleRotationY(constant.m_OrientationOffsetY), math::QuatConj(constant.m_StartX.q)))
            : MuscleRotationY(constant.m_OrientationOffsetY);
        const float step = (constant.m_StopTime - constant.m_StartTime) / float(segmentCount);
        // An empty or undefined range has no speed either.
        if (!(step != 0.0f) || !std::isfinite(step))
            return true;
        math::float3 sumSpeed = math::MakeFloat3(0.0f, 0.0f, 0.0f);
        float sumAngular = 0.0f;
        math::xform previous = math::IdentityXform();
        float time = constant.m_StartTime;
        // The first pass only fills previous; segments are counted from the second sample on.
        for (int i = 0; i <= segmentCount; ++i, time += step)
        {
            EvaluateClip(*clip, time, *samples.clipMemory, *samples.output);
            const float* values = samples.output->m_Values;
            const std::uint32_t count = samples.output->m_Count;
            math::xform x;
            if (motion)
            {
                x = GetClipMuscleX(constant, values, count, kClipMuscleMotionSlot);
            }
            else
            {
                const math::xform root = GetClipMuscleX(constant, values, count, kClipMuscleRootSlot);
                x = math::IdentityXform();
                x.t = root.t;
                // Only the heading is kept, so leaning does not tilt the direction of travel. With
                // m_LoopBlendOrientation the heading is that of the start for each sample, which
                // makes the angular speed zero. The constant offset on the left cancels in the
                // rotation between samples and affects only the direction of the linear speed.
                x.q = math::QuatNormalize(math::QuatMul(offset, MuscleHeading(constant.m_LoopBlendOrientation ? constant.m_StartX.q : root.q)));
            }
            if (i >= 1)
            {
                const math::float3 d = math::QuatMulVec(math::QuatConj(previous.q), x.t - previous.t);
                math::float3 dt = math::MakeFloat3(
                    std::fabs(previous.s.x) < 1e-9f ? 0.0f : d.x / previous.s.x,
                    std::fabs(previous.s.y) < 1e-9f ? 0.0f : d.y / previous.s.y,
                    std::fabs(previous.s.z) < 1e-9f ? 0.0f : d.z / previous.s.z);
                math::float4 dq = math::QuatMul(math::QuatConj(previous.q), x.q);
                if (constant.m_Mirror)
                {
                    // Mirroring across the x axis flips sideways movement and reverses turns about
                    // y and z.
                    dt.x = -dt.x;
                    dq.y = -dq.y;
                    dq.z = -dq.z;
                }
                // Keeps the division below finite when the rotation is close to a half turn.
                const float w = std::fabs(dq.w) < 1e-6f ? 1e-6f : dq.w;
                sumSpeed = sumSpeed + math::MakeFloat3(dt.x / step, dt.y / step, dt.z / step);
                // Twice the arc tangent of y / w is the turn about y in radians. The ratio is the
                // same for q and -q, so the quaternion's sign does not matter. A quarter turn has
                // y = w, giving 2 * pi / 4 = pi / 2, which is then divided by the step's duration.
                sumAngular += 2.0f * std::atan(dq.y / w) / step;
            }
            previous = x;
        }
        constant.m_AverageAngularSpeed = sumAngular / float(segmentCount);
        const float n = float(segmentCount);
        math::float3 average = math::MakeFloat3(sumSpeed.x / n, sumSpeed.y / n, sumSpeed.z / n);
        // Axes flagged as loop blended report no linear speed. The angular speed is already stored
        // and is not affected.
        if (constant.m_LoopBlendPositionXZ)
            average.x = average.z = 0.0f;
        if (constant.m_LoopBlendPositionY)
            average.y = 0.0f;
        constant.m_AverageSpeed = average;
        return true;
    }
} // namespace animation
} // namespace movara
