// The Animator's part of the director's animation phases: the records of the Animators taking
// part, the prepare and write steps (per-Animator work as job batches, script callbacks on the
// main thread between them), the state-machine behaviour messages and culling by renderers.

#include "Runtime/Animation/AnimatorUpdate.h"

#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/AvatarBinding.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Movara/AvatarEvaluation.h"
#include "Runtime/Animation/Movara/AvatarRuntime.h"
#include "Runtime/Animation/Movara/ControllerConstant.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformMath.h"

#include <algorithm>

namespace
{
    namespace aumva = movara::animation;

    // The object-creation mode with bit 1 set while script callbacks run, restored after.
    struct AnimatorCallbackCreationMode
    {
        AnimatorCallbackCreationMode() : previous(SetObjectCreationMode(GetObjectCreationMode() | 1)) {}
        ~AnimatorCallbackCreationMode() { SetObjectCreationMode(previous); }
        int previous;
    };

    aumva::AvatarInput* AnimatorAvatarInput(const AnimatorAvatarData& data) { return static_cast<aumva::AvatarInput*>(data.m_AvatarInput); }
    aumva::AvatarMemory* AnimatorAvatarMemory(const AnimatorAvatarData& data) { return static_cast<aumva::AvatarMemory*>(data.m_AvatarMemory); }
    aumva::AvatarWorkspace* AnimatorAvatarWorkspace(const AnimatorAvatarData& data)
    {
        return static_cast<aumva::AvatarWorkspace*>(data.m_AvatarWorkspace);
    }
    aumva::AvatarOutput* AnimatorAvatarOutput(const AnimatorAvatarData& data) { return static_cast<aumva::AvatarOutput*>(data.m_AvatarOutput); }
    const aumva::AvatarConstant* AnimatorAvatarConstantOf(const AnimatorAvatarData& data)
    {
        return static_cast<const aumva::AvatarConstant*>(data.m_AvatarConstant);
    }
    bool AnimatorAvatarIsHuman(const AnimatorAvatarData& data)
    {
        const aumva::AvatarConstant* constant = AnimatorAvatarConstantOf(data);
        return constant != nullptr && constant->m_Human.Get() != nullptr;
    }

    // The world transform of a slot as the transform system composes it, read from the store
    // only (job threads: the main thread synced the hierarchy when it made the record).
    void AnimatorWorldTRSOfSlot(const TransformHierarchy& h, int slot, movara::math::xform& world)
    {
        using namespace transform_math;
        Vector3f p = Position(h, slot);
        for (int32_t a = h.parentIndices[slot]; a != -1; a = h.parentIndices[a])
            p = Position(h, a) + RotateVectorByQuat(Rotation(h, a), ::Scale(p, Scale(h, a)));
        Quaternionf q = Rotation(h, slot);
        for (int32_t a = h.parentIndices[slot]; a != -1; a = h.parentIndices[a])
            q = Rotation(h, a) * ScaleMulQuat(Scale(h, a), q);
        Matrix3x3f m;
        WorldRotationScale(h, std::uint32_t(slot), m);
        Matrix3x3f inverse;
        QuaternionToMatrix(Conjugate(q), inverse);
        Multiply(inverse, m, m);
        world.t = movara::math::MakeFloat3(p.x, p.y, p.z);
        world.q = movara::math::float4{q.x, q.y, q.z, q.w};
        world.s = movara::math::float3{m.Get(0, 0), m.Get(1, 1), m.Get(2, 2), 1.0f};
    }

    Animator* AnimatorOfOutput(PlayableOutput* output)
    {
        AnimationPlayableOutput* animation = dynamic_cast<AnimationPlayableOutput*>(output);
        return animation != nullptr ? dynamic_cast<Animator*>(animation->GetTarget()) : nullptr;
    }

    AnimatorUpdateRecord* FindAnimatorRecord(dynamic_array<AnimatorUpdateRecord>& list, const Animator* animator)
    {
        for (AnimatorUpdateRecord& record : list)
            if (record.animator == animator)
                return &record;
        return nullptr;
    }

    void AddAnimatorRecordOutput(AnimatorUpdateRecord& record, float weight, AnimationPlayable* playable, bool controllerFirst)
    {
        AnimatorUpdateOutput entry;
        entry.weight = weight;
        entry.playable = playable;
        entry.handle = GetHandle(*playable);
        if (controllerFirst)
            record.outputs.push_front(entry);
        else
            record.outputs.push_back(entry);
    }

    // A new record of the Animator's hierarchy slot with its first output.
    void AddAnimatorRecord(dynamic_array<AnimatorUpdateRecord>& list, const TransformAccess& access, std::uint64_t changeInterest,
        Animator& animator, float weight, AnimationPlayable* playable)
    {
        AnimatorUpdateRecord& record = list.emplace_back(kMemTempJobAlloc);
        record.hierarchy = access.hierarchy;
        record.index = access.index;
        record.changeInterest = changeInterest;
        record.animator = &animator;
        record.animatorID = animator.GetInstanceID();
        AddAnimatorRecordOutput(record, weight, playable, false);
    }

