#pragma once

// State machines of an animator controller: the constants (states, transitions, conditions,
// entry and exit nodes), the run-time records one playing controller owns (memory that survives
// frames, workspace, per-update input and output, goto requests), their builders, the lookups,
// transition selection and the per-frame update.
//
// The update drives playables through the two interfaces below: one state-machine mixer per
// synchronized layer, whose inputs 0 and 1 carry the current and the next state's blend tree.

#include "Runtime/Animation/Movara/BlendTree.h"
#include "Runtime/Animation/Movara/ControllerConstant.h"
#include "Runtime/Animation/Movara/OffsetPtr.h"
#include "Runtime/Animation/Movara/StateMachineBehaviourPlayer.h"
#include "Runtime/Animation/MovaraAllocator.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstddef>
#include <cstdint>

namespace movara
{
namespace animation
{
    constexpr std::uint32_t kStateMachineNoState = 0xFFFFFFFFu;
    // Destinations at or above this are entry/exit node index + this value, never a state.
    constexpr std::uint32_t kStateMachineNodeDestinationBase = 30000u;

    enum ConditionMode : std::uint32_t
    {
        kConditionModeIf = 1,
        kConditionModeIfNot = 2,
        kConditionModeGreater = 3,
        kConditionModeLess = 4,
        kConditionModeEquals = 6,
        kConditionModeNotEqual = 7,
    };

    enum InterruptionSource : std::uint32_t
    {
        kInterruptionSourceNone = 0,
        kInterruptionSourceSource = 1,
        kInterruptionSourceDestination = 2,
        kInterruptionSourceSourceThenDestination = 3,
        kInterruptionSourceDestinationThenSource = 4,
    };

    enum StateMachineTransitionType : std::uint32_t
    {
        kTransitionTypeStarted = 1,
        kTransitionTypeEntryNode = 2,
        kTransitionTypeExitNode = 4,
    };

    struct TransitionConditionConstant
    {
        static constexpr size_t kBlobAlignment = 4;
        std::uint32_t m_ConditionMode = 0;
        std::uint32_t m_EventID = 0;
        float m_EventThreshold = 0.0f;
    };

    struct StateTransitionConstant
    {
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_ConditionConstantCount = 0;
        OffsetPtr<OffsetPtr<TransitionConditionConstant> > m_ConditionConstantArray;
        std::uint32_t m_DestinationState = kStateMachineNoState;
        // Not read by the evaluation.
        std::uint32_t m_ReservedWords[3] = { 0, 0, 0 };
        float m_TransitionDuration = 0.0f;
        float m_TransitionOffset = 0.0f;
        float m_ExitTime = 0.0f;
        bool m_HasExitTime = false;
        bool m_HasFixedDuration = false;
        std::uint32_t m_InterruptionSource = kInterruptionSourceNone;
        bool m_OrderedInterruption = false;
        bool m_CanTransitionToSelf = false;
    };

    struct EntryExitTransitionConstant
    {
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_DestinationState = kStateMachineNoState;
        std::uint32_t m_ConditionConstantCount = 0;
        OffsetPtr<OffsetPtr<TransitionConditionConstant> > m_ConditionConstantArray;
    };

    struct EntryExitNodeConstant
    {
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_TransitionConstantCount = 0;
        OffsetPtr<OffsetPtr<EntryExitTransitionConstant> > m_TransitionConstantArray;
        std::uint32_t m_ID = 0;
        bool m_IsEntry = false;
    };

    struct StateConstant
    {
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_TransitionConstantCount = 0;
        OffsetPtr<OffsetPtr<StateTransitionConstant> > m_TransitionConstantArray;
        std::uint32_t m_BlendTreeConstantIndexCount = 0;
        OffsetPtr<std::int32_t> m_BlendTreeConstantIndexArray;
        std::uint32_t m_BlendTreeConstantCount = 0;
        OffsetPtr<OffsetPtr<BlendTreeConstant> > m_BlendTreeConstantArray;
        std::uint32_t m_NameID = 0;             // first state ID
        std::uint32_t m_PathID = 0;
        std::uint32_t m_FullPathID = 0;
        std::uint32_t m_TagID = 0;
        std::uint32_t m_SpeedParamID = 0;
        std::uint32_t m_MirrorParamID = 0;
        std::uint32_t m_CycleOffsetParamID = 0;
        std::uint32_t m_TimeParamID = 0;
        float m_Speed = 1.0f;
        float m_CycleOffset = 0.0f;
        bool m_IKOnFeet = false;
        bool m_WriteDefaultValues = false;
        bool m_Loop = false;
        bool m_Mirror = false;
    };

