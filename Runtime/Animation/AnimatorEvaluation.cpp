// The Animator's evaluation passes over the outputs of its update record (the root-motion pass
// of the prepare job, the pose pass of the evaluate job), the motion values they leave, target
// matching, and the application of root motion on the main thread.

#include "Runtime/Animation/AnimatorUpdate.h"

#include "Runtime/Animation/AvatarBinding.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Movara/AvatarEvaluation.h"
#include "Runtime/Animation/Movara/AvatarRuntime.h"
#include "Runtime/Animation/Movara/Human.h"
#include "Runtime/Animation/Movara/HumanBones.h"
#include "Runtime/Animation/Movara/HumanPoseBlending.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <algorithm>
#include <cmath>

namespace
{
    namespace aemva = movara::animation;
    namespace aemath = movara::math;

    aemath::float3 AnimatorEvalZero() { return aemath::MakeFloat3(0.0f, 0.0f, 0.0f); }
    aemath::float3 AnimatorEvalXYZ(const aemath::float4& v) { return aemath::MakeFloat3(v.x, v.y, v.z); }

    // Normalized, identity when the length is 1e-30 or less (or not finite).
    aemath::float4 AnimatorEvalNormalizeOrIdentity(const aemath::float4& q)
    {
        const float length = std::sqrt(aemath::Dot(q, q));
        // Written as a negated greater-than so that a NaN length, for which each comparison is
        // false, also ends in the identity.
        if (!(length > 1e-30f) || !std::isfinite(length))
            return aemath::QuatIdentity();
        return aemath::float4{q.x / length, q.y / length, q.z / length, q.w / length};
    }