    // Forgets the Animators destroyed since the last step; the steps skip their records.
    void AnimatorDropDestroyedRecords(dynamic_array<AnimatorUpdateRecord>& records)
    {
        for (AnimatorUpdateRecord& record : records)
            if (record.animator != nullptr && Object::IDToPointer(record.animatorID) != record.animator)
                record.animator = nullptr;
    }

    Animator* AnimatorOfRecord(AnimatorUpdateRecord& record)
    {
        if (record.animator != nullptr && Object::IDToPointer(record.animatorID) != record.animator)
            record.animator = nullptr;
        return record.animator;
    }

    // Calls body(record, animator) for each record whose Animator still lives.
    template<class Body>
    void ForEachLiveAnimatorRecord(dynamic_array<AnimatorUpdateRecord>& records, Body body)
    {
        for (AnimatorUpdateRecord& record : records)
            if (Animator* live = AnimatorOfRecord(record))
                body(record, *live);
    }

    bool AnimatorOutputIsAlive(const AnimatorUpdateOutput& output)
    {
        return output.playable != nullptr && GetPlayableFromHandle(output.handle) == output.playable;
    }

    // Records sorted by hierarchy, each run of one hierarchy a group [first, first + count).
    struct AnimatorRecordGroup
    {
        size_t first;
        size_t count;
    };

    struct AnimatorJobBatch
    {
        dynamic_array<AnimatorUpdateRecord>* records;
        const dynamic_array<size_t>* order;
        const dynamic_array<AnimatorRecordGroup>* groups;
        bool singlePose;
    };

    void BuildAnimatorRecordGroups(const dynamic_array<AnimatorUpdateRecord>& records, dynamic_array<size_t>& order,
        dynamic_array<AnimatorRecordGroup>& groups)
    {
        order.resize_uninitialized(records.size());
        for (size_t i = 0; i < records.size(); ++i)
            order[i] = i;
        // Stable: records of one hierarchy keep their list order inside the group.
        std::stable_sort(order.begin(), order.end(), [&records](size_t a, size_t b) {
            return std::less<const TransformHierarchy*>()(records[a].hierarchy, records[b].hierarchy);
        });
        groups.clear();
        for (size_t i = 0; i < order.size(); ++i)
        {
            if (!groups.empty() && records[order[groups.back().first]].hierarchy == records[order[i]].hierarchy)
                ++groups.back().count;
            else
                groups.push_back(AnimatorRecordGroup{i, 1});
        }
    }

    // A job entry point: `Work` on the batch's record `index` while its Animator is bound for the
    // update (a record whose Animator went or was unbound has nothing to do).
    template<void (*Work)(AnimatorUpdateRecord&, Animator&)>
    void AnimatorRecordJob(void* data, unsigned index)
    {
        AnimatorJobBatch& batch = *static_cast<AnimatorJobBatch*>(data);
        AnimatorUpdateRecord& record = (*batch.records)[index];
        if (record.animator != nullptr && record.animator->IsBoundForUpdate())
            Work(record, *record.animator);
    }

    void RunAnimatorJobs(JobForEachFunc function, AnimatorJobBatch& batch, int count)
    {
        if (count <= 0)
            return;
        JobFence fence;
        ScheduleJobForEach(fence, function, &batch, count);
        SyncFence(fence);
    }

    // ---- job bodies ----

    void AnimatorPrepareRecord(AnimatorUpdateRecord& record, Animator& animator)
    {
        const AnimatorAvatarData& avatar = animator.GetAvatarData();
        if (!animator.IsPlayingBack() && record.hierarchy != nullptr)
            AnimatorWorldTRSOfSlot(*record.hierarchy, record.index, AnimatorAvatarMemory(avatar)->m_AvatarX);
        animator.PrepareJob(record);
        if ((animator.GetGuardFlags() & Animator::kGuardEventDispatch) == 0)
            for (const AnimatorUpdateOutput& output : record.outputs)
                if (AnimatorOutputIsAlive(output))
                    output.playable->CollectClipEvents(record.events, 1.0f);
    }

    void AnimatorEvaluateRecord(AnimatorUpdateRecord& record, Animator& animator)
    {
        if (record.hierarchy != nullptr)
            AnimatorWorldTRSOfSlot(*record.hierarchy, record.index, AnimatorAvatarMemory(animator.GetAvatarData())->m_AvatarX);
        animator.EvaluateJob(record);
    }

