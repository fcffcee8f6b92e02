// The Animator's binding: the clips of the trees that play through it bound to its hierarchy,
// the record its playables read, the playables bound against it, and the default values
// written back when the bindings change.

#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AvatarBinding.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Movara/AvatarRuntime.h"
#include "Runtime/Animation/Movara/Skeleton.h"
#include "Runtime/Animation/Movara/StateMachine.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/Animation/GenericBindings.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cstring>

namespace bindmva = movara::animation;

namespace
{
    // The change-interest system the physics-step mode adds to every transform write.
    const std::uint64_t kAnimatorPhysicsChangeInterest = 64;
    // Parameter maps of smaller clip sets live on the stack.
    const std::uint64_t kParameterCurveStackLimit = 500;

    // An avatar counts as human only when its human part has a skeleton with at least one node; a
    // human block with an empty skeleton is treated as generic.
    bool AnimatorBindingIsHuman(const bindmva::AvatarConstant* constant)
    {
        if (constant == nullptr || constant->m_Human.IsNull())
            return false;
        const bindmva::Skeleton* skeleton = constant->m_Human->m_Skeleton.Get();
        return skeleton != nullptr && skeleton->m_Count > 0;
    }

    // Releases inputs before the playable itself. A playable reachable through two parents is
    // visited once per path.
    void AnimatorReleaseTree(AnimationPlayable& playable, int depth)
    {
        // Bounds the recursion, so a very deep or cyclic graph cannot exhaust the stack; anything
        // below the limit is left as it is.
        if (depth > kMaxPlayablePortCount)
            return;
        for (int i = 0; i < playable.GetInputCount(); ++i)
            if (AnimationPlayable* child = ResolveInput(playable, i))
                AnimatorReleaseTree(*child, depth + 1);
        playable.ReleaseBindings();
    }

    // Registers the user list with a clip once. The caller passes the same linked array for
    // several clip lists, so a clip found in more than one of them is still added a single time.
    // Null clips are skipped.
    void AnimatorLinkClip(AnimationClip* clip, UserList& users, dynamic_array<AnimationClip*>& linked)
    {
        if (clip == nullptr || std::find(linked.begin(), linked.end(), clip) != linked.end())
            return;
        linked.push_back(clip);
        clip->AddUser(users);
    }
    // Copies the clip set's curve values of the controller's parameters (curves on the Animator
    // itself named after a parameter) into the controller's parameter values.
    void ApplyParameterCurves(bindmva::ValueArray& controllerValues, const bindmva::ValueArrayConstant& controllerLayout, const AnimationSetBindings& set,
        const bindmva::ValueArray& values)
    {
        const std::uint32_t parameterCount = controllerLayout.m_Count;
        if (parameterCount == 0 || controllerLayout.m_ValueArray.IsNull())
            return;
        // One entry per controller parameter: the index of the float curve that drives it, or -1
        // for none. The array is used in place unless the counts below call for a heap block.
        std::int32_t stackMap[kParameterCurveStackLimit];
        std::int32_t* map = stackMap;
        void* heap = nullptr;
        if (set.m_FloatBindingCount >= kParameterCurveStackLimit || parameterCount > kParameterCurveStackLimit)
        {
            heap = ZOLVA_MALLOC(kMemTempAlloc, sizeof(std::int32_t) * parameterCount);
            // Without memory for the map the parameters keep their current values.
            if (heap == nullptr)
                return;
            map = static_cast<std::int32_t*>(heap);
        }
        for (std::uint32_t p = 0; p < parameterCount; ++p)
            map[p] = -1;
        const std::int32_t animatorType = TypeOf<Animator>()->classID;
        for (std::uint64_t i = 0; set.m_FloatBindings != nullptr && i < set.m_FloatBindingCount; ++i)
        {
            const GenericBinding& binding = set.m_FloatBindings[i];
            // Only plain curves on the Animator component can name a parameter; curves on other
            // types or with a custom binding type are passed over even if their attribute matches.
            if (binding.typeID != animatorType || binding.customType != 0)
                continue;
            for (std::uint32_t p = 0; p < parameterCount; ++p)
                if (controllerLayout.m_ValueArray[p].m_ID == binding.attribute)
                    map[p] = std::int32_t(i);
        }
        for (std::uint32_t p = 0; p < parameterCount; ++p)
        {
            const std::int32_t curve = map[p];
            const bindmva::ValueConstant& parameter = controllerLayout.m_ValueArray[p];
            // The binding's position doubles as its index into the float values. Parameters
            // without a curve, or whose curve lies past the end of the array, stay unchanged.
            if (curve < 0 || std::uint32_t(curve) >= values.m_FloatCount)
                continue;
            const float value = values.m_FloatValues[curve];
            // All curves are floats, so the value is converted to the parameter's type, and
            // m_Index addresses the array of that type only. A parameter of another type is left
            // alone.
            switch (parameter.m_Type)
            {
                case bindmva::kFloatType:
                    if (parameter.m_Index < controllerValues.m_FloatCount)
                        controllerValues.m_FloatValues[parameter.m_Index] = value;
                    break;
                case bindmva::kIntType:
                    if (parameter.m_Index < controllerValues.m_IntCount)
                        controllerValues.m_IntValues[parameter.m_Index] = std::int32_t(value);
                    break;
                case bindmva::kBoolType:
                    if (parameter.m_Index < controllerValues.m_BoolCount)
                        controllerValues.m_BoolValues[parameter.m_Index] = value > 0.5f;
                    break;
                default: break;
            }
        }
        if (heap != nullptr)
            ZOLVA_FREE(kMemTempAlloc, heap);
    }
} // namespace

