/*
 * Keeps an Animator's stored settings, its playable graph and the records that bind an avatar and
 * clips to the transform hierarchy. Becoming active creates the graph and controller playable.
 * Becoming inactive stops the graph and releases the bindings, but the graph itself lives until
 * MainThreadCleanup. Changes to the avatar, controller or motions all pass through
 * ReleaseBindings, which is refused while values are being written. Bound outputs are the shared
 * state behind the parameter calls: CollectControllerPlayables walks them to fill the list that
 * the setters and state queries use, so it has to run again whenever an output or playable
 * changes.
 */
#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimatorBehaviourMethods.h"
#include "Runtime/Animation/AvatarBinding.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Movara/AvatarRuntime.h"
#include "Runtime/Animation/Movara/Skeleton.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ZOLVA_IMPLEMENT_CLASS(Animator, 95, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(Animator)

Animator::Animator(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_BoundOutputs(label), m_ControllerUsers(this), m_Users(this), m_Playback(label), m_ControllerPlayables(label),
      m_AvatarUser(this), m_AvatarAllocator(label), m_AnimationClips(label), m_ClipUsers(this), m_AnimatedRenderers(label),
      m_ClipSetAllocator(label)
{
}

// Frees nothing held by raw pointer. The graph, the output and the avatar records are let go in
// MainThreadCleanup, which has to run before destruction.
Animator::~Animator() = default;

void Animator::InitializeClass()
{
    // Handlers are registered per class, not per object. A modified motion and a deleted one share
    // a handler because both make the bound curves stale.
    REGISTER_MESSAGE_VOID(Animator, kOnDidModifyAnimatorController, OnControllerModified);
    REGISTER_MESSAGE_VOID(Animator, kOnDidModifyMotion, OnMotionModified);
    REGISTER_MESSAGE_VOID(Animator, kOnDidDeleteMotion, OnMotionModified);
    REGISTER_MESSAGE_VOID(Animator, kOnDidModifyAvatar, OnAvatarModified);
    SetAnimationOutputCallbacks(&Animator::PrepareCallback, &Animator::WriteCallback);
    RegisterStateMachineBehaviourMethods();
}

// The order of the transfers is the stored layout, so a field added or moved here changes the
// format and needs a new version number. The Align calls pad after runs of bools so that the next
// field starts on its boundary.
template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TRANSFER(m_Avatar);
    TRANSFER(m_Controller);
    TRANSFER(m_CullingMode);
    if (transfer.IsConvertingTypeTree() && transfer.IsVersionSmallerOrEqual(2))
    {
        // Before the update mode there was only "animate in the physics step".
        bool animatePhysics = false;
        transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        // Data of version 2 with the flag true becomes kUpdatePhysics. A false flag, or one that
        // was not found in the data, becomes kUpdateNormal.
        m_UpdateMode = transfer.DidReadLastProperty() && animatePhysics ? kUpdatePhysics : kUpdateNormal;
    }
    else
        TRANSFER(m_UpdateMode);
    TRANSFER(m_ApplyRootMotion);
    TRANSFER(m_LinearVelocityBlending);
    transfer.Align();
    TRANSFER(m_HasTransformHierarchy);
    TRANSFER(m_AllowConstantClipSamplingOptimization);
    TRANSFER(m_KeepAnimatorControllerStateOnDisable);
    transfer.Align();
    // Stored values are checked here because reading bypasses SetCullingMode and SetUpdateMode,
    // which clamp in the same way. A stored culling mode of 3, for example, is logged and becomes
    // kCullNone.
    if (transfer.IsReading())
    {
        if (m_CullingMode < kCullNone || m_CullingMode > kCullAll)
        {
            ErrorStringInstance(FormatString("Animator culling mode %d is unknown; the Animator always animates", (int)m_CullingMode), GetInstanceID());
            m_CullingMode = kCullNone;
        }
        if (m_UpdateMode < kUpdateNormal || m_UpdateMode > kUpdateUnscaledTime)
        {
            ErrorStringInstance(FormatString("Animator update mode %d is unknown; the Animator updates with the frame", (int)m_UpdateMode), GetInstanceID());
            m_UpdateMode = kUpdateNormal;
        }
    }
}

void Animator::Reset()
{
    Super::Reset();
    m_CullingMode = kCullNone;
    m_UpdateMode = kUpdateNormal;
    m_ApplyRootMotion = false;
    m_HasTransformHierarchy = true;
    m_KeepAnimatorControllerStateOnDisable = false;
}