    void AnimatorRetargetRecord(AnimatorUpdateRecord& record, Animator& animator)
    {
        const AnimatorAvatarData& avatar = animator.GetAvatarData();
        aumva::AvatarInput& input = *AnimatorAvatarInput(avatar);
        aumva::AvatarOutput& output = *AnimatorAvatarOutput(avatar);
        // One pose for all limbs when asked, or when every output plays a single-layer controller.
        bool single = input.m_SeparateLimbPose != 0;
        if (!single)
        {
            single = !record.outputs.empty();
            for (const AnimatorUpdateOutput& entry : record.outputs)
            {
                AnimatorControllerPlayable* controller =
                    AnimatorOutputIsAlive(entry) ? dynamic_cast<AnimatorControllerPlayable*>(entry.playable) : nullptr;
                if (controller == nullptr || controller->GetLayerCount() > 1)
                    single = false;
            }
        }
        aumva::RetargetHumanPose(*AnimatorAvatarConstantOf(avatar), input, output, *AnimatorAvatarMemory(avatar),
            *AnimatorAvatarWorkspace(avatar), single);
    }

    void AnimatorHumanIKRecord(AnimatorUpdateRecord& record, Animator& animator)
    {
        const AnimatorAvatarData& avatar = animator.GetAvatarData();
        aumva::AvatarMemory& memory = *AnimatorAvatarMemory(avatar);
        aumva::AvatarWorkspace& workspace = *AnimatorAvatarWorkspace(avatar);
        aumva::AvatarOutput& output = *AnimatorAvatarOutput(avatar);
        if (record.hierarchy != nullptr)
            AnimatorWorldTRSOfSlot(*record.hierarchy, record.index, memory.m_AvatarX);
        if (workspace.m_IKPass != 0)
            aumva::EvaluateHumanIK(*AnimatorAvatarConstantOf(avatar), *AnimatorAvatarInput(avatar), output, memory, workspace,
                workspace.m_GoalHints != 0);
        aumva::HumanToAvatarSkeletonPose(*AnimatorAvatarConstantOf(avatar), *AnimatorAvatarInput(avatar), output, memory, workspace);
    }

    // One job per hierarchy: the records of a group write in list order, never concurrently.
    void AnimatorWriteGroupJob(void* data, unsigned index)
    {
        AnimatorJobBatch& batch = *static_cast<AnimatorJobBatch*>(data);
        const AnimatorRecordGroup& group = (*batch.groups)[index];
        for (size_t i = group.first; i < group.first + group.count; ++i)
        {
            AnimatorUpdateRecord& record = (*batch.records)[(*batch.order)[i]];
            if (record.animator != nullptr && record.animator->IsBoundForUpdate())
                record.animator->WriteSkeletonGroupEntry(record.changeInterest);
        }
    }

    void AnimatorWriteGroups(dynamic_array<AnimatorUpdateRecord>& records, const dynamic_array<size_t>& order,
        const dynamic_array<AnimatorRecordGroup>& groups)
    {
        AnimatorDropDestroyedRecords(records);
        AnimatorJobBatch batch{&records, &order, &groups, false};
        RunAnimatorJobs(&AnimatorWriteGroupJob, batch, int(groups.size()));
    }

    void AnimatorFireClipEvent(const AnimationEvent& event, Object* target, void*)
    {
        if (Animator* animator = dynamic_cast<Animator*>(target))
        {
            AnimationEvent copy = event;
            FireAnimationEvent(copy, *animator, nullptr, nullptr, nullptr);
        }
    }

    void AnimatorFireCollectedEvents(Animator& animator, const dynamic_array<AnimationClipEventRange>& events)
    {
        const InstanceID id = animator.GetInstanceID();
        animator.SetGuardFlag(Animator::kGuardEventDispatch, true);
        for (const AnimationClipEventRange& range : events)
        {
            if (range.m_Clip == nullptr || range.m_EventsEnabled == 0 || !animator.IsBoundForUpdate())
                continue;
            AnimationClipEventWindow window;
            window.previousTime = range.m_PreviousTime;
            window.currentTime = range.m_CurrentTime;
            window.speed = range.m_Speed;
            range.m_Clip->FireAnimationEvents(window, &animator, &AnimatorFireClipEvent, nullptr);
            // An event's script may have destroyed the Animator.
            if (Object::IDToPointer(id) != &animator)
                return;
        }
        animator.SetGuardFlag(Animator::kGuardEventDispatch, false);
    }
} // namespace

// The binding's own readiness step (avatar, graph, controller bindings), then the avatar's records.
bool Animator::EnsureBoundForUpdate()
{
    return EnsureReady() && IsBoundForUpdate();
}

void Animator::PrepareCallback(PlayableOutput* const* outputs, size_t count, int)
{
    UpdateOutputs(outputs, count, true, false, false);
}

void Animator::WriteCallback(PlayableOutput* const* outputs, size_t count, int)
{
    UpdateOutputs(outputs, count, false, true, false);
}

