/*
 * Runs the legacy animation component: it turns a clip list into playable states, starts, fades
 * and queues them, and advances them from the player loop. States are built lazily by the lookup
 * methods, and CrossFade and Queue then change their weights, enabled flags and the waiting list.
 * UpdateLegacyAnimations walks the frame or the fixed list and calls UpdateAnimation, which moves
 * the clocks, removes finished clones, starts queued plays and then samples the pose. Event
 * handlers run in the middle of that walk and may change or destroy the component, so state
 * deletion is postponed while a global depth counter is above zero. Renderer visibility decides
 * whether a culled component stays on its update list.
 */
#include "Runtime/Animation/Animation.h"

#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Animation/AnimationStateNetworkProvider.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

ZOLVA_IMPLEMENT_CLASS(Animation, 111, kClassSealed)

void RegisterAnimationClass(const char* module)
{
    // The factory, class initialisation and clean-up come with the class record.
    RegisterClass_Animation(module);
}
IMPLEMENT_OBJECT_SERIALIZE(Animation)

namespace
{
    // Both globals are created by InitializeClass and deleted by CleanupClass; AddToManager and
    // UpdateLegacyAnimations return early while the manager is null.
    LegacyAnimationManager* g_LegacyAnimationManager = nullptr;
    AnimationStateNetworkProvider* g_AnimationStateNetworkProvider = nullptr;
    // Depth of running component updates and samples; states let go meanwhile wait in the list.
    int g_LegacyAnimationBusy = 0;
    std::vector<AnimationState*>& LegacyReleasedStates()
    {
        static std::vector<AnimationState*> released;
        return released;
    }

    // Without a time manager the clock reads 0, so states can still be created.
    double LegacyAnimationNow()
    {
        TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetCurTime() : 0.0;
    }

    // The way components give up a state: it is deleted at once when no update is running,
    // otherwise parked until the depth counter is back at 0. Callers must drop their own pointers
    // to it in either case.
    void DeleteLegacyState(AnimationState* state)
    {
        if (state == nullptr)
            return;
        if (g_LegacyAnimationBusy > 0)
            LegacyReleasedStates().push_back(state);
        else
            delete state;
    }

    // Scopes nest. UpdateLegacyAnimations holds depth 1 and each UpdateAnimation inside it goes to
    // 2 and back to 1, so parked states are freed after the whole list has been walked. An
    // UpdateAnimation called from SetInView outside the loop goes from 0 to 1 and flushes at its
    // own end.
    struct LegacyBusyScope
    {
        LegacyBusyScope() { ++g_LegacyAnimationBusy; }
        ~LegacyBusyScope()
        {
            if (--g_LegacyAnimationBusy == 0)
                Animation::FlushReleasedStates();
        }
    };

    // Hook called by clips for the states that use them. A null clip means the clip is being
    // destroyed; otherwise its content has changed.
    void LegacyClipChanged(AnimationClip* clip, AnimationClipStateList& states)
    {
        // Collected first: a destroyed clip's notification unlinks each state.
        std::vector<AnimationState*> users;
        for (AnimationClipStateList::iterator it = states.begin(); it != states.end(); ++it)
            users.push_back(static_cast<AnimationState*>(it->state));
        for (AnimationState* state : users)
        {
            if (clip == nullptr)
                state->OnClipDestroyed();
            else
                state->OnClipChanged();
        }
    }
}

void Animation::FlushReleasedStates()
{
    // Swapping into a local leaves the shared list empty before the first delete, so the loop runs
    // over a vector that no other code can reach.
    std::vector<AnimationState*> released;
    released.swap(LegacyReleasedStates());
    for (AnimationState* state : released)
        delete state;
}

LegacyAnimationManager* GetLegacyAnimationManager() { return g_LegacyAnimationManager; }