// The links are made before the rebuild, because LinkAvatar also forgets the cached avatar root
// and the rebuild should search with the newly loaded avatar.
void Animator::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    LinkController();
    LinkAvatar();
    Rebuild();
}

// Registers for change messages from the current controller. Clearing first drops the link to a
// previous controller, whose edits would otherwise still reach OnControllerModified.
void Animator::LinkController()
{
    m_ControllerUsers.Clear();
    if (RuntimeAnimatorController* controller = m_Controller.Get())
        m_ControllerUsers.AddUser(controller->GetUserList());
}

void Animator::LinkAvatar()
{
    m_AvatarUser.Clear();
    // The cached root was scored against the previous avatar's skeleton, so FindAvatarRoot has to
    // search again.
    m_AvatarRootID = kInstanceIDNone;
    if (Avatar* avatar = m_Avatar.Get())
        avatar->AddUser(m_AvatarUser);
}

// LinkAvatar has to come after ReleaseBindings, which clears m_AvatarUser. In the other order the
// new avatar's modifications would go unnoticed until the next BindAvatar.
void Animator::SetAvatar(Avatar* avatar)
{
    m_Avatar = avatar;
    // The records were built on the old avatar (or a generated one).
    ReleaseBindings();
    LinkAvatar();
}

void Animator::OnAvatarModified()
{
    // The root found for the old skeleton may no longer be the best.
    m_AvatarRootID = kInstanceIDNone;
    ReleaseBindings();
}

// Refused while values are written, since the write is using the very records that a rebuild would
// free.
void Animator::Rebuild()
{
    if ((m_GuardFlags & kGuardWritingValues) != 0)
        return;
    RebuildBindings();
}

// Wraps past the two reserved values: 5 gives 6, while 0 gives 2, and 0xFFFFFFFF overflows to 0
// and also gives 2.
std::uint32_t Animator::NextBindingVersion(std::uint32_t current)
{
    const std::uint32_t next = current + 1u;
    return next <= 1u ? 2u : next;
}

// Returns the Animator to its unbound state. The event goes out first, while the records still
// exist, and the fence is waited on before anything is freed, because write jobs may still be
// using the avatar records.
bool Animator::ReleaseBindings()
{
    if ((m_GuardFlags & kGuardWritingValues) != 0)
        return false;
    // Listeners drop what they cached about this Animator's bindings.
    EventManager::FireEvent(*this, kObjectEventAnimation);
    SyncFence(m_WriteFence);
    FreeAvatarData(m_AvatarData);
    ReleaseClipBindings();
    m_BindingInfo = AnimatorBindingInfo();
    // An Animator outside the manager has nothing to drive, so its graph stops too. The controller
    // playable goes with it unless its state is to survive a disable.
    if (!IsAddedToManager() && m_Graph != nullptr)
    {
        Stop(*m_Graph);
        if (!m_KeepAnimatorControllerStateOnDisable)
            DestroyControllerPlayable();
    }
    m_RecorderMode = 0;
    // Bound again, the avatar is linked again.
    m_AvatarUser.Clear();
    return true;
}

// An unknown mode falls back to kUpdateNormal. An existing graph gets both the time source and the
// phase at once; without a graph the stored mode is enough, since CreateGraph applies the same two
// settings.
void Animator::SetUpdateMode(std::int32_t mode)
{
    m_UpdateMode = mode >= kUpdateNormal && mode <= kUpdateUnscaledTime ? mode : kUpdateNormal;
    if (m_Graph != nullptr)
        SetTimeSource(*m_Graph, m_UpdateMode == kUpdateUnscaledTime ? kTimeSourceUnscaledTime : kTimeSourceScaledTime);
    ApplyUpdateModeToGraph();
}

void Animator::SetCullingMode(std::int32_t mode)
{
    m_CullingMode = mode >= kCullNone && mode <= kCullAll ? mode : kCullNone;
    // Outside the manager only the mode is stored; OnBecameActive registers the renderers later.
    if (IsAddedToManager())
    {
        RegisterCullingRenderers();
        ApplyCullingToOutputs();
    }
}

void Animator::SetController(RuntimeAnimatorController* controller)
{
    // Setting the same controller again is a no-op, so the running state machines are not
    // restarted.
    if (m_Controller.Get() == controller)
        return;
    m_Controller = controller;
    LinkController();
    ReleaseBindings();
    // ReleaseBindings may already have destroyed the playable, in which case this returns at once.
    // It is still needed for an active Animator, where ReleaseBindings leaves the playable alone.
    DestroyControllerPlayable();
    if (IsAddedToManager())
        CreateControllerPlayable();
}