void Animator::CollectUpdateRecords(PlayableOutput* const* outputs, size_t count, dynamic_array<AnimatorUpdateRecord>& list,
    dynamic_array<AnimatorUpdateRecord>* ikList, bool prepare, bool force)
{
    const std::uint64_t interest = GetTransformChangeDispatch().GetSystemsMask(kTransformChangeAnimatedMask);
    for (size_t i = 0; i < count; ++i)
    {
        PlayableOutput* output = outputs[i];
        Animator* animator = output != nullptr ? AnimatorOfOutput(output) : nullptr;
        if (animator == nullptr || output->GetSourcePlayable() == nullptr)
            continue;
        if (!animator->IsAddedToManager() && !force)
            continue;
        if (!animator->EnsureBoundForUpdate())
            continue;
        const aumva::AvatarMemory* memory = AnimatorAvatarMemory(animator->m_AvatarData);
        if (prepare && !memory->m_FirstEval && !animator->m_InView && animator->m_CullingMode == kCullAll)
            continue;
        if (!prepare && !animator->m_InView)
            continue;
        AnimationPlayable* playable = FindFirstAnimationPlayable(*output);
        if (playable == nullptr)
            continue;
        const float weight = output->GetWeight();
        const bool controllerFirst = playable == animator->m_ControllerPlayable;
        const bool human = !prepare && ikList != nullptr && AnimatorAvatarIsHuman(animator->m_AvatarData);
        AnimatorUpdateRecord* existing = animator->m_BoundOutputs.size() > 1 ? FindAnimatorRecord(list, animator) : nullptr;
        if (existing != nullptr)
        {
            AddAnimatorRecordOutput(*existing, weight, playable, controllerFirst);
            if (human)
                if (AnimatorUpdateRecord* ik = FindAnimatorRecord(*ikList, animator))
                    AddAnimatorRecordOutput(*ik, weight, playable, controllerFirst);
            continue;
        }
        GameObject* owner = animator->GetGameObject();
        Transform* transform = owner != nullptr ? owner->QueryComponent<Transform>() : nullptr;
        if (transform == nullptr)
            continue;
        const TransformAccess access = transform->GetTransformAccess();
        const std::uint64_t changeInterest = animator->m_UpdateMode == kUpdatePhysics ? interest : 0;
        AddAnimatorRecord(list, access, changeInterest, *animator, weight, playable);
        if (human)
        {
            AddAnimatorRecord(*ikList, access, changeInterest, *animator, weight, playable);
            aumva::AvatarWorkspace* workspace = AnimatorAvatarWorkspace(animator->m_AvatarData);
            workspace->m_GoalHints = 1;
            workspace->m_IKPass = 1;
        }
    }
}