    bool AnimatorEvalIsZero(const aemath::float3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

    // The node output that writes straight into the avatar output's records.
    aemva::AnimationNodeOutput AnimatorAvatarOutputView(aemva::AvatarOutput& output)
    {
        // Only pointers are copied, so whatever a node writes through the view lands directly in
        // the avatar output. The two validity flags belong to the view itself and go away with it.
        aemva::AnimationNodeOutput view;
        view.m_Values = output.m_DynamicValuesOutput;
        view.m_ValuesMask = output.m_DynamicValuesMask;
        view.m_MotionOutput = output.m_MotionOutput;
        view.m_HumanPose = output.m_HumanPoseOutput;
        view.m_HumanPoseSecond = output.m_HumanPoseLimbOutput;
        return view;
    }

    // Resets the mask, the human poses and the validity flags but leaves the value array as it
    // was, so a reader must consult the mask before taking a value.
    void AnimatorEvalClearOutput(aemva::AnimationNodeOutput& output, bool human)
    {
        if (output.m_ValuesMask != nullptr)
            aemva::ClearValueMask(*output.m_ValuesMask);
        if (human)
            aemva::ResetAnimationNodeHumanPoses(output);
        output.m_MotionValid = 0;
        output.m_HumanPoseValid = 0;
    }

    // What the record sent with "OnAnimatorMoveBuiltin" looks like, packed.
#pragma pack(push, 1)
    struct AnimatorRootMotionMessage
    {
        float deltaPosition[3];
        float rootRotation[4];
        float gravityWeight;
        bool handled;
    };
#pragma pack(pop)
    // Three floats, four floats, one float and a one-byte bool make 12 + 16 + 4 + 1 = 33 bytes;
    // with normal alignment the struct would be padded to 36.
    static_assert(sizeof(AnimatorRootMotionMessage) == 33, "the root-motion record is packed");

    // Sets T's world position and rotation to the avatar's; the setters raise the change flags
    // only for what differs.
    bool AnimatorPlaceAtAvatarX(Transform& transform, const aemath::xform& avatarX)
    {
        // A motion that went non-finite is not written into the hierarchy.
        const float parts[7] = {avatarX.t.x, avatarX.t.y, avatarX.t.z, avatarX.q.x, avatarX.q.y, avatarX.q.z, avatarX.q.w};
        for (float part : parts)
            if (!std::isfinite(part))
                return false;
        const Vector3f position = aemath::ToVector3f(avatarX.t);
        const Quaternionf rotation = aemath::ToQuaternionf(AnimatorEvalNormalizeOrIdentity(avatarX.q));
        const Vector3f oldPosition = transform.GetPosition();
        const Quaternionf oldRotation = transform.GetRotation();
        const bool positionChanged = !(oldPosition == position);
        // Compared component by component, so a quaternion and its negation count as different
        // although they describe the same orientation.
        const bool rotationChanged = oldRotation.x != rotation.x || oldRotation.y != rotation.y || oldRotation.z != rotation.z ||
                                     oldRotation.w != rotation.w;
        if (positionChanged && rotationChanged)
            transform.SetPositionAndRotation(position, rotation);
        else if (positionChanged)
            transform.SetPosition(position);
        else if (rotationChanged)
            transform.SetRotation(rotation);
        // Tells the caller whether anything was written, so that the hierarchy is queued for
        // change dispatch only when it moved.
        return positionChanged || rotationChanged;
    }

    void AnimatorQueueHierarchyOf(Transform& transform)
    {
        if (TransformHierarchy* hierarchy = transform.GetHierarchyInternal())
            GetTransformChangeDispatch().QueueHierarchy(*hierarchy);
    }
} // namespace

// Runs one pass over the record's outputs and leaves the result in the avatar output. A single
// output of full weight writes there directly; otherwise each output is evaluated into a temporary
// and blended in by weight. The root pass and the pose pass share this path and differ in the
// playable method called, in the OnBound call, in when generic values are accumulated and in the
// IK flags.
void Animator::EvaluateOutputs(AnimatorUpdateRecord& record, EvaluationPass pass)
{
    aemva::AvatarOutput* avatarOutput = static_cast<aemva::AvatarOutput*>(m_AvatarData.m_AvatarOutput);
    if (avatarOutput == nullptr || record.outputs.empty())
        return;
    const AnimatorBindingInfo& info = m_BindingInfo;
    const bool rootPass = pass == kPassRootMotion;
    const bool human = info.m_IsHuman;
    movara::memory::HeapAllocator allocator(kMemTempJobAlloc);
    aemva::AnimationNodeOutput target = AnimatorAvatarOutputView(*avatarOutput);
    // The weight must be exactly 1. A lone output at 0.5 still takes the blending path, because
    // its weight has to reach the accumulate and completion calls.
    const bool direct = record.outputs.size() == 1 && record.outputs[0].weight == 1.0f;
    aemva::AnimationNodeOutput* temporary = nullptr;
    aemva::ValueArrayWeights* weights = nullptr;
    if (!direct)
    {
        temporary = aemva::CreateAnimationNodeOutput(info.m_ValueLayout, info.m_HasGenericRootMotion || human, human, false, allocator);
        weights = info.m_ValueLayout != nullptr ? aemva::CreateValueArrayWeights(info.m_ValueLayout, allocator) : nullptr;
        if (temporary == nullptr)
            return;
        // The target is an accumulator here, so it is emptied once before the loop, while the
        // temporary is emptied for each output inside it.
        AnimatorEvalClearOutput(target, human);
        if (target.m_MotionOutput != nullptr)
            aemva::MotionOutputBlendBegin(*target.m_MotionOutput);
        if (human && target.m_HumanPose != nullptr)
            aemva::HumanPoseBlendClear(*target.m_HumanPose);
    }
    AnimationPassSettings settings;
    aemva::AvatarInput* avatarInput = static_cast<aemva::AvatarInput*>(m_AvatarData.m_AvatarInput);
    if (avatarInput != nullptr)
    {
        // Hands the body part and time chosen in MatchTarget to the playables through the input's
        // settings.
        settings.m_TargetIndex = avatarInput->m_TargetIndex;
        settings.m_TargetTime = avatarInput->m_TargetTime;
    }
    AnimationNodeInput input;
    input.m_Settings = &settings;
    input.m_GenericValuesWanted = 1;
    const aemva::HumanPoseMask& fullMask = GetAnimationNodeHumanMask(input);

    float weightSum = 0.0f;
    std::uint8_t ikOnFeet = 0, extra = 0;
    for (const AnimatorUpdateOutput& entry : record.outputs)
    {
        // The record holds a raw pointer next to a handle. The entry is used only if the handle
        // still resolves to that same playable, so one destroyed or replaced since the record was
        // filled is skipped and adds nothing to the weight sum.
        if (entry.playable == nullptr || GetPlayableFromHandle(entry.handle) != entry.playable)
            continue;
        AnimationPlayable& playable = *entry.playable;
        // The whole subtree rebinds, which clears the flags: a flag left set would rebind (and
        // reallocate) it every frame.
        bool rebound = false;
        if (playable.GetRebindNeeded() || playable.GetDescendantNeedsRebind())
        {
            RebindAnimationTree(playable, info);
            rebound = true;
        }
        aemva::AnimationNodeOutput& into = direct ? target : *temporary;
        // OnBound receives the output that this pass is about to fill, so it comes after the
        // rebind and before the clear and the evaluation.
        if (rootPass && (rebound || playable.GetTopologyChanged()))
            playable.OnBound(info, into);
        // Without this clear, an output that leaves some values unwritten would pass on those of
        // the output evaluated before it.
        AnimatorEvalClearOutput(into, human);
        AnimationNodeOutputRef ref;
        ref.m_Output = &into;
        if (rootPass)
            playable.EvaluateRootMotion(info, input, &ref);
        else
            playable.EvaluatePose(info, input, &ref);
        // The flags are joined with OR, so one output asking for foot IK is enough, whatever its
        // weight.
        ikOnFeet |= ref.m_IKOnFeet;
        extra |= ref.m_Extra;
        if (direct)
            continue;
        const float w = entry.weight;
        // Weights are not normalized beforehand. Outputs of 0.75 and 0.5 are accumulated as they
        // are, and the closing calls receive the sum, 1.25.
        weightSum += w;
        target.m_MotionValid |= temporary->m_MotionValid;
        if (target.m_MotionOutput != nullptr && temporary->m_MotionOutput != nullptr)
            aemva::MotionOutputBlendAdd(*target.m_MotionOutput, *temporary->m_MotionOutput, info.m_HasGenericRootMotion, human, fullMask, w);
        // In the root pass, generic values are blended only when there is generic root motion; the
        // pose pass blends them in any case.
        if (weights != nullptr && target.m_Values != nullptr && temporary->m_Values != nullptr && (!rootPass || info.m_HasGenericRootMotion))
            aemva::ValueArrayAccumulate(*temporary->m_Values, *temporary->m_ValuesMask, *target.m_Values, *target.m_ValuesMask, *weights, w);
        if (human && target.m_HumanPose != nullptr && temporary->m_HumanPose != nullptr)
        {
            target.m_HumanPoseValid |= temporary->m_HumanPoseValid;
            aemva::HumanPoseBlendAccumulate(*target.m_HumanPose, *temporary->m_HumanPose, w);
        }
    }
    if (!direct)
    {
        // The closing calls need the complete weights, so they come after the loop and before the
        // temporary and the weights are released.
        if (weights != nullptr && target.m_Values != nullptr && target.m_ValuesMask != nullptr)
            aemva::ValueArrayCompleteDefaults(info.m_DefaultValues, *target.m_ValuesMask, *weights, *target.m_Values);
        if (target.m_MotionOutput != nullptr)
            aemva::MotionOutputBlendEnd(*target.m_MotionOutput, info.m_HasGenericRootMotion, human, fullMask, &weightSum);
        if (human && target.m_HumanPose != nullptr)
            aemva::HumanPoseBlendComplete(*target.m_HumanPose, weightSum);
        aemva::DestroyValueArrayWeights(weights, allocator);
        aemva::DestroyAnimationNodeOutput(temporary, allocator);
    }
    // Only the pose pass publishes the IK flags; those gathered during the root pass are dropped.
    if (!rootPass && human && avatarInput != nullptr)
    {
        avatarInput->m_IKOnFeet = ikOnFeet;
        avatarInput->m_HumanIK = extra;
    }
}

// Evaluates the root motion of the frame, corrects it for target matching, derives the deltas and
// velocities that callers read, and then advances the avatar's root. ApplyRootMotion later writes
// the outcome to the Transform.
void Animator::PrepareJob(AnimatorUpdateRecord& record)
{
    // Reset ahead of the early returns, so that an Animator without avatar data or root motion
    // reports no movement instead of last frame's.
    m_DeltaPosition = AnimatorEvalZero();
    m_Velocity = AnimatorEvalZero();
    m_AngularVelocity = AnimatorEvalZero();
    m_DeltaRotation = aemath::QuatIdentity();
    aemva::AvatarInput* input = static_cast<aemva::AvatarInput*>(m_AvatarData.m_AvatarInput);
    aemva::AvatarOutput* output = static_cast<aemva::AvatarOutput*>(m_AvatarData.m_AvatarOutput);
    aemva::AvatarMemory* memory = static_cast<aemva::AvatarMemory*>(m_AvatarData.m_AvatarMemory);
    aemva::AvatarWorkspace* workspace = static_cast<aemva::AvatarWorkspace*>(m_AvatarData.m_AvatarWorkspace);
    const aemva::AvatarConstant* constant = static_cast<const aemva::AvatarConstant*>(m_AvatarData.m_AvatarConstant);
    if (input == nullptr || output == nullptr || memory == nullptr || workspace == nullptr || constant == nullptr)
        return;

    bool any = false, all = true;
    for (AnimationPlayableOutput* bound : m_BoundOutputs)
        if (bound != nullptr && bound->GetWeight() > 0.0f)
            if (AnimationPlayable* first = FindFirstAnimationPlayable(*bound))
            {
                const bool extraPass = first->NeedsExtraPass();
                any = any || extraPass;
                all = all && extraPass;
            }
    // The flag has two meanings in turn. During the root pass it says that at least one output
    // needs the extra pass; afterwards it says that none of the counted outputs goes without it,
    // which is what ApplyRootMotion reads. With one output needing it and one not, it is 1 during
    // the pass and 0 after.
    input->m_RootMotion = any ? 1 : 0;
    EvaluateOutputs(record, kPassRootMotion);
    input->m_RootMotion = all ? 1 : 0;

    if (!m_BindingInfo.m_HasGenericRootMotion && !m_BindingInfo.m_IsHuman)
        return;
    aemva::MotionOutput* motion = output->m_MotionOutput;
    if (motion == nullptr)
        return;
    const float dt = input->m_DeltaTime;
    motion->m_DeltaTime = dt;
    if (!m_LinearVelocityBlending)
    {
        // In this mode the blended velocities are amounts per frame and are turned into rates
        // here: 0.1 over a step of 0.02 becomes 5 per second. A zero step gives zero velocity
        // instead of a division by zero.
        const float inverse = dt != 0.0f ? 1.0f / dt : 0.0f;
        motion->m_Velocity = aemath::float4{motion->m_Velocity.x * inverse, motion->m_Velocity.y * inverse, motion->m_Velocity.z * inverse, 0.0f};
        motion->m_AngularVelocity = aemath::float4{motion->m_AngularVelocity.x * inverse, motion->m_AngularVelocity.y * inverse,
            motion->m_AngularVelocity.z * inverse, 0.0f};
    }
    aemva::EvaluateFeetPivot(*constant, *input, *memory, *workspace, *output);
    const aemva::Human* humanDescription = m_BindingInfo.m_IsHuman ? constant->m_Human.Get() : nullptr;
    // Human motion is stored independently of body size and is multiplied by the avatar's scale;
    // for generic motion the factor is 1.
    const float k = humanDescription != nullptr ? humanDescription->m_Scale : 1.0f;
    // Scaled before the matching step, which may use this transform as the matched part and
    // expects its position at avatar size.
    motion->m_TargetX.t = motion->m_TargetX.t * k;
    // Matching rewrites the motion's velocities, so it must precede the deltas below and
    // UpdateAvatarX; otherwise the correction would reach neither.
    ApplyTargetMatching(record, k);
    m_MatchActive = false;

    // Taken by value, because UpdateAvatarX changes the stored root and the deltas belong to the
    // orientation at the start of the frame.
    const aemath::xform avatarX = memory->m_AvatarX;
    // Scaled by both the human factor and the root's scale before it is turned into world space: a
    // step of 0.1 with k = 1.5 and a scale of 2 becomes 0.3. The rotation and the angular velocity
    // take no scale.
    m_DeltaPosition = aemath::QuatMulVec(avatarX.q, AnimatorEvalXYZ(aemva::MotionVelocityDeltaPosition(*motion)) * k * avatarX.s);
    m_DeltaRotation = AnimatorEvalNormalizeOrIdentity(aemva::MotionVelocityDeltaRotation(*motion));
    m_Velocity = aemath::QuatMulVec(avatarX.q, AnimatorEvalXYZ(motion->m_Velocity) * k * avatarX.s);
    m_AngularVelocity = aemath::QuatMulVec(avatarX.q, AnimatorEvalXYZ(motion->m_AngularVelocity));
    aemva::UpdateAvatarX(*constant, *input, *output, *memory);
    // From here on the advanced root is used, so the target and pivot positions are relative to
    // where the avatar stands after this frame.
    const aemath::xform& updated = memory->m_AvatarX;
    m_TargetPosition = updated.t + aemath::QuatMulVec(updated.q, motion->m_TargetX.t * updated.s);
    m_TargetRotation = AnimatorEvalNormalizeOrIdentity(aemath::QuatMul(updated.q, motion->m_TargetX.q));
    m_PivotPosition = updated.t + aemath::QuatMulVec(updated.q, AnimatorEvalXYZ(memory->m_Pivot) * k * updated.s);
}

void Animator::EvaluateJob(AnimatorUpdateRecord& record)
{
    EvaluateOutputs(record, kPassPose);
}

// Returns the share of the remaining error to correct in this frame. As the share grows while the
// time left shrinks, a constant error is removed evenly and is gone at the target time.
float Animator::ComputeMatchFraction(bool ending, float normalizedTime, float length, float dt, float targetTime)
{
    if (ending)
        return 1.0f;
    const float step = length != 0.0f ? dt / length : 0.0f;
    // The normalized time already includes this frame, so the step is taken off to measure from
    // the frame's start. With time 0.5, length 2, dt 0.1 and target 0.7, the step is 0.05, the
    // remainder 0.25 and the share 0.2; one frame later it is 0.05 / 0.2 = 0.25.
    const float remaining = std::max(targetTime - (normalizedTime - step), 0.0f);
    // The target time had passed before this frame began, so the whole error is corrected at once.
    if (remaining == 0.0f)
        return 1.0f;
    const float f = step / remaining;
    // A NaN step (a NaN time) reads as nothing done yet.
    return f >= 0.0f ? std::min(f, 1.0f) : 0.0f;
}

// Only stores the request; ApplyTargetMatching carries it out over the following frames. A new
// call replaces a pending one.
void Animator::MatchTarget(const movara::math::float3& position, const movara::math::float4& rotation, std::int32_t target,
    const movara::math::float3& positionWeight, float rotationWeight, float startTime, float targetTime, std::int32_t stateID)
{
    m_MatchTargetPosition = position;
    m_MatchTargetRotation = AnimatorEvalNormalizeOrIdentity(rotation);
    m_MatchPositionWeight = positionWeight;
    m_MatchRotationWeight = rotationWeight;
    // A negative start time means that no match is pending. A NaN has to be replaced, since it
    // would pass the less-than-zero test and count as a pending match.
    m_MatchStartTime = std::isfinite(startTime) ? startTime : -1.0f;
    m_MatchStateID = stateID;
    // The target index and time live in the avatar input, so they are kept only if that exists
    // when the call is made.
    if (aemva::AvatarInput* input = static_cast<aemva::AvatarInput*>(m_AvatarData.m_AvatarInput))
    {
        input->m_TargetIndex = target;
        input->m_TargetTime = targetTime;
    }
}

// Bends this frame's root motion so that the chosen body part approaches the requested position
// and rotation. It predicts where the uncorrected root and part would end up, corrects a fraction
// of the difference, and writes the result back as velocities for PrepareJob to use.
void Animator::ApplyTargetMatching(AnimatorUpdateRecord&, float k)
{
    aemva::AvatarOutput* output = static_cast<aemva::AvatarOutput*>(m_AvatarData.m_AvatarOutput);
    aemva::AvatarInput* input = static_cast<aemva::AvatarInput*>(m_AvatarData.m_AvatarInput);
    const aemva::AvatarMemory* memory = static_cast<const aemva::AvatarMemory*>(m_AvatarData.m_AvatarMemory);
    if (m_MatchStartTime < 0.0f || output == nullptr || output->m_MotionOutput == nullptr || input == nullptr || memory == nullptr)
        return;
    aemva::MotionOutput& motion = *output->m_MotionOutput;

    AnimatorControllerPlayable* controller = m_ControllerPlayable;
    const GameObject* owner = GetGameObject();
    const bool valid = owner != nullptr && owner->IsActive() && m_Controller.Get() != nullptr && controller != nullptr &&
                       controller->IsValid() && controller->GetLayerCount() > 0;
    AnimatorStateInfo state{};
    const bool haveState = valid && controller->GetAnimatorStateInfo(0, kAnimatorStateCurrent, state);
    const std::uint32_t wanted = std::uint32_t(m_MatchStateID);
    // The requested ID may name the state in any of its three forms; the state is looked up on
    // layer 0 only.
    const bool sameState = haveState && (state.m_FirstStateID == wanted || state.m_PathID == wanted || state.m_FullStateID == wanted);
    // True when the match has to finish now: the controller is unusable, layer 0 is in transition,
    // or the current state is not the requested one. The fraction then becomes 1 and the request
    // ends with this frame.
    m_MatchActive = !valid || controller->IsInTransition(0) || !sameState;

    const float n = haveState ? state.m_NormalizedTime : 0.0f;
    const float length = haveState ? state.m_Length : 1.0f;
    // The match waits for its start time, but one that has to finish goes ahead even if that time
    // was never reached.
    if (!m_MatchActive && n < m_MatchStartTime)
        return;

    // The matched part relative to the root.
    aemath::xform part = aemath::IdentityXform();
    const std::int32_t index = input->m_TargetIndex;
    const aemva::HumanPose* pose = output->m_HumanPoseOutput;
    // Indices 2 to 5 select the human goals 0 to 3, read from the current pose. The goal's
    // rotation also gets its axis rotation, so that it is comparable with the requested one.
    if (index >= 2 && index <= 5 && pose != nullptr)
    {
        part = pose->m_GoalArray[index - 2].m_X;
        part.q = aemath::QuatMul(part.q, aemva::HumanGoalAxisRotation(index - 2));
    }
    else if (m_MatchActive)
    {
        // When the match is being ended, the target transform from the motion is not used: index 1
        // takes the pose's root, and the remaining cases keep the identity, which is the avatar's
        // root itself.
        if (index == 1 && pose != nullptr)
            part = pose->m_RootX;
    }
    else
        part = motion.m_TargetX;

    const float f = ComputeMatchFraction(m_MatchActive, n, length, input->m_DeltaTime, input->m_TargetTime);

    aemath::xform delta = aemva::MotionVelocityToDeltaX(motion);
    aemath::xform scaled = delta;
    scaled.t = scaled.t * k;
    // World transform of the root as it would be after this frame without correction. Only the
    // scaled copy carries k; delta stays in the motion's own units because it is written back
    // below.
    const aemath::xform predicted = aemath::XformMul(memory->m_AvatarX, scaled);
    const aemath::float3 partWorld = predicted.t + aemath::QuatMulVec(predicted.q, part.t * predicted.s);
    aemath::float3 correction = aemath::QuatMulVec(aemath::QuatConj(predicted.q), m_MatchTargetPosition - partWorld);
    const float kInverse = k != 0.0f ? 1.0f / k : 0.0f;
    const auto safeDivide = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
    // Undoes the root scale and k, since PrepareJob multiplies by both again. A world error of 0.6
    // with scale 2 and k = 1.5 becomes 0.2, which later grows back to 0.6. An axis with zero scale
    // gets no correction.
    correction = aemath::MakeFloat3(safeDivide(correction.x, predicted.s.x), safeDivide(correction.y, predicted.s.y),
                     safeDivide(correction.z, predicted.s.z)) * kInverse;
    correction = correction * m_MatchPositionWeight * f;
    // The correction is expressed in the predicted root's space, so it is turned by the frame's
    // own rotation into the space of delta's translation. This needs delta's rotation as it was
    // before the matching below changes it.
    delta.t = delta.t + aemath::QuatMulVec(delta.q, correction);

    const aemath::float4 partRotation = aemath::QuatMul(predicted.q, part.q);
    // The world rotation that takes the part onto the target, rewritten as a local rotation of the
    // predicted root. Multiplying the predicted rotation by it, and then by the part's, gives
    // exactly the requested rotation.
    const aemath::float4 bring = aemath::QuatMul(aemath::QuatConj(predicted.q),
        aemath::QuatMul(m_MatchTargetRotation, aemath::QuatMul(aemath::QuatConj(partRotation), predicted.q)));
    const float w = f * m_MatchRotationWeight;
    const aemath::float4 identity = aemath::QuatIdentity();
    // The shorter way round.
    const float sign = aemath::Dot(identity, bring) < 0.0f ? -1.0f : 1.0f;
    // A linear blend from the identity, normalized afterwards: a weight of 0 leaves the rotation
    // alone and a weight of 1 applies all of it.
    const aemath::float4 blended = AnimatorEvalNormalizeOrIdentity(aemath::float4{identity.x + (bring.x * sign - identity.x) * w,
        identity.y + (bring.y * sign - identity.y) * w, identity.z + (bring.z * sign - identity.z) * w, identity.w + (bring.w * sign - identity.w) * w});
    delta.q = AnimatorEvalNormalizeOrIdentity(aemath::QuatMul(delta.q, blended));
    aemva::MotionVelocityFromDeltaX(motion, delta);

    // The whole error has been corrected, so the request is disarmed; below 1 it stays pending and
    // continues next frame.
    if (f >= 1.0f)
    {
        m_MatchStartTime = -1.0f;
        m_MatchStateID = -1;
    }
}

// Replaces the velocities alone; the position and rotation deltas keep their values.
// ApplyBuiltinRootMotion checks these velocities to decide whether to move the Transform.
void Animator::SetFrameMotion(const movara::math::float3& velocity, const movara::math::float3& angularVelocity)
{
    m_Velocity = velocity;
    m_AngularVelocity = angularVelocity;
}

// Decides who moves the Transform: playback places it directly; otherwise script and state machine
// callbacks come first, then the extra-pass case, and the built-in motion only if neither callback
// took over.
void Animator::ApplyRootMotion(AnimatorUpdateRecord& record)
{
    GameObject* owner = GetGameObject();
    Transform* transform = owner != nullptr ? owner->QueryComponent<Transform>() : nullptr;
    aemva::AvatarMemory* memory = static_cast<aemva::AvatarMemory*>(m_AvatarData.m_AvatarMemory);
    if (transform == nullptr || memory == nullptr)
        return;
    // ApplyBuiltinRootMotion does nothing unless this flag is set, which lets it work when called
    // from inside the callbacks below. The exits that still have a live Animator clear the flag;
    // the others must not touch the object.
    SetGuardFlag(kGuardRootMotionPass, true);
    const CurveBindings* bindings = static_cast<const CurveBindings*>(m_ControllerBindings.m_Bindings);
    const aemva::AvatarOutput* output = static_cast<const aemva::AvatarOutput*>(m_AvatarData.m_AvatarOutput);
    const bool rootBindings = bindings != nullptr && HasRootTransformValues(*bindings, m_ApplyRootMotion);
    // Kept in a local because the callbacks can destroy this object: afterwards the ID is looked
    // up and compared with the pointer, without reading a member.
    const InstanceID self = GetInstanceID();
    if (IsPlayingBack())
    {
        if (m_ApplyRootMotion && AnimatorPlaceAtAvatarX(*transform, memory->m_AvatarX))
            AnimatorQueueHierarchyOf(*transform);
        if (rootBindings && output != nullptr && output->m_DynamicValuesOutput != nullptr)
        {
            ApplyRootTransformValues(*bindings, *output->m_DynamicValuesOutput, *transform, m_ApplyRootMotion, record.changeInterest);
            AnimatorQueueHierarchyOf(*transform);
        }
        SetGuardFlag(kGuardRootMotionPass, false);
        return;
    }

    // Having a handler is enough to count as handled by script: the built-in motion is then
    // skipped here, whatever the handler did.
    const bool byScript = owner->WillHandleMessage(kOnAnimatorMove);
    if (byScript)
        owner->SendMessage(kOnAnimatorMove);
    bool byBehaviour = false;
    if (Object::IDToPointer(self) == this && IsBoundForUpdate())
    {
        const int previous = SetObjectCreationMode(GetObjectCreationMode() | 1);
        byBehaviour = SendStateMachineCallbacks(movara::animation::kStateMessageMove);
        SetObjectCreationMode(previous);
    }
    // A callback may have destroyed the Animator or dropped its bindings.
    if (Object::IDToPointer(self) != this)
        return;
    if (!IsBoundForUpdate())
    {
        SetGuardFlag(kGuardRootMotionPass, false);
        return;
    }
    // Fetched again, since a callback may have caused a rebind and left the earlier pointers
    // stale.
    output = static_cast<const aemva::AvatarOutput*>(m_AvatarData.m_AvatarOutput);
    bindings = static_cast<const CurveBindings*>(m_ControllerBindings.m_Bindings);
    const aemva::AvatarInput* input = static_cast<const aemva::AvatarInput*>(m_AvatarData.m_AvatarInput);
    // Reads the value PrepareJob left after its pass. This branch writes the motion transform as a
    // local pose and returns, whether or not a callback took over.
    const bool extraPass = input != nullptr && input->m_RootMotion != 0;
    const bool hasMotionCurves = output != nullptr && output->m_MotionOutput != nullptr && m_BindingInfo.m_HasGenericRootMotion;
    if (extraPass && (hasMotionCurves || m_BindingInfo.m_IsHuman) && output != nullptr && output->m_MotionOutput != nullptr)
    {
        const aemath::xform& motionX = output->m_MotionOutput->m_MotionX;
        // The sign is tested before the conversion to unsigned, as a negative index would
        // otherwise turn into a huge one.
        if (m_BindingInfo.m_RootScaleIndex >= 0 && output->m_DynamicValuesOutput != nullptr &&
            std::uint32_t(m_BindingInfo.m_RootScaleIndex) < output->m_DynamicValuesOutput->m_ScaleCount)
            transform->SetLocalScale(aemath::ToVector3f(output->m_DynamicValuesOutput->m_ScaleValues[m_BindingInfo.m_RootScaleIndex]));
        transform->SetLocalPosition(aemath::ToVector3f(motionX.t));
        transform->SetLocalRotation(aemath::ToQuaternionf(AnimatorEvalNormalizeOrIdentity(motionX.q)));
        AnimatorQueueHierarchyOf(*transform);
        SetGuardFlag(kGuardRootMotionPass, false);
        return;
    }
    if (!byScript && !byBehaviour && m_ApplyRootMotion)
        ApplyBuiltinRootMotion();
    if (Object::IDToPointer(self) != this)
        return;
    // The built-in motion sends a message of its own, so the pointers are read once more.
    bindings = static_cast<const CurveBindings*>(m_ControllerBindings.m_Bindings);
    output = static_cast<const aemva::AvatarOutput*>(m_AvatarData.m_AvatarOutput);
    if (!byScript && !byBehaviour && bindings != nullptr && HasRootTransformValues(*bindings, m_ApplyRootMotion) && output != nullptr &&
        output->m_DynamicValuesOutput != nullptr)
    {
        ApplyRootTransformValues(*bindings, *output->m_DynamicValuesOutput, *transform, m_ApplyRootMotion, record.changeInterest);
        AnimatorQueueHierarchyOf(*transform);
    }
    SetGuardFlag(kGuardRootMotionPass, false);
}

void Animator::ApplyBuiltinRootMotion()
{
    // Takes effect only while ApplyRootMotion is running, and not during playback.
    if ((m_GuardFlags & kGuardRootMotionPass) == 0 || IsPlayingBack() || !IsBoundForUpdate())
        return;
    GameObject* owner = GetGameObject();
    Transform* transform = owner != nullptr ? owner->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    const aemva::AvatarMemory& memory = *static_cast<const aemva::AvatarMemory*>(m_AvatarData.m_AvatarMemory);
    const aemva::AvatarOutput* output = static_cast<const aemva::AvatarOutput*>(m_AvatarData.m_AvatarOutput);
    // The message lives on the stack and is passed by pointer, so a receiver may use it, and set
    // its handled flag, only during the send.
    AnimatorRootMotionMessage message;
    message.deltaPosition[0] = m_DeltaPosition.x;
    message.deltaPosition[1] = m_DeltaPosition.y;
    message.deltaPosition[2] = m_DeltaPosition.z;
    const aemath::float4 rotation = AnimatorEvalNormalizeOrIdentity(memory.m_AvatarX.q);
    message.rootRotation[0] = rotation.x;
    message.rootRotation[1] = rotation.y;
    message.rootRotation[2] = rotation.z;
    message.rootRotation[3] = rotation.w;
    message.gravityWeight = output != nullptr && output->m_MotionOutput != nullptr ? output->m_MotionOutput->m_GravityWeight : 0.0f;
    message.handled = false;
    const InstanceID self = GetInstanceID();
    MessageData data;
    data.SetPointer(&message, &ValueTypeRecord::RootMotionData);
    owner->SendMessageAny(kOnAnimatorMoveBuiltin, data);
    if (message.handled || Object::IDToPointer(self) != this || !IsBoundForUpdate())
        return;
    // Without any velocity the Transform is left alone, so a position set from elsewhere is not
    // overwritten by the avatar's root.
    if (AnimatorEvalIsZero(m_Velocity) && AnimatorEvalIsZero(m_AngularVelocity))
        return;
    // Read again after the message, which may have replaced the avatar's memory.
    const aemva::AvatarMemory& current = *static_cast<const aemva::AvatarMemory*>(m_AvatarData.m_AvatarMemory);
    if (AnimatorPlaceAtAvatarX(*transform, current.m_AvatarX))
        AnimatorQueueHierarchyOf(*transform);
}