std::uint64_t Animator::GetTransformChangeInterest() const
{
    // Outside the physics mode nothing is added; in it, the transform writes of
    // RestoreDefaultValues carry the extra interest bit.
    return m_UpdateMode == kUpdatePhysics ? kAnimatorPhysicsChangeInterest : 0;
}

// Drops the old state and builds the new one in dependency order: avatar, graph, controller
// playable, curve bindings, playables, renderers. An inactive or missing game object leaves the
// existing bindings untouched, since those checks come before the release.
void Animator::RebuildBindings()
{
    if ((m_GuardFlags & kGuardWritingValues) != 0)
        return;
    const GameObject* owner = GetGameObject();
    if (owner == nullptr || !owner->IsActive())
        return;
    ReleaseBindings();
    // The old bindings are already gone here, so a failed avatar leaves the Animator without new
    // ones.
    if (!BindAvatar() || m_AvatarData.m_AvatarConstant == nullptr)
        return;
    CreateGraph();
    CreateControllerPlayable();
    // Has to follow the playable's creation, because the clips are gathered from the trees behind
    // the bound outputs.
    BindController();
    // Runs even if BindController gave up early; the playables are then bound against the empty
    // record that RefreshBindingInfo leaves.
    InitializePlayables();
    CollectAnimatedRenderers();
}

void Animator::ReleaseClipBindings()
{
    // Write jobs read these bindings: never freed under them or from inside a write.
    if ((m_GuardFlags & kGuardWritingValues) != 0)
        return;
    // Waits for pending write jobs before the first free below.
    SyncFence(m_WriteFence);
    m_AnimationClips.clear();
    AnimatorControllerBindings& bindings = m_ControllerBindings;
    CurveBindings::Destroy(bindings.m_Bindings, m_ClipSetAllocator);
    if (bindings.m_ValueBindings != nullptr)
        m_ClipSetAllocator.Deallocate(bindings.m_ValueBindings);
    // A null deleter marks a set borrowed from the controller, which must outlive this Animator's
    // use of it and is not freed here.
    if (bindings.m_ClipSet != nullptr && bindings.m_ClipSetDeleter != nullptr)
        bindings.m_ClipSetDeleter(bindings.m_ClipSet, m_ClipSetAllocator);
    m_ControllerBindings = AnimatorControllerBindings();
    // The playables were bound against the memory just freed, so each tree has to let go of its
    // bindings as well.
    for (AnimationPlayableOutput* output : m_BoundOutputs)
        if (output != nullptr)
            if (AnimationPlayable* first = FindFirstAnimationPlayable(*output))
                AnimatorReleaseTree(*first, 0);
    m_ClipUsers.Clear();
}