void Animator::UpdateOutputs(PlayableOutput* const* outputs, size_t count, bool prepare, bool write, bool force)
{
    PlayableGraph* firstGraph = count != 0 && outputs[0] != nullptr ? outputs[0]->GetGraph() : nullptr;
    const float dt = firstGraph != nullptr ? float(firstGraph->GetLastDeltaTime()) : 0.0f;
    TimeManager* time = GetTimeManagerPtr();
    const float ut = time != nullptr ? time->GetUnscaledDeltaTime() : dt;

    if (prepare)
    {
        for (size_t i = 0; i < count; ++i)
            if (outputs[i] != nullptr && outputs[i]->GetSourcePlayable() == nullptr)
                if (Animator* animator = AnimatorOfOutput(outputs[i]))
                    animator->EnsureBoundForUpdate();

        dynamic_array<AnimatorUpdateRecord> records(kMemTempJobAlloc);
        records.reserve(count);
        CollectUpdateRecords(outputs, count, records, nullptr, true, force);
        ForEachLiveAnimatorRecord(records, [&](AnimatorUpdateRecord&, Animator& animator) {
            const float delta = animator.m_UpdateMode == kUpdateUnscaledTime && IsWorldPlaying() ? ut : dt;
            animator.SetDeltaTime(delta);
            aumva::AvatarInput* input = AnimatorAvatarInput(animator.m_AvatarData);
            input->m_LinearVelocityBlending = animator.m_LinearVelocityBlending ? 1 : 0;
            SyncFence(animator.m_WriteFence);
            AnimatorAvatarMemory(animator.m_AvatarData)->m_SkeletonPoseOutputReady = false;
            if (animator.IsPlayingBack())
                animator.ReplayController(delta);
        });

        AnimatorDropDestroyedRecords(records);
        AnimatorJobBatch batch{&records, nullptr, nullptr, false};
        RunAnimatorJobs(&AnimatorRecordJob<&AnimatorPrepareRecord>, batch, int(records.size()));

        {
            AnimatorCallbackCreationMode mode;
            ForEachLiveAnimatorRecord(records, [](AnimatorUpdateRecord& record, Animator& animator) {
                if (animator.IsBoundForUpdate() && animator.m_FireEvents)
                    AnimatorFireCollectedEvents(animator, record.events);
                record.events.clear_dealloc();
                if (AnimatorOfRecord(record) != nullptr && animator.IsBoundForUpdate())
                    animator.SendStateMachineCallbacks(aumva::kStateMessageEnter | aumva::kStateMessageExit | aumva::kStateMessageUpdate);
            });
        }

        ForEachLiveAnimatorRecord(records, [dt](AnimatorUpdateRecord& record, Animator& animator) {
            for (AnimatorControllerPlayable* controller : animator.m_ControllerPlayables)
                controller->MarkFirstEvaluationDone();
            if (animator.IsBoundForUpdate())
                animator.ApplyRootMotion(record);
            if (AnimatorOfRecord(record) == nullptr)
                return;
            if (!animator.m_InView && dt != 0.0f && animator.IsBoundForUpdate())
                AnimatorAvatarMemory(animator.m_AvatarData)->m_FirstEval = false;
        });
    }

    if (!write)
        return;

    dynamic_array<AnimatorUpdateRecord> records(kMemTempJobAlloc);
    records.reserve(count);
    dynamic_array<AnimatorUpdateRecord> ikRecords(kMemTempJobAlloc);
    CollectUpdateRecords(outputs, count, records, &ikRecords, false, force);
    dynamic_array<size_t> order(kMemTempJobAlloc), ikOrder(kMemTempJobAlloc);
    dynamic_array<AnimatorRecordGroup> groups(kMemTempJobAlloc), ikGroups(kMemTempJobAlloc);
    BuildAnimatorRecordGroups(records, order, groups);
    BuildAnimatorRecordGroups(ikRecords, ikOrder, ikGroups);

    AnimatorJobBatch batch{&records, nullptr, nullptr, false};
    RunAnimatorJobs(&AnimatorRecordJob<&AnimatorEvaluateRecord>, batch, int(records.size()));
    int passes = 0;
    ForEachLiveAnimatorRecord(records, [&passes](AnimatorUpdateRecord&, Animator& animator) {
        if (!animator.IsBoundForUpdate())
            return;
        const int own = animator.m_IKPassCount != 0 ? animator.m_IKPassCount : AnimatorAvatarInput(animator.m_AvatarData)->m_HumanIK;
        AnimatorAvatarWorkspace(animator.m_AvatarData)->m_SkeletonWritePending = 1;
        passes = std::max(passes, own);
    });

    if (!ikRecords.empty())
    {
        AnimatorJobBatch ik{&ikRecords, nullptr, nullptr, false};
        RunAnimatorJobs(&AnimatorRecordJob<&AnimatorRetargetRecord>, ik, int(ikRecords.size()));
        RunAnimatorJobs(&AnimatorRecordJob<&AnimatorHumanIKRecord>, ik, int(ikRecords.size()));
        AnimatorWriteGroups(ikRecords, ikOrder, ikGroups);
        for (int pass = 0; pass < passes; ++pass)
        {
            ForEachLiveAnimatorRecord(ikRecords, [pass](AnimatorUpdateRecord& record, Animator& animator) {
                if (!animator.IsBoundForUpdate())
                    return;
                bool doing = false;
                for (AnimatorControllerPlayable* controller : animator.m_ControllerPlayables)
                    if (controller->IsValid() && controller->GetLayerCount() > pass)
                    {
                        const aumva::LayerConstant* layer = controller->GetMemory().m_Constant->m_LayerArray[std::uint32_t(pass)].Get();
                        doing = doing || (layer != nullptr && layer->m_IKPass);
                    }
                if (pass == 0 && AnimatorAvatarInput(animator.m_AvatarData)->m_HumanIK != 0)
                    doing = true;
                if (doing)
                    animator.SendAnimatorIK(pass);
                if (AnimatorOfRecord(record) == nullptr || !animator.IsBoundForUpdate())
                    return;
                aumva::AvatarWorkspace* workspace = AnimatorAvatarWorkspace(animator.m_AvatarData);
                workspace->m_GoalHints = 0;
                workspace->m_IKPass = doing ? 1 : 0;
                workspace->m_SkeletonWritePending = doing ? 1 : 0;
            });
            AnimatorDropDestroyedRecords(ikRecords);
            RunAnimatorJobs(&AnimatorRecordJob<&AnimatorHumanIKRecord>, ik, int(ikRecords.size()));
            AnimatorWriteGroups(ikRecords, ikOrder, ikGroups);
        }
    }

    AnimatorWriteGroups(records, order, groups);

    AnimatorCallbackCreationMode mode;
    ForEachLiveAnimatorRecord(records, [dt, ut](AnimatorUpdateRecord&, Animator& animator) { animator.WriteValues(dt, ut); });
}