// Unlike SetController there is no test for the same controller: the pointer is unchanged but its
// content is not, so the playable has to be made anew.
void Animator::OnControllerModified()
{
    ReleaseBindings();
    DestroyControllerPlayable();
    if (IsAddedToManager())
        CreateControllerPlayable();
}

void Animator::OnMotionModified()
{
    ReleaseBindings();
    MessageData data;
    // Users of this Animator are told after its own bindings are gone. They get kOnDidDeleteMotion
    // for a modified motion as well as for a deleted one.
    m_Users.SendMessage(kOnDidDeleteMotion, data);
}

void Animator::CreateGraph()
{
    // The graph and output are made once and survive disabling, so a later activation skips this
    // block and runs just the loop below.
    if (m_Graph == nullptr)
    {
        const GameObject* owner = GetGameObject();
        const std::string name = std::string(owner != nullptr ? owner->GetName() : "") + ".Animator";
        m_Graph = ::CreateGraph(name.c_str());
        m_Output = CreateAnimationPlayableOutput(*m_Graph);
        m_Output->SetTarget(this);
        SetTimeSource(*m_Graph, m_UpdateMode == kUpdateUnscaledTime ? kTimeSourceUnscaledTime : kTimeSourceScaledTime);
        ApplyUpdateModeToGraph();
    }
    // Playables of other controllers whose records were dropped build them again.
    RuntimeAnimatorController* own = m_Controller.Get();
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        if (playable != nullptr && playable->GetController() != nullptr && playable->GetController() != own && !playable->IsValid())
            playable->Rebuild();
}

void Animator::CreateControllerPlayable()
{
    RuntimeAnimatorController* controller = m_Controller.Get();
    // These tests let callers ask for the playable repeatedly: an existing one, perhaps kept over
    // a disable, is left as it is. The graph must exist first, so CreateGraph comes before this
    // call in OnBecameActive.
    if (m_Graph == nullptr || m_ControllerPlayable != nullptr || controller == nullptr)
        return;
    m_ControllerPlayable = CreateAnimatorControllerPlayable(*m_Graph, controller);
    // Links the controller again because UnbindOutput clears m_ControllerUsers when it lets go of
    // a controller playable.
    LinkController();
    m_Output->SetSourcePlayable(m_ControllerPlayable);
    if (IsAddedToManager() && IsWorldPlaying())
        Play(*m_Graph);
}

void Animator::DestroyControllerPlayable()
{
    AnimatorControllerPlayable* playable = m_ControllerPlayable;
    if (playable == nullptr)
        return;
    // Cleared first: the output unbinds itself when its source goes.
    m_ControllerPlayable = nullptr;
    // The output may have been given another source in the meantime, and that one must stay
    // connected.
    if (m_Output != nullptr && m_Output->GetSourcePlayable() == playable)
        m_Output->SetSourcePlayable(nullptr);
    if (m_Graph != nullptr)
        DestroySubgraph(*m_Graph, GetHandle(*playable));
    // Refreshes the list so that it no longer holds the destroyed playable. The parameter setters
    // call through its entries without checking them.
    CollectControllerPlayables();
}

void Animator::OnBecameActive()
{
    if (!IsAddedToManager())
        return;
    CreateGraph();
    CreateControllerPlayable();
    RegisterCullingRenderers();
    // Needed besides the Play in CreateControllerPlayable, which returns early when there is no
    // controller or when a kept playable is reused.
    if (IsWorldPlaying())
        Play(*m_Graph);
}

// The graph stops before its bindings are released, so it is not left playing against freed
// records.
void Animator::OnBecameInactive()
{
    UnregisterCullingRenderers();
    if (m_Graph != nullptr)
        Stop(*m_Graph);
    ReleaseBindings();
    // A kept controller playable resumes its state machines where they were.
    if (!m_KeepAnimatorControllerStateOnDisable)
        DestroyControllerPlayable();
}

void Animator::ApplyUpdateModeToGraph()
{
    // Normal and unscaled time run in the same phase and differ only in their time source; the
    // physics mode alone moves the graph to phase 0.
    if (m_Graph != nullptr)
        SetUpdatePhase(*m_Graph, m_UpdateMode == kUpdatePhysics ? 0 : 3);
}

void Animator::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    ReleaseAnimatedRenderers();
    ReleaseBindings();
}