Animation::Animation(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_WrapMode(0), m_PlayAutomatically(true), m_AnimatePhysics(false), m_CullingType(0), m_InView(false),
    m_AnimatedRoots(kMemAnimation), m_BoundCurves(kMemAnimation), m_ActiveStates(), m_ActiveStateCount(0), m_DirtyFlags(0), m_ManagerNode(this),
    m_Sampling(false), m_ClearBoundCurvesAfterSample(false)
{
}

Animation::~Animation()
{
    // The listeners carry this object as their user data and have to go before it does. Removing
    // the manager node is harmless when it is already unlinked, since a lone node points at
    // itself.
    DropRendererListeners();
    ReleaseStates();
    m_ManagerNode.Remove();
}

void Animation::InitializeClass()
{
    AnimationClip::SetClipChangedHook(&LegacyClipChanged);
    if (g_LegacyAnimationManager == nullptr)
        g_LegacyAnimationManager = new LegacyAnimationManager();
    PlayerLoopStepTable& steps = PlayerLoopStepTable::Get();
    // One function serves both slots; it finds out which list to walk by asking the time manager
    // whether a fixed step is running.
    steps.RegisterNativeStep("FixedUpdate", "LegacyFixedAnimationUpdate", &UpdateLegacyAnimations);
    steps.RegisterNativeStep("PreLateUpdate", "LegacyAnimationUpdate", &UpdateLegacyAnimations);
    if (g_AnimationStateNetworkProvider == nullptr)
        g_AnimationStateNetworkProvider = new AnimationStateNetworkProvider();
    SetAnimationStateNetworkProviderInterface(g_AnimationStateNetworkProvider);
    // The renames are registered once per process, even when the class is initialised again after
    // a clean-up.
    static bool renamesRegistered = false;
    if (!renamesRegistered)
    {
        renamesRegistered = true;
        RegisterAllowNameConversion("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
        RegisterAllowNameConversion("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
    }
}

void Animation::CleanupClass()
{
    // The hook and the network interface are cleared only while they still point at this class's
    // own objects, so a replacement installed by other code survives.
    if (AnimationClip::GetClipChangedHook() == &LegacyClipChanged)
        AnimationClip::SetClipChangedHook(nullptr);
    // The list heads unlink themselves in their destructors. Components still listed stay chained
    // to one another and hold no pointer to the freed heads.
    delete g_LegacyAnimationManager;
    g_LegacyAnimationManager = nullptr;
    if (GetAnimationStateNetworkProviderInterface() == g_AnimationStateNetworkProvider)
        SetAnimationStateNetworkProviderInterface(nullptr);
    delete g_AnimationStateNetworkProvider;
    g_AnimationStateNetworkProvider = nullptr;
}

int AnimationStateNetworkProvider::GetStateCount(Animation& animation) { return animation.GetStateCount(); }

// Each state takes a 12-byte record: byte 0 is the enabled flag, bytes 1 to 3 are zero, bytes 4 to
// 7 hold the weight and bytes 8 to 11 the time, both as floats in the machine's byte order. The
// third state therefore starts at byte 24. The buffer must have room for 12 times the smaller of
// count and the number of states.
void AnimationStateNetworkProvider::WriteStates(Animation& animation, uint8_t* buffer, int count)
{
    // GetStateCount builds the states if needed, so it has to run before GetStates is indexed. A
    // count larger than the list is cut down to it.
    count = std::min(count, animation.GetStateCount());
    for (int i = 0; i < count; ++i)
    {
        const AnimationState& state = *animation.GetStates()[i];
        uint8_t* record = buffer + 12 * i;
        std::memset(record, 0, 12);
        record[0] = state.IsEnabled() ? 1 : 0;
        const float weight = state.GetWeight();
        const float time = (float)state.GetTime();
        std::memcpy(record + 4, &weight, 4);
        std::memcpy(record + 8, &time, 4);
    }
}

// Records are matched to states by position and carry no name, so sender and receiver need the
// same states in the same order. Surplus records or states are left alone.
void AnimationStateNetworkProvider::ReadStates(Animation& animation, const uint8_t* buffer, int count)
{
    count = std::min(count, animation.GetStateCount());
    for (int i = 0; i < count; ++i)
    {
        AnimationState& state = *animation.GetStates()[i];
        const uint8_t* record = buffer + 12 * i;
        float weight, time;
        std::memcpy(&weight, record + 4, 4);
        std::memcpy(&time, record + 8, 4);
        state.SetEnabled(record[0] != 0);
        state.SetWeightRaw(weight);
        state.SetTime(time);
    }
}

template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TRANSFER(m_Animation);
    TRANSFER(m_Animations);
    transfer.Align();
    TRANSFER(m_WrapMode);
    TRANSFER(m_PlayAutomatically);
    TRANSFER(m_AnimatePhysics);
    // Data of version 2 or older stored a single flag in place of the culling type; true becomes
    // kCullingBasedOnRenderers and false kCullingAlwaysAnimate.
    if (transfer.IsConvertingTypeTree() && transfer.IsVersionSmallerOrEqual(2))
    {
        bool onlyIfVisible = false;
        transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
        if (transfer.DidReadLastProperty())
            m_CullingType = onlyIfVisible ? kCullingBasedOnRenderers : kCullingAlwaysAnimate;
    }
    transfer.Align();
    // The value passes through a local so that the type derived from the old flag is kept when
    // converted data has no m_CullingType. With an old flag of true and no newer property, the
    // member stays 1.
    int32_t culling = m_CullingType;
    transfer.Transfer(culling, "m_CullingType");
    if (transfer.IsReading())
    {
        if (!transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty())
            m_CullingType = culling;
        // The renderer-based kinds of older data all mean "only while visible".
        if (m_CullingType == 2 || m_CullingType == 3)
            m_CullingType = kCullingBasedOnRenderers;
        else if (m_CullingType != kCullingAlwaysAnimate && m_CullingType != kCullingBasedOnRenderers)
        {
            // After a read the member is either 0 or 1: a stored 2 or 3 has become 1, and
            // something like 7 is reported and becomes 0.
            ErrorStringInstance(FormatString("Animation culling type %d is unknown; the component always animates", (int)m_CullingType),
                                GetInstanceID());
            m_CullingType = kCullingAlwaysAnimate;
        }
    }
}
INSTANTIATE_TEMPLATE_TRANSFER(Animation)

// ---- lifecycle ----

void Animation::ReleaseStates()
{
    // m_States owns the states, while the queue and the active array merely point at them, so the
    // three are emptied together.
    for (AnimationState* state : m_States)
        DeleteLegacyState(state);
    m_States.clear();
    m_Queue.clear();
    m_ActiveStateCount = 0;
}

void Animation::ClearBoundCurves()
{
    // Sampling walks the bound curve table, so a clear requested from inside a write is only noted
    // here and the table stays intact for the rest of the pass.
    if (m_Sampling)
    {
        m_ClearBoundCurvesAfterSample = true;
        return;
    }
    m_BoundCurves.clear();
    m_AnimatedRoots.clear();
    m_ActiveStateCount = 0;
}

void Animation::MainThreadCleanup()
{
    ReleaseStates();
    m_ManagerNode.Remove();
    // Owned objects are kept by instance ID and looked up again, because one of them may already
    // have been destroyed elsewhere.
    for (InstanceID id : m_OwnedObjects)
        if (Object* owned = Object::IDToPointer(id))
            DestroySingleObject(owned);
    m_OwnedObjects.clear();
    Super::MainThreadCleanup();
}

void Animation::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    DropRendererListeners();
    // Without states there is nothing to cull yet; BuildStates collects the renderers itself once
    // it has made some.
    if (m_CullingType == kCullingBasedOnRenderers && !m_States.empty())
        RecomputeContainedRenderers();
    // Automatic play needs one of the mode bits 1, 4 or 8, an active game object and a playing
    // world. PlayDefaultAnimation then builds the states as a side effect of looking for the clip.
    if ((mode & (1 | 4 | 8)) != 0 && m_PlayAutomatically && m_GameObject != nullptr && m_GameObject->IsActive() && IsWorldPlaying())
        PlayDefaultAnimation(kPlayModeStopAll);
}

void Animation::Deactivate(int deactivateMode)
{
    Stop();
    if (!m_BoundCurves.empty())
    {
        // When this deactivation comes from within a sample the clear is postponed, but the rebind
        // flag is set either way, so the curves get bound again before they are next used.
        ClearBoundCurves();
        m_DirtyFlags |= AnimationState::kRebind;
    }
    Super::Deactivate(deactivateMode);
}

// Decides membership afresh on each call: the node is unlinked first and linked again only if the
// conditions hold. Other methods call it after a change in visibility or states, and that is also
// how a component leaves its list.
void Animation::AddToManager()
{
    m_ManagerNode.Remove();
    if (g_LegacyAnimationManager == nullptr)
        return;
    // Outside play the component goes to the frame list whenever its game object is active,
    // whatever its enabled flag, culling type or states.
    if (!IsWorldPlaying())
    {
        if (m_GameObject != nullptr && m_GameObject->IsActive())
            m_ManagerNode.InsertBefore(g_LegacyAnimationManager->frameList);
        return;
    }
    if (!m_Enabled)
        return;
    if (!m_InView && m_CullingType != kCullingAlwaysAnimate)
        return;
    // A component without states stays unlisted; BuildStates calls back here when it has created
    // them.
    if (m_GameObject == nullptr || !m_GameObject->IsActive() || m_States.empty())
        return;
    // Inserting before the head of a circular list appends at its end, so components are updated
    // in the order they joined.
    m_ManagerNode.InsertBefore(m_AnimatePhysics ? g_LegacyAnimationManager->fixedList : g_LegacyAnimationManager->frameList);
}

void Animation::RemoveFromManager() { m_ManagerNode.Remove(); }

void Animation::SetClips(const Clips& clips)
{
    m_Animations = clips;
    // An empty state list is what makes BuildStates run again, so releasing the states here is
    // enough to have the new clips picked up at the next lookup.
    ReleaseStates();
    ClearBoundCurves();
    m_DirtyFlags |= AnimationState::kRebind;
}

// ---- states ----

void Animation::BuildStates()
{
    // Builds only from an empty list. Queued clones live in m_States too, so while one is present
    // the clips are not walked again.
    if (!m_States.empty() || m_Animations.empty())
        return;
    ReleaseStates();
    m_States.reserve(m_Animations.size());
    const double now = LegacyAnimationNow();
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = reference;
        if (clip == nullptr)
            continue;
        if (!clip->IsLegacy())
        {
            LogString(FormatString("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.", clip->GetName(),
                                   m_GameObject != nullptr ? m_GameObject->GetName() : "")
                          .c_str(),
                      0, __FILE__, __LINE__, kLogModeScriptWarning, clip->GetInstanceID(), 0);
            continue;
        }
        AnimationState* state = new AnimationState();
        m_States.push_back(state);
        // The clip's own wrap mode wins when it is not 0; otherwise the component's is copied in.
        // Changing the component's wrap mode later does not reach states built here.
        state->Init(clip->GetName(), clip, clip->wrapMode() != 0 ? clip->wrapMode() : m_WrapMode, false, now);
    }
    // This may put the component into view and, through SetInView, run an update straight away, so
    // it comes after the loop has finished filling m_States.
    if (m_CullingType == kCullingBasedOnRenderers)
        RecomputeContainedRenderers();
    m_DirtyFlags |= AnimationState::kRebind | AnimationState::kResort;
    if (m_AddedToManager)
        AddToManager();
}

