/*
 * Builds, checks, looks up and frees the constant records and runtime buffers of state machines
 * and controllers. Constants are assembled from the leaves up: conditions, transitions, blend
 * trees, states, then the machine; a parent stores pointers to its children and, entry/exit nodes
 * and the single-clip controller aside, its destroy function leaves the children to the caller.
 * Controller memory and workspaces are sized from a finished, validated controller and own what
 * they allocate. Creators return null on failure after freeing their own allocations. The Transfer
 * functions hand a memory image to the blob writer and sizer.
 */
#include "Runtime/Animation/Movara/StateMachine.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace movara
{
namespace animation
{
    // The figure adds up as 16 bytes for the layer count and weight array, 24 four-byte fields and
    // 7 one-byte flags: 16 + 96 + 7 = 119. A field added to the struct changes this image, so the
    // assert and Transfer have to be updated with it.
    static_assert(sizeof(StateMachineMemory) == 120, "a state machine memory image is 119 bytes rounded to 120");
    static_assert(offsetof(StateMachineMemory, m_CurrentStateIndex) == 16, "the packed fields follow the weight array");
    // With eight-byte alignment, two count and array pairs take 32 bytes, the value pointer 8 and
    // the two flags 2, which makes 42 and rounds up to 48.
    static_assert(sizeof(ControllerMemory) == 48, "controller memory image");

namespace
{
    // Constructs one T in allocator memory, or returns null when the allocation fails.
    // StateMachineFree later releases the block without running a destructor, so T must not depend
    // on its destructor to release anything.
    template<class T>
    T* StateMachineNew(memory::RuntimeBaseAllocator& allocator)
    {
        // Alignment is raised to at least 4, so a type with byte alignment still starts on a
        // four-byte boundary.
        void* block = allocator.Allocate(sizeof(T), alignof(T) < 4 ? 4 : alignof(T));
        return block != nullptr ? new(block) T() : nullptr;
    }

    // Allocates and constructs count elements. Null is an ordinary result for a count of 0, so
    // callers must test failed and not the pointer. The flag is set on failure and left alone on
    // success, which lets one flag collect the outcome of several calls in a row.
    template<class T>
    T* StateMachineNewArray(std::uint32_t count, memory::RuntimeBaseAllocator& allocator, bool& failed)
    {
        if (count == 0)
            return nullptr;
        // The size is computed in 64 bits. For example, 0x40000000 elements of 8 bytes need
        // 0x200000000 bytes, which would wrap to 0 in 32 bits.
        void* block = allocator.Allocate(std::uint64_t(sizeof(T)) * count, alignof(T) < 4 ? 4 : alignof(T));
        if (block == nullptr)
        {
            failed = true;
            return nullptr;
        }
        T* array = static_cast<T*>(block);
        // The empty parentheses value-initialize each element, so floats and bytes start at 0 and
        // raw pointers at null. The cleanup of half-built workspaces depends on those nulls.
        for (std::uint32_t i = 0; i < count; ++i)
            new(&array[i]) T();
        return array;
    }

    // Releases the block alone. Whatever the object points to must be freed before this call,
    // because the pointers are gone afterwards.
    void StateMachineFree(void* pointer, memory::RuntimeBaseAllocator& allocator)
    {
        if (pointer != nullptr)
            allocator.Deallocate(pointer);
    }

    // An offset-pointer array holding the given pointers (null entries stay null).
    template<class T>
    bool StateMachineLinkArray(OffsetPtr<OffsetPtr<T> >& field, T* const* items, std::uint32_t count, memory::RuntimeBaseAllocator& allocator)
    {
        bool failed = false;
        OffsetPtr<T>* array = StateMachineNewArray<OffsetPtr<T> >(count, allocator, failed);
        // The field is left as it was on failure, so the owner's destroy function can still run
        // over it.
        if (failed)
            return false;
        // The items are referenced, not copied, and must outlive the array. A null item is not
        // reported here; IsStateMachineConstantValid rejects it later for the arrays of a state
        // machine.
        for (std::uint32_t i = 0; i < count; ++i)
            array[i].Set(items != nullptr ? items[i] : nullptr);
        // With a count of 0 the field becomes null, and that still counts as success.
        field.Set(array);
        return true;
    }

    // One entry of the memory's state machine pointer array, as the blob writer walks it.
    struct StateMachineMemoryLink
    {
        // Offset pointers are laid out on eight-byte boundaries in the blob.
        static constexpr size_t kBlobAlignment = 8;
        OffsetPtr<StateMachineMemory> m_Memory;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The target is passed as an array of one element, or of none when the pointer is
            // null, so a null entry in the machine array writes no data.
            transfer.TransferOffsetArray(m_Memory.Get(), m_Memory.IsNull() ? 0u : 1u, "data");
        }
    };
    // ControllerMemory::Transfer reinterprets the array of offset pointers as an array of links.
    // Another member in the link would make that walk step by the wrong stride.
    static_assert(sizeof(StateMachineMemoryLink) == sizeof(OffsetPtr<StateMachineMemory>), "a link is one offset pointer");

    // Decodes a destination number. Values below kStateMachineNodeDestinationBase are state
    // indices, values from the base upward are entry/exit node indices, and kStateMachineNoState
    // is accepted as no destination. With 3 nodes, base + 2 passes and base + 3 fails.
    bool StateMachineDestinationValid(std::uint32_t destination, std::uint32_t stateCount, std::uint32_t nodeCount)
    {
        if (destination == kStateMachineNoState)
            return true;
        if (destination < kStateMachineNodeDestinationBase)
            return destination < stateCount;
        // The subtraction cannot wrap, since smaller values have returned above.
        return destination - kStateMachineNodeDestinationBase < nodeCount;
    }

    // Checks that the condition records are present, not what they contain: modes, parameter IDs
    // and thresholds pass unexamined. A count of 0 is valid with or without an array.
    bool StateMachineConditionsValid(const OffsetPtr<OffsetPtr<TransitionConditionConstant> >& conditions, std::uint32_t count)
    {
        if (count != 0 && conditions.IsNull())
            return false;
        for (std::uint32_t i = 0; i < count; ++i)
            if (conditions[i].IsNull())
                return false;
        return true;
    }

    // Checks one state or any-state transition and logs the first problem found. The where, owner
    // and index arguments serve the message alone; the any-state list passes 0 as owner.
    // Entry/exit transitions are a different record type and get their own checks in
    // IsStateMachineConstantValid.
    bool StateMachineTransitionValid(const StateTransitionConstant* transition, std::uint32_t stateCount, std::uint32_t nodeCount, const char* where,
        std::uint32_t owner, std::uint32_t index)
    {
        if (transition == nullptr)
        {
            ErrorString(FormatString("State machine: transition %u of %s %u is missing", index, where, owner).c_str());
            return false;
        }
        if (!StateMachineConditionsValid(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount))
        {
            ErrorString(FormatString("State machine: a condition of transition %u of %s %u is missing", index, where, owner).c_str());
            return false;
        }
        if (!StateMachineDestinationValid(transition->m_DestinationState, stateCount, nodeCount))
        {
            ErrorString(FormatString("State machine: transition %u of %s %u leads to %u, which is neither one of %u states nor one of %u entry/exit nodes",
                index, where, owner, transition->m_DestinationState, stateCount, nodeCount).c_str());
            return false;
        }
        return true;
    }

    // Destroys the per-layer blend tree objects but not the three pointer arrays, which the caller
    // frees afterwards. Each array may be null on its own, as happens when a workspace ran out of
    // memory while the arrays were being allocated.
    void StateMachineFreeTrees(BlendTreeInput** inputs, BlendTreeOutput** outputs, BlendTreeWorkspace** workspaces, std::uint32_t count,
        memory::RuntimeBaseAllocator& allocator)
    {
        for (std::uint32_t i = 0; i < count; ++i)
        {
            if (inputs != nullptr)
                DestroyBlendTreeInput(inputs[i], allocator);
            if (outputs != nullptr)
                DestroyBlendTreeOutput(outputs[i], allocator);
            if (workspaces != nullptr)
                DestroyBlendTreeWorkspace(workspaces[i], allocator);
        }
    }

    // Finds the node count of the largest blend tree in the machine, used to size evaluation
    // buffers. A machine without states or trees gives 0, and the null tests let it run over a
    // machine with absent arrays.
    std::uint32_t StateMachineMaxNodeCount(const StateMachineConstant& stateMachine)
    {
        std::uint32_t largest = 0;
        for (std::uint32_t s = 0; s < stateMachine.m_StateConstantCount && !stateMachine.m_StateConstantArray.IsNull(); ++s)
        {
            const StateConstant* state = stateMachine.m_StateConstantArray[s].Get();
            if (state == nullptr || state->m_BlendTreeConstantArray.IsNull())
                continue;
            for (std::uint32_t t = 0; t < state->m_BlendTreeConstantCount; ++t)
                largest = std::max(largest, BlendTreeNodeCount(state->m_BlendTreeConstantArray[t].Get()));
        }
        return largest;
    }
} // namespace

    // Walks the memory image field by field for the blob writer and sizer. The layer count goes
    // ahead of the weight array because it also gives the array's length.
    template<class TransferFunction>
    void StateMachineMemory::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_SynchronizedLayerCount);
        transfer.TransferOffsetArray(m_SynchronizedLayerAutoWeightArray.Get(), m_SynchronizedLayerCount, "m_SynchronizedLayerAutoWeightArray");
        TRANSFER(m_CurrentStateIndex);
        TRANSFER(m_NextStateIndex);
        TRANSFER(m_ExitStateIndex);
        TRANSFER(m_InterruptedStateIndex);
        TRANSFER(m_TransitionIndex);
        TRANSFER(m_TransitionSourceStateIndex);
        TRANSFER(m_TransitionType);
        TRANSFER(m_CurrentStatePreviousTime);
        TRANSFER(m_NextStatePreviousTime);
        TRANSFER(m_InterruptedStatePreviousTime);
        TRANSFER(m_ExitStatePreviousTime);
        TRANSFER(m_CurrentStateDuration);
        TRANSFER(m_NextStateDuration);
        TRANSFER(m_NextStateBaseDuration);
        TRANSFER(m_ExitStateDuration);
        TRANSFER(m_InterruptedStateDuration);
        TRANSFER(m_CurrentStateSpeedModifier);
        TRANSFER(m_NextStateSpeedModifier);
        TRANSFER(m_ExitStateSpeedModifier);
        TRANSFER(m_InterruptedStateSpeedModifier);
        TRANSFER(m_TransitionStartTime);
        TRANSFER(m_TransitionTime);
        TRANSFER(m_TransitionDuration);
        TRANSFER(m_TransitionOffset);
        TRANSFER(m_InInterruptedTransition);
        TRANSFER(m_InTransition);
        TRANSFER(m_InDynamicTransition);
        TRANSFER(m_ActiveGotoState);
        TRANSFER(m_FixedTransition);
        TRANSFER(m_CleanAfterTransition);
        TRANSFER(m_ResetPlayableGraph);
    }
    // The template body lives in this source file, so it is instantiated here for the two blob
    // passes. Using another transfer type from elsewhere needs a further line here, or linking
    // fails.
    template void StateMachineMemory::Transfer(BlobWrite&);
    template void StateMachineMemory::Transfer(BlobSize&);

    template<class TransferFunction>
    void ControllerMemory::Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_StateMachineCount);
        // The links give the writer a Transfer to call for each machine, through which it follows
        // the pointer into the separately allocated StateMachineMemory.
        transfer.TransferOffsetArray(reinterpret_cast<StateMachineMemoryLink*>(m_StateMachineMemory.Get()), m_StateMachineCount, "m_StateMachineMemory");
        TRANSFER(m_LayerCount);
        transfer.TransferOffsetArray(m_LayerWeights.Get(), m_LayerCount, "m_LayerWeights");
        // The value array is one optional object and not a list, hence a count of 1 or 0.
        transfer.TransferOffsetArray(m_Values.Get(), m_Values.IsNull() ? 0u : 1u, "m_Values");
        TRANSFER(m_FirstEval);
        TRANSFER(m_InPlayback);
    }
    template void ControllerMemory::Transfer(BlobWrite&);
    template void ControllerMemory::Transfer(BlobSize&);

    // Builds a state from transitions and one blend tree pointer per synchronized layer, where
    // null means the layer has no tree. The trees are packed into a dense array and an index array
    // maps layers to it. Transitions and trees are referenced, so the caller keeps ownership and
    // must keep them alive as long as the state.
    StateConstant* CreateStateConstant(StateTransitionConstant* const* transitions, std::uint32_t transitionCount, std::uint32_t speedParamID,
        bool ikOnFeet, bool writeDefaultValues, bool mirror, std::uint32_t mirrorParamID, std::uint32_t cycleOffsetParamID, float speed,
        float cycleOffset, std::uint32_t timeParamID, BlendTreeConstant* const* blendTrees, std::uint32_t blendTreeCount, std::uint32_t nameID,
        std::uint32_t pathID, std::uint32_t fullPathID, std::uint32_t tagID, bool loop, memory::RuntimeBaseAllocator& allocator)
    {
        StateConstant* state = StateMachineNew<StateConstant>(allocator);
        if (state == nullptr)
        {
            ErrorString("Out of memory creating a state constant");
            return nullptr;
        }
        // Counting the trees first lets the dense array be allocated at its exact length.
        std::uint32_t present = 0;
        for (std::uint32_t i = 0; i < blendTreeCount && blendTrees != nullptr; ++i)
            present += blendTrees[i] != nullptr ? 1 : 0;
        // This call assigns the flag and the next two can only raise it, so an earlier failure is
        // not lost. All three results are then tested together.
        bool failed = !StateMachineLinkArray(state->m_TransitionConstantArray, transitions, transitionCount, allocator);
        std::int32_t* indices = StateMachineNewArray<std::int32_t>(blendTreeCount, allocator, failed);
        OffsetPtr<BlendTreeConstant>* trees = StateMachineNewArray<OffsetPtr<BlendTreeConstant> >(present, allocator, failed);
        if (failed)
        {
            // These two arrays are not attached to the state yet, so DestroyStateConstant would
            // not find them. The transition array is attached already and goes with the state.
            StateMachineFree(indices, allocator);
            StateMachineFree(trees, allocator);
            DestroyStateConstant(state, allocator);
            ErrorString("Out of memory creating a state constant");
            return nullptr;
        }
        std::int32_t next = 0;
        for (std::uint32_t i = 0; i < blendTreeCount; ++i)
        {
            BlendTreeConstant* tree = blendTrees != nullptr ? blendTrees[i] : nullptr;
            // For the trees A, null, B the indices become 0, -1, 1 and the dense array holds A, B.
            // GetStateBlendTree reads this mapping back.
            indices[i] = tree != nullptr ? next : -1;
            if (tree != nullptr)
                trees[next++].Set(tree);
        }
        state->m_TransitionConstantCount = transitionCount;
        // The index count is the number of layers, empty ones included, and must equal the
        // machine's m_SynchronizedLayerCount to pass validation. The tree count below it covers
        // just the trees that are present.
        state->m_BlendTreeConstantIndexCount = blendTreeCount;
        state->m_BlendTreeConstantIndexArray.Set(indices);
        state->m_BlendTreeConstantCount = present;
        state->m_BlendTreeConstantArray.Set(trees);
        state->m_NameID = nameID;
        state->m_PathID = pathID;
        state->m_FullPathID = fullPathID;
        state->m_TagID = tagID;
        state->m_SpeedParamID = speedParamID;
        state->m_MirrorParamID = mirrorParamID;
        state->m_CycleOffsetParamID = cycleOffsetParamID;
        state->m_TimeParamID = timeParamID;
        state->m_Speed = speed;
        state->m_CycleOffset = cycleOffset;
        state->m_IKOnFeet = ikOnFeet;
        state->m_WriteDefaultValues = writeDefaultValues;
        state->m_Loop = loop;
        state->m_Mirror = mirror;
        return state;
    }

    // Frees the state and its three arrays. The transitions and blend trees they pointed to stay
    // allocated, so a caller that reaches those through the state has to free them first, as
    // DestroySingleClipController does with the trees.
    void DestroyStateConstant(StateConstant* state, memory::RuntimeBaseAllocator& allocator)
    {
        if (state == nullptr)
            return;
        StateMachineFree(state->m_TransitionConstantArray.Get(), allocator);
        StateMachineFree(state->m_BlendTreeConstantIndexArray.Get(), allocator);
        StateMachineFree(state->m_BlendTreeConstantArray.Get(), allocator);
        StateMachineFree(state, allocator);
    }

    // Links states, any-state transitions and entry/exit nodes into a machine. Their order
    // matters: a state's position is the index that destinations and defaultState use, and a
    // node's position is its offset from kStateMachineNodeDestinationBase. Nothing is checked
    // here; IsStateMachineConstantValid does that on the finished machine.
    StateMachineConstant* CreateStateMachineConstant(StateConstant* const* states, std::uint32_t stateCount, std::uint32_t defaultState,
        StateTransitionConstant* const* anyStateTransitions, std::uint32_t anyStateTransitionCount, EntryExitNodeConstant* const* nodes,
        std::uint32_t nodeCount, std::uint32_t synchronizedLayerCount, memory::RuntimeBaseAllocator& allocator)
    {
        StateMachineConstant* machine = StateMachineNew<StateMachineConstant>(allocator);
        if (machine == nullptr || !StateMachineLinkArray(machine->m_StateConstantArray, states, stateCount, allocator) ||
            !StateMachineLinkArray(machine->m_AnyStateTransitionConstantArray, anyStateTransitions, anyStateTransitionCount, allocator) ||
            !StateMachineLinkArray(machine->m_SelectorStateConstantArray, nodes, nodeCount, allocator))
        {
            // The condition above stops at the first array that fails. The arrays linked before it
            // are attached to the machine and the rest are null, so the ordinary destroy function
            // cleans up every case, including a null machine.
            DestroyStateMachineConstant(machine, allocator);
            ErrorString("Out of memory creating a state machine constant");
            return nullptr;
        }
        machine->m_StateConstantCount = stateCount;
        machine->m_AnyStateTransitionConstantCount = anyStateTransitionCount;
        machine->m_SelectorStateConstantCount = nodeCount;
        machine->m_DefaultState = defaultState;
        machine->m_SynchronizedLayerCount = synchronizedLayerCount;
        return machine;
    }

    // Frees the machine record and its three pointer arrays. States, any-state transitions and
    // nodes are left to whoever created them.
    void DestroyStateMachineConstant(StateMachineConstant* stateMachine, memory::RuntimeBaseAllocator& allocator)
    {
        if (stateMachine == nullptr)
            return;
        StateMachineFree(stateMachine->m_StateConstantArray.Get(), allocator);
        StateMachineFree(stateMachine->m_AnyStateTransitionConstantArray.Get(), allocator);
        StateMachineFree(stateMachine->m_SelectorStateConstantArray.Get(), allocator);
        StateMachineFree(stateMachine, allocator);
    }

    // Returns null without logging when memory runs out. If that null is passed on to a
    // transition, it is stored as it is and validation reports the condition as missing.
    TransitionConditionConstant* CreateTransitionConditionConstant(std::uint32_t mode, std::uint32_t parameterID, float threshold,
        memory::RuntimeBaseAllocator& allocator)
    {
        TransitionConditionConstant* condition = StateMachineNew<TransitionConditionConstant>(allocator);
        if (condition != nullptr)
        {
            condition->m_ConditionMode = mode;
            condition->m_EventID = parameterID;
            condition->m_EventThreshold = threshold;
        }
        return condition;
    }

    // Builds a transition that refers to the caller's conditions. The destination uses the coding
    // that StateMachineDestinationValid decodes, and it can't be checked here because the numbers
    // of states and nodes are not known yet.
    StateTransitionConstant* CreateStateTransitionConstant(TransitionConditionConstant* const* conditions, std::uint32_t conditionCount,
        std::uint32_t destination, float duration, float offset, float exitTime, bool hasExitTime, bool fixedDuration,
        std::uint32_t interruptionSource, bool orderedInterruption, bool canTransitionToSelf, memory::RuntimeBaseAllocator& allocator)
    {
        StateTransitionConstant* transition = StateMachineNew<StateTransitionConstant>(allocator);
        if (transition == nullptr || !StateMachineLinkArray(transition->m_ConditionConstantArray, conditions, conditionCount, allocator))
        {
            // Linking the conditions is the last allocation, so when it fails there is no array to
            // release, just the record itself.
            StateMachineFree(transition, allocator);
            ErrorString("Out of memory creating a transition constant");
            return nullptr;
        }
        transition->m_ConditionConstantCount = conditionCount;
        transition->m_DestinationState = destination;
        transition->m_TransitionDuration = duration;
        transition->m_TransitionOffset = offset;
        transition->m_ExitTime = exitTime;
        transition->m_HasExitTime = hasExitTime;
        transition->m_HasFixedDuration = fixedDuration;
        transition->m_InterruptionSource = interruptionSource;
        transition->m_OrderedInterruption = orderedInterruption;
        transition->m_CanTransitionToSelf = canTransitionToSelf;
        return transition;
    }

    // The condition records stay allocated; just the array of pointers to them goes with the
    // transition.
    void DestroyStateTransitionConstant(StateTransitionConstant* transition, memory::RuntimeBaseAllocator& allocator)
    {
        if (transition == nullptr)
            return;
        StateMachineFree(transition->m_ConditionConstantArray.Get(), allocator);
        StateMachineFree(transition, allocator);
    }

    // The entry/exit form of a transition, with a destination and conditions but no timing. Unlike
    // CreateStateTransitionConstant it logs nothing on failure, so the caller has to notice the
    // null.
    EntryExitTransitionConstant* CreateEntryExitTransitionConstant(std::uint32_t destination, TransitionConditionConstant* const* conditions,
        std::uint32_t conditionCount, memory::RuntimeBaseAllocator& allocator)
    {
        EntryExitTransitionConstant* transition = StateMachineNew<EntryExitTransitionConstant>(allocator);
        if (transition == nullptr || !StateMachineLinkArray(transition->m_ConditionConstantArray, conditions, conditionCount, allocator))
        {
            StateMachineFree(transition, allocator);
            return nullptr;
        }
        transition->m_DestinationState = destination;
        transition->m_ConditionConstantCount = conditionCount;
        return transition;
    }

    // Creates a node over existing transitions, and on success the node takes them over:
    // DestroyEntryExitNodeConstant frees them. If this function returns null they still belong to
    // the caller. The id is stored for reference, while destinations address the node by its
    // position in the machine.
    EntryExitNodeConstant* CreateEntryExitNodeConstant(EntryExitTransitionConstant* const* transitions, std::uint32_t transitionCount,
        std::uint32_t id, bool isEntry, memory::RuntimeBaseAllocator& allocator)
    {
        EntryExitNodeConstant* node = StateMachineNew<EntryExitNodeConstant>(allocator);
        if (node == nullptr || !StateMachineLinkArray(node->m_TransitionConstantArray, transitions, transitionCount, allocator))
        {
            StateMachineFree(node, allocator);
            return nullptr;
        }
        node->m_TransitionConstantCount = transitionCount;
        node->m_ID = id;
        node->m_IsEntry = isEntry;
        return node;
    }

    // The node's transition records and their condition arrays go with it.
    void DestroyEntryExitNodeConstant(EntryExitNodeConstant* node, memory::RuntimeBaseAllocator& allocator)
    {
        if (node == nullptr)
            return;
        // The transitions are reached through the pointer array, so they have to go before it
        // does.
        for (std::uint32_t i = 0; i < node->m_TransitionConstantCount && !node->m_TransitionConstantArray.IsNull(); ++i)
            if (EntryExitTransitionConstant* transition = node->m_TransitionConstantArray[i].Get())
            {
                // This frees the array of pointers. The condition records themselves remain the
                // caller's, as they do for state transitions.
                StateMachineFree(transition->m_ConditionConstantArray.Get(), allocator);
                StateMachineFree(transition, allocator);
            }
        StateMachineFree(node->m_TransitionConstantArray.Get(), allocator);
        StateMachineFree(node, allocator);
    }

    // Checks a machine from the outside in and stops at the first problem. Counts and arrays come
    // first, since the loops further down index the arrays without testing them again.
    bool IsStateMachineConstantValid(const StateMachineConstant& stateMachine)
    {
        const std::uint32_t stateCount = stateMachine.m_StateConstantCount;
        const std::uint32_t nodeCount = stateMachine.m_SelectorStateConstantCount;
        if ((stateCount != 0 && stateMachine.m_StateConstantArray.IsNull()) ||
            (stateMachine.m_AnyStateTransitionConstantCount != 0 && stateMachine.m_AnyStateTransitionConstantArray.IsNull()) ||
            (nodeCount != 0 && stateMachine.m_SelectorStateConstantArray.IsNull()))
        {
            ErrorString("State machine: a count without its array");
            return false;
        }
        // A machine without states is accepted whatever its default state number is.
        if (stateCount != 0 && stateMachine.m_DefaultState >= stateCount)
        {
            ErrorString(FormatString("State machine: default state %u of %u states", stateMachine.m_DefaultState, stateCount).c_str());
            return false;
        }
        // Keeps the two number ranges apart. State indices must stay below the base, and base plus
        // node index must not wrap: at the largest node count allowed, the highest node code is
        // 0xFFFFFFFD.
        if (stateCount >= kStateMachineNodeDestinationBase || nodeCount > 0xFFFFFFFFu - kStateMachineNodeDestinationBase - 1)
        {
            ErrorString(FormatString("State machine: %u states and %u entry/exit nodes do not fit the destination coding", stateCount, nodeCount).c_str());
            return false;
        }
        for (std::uint32_t i = 0; i < stateMachine.m_AnyStateTransitionConstantCount; ++i)
            if (!StateMachineTransitionValid(stateMachine.m_AnyStateTransitionConstantArray[i].Get(), stateCount, nodeCount, "the any-state list", 0, i))
                return false;
        for (std::uint32_t s = 0; s < stateCount; ++s)
        {
            const StateConstant* state = stateMachine.m_StateConstantArray[s].Get();
            if (state == nullptr)
            {
                ErrorString(FormatString("State machine: state %u is missing", s).c_str());
                return false;
            }
            if (state->m_TransitionConstantCount != 0 && state->m_TransitionConstantArray.IsNull())
            {
                ErrorString(FormatString("State machine: state %u has transitions but no transition array", s).c_str());
                return false;
            }
            for (std::uint32_t i = 0; i < state->m_TransitionConstantCount; ++i)
                if (!StateMachineTransitionValid(state->m_TransitionConstantArray[i].Get(), stateCount, nodeCount, "state", s, i))
                    return false;
            // Each state needs exactly one tree index per synchronized layer. The two tests for a
            // count without its array share the message, so it can also appear when the numbers in
            // it agree.
            if (state->m_BlendTreeConstantIndexCount != stateMachine.m_SynchronizedLayerCount ||
                (state->m_BlendTreeConstantIndexCount != 0 && state->m_BlendTreeConstantIndexArray.IsNull()) ||
                (state->m_BlendTreeConstantCount != 0 && state->m_BlendTreeConstantArray.IsNull()))
            {
                ErrorString(FormatString("State machine: state %u has %u blend tree indices for %u synchronized layers", s,
                    state->m_BlendTreeConstantIndexCount, stateMachine.m_SynchronizedLayerCount).c_str());
                return false;
            }
            for (std::uint32_t l = 0; l < state->m_BlendTreeConstantIndexCount; ++l)
            {
                const std::int32_t index = state->m_BlendTreeConstantIndexArray[l];
                // -1 stands for no tree on that layer. With 2 trees, -1, 0 and 1 pass while -2 and
                // 2 fail. The sign is tested before the cast, which would turn a negative index
                // into a huge unsigned one.
                if (index < -1 || (index >= 0 && std::uint32_t(index) >= state->m_BlendTreeConstantCount))
                {
                    ErrorString(FormatString("State machine: state %u names blend tree %d of %u on layer %u", s, index, state->m_BlendTreeConstantCount, l).c_str());
                    return false;
                }
            }
            // The dense tree array may not contain nulls, since a layer without a tree is
            // expressed by index -1 instead. This loop visits trees that no layer refers to as
            // well.
            for (std::uint32_t t = 0; t < state->m_BlendTreeConstantCount; ++t)
            {
                const BlendTreeConstant* tree = state->m_BlendTreeConstantArray[t].Get();
                if (tree == nullptr)
                {
                    ErrorString(FormatString("State machine: blend tree %u of state %u is missing", t, s).c_str());
                    return false;
                }
                if (!IsBlendTreeValid(*tree))
                    return false;
            }
        }
        // A node without transitions is valid. Its transitions may lead to a state, to another
        // node or nowhere, under the same coding as state transitions.
        for (std::uint32_t n = 0; n < nodeCount; ++n)
        {
            const EntryExitNodeConstant* node = stateMachine.m_SelectorStateConstantArray[n].Get();
            if (node == nullptr || (node->m_TransitionConstantCount != 0 && node->m_TransitionConstantArray.IsNull()))
            {
                ErrorString(FormatString("State machine: entry/exit node %u is missing or has no transition array", n).c_str());
                return false;
            }
            for (std::uint32_t i = 0; i < node->m_TransitionConstantCount; ++i)
            {
                const EntryExitTransitionConstant* transition = node->m_TransitionConstantArray[i].Get();
                if (transition == nullptr || !StateMachineConditionsValid(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount))
                {
                    ErrorString(FormatString("State machine: transition %u of entry/exit node %u is missing or lacks a condition", i, n).c_str());
                    return false;
                }
                if (!StateMachineDestinationValid(transition->m_DestinationState, stateCount, nodeCount))
                {
                    ErrorString(FormatString("State machine: transition %u of entry/exit node %u leads to %u, which is neither one of %u states nor one of %u entry/exit nodes",
                        i, n, transition->m_DestinationState, stateCount, nodeCount).c_str());
                    return false;
                }
            }
        }
        return true;
    }

    // Creates the runtime state of one machine, standing in the default state with a weight of 0
    // for each synchronized layer. The remaining fields keep the values their constructor gives
    // them. With no synchronized layers the weight array stays null, which is not a failure.
    StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& stateMachine, memory::RuntimeBaseAllocator& allocator)
    {
        StateMachineMemory* memory = StateMachineNew<StateMachineMemory>(allocator);
        if (memory == nullptr)
        {
            ErrorString("Out of memory creating a state machine memory");
            return nullptr;
        }
        bool failed = false;
        float* weights = StateMachineNewArray<float>(stateMachine.m_SynchronizedLayerCount, allocator, failed);
        if (failed)
        {
            StateMachineFree(memory, allocator);
            ErrorString("Out of memory creating a state machine memory");
            return nullptr;
        }
        memory->m_SynchronizedLayerCount = stateMachine.m_SynchronizedLayerCount;
        memory->m_SynchronizedLayerAutoWeightArray.Set(weights);
        memory->m_CurrentStateIndex = stateMachine.m_DefaultState;
        return memory;
    }

    void DestroyStateMachineMemory(StateMachineMemory* memory, memory::RuntimeBaseAllocator& allocator)
    {
        if (memory == nullptr)
            return;
        StateMachineFree(memory->m_SynchronizedLayerAutoWeightArray.Get(), allocator);
        StateMachineFree(memory, allocator);
    }

    // Creates the scratch objects for evaluating one machine, a blend tree input, output and
    // workspace per synchronized layer. Outputs are sized by maxBlendTreeNodeCount, which the
    // controller passes as the maximum over all its machines, and blend tree workspaces by this
    // machine's own largest tree.
    StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& stateMachine, std::uint32_t maxBlendTreeNodeCount,
        memory::RuntimeBaseAllocator& allocator)
    {
        StateMachineWorkspace* workspace = StateMachineNew<StateMachineWorkspace>(allocator);
        if (workspace == nullptr)
        {
            ErrorString("Out of memory creating a state machine workspace");
            return nullptr;
        }
        const std::uint32_t layers = stateMachine.m_SynchronizedLayerCount;
        const std::uint32_t ownNodes = StateMachineMaxNodeCount(stateMachine);
        bool failed = false;
        workspace->m_BlendTreeInputs = StateMachineNewArray<BlendTreeInput*>(layers, allocator, failed);
        workspace->m_BlendTreeOutputs = StateMachineNewArray<BlendTreeOutput*>(layers, allocator, failed);
        workspace->m_BlendTreeWorkspaces = StateMachineNewArray<BlendTreeWorkspace*>(layers, allocator, failed);
        // The count is set before the loop so that the destroy function can walk a half-built
        // workspace. Slots not reached yet are null because the arrays were value-initialized.
        workspace->m_SynchronizedLayerCount = layers;
        for (std::uint32_t i = 0; i < layers && !failed; ++i)
        {
            workspace->m_BlendTreeInputs[i] = CreateBlendTreeInput(allocator);
            workspace->m_BlendTreeOutputs[i] = CreateBlendTreeOutput(maxBlendTreeNodeCount, allocator);
            workspace->m_BlendTreeWorkspaces[i] = CreateBlendTreeWorkspace(ownNodes, allocator);
            // All three slots are filled before the test, so the objects that were created are
            // already stored and get released by the cleanup below.
            failed = workspace->m_BlendTreeInputs[i] == nullptr || workspace->m_BlendTreeOutputs[i] == nullptr || workspace->m_BlendTreeWorkspaces[i] == nullptr;
        }
        if (failed)
        {
            DestroyStateMachineWorkspace(workspace, allocator);
            ErrorString("Out of memory creating a state machine workspace");
            return nullptr;
        }
        workspace->m_MaxBlendTreeNodeCount = std::int32_t(maxBlendTreeNodeCount);
        return workspace;
    }

    // The layer objects are destroyed before the arrays that hold their pointers. The consumed
    // trigger buffer is not touched, since it belongs to the controller workspace and is shared
    // between machines.
    void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::RuntimeBaseAllocator& allocator)
    {
        if (workspace == nullptr)
            return;
        StateMachineFreeTrees(workspace->m_BlendTreeInputs, workspace->m_BlendTreeOutputs, workspace->m_BlendTreeWorkspaces, workspace->m_SynchronizedLayerCount, allocator);
        StateMachineFree(workspace->m_BlendTreeInputs, allocator);
        StateMachineFree(workspace->m_BlendTreeOutputs, allocator);
        StateMachineFree(workspace->m_BlendTreeWorkspaces, allocator);
        StateMachineFree(workspace, allocator);
    }

    StateMachineOutput* CreateStateMachineOutput(memory::RuntimeBaseAllocator& allocator) { return StateMachineNew<StateMachineOutput>(allocator); }
    void DestroyStateMachineOutput(StateMachineOutput* output, memory::RuntimeBaseAllocator& allocator) { StateMachineFree(output, allocator); }

    // The largest blend tree node count over all machines of the controller.
    // CreateControllerWorkspace passes it to every machine, so their blend tree outputs share one
    // capacity: machines with at most 5 and 12 nodes both get outputs for 12.
    std::uint32_t ControllerMaxBlendTreeNodeCount(const ControllerConstant& controller)
    {
        std::uint32_t largest = 0;
        for (std::uint32_t i = 0; i < controller.m_StateMachineCount; ++i)
            if (const StateMachineConstant* machine = GetControllerStateMachine(controller, i))
                largest = std::max(largest, StateMachineMaxNodeCount(*machine));
        return largest;
    }

    // Creates the runtime state of a controller: one memory per state machine, the layer weights
    // and the parameter values. Validation comes first because the lookups below dereference
    // machines and layers without testing for null.
    ControllerMemory* CreateControllerMemory(const ControllerConstant& controller, memory::RuntimeBaseAllocator& allocator)
    {
        if (!IsControllerConstantValid(controller))
            return nullptr;
        ControllerMemory* memory = StateMachineNew<ControllerMemory>(allocator);
        if (memory == nullptr)
            return nullptr;
        bool failed = false;
        OffsetPtr<StateMachineMemory>* machines = StateMachineNewArray<OffsetPtr<StateMachineMemory> >(controller.m_StateMachineCount, allocator, failed);
        float* weights = StateMachineNewArray<float>(controller.m_LayerCount, allocator, failed);
        memory->m_StateMachineMemory.Set(machines);
        memory->m_LayerWeights.Set(weights);
        // Both counts drop to 0 if either array failed, so neither the loops below nor the destroy
        // function index an array that does not exist.
        memory->m_StateMachineCount = failed ? 0 : controller.m_StateMachineCount;
        memory->m_LayerCount = failed ? 0 : controller.m_LayerCount;
        for (std::uint32_t i = 0; i < memory->m_StateMachineCount && !failed; ++i)
        {
            StateMachineMemory* machine = CreateStateMachineMemory(*GetControllerStateMachine(controller, i), allocator);
            // The pointer is stored before the failure test. DestroyControllerMemory can then free
            // the machines made so far and passes over the null one.
            machines[i].Set(machine);
            failed = machine == nullptr;
        }
        // Replaces the initial zeros with the default weight of each layer in the controller.
        for (std::uint32_t i = 0; i < memory->m_LayerCount; ++i)
            weights[i] = GetControllerLayer(controller, i)->m_DefaultWeight;
        const ValueArrayConstant* layout = controller.m_Values.Get();
        // A controller without a value layout has no parameters, and m_Values then stays null.
        if (!failed && layout != nullptr)
        {
            ValueArray* values = CreateValueArray(layout, allocator);
            failed = values == nullptr;
            memory->m_Values.Set(values);
            // Without default values, the parameters keep what CreateValueArray put there.
            if (values != nullptr && controller.m_DefaultValues.Get() != nullptr)
                CopyValueArray(*controller.m_DefaultValues.Get(), *values);
        }
        if (failed)
        {
            DestroyControllerMemory(memory, allocator);
            ErrorString("Out of memory creating a controller memory");
            return nullptr;
        }
        return memory;
    }

    // Also used for half-built memories, so it accepts null arrays and null machine entries. The
    // machine memories go before the array that points to them.
    void DestroyControllerMemory(ControllerMemory* memory, memory::RuntimeBaseAllocator& allocator)
    {
        if (memory == nullptr)
            return;
        for (std::uint32_t i = 0; i < memory->m_StateMachineCount && !memory->m_StateMachineMemory.IsNull(); ++i)
            DestroyStateMachineMemory(memory->m_StateMachineMemory[i].Get(), allocator);
        StateMachineFree(memory->m_StateMachineMemory.Get(), allocator);
        StateMachineFree(memory->m_LayerWeights.Get(), allocator);
        if (memory->m_Values.Get() != nullptr)
            DestroyValueArray(memory->m_Values.Get(), allocator);
        StateMachineFree(memory, allocator);
    }

    // Creates the scratch buffers for evaluating a controller: a workspace and an output per state
    // machine, plus one trigger buffer and one layer weight buffer for the whole controller. As in
    // CreateControllerMemory, the controller is validated first so that the lookups can be
    // dereferenced directly.
    ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& controller, memory::RuntimeBaseAllocator& allocator)
    {
        if (!IsControllerConstantValid(controller))
            return nullptr;
        ControllerWorkspace* workspace = StateMachineNew<ControllerWorkspace>(allocator);
        if (workspace == nullptr)
            return nullptr;
        const std::uint32_t machines = controller.m_StateMachineCount;
        const std::uint32_t nodes = ControllerMaxBlendTreeNodeCount(controller);
        std::uint32_t layers = 0, triggers = 0;
        // The single weight buffer is as long as the largest synchronized layer count: machines
        // with 1 and 3 layers give a length of 3, not 4.
        for (std::uint32_t i = 0; i < machines; ++i)
            layers = std::max(layers, GetControllerStateMachine(controller, i)->m_SynchronizedLayerCount);
        if (const ValueArrayConstant* layout = controller.m_Values.Get())
            for (std::uint32_t i = 0; i < layout->m_Count && !layout->m_ValueArray.IsNull(); ++i)
            {
                const ValueConstant& value = layout->m_ValueArray[i];
                // The buffer is sized by the highest index and not by the number of parameters, so
                // it can be addressed by m_Index directly. A bool at index 0 and a trigger at
                // index 3 need 4 bytes. Other value types are ignored.
                if (value.m_Type == kBoolType || value.m_Type == kTriggerType)
                    triggers = std::max(triggers, value.m_Index + 1);
            }
        bool failed = false;
        workspace->m_StateMachineWorkspace = StateMachineNewArray<StateMachineWorkspace*>(machines, allocator, failed);
        workspace->m_StateMachineOutput = StateMachineNewArray<StateMachineOutput*>(machines, allocator, failed);
        workspace->m_ConsumedTriggers = StateMachineNewArray<std::uint8_t>(triggers, allocator, failed);
        workspace->m_SynchronizedLayerWeights = StateMachineNewArray<float>(layers, allocator, failed);
        // A count of 0 after a failed allocation keeps DestroyControllerWorkspace from indexing
        // the machine arrays, either of which may be null.
        workspace->m_StateMachineCount = failed ? 0 : machines;
        workspace->m_ConsumedTriggerCount = triggers;
        workspace->m_SynchronizedLayerWeightCount = layers;
        for (std::uint32_t i = 0; i < workspace->m_StateMachineCount && !failed; ++i)
        {
            workspace->m_StateMachineWorkspace[i] = CreateStateMachineWorkspace(*GetControllerStateMachine(controller, i), nodes, allocator);
            workspace->m_StateMachineOutput[i] = CreateStateMachineOutput(allocator);
            failed = workspace->m_StateMachineWorkspace[i] == nullptr || workspace->m_StateMachineOutput[i] == nullptr;
            if (!failed)
            {
                // The machine workspace receives the address of the controller workspace's pointer
                // field, not of the buffer. The controller workspace must therefore stay at the
                // same address for as long as its machine workspaces are in use.
                workspace->m_StateMachineWorkspace[i]->m_ConsumedTriggers = &workspace->m_ConsumedTriggers;
                workspace->m_StateMachineWorkspace[i]->m_ConsumedTriggerCount = triggers;
            }
        }
        if (failed)
        {
            DestroyControllerWorkspace(workspace, allocator);
            ErrorString("Out of memory creating a controller workspace");
            return nullptr;
        }
        return workspace;
    }

    // Machine workspaces and outputs go first, then the arrays that held them and the shared
    // buffers, and the record last.
    void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::RuntimeBaseAllocator& allocator)
    {
        if (workspace == nullptr)
            return;
        for (std::uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
        {
            DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspace[i], allocator);
            DestroyStateMachineOutput(workspace->m_StateMachineOutput[i], allocator);
        }
        StateMachineFree(workspace->m_StateMachineWorkspace, allocator);
        StateMachineFree(workspace->m_StateMachineOutput, allocator);
        StateMachineFree(workspace->m_ConsumedTriggers, allocator);
        StateMachineFree(workspace->m_SynchronizedLayerWeights, allocator);
        StateMachineFree(workspace, allocator);
    }

    // Creates the playback input with one state request slot per layer. No length is stored here,
    // so users have to bound their index by the controller's m_LayerCount. Running out of memory
    // returns null without a message.
    ControllerPlaybackInput* CreateControllerPlaybackInput(const ControllerConstant& controller, memory::RuntimeBaseAllocator& allocator)
    {
        ControllerPlaybackInput* input = StateMachineNew<ControllerPlaybackInput>(allocator);
        if (input == nullptr)
            return nullptr;
        bool failed = false;
        input->m_GotoStateRequests = StateMachineNewArray<GotoStateRequest>(controller.m_LayerCount, allocator, failed);
        if (failed)
        {
            StateMachineFree(input, allocator);
            return nullptr;
        }
        return input;
    }

    void DestroyControllerPlaybackInput(ControllerPlaybackInput* input, memory::RuntimeBaseAllocator& allocator)
    {
        if (input == nullptr)
            return;
        StateMachineFree(input->m_GotoStateRequests, allocator);
        StateMachineFree(input, allocator);
    }

    // Finds a state by any of its three IDs: full path, path or name. The first state in list
    // order wins, whichever ID matched, so if state 0 has the ID as its name and state 2 has it as
    // its full path, the result is 0. Returns kStateMachineNoState when nothing matches.
    std::uint32_t FindStateIndex(const StateMachineConstant& stateMachine, std::uint32_t id)
    {
        for (std::uint32_t i = 0; i < stateMachine.m_StateConstantCount && !stateMachine.m_StateConstantArray.IsNull(); ++i)
        {
            const StateConstant* state = stateMachine.m_StateConstantArray[i].Get();
            if (state != nullptr && (state->m_FullPathID == id || state->m_PathID == id || state->m_NameID == id))
                return i;
        }
        return kStateMachineNoState;
    }

    // Bounds-checked access, so an index that names no state gives null instead of reading past
    // the array.
    const StateConstant* GetState(const StateMachineConstant& stateMachine, std::uint32_t stateIndex)
    {
        if (stateIndex >= stateMachine.m_StateConstantCount || stateMachine.m_StateConstantArray.IsNull())
            return nullptr;
        return stateMachine.m_StateConstantArray[stateIndex].Get();
    }

    // Resolves the transition recorded in the memory to its constant. Source -1 selects the
    // any-state list and other sources the transitions of that state: source 2 with index 1 is the
    // second transition of state 2. A negative transition index, or indices that do not fit this
    // machine, give null.
    const StateTransitionConstant* GetActiveTransition(const StateMachineConstant& stateMachine, const StateMachineMemory& memory)
    {
        if (memory.m_TransitionIndex < 0)
            return nullptr;
        const std::uint32_t index = std::uint32_t(memory.m_TransitionIndex);
        if (memory.m_TransitionSourceStateIndex == -1)
        {
            if (index >= stateMachine.m_AnyStateTransitionConstantCount || stateMachine.m_AnyStateTransitionConstantArray.IsNull())
                return nullptr;
            return stateMachine.m_AnyStateTransitionConstantArray[index].Get();
        }
        // The sign is tested before the cast, so a source below -1 also ends in null.
        const StateConstant* state = memory.m_TransitionSourceStateIndex >= 0 ? GetState(stateMachine, std::uint32_t(memory.m_TransitionSourceStateIndex)) : nullptr;
        if (state == nullptr || index >= state->m_TransitionConstantCount || state->m_TransitionConstantArray.IsNull())
            return nullptr;
        return state->m_TransitionConstantArray[index].Get();
    }

    // Maps a layer to its tree through the index array built by CreateStateConstant. With the
    // indices 0, -1, 1, layer 1 has no tree and gives null, while layer 2 gives the second tree of
    // the dense array.
    const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, std::uint32_t synchronizedLayerIndex)
    {
        if (synchronizedLayerIndex >= state.m_BlendTreeConstantIndexCount || state.m_BlendTreeConstantIndexArray.IsNull())
            return nullptr;
        const std::int32_t index = state.m_BlendTreeConstantIndexArray[synchronizedLayerIndex];
        if (index < 0 || std::uint32_t(index) >= state.m_BlendTreeConstantCount || state.m_BlendTreeConstantArray.IsNull())
            return nullptr;
        return state.m_BlendTreeConstantArray[std::uint32_t(index)].Get();
    }

    // The hash covers the characters without the terminating zero. A null name gets the same ID as
    // an empty one.
    std::uint32_t StateMachineNameID(const char* name)
    {
        if (name == nullptr)
            name = "";
        return ComputeCRC32(name, std::strlen(name));
    }

    // Builds a complete controller around one clip: one layer, one machine and one looping state
    // at speed 1 without transitions. If parametersFrom has a value layout, the layout and default
    // values are copied, so the new controller owns its own set. Release the result with
    // DestroySingleClipController, which also frees the children that the ordinary destroy
    // functions leave behind.
    ControllerConstant* CreateSingleClipController(const char* clipName, std::uint32_t clipIndex, const ControllerConstant* parametersFrom,
        memory::RuntimeBaseAllocator& allocator)
    {
        // The same ID serves as name, path and full path, so FindStateIndex finds the state by any
        // of them.
        const std::uint32_t id = StateMachineNameID(clipName);
        // Each step below runs only if the one before it succeeded. A failure anywhere leaves the
        // later pointers null and shows up as a null layer.
        BlendTreeConstant* tree = CreateSingleClipBlendTree(clipIndex, allocator);
        StateConstant* state = tree != nullptr ? CreateStateConstant(nullptr, 0, 0, true, true, false, 0, 0, 1.0f, 0.0f, 0, &tree, 1, id, id, id, 0, true, allocator) : nullptr;
        StateMachineConstant* machine = state != nullptr ? CreateStateMachineConstant(&state, 1, 0, nullptr, 0, nullptr, 0, 1, allocator) : nullptr;
        LayerConstant* layer = machine != nullptr ? CreateLayerConstant(0, 0, allocator) : nullptr;
        ValueArrayConstant* layout = nullptr;
        ValueArray* defaults = nullptr;
        bool failed = layer == nullptr;
        if (!failed && parametersFrom != nullptr && parametersFrom->m_Values.Get() != nullptr)
        {
            layout = CopyValueArrayConstant(*parametersFrom->m_Values.Get(), allocator);
            defaults = layout != nullptr ? CreateValueArray(layout, allocator) : nullptr;
            // This covers both allocations, because a layout that could not be copied leaves
            // defaults null as well.
            failed = defaults == nullptr;
            if (!failed && parametersFrom->m_DefaultValues.Get() != nullptr)
                CopyValueArray(*parametersFrom->m_DefaultValues.Get(), *defaults);
        }
        ControllerConstant* controller = nullptr;
        if (!failed)
        {
            // The layer acts on the full human pose instead of the mask it was created with.
            layer->m_BodyMask = FullHumanPoseMask();
            controller = CreateControllerConstant(1, &layer, 1, &machine, layout, defaults, allocator);
        }
        // Reached with a null controller either when an earlier step failed or when
        // CreateControllerConstant did. The parts have no owner in both cases, so they are
        // released one by one here, the values ahead of the layout they were created from.
        if (controller == nullptr)
        {
            if (defaults != nullptr)
                DestroyValueArray(defaults, allocator);
            if (layout != nullptr)
                DestroyValueArrayConstant(layout, allocator);
            DestroyLayerConstant(layer, allocator);
            DestroyStateMachineConstant(machine, allocator);
            DestroyStateConstant(state, allocator);
            DestroyBlendTree(tree, allocator);
            ErrorString("Out of memory creating a single-clip controller");
        }
        return controller;
    }

    // Frees a controller together with everything below it, for controllers made by
    // CreateSingleClipController. It does not free transitions, conditions or entry/exit nodes,
    // which such a controller does not have; one assembled from other parts would leave them
    // allocated.
    void DestroySingleClipController(ControllerConstant* controller, memory::RuntimeBaseAllocator& allocator)
    {
        if (controller == nullptr)
            return;
        for (std::uint32_t m = 0; m < controller->m_StateMachineCount; ++m)
        {
            StateMachineConstant* machine = controller->m_StateMachineArray[m].Get();
            for (std::uint32_t s = 0; machine != nullptr && s < machine->m_StateConstantCount; ++s)
            {
                StateConstant* state = machine->m_StateConstantArray[s].Get();
                // Trees go before their state and states before their machine, because each level
                // is reached through an array that its parent's destroy function frees.
                for (std::uint32_t t = 0; state != nullptr && t < state->m_BlendTreeConstantCount; ++t)
                    DestroyBlendTree(state->m_BlendTreeConstantArray[t].Get(), allocator);
                DestroyStateConstant(state, allocator);
            }
            DestroyStateMachineConstant(machine, allocator);
        }
        for (std::uint32_t l = 0; l < controller->m_LayerCount; ++l)
            DestroyLayerConstant(controller->m_LayerArray[l].Get(), allocator);
        if (controller->m_DefaultValues.Get() != nullptr)
            DestroyValueArray(controller->m_DefaultValues.Get(), allocator);
        if (controller->m_Values.Get() != nullptr)
            DestroyValueArrayConstant(controller->m_Values.Get(), allocator);
        // The controller record goes last, since the loops above read its counts and arrays.
        DestroyControllerConstant(controller, allocator);
    }
} // namespace animation
} // namespace movara