void Animator::WriteValues(float dt, float ut)
{
    GameObject* owner = GetGameObject();
    if (owner == nullptr || !owner->IsActive())
        return;
    SetGuardFlag(kGuardWritingValues, true);
    const aumva::AvatarOutput* output = static_cast<const aumva::AvatarOutput*>(m_AvatarData.m_AvatarOutput);
    const CurveBindings* bindings = static_cast<const CurveBindings*>(m_ControllerBindings.m_Bindings);
    if (IsBoundForUpdate() && bindings != nullptr && output != nullptr && output->m_DynamicValuesOutput != nullptr)
    {
        WriteFloatValues(*bindings, *output->m_DynamicValuesOutput);
        // A float write (a script property setter) may have dropped the bindings.
        if (IsBoundForUpdate() && m_ControllerBindings.m_Bindings == bindings)
        {
            WriteIntegerValues(*bindings, *output->m_DynamicValuesOutput);
            WriteObjectReferenceValues(*bindings, *output->m_DynamicValuesOutput);
        }
    }
    if (Transform* transform = owner->QueryComponent<Transform>())
        if (TransformHierarchy* hierarchy = transform->GetHierarchyInternal())
            GetTransformChangeDispatch().QueueHierarchy(*hierarchy);
    if (m_RecorderMode == kRecorderRecord)
        RecordFrame(m_UpdateMode == kUpdateUnscaledTime && IsWorldPlaying() ? ut : dt);
    if (IsPlayerVerbose() && IsBoundForUpdate())
        LogVerboseFrame();
    if (dt != 0.0f && IsBoundForUpdate())
        AnimatorAvatarMemory(m_AvatarData)->m_FirstEval = false;
    SetGuardFlag(kGuardWritingValues, false);
}

namespace
{
    // One written bone of the verbose frame: its local position and rotation (a bone without a
    // game object logs nothing).
    void AnimatorLogVerboseBone(const char* name, Transform* bone)
    {
        const GameObject* boneObject = bone != nullptr ? bone->GetGameObject() : nullptr;
        if (boneObject == nullptr)
            return;
        const Vector3f t = bone->GetLocalPosition();
        const Quaternionf q = bone->GetLocalRotation();
        LogStringFormat(__FILE__, __LINE__, kLogModeLog | kLogModeNoStackTrace, 0,
            "Animator %s: bone %s position (%.6f, %.6f, %.6f) rotation (%.6f, %.6f, %.6f, %.6f)", name, boneObject->GetName(), t.x, t.y, t.z,
            q.x, q.y, q.z, q.w);
    }
}

void Animator::LogVerboseFrame() const
{
    GameObject* owner = GetGameObject();
    const char* name = owner != nullptr ? owner->GetName() : "";
    AnimatorStateInfo info;
    if (GetAnimatorStateInfo(0, kAnimatorStateCurrent, info))
    {
        const RuntimeAnimatorController* stateNames = GetController();
        const core::string state = stateNames != nullptr ? stateNames->GetStringFromID(info.m_FullStateID) : core::string();
        LogStringFormat(__FILE__, __LINE__, kLogModeLog | kLogModeNoStackTrace, 0, "Animator %s: layer 0 state %s normalized time %.6f", name,
            state.c_str(), info.m_NormalizedTime);
        // In a transition, the state it blends into, whose time runs from the transition's start.
        const AnimatorControllerPlayable* blending = GetControllerPlayable();
        AnimatorStateInfo next;
        if (blending != nullptr && blending->IsValid() && blending->IsInTransition(0) && GetAnimatorStateInfo(0, kAnimatorStateNext, next))
        {
            const core::string nextState = stateNames != nullptr ? stateNames->GetStringFromID(next.m_FullStateID) : core::string();
            LogStringFormat(__FILE__, __LINE__, kLogModeLog | kLogModeNoStackTrace, 0, "Animator %s: layer 0 next state %s normalized time %.6f", name,
                nextState.c_str(), next.m_NormalizedTime);
        }
    }
    // The parameters as the controller playable holds them, in the controller's order.
    const AnimatorControllerPlayable* playable = GetControllerPlayable();
    const RuntimeAnimatorController* controller = GetController();
    const aumva::ValueArrayConstant* parameters =
        playable != nullptr && playable->IsValid() && playable->GetMemory().m_Constant != nullptr ? playable->GetMemory().m_Constant->m_Values.Get() : nullptr;
    for (std::uint32_t i = 0; parameters != nullptr && controller != nullptr && i < parameters->m_Count; ++i)
    {
        const aumva::ValueConstant& parameter = parameters->m_ValueArray[i];
        const core::string parameterName = controller->GetStringFromID(parameter.m_ID);
        float number = 0.0f;
        std::int32_t integer = 0;
        bool flag = false;
        if (parameter.m_Type == aumva::kFloatType && playable->GetFloat(parameter.m_ID, number) == kParameterSucceeded)
            LogStringFormat(__FILE__, __LINE__, kLogModeLog | kLogModeNoStackTrace, 0, "Animator %s: parameter %s = %.6f", name, parameterName.c_str(), number);
        else if (parameter.m_Type == aumva::kIntType && playable->GetInteger(parameter.m_ID, integer) == kParameterSucceeded)
            LogStringFormat(__FILE__, __LINE__, kLogModeLog | kLogModeNoStackTrace, 0, "Animator %s: parameter %s = %d", name, parameterName.c_str(), integer);
        else if ((parameter.m_Type == aumva::kBoolType || parameter.m_Type == aumva::kTriggerType) && playable->GetBool(parameter.m_ID, flag) == kParameterSucceeded)
            LogStringFormat(__FILE__, __LINE__, kLogModeLog | kLogModeNoStackTrace, 0, "Animator %s: parameter %s = %s", name, parameterName.c_str(),
                flag ? "true" : "false");
    }
    // The bones the avatar drives, as written: each node's local position and rotation. Without
    // a human avatar, the transforms the clips' curves animate, each once, in binding order.
    const SkeletonBinding* skeleton = static_cast<const SkeletonBinding*>(m_AvatarData.m_TransformBindings);
    if (skeleton == nullptr || !AnimatorAvatarIsHuman(m_AvatarData))
    {
        const CurveBindings* generic = static_cast<const CurveBindings*>(m_ControllerBindings.m_Bindings);
        for (std::uint64_t i = 0; generic != nullptr && i < generic->m_TransformBindingCount; ++i)
        {
            Transform* bone = static_cast<Transform*>(generic->m_TransformBindings[i].targetObject);
            bool logged = bone == nullptr;
            for (std::uint64_t j = 0; j < i && !logged; ++j)
                logged = generic->m_TransformBindings[j].targetObject == bone;
            if (!logged)
                AnimatorLogVerboseBone(name, bone);
        }
        return;
    }
    for (std::uint64_t node = 1; node < skeleton->m_NodeCount; ++node)
        AnimatorLogVerboseBone(name, skeleton->m_NodeTransforms[node]);
}