// Names need not be unique: the first match in the current order of m_States is returned. Clones
// answer to their own name with the \" - Queued Clone\" suffix.
AnimationState* Animation::FindState(const core::string& name)
{
    BuildStates();
    for (AnimationState* state : m_States)
        if (state->GetName() == name)
            return state;
    return nullptr;
}

AnimationState* Animation::FindStateByClip(AnimationClip* clip)
{
    BuildStates();
    for (AnimationState* state : m_States)
        if (state->GetClip() == clip)
            return state;
    return nullptr;
}

AnimationState* Animation::GetStateAtIndex(int index)
{
    BuildStates();
    if (index < 0 || index >= (int)m_States.size())
        return nullptr;
    return m_States[index];
}

// ---- culling ----

void Animation::DropRendererListeners()
{
    for (Renderer* renderer : m_ContainedRenderers)
        EventManager::RemoveCallback(*renderer, &Animation::OnRendererEvent, this);
    m_ContainedRenderers.clear();
}

namespace
{
    // Walks the hierarchy depth first, parent before children, and does not look at whether the
    // objects are active.
    void CollectLegacyRenderers(Transform& transform, std::vector<Renderer*>& out)
    {
        if (GameObject* go = transform.GetGameObject())
            if (Renderer* renderer = go->QueryComponent<Renderer>())
                out.push_back(renderer);
        for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
            if (Transform* child = transform.GetChild((int)i))
                CollectLegacyRenderers(*child, out);
    }
}

