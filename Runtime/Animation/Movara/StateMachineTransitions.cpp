/*
 * Decides whether a state machine starts a transition and records it in the machine's memory.
 * SelectTransition takes the transition lists in priority order, SearchTransitionList tests each
 * from the front, and EvaluateTransition checks exit time, then conditions. The first transition
 * allowed to start has its triggers marked, its destination resolved through entry/exit nodes and
 * its timing stored. Marked triggers stay set in the values until ClearConsumedTriggers runs, so
 * conditions tested in between still see them. Resolving nodes may call behaviours, which can end
 * the graph; that is passed up as graphInvalid.
 */
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Movara/StateMachine.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <math.h>

namespace movara
{
namespace animation
{
namespace
{
    // Null when the layout has no parameter with this id; callers treat that as a failed condition
    // or lookup.
    const ValueConstant* TransitionParameter(const ValueArrayConstant* layout, std::uint32_t id)
    {
        const std::int32_t entry = FindValueIndex(layout, id);
        return entry >= 0 ? &layout->m_ValueArray[std::uint32_t(entry)] : nullptr;
    }

    // A logical AND over the list: an empty list holds, and a null entry fails the whole list. The
    // empty case gives an entry/exit node an unconditional way out, while EvaluateTransition
    // treats it separately for state transitions.
    bool TransitionConditionsHold(const OffsetPtr<OffsetPtr<TransitionConditionConstant> >& conditions, std::uint32_t count,
        const ValueArrayConstant* layout, const ValueArray& values)
    {
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const TransitionConditionConstant* condition = conditions[i].Get();
            if (condition == nullptr || !EvaluateCondition(*condition, layout, values))
                return false;
        }
        return true;
    }

    // The workspace holds a pointer to the buffer pointer, so either level may be null; a null
    // result means that consumed triggers are not recorded.
    std::uint8_t* TransitionConsumedTriggers(const StateMachineWorkspace& workspace)
    {
        return workspace.m_ConsumedTriggers != nullptr ? *workspace.m_ConsumedTriggers : nullptr;
    }

    // A machine without a behaviour player never counts as invalid.
    bool TransitionGraphInvalid(const StateMachineInput& input)
    {
        return input.m_BehaviourPlayer != nullptr && !input.m_BehaviourPlayer->IsValid();
    }

    // A duration, offset or exit time that is not a finite number is taken as 0.
    float TransitionFinite(float value) { return std::isfinite(value) ? value : 0.0f; }

    // The state an entry/exit destination leads to. Node chains that come back to a node they
    // passed never end: they are cut there and enter state 0 like a node without a way out.
    std::uint32_t ResolveTransitionDestination(const StateMachineConstant& stateMachine, const StateMachineInput& input, StateMachineMemory& memory,
        StateMachineWorkspace& workspace, std::uint32_t destination, std::uint32_t consumedTriggerCount)
    {
        const ValueArrayConstant* layout = workspace.m_ValuesConstant;
        // A chain without repeats passes each node at most once and then needs one more round to
        // return its state. With 2 nodes that is 3 rounds, so running out of rounds means that a
        // node came up twice.
        for (std::uint32_t step = 0; step <= stateMachine.m_SelectorStateConstantCount; ++step)
        {
            if (TransitionGraphInvalid(input) || destination == kStateMachineNoState)
                return 0;
            // Values below the base are state indices, and the rest are node indices with the base
            // added. A state index out of range falls back to 0.
            if (destination < kStateMachineNodeDestinationBase)
                return destination < stateMachine.m_StateConstantCount ? destination : 0;
            const std::uint32_t nodeIndex = destination - kStateMachineNodeDestinationBase;
            if (nodeIndex >= stateMachine.m_SelectorStateConstantCount || stateMachine.m_SelectorStateConstantArray.IsNull())
                return 0;
            const EntryExitNodeConstant* node = stateMachine.m_SelectorStateConstantArray[nodeIndex].Get();
            if (node == nullptr)
                return 0;
            // The bits are added to the type the caller has set, so a path through both kinds of
            // node keeps both.
            memory.m_TransitionType |= node->m_IsEntry ? kTransitionTypeEntryNode : kTransitionTypeExitNode;
            StateMachineBehaviourPlayer* player = input.m_BehaviourPlayer;
            // HasBehaviours is true only when there is a sender, so GetSender() can be
            // dereferenced here.
            if (player != nullptr && player->HasBehaviours() && !player->GetSender()->IsThreadSafe())
            {
                SendStateMachineMessage(*player, node->m_ID, std::int32_t(input.m_LayerIndex), node->m_IsEntry ? kStateMessageMachineEnter : kStateMessageMachineExit);
                // The callback may have ended the graph. The 0 is then no real destination, and
                // SearchTransitionList finds out by testing the graph again after the call.
                if (!player->IsValid())
                    return 0;
            }
            bool found = false;
            for (std::uint32_t i = 0; i < node->m_TransitionConstantCount && !node->m_TransitionConstantArray.IsNull(); ++i)
            {
                const EntryExitTransitionConstant* transition = node->m_TransitionConstantArray[i].Get();
                if (transition == nullptr || input.m_Values == nullptr ||
                    !TransitionConditionsHold(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount, layout, *input.m_Values))
                    continue;
                // Triggers tested by a node's transition are consumed as well, in addition to
                // those of the transition that led here.
                ConsumeTransitionTriggers(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount, layout,
                    TransitionConsumedTriggers(workspace), consumedTriggerCount);
                destination = transition->m_DestinationState;
                found = true;
                break;
            }
            if (!found)
                return 0;
        }
        ErrorString(FormatString("State machine: the entry/exit nodes lead back to a node already passed; state 0 is entered").c_str());
        return 0;
    }

