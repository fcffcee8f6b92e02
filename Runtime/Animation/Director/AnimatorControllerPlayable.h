#pragma once

// The animation playable that runs an animator controller: it owns the controller's run-time
// records, builds below itself one layer mixer with, per layer, a state-machine mixer over two
// blend tree playables and a pose playable, and drives that subgraph every frame through the
// controller's state machines.

#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Movara/StateMachine.h"
#include "Runtime/Animation/Movara/StateMachineBehaviourPlayer.h"
#include "Runtime/BaseClasses/Object.h"

#include <vector>

class AnimationLayerMixerPlayable;
class AnimationStateMachineMixerPlayable;
class RuntimeAnimatorController;

// Results of the parameter operations.
enum AnimatorParameterResult
{
    kParameterSucceeded = 1,
    kParameterMismatchingType = 2,
    kParameterNotFound = 4,
    kParameterNoController = 8,
    kParameterControlledByCurve = 16,
};

// What GetAnimatorStateInfo reports of one state.
struct AnimatorStateInfo
{
    std::uint32_t m_FirstStateID;
    std::uint32_t m_PathID;
    std::uint32_t m_FullStateID;
    float m_NormalizedTime;
    float m_Length;
    float m_Speed;
    float m_SpeedModifier;
    std::uint32_t m_TagID;
    std::uint32_t m_Loop;
};
static_assert(sizeof(AnimatorStateInfo) == 36, "the state info record is 36 bytes");

enum AnimatorStateInfoWhich
{
    kAnimatorStateCurrent = 0,
    kAnimatorStateNext = 1,
    kAnimatorStateExit = 2,
    kAnimatorStateInterrupted = 3,
};

// One behaviour instance of a controller playable as the behaviour player sees it: the
// behaviour object by ID, looked up at every use (a callback may destroy it).
class AnimatorControllerBehaviour : public movara::animation::StateMachineBehaviourInstance
{
public:
    explicit AnimatorControllerBehaviour(InstanceID id) : m_ID(id) {}
    bool HasInstance() const override;
    bool IsEnabled() const override;
    int GetMethodParameterCount(int slot) const override;
    // Runs the method with (Animator, state info, layer[, playable]) or (Animator, path hash[,
    // playable]); a method with another parameter count is not called.
    bool Invoke(int slot, const movara::animation::StateMachineMessageArguments& arguments) override;
    InstanceID GetID() const { return m_ID; }

private:
    InstanceID m_ID;
};

class AnimatorControllerPlayable : public AnimationPlayable, public movara::animation::IStateMachineBehaviourSender
{
public:
    struct Memory
    {
        virtual ~Memory() {}
        const movara::animation::ControllerConstant* m_Constant = nullptr;
        movara::animation::ControllerPlaybackInput* m_PlaybackInput = nullptr;
        movara::animation::ControllerMemory* m_ControllerMemory = nullptr;
        movara::animation::ControllerWorkspace* m_Workspace = nullptr;
        std::uint64_t m_BlockSize = 0;
    };

    enum { kTag = 3, kSubgraphTag = 7 };
    static const AnimationPlayableDescriptor kDescriptor;

    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;

    // ---- Playable and AnimationPlayable ----
    bool IsThreadSafe() const override { return m_ThreadSafe != 0; }
    void PrepareFrame(const FrameVisit& visit) override;
    void Destroy() override;
    void EvaluateRootMotion(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output) override;
    void EvaluatePose(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output) override;
    void CollectClips(dynamic_array<AnimationClip*>& clips) override;
    void OnBound(const AnimatorBindingInfo& info, const movara::animation::AnimationNodeOutput& output) override;
    void CollectClipEvents(dynamic_array<AnimationClipEventRange>& events, float weight) override;
    void CollectControllerPlayables(dynamic_array<AnimationPlayable*>& playables) override;
    void AllocateBindings(const AnimatorBindingInfo& info) override;
    void ReleaseBindings() override;

    // The controller's state-machine behaviours: shared ones (SharedBetweenAnimatorsAttribute)
    // by their asset, the others cloned for this playable. Whether instances exist.
    bool CreateStateMachineBehaviours();
    void DestroyStateMachineBehaviours();
    const dynamic_array<InstanceID>& GetBehaviourInstances() const { return m_Behaviours; }
    movara::animation::StateMachineBehaviourPlayer& GetBehaviourPlayer() { return m_BehaviourPlayer; }

    // ---- IStateMachineBehaviourSender ----
    bool IsValid() const override { return m_Memory.m_ControllerMemory != nullptr; }
    bool HasStateMachineBehaviours() const override { return !m_Behaviours.empty(); }
    // Not once the playable is on its way out or the animator it was bound to is gone.
    bool IsReceiverAlive() const override;
    // The instances in controller order, and per (state or machine key, layer) their indices.
    movara::animation::StateMachineBehaviourList GetStateMachineBehaviours() const override;
    movara::animation::StateMachineBehaviourMap FindStateMachineBehaviours() const override;