// Builds everything the playables read from the clips: clip set, curve bindings, value bindings
// and avatar output. The existing bindings are replaced only once a new clip set is in hand, so a
// return before step 4 leaves the previous curve bindings in place. m_Ready is set only after all
// steps succeed.
void Animator::BindController()
{
    // Binding frees the previous bindings, which a write may be reading.
    if ((m_GuardFlags & kGuardWritingValues) != 0)
        return;
    bindmva::AvatarOutput* avatarOutput = static_cast<bindmva::AvatarOutput*>(m_AvatarData.m_AvatarOutput);
    const bindmva::AvatarConstant* constant = static_cast<const bindmva::AvatarConstant*>(m_AvatarData.m_AvatarConstant);
    if (avatarOutput == nullptr || constant == nullptr)
        return;

    // 1. The clips of every bound tree.
    dynamic_array<AnimationClip*> collected(kMemTempAlloc);
    for (AnimationPlayableOutput* output : m_BoundOutputs)
        if (output != nullptr)
            if (AnimationPlayable* first = FindFirstAnimationPlayable(*output))
                first->CollectClips(collected);
    m_AnimationClips.clear();
    for (AnimationClip* clip : collected)
        m_AnimationClips.push_back(PPtr<AnimationClip>(clip));

    // 2 and 3. The controller's own set when only its output plays, else one of ours.
    AnimationSetBindings* set = nullptr;
    AnimatorClipSetDeleter deleter = nullptr;
    RuntimeAnimatorController* controller = m_Controller.Get();
    // With one output the controller's ready-made set is shared and no deleter is kept. Two
    // outputs, or no controller, mean that a set has to be built from all collected clips and
    // owned here.
    if (controller != nullptr && m_BoundOutputs.size() == 1)
    {
        set = const_cast<AnimationSetBindings*>(controller->GetAnimationSetBindings());
        if (set == nullptr)
            return;
    }
    else
    {
        dynamic_array<AnimationClip*> list(kMemTempAlloc);
        for (const PPtr<AnimationClip>& clip : m_AnimationClips)
            list.push_back(clip.Get());
        // The default-values clip joins the list so that its curves get bindings in the new set
        // too.
        if (AnimationClip* defaults = m_BoundProperties.GetDefaultValuesClip())
            list.push_back(defaults);
        set = CreateAnimationSetBindings(list, m_ClipSetAllocator);
        if (set == nullptr)
            return;
        deleter = &DestroyAnimationSetBindings;
        dynamic_array<AnimationClip*> playableClips(kMemTempAlloc);
        for (AnimationPlayableOutput* output : m_BoundOutputs)
            if (output != nullptr)
                if (AnimationPlayable* first = FindFirstAnimationPlayable(*output))
                    first->LinkClipUsers(playableClips);
        // Shared by both loops below, because the playables' clips and the set's list can overlap.
        dynamic_array<AnimationClip*> linked(kMemTempAlloc);
        for (AnimationClip* clip : playableClips)
            AnimatorLinkClip(clip, m_ClipUsers, linked);
        for (AnimationClip* clip : list)
            AnimatorLinkClip(clip, m_ClipUsers, linked);
    }

    // 4. What was bound before goes.
    AnimatorControllerBindings& bindings = m_ControllerBindings;
    // The curve bindings go before the clip set they were created from.
    CurveBindings::Destroy(bindings.m_Bindings, m_ClipSetAllocator);
    bindings.m_Bindings = nullptr;
    if (bindings.m_ValueBindings != nullptr)
        m_ClipSetAllocator.Deallocate(bindings.m_ValueBindings);
    bindings.m_ValueBindings = nullptr;
    // Three conditions guard the free: there is a set, it is owned, and it is not the one about to
    // be installed.
    if (bindings.m_ClipSet != nullptr && bindings.m_ClipSetDeleter != nullptr && bindings.m_ClipSet != set)
        bindings.m_ClipSetDeleter(bindings.m_ClipSet, m_ClipSetAllocator);
    bindings.m_ClipSet = set;
    bindings.m_ClipSetDeleter = deleter;
    bindings.m_ClipSetLabel = deleter != nullptr ? GetMemoryLabel() : kMemAnimation;
    // The output arrays were laid out for the previous bindings, so they are released before a new
    // layout is bound in steps 6 and 7.
    bindmva::UnbindAvatarOutput(avatarOutput, m_AvatarAllocator);

    // 5. The curves bound to the hierarchy under the avatar root.
    Transform* root = FindAvatarRoot();
    // The clip set is already installed at this point but there are no curve bindings, which
    // RefreshBindingInfo treats as nothing bound.
    if (root == nullptr)
        return;
    const bool trimming = m_AllowConstantClipSamplingOptimization;
    // With real transforms the curves bind to the hierarchy itself. Without them they go through
    // the avatar's skeleton binding to the exposed transforms; if that is absent too, no curves
    // exist and binding ends below.
    if (m_HasTransformHierarchy)
        bindings.m_Bindings = CurveBindings::CreateForHierarchy(*set, *root, *constant, trimming, m_ClipSetAllocator);
    else if (const SkeletonBinding* skeleton = static_cast<const SkeletonBinding*>(m_AvatarData.m_TransformBindings))
        bindings.m_Bindings = CurveBindings::CreateForExposedTransforms(*set, *root, *constant, *skeleton, trimming, m_ClipSetAllocator);
    CurveBindings* curves = bindings.m_Bindings;
    if (curves == nullptr || curves->m_Defaults == nullptr)
        return;
    // Bit 0 of the animation set's flags reports root motion in the clips. It feeds needsMotion
    // further down.
    bindings.m_HasRootMotion = set->m_AnimationSet != nullptr && (set->m_AnimationSet->m_Flags & 1u) != 0;

    // The layout's values as the layer masks see them.
    const bindmva::ValueArrayConstant* layout = curves->m_Defaults->m_Constant;
    const std::uint32_t valueCount = layout != nullptr ? layout->m_Count : 0;
    if (valueCount != 0)
    {
        bindings.m_ValueBindings = static_cast<AnimatorValueBinding*>(
            m_ClipSetAllocator.Allocate(sizeof(AnimatorValueBinding) * valueCount, alignof(AnimatorValueBinding)));
        if (bindings.m_ValueBindings != nullptr)
            for (std::uint32_t i = 0; i < valueCount; ++i)
            {
                const bindmva::ValueConstant& value = layout->m_ValueArray[i];
                bindings.m_ValueBindings[i] = AnimatorValueBinding{ value.m_ID, value.m_Type, value.m_Index };
            }
    }
    bindings.m_Record.m_Layout = layout;
    bindings.m_Record.m_DefaultValues = curves->m_Defaults->m_Values;
    bindings.m_Record.m_Bindings = bindings.m_ValueBindings;
    // The count follows the allocation, not the layout: if the array could not be allocated, the
    // record says 0 entries instead of pairing a null pointer with a count.
    bindings.m_Record.m_BindingCount = bindings.m_ValueBindings != nullptr ? valueCount : 0;

    // 6 and 7. The avatar output takes the layout, starting from the defaults.
    const bool needsMotion = m_ApplyRootMotion || AnimatorBindingIsHuman(constant) || constant->m_RootMotionBoneIndex != -1 || bindings.m_HasRootMotion;
    if (!bindmva::BindAvatarOutput(*avatarOutput, needsMotion, layout, m_AvatarAllocator))
    {
        ErrorString("No memory for the animator's output values");
        // Undoes the partly built bindings, so the curves and the clip set do not stay installed
        // without an output to write to.
        ReleaseClipBindings();
        return;
    }
    // Seeding the output with the defaults gives every value a defined content before the first
    // evaluation.
    if (avatarOutput->m_DynamicValuesOutput != nullptr && curves->m_Defaults->m_Values != nullptr)
        bindmva::CopyValueArray(*curves->m_Defaults->m_Values, *avatarOutput->m_DynamicValuesOutput);
    bindings.m_Ready = true;

    // 8.
    RefreshBindingInfo();
}