    struct StateMachineConstant
    {
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_StateConstantCount = 0;
        OffsetPtr<OffsetPtr<StateConstant> > m_StateConstantArray;
        std::uint32_t m_AnyStateTransitionConstantCount = 0;
        OffsetPtr<OffsetPtr<StateTransitionConstant> > m_AnyStateTransitionConstantArray;
        std::uint32_t m_SelectorStateConstantCount = 0;
        OffsetPtr<OffsetPtr<EntryExitNodeConstant> > m_SelectorStateConstantArray;
        std::uint32_t m_DefaultState = 0;
        std::uint32_t m_SynchronizedLayerCount = 0;
    };

    struct StateMachineMemory
    {
        DECLARE_SERIALIZE_NO_PPTR(StateMachineMemory)
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_SynchronizedLayerCount = 0;
        OffsetPtr<float> m_SynchronizedLayerAutoWeightArray;
        std::uint32_t m_CurrentStateIndex = 0;
        std::uint32_t m_NextStateIndex = 0;
        std::uint32_t m_ExitStateIndex = 0;
        std::uint32_t m_InterruptedStateIndex = 0;
        std::int32_t m_TransitionIndex = -1;
        std::int32_t m_TransitionSourceStateIndex = -1;
        std::uint32_t m_TransitionType = kTransitionTypeStarted;
        float m_CurrentStatePreviousTime = 0.0f;
        float m_NextStatePreviousTime = 0.0f;
        float m_InterruptedStatePreviousTime = 0.0f;
        float m_ExitStatePreviousTime = 0.0f;
        float m_CurrentStateDuration = 0.0f;
        float m_NextStateDuration = 0.0f;
        float m_NextStateBaseDuration = 0.0f;
        float m_ExitStateDuration = 0.0f;
        float m_InterruptedStateDuration = 0.0f;
        float m_CurrentStateSpeedModifier = 0.0f;
        float m_NextStateSpeedModifier = 0.0f;
        float m_ExitStateSpeedModifier = 0.0f;
        float m_InterruptedStateSpeedModifier = 0.0f;
        float m_TransitionStartTime = 0.0f;
        float m_TransitionTime = 0.0f;
        float m_TransitionDuration = 0.0f;
        float m_TransitionOffset = 0.0f;
        bool m_InInterruptedTransition = false;
        bool m_InTransition = false;
        bool m_InDynamicTransition = false;
        bool m_ActiveGotoState = false;
        bool m_FixedTransition = false;
        bool m_CleanAfterTransition = false;
        bool m_ResetPlayableGraph = false;
    };

    struct ControllerMemory
    {
        DECLARE_SERIALIZE_NO_PPTR(ControllerMemory)
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_StateMachineCount = 0;
        OffsetPtr<OffsetPtr<StateMachineMemory> > m_StateMachineMemory;
        std::uint32_t m_LayerCount = 0;
        OffsetPtr<float> m_LayerWeights;
        OffsetPtr<ValueArray> m_Values;
        std::uint32_t m_FirstEval = 0;
        bool m_InPlayback = false;
    };

    struct GotoStateRequest
    {
        std::uint32_t m_StateID = 0;
        float m_NormalizedTime = 0.0f;
        float m_TimeOffset = 0.0f;      // seconds
        float m_TransitionDuration = 0.0f;
        float m_TransitionTime = 0.0f;
        bool m_FixedDuration = false;
    };

    struct ControllerPlaybackInput
    {
        float m_Speed = 1.0f;
        std::uint32_t m_Reserved[2] = { 0, 0 };
        GotoStateRequest* m_GotoStateRequests = nullptr;   // one per layer
    };