void Animator::WriteSkeletonGroupEntry(std::uint64_t changeInterest)
{
    WriteSkeleton(changeInterest);
}

bool Animator::SendStateMachineCallbacks(std::uint32_t mask)
{
    if (!m_HasStateMachineBehaviours)
        return false;
    bool ran = false;
    // Behaviours may change the list (or destroy the Animator's playables) while it is walked.
    const dynamic_array<AnimatorControllerPlayable*> playables(m_ControllerPlayables, kMemTempAlloc);
    const InstanceID self = GetInstanceID();
    for (AnimatorControllerPlayable* controller : playables)
    {
        const HPlayable handle = GetHandle(*controller);
        if (!controller->IsValid() || !controller->HasStateMachineBehaviours())
            continue;
        const AnimatorControllerPlayable::Memory& memory = controller->GetMemory();
        if (memory.m_Constant == nullptr || memory.m_ControllerMemory->m_FirstEval == 0)
            continue;
        const aumva::ControllerConstant& constant = *memory.m_Constant;
        const std::uint32_t machines = std::min(constant.m_StateMachineCount, memory.m_Workspace->m_StateMachineCount);
        for (std::uint32_t machine = 0; machine < machines; ++machine)
            for (std::uint32_t layerIndex = 0; layerIndex < constant.m_LayerCount; ++layerIndex)
            {
                const aumva::LayerConstant* layer = constant.m_LayerArray[layerIndex].Get();
                if (layer == nullptr || layer->m_StateMachineIndex != machine)
                    continue;
                const aumva::StateMachineOutput* output = memory.m_Workspace->m_StateMachineOutput[machine];
                if (output == nullptr)
                    continue;
                const bool completed = output->m_TransitionCompleted;
                const struct
                {
                    std::uint32_t messages;
                    int kind;
                } sets[3] = {
                    {output->m_CurrentStateMessages, completed ? kAnimatorStateExit : kAnimatorStateCurrent},
                    {output->m_InterruptedStateMessages, kAnimatorStateInterrupted},
                    {output->m_NextStateMessages, completed ? kAnimatorStateCurrent : kAnimatorStateNext},
                };
                for (const auto& set : sets)
                {
                    const std::uint32_t shared = set.messages & mask;
                    if (shared == 0 || (set.messages & aumva::kStateMessageNone) != 0)
                        continue;
                    AnimatorStateInfo info;
                    if (!controller->GetAnimatorStateInfo(int(layerIndex), set.kind, info))
                        continue;
                    for (std::uint32_t bit = 1; bit <= aumva::kStateMessageIK; bit <<= 1)
                        if ((shared & bit) != 0)
                            ran = aumva::SendStateMessage(controller->GetBehaviourPlayer(), &info, std::int32_t(layerIndex), bit) || ran;
                    // A behaviour may have disabled or destroyed the Animator or the playable.
                    if (Object::IDToPointer(self) != this || !IsBoundForUpdate() || GetPlayableFromHandle(handle) != controller)
                        return ran;
                }
            }
    }
    return ran;
}

