/*
 * Advances an animation state machine by one evaluation and writes the resulting weights, times
 * and IK messages to the playables, the output and the memory. EnterStateMachine binds and
 * evaluates the current state, while UpdateStateMachine also starts, blends, interrupts and
 * completes transitions. Both go through UpdateAdvanceState, which measures the state's motion
 * length, turns it into a duration and moves the state's normalized time. StateMachineMemory
 * carries the current, next, interrupted and exit states between calls. The order matters:
 * evaluating a state sets the playable input weights, and the later motion tests read those
 * weights to choose blend weights.
 */
#include "Runtime/Animation/Movara/StateMachine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace movara
{
namespace animation
{
namespace
{
    // Duration of a state that stands still. Later code tests for it with isinf before it
    // multiplies or divides by a duration.
    constexpr float kStateInfinity = std::numeric_limits<float>::infinity();

    // Picks the half of the memory, the output and the mixer inputs that a helper works on, so
    // both states share the same code.
    enum StateSide { kCurrentSide, kNextSide };

    // Null when there is no mixer array or no mixer for the layer. Callers test for this, which
    // lets the machine run without playables. The layer is not range checked here.
    StateMachineMixer* UpdateMixer(const StateMachineOutput& output, std::uint32_t layer)
    {
        return output.m_Mixers != nullptr ? output.m_Mixers[layer] : nullptr;
    }

    // The current state's blend tree playable sits on input 0, the next state's on input 1.
    StateMachineBlendTreeSide* UpdateSidePlayable(const StateMachineOutput& output, std::uint32_t layer, StateSide side)
    {
        StateMachineMixer* mixer = UpdateMixer(output, layer);
        // GetOtherSide is given the input that is not wanted: passing 1 yields the playable on
        // input 0, the current state's.
        return mixer != nullptr ? mixer->GetOtherSide(side == kCurrentSide ? 1u : 0u) : nullptr;
    }

    // With playables: any input of the side's playable weighted. Without (a machine evaluated on
    // its own): the state has a tree on the layer.
    bool UpdateSideHasMotion(const StateMachineOutput& output, const StateConstant* state, std::uint32_t layer, StateSide side)
    {
        if (StateMachineBlendTreeSide* playable = UpdateSidePlayable(output, layer, side))
        {
            const std::uint32_t count = playable->GetInputCount();
            for (std::uint32_t i = 0; i < count; ++i)
                if (playable->GetInputWeight(i) != 0.0f)
                    return true;
            // Once a playable exists its weights alone decide, so a state that has a tree but no
            // weighted input counts as having no motion.
            return false;
        }
        return state != nullptr && GetStateBlendTree(*state, layer) != nullptr;
    }

    // During an interrupted transition the mixers have been frozen, and that source counts as
    // motion on every layer, whatever the input weights say.
    bool UpdateCurrentHasMotion(const StateMachineOutput& output, const StateMachineMemory& memory, const StateConstant* state, std::uint32_t layer)
    {
        return memory.m_InInterruptedTransition || UpdateSideHasMotion(output, state, layer, kCurrentSide);
    }

    // A parameter that is not a finite number counts as missing.
    bool UpdateFloatParameter(const StateMachineWorkspace& workspace, const StateMachineInput& input, std::uint32_t id, float& value)
    {
        float found = 0.0f;
        // An id of 0 means that no parameter is assigned. On failure the caller's value is left
        // untouched, so callers preset it with their default.
        if (id == 0 || !FindFloatParameter(workspace.m_ValuesConstant, input.m_Values, id, found) || !std::isfinite(found))
            return false;
        value = found;
        return true;
    }

    // Falls back to 1, which leaves the speed unchanged, when the state has no usable speed
    // parameter.
    float UpdateSpeedModifier(const StateMachineWorkspace& workspace, const StateMachineInput& input, const StateConstant& state)
    {
        float modifier = 1.0f;
        UpdateFloatParameter(workspace, input, state.m_SpeedParamID, modifier);
        return modifier;
    }

    // The sign of the state's own speed is dropped, so the direction comes from the input speed
    // and the modifier. With input speed 1, modifier 0.5 and state speed -2 the result is 1. A
    // result that is not finite becomes 0, which callers treat as a state standing still.
    float UpdateEffectiveSpeed(const StateMachineInput& input, float modifier, const StateConstant& state)
    {
        const float speed = input.m_Speed * modifier * std::fabs(state.m_Speed);
        return std::isfinite(speed) ? speed : 0.0f;
    }

    // Without a weight array every layer counts in full. When an array is given it must have an
    // entry for each synchronized layer, as the index is not checked.
    float UpdateSynchronizedWeight(const StateMachineInput& input, std::uint32_t layer)
    {
        if (input.m_SynchronizedLayerWeights == nullptr)
            return 1.0f;
        const float weight = input.m_SynchronizedLayerWeights[layer];
        return std::isfinite(weight) ? weight : 0.0f;
    }

    // A layer without a tree is bound to null rather than skipped, so the playable is rebound on
    // every layer. UpdateAdvanceState has to follow, because it evaluates the trees and sets the
    // input weights.
    void UpdateBindState(const StateMachineConstant& stateMachine, const StateMachineInput& input, const StateMachineOutput& output, std::uint32_t stateIndex, StateSide side)
    {
        const StateConstant* state = GetState(stateMachine, stateIndex);
        for (std::uint32_t layer = 0; layer < stateMachine.m_SynchronizedLayerCount; ++layer)
            if (StateMachineBlendTreeSide* playable = UpdateSidePlayable(output, layer, side))
                playable->BindState(state != nullptr ? GetStateBlendTree(*state, layer) : nullptr, state, input.m_Motions);
    }

    // The state's motion length over its synchronized layers; the playables receive the trees'
    // weights on the way.
    float UpdateMotionLength(const StateMachineConstant& stateMachine, const StateMachineInput& input, const StateMachineOutput& output,
        StateMachineWorkspace& workspace, const StateConstant& state, StateSide side)
    {
        bool mirror = state.m_Mirror;
        if (state.m_MirrorParamID != 0)
            FindBoolParameter(workspace.m_ValuesConstant, input.m_Values, state.m_MirrorParamID, mirror);
        float cycleOffset = state.m_CycleOffset;
        if (state.m_CycleOffsetParamID != 0)
            UpdateFloatParameter(workspace, input, state.m_CycleOffsetParamID, cycleOffset);
        // Finiteness is tested before clamping to 0..1 because the constant itself may be NaN, and
        // NaN does not clamp reliably.
        cycleOffset = std::isfinite(cycleOffset) ? std::min(std::max(cycleOffset, 0.0f), 1.0f) : 0.0f;
        // The smaller count keeps the index valid both for the machine's layers and for the
        // per-layer arrays of the workspace.
        const std::uint32_t layers = std::min(stateMachine.m_SynchronizedLayerCount, workspace.m_SynchronizedLayerCount);
        float length = 0.0f;
        for (std::uint32_t layer = 0; layer < layers; ++layer)
        {
            StateMachineBlendTreeSide* playable = UpdateSidePlayable(output, layer, side);
            // Weights are cleared before the tree is looked up, so a layer where this state has no
            // tree ends with no weighted input and later reports no motion.
            if (playable != nullptr)
                for (std::uint32_t i = 0, count = playable->GetInputCount(); i < count; ++i)
                    playable->SetInputWeight(i, 0.0f);
            const BlendTreeConstant* tree = GetStateBlendTree(state, layer);
            if (tree == nullptr)
                continue;
            BlendTreeInput& treeInput = *workspace.m_BlendTreeInputs[layer];
            BlendTreeOutput& treeOutput = *workspace.m_BlendTreeOutputs[layer];
            treeInput.m_ValuesConstant = workspace.m_ValuesConstant;
            treeInput.m_Values = input.m_Values;
            if (playable != nullptr)
                playable->ApplyBlendTree(*tree, treeInput, treeOutput, *workspace.m_BlendTreeWorkspaces[layer], input.m_Motions, state.m_Speed, mirror, cycleOffset);
            else
                EvaluateBlendTree(*tree, treeInput, treeOutput, *workspace.m_BlendTreeWorkspaces[layer], input.m_Motions);
            // Share of this layer that the layers above leave visible. Upper layers without a tree
            // hide nothing. With durations 2 and 1 and weights 1 and 0.25, layer 0 adds 0.75 * 2 *
            // 1 and layer 1 adds 1 * 1 * 0.25, giving a length of 1.75.
            float above = 1.0f;
            for (std::uint32_t upper = layer + 1; upper < layers; ++upper)
                if (GetStateBlendTree(state, upper) != nullptr)
                    above *= 1.0f - UpdateSynchronizedWeight(input, upper);
            length += above * treeOutput.m_Duration * UpdateSynchronizedWeight(input, layer);
        }
        // The result is used as a divisor, so a zero or non-finite length is replaced by 1.
        return length == 0.0f || !std::isfinite(length) ? 1.0f : length;
    }

    // Evaluates one side's state and moves its time, which is normalized: 1 is one full motion
    // length. With length 2, speed 1 and a delta time of 0.1, the duration is 2 and the time grows
    // by 0.05. The state must already be bound to its playables. The gotoFlag is set when a goto
    // request has just started a transition to this state.
    void UpdateAdvanceState(const StateMachineConstant& stateMachine, const StateMachineInput& input, StateMachineOutput& output,
        StateMachineMemory& memory, StateMachineWorkspace& workspace, StateSide side, bool gotoFlag)
    {
        const std::uint32_t stateIndex = side == kCurrentSide ? memory.m_CurrentStateIndex : memory.m_NextStateIndex;
        const StateConstant* state = GetState(stateMachine, stateIndex);
        if (state == nullptr)
            return;
        float& previousTime = side == kCurrentSide ? memory.m_CurrentStatePreviousTime : memory.m_NextStatePreviousTime;
        float& duration = side == kCurrentSide ? memory.m_CurrentStateDuration : memory.m_NextStateDuration;
        float& modifier = side == kCurrentSide ? memory.m_CurrentStateSpeedModifier : memory.m_NextStateSpeedModifier;
        std::uint32_t& messages = side == kCurrentSide ? output.m_CurrentStateMessages : output.m_NextStateMessages;

        modifier = UpdateSpeedModifier(workspace, input, *state);
        const float speed = UpdateEffectiveSpeed(input, modifier, *state);
        const float length = UpdateMotionLength(stateMachine, input, output, workspace, *state, side);
        // Kept without the speed applied, because UpdateStateMachine divides it by a fresh speed
        // while a transition is interrupted.
        if (side == kNextSide)
            memory.m_NextStateBaseDuration = length;
        // Stays positive when playing backwards; the direction is carried by delta alone.
        duration = speed == 0.0f ? kStateInfinity : length / std::fabs(speed);
        const float deltaTime = std::isfinite(input.m_DeltaTime) ? input.m_DeltaTime : 0.0f;
        const float delta = speed * deltaTime / length;
        GotoStateRequest* request = input.m_GotoStateRequest;
        const float before = previousTime;
        float time = before + delta;
        float childPrevious = before;
        // A request with state id 0 moves the time inside a state without a transition. The offset
        // is in seconds and follows the playing direction: normalized time 0.5, offset 0.2 and
        // duration 2 give 0.6 forwards and 0.4 backwards. The current state is advanced first and
        // so takes the request, except in an interrupted transition, where that call is skipped
        // and the next state can take it.
        if (memory.m_ActiveGotoState && request != nullptr && request->m_StateID == 0)
        {
            const float offset = speed < 0.0f ? -request->m_TimeOffset : request->m_TimeOffset;
            time = request->m_NormalizedTime + (std::isinf(duration) ? 0.0f : offset / duration);
            // Clearing the flag and the offset consumes the request, so the jump is not applied
            // again by the next state or a later update.
            memory.m_ActiveGotoState = false;
            request->m_TimeOffset = 0.0f;
            // The previous time is rebuilt from the new one, so the children see one ordinary step
            // instead of the whole jump.
            childPrevious = time - delta;
        }
        else if (gotoFlag && request != nullptr)
        {
            // Starts from the normalized time that the goto block stored for the next state. The
            // usual delta is not added in this case.
            time = memory.m_NextStatePreviousTime + (std::isinf(duration) ? 0.0f : request->m_TimeOffset / duration);
            request->m_TimeOffset = 0.0f;
            childPrevious = time - delta;
        }
        if (!std::isfinite(time))
            time = before;
        // Preset with the clock's time, so a missing parameter leaves the children on the ordinary
        // time.
        float parameterTime = time;
        const bool driven = state->m_TimeParamID != 0 && UpdateFloatParameter(workspace, input, state->m_TimeParamID, parameterTime);
        for (std::uint32_t layer = 0; layer < stateMachine.m_SynchronizedLayerCount; ++layer)
        {
            StateMachineBlendTreeSide* playable = UpdateSidePlayable(output, layer, side);
            if (playable == nullptr)
                continue;
            playable->SetStateMemory(&memory);
            const bool anyWeight = playable->SetChildTimes(driven ? parameterTime : time, time, childPrevious, &duration, &modifier, driven);
            // Values are kept when the state does not write defaults and SetChildTimes reported no
            // weighted child.
            const bool keep = !state->m_WriteDefaultValues && !anyWeight;
            playable->SetKeepWrittenValues(keep);
            output.m_KeepWrittenValues = keep;
        }
        // A message set earlier in the update survives, such as the enter message of a goto that
        // has just started. The slot is filled here when it still holds the none flag.
        if ((messages & kStateMessageNone) != 0)
            messages = input.m_FirstEval == 1 ? kStateMessageEnterMoveIK : kStateMessageUpdateMoveIK;
        // The clock's time is stored even when a parameter drives the children, so the clock keeps
        // running underneath.
        previousTime = time;
        output.m_IKOnFeet = output.m_IKOnFeet || state->m_IKOnFeet;
    }

    // Gives each layer 1 or 0 depending on whether the current side has motion. It must run after
    // the current state was advanced, since that sets the weights it reads. A transition may later
    // replace the value with a fade.
    void UpdateAutomaticWeights(const StateMachineConstant& stateMachine, const StateMachineOutput& output, StateMachineMemory& memory)
    {
        float* weights = memory.m_SynchronizedLayerAutoWeightArray.Get();
        const StateConstant* current = GetState(stateMachine, memory.m_CurrentStateIndex);
        for (std::uint32_t layer = 0; layer < memory.m_SynchronizedLayerCount && weights != nullptr; ++layer)
            weights[layer] = UpdateCurrentHasMotion(output, memory, current, layer) ? 1.0f : 0.0f;
    }
} // namespace

    // Evaluates the current state without looking at transitions or goto requests. If there is no
    // valid current state, memory and output stay as they were.
    void EnterStateMachine(const StateMachineConstant& stateMachine, const StateMachineInput& input, StateMachineOutput& output,
        StateMachineMemory& memory, StateMachineWorkspace& workspace)
    {
        if (stateMachine.m_StateConstantCount == 0 || GetState(stateMachine, memory.m_CurrentStateIndex) == nullptr)
            return;
        UpdateBindState(stateMachine, input, output, memory.m_CurrentStateIndex, kCurrentSide);
        UpdateAdvanceState(stateMachine, input, output, memory, workspace, kCurrentSide, false);
        UpdateAutomaticWeights(stateMachine, output, memory);
    }

    // Runs one update in numbered steps. The early returns still leave a usable result, since the
    // current state has been advanced and the mixers set to it in full before any transition work
    // begins. Requires a current state; without one the automatic weights are zeroed and nothing
    // is played.
    void UpdateStateMachine(const StateMachineConstant& stateMachine, const StateMachineInput& input, StateMachineOutput& output,
        StateMachineMemory& memory, StateMachineWorkspace& workspace)
    {
        // Later loops index both the mixers and the automatic weights, so they stay within the
        // smaller of the two counts.
        const std::uint32_t layers = std::min(stateMachine.m_SynchronizedLayerCount, memory.m_SynchronizedLayerCount);
        // 1-2
        output.m_Interrupted = false;
        if (stateMachine.m_StateConstantCount == 0 || GetState(stateMachine, memory.m_CurrentStateIndex) == nullptr)
        {
            float* weights = memory.m_SynchronizedLayerAutoWeightArray.Get();
            for (std::uint32_t layer = 0; layer < memory.m_SynchronizedLayerCount && weights != nullptr; ++layer)
                weights[layer] = 0.0f;
            return;
        }
        output.m_TransitionCompleted = false;
        // The none flag is what lets UpdateAdvanceState fill in a message, so the reset has to
        // come before any state is advanced.
        output.m_CurrentStateMessages = output.m_NextStateMessages = output.m_InterruptedStateMessages = kStateMessageNone;
        // 3
        if (memory.m_CleanAfterTransition)
        {
            // The cleanup of a completed transition waits until the following update, so the
            // wiring stays in place for the update that finished it. It has to run before the next
            // step inspects and binds the current side.
            for (std::uint32_t layer = 0; layer < layers; ++layer)
                if (StateMachineMixer* mixer = UpdateMixer(output, layer))
                    mixer->ResetWiring();
            memory.m_CleanAfterTransition = false;
            memory.m_InInterruptedTransition = false;
        }
        // Stays valid for the rest of the call and cannot be null after the check above. The
        // current index changes at the very end, after the last use of this pointer.
        const StateConstant* current = GetState(stateMachine, memory.m_CurrentStateIndex);
        // 4
        if ((UpdateMixer(output, 0) != nullptr && !UpdateSideHasMotion(output, current, 0, kCurrentSide)) ||
            (memory.m_ResetPlayableGraph && !memory.m_InInterruptedTransition))
            UpdateBindState(stateMachine, input, output, memory.m_CurrentStateIndex, kCurrentSide);
        // 5
        for (std::uint32_t layer = 0; layer < layers; ++layer)
            if (StateMachineMixer* mixer = UpdateMixer(output, layer))
            {
                // Full weight on the current state is the default; a running transition overwrites
                // both weights further down.
                mixer->SetInputWeight(0, 1.0f);
                mixer->SetInputWeight(1, 0.0f);
            }
        // 6
        const float currentBefore = memory.m_CurrentStatePreviousTime;
        // In an interrupted transition the current state's time is held and its trees are not
        // evaluated. Its speed and duration are still refreshed because the transition's progress
        // depends on them.
        if (memory.m_InInterruptedTransition)
        {
            memory.m_CurrentStateSpeedModifier = UpdateSpeedModifier(workspace, input, *current);
            const float speed = UpdateEffectiveSpeed(input, memory.m_CurrentStateSpeedModifier, *current);
            memory.m_CurrentStateDuration = speed == 0.0f ? kStateInfinity : memory.m_NextStateBaseDuration / std::fabs(speed);
            output.m_CurrentStateMessages = kStateMessageUpdateMoveIK;
        }
        else
            UpdateAdvanceState(stateMachine, input, output, memory, workspace, kCurrentSide, false);
        // 7
        const bool wasInTransition = memory.m_InTransition;
        // The next state is saved before a goto request or SelectTransition can overwrite it. The
        // copy is made during every transition, whether or not an interruption follows.
        if (wasInTransition)
        {
            memory.m_InterruptedStateIndex = memory.m_NextStateIndex;
            memory.m_InterruptedStatePreviousTime = memory.m_NextStatePreviousTime;
            memory.m_InterruptedStateDuration = memory.m_NextStateDuration;
            memory.m_InterruptedStateSpeedModifier = memory.m_NextStateSpeedModifier;
        }
        // 8
        UpdateAutomaticWeights(stateMachine, output, memory);
        // 9
        bool gotoStarted = false;
        GotoStateRequest* request = input.m_GotoStateRequest;
        // A nonzero state id starts a dynamic transition, one that does not come from a transition
        // list. If the id is not found, the request stays active and the search below goes on as
        // usual.
        if (memory.m_ActiveGotoState && request != nullptr && request->m_StateID != 0)
        {
            const std::uint32_t found = FindStateIndex(stateMachine, request->m_StateID);
            if (found != kStateMachineNoState)
            {
                memory.m_ActiveGotoState = false;
                memory.m_InTransition = memory.m_InDynamicTransition = true;
                memory.m_NextStateIndex = found;
                memory.m_TransitionIndex = memory.m_TransitionSourceStateIndex = -1;
                const float duration = request->m_TransitionDuration;
                // A negative or non-finite duration becomes 0, which later yields a step of 1, a
                // whole transition at once.
                memory.m_TransitionDuration = std::isfinite(duration) && duration > 0.0f ? duration : 0.0f;
                // Seeds the next state's time; UpdateAdvanceState reads it back when its gotoFlag
                // is set.
                memory.m_TransitionOffset = memory.m_NextStatePreviousTime = std::isfinite(request->m_NormalizedTime) ? request->m_NormalizedTime : 0.0f;
                memory.m_TransitionStartTime = memory.m_CurrentStatePreviousTime;
                memory.m_TransitionTime = std::isfinite(request->m_TransitionTime) ? request->m_TransitionTime : 0.0f;
                memory.m_FixedTransition = request->m_FixedDuration;
                // A goto counts as an interruption when it replaces a transition that was already
                // running.
                output.m_Interrupted = wasInTransition;
                output.m_NextStateMessages = kStateMessageEnterMoveIK;
                gotoStarted = true;
            }
        }
        // 10
        if (input.m_BehaviourPlayer == nullptr)
            return;
        // Read before SelectTransition, which may replace the active transition. Without a
        // behaviour player the update has already ended, so transition progress does not move
        // either.
        const StateTransitionConstant* activeAtSearch = GetActiveTransition(stateMachine, memory);
        const bool activeWasFixed = activeAtSearch != nullptr && activeAtSearch->m_HasFixedDuration;
        bool startedFromLists = false;
        float overshoot = 0.0f;
        // The lists are not searched during a dynamic transition, so another goto request is what
        // can replace it.
        if (!gotoStarted && !memory.m_InDynamicTransition)
        {
            bool graphInvalid = false;
            startedFromLists = SelectTransition(stateMachine, input, output, memory, workspace, memory.m_CurrentStatePreviousTime, currentBefore,
                wasInTransition, overshoot, graphInvalid);
            // Leaves at once, without advancing the transition or the next state.
            if (graphInvalid)
                return;
            if (startedFromLists)
                output.m_Interrupted = wasInTransition;
        }
        // 11
        if (output.m_Interrupted)
        {
            output.m_InterruptedStateMessages = kStateMessageExitMoveIK;
            // The mixers are frozen at the first interruption alone. A further interruption of the
            // same chain keeps that source but still requests a new capture below.
            if (!memory.m_InInterruptedTransition)
            {
                for (std::uint32_t layer = 0; layer < layers; ++layer)
                    if (StateMachineMixer* mixer = UpdateMixer(output, layer))
                        mixer->Freeze(output.m_IKOnFeet, !UpdateSideHasMotion(output, current, layer, kCurrentSide));
                memory.m_InInterruptedTransition = true;
            }
            for (std::uint32_t layer = 0; layer < layers; ++layer)
                if (StateMachineMixer* mixer = UpdateMixer(output, layer))
                    mixer->RequestWiredSourceCapture();
        }
        // 12
        if (!memory.m_InTransition)
            return;
        // A transition that is merely continuing keeps its binding. Binding has to come before the
        // next state is advanced.
        if (startedFromLists || gotoStarted || memory.m_ResetPlayableGraph)
            UpdateBindState(stateMachine, input, output, memory.m_NextStateIndex, kNextSide);
        // A fixed transition measures its duration in seconds, any other in units of the current
        // state's duration.
        const bool fixed = memory.m_FixedTransition || activeWasFixed;
        float base = 0.0f;
        // Progress runs from 0 to 1. With a delta time of 0.1, speed 1 and a current duration of
        // 2, a relative transition of 0.25 gives a base of 0.05 and a step of 0.2; a fixed one of
        // 0.5 gives 0.1 and also 0.2. A transition just taken from the lists counts its overshoot
        // alone. If the current state stands still, its infinite duration makes the relative base
        // 0.
        if (!startedFromLists)
        {
            const float divisor = fixed ? 1.0f : (memory.m_CurrentStateDuration == 0.0f ? 1.0f : memory.m_CurrentStateDuration);
            base = input.m_DeltaTime * input.m_Speed / divisor;
        }
        // Converts the overshoot from normalized time to seconds for a fixed transition: 0.05 of a
        // state lasting 2 is 0.1.
        const float factor = fixed ? (std::isinf(memory.m_CurrentStateDuration) ? 1.0f : memory.m_CurrentStateDuration) : 1.0f;
        const float step = memory.m_TransitionDuration == 0.0f ? 1.0f : (base + overshoot * factor) / memory.m_TransitionDuration;
        // A step that is not finite counts as a whole transition, so NaN never enters the stored
        // progress.
        memory.m_TransitionTime += std::isfinite(step) ? step : 1.0f;
        // Must come before the blend loop, which reads the input weights this call sets on the
        // next side.
        UpdateAdvanceState(stateMachine, input, output, memory, workspace, kNextSide, gotoStarted && memory.m_InDynamicTransition);
        const StateConstant* next = GetState(stateMachine, memory.m_NextStateIndex);
        if (next != nullptr)
            output.m_IKOnFeet = output.m_IKOnFeet || next->m_IKOnFeet;
        // Clamped for blending; the completion test below uses the unclamped time.
        const float p = std::min(std::max(memory.m_TransitionTime, 0.0f), 1.0f);
        float* weights = memory.m_SynchronizedLayerAutoWeightArray.Get();
        for (std::uint32_t layer = 0; layer < layers; ++layer)
        {
            StateMachineMixer* mixer = UpdateMixer(output, layer);
            const bool hasCurrent = UpdateCurrentHasMotion(output, memory, current, layer) && !(mixer != nullptr && mixer->IsSourceEmpty());
            const bool hasNext = UpdateSideHasMotion(output, next, layer, kNextSide);
            float first = 1.0f - p, second = p;
            float automatic = weights != nullptr ? weights[layer] : 0.0f;
            // When one side has motion, the mixer shows it in full and the fade moves to the
            // layer's automatic weight. At p = 0.3 a layer with current motion alone gets mixer
            // weights 1 and 0 and an automatic weight of 0.7; with next motion alone it gets 0 and
            // 1 and 0.3. With motion on both sides the mixer gets 0.7 and 0.3 and the automatic
            // weight keeps its earlier value. With none it is 0.
            if (hasCurrent && !hasNext)
            {
                first = 1.0f;
                second = 0.0f;
                automatic = 1.0f - p;
            }
            else if (!hasCurrent && hasNext)
            {
                first = 0.0f;
                second = 1.0f;
                automatic = p;
            }
            else if (!hasCurrent && !hasNext)
                automatic = 0.0f;
            if (mixer != nullptr)
            {
                mixer->SetInputWeight(0, first);
                mixer->SetInputWeight(1, second);
            }
            if (weights != nullptr)
                weights[layer] = automatic;
        }
        // Completion shifts the states along: current is copied to exit first, then next to
        // current. Reversing the order would lose the state being left.
        if (memory.m_TransitionTime >= 1.0f)
        {
            output.m_TransitionCompleted = true;
            memory.m_ExitStatePreviousTime = memory.m_CurrentStatePreviousTime;
            memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
            memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
            memory.m_ExitStateSpeedModifier = memory.m_CurrentStateSpeedModifier;
            output.m_CurrentStateMessages = kStateMessageExitMoveIK;
            memory.m_InTransition = memory.m_InDynamicTransition = false;
            memory.m_TransitionTime = 0.0f;
            memory.m_TransitionIndex = memory.m_TransitionSourceStateIndex = -1;
            memory.m_TransitionOffset = 0.0f;
            memory.m_CurrentStateIndex = memory.m_NextStateIndex;
            memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
            memory.m_CurrentStateDuration = memory.m_NextStateDuration;
            memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
            // Left for the following update, which resets the wiring and ends the interrupted
            // state.
            memory.m_CleanAfterTransition = true;
        }
    }
} // namespace animation
} // namespace movara