    // The operations the update uses on the blend tree playable of one side of a mixer.
    class StateMachineBlendTreeSide
    {
    public:
        virtual ~StateMachineBlendTreeSide() = default;
        // All inputs, the trailing pose input included.
        virtual std::uint32_t GetInputCount() const = 0;
        virtual float GetInputWeight(std::uint32_t index) const = 0;
        virtual void SetInputWeight(std::uint32_t index, float weight) = 0;
        // Either may be null: the side then plays nothing.
        virtual void BindState(const BlendTreeConstant* tree, const StateConstant* state, const MotionList* motions) = 0;
        // Evaluates the tree (EvaluateBlendTree) and gives each leaf's child its weight, speed,
        // mirror and cycle offset.
        virtual void ApplyBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
            BlendTreeWorkspace& workspace, const MotionList* motions, float stateSpeed, bool mirror, float cycleOffset) = 0;
        // The side's memory fields for its children; duration and speed modifier are read when
        // the children are timed.
        virtual void SetStateMemory(const StateMachineMemory* memory) = 0;
        // Whether any clip child has a non-zero weight.
        virtual bool SetChildTimes(float parameterValue, float normalizedTime, float previousNormalizedTime,
            const float* duration, const float* speedModifier, bool timeDriven) = 0;
        virtual void SetKeepWrittenValues(bool keep) = 0;
    };

    // The operations the update uses on one state-machine mixer playable.
    class StateMachineMixer
    {
    public:
        virtual ~StateMachineMixer() = default;
        virtual void SetInputWeight(std::uint32_t index, float weight) = 0;
        // The blend tree playable on input (input XOR 1): GetOtherSide(1) is the current state's,
        // GetOtherSide(0) the next state's; null when not wired.
        virtual StateMachineBlendTreeSide* GetOtherSide(std::uint32_t input) = 0;
        virtual void ResetWiring() = 0;
        virtual void Freeze(bool ikOnFeet, bool sourceIsEmpty) = 0;
        virtual bool IsSourceEmpty() const = 0;
        // Sets the capture request of the pose playable GetWiredSource gives.
        virtual void RequestWiredSourceCapture() = 0;
    };

    struct StateMachineOutput
    {
        std::uint32_t m_CurrentStateMessages = kStateMessageNone;
        std::uint32_t m_NextStateMessages = kStateMessageNone;
        std::uint32_t m_InterruptedStateMessages = kStateMessageNone;
        // One per synchronized layer; entries may be null.
        StateMachineMixer* const* m_Mixers = nullptr;
        bool m_IKOnFeet = false;
        bool m_KeepWrittenValues = false;
        bool m_Interrupted = false;
        bool m_TransitionCompleted = false;
    };

    struct StateMachineWorkspace
    {
        // One each per synchronized layer.
        BlendTreeInput** m_BlendTreeInputs = nullptr;
        BlendTreeOutput** m_BlendTreeOutputs = nullptr;
        BlendTreeWorkspace** m_BlendTreeWorkspaces = nullptr;
        std::uint32_t m_SynchronizedLayerCount = 0;
        const ValueArrayConstant* m_ValuesConstant = nullptr;
        std::uint8_t** m_ConsumedTriggers = nullptr;
        std::uint32_t m_ConsumedTriggerCount = 0;      // flags behind m_ConsumedTriggers
        std::int32_t m_MaxBlendTreeNodeCount = 0;
    };

    struct ControllerWorkspace
    {
        StateMachineWorkspace** m_StateMachineWorkspace = nullptr;
        StateMachineOutput** m_StateMachineOutput = nullptr;
        std::uint8_t* m_ConsumedTriggers = nullptr;     // one byte per bool or trigger value
        std::uint32_t m_ConsumedTriggerCount = 0;
        std::uint32_t m_StateMachineCount = 0;
        float* m_SynchronizedLayerWeights = nullptr;
        std::uint32_t m_SynchronizedLayerWeightCount = 0;
    };

    struct StateMachineInput
    {
        float m_DeltaTime = 0.0f;
        const MotionList* m_Motions = nullptr;
        float m_Speed = 1.0f;
        ValueArray* m_Values = nullptr;
        const float* m_SynchronizedLayerWeights = nullptr;
        GotoStateRequest* m_GotoStateRequest = nullptr;
        std::uint32_t m_FirstEval = 0;
        StateMachineBehaviourPlayer* m_BehaviourPlayer = nullptr;
        std::uint32_t m_LayerIndex = 0;
    };