// Rebuilds the record from the current bindings. It holds raw pointers into the curve bindings,
// the clip set and the avatar data, so it must be refreshed whenever one of them is replaced.
void Animator::RefreshBindingInfo()
{
    // The version advances even when nothing is bound, while the record takes the number only once
    // curves with defaults are found.
    m_BindingVersion = NextBindingVersion(m_BindingVersion);
    // Without generic bindings the record says "nothing bound".
    m_BindingInfo = AnimatorBindingInfo();
    const CurveBindings* curves = m_ControllerBindings.m_Bindings;
    if (curves == nullptr || curves->m_Defaults == nullptr)
        return;
    const AnimationSetBindings* set = m_ControllerBindings.m_ClipSet;
    const bindmva::AvatarConstant* constant = static_cast<const bindmva::AvatarConstant*>(m_AvatarData.m_AvatarConstant);
    const bindmva::AvatarOutput* output = static_cast<const bindmva::AvatarOutput*>(m_AvatarData.m_AvatarOutput);
    const bindmva::AvatarInput* input = static_cast<const bindmva::AvatarInput*>(m_AvatarData.m_AvatarInput);
    AnimatorBindingInfo& info = m_BindingInfo;
    info.m_Version = m_BindingVersion;
    info.m_ValueLayout = curves->m_Defaults->m_Constant;
    info.m_DefaultValues = curves->m_Defaults->m_Values;
    info.m_GenericBindings = &m_ControllerBindings.m_Record;
    info.m_AvatarConstant = constant;
    // Without a clip set, the counts and arrays keep the defaults of the fresh record, and the
    // stream bindings below inherit them.
    if (set != nullptr)
    {
        info.m_FloatBindingCount = set->m_FloatBindingCount;
        info.m_FloatBindings = set->m_FloatBindings;
        info.m_IntBindingCount = set->m_IntBindingCount;
        info.m_IntBindings = set->m_IntBindings;
        info.m_ObjectReferenceBindingCount = set->m_ObjectReferenceBindingCount;
        info.m_ObjectReferenceBindings = set->m_ObjectReferenceBindings;
        if (const bindmva::AnimationSet* clips = set->m_AnimationSet)
        {
            info.m_ClipList = clips->m_ClipConstArray;
            info.m_ClipCount = clips->m_ClipCount;
            info.m_GravityWeightIndex = clips->m_GravityWeightIndex;
            info.m_GravityWeightSecondIndex = clips->m_SecondIndex;
        }
    }
    info.m_GenericBindingsThird = m_ControllerBindings.m_Record.m_Third;
    info.m_RootPositionIndex = curves->m_RootPositionIndex;
    info.m_RootRotationIndex = curves->m_RootRotationIndex;
    info.m_RootScaleIndex = curves->m_RootScaleIndex;
    info.m_HasRootTransformBindings = ComputeHasRootTransformBindings(curves->m_RootPositionIndex, curves->m_RootRotationIndex, curves->m_RootScaleIndex);
    info.m_GenericFlag = curves->m_ConstantsMatch ? 1 : 0;
    info.m_IsHuman = AnimatorBindingIsHuman(constant);
    // Needs both a generic avatar and an existing motion output, so it depends on the needsMotion
    // decision made in BindController.
    info.m_HasGenericRootMotion = !info.m_IsHuman && output != nullptr && output->m_MotionOutput != nullptr;
    info.m_AvatarInputFlag = input != nullptr ? input->m_SeparateLimbPose : 0;
    info.m_Animator = this;
    // Only the address is stored, so readers of the record also see the result of the Rebind call
    // at the end.
    info.m_BoundPropertyCache = &m_BoundProperties;

    AnimatorStreamBindings stream;
    stream.m_Skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    stream.m_NodeIndices = curves->m_Defaults->m_NodeIndices;
    stream.m_NodeIndexCount = curves->m_Defaults->m_NodeCount;
    // Taken from the record rather than the set, so the cache and the playables work from the same
    // arrays and counts.
    stream.m_FloatBindings = info.m_FloatBindings;
    stream.m_FloatBindingCount = info.m_FloatBindingCount;
    stream.m_IntBindings = info.m_IntBindings;
    stream.m_IntBindingCount = info.m_IntBindingCount;
    stream.m_ObjectReferenceBindings = info.m_ObjectReferenceBindings;
    stream.m_ObjectReferenceBindingCount = info.m_ObjectReferenceBindingCount;
    m_BoundProperties.Rebind(stream);
}