void Animation::RecomputeContainedRenderers()
{
    // The old callbacks go first, so a renderer found again is not registered twice.
    DropRendererListeners();
    Transform* root = m_GameObject != nullptr ? m_GameObject->QueryComponent<Transform>() : nullptr;
    if (root != nullptr)
        CollectLegacyRenderers(*root, m_ContainedRenderers);
    for (Renderer* renderer : m_ContainedRenderers)
        EventManager::AddCallback(*renderer, &Animation::OnRendererEvent, this);
    EvaluateInView();
}

// One visible renderer in the scene is enough. With no renderers at all the answer is false, which
// keeps a component with renderer-based culling off its update list.
void Animation::EvaluateInView()
{
    bool inView = false;
    for (Renderer* renderer : m_ContainedRenderers)
        if (renderer->IsInScene() && renderer->IsVisibleFlagSet())
            inView = true;
    SetInView(inView);
}

void Animation::OnRendererEvent(void* userData, Object* sender, int eventCode)
{
    Animation* self = static_cast<Animation*>(userData);
    switch (eventCode)
    {
        case kObjectEventBecameVisible:
            self->SetInView(true);
            break;
        // One renderer going out of sight says nothing about the others, so they are all asked
        // again, whereas becoming visible settles the question at once.
        case kObjectEventBecameInvisible:
            self->EvaluateInView();
            break;
        case kObjectEventWillDestroy:
        {
            std::vector<Renderer*>& list = self->m_ContainedRenderers;
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i] == sender)
                {
                    // The order of the list carries no meaning, so the last entry fills the gap.
                    // The dying renderer must be out of the list before EvaluateInView reads
                    // through the pointers.
                    list[i] = list.back();
                    list.pop_back();
                    break;
                }
            self->EvaluateInView();
            break;
        }
        default:
            break;
    }
}