    // An invalid graph is kept apart from a search that started nothing, because it must stop the
    // whole selection instead of moving on to the next list.
    enum TransitionSearch { kTransitionNotStarted, kTransitionStarted, kTransitionGraphInvalid };

    // Tests transitions [0, limit) of one list; the first that passes and may start starts.
    TransitionSearch SearchTransitionList(const StateMachineConstant& stateMachine, const StateMachineInput& input, StateMachineOutput& output,
        StateMachineMemory& memory, StateMachineWorkspace& workspace, const OffsetPtr<OffsetPtr<StateTransitionConstant> >& list,
        std::uint32_t limit, const TransitionTimeRecord& time, std::int32_t source, float& overshoot, std::uint32_t consumedTriggerCount)
    {
        const ValueArrayConstant* layout = workspace.m_ValuesConstant;
        for (std::uint32_t i = 0; i < limit && !list.IsNull(); ++i)
        {
            const StateTransitionConstant* transition = list[i].Get();
            if (transition == nullptr)
                continue;
            const TransitionTestResult result = EvaluateTransition(*transition, time, layout);
            // The last transition tested sets this, which is the started one when the search
            // succeeds.
            overshoot = result.m_ExitTimeOvershoot;
            if (!result.m_Passed)
                continue;
            // Applies only while no transition is running, and compares the destination as stored,
            // before any node is resolved.
            if (!transition->m_CanTransitionToSelf && !memory.m_InTransition && transition->m_DestinationState == memory.m_CurrentStateIndex)
                continue;
            ConsumeTransitionTriggers(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount, layout,
                TransitionConsumedTriggers(workspace), consumedTriggerCount);
            memory.m_InTransition = true;
            // Must be set before the destination is resolved, since the walk through the nodes
            // adds its bits to this value.
            memory.m_TransitionType = kTransitionTypeStarted;
            memory.m_NextStateIndex = ResolveTransitionDestination(stateMachine, input, memory, workspace, transition->m_DestinationState, consumedTriggerCount);
            // When a node message has ended the graph, the timing fields, the request and the
            // output are left unwritten.
            if (TransitionGraphInvalid(input))
                return kTransitionGraphInvalid;
            const float duration = TransitionFinite(transition->m_TransitionDuration);
            memory.m_TransitionIndex = std::int32_t(i);
            memory.m_TransitionSourceStateIndex = source;
            memory.m_TransitionTime = 0.0f;
            memory.m_TransitionDuration = duration < 0.0f ? 0.0f : duration;
            memory.m_TransitionOffset = TransitionFinite(transition->m_TransitionOffset);
            // With an exit time the transition counts from that point and not from the time at
            // which the crossing was noticed: exit time 0.75 found at time 0.8 stores 0.75.
            memory.m_TransitionStartTime = transition->m_HasExitTime ? TransitionFinite(transition->m_ExitTime) : time.m_Time;
            memory.m_ActiveGotoState = true;
            memory.m_FixedTransition = transition->m_HasFixedDuration;
            if (GotoStateRequest* request = input.m_GotoStateRequest)
            {
                request->m_StateID = 0;
                request->m_NormalizedTime = memory.m_TransitionOffset;
                // The overshoot is a fraction of the current state, so it is scaled by that
                // state's duration: 0.05 past the exit time in a state of duration 2 gives 0.1. An
                // infinite duration gives 0.
                request->m_TimeOffset = std::isinf(memory.m_CurrentStateDuration) ? 0.0f : TransitionFinite(overshoot * memory.m_CurrentStateDuration);
            }
            output.m_NextStateMessages = kStateMessageEnterMoveIK;
            return kTransitionStarted;
        }
        return kTransitionNotStarted;
    }