// Hands the record and the avatar's output buffers to the trees of all bound outputs. It refreshes
// the record itself, so a full rebuild advances the binding version a second time after
// BindController succeeds.
void Animator::InitializePlayables()
{
    RefreshBindingInfo();
    // Stays at its defaults when there is no avatar output; the trees are bound regardless.
    bindmva::AnimationNodeOutput output;
    if (const bindmva::AvatarOutput* avatarOutput = static_cast<const bindmva::AvatarOutput*>(m_AvatarData.m_AvatarOutput))
    {
        output.m_Values = avatarOutput->m_DynamicValuesOutput;
        output.m_ValuesMask = avatarOutput->m_DynamicValuesMask;
        output.m_MotionOutput = avatarOutput->m_MotionOutput;
        output.m_HumanPose = avatarOutput->m_HumanPoseOutput;
        output.m_HumanPoseSecond = avatarOutput->m_HumanPoseLimbOutput;
    }
    for (AnimationPlayableOutput* bound : m_BoundOutputs)
    {
        AnimationPlayable* first = bound != nullptr ? FindFirstAnimationPlayable(*bound) : nullptr;
        if (first == nullptr)
            continue;
        // The whole tree is rebound first; only then is its first playable told of the binding and
        // given the output buffers.
        RebindAnimationTree(*first, m_BindingInfo);
        first->OnBound(m_BindingInfo, output);
    }
    // Computed anew on each call, so the flag drops back to false once no controller playable has
    // behaviours.
    bool behaviours = false;
    for (const AnimatorControllerPlayable* playable : m_ControllerPlayables)
        behaviours = behaviours || (playable != nullptr && playable->HasStateMachineBehaviours());
    m_HasStateMachineBehaviours = behaviours;
}