    // ---- the animator's operations ----
    void SetController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetController() const { return m_Controller; }
    void Rebuild();
    void PrepareControllerFrame(float deltaTime, Playable* outputPlayable, bool force);
    void UpdateControllerStateMachines(float deltaTime);
    void MarkFirstEvaluationDone();
    // Copies the memory into one block (its size is kept) and frees the tree of allocations.
    void PackMemory();
    // Copies saved memory into this playable's (a new block when it does not fit), enters
    // playback and brings the mixers' wiring in line with the restored transitions.
    void RestoreMemory(const movara::animation::ControllerMemory& saved);
    // Gives the clip playables of the playing sides the controller's current clips.
    void RefreshClips();

    int GetFloat(std::uint32_t id, float& value) const;
    int SetFloat(std::uint32_t id, float value);
    int GetInteger(std::uint32_t id, std::int32_t& value) const;
    int SetInteger(std::uint32_t id, std::int32_t value);
    int GetBool(std::uint32_t id, bool& value) const;
    int SetBool(std::uint32_t id, bool value);
    int ResetTrigger(std::uint32_t id) { return SetBool(id, false); }
    int SetTrigger(std::uint32_t id) { return SetBool(id, true); }

    bool ValidateLayerIndex(int layer) const;
    int GetLayerCount() const;
    bool IsInTransition(int layer) const;
    bool GetAnimatorStateInfo(int layer, int which, AnimatorStateInfo& info) const;

    const Memory& GetMemory() const { return m_Memory; }
    AnimationLayerMixerPlayable* GetLayerMixer() const { return m_LayerMixer; }
    // Mixer of synchronized layer k of state machine j (null when none).
    AnimationStateMachineMixerPlayable* GetStateMachineMixer(std::uint32_t machine, std::uint32_t layer) const;
    bool GetKeepWrittenValues() const { return m_Reserved != 0; }

private:
    void BuildRecords();
    void FreeRecords();
    // The behaviour player's views of m_Behaviours and the map from the controller's lookup.
    void BuildBehaviourMap(const dynamic_array<InstanceID>& controllerList);
    void BuildSubgraph();
    void TearDownSubgraph();
    void ApplyLayerWeights();
    const movara::animation::LayerConstant* Layer(std::uint32_t layer) const;
    movara::animation::StateMachineMemory* MachineMemory(std::uint32_t machine) const;
    void FillMachineInput(std::uint32_t machine, float deltaTime, movara::animation::StateMachineInput& input);
    // The parameter's layout entry, or null.
    const movara::animation::ValueConstant* FindParameter(std::uint32_t id, int& result) const;
    int ParameterIndex(const movara::animation::ValueConstant& parameter) const;
    // The pass's input and binding info with the parameters' read mask bytes set to `read` and
    // the bound values as defaults; false when no parameter is bound.
    bool PrepareParameterPass(const AnimatorBindingInfo& info, const AnimationNodeInput& input, bool read, AnimatorBindingInfo& passInfo,
        AnimationNodeInput& passInput);

    RuntimeAnimatorController* m_Controller;
    Memory m_Memory;
    dynamic_array<InstanceID> m_Behaviours;
    movara::animation::StateMachineBehaviourPlayer m_BehaviourPlayer;
    std::vector<AnimatorControllerBehaviour> m_BehaviourViews;
    std::vector<movara::animation::StateMachineBehaviourInstance*> m_BehaviourPointers;
    std::vector<movara::animation::StateMachineBehaviourRange> m_BehaviourRanges;
    std::vector<std::uint32_t> m_BehaviourIndices;
    // The handle methods with the long parameter list receive.
    HPlayable m_SelfHandle;
    // Per controller parameter, the float binding that drives it, or -1; null while unbound.
    std::int32_t* m_ParameterBindings;
    std::uint32_t m_ParameterBindingCount;
    // The defaults the passes blend the parameters' curves against, and the read mask with the
    // parameters' floats set (root-motion pass) or cleared (pose pass).
    movara::animation::ValueArray* m_BoundValues;
    movara::animation::ValueArrayMask* m_BoundReadMask;
    AnimationLayerMixerPlayable* m_LayerMixer;
    std::vector<std::vector<AnimationStateMachineMixerPlayable*> > m_Mixers;
    std::vector<std::vector<movara::animation::StateMachineMixer*> > m_MixerViews;
    std::vector<movara::animation::MotionListEntry> m_MotionEntries;
    movara::animation::MotionList m_Motions;
    std::uint8_t m_ThreadSafe;
};

AnimatorControllerPlayable* CreateAnimatorControllerPlayable(PlayableGraph& graph, RuntimeAnimatorController* controller);

extern const char* const kInvalidControllerMessage;
extern const char* const kInvalidLayerIndexMessage;
extern const char* const kAnimatorResetDuringAwakeMessage;