// The bindings are released while the graph still exists, because ReleaseBindings may have to stop
// it. The controller playable and the output's links go next, and the graph last.
void Animator::MainThreadCleanup()
{
    UnregisterCullingRenderers();
    ReleaseBindings();
    m_BoundProperties.Release();
    if (m_Graph != nullptr)
    {
        DestroyControllerPlayable();
        m_Output->SetSourcePlayable(nullptr);
        m_Output->SetTarget(nullptr);
        // Queued, not at once: the graph's own stop may still be queued, and a director phase
        // may be walking its lists (a script callback destroying the Animator).
        Destroy(GetHandle(*m_Graph));
        m_Graph = nullptr;
        m_Output = nullptr;
    }
    m_Users.Clear();
    m_ControllerUsers.Clear();
    m_AvatarUser.Clear();
    // Outputs of other graphs lose their target.
    const dynamic_array<AnimationPlayableOutput*> outputs = m_BoundOutputs;
    // Walks the copy, since an output that loses its target can call back into UnbindOutput, which
    // erases from m_BoundOutputs and would upset a loop over it.
    for (AnimationPlayableOutput* output : outputs)
        output->SetTarget(nullptr);
    m_BoundOutputs.clear();
    Super::MainThreadCleanup();
}

// Null and already bound outputs are ignored, so an output is listed once. The order matters:
// CollectControllerPlayables follows it, and GetAnimatorStateInfo answers from the first playable
// collected.
void Animator::BindOutput(AnimationPlayableOutput* output)
{
    if (output == nullptr || std::find(m_BoundOutputs.begin(), m_BoundOutputs.end(), output) != m_BoundOutputs.end())
        return;
    // The output playing the controller playable stays first.
    const Playable* source = output->GetSourcePlayable();
    if (source != nullptr && source == m_ControllerPlayable)
        m_BoundOutputs.insert(m_BoundOutputs.begin(), output);
    else
        m_BoundOutputs.push_back(output);
    // The new version lets holders of the old number see that their bindings are out of date.
    m_BindingVersion = NextBindingVersion(m_BindingVersion);
    // The clip set no longer covers every tree that plays through the Animator.
    ReleaseClipBindings();
    CollectControllerPlayables();
}

void Animator::UnbindOutput(AnimationPlayableOutput* output)
{
    const auto found = std::find(m_BoundOutputs.begin(), m_BoundOutputs.end(), output);
    // An output that was never bound, or was already removed, changes nothing, not even the
    // binding version.
    if (found == m_BoundOutputs.end())
        return;
    const Playable* source = output->GetSourcePlayable();
    if (source != nullptr && source == m_ControllerPlayable)
    {
        // The playable belongs to that output's graph now; it is not destroyed from here.
        m_ControllerPlayable = nullptr;
        m_RecorderMode = 0;
        m_ControllerUsers.Clear();
    }
    m_BoundOutputs.erase(found);
    m_BindingVersion = NextBindingVersion(m_BindingVersion);
    CollectControllerPlayables();
}

// Rebinds when a live tree of a different shape is plugged into a bound Animator on an active game
// object. In every other case, a null source included, the version still moves on and the
// controller playables are gathered again.
void Animator::OnOutputSourceChanged(AnimationPlayableOutput&, Playable* source, int port)
{
    const GameObject* owner = GetGameObject();
    if (owner != nullptr && owner->IsActive() && source != nullptr)
    {
        AnimationPlayable* first = FindFirstAnimationPlayable(source, port);
        // A new tree brings clips the bindings do not know yet.
        if (first != nullptr && first->HasTopologyChanged() && IsBound())
        {
            // Defaults are written back while the old clip bindings still describe them. Curves
            // missing from the new tree would otherwise leave their last animated value behind.
            RestoreDefaultValues();
            ReleaseClipBindings();
            BindController();
            InitializePlayables();
        }
    }
    // Asked again because the rebinding above may have changed the answer.
    if (IsBound())
        RefreshBindingInfo();
    else
        m_BindingVersion = NextBindingVersion(m_BindingVersion);
    CollectControllerPlayables();
}