    // Builders take the Movara heap allocator. The state copies the transition pointers and
    // numbers the non-null blend trees in layer order (-1 for a null entry).
    StateConstant* CreateStateConstant(StateTransitionConstant* const* transitions, std::uint32_t transitionCount, std::uint32_t speedParamID,
        bool ikOnFeet, bool writeDefaultValues, bool mirror, std::uint32_t mirrorParamID, std::uint32_t cycleOffsetParamID, float speed,
        float cycleOffset, std::uint32_t timeParamID, BlendTreeConstant* const* blendTrees, std::uint32_t blendTreeCount, std::uint32_t nameID,
        std::uint32_t pathID, std::uint32_t fullPathID, std::uint32_t tagID, bool loop, memory::RuntimeBaseAllocator& allocator);
    void DestroyStateConstant(StateConstant* state, memory::RuntimeBaseAllocator& allocator);
    StateMachineConstant* CreateStateMachineConstant(StateConstant* const* states, std::uint32_t stateCount, std::uint32_t defaultState,
        StateTransitionConstant* const* anyStateTransitions, std::uint32_t anyStateTransitionCount, EntryExitNodeConstant* const* nodes,
        std::uint32_t nodeCount, std::uint32_t synchronizedLayerCount, memory::RuntimeBaseAllocator& allocator);
    void DestroyStateMachineConstant(StateMachineConstant* stateMachine, memory::RuntimeBaseAllocator& allocator);

    // Transitions, conditions and entry/exit nodes for controllers built in code.
    TransitionConditionConstant* CreateTransitionConditionConstant(std::uint32_t mode, std::uint32_t parameterID, float threshold,
        memory::RuntimeBaseAllocator& allocator);
    StateTransitionConstant* CreateStateTransitionConstant(TransitionConditionConstant* const* conditions, std::uint32_t conditionCount,
        std::uint32_t destination, float duration, float offset, float exitTime, bool hasExitTime, bool fixedDuration,
        std::uint32_t interruptionSource, bool orderedInterruption, bool canTransitionToSelf, memory::RuntimeBaseAllocator& allocator);
    void DestroyStateTransitionConstant(StateTransitionConstant* transition, memory::RuntimeBaseAllocator& allocator);
    EntryExitTransitionConstant* CreateEntryExitTransitionConstant(std::uint32_t destination, TransitionConditionConstant* const* conditions,
        std::uint32_t conditionCount, memory::RuntimeBaseAllocator& allocator);
    EntryExitNodeConstant* CreateEntryExitNodeConstant(EntryExitTransitionConstant* const* transitions, std::uint32_t transitionCount,
        std::uint32_t id, bool isEntry, memory::RuntimeBaseAllocator& allocator);
    void DestroyEntryExitNodeConstant(EntryExitNodeConstant* node, memory::RuntimeBaseAllocator& allocator);

    // Every state, transition, condition, node and blend tree present; every state's blend tree
    // index count equal to the machine's synchronized layer count and each index -1 or below its
    // tree count; the default state below the state count (or no states); every destination a
    // state, an entry/exit node + 30000, or 0xFFFFFFFF; every blend tree valid. The first fault
    // is logged ("State machine: ...").
    bool IsStateMachineConstantValid(const StateMachineConstant& stateMachine);

    StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& stateMachine, memory::RuntimeBaseAllocator& allocator);
    void DestroyStateMachineMemory(StateMachineMemory* memory, memory::RuntimeBaseAllocator& allocator);
    // maxBlendTreeNodeCount: the largest node count of any tree of any state of the controller.
    StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& stateMachine, std::uint32_t maxBlendTreeNodeCount,
        memory::RuntimeBaseAllocator& allocator);
    void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::RuntimeBaseAllocator& allocator);
    StateMachineOutput* CreateStateMachineOutput(memory::RuntimeBaseAllocator& allocator);
    void DestroyStateMachineOutput(StateMachineOutput* output, memory::RuntimeBaseAllocator& allocator);

    // The controller's memory: per state machine its memory, layer weights from the layers'
    // defaults, parameter values from the layout and defaults. Null (logged) for a controller
    // that is not valid.
    ControllerMemory* CreateControllerMemory(const ControllerConstant& controller, memory::RuntimeBaseAllocator& allocator);
    void DestroyControllerMemory(ControllerMemory* memory, memory::RuntimeBaseAllocator& allocator);
    ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& controller, memory::RuntimeBaseAllocator& allocator);
    void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::RuntimeBaseAllocator& allocator);
    ControllerPlaybackInput* CreateControllerPlaybackInput(const ControllerConstant& controller, memory::RuntimeBaseAllocator& allocator);
    void DestroyControllerPlaybackInput(ControllerPlaybackInput* input, memory::RuntimeBaseAllocator& allocator);
    // The largest node count of any tree of any state of any state machine.
    std::uint32_t ControllerMaxBlendTreeNodeCount(const ControllerConstant& controller);

    // Lookups; misses give 0xFFFFFFFF or null.
    std::uint32_t FindStateIndex(const StateMachineConstant& stateMachine, std::uint32_t id);
    const StateConstant* GetState(const StateMachineConstant& stateMachine, std::uint32_t stateIndex);
    const StateTransitionConstant* GetActiveTransition(const StateMachineConstant& stateMachine, const StateMachineMemory& memory);
    const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, std::uint32_t synchronizedLayerIndex);

    // The engine's CRC-32 of a name (the IDs of states and parameters).
    std::uint32_t StateMachineNameID(const char* name);

    // A one-state controller that plays one clip on one full-mask layer; its layout and defaults
    // are copies of the given controller's (none without one). DestroySingleClipController
    // frees every part.
    ControllerConstant* CreateSingleClipController(const char* clipName, std::uint32_t clipIndex, const ControllerConstant* parametersFrom,
        memory::RuntimeBaseAllocator& allocator);
    void DestroySingleClipController(ControllerConstant* controller, memory::RuntimeBaseAllocator& allocator);

    // Parameters by ID: false when the ID is missing, of another type, or its value lies
    // outside the value array. Triggers read as bools.
    bool FindFloatParameter(const ValueArrayConstant* layout, const ValueArray* values, std::uint32_t id, float& value);
    bool FindBoolParameter(const ValueArrayConstant* layout, const ValueArray* values, std::uint32_t id, bool& value);

    // Transition conditions and selection.
    struct TransitionTimeRecord
    {
        const ValueArray* m_Values = nullptr;
        float m_Time = 0.0f;
        float m_PreviousTime = 0.0f;
        float m_SpeedModifier = 1.0f;
    };
    struct TransitionTestResult
    {
        bool m_Passed = false;
        float m_ExitTimeOvershoot = 0.0f;
    };
    bool EvaluateCondition(const TransitionConditionConstant& condition, const ValueArrayConstant* layout, const ValueArray& values);
    // The exit time part alone: whether it passes and the overshoot.
    bool EvaluateExitTime(float exitTime, float previousTime, float time, float speedModifier, float& overshoot);
    TransitionTestResult EvaluateTransition(const StateTransitionConstant& transition, const TransitionTimeRecord& time, const ValueArrayConstant* layout);
    // Marks the triggers the conditions use with mode 1 as consumed.
    void ConsumeTransitionTriggers(TransitionConditionConstant const* const* conditions, std::uint32_t count, const ValueArrayConstant* layout,
        std::uint8_t* consumedTriggers, std::uint32_t consumedTriggerCount);
    void ConsumeTransitionTriggers(const OffsetPtr<OffsetPtr<TransitionConditionConstant> >& conditions, std::uint32_t count,
        const ValueArrayConstant* layout, std::uint8_t* consumedTriggers, std::uint32_t consumedTriggerCount);
    // Clears every consumed trigger's value and its flag.
    void ClearConsumedTriggers(const ValueArrayConstant* layout, ValueArray& values, std::uint8_t* consumedTriggers, std::uint32_t consumedTriggerCount);

    // Searches the transition lists for this update (after the current state was advanced);
    // true when a transition started. overshoot receives the last test's overshoot; graphInvalid
    // is set when the behaviour player reported the graph invalid.
    bool SelectTransition(const StateMachineConstant& stateMachine, const StateMachineInput& input, StateMachineOutput& output,
        StateMachineMemory& memory, StateMachineWorkspace& workspace, float currentTime, float currentPreviousTime, bool wasInTransition,
        float& overshoot, bool& graphInvalid);

    void EnterStateMachine(const StateMachineConstant& stateMachine, const StateMachineInput& input, StateMachineOutput& output,
        StateMachineMemory& memory, StateMachineWorkspace& workspace);
    void UpdateStateMachine(const StateMachineConstant& stateMachine, const StateMachineInput& input, StateMachineOutput& output,
        StateMachineMemory& memory, StateMachineWorkspace& workspace);
} // namespace animation
} // namespace movara