// Remembers the renderers whose material properties are animated, so that ReleaseAnimatedRenderers
// can later clear their property sheets. Entries are appended; the list is emptied only by that
// release.
void Animator::CollectAnimatedRenderers()
{
    const CurveBindings* curves = m_ControllerBindings.m_Bindings;
    if (curves == nullptr || curves->m_FloatBindings == nullptr)
        return;
    // Material properties reach a renderer through its custom property sheet.
    for (std::uint64_t i = 0; i < curves->m_FloatBindingCount; ++i)
    {
        const BoundCurve& bound = curves->m_FloatBindings[i];
        if (bound.bindType != Renderer::kMaterialPropertyBindingType || bound.targetObject == nullptr)
            continue;
        const InstanceID renderer = bound.targetObject->GetInstanceID();
        // Only neighbours are compared: curves on A, A, B store A, B, while A, B, A stores all
        // three. A repeated entry merely has its sheet cleared twice on release.
        if (m_AnimatedRenderers.empty() || m_AnimatedRenderers.back() != renderer)
            m_AnimatedRenderers.push_back(renderer);
    }
}

void Animator::ReleaseAnimatedRenderers()
{
    // Instance IDs are resolved at this moment, so a renderer destroyed since it was collected
    // yields null and is skipped.
    for (InstanceID id : m_AnimatedRenderers)
        if (Renderer* renderer = PPtr<Renderer>(id).Get())
            renderer->SetCustomProperties(nullptr);
    m_AnimatedRenderers.clear();
}