// Rebuilds the list from nothing, in bound-output order. Destroyed playables are left out. Those
// that are not valid are listed but add neither layers nor behaviours.
void Animator::CollectControllerPlayables()
{
    m_ControllerPlayables.clear();
    dynamic_array<AnimationPlayable*> found(kMemTempAlloc);
    for (AnimationPlayableOutput* output : m_BoundOutputs)
    {
        if (output == nullptr)
            continue;
        if (AnimationPlayable* first = FindFirstAnimationPlayable(*output))
            first->CollectControllerPlayables(found);
    }
    bool behaviours = false;
    for (AnimationPlayable* playable : found)
    {
        AnimatorControllerPlayable* controller = dynamic_cast<AnimatorControllerPlayable*>(playable);
        if (controller == nullptr || controller->IsDestroyed())
            continue;
        m_ControllerPlayables.push_back(controller);
        if (controller->IsValid())
        {
            // The count keeps its maximum: after a controller with 3 layers is replaced by one
            // with 1 layer, it stays 3.
            m_IKPassCount = std::max(m_IKPassCount, controller->GetLayerCount());
            behaviours = behaviours || controller->HasStateMachineBehaviours();
        }
    }
    // Unlike the IK pass count this is set afresh, so it turns false once the last controller with
    // behaviours is gone.
    m_HasStateMachineBehaviours = behaviours;
}

AnimationPlayable* FindFirstAnimationPlayable(const PlayableOutput& output)
{
    return FindFirstAnimationPlayable(output.GetSourcePlayable(), output.GetSourceOutputPort());
}

// Example: a source of another kind is entered at port 1, and its input 1 names playable A with
// port 0. The walk moves to A, and returns it if A is an animation playable, or else goes on
// through A's input 0.
AnimationPlayable* FindFirstAnimationPlayable(Playable* source, int sourcePort)
{
    Playable* playable = source != nullptr && !source->IsDestroyed() ? source : nullptr;
    // A negative port counts as port 0, here and at each later step.
    int port = std::max(sourcePort, 0);
    // Each step moves to an input, so a graph without cycles ends; the bound guards a cyclic one.
    for (int steps = 0; playable != nullptr && playable->GetOutputKind() != kAnimationPlayableOutputKind; ++steps)
    {
        if (steps > kMaxPlayablePortCount || port >= playable->GetInputCount())
            return nullptr;
        const PlayableInput& input = playable->GetInput(port);
        if (input.source == nullptr || input.source->IsDestroyed())
            return nullptr;
        port = std::max(input.port, 0);
        playable = input.source;
    }
    // The loop ends on a null playable or on one whose output kind is animation, which is what
    // permits the static cast.
    return playable != nullptr && !playable->IsDestroyed() ? static_cast<AnimationPlayable*>(playable) : nullptr;
}

namespace
{
    const char* AvatarRootTransformName(const Transform& transform)
    {
        const GameObject* gameObject = transform.GetGameObject();
        return gameObject != nullptr ? gameObject->GetName() : "";
    }

    // Skeleton nodes matched under transform, which stands for node: each child node is looked
    // for among the children by path hash, starting at the child index equal to the matches so
    // far at this level and wrapping around.
    int AvatarRootHierarchyScore(const Transform& transform, std::uint32_t state, std::int32_t node, const movara::animation::Skeleton& skeleton,
        int depth)
    {
        // A skeleton whose parent links loop cannot be deeper than its node count.
        if (depth > int(skeleton.m_Count))
            return 0;
        const Transform::TransformComList& children = transform.GetChildrenInternal();
        const size_t childCount = children.size();
        int matched = 0;
        int levelMatches = 0;
        // Every node whose parent is the given node is tried. The node itself is skipped, since a
        // root naming itself as parent would recurse into itself.
        for (std::uint32_t n = 0; n < skeleton.m_Count; ++n)
        {
            if (skeleton.m_Node[n].m_ParentId != node || std::int32_t(n) == node || childCount == 0)
                continue;
            for (size_t k = 0; k < childCount; ++k)
            {
                // When children and nodes come in the same order, the first try hits. With 3
                // children and 2 matches so far, the indices tried are 2, 0, 1.
                const Transform* child = children[(size_t(levelMatches) + k) % childCount];
                if (child == nullptr)
                    continue;
                std::uint32_t childState = state;
                // The state is the unfinished hash of the path so far, which lets a child extend
                // it without hashing the parents again. Direct children of the candidate get no
                // leading slash: "Hips" first, then "Hips/Spine".
                if (childState != CRC32Begin())
                    childState = CRC32Update(childState, "/", 1);
                const char* name = AvatarRootTransformName(*child);
                childState = CRC32Update(childState, name, std::strlen(name));
                if (CRC32Finish(childState) != skeleton.m_ID[n])
                    continue;
                ++levelMatches;
                // Counts this node plus whatever matches beneath it, so Hips with a matching Spine
                // adds 2 to the score while levelMatches rises by 1.
                matched += 1 + AvatarRootHierarchyScore(*child, childState, std::int32_t(n), skeleton, depth + 1);
                break;
            }
        }
        return matched;
    }