    // A state that is not found gives null and a count of 0, and SelectTransition then skips the
    // list.
    const OffsetPtr<OffsetPtr<StateTransitionConstant> >* StateTransitionList(const StateMachineConstant& stateMachine, std::uint32_t stateIndex,
        std::uint32_t& count)
    {
        const StateConstant* state = GetState(stateMachine, stateIndex);
        count = state != nullptr ? state->m_TransitionConstantCount : 0;
        return state != nullptr ? &state->m_TransitionConstantArray : nullptr;
    }
} // namespace

    // On false, value is left untouched, so a default set by the caller survives. values is tested
    // first because the later checks read its counts.
    bool FindFloatParameter(const ValueArrayConstant* layout, const ValueArray* values, std::uint32_t id, float& value)
    {
        const ValueConstant* parameter = values != nullptr ? TransitionParameter(layout, id) : nullptr;
        if (parameter == nullptr || parameter->m_Type != kFloatType || parameter->m_Index >= values->m_FloatCount || values->m_FloatValues.IsNull())
            return false;
        value = values->m_FloatValues[parameter->m_Index];
        return true;
    }

    // Accepts triggers as well as bools, since both are stored in m_BoolValues. As with floats,
    // value is left untouched on false.
    bool FindBoolParameter(const ValueArrayConstant* layout, const ValueArray* values, std::uint32_t id, bool& value)
    {
        const ValueConstant* parameter = values != nullptr ? TransitionParameter(layout, id) : nullptr;
        if (parameter == nullptr || (parameter->m_Type != kBoolType && parameter->m_Type != kTriggerType) || parameter->m_Index >= values->m_BoolCount ||
            values->m_BoolValues.IsNull())
            return false;
        value = values->m_BoolValues[parameter->m_Index];
        return true;
    }

    bool EvaluateCondition(const TransitionConditionConstant& condition, const ValueArrayConstant* layout, const ValueArray& values)
    {
        const std::uint32_t mode = condition.m_ConditionMode;
        // An unknown mode fails here, before the parameter is looked up; which of the known modes
        // apply then depends on the parameter's type.
        if (mode != kConditionModeIf && mode != kConditionModeIfNot && mode != kConditionModeGreater && mode != kConditionModeLess &&
            mode != kConditionModeEquals && mode != kConditionModeNotEqual)
            return false;
        const ValueConstant* parameter = TransitionParameter(layout, condition.m_EventID);
        if (parameter == nullptr)
            return false;
        const float threshold = condition.m_EventThreshold;
        switch (parameter->m_Type)
        {
            case kIntType:
            {
                if (parameter->m_Index >= values.m_IntCount || values.m_IntValues.IsNull())
                    return false;
                // Integers are compared as floats, so with Greater and a threshold of 2.5 the
                // value 3 passes and 2 does not. If and IfNot fail for integers.
                const float value = float(values.m_IntValues[parameter->m_Index]);
                switch (mode)
                {
                    case kConditionModeEquals: return value == threshold;
                    case kConditionModeNotEqual: return value != threshold;
                    case kConditionModeGreater: return value > threshold;
                    case kConditionModeLess: return value < threshold;
                    default: return false;
                }
            }
            case kBoolType:
            case kTriggerType:
            {
                if (parameter->m_Index >= values.m_BoolCount || values.m_BoolValues.IsNull())
                    return false;
                const bool value = values.m_BoolValues[parameter->m_Index];
                if (mode == kConditionModeIf)
                    return value;
                // IfNot works on bools only. A trigger can be tested for being set, and any other
                // mode on it fails whatever its value.
                return parameter->m_Type == kBoolType && mode == kConditionModeIfNot && !value;
            }
            case kFloatType:
            {
                if (parameter->m_Index >= values.m_FloatCount || values.m_FloatValues.IsNull())
                    return false;
                const float value = values.m_FloatValues[parameter->m_Index];
                if (mode == kConditionModeGreater)
                    return value > threshold;
                if (mode == kConditionModeLess)
                    return value < threshold;
                // Floats support only Greater and Less; the equality modes fail.
                return false;
            }
            default:
                return false;
        }
    }