void Animation::SetInView(bool inView)
{
    // The flag is stored even when the world is not playing or the component is not added yet,
    // because AddToManager reads it later.
    m_InView = inView;
    if (!IsWorldPlaying() || !m_AddedToManager)
        return;
    const bool wasListed = m_ManagerNode.IsLinked();
    AddToManager();
    // Coming into view: the pose of this very frame.
    if (!wasListed && m_ManagerNode.IsLinked())
        UpdateAnimation(LegacyAnimationNow());
}

// ---- playback ----

bool Animation::Play(const core::string& name, int mode)
{
    // A queued play uses mode 0 and no fade, so it waits for the state's own layer. The other
    // modes are a cross-fade of length 0, which switches immediately.
    if (mode == kPlayModeQueue)
        return QueueByName(name);
    return CrossFadeByName(name, mode, 0.0f);
}

bool Animation::PlayDefaultAnimation(int mode)
{
    AnimationClip* clip = m_Animation;
    if (clip == nullptr)
        return false;
    AnimationState* state = FindStateByClip(clip);
    if (state == nullptr)
    {
        LogString("Default clip could not be found in attached animations list.", 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID(), 0);
        return false;
    }
    if (mode == kPlayModeQueue)
        Queue(*state, false, 0, 0.0f);
    else
        CrossFade(*state, mode, true, 0.0f);
    return true;
}

namespace
{
    void LogLegacyStateNotFound(const core::string& name, InstanceID context)
    {
        ErrorStringInstance(FormatString("The animation state %s could not be played because it couldn't be found!\nPlease attach an animation clip with the name '%s' or call this function only for existing animations.",
                                         name.c_str(), name.c_str()),
                            context);
    }

    void LogLegacyStateNotAttached(const core::string& name, InstanceID context)
    {
        ErrorStringInstance(FormatString("The animation state %s could not be played because it is not attached to the animation component!\nYou have to provide an animation state that is attached to the same animation component.",
                                         name.c_str()),
                            context);
    }
}

bool Animation::CrossFadeByName(const core::string& name, int mode, float fade)
{
    AnimationState* state = FindState(name);
    if (state == nullptr)
    {
        LogLegacyStateNotFound(name, GetInstanceID());
        return false;
    }
    CrossFade(*state, mode, true, fade);
    return true;
}

bool Animation::QueueByName(const core::string& name, int mode, float fade)
{
    AnimationState* state = FindState(name);
    if (state == nullptr)
    {
        LogLegacyStateNotFound(name, GetInstanceID());
        return false;
    }
    return Queue(*state, false, mode, fade) != nullptr;
}