    // Pairs of a direct child and a skeleton name entry with the child's name hash.
    int AvatarRootNameScore(const Transform& transform, const movara::animation::AvatarConstant& constant, std::uint32_t nodeCount)
    {
        const std::uint32_t* names = constant.m_SkeletonNameIDArray.Get();
        // Bounded by both counts, so neither the name array nor the skeleton's node range is
        // overrun.
        const std::uint32_t count = std::min(nodeCount, constant.m_SkeletonNameIDCount);
        if (names == nullptr)
            return 0;
        int score = 0;
        for (const Transform* child : transform.GetChildrenInternal())
        {
            if (child == nullptr)
                continue;
            const char* name = AvatarRootTransformName(*child);
            const std::uint32_t hash = ComputeCRC32(name, std::strlen(name));
            // There is no break on a hit: a name that occurs twice in the table scores 2.
            for (std::uint32_t i = 0; i < count; ++i)
                score += names[i] == hash ? 1 : 0;
        }
        return score;
    }
} // namespace

// Lists every transform under root, scores each one as a possible avatar root and keeps the best.
// Without usable skeleton data there is nothing to score, so root is returned.
Transform* SearchAvatarRoot(Transform& root, const movara::animation::AvatarConstant& constant, bool hierarchyMode)
{
    const movara::animation::Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    if (skeleton == nullptr || skeleton->m_Count == 0 || skeleton->m_Node.Get() == nullptr || skeleton->m_ID.Get() == nullptr)
        return &root;
    // Parents before children, depth first.
    dynamic_array<Transform*> candidates(kMemTempAlloc);
    // The cap of 4096 limits the memory taken up front, not the search; the list can still grow
    // beyond it.
    candidates.reserve(std::min<size_t>(size_t(skeleton->m_Count) * 2u, 4096u));
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(&root);
    while (!pending.empty())
    {
        Transform* current = pending.back();
        pending.pop_back();
        candidates.push_back(current);
        const Transform::TransformComList& children = current->GetChildrenInternal();
        // Pushed in reverse because the stack pops the last entry first. Children A and B go in as
        // B, A and come out as A, B, which keeps sibling order and so decides ties.
        for (size_t c = children.size(); c-- > 0;)
            if (children[c] != nullptr)
                pending.push_back(children[c]);
    }
    Transform* best = nullptr;
    int bestScore = 0;
    // The search can stop early. With 10 candidates and a best score of 7 at index 2, 10 - 1 - 2 =
    // 7 remain, so the loop ends there.
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const int score = hierarchyMode ? AvatarRootHierarchyScore(*candidates[i], CRC32Begin(), 0, *skeleton, 0)
                                        : AvatarRootNameScore(*candidates[i], constant, skeleton->m_Count);
        // Strictly greater, so the earlier candidate, which is never below the later one, wins a
        // tie, and a score of 0 is never chosen.
        if (score > bestScore)
        {
            bestScore = score;
            best = candidates[i];
        }
        // No later candidate has more transforms under it than remain in the list.
        if (best != nullptr && size_t(bestScore) >= candidates.size() - 1u - i)
            break;
    }
    return best != nullptr ? best : &root;
}

Transform* Animator::FindAvatarRoot()
{
    // The cache holds an instance ID instead of a pointer, so a root that no longer exists
    // resolves to null and the search runs again.
    if (m_AvatarRootID != kInstanceIDNone)
    {
        if (Transform* cached = PPtr<Transform>(m_AvatarRootID).Get())
            return cached;
    }
    GameObject* owner = GetGameObject();
    Transform* root = owner != nullptr ? owner->QueryComponent<Transform>() : nullptr;
    if (root != nullptr)
    {
        const Avatar* avatar = m_Avatar.Get();
        const movara::animation::AvatarConstant* constant = avatar != nullptr ? avatar->GetAvatarConstant() : nullptr;
        // The hierarchy setting picks the scoring: full paths with a transform hierarchy, names of
        // direct children without one.
        if (constant != nullptr && constant->m_AvatarSkeleton.Get() != nullptr)
            root = SearchAvatarRoot(*root, *constant, m_HasTransformHierarchy);
    }
    m_AvatarRootID = root != nullptr ? root->GetInstanceID() : kInstanceIDNone;
    return root;
}