void Animator::SendAnimatorIK(int layer)
{
    SetGuardFlag(kGuardIKPass, true);
    if (GameObject* owner = GetGameObject())
        if (owner->WillHandleMessage(kOnAnimatorIK))
        {
            MessageData data;
            data.SetInt(layer, &ValueTypeRecord::Int);
            owner->SendMessageAny(kOnAnimatorIK, data);
        }
    SetGuardFlag(kGuardIKPass, false);
    if (IsBoundForUpdate())
    {
        AnimatorCallbackCreationMode mode;
        SendStateMachineCallbacks(aumva::kStateMessageIK);
    }
}

// ---- culling ----

void Animator::UnregisterCullingRenderers()
{
    for (InstanceID id : m_CullingRenderers)
        if (Renderer* renderer = dynamic_cast<Renderer*>(PPtr<Object>(id).DereferenceObject()))
            EventManager::RemoveCallback(*renderer, &Animator::OnRendererEvent, this);
    m_CullingRenderers.clear();
}

void Animator::RegisterCullingRenderers()
{
    GameObject* owner = GetGameObject();
    if (owner == nullptr || !owner->IsActive())
        return;
    UnregisterCullingRenderers();
    if (m_CullingMode == kCullNone)
    {
        m_InView = true;
        return;
    }
    dynamic_array<Transform*> pending(kMemTempAlloc);
    if (Transform* root = owner->QueryComponent<Transform>())
        pending.push_back(root);
    // Parents before children, depth first.
    while (!pending.empty())
    {
        Transform* current = pending.back();
        pending.pop_back();
        if (GameObject* go = current->GetGameObject())
            if (Renderer* renderer = go->QueryComponent<Renderer>())
            {
                m_CullingRenderers.push_back(renderer->GetInstanceID());
                EventManager::AddCallback(*renderer, &Animator::OnRendererEvent, this);
            }
        const Transform::TransformComList& children = current->GetChildrenInternal();
        for (size_t c = children.size(); c-- > 0;)
            if (children[c] != nullptr)
                pending.push_back(children[c]);
    }
    m_InView = SomeCullingRendererInView();
}

bool Animator::SomeCullingRendererInView(const Object* excluded) const
{
    for (InstanceID id : m_CullingRenderers)
        if (const Renderer* renderer = dynamic_cast<const Renderer*>(PPtr<Object>(id).DereferenceObject()))
            if (renderer != excluded && renderer->IsInScene() && renderer->IsVisibleFlagSet())
                return true;
    return false;
}

void Animator::OnRendererEvent(void* userData, Object* sender, int eventCode)
{
    Animator* self = static_cast<Animator*>(userData);
    switch (eventCode)
    {
        case kObjectEventBecameVisible: self->SetInView(true); break;
        case kObjectEventBecameInvisible: self->SetInView(self->SomeCullingRendererInView()); break;
        case kObjectEventWillDestroy:
        {
            const InstanceID id = sender != nullptr ? sender->GetInstanceID() : kInstanceIDNone;
            dynamic_array<InstanceID>& list = self->m_CullingRenderers;
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i] == id)
                {
                    list[i] = list.back();
                    list.pop_back();
                    break;
                }
            // The dying renderer still answers; it no longer counts.
            self->SetInView(self->SomeCullingRendererInView(sender));
            break;
        }
        default: break;
    }
}

void Animator::SetInView(bool value)
{
    const bool cameIntoView = !m_InView && value;
    m_InView = value;
    if (!IsAddedToManager())
        return;
    TimeManager* time = GetTimeManagerPtr();
    if (cameIntoView && time != nullptr && time->GetDeltaTime() != 0.0f && EnsureBoundForUpdate())
    {
        aumva::AvatarMemory* memory = AnimatorAvatarMemory(m_AvatarData);
        const bool prepareToo = m_CullingMode == kCullAll || memory->m_FirstEval;
        memory->m_FirstEval = true;
        // The pose is current in the frame the Animator comes into view.
        dynamic_array<PlayableOutput*> bound(kMemTempAlloc);
        for (AnimationPlayableOutput* output : m_BoundOutputs)
            bound.push_back(output);
        UpdateOutputs(bound.data(), bound.size(), prepareToo, true, true);
    }
    ApplyCullingToOutputs();
}

void Animator::ApplyCullingToOutputs()
{
    for (AnimationPlayableOutput* output : m_BoundOutputs)
        if (Playable* source = output != nullptr ? output->GetSourcePlayable() : nullptr)
        {
            source->SetPlayState(!m_InView && m_CullingMode == kCullAll ? kPlayableStatePaused : kPlayableStatePlaying);
            source->SetDelay(0.0);
        }
}