// Brings the target to full weight and the other states in range to zero. With kPlayModeStopAll
// the range is the whole component, otherwise just the target's layer, so playing on layer 1
// leaves layer 0 running. Fades of 0.001 or less are applied at once.
void Animation::CrossFade(AnimationState& target, int mode, bool removeQueued, float fade)
{
    const bool allLayers = (mode & kPlayModeStopAll) != 0;
    bool found = false;
    for (size_t i = 0; i < m_States.size(); ++i)
    {
        AnimationState& state = *m_States[i];
        if (!allLayers && state.GetLayer() != target.GetLayer())
            continue;
        if (&state == &target)
        {
            state.SetEnabled(true);
            if (fade > 0.001f)
                state.FadeTo(1.0f, fade, false);
            else
                state.SetWeightImmediate(1.0f);
            state.SetFadeOutLength(fade);
            found = true;
        }
        else if (fade > 0.001f)
            state.FadeTo(0.0f, fade, true);
        else
        {
            state.Stop();
            state.SetWeightImmediate(0.0f);
        }
    }
    // Waiting clones in the same range are dropped from the queue here but remain in m_States,
    // flagged for destruction; UpdateAnimation erases and releases them. Deleting them here could
    // pull a state from under a running update.
    if (removeQueued)
    {
        for (size_t i = 0; i < m_Queue.size();)
        {
            AnimationState* queued = m_Queue[i].state;
            if (allLayers || queued->GetLayer() == target.GetLayer())
            {
                queued->Stop();
                queued->SetFlag(AnimationState::kDestroy | AnimationState::kAutoCleanup, true);
                m_Queue.erase(m_Queue.begin() + i);
            }
            else
                ++i;
        }
    }
    if (!found)
        LogLegacyStateNotAttached(target.GetName(), GetInstanceID());
}

// Plays a copy of the source, so the source can go on playing while the copy waits. The clone is
// owned by m_States from here on; the queue entry and the returned pointer only borrow it.
AnimationState* Animation::Queue(AnimationState& source, bool playNow, int mode, float fade)
{
    if (std::find(m_States.begin(), m_States.end(), &source) == m_States.end())
    {
        LogLegacyStateNotAttached(source.GetName(), GetInstanceID());
        return nullptr;
    }
    // The clone shares the source's curves, so the source must have some before ShareCurvesOf is
    // called.
    if (source.GetCurves() == nullptr)
        source.AllocateCurves(0);
    AnimationState* clone = new AnimationState();
    core::string name(kMemAnimation);
    name = source.GetName();
    name += " - Queued Clone";
    clone->Init(name, source.GetClip(), source.GetWrapMode(), true, LegacyAnimationNow());
    // A destroyed clip leaves the clone without its name; it still plays nothing.
    clone->m_Name = name;
    clone->SetParentName(source.GetName());
    clone->m_Layer = source.GetLayer();
    clone->ShareCurvesOf(source);
    // The clone starts with no flags of its own; the one thing its arrival requires, a new sort,
    // is requested on the component below.
    clone->m_DirtyFlags = 0;
    clone->SetFlag(AnimationState::kAutoCleanup, true);
    m_States.push_back(clone);
    m_DirtyFlags |= AnimationState::kResort;
    if (playNow)
        CrossFade(*clone, mode, true, fade);
    else
        m_Queue.push_back(QueuedAnimation{mode, fade, clone});
    return clone;
}

void Animation::Stop()
{
    for (size_t i = 0; i < m_States.size(); ++i)
        m_States[i]->Stop();
    // Entries are forgotten without touching the clones, which still belong to m_States.
    m_Queue.clear();
}

bool Animation::IsPlaying() const
{
    for (AnimationState* state : m_States)
        if (state->IsEnabled())
            return true;
    return false;
}