std::uint32_t Animator::ParameterID(const char* name)
{
    return name != nullptr ? ComputeCRC32(name, std::strlen(name)) : 0u;
}

int Animator::SetTriggerByID(std::uint32_t id)
{
    if (m_BoundOutputs.empty())
        return kParameterNoBoundOutput;
    int code = 0;
    // Every controller playable gets the trigger, even after one has reported a failure. The codes
    // are combined: 1 from one playable and 4 from another give 5.
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        code |= playable->SetTrigger(id);
    return code;
}

int Animator::ResetTriggerByID(std::uint32_t id)
{
    if (m_BoundOutputs.empty())
        return kParameterNoBoundOutput;
    int code = 0;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        code |= playable->ResetTrigger(id);
    return code;
}

bool Animator::GetAnimatorStateInfo(int layer, int which, AnimatorStateInfo& info) const
{
    if (m_BoundOutputs.empty() || m_ControllerPlayables.empty())
        return false;
    // Only the first playable is asked, which is the Animator's own controller when its output is
    // bound and reaches it.
    return m_ControllerPlayables[0]->GetAnimatorStateInfo(layer, which, info);
}

int Animator::SetTriggerByName(const char* name)
{
    const int code = SetTriggerByID(ParameterID(name));
    // A code of 1 alone means that every playable that was reached succeeded. A mixed 5 gets past
    // this test too, but matches no case in ReportParameterError and so logs nothing.
    if (code != 1)
        ReportParameterError(code, name);
    return code;
}

int Animator::SetFloatByID(std::uint32_t id, float value)
{
    if (m_BoundOutputs.empty())
        return kParameterNoBoundOutput;
    int code = 0;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        code |= playable->SetFloat(id, value);
    return code;
}

int Animator::SetFloatByName(const char* name, float value)
{
    // The check sits in the by-name call; SetFloatByID passes its value on untested, so its
    // callers must bring a finite one.
    if (!std::isfinite(value))
    {
        ErrorString(FormatString("Parameter '%s' cannot be set to a value that is not a finite number.", name != nullptr ? name : ""));
        return 0;
    }
    const int code = SetFloatByID(ParameterID(name), value);
    if (code != 1)
        ReportParameterError(code, name);
    return code;
}

int Animator::ResetTriggerByName(const char* name)
{
    const int code = ResetTriggerByID(ParameterID(name));
    if (code != 1)
        ReportParameterError(code, name);
    return code;
}

void Animator::ReportParameterError(int code, const char* name)
{
    const char* shown = name != nullptr ? name : "";
    switch (code)
    {
        case 16: ErrorString(FormatString("Parameter '%s' is controlled by a curve.", shown)); break;
        case 4: ErrorString(FormatString("Parameter '%s' does not exist.", shown)); break;
        case 2: ErrorString(FormatString("Parameter type '%s' does not match.", shown)); break;
        // Codes 0 and 64, where no controller playable was reached, end here silently.
        default: break;
    }
}

namespace mvaanim = movara::animation;

// Also called on empty records, because BindAvatarData starts with it. The constant is destroyed
// only if it was generated here; otherwise it belongs to the Avatar asset.
void Animator::FreeAvatarData(AnimatorAvatarData& data)
{
    if (data.m_Generated)
        mvaanim::DestroyAvatarConstant(static_cast<mvaanim::AvatarConstant*>(data.m_AvatarConstant), m_AvatarAllocator);
    mvaanim::DestroyAvatarInput(static_cast<mvaanim::AvatarInput*>(data.m_AvatarInput), m_AvatarAllocator);
    mvaanim::DestroyAvatarOutput(static_cast<mvaanim::AvatarOutput*>(data.m_AvatarOutput), m_AvatarAllocator);
    // A recording may have made the avatar memory one block of its own (DetachMemories): that is
    // freed whole, not walked as a tree of allocations.
    if (&data == &m_AvatarData && m_AvatarExternalMemorySize != 0)
    {
        // The size applies to the main records alone, which is why the sampling records never take
        // this branch. It is zeroed so that memory created later is freed as a tree again.
        m_AvatarAllocator.Deallocate(data.m_AvatarMemory);
        m_AvatarExternalMemorySize = 0;
    }
    else
        mvaanim::DestroyAvatarMemory(static_cast<mvaanim::AvatarMemory*>(data.m_AvatarMemory), m_AvatarAllocator);
    mvaanim::DestroyAvatarWorkspace(static_cast<mvaanim::AvatarWorkspace*>(data.m_AvatarWorkspace), m_AvatarAllocator);
    SkeletonBinding::Destroy(static_cast<SkeletonBinding*>(data.m_TransformBindings), m_AvatarAllocator);
    // Resets the pointers and both flags, so a second call cannot free the same records twice.
    data = AnimatorAvatarData();
}