    // Tells whether playback crossed exitTime between previousTime and time, and by how much. The
    // interval excludes previousTime and includes time, so a step that lands exactly on the exit
    // time passes and the next one, which starts there, does not pass it again. A negative speed
    // modifier mirrors the comparison, and the overshoot is then zero or negative. overshoot is
    // left alone when nothing was crossed.
    bool EvaluateExitTime(float exitTime, float previousTime, float time, float speedModifier, float& overshoot)
    {
        const bool forward = speedModifier >= 0.0f;
        // Above 1 the exit time is compared with the unwrapped time, so it names one point of the
        // playback: 2.5 is the middle of the third loop.
        if (exitTime > 1.0f)
        {
            const bool passed = forward ? (previousTime < exitTime && exitTime <= time) : (time <= exitTime && exitTime < previousTime);
            if (passed)
                overshoot = time - exitTime;
            return passed;
        }
        // Up to 1 the exit time can be passed in later loops too, so whole loops are taken off. If
        // the two times lie in different loops, both bases are tried. For exit time 0.1, previous
        // time 0.95 and time 1.2, base 0 compares 0.95 and 1.2 and fails, while base 1 compares
        // -0.05 and 0.2 and passes with an overshoot of 0.1.
        float previousBase = 0.0f, currentBase = 0.0f;
        ::modff(previousTime, &previousBase);
        ::modff(time, &currentBase);
        const float bases[2] = { previousBase, currentBase };
        const int tries = currentBase != previousBase ? 2 : 1;
        for (int b = 0; b < tries; ++b)
        {
            const float p = previousTime - bases[b], t = time - bases[b];
            const bool passed = forward ? (p < exitTime && exitTime <= t) : (t <= exitTime && exitTime < p);
            if (passed)
            {
                overshoot = t - exitTime;
                return true;
            }
        }
        return false;
    }

    TransitionTestResult EvaluateTransition(const StateTransitionConstant& transition, const TransitionTimeRecord& time, const ValueArrayConstant* layout)
    {
        TransitionTestResult result;
        // A transition with neither conditions nor an exit time never passes. With an exit time
        // this value is replaced below, so conditions are then optional.
        result.m_Passed = transition.m_ConditionConstantCount != 0;
        if (transition.m_HasExitTime)
        {
            result.m_Passed = EvaluateExitTime(transition.m_ExitTime, time.m_PreviousTime, time.m_Time, time.m_SpeedModifier, result.m_ExitTimeOvershoot);
            if (!result.m_Passed)
                return result;
        }
        if (time.m_Values == nullptr)
        {
            // Conditions cannot be tested without values, so only a transition with a crossed exit
            // time and no conditions passes here.
            result.m_Passed = result.m_Passed && transition.m_ConditionConstantCount == 0;
            return result;
        }
        if (result.m_Passed)
            result.m_Passed = TransitionConditionsHold(transition.m_ConditionConstantArray, transition.m_ConditionConstantCount, layout, *time.m_Values);
        return result;
    }