// Puts the enabled states of a layer at the same relative position and rate, averaged by weight.
// Two states of length 2 and 4, both at time 1, speed 1 and weight 0.5, stand at 0.5 and 0.25 of
// their length; the average is 0.375, so their times become 0.75 and 1.5, and their synced speeds
// likewise.
void Animation::SyncLayerTime(int layer)
{
    double timeSum = 0.0, speedSum = 0.0, weightSum = 0.0;
    for (AnimationState* state : m_States)
    {
        if (!state->IsEnabled() || state->GetLayer() != layer)
            continue;
        const double length = state->GetClipStopTime();
        // Lengths of zero or below, and NaN, are left out because the sums divide by the length.
        if (!(length > 0.0))
            continue;
        const double w = std::max(state->GetWeight(), 0.0f);
        timeSum += w * state->GetTime() / length;
        speedSum += w * state->GetSpeed() / length;
        weightSum += w;
    }
    // With almost no weight on the layer the average would be meaningless or a division by zero,
    // so times and speeds stay as they are.
    if (weightSum <= 0.0001)
        return;
    for (AnimationState* state : m_States)
    {
        if (!state->IsEnabled() || state->GetLayer() != layer)
            continue;
        const double length = state->GetClipStopTime();
        state->SetSyncedSpeed((float)(speedSum / weightSum * length));
        state->SetTime((float)(timeSum / weightSum * length));
    }
}

namespace
{
    // The remaining play time of the enabled states of one layer, or of all for layer INT_MIN.
    float LegacyRemainingTime(const Animation::States& states, bool allLayers, int layer)
    {
        // Starting from 0 keeps the result from going negative and makes an idle layer report 0,
        // which lets a play queued on it start at the next update.
        float remaining = 0.0f;
        for (AnimationState* state : states)
        {
            if (!state->IsEnabled() || (!allLayers && state->GetLayer() != layer))
                continue;
            // States that play once count down to the clip's stop time; other wrap modes never
            // end, so their infinite remainder holds queued plays back. The result is in clip
            // time, with speed not taken into account.
            const float own = state->GetWrapMode() == kWrapModeDefault || state->GetWrapMode() == kWrapModeOnce
                                  ? (float)(state->GetClipStopTime() - state->GetTime())
                                  : std::numeric_limits<float>::infinity();
            remaining = std::max(remaining, own);
        }
        return remaining;
    }
}