// Writes the defaults back in a fixed order: controller parameters, property values, the
// skeleton's default pose, then the bound transform curves. It needs curve bindings with default
// values and a skeleton binding, and otherwise does nothing.
void Animator::RestoreDefaultValues()
{
    const CurveBindings* curves = m_ControllerBindings.m_Bindings;
    const SkeletonBinding* skeleton = static_cast<const SkeletonBinding*>(m_AvatarData.m_TransformBindings);
    if (curves == nullptr || skeleton == nullptr || curves->m_Defaults == nullptr || curves->m_Defaults->m_Values == nullptr)
        return;
    const bindmva::ValueArray& defaults = *curves->m_Defaults->m_Values;
    RuntimeAnimatorController* controller = m_Controller.Get();
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        // Looks for the valid playable that runs the assigned controller; playables of other
        // controllers keep their parameters.
        if (playable == nullptr || controller == nullptr || playable->GetController() != controller || !playable->IsValid())
            continue;
        const AnimatorControllerPlayable::Memory& memory = playable->GetMemory();
        bindmva::ValueArray* parameters = memory.m_ControllerMemory->m_Values.Get();
        const bindmva::ValueArrayConstant* layout = memory.m_Constant != nullptr ? memory.m_Constant->m_Values.Get() : nullptr;
        if (parameters != nullptr && layout != nullptr && m_ControllerBindings.m_ClipSet != nullptr)
            ApplyParameterCurves(*parameters, *layout, *m_ControllerBindings.m_ClipSet, defaults);
        // Only the first matching playable gets its parameters reset.
        break;
    }
    WriteFloatValues(*curves, defaults);
    WriteIntegerValues(*curves, defaults);
    WriteObjectReferenceValues(*curves, defaults);
    const std::uint64_t interest = GetTransformChangeInterest();
    // The pose goes first, so the defaults of animated transforms, written further down, end up on
    // top of it.
    if (skeleton->m_DefaultPose != nullptr)
        WriteSkeletonPose(*skeleton, *skeleton->m_DefaultPose, 1, interest);
    Transform* root = FindAvatarRoot();
    // Without an avatar root, the properties and the pose have been restored but the transform
    // curves are not applied.
    if (root == nullptr)
        return;
    WriteTransformValues(*curves, defaults, *root, interest);
    // The root's own defaults only when root motion moves it (else the curves never touch it).
    if (m_ApplyRootMotion)
        ApplyRootTransformValues(*curves, defaults, *root, false, interest);
}

// Binds on demand and reports whether that worked; an Animator that is already bound is not
// rebuilt.
bool Animator::EnsureReady()
{
    if (!IsBound())
        RebuildBindings();
    if (m_Controller.Get() != nullptr && m_ControllerPlayable != nullptr)
        if (bindmva::ControllerPlaybackInput* input = m_ControllerPlayable->GetMemory().m_PlaybackInput)
            input->m_Speed = m_Speed;
    return IsBound();
}
