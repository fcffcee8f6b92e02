#pragma once

// Reading a clip's sampled values through its clip muscle constant: the motion, root and goal
// transforms and the human pose of the 200 clip muscle slots, the mapping of a playable's
// normalised time to clip time, and the per-clip values the constant caches (start and stop
// values and transforms, average speeds).

#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Movara/MotionOutput.h"

#include <cstdint>

namespace movara
{
namespace animation
{
    // What a clip playable fills for one evaluation of its clip.
    struct ClipMuscleInput
    {
        // Normalised: 1 is one clip length.
        float m_Time = 0.0f;
        float m_PreviousTime = 0.0f;
        // Its sign is the playing direction.
        float m_Speed = 1.0f;
        // Combined with the clip's own mirror flag by exclusive or.
        bool m_Mirror = false;
        // Added to the clip's cycle offset.
        float m_CycleOffset = 0.0f;
        bool m_AccumulateCycles = false;
        bool m_RelativeToStart = false;
    };

    // A clip time and the clip's duration.
    struct ClipTime
    {
        float m_Time;
        float m_Duration;
    };

    // First slots of the seven-curve transforms: translation x, y, z, rotation x, y, z, w.
    enum
    {
        kClipMuscleMotionSlot = 0,
        kClipMuscleRootSlot = 7,
        kClipMuscleGoalSlot = 14,
        kClipMuscleDoFSlot = 42,
        kClipMuscleLeftFingerSlot = 97,
        kClipMuscleRightFingerSlot = 117,
        kClipMuscleTDoFSlot = 137,
    };

    // A constant with default settings around clip (not copied; a null clip counts no curves),
    // with a zeroed start/stop value pair per curve. Null when the allocator has no memory.
    ClipMuscleConstant* CreateClipMuscleConstant(Clip* clip, memory::RuntimeBaseAllocator& allocator);

    std::uint32_t GetClipCurveCount(const ClipMuscleConstant& constant);
    bool HasMotionCurves(const ClipMuscleConstant& constant);
    bool HasRootCurves(const ClipMuscleConstant& constant);
    bool HasHumanCurves(const ClipMuscleConstant& constant);

    // The transform of slots firstSlot .. firstSlot + 6 (slot 0 motion, 7 root, 14, 21, 28, 35
    // the goals); missing curves read 0, the rotation's w 1, and the rotation is normalised.
    // valueCount bounds the reads: indices past it read as missing.
    math::xform GetClipMuscleX(const ClipMuscleConstant& constant, const float* values, std::uint32_t valueCount, int firstSlot);
    math::xform GetClipMuscleStartX(const ClipMuscleConstant& constant, int firstSlot);
    math::xform GetClipMuscleStopX(const ClipMuscleConstant& constant, int firstSlot);

    // The root, goal transforms, muscles, fingers and translation degrees of freedom of the pose;
    // the other fields stay as they are.
    void GetClipHumanPose(const ClipMuscleConstant& constant, const float* values, std::uint32_t valueCount, HumanPose& pose);
    // The same from the start members of the constant's value deltas.
    void GetClipHumanPoseFromDelta(const ClipMuscleConstant& constant, HumanPose& pose);

    // The clip's human pose at the input's time: loop blending toward the start pose, mirroring,
    // and the root and goals in the frame of the motion output's root.
    void EvaluateClipHumanPose(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* values, std::uint32_t valueCount,
        const MotionOutput& motion, HumanPose& pose);

    // Maps a normalised time to clip time: looping clips wrap (the cycle offset applies to them
    // only, and the wrap follows the sign of the current time), others clamp to [0, 1]; a
    // negative speed plays from the end.
    ClipTime ComputeClipTime(bool loop, float& normalizedTime, float& cycle, bool timeIsNegative, float time, float startTime,
        float stopTime, float cycleOffset, float speed);

    // Fills the value deltas and the start and stop roots, and for human clips the delta pose and
    // the feet at the start. False (logged) when the clip cannot be sampled.
    bool InitializeClipMuscleDeltas(ClipMuscleConstant& constant, bool human);
    // The average linear and angular speed over segmentCount segments of the clip's range
    // (0 for a count below 1).
    bool InitializeClipMuscleAverageSpeed(ClipMuscleConstant& constant, int segmentCount);
} // namespace animation
} // namespace movara