// Works in a fixed order: sync layers, advance the clocks, start queued plays, sample, and put
// finished states back. The clocks go first because the queue check depends on the new times, and
// sampling comes last so that it sees plays started in this same update.
void Animation::UpdateAnimation(double now)
{
    LegacyBusyScope busy;
    // Taken while the object is certainly alive; after a callback the ID can be checked without
    // touching a member.
    const InstanceID self = GetInstanceID();
    for (int layer : m_SyncedLayers)
        SyncLayerTime(layer);

    bool needsSample = false;
    std::vector<AnimationState*> justStopped;
    // By index and re-checked: event handlers may play, stop, queue or destroy.
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        if (state->IsEnabled())
        {
            const bool stopped = state->UpdateTime(now, this);
            // An event handler may have destroyed the component. Returning is sound because the
            // busy scope's destructor uses globals only.
            if (!IsAlive(self, this))
                return;
            if (stopped && !state->HasFlag(AnimationState::kDestroy))
                justStopped.push_back(state);
        }
        if (state->GetClip() != nullptr && state->IsEnabled() && state->GetWeight() > 0.0001f)
            needsSample = true;
        // The state's flags are gathered into the component and cleared, so a change is handled
        // once.
        m_DirtyFlags |= state->GetDirtyFlags();
        state->SetDirtyFlags(0);
        // A handler may have shifted or emptied the list, so the slot is compared again before
        // erasing. The state pointer itself is still valid, since releases are postponed during
        // the update.
        if (i < m_States.size() && m_States[i] == state && state->HasFlag(AnimationState::kDestroy))
        {
            m_States.erase(m_States.begin() + i);
            // The queue and justStopped may still point at this state and must lose it before it
            // is released; the active array is invalidated through its count for the same reason.
            for (size_t q = 0; q < m_Queue.size();)
                q = m_Queue[q].state == state ? (m_Queue.erase(m_Queue.begin() + q), q) : q + 1;
            justStopped.erase(std::remove(justStopped.begin(), justStopped.end(), state), justStopped.end());
            DeleteLegacyState(state);
            m_DirtyFlags |= AnimationState::kResort;
            m_ActiveStateCount = 0;
            continue;
        }
        ++i;
    }

    // Queued plays whose turn has come.
    bool haveLayer = false, haveAll = false;
    // The remaining times are cached across queue entries, for one layer at a time and for all
    // layers, and thrown away once a play starts, because that changes which states are enabled.
    float layerRemaining = 0.0f, allRemaining = 0.0f;
    int remainingLayer = 0;
    for (size_t q = 0; q < m_Queue.size();)
    {
        QueuedAnimation entry = m_Queue[q];
        const bool all = (entry.mode & kPlayModeStopAll) != 0;
        float remaining;
        if (all)
        {
            if (!haveAll)
            {
                allRemaining = LegacyRemainingTime(m_States, true, 0);
                haveAll = true;
            }
            remaining = allRemaining;
        }
        else
        {
            if (!haveLayer || remainingLayer != entry.state->GetLayer())
            {
                remainingLayer = entry.state->GetLayer();
                layerRemaining = LegacyRemainingTime(m_States, false, remainingLayer);
                haveLayer = true;
            }
            remaining = layerRemaining;
        }
        // A play begins early enough for its fade to fill what is left: with a fade of 0.3 it
        // starts once 0.3 or less remains, and with no fade once the remainder reaches 0.
        if (entry.fadeTime >= remaining)
        {
            m_Queue.erase(m_Queue.begin() + q);
            // The entry was copied and erased beforehand, and removeQueued is false so that the
            // plays still waiting keep their place.
            CrossFade(*entry.state, entry.mode, false, entry.fadeTime);
            needsSample = true;
            haveLayer = haveAll = false;
        }
        else
            ++q;
    }

    // A state that stopped in this update is enabled once more for a last sample at its event stop
    // time. Its weight of 0.0001001 lies just above the 0.0001 threshold used above, so it counts
    // as playing yet hardly affects a blend with other states. The two times are swapped so that
    // neither is lost.
    if (!justStopped.empty())
    {
        for (AnimationState* state : justStopped)
        {
            state->SetSavedWeight(state->GetWeight());
            state->SetWeightRaw(0.0001001f);
            const float wrapped = state->GetWrappedTime();
            state->SetWrappedTimeRaw(state->GetEventStopTime());
            state->m_EventStopTime = wrapped;
            state->SetFlag(AnimationState::kEnabled, true);
        }
        needsSample = true;
    }
    if (!needsSample)
        return;
    Sample();
    // Writing the pose can run code that destroys the component, so its members may not be read
    // before this check.
    if (!IsAlive(self, this))
        return;
    for (AnimationState* state : justStopped)
    {
        // A state released during the sample is no longer the component's and is skipped. For the
        // rest, the second swap returns both times to their fields, and the weight and disabled
        // flag are restored.
        if (std::find(m_States.begin(), m_States.end(), state) == m_States.end())
            continue;
        state->SetWeightRaw(state->GetSavedWeight());
        const float wrapped = state->GetWrappedTime();
        state->SetWrappedTimeRaw(state->GetEventStopTime());
        state->m_EventStopTime = wrapped;
        state->SetFlag(AnimationState::kEnabled, false);
    }
}

// ---- the manager ----

void UpdateLegacyAnimations()
{
    if (!IsWorldPlayingThisFrame() || g_LegacyAnimationManager == nullptr)
        return;
    TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    // A step during fixed update serves the components that animate with physics, any other step
    // the rest.
    LegacyAnimationListNode& list = time->IsInFixedStep() ? g_LegacyAnimationManager->fixedList : g_LegacyAnimationManager->frameList;
    const double now = time->GetCurTime();
    // The whole list moves to a local head; each component goes back before it is updated, so
    // components may leave, join or be destroyed during another one's update.
    LegacyAnimationListNode local;
    if (list.IsLinked())
    {
        local.next = list.next;
        local.prev = list.prev;
        local.next->prev = &local;
        local.prev->next = &local;
        // The real head becomes an empty list to which components return one by one; those joining
        // meanwhile land there too and are not visited by this pass.
        list.next = list.prev = &list;
    }
    LegacyBusyScope busy;
    while (local.IsLinked())
    {
        LegacyAnimationListNode* node = local.next;
        // Moves the node from the local list to the end of the real one, which keeps the order and
        // shrinks the local list on each turn, so the loop ends. It comes before the update
        // because the owner may be destroyed in it, and the node with it.
        node->InsertBefore(list);
        node->owner->UpdateAnimation(now);
    }
}