    // Marks the triggers among conditions that have just held. Only If conditions on trigger
    // parameters count, so bools keep their value. The buffer is indexed by the parameter's
    // m_Index, the same index it has in m_BoolValues, and ClearConsumedTriggers relies on that.
    void ConsumeTransitionTriggers(TransitionConditionConstant const* const* conditions, std::uint32_t count, const ValueArrayConstant* layout,
        std::uint8_t* consumedTriggers, std::uint32_t consumedTriggerCount)
    {
        if (consumedTriggers == nullptr || conditions == nullptr)
            return;
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const TransitionConditionConstant* condition = conditions[i];
            if (condition == nullptr || condition->m_ConditionMode != kConditionModeIf)
                continue;
            const ValueConstant* parameter = TransitionParameter(layout, condition->m_EventID);
            if (parameter != nullptr && parameter->m_Type == kTriggerType && parameter->m_Index < consumedTriggerCount)
                consumedTriggers[parameter->m_Index] = 1;
        }
    }

    // Hands the conditions one at a time to the overload above, because the entries are offset
    // pointers and do not form an array of plain pointers.
    void ConsumeTransitionTriggers(const OffsetPtr<OffsetPtr<TransitionConditionConstant> >& conditions, std::uint32_t count,
        const ValueArrayConstant* layout, std::uint8_t* consumedTriggers, std::uint32_t consumedTriggerCount)
    {
        if (consumedTriggers == nullptr || conditions.IsNull())
            return;
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const TransitionConditionConstant* condition = conditions[i].Get();
            ConsumeTransitionTriggers(&condition, 1, layout, consumedTriggers, consumedTriggerCount);
        }
    }

    void ClearConsumedTriggers(const ValueArrayConstant* layout, ValueArray& values, std::uint8_t* consumedTriggers, std::uint32_t consumedTriggerCount)
    {
        if (consumedTriggers == nullptr || layout == nullptr)
            return;
        for (std::uint32_t i = 0; i < layout->m_Count && !layout->m_ValueArray.IsNull(); ++i)
        {
            const ValueConstant& parameter = layout->m_ValueArray[i];
            if (parameter.m_Type != kTriggerType || parameter.m_Index >= consumedTriggerCount || consumedTriggers[parameter.m_Index] == 0)
                continue;
            // The mark buffer and the bool values have separate sizes, so the index is checked
            // against each of them.
            if (parameter.m_Index < values.m_BoolCount && !values.m_BoolValues.IsNull())
                values.m_BoolValues[parameter.m_Index] = false;
        }
        // The marks are reset only after the loop that reads them. With a null layout the function
        // has returned earlier and the marks are kept.
        for (std::uint32_t i = 0; i < consumedTriggerCount; ++i)
            consumedTriggers[i] = 0;
    }

    // Returns true when a transition was started. When it returns false with graphInvalid set, a
    // transition had been chosen but a callback ended the graph while its destination was being
    // resolved, so memory is already partly changed.
    bool SelectTransition(const StateMachineConstant& stateMachine, const StateMachineInput& input, StateMachineOutput& output,
        StateMachineMemory& memory, StateMachineWorkspace& workspace, float currentTime, float currentPreviousTime, bool wasInTransition,
        float& overshoot, bool& graphInvalid)
    {
        graphInvalid = false;
        overshoot = 0.0f;
        const std::uint32_t consumedTriggerCount = workspace.m_ConsumedTriggers != nullptr ? workspace.m_ConsumedTriggerCount : 0;
        const StateTransitionConstant* active = memory.m_InTransition ? GetActiveTransition(stateMachine, memory) : nullptr;
        std::uint32_t listCount = 2;
        std::uint32_t source = kInterruptionSourceSource;
        if (memory.m_InTransition && active != nullptr)
        {
            // Number of lists to try for each interruption source, with the any-state list counted
            // first. A count of 0, which a source of 5 or more also gets, means that the running
            // transition cannot be interrupted, not even from any state.
            static const std::uint32_t kListCounts[5] = { 0, 2, 2, 3, 3 };
            source = active->m_InterruptionSource;
            listCount = source < 5 ? kListCounts[source] : 0;
        }
        std::uint32_t position = 0xFFFFFFFFu;
        std::uint32_t kind = 0;
        const bool ordered = wasInTransition && active != nullptr && active->m_OrderedInterruption;
        if (ordered)
        {
            // kind tells where the running transition came from: 0 the any-state list, 1 the
            // current state, 2 another state. position is the place of that list in the search
            // order below. If no case matches, position keeps its maximum value and cuts nothing
            // off.
            kind = memory.m_TransitionSourceStateIndex == -1 ? 0 : (std::uint32_t(memory.m_TransitionSourceStateIndex) == memory.m_CurrentStateIndex ? 1 : 2);
            if (kind == 0)
                position = 0;
            else if ((source == kInterruptionSourceSource && kind == 1) || (source == kInterruptionSourceDestination && kind == 2) ||
                     (source == kInterruptionSourceSourceThenDestination && kind == 1) || (source == kInterruptionSourceDestinationThenSource && kind == 2))
                position = 1;
            else if ((source == kInterruptionSourceSourceThenDestination && kind == 2) || (source == kInterruptionSourceDestinationThenSource && kind == 1))
                position = 2;
        }
        const TransitionTimeRecord currentRecord{ input.m_Values, currentTime, currentPreviousTime, memory.m_CurrentStateSpeedModifier };
        for (std::uint32_t k = 0; k < listCount; ++k)
        {
            // With ordered interruption, lists that come after the running transition's own list
            // have lower priority and may not interrupt it.
            if (ordered && k > position)
                break;
            bool nextList = false;
            // List 0 is the any-state list; this tells whether list 1 or 2 belongs to the next
            // state. With source then destination that is list 2, and with destination then source
            // it is list 1.
            if (k >= 1 && memory.m_InTransition && active != nullptr)
                nextList = source == kInterruptionSourceDestination || (source == kInterruptionSourceSourceThenDestination && k == 2) ||
                    (source == kInterruptionSourceDestinationThenSource && k == 1);
            const OffsetPtr<OffsetPtr<StateTransitionConstant> >* list = nullptr;
            std::uint32_t count = 0;
            std::int32_t listSource = -1;
            TransitionTimeRecord record = currentRecord;
            if (k == 0)
            {
                list = &stateMachine.m_AnyStateTransitionConstantArray;
                count = stateMachine.m_AnyStateTransitionConstantCount;
            }
            else if (nextList)
            {
                list = StateTransitionList(stateMachine, memory.m_NextStateIndex, count);
                listSource = std::int32_t(memory.m_NextStateIndex);
                // The next state is tested over a window one step long that ends at its stored
                // previous time: delta time 0.1, speed 1 and duration 2 give a step of 0.05, so a
                // stored 0.5 is tested from 0.45 to 0.5. A step that is not finite, as with a
                // duration of 0, becomes 0, and no exit time can pass in the empty window.
                const float step = input.m_DeltaTime * input.m_Speed / memory.m_NextStateDuration;
                record = TransitionTimeRecord{ input.m_Values, memory.m_NextStatePreviousTime,
                    memory.m_NextStatePreviousTime - (std::isfinite(step) ? step : 0.0f), memory.m_NextStateSpeedModifier };
            }
            else
            {
                list = StateTransitionList(stateMachine, memory.m_CurrentStateIndex, count);
                listSource = std::int32_t(memory.m_CurrentStateIndex);
            }
            if (list == nullptr)
                continue;
            // Within its own list, only transitions placed before the running one may interrupt
            // it: index 3 leaves 0 to 2 to be tested, and index 0 leaves none. For kind 2 the list
            // is searched in full.
            if (ordered && k == position && kind != 2 && memory.m_TransitionIndex >= 0)
                count = std::min(count, std::uint32_t(memory.m_TransitionIndex));
            const TransitionSearch search = SearchTransitionList(stateMachine, input, output, memory, workspace, *list, count, record, listSource,
                overshoot, consumedTriggerCount);
            // Stops at once without trying the remaining lists, since the graph they would be
            // tested for is no longer usable.
            if (search == kTransitionGraphInvalid)
            {
                graphInvalid = true;
                return false;
            }
            if (search == kTransitionStarted)
                return true;
        }
        return false;
    }
} // namespace animation
} // namespace movara