bool Animator::BindAvatar()
{
    const mvaanim::AvatarConstant* constant = nullptr;
    if (Avatar* avatar = m_Avatar.Get())
    {
        // Linked anew on each bind because ReleaseBindings cleared the link. Without an Avatar the
        // constant stays null and BindAvatarData decides whether to generate one.
        m_AvatarUser.Clear();
        avatar->AddUser(m_AvatarUser);
        constant = avatar->GetAvatarConstant();
    }
    return BindAvatarData(constant, m_AvatarData, false);
}

// Builds a complete set of records or none: on failure the set is left empty and not ready. The
// old records are freed first, so a failed bind does not keep them.
bool Animator::BindAvatarData(const mvaanim::AvatarConstant* constant, AnimatorAvatarData& data, bool sampling)
{
    FreeAvatarData(data);
    GameObject* owner = GetGameObject();
    Transform* own = owner != nullptr ? owner->QueryComponent<Transform>() : nullptr;
    if (own == nullptr)
        return false;
    if (constant == nullptr)
    {
        // Nothing to bind against without a hierarchy.
        if (!m_HasTransformHierarchy)
            return false;
        constant = mvaanim::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, movara::math::IdentityXform(), m_AvatarAllocator);
        if (constant == nullptr)
            return false;
        // Set as soon as the constant exists, so that a failure further down makes FreeAvatarData
        // destroy it.
        data.m_Generated = true;
    }
    data.m_AvatarConstant = const_cast<mvaanim::AvatarConstant*>(constant);
    mvaanim::AvatarMemory* memory = mvaanim::CreateAvatarMemory(*constant, m_AvatarAllocator);
    data.m_AvatarMemory = memory;
    data.m_AvatarInput = mvaanim::CreateAvatarInput(*constant, m_AvatarAllocator);
    data.m_AvatarWorkspace = mvaanim::CreateAvatarWorkspace(*constant, m_AvatarAllocator);
    data.m_AvatarOutput = mvaanim::CreateAvatarOutput(*constant, sampling || m_HasTransformHierarchy, m_AvatarAllocator);
    Transform* root = FindAvatarRoot();
    if (root == nullptr)
        root = own;
    // Nodes are bound from the avatar root that was found, which may be a descendant of the
    // Animator's own transform.
    data.m_TransformBindings = m_HasTransformHierarchy ? SkeletonBinding::CreateForHierarchy(*root, *constant, m_AvatarAllocator)
                                                       : SkeletonBinding::CreateForExposedTransforms(*root, *constant, m_AvatarAllocator);
    if (memory == nullptr || data.m_AvatarInput == nullptr || data.m_AvatarWorkspace == nullptr || data.m_AvatarOutput == nullptr ||
        data.m_TransformBindings == nullptr)
    {
        FreeAvatarData(data);
        return false;
    }
    // Set last, because IsBound and GetAvatarConstant take it to mean that all the records exist.
    data.m_Ready = true;
    // The starting pose comes from the Animator's own transform, not from the avatar root used for
    // the bindings.
    ComputeWorldTRS(*own, memory->m_AvatarX);
    return true;
}

// Binds on demand. After a failed bind the records are still not ready, so the next call tries
// again and the result may be null.
const mvaanim::AvatarConstant* Animator::GetAvatarConstant()
{
    if (!m_AvatarData.m_Ready)
        BindAvatar();
    return static_cast<const mvaanim::AvatarConstant*>(m_AvatarData.m_AvatarConstant);
}

void Animator::ComputeWorldTRS(Transform& transform, movara::math::xform& world)
{
    const Vector3f position = transform.GetPosition();
    const Quaternionf rotation = transform.GetRotation();
    const Vector3f scale = transform.GetWorldScaleLossy();
    world.t = movara::math::float3{ position.x, position.y, position.z, 0.0f };
    world.q = movara::math::float4{ rotation.x, rotation.y, rotation.z, rotation.w };
    // The fourth component is padding for the vector type: 0 for the position and 1 for the scale,
    // so multiplying by the scale leaves that lane unchanged.
    world.s = movara::math::float3{ scale.x, scale.y, scale.z, 1.0f };
}
