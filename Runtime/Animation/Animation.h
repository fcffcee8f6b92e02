#pragma once

// Animation: the legacy animation component. It owns a list of legacy clips, builds one
// AnimationState per clip, plays them on request and, from the player loop (the frame or the
// fixed-update list of the legacy animation manager), advances its states, fires their events and
// writes the blended clip values into the transforms, materials, game objects and script fields
// below its game object.

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/LegacyCurveBinding.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstdint>
#include <vector>

class Renderer;
class Transform;
class Animation;

enum PlayMode
{
    kPlayModeStopSameLayer = 0,
    kPlayModeQueue = 1,
    kPlayModeStopAll = 4,
};

// An update list of the legacy animation manager: an intrusive circular list.
struct LegacyAnimationListNode
{
    LegacyAnimationListNode* prev;
    LegacyAnimationListNode* next;
    Animation* owner;

    explicit LegacyAnimationListNode(Animation* animation = nullptr) : prev(this), next(this), owner(animation) {}
    ~LegacyAnimationListNode() { Remove(); }
    LegacyAnimationListNode(const LegacyAnimationListNode&) = delete;
    LegacyAnimationListNode& operator=(const LegacyAnimationListNode&) = delete;

    bool IsLinked() const { return next != this; }
    void Remove()
    {
        prev->next = next;
        next->prev = prev;
        prev = next = this;
    }
    void InsertBefore(LegacyAnimationListNode& position)
    {
        Remove();
        prev = position.prev;
        next = &position;
        position.prev->next = this;
        position.prev = this;
    }
};

class Animation : public Behaviour
{
    ZOLVA_DECLARE_CLASS(Animation, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum CullingType
    {
        kCullingAlwaysAnimate = 0,
        kCullingBasedOnRenderers = 1,
    };
    struct QueuedAnimation
    {
        int mode;
        float fadeTime;
        AnimationState* state;
    };
    typedef std::vector<AnimationState*> States;
    typedef std::vector<PPtr<AnimationClip>> Clips;

    Animation(MemLabelId label, ObjectCreationMode mode);
    ~Animation() override;

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int deactivateMode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // ---- states ----
    void BuildStates();
    AnimationState* FindState(const core::string& name);
    AnimationState* FindStateByClip(AnimationClip* clip);
    int GetStateCount()
    {
        BuildStates();
        return (int)m_States.size();
    }
    AnimationState* GetStateAtIndex(int index);
    const States& GetStates() const { return m_States; }

    // ---- playback ----
    // Missing states are logged and answer false.
    bool Play(const core::string& name, int mode);
    bool PlayDefaultAnimation(int mode);
    bool CrossFadeByName(const core::string& name, int mode, float fade);
    bool QueueByName(const core::string& name, int mode = 0, float fade = 0.0f);
    void CrossFade(AnimationState& state, int mode, bool removeQueued, float fade);
    AnimationState* Queue(AnimationState& state, bool playNow, int mode, float fade);
    void Stop();
    bool IsPlaying() const;
    void UpdateAnimation(double now);
    const std::vector<QueuedAnimation>& GetQueue() const { return m_Queue; }

    // ---- sampling ----
    void Sample();
    void SyncLayerTime(int layer);
    const dynamic_array<LegacyBoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    const dynamic_array<Transform*>& GetAnimatedRoots() const { return m_AnimatedRoots; }
    int GetActiveStateCount() const { return m_ActiveStateCount; }
    void ForceRebind() { m_DirtyFlags |= AnimationState::kRebind; }

    // ---- culling ----
    void RecomputeContainedRenderers();
    void SetInView(bool inView);
    bool IsInView() const { return m_InView; }
    const std::vector<Renderer*>& GetContainedRenderers() const { return m_ContainedRenderers; }

    // ---- serialized settings ----
    PPtr<AnimationClip> GetClip() const { return m_Animation; }
    void SetClip(PPtr<AnimationClip> clip) { m_Animation = clip; }
    const Clips& GetClips() const { return m_Animations; }
    // Replaces the clip list; the states are rebuilt on their next use.
    void SetClips(const Clips& clips);
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode) { m_WrapMode = mode; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool value) { m_PlayAutomatically = value; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool value) { m_AnimatePhysics = value; }
    int GetCullingType() const { return m_CullingType; }
    void SetCullingType(int type) { m_CullingType = type; }

    LegacyAnimationListNode& GetManagerNode() { return m_ManagerNode; }

    // States the component let go of while an update was running; freed when the outermost update
    // ends, so that code still inside a state's clock or event walk never touches freed memory.
    static void FlushReleasedStates();

private:
    void ReleaseStates();
    void ClearBoundCurves();
    void RebindStates();
    void SortStates();
    bool PrepareActiveStates();
    void SampleFast();
    void SampleGeneral();
    void SampleAdditive();
    void DropRendererListeners();
    void EvaluateInView();
    static void OnRendererEvent(void* userData, Object* sender, int eventCode);
    // Whether the object with id self is still `object`: asked after a callback that may have
    // destroyed it, so static (a member call on a destroyed object is itself undefined).
    static bool IsAlive(InstanceID self, const Animation* object) { return Object::IDToPointer(self) == object; }

    PPtr<AnimationClip> m_Animation;
    Clips m_Animations;
    int32_t m_WrapMode;
    bool m_PlayAutomatically;
    bool m_AnimatePhysics;
    int32_t m_CullingType;
    bool m_InView;
    dynamic_array<Transform*> m_AnimatedRoots;
    std::vector<Renderer*> m_ContainedRenderers;
    dynamic_array<LegacyBoundCurve> m_BoundCurves;
    States m_States;
    AnimationState* m_ActiveStates[32];
    int m_ActiveStateCount;
    int m_DirtyFlags;
    LegacyAnimationListNode m_ManagerNode;
    std::vector<int> m_SyncedLayers;
    std::vector<InstanceID> m_OwnedObjects;
    std::vector<QueuedAnimation> m_Queue;
    // Sampling is under way: a deactivation in a write keeps the table until the pass ends.
    bool m_Sampling;
    bool m_ClearBoundCurvesAfterSample;
};

// The legacy animation manager: the frame list and the fixed-update list.
struct LegacyAnimationManager
{
    LegacyAnimationListNode frameList;
    LegacyAnimationListNode fixedList;
};

// Layered weights of one binding over states in sorted order (weights of non-contributing states
// are 0); the result sums to 1 or is all 0.
void NormalizeWeights(AnimationState* const* states, int count, const bool* contributes, float* weights);

// Null before the class is initialised and after it is cleaned up.
LegacyAnimationManager* GetLegacyAnimationManager();
// The player-loop step of both legacy animation slots.
void UpdateLegacyAnimations();
class ModuleManager;
// The animation module: its table of six classes and its start-up (publishes the MovaraAnimation
// interface) and clean-up callbacks.
void RegisterAnimationModule(ModuleManager& manager);
// Registers the class "Animation" (class 111) with the class registry under the module name: its
// factory, its class initialisation (the update lists, the player-loop steps, the clip-change
// hook, the network provider, the field renames) and its clean-up.
void RegisterAnimationClass(const char* module);
void InitializeAnimationModule(void*);
void CleanupAnimationModule(void*);

// The pose of a clip at one time on a game object, with no component playing it.
void SampleClipInPlace(GameObject& gameObject, AnimationClip& clip, float time, int wrapMode);
