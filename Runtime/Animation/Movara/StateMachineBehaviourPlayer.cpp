/*
 * Turns one message into calls on the behaviours registered for a key and layer. The two Send
 * functions differ in where the key comes from: a field of the state record, or the path hash
 * passed in. Both end in BehaviourDispatch, which finds the range by binary search, maps the
 * message code to a method slot and invokes the behaviours in map order. The result is true when
 * at least one Invoke returned true. Since a callback can end the graph, validity is checked again
 * before each behaviour.
 */
#include "Runtime/Animation/Movara/StateMachineBehaviourPlayer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>

namespace movara
{
namespace animation
{
namespace
{
    // Indexed by slot minus kStateMachineBehaviourFirstSlot, so the order must follow the message
    // bits: code 16 is bit 4 and slot 24, and entry 4 is OnStateIK.
    const char* const kStateMachineBehaviourMethodNames[kStateMachineBehaviourSlotCount] = {
        "OnStateEnter", "OnStateExit", "OnStateUpdate", "OnStateMove", "OnStateIK", "OnStateMachineEnter", "OnStateMachineExit",
    };

    // The range of (key, layer), or null: the first entry not less than it must be it exactly.
    const StateMachineBehaviourRange* BehaviourMapFind(const StateMachineBehaviourMap& map, std::uint32_t key, std::int32_t layer)
    {
        if (map.m_Ranges == nullptr)
            return nullptr;
        std::uint32_t low = 0, high = map.m_RangeCount;
        // Lower-bound search, which relies on the ranges being sorted by key and then layer.
        // Entries before low are smaller than (key, layer) and entries from high on are not, so
        // low ends at the first candidate, or at m_RangeCount when there is none.
        while (low < high)
        {
            const std::uint32_t middle = low + (high - low) / 2;
            const StateMachineBehaviourRange& entry = map.m_Ranges[middle];
            if (entry.m_KeyHash < key || (entry.m_KeyHash == key && entry.m_LayerIndex < layer))
                low = middle + 1;
            else
                high = middle;
        }
        if (low >= map.m_RangeCount || map.m_Ranges[low].m_KeyHash != key || map.m_Ranges[low].m_LayerIndex != layer)
            return nullptr;
        return &map.m_Ranges[low];
    }

    bool BehaviourDispatch(StateMachineBehaviourPlayer& player, std::uint32_t key, std::int32_t layer, std::uint32_t messageCode,
        StateMachineMessageArguments arguments, int playableParameterCount)
    {
        IStateMachineBehaviourSender* sender = player.GetSender();
        if (sender == nullptr)
            return false;
        const StateMachineBehaviourList behaviours = sender->GetStateMachineBehaviours();
        const StateMachineBehaviourMap map = sender->FindStateMachineBehaviours();
        const StateMachineBehaviourRange* range = BehaviourMapFind(map, key, layer);
        if (range == nullptr)
            return false;
        bool result = false;
        // The 64-bit counter keeps m_First + m_Count from wrapping at 32 bits.
        for (std::uint64_t n = range->m_First; n < std::uint64_t(range->m_First) + range->m_Count; ++n)
        {
            // A behaviour may have unbound the controller in its callback: nothing after it runs.
            if (!player.IsValid())
                return result;
            // n only grows, so once it is past the index table no later entry can be read either.
            // A bad index below skips just its own entry.
            if (n >= map.m_IndexCount || map.m_Indices == nullptr)
                break;
            const std::uint32_t index = map.m_Indices[n];
            if (index >= behaviours.m_Count || behaviours.m_Behaviours == nullptr)
                continue;
            StateMachineBehaviourInstance* behaviour = behaviours.m_Behaviours[index];
            if (behaviour == nullptr || !behaviour->HasInstance() || !behaviour->IsEnabled())
                continue;
            // Only a code with a single known bit has a slot. A combined code such as 25 gives -1
            // and warns once for each live, enabled behaviour in the range.
            const int slot = StateMessageMethodSlot(messageCode);
            if (slot < 0)
            {
                WarningStringInstance(FormatString("Unknow Message ID: %x", messageCode), player.GetAnimatorInstanceID());
                continue;
            }
            const int parameters = behaviour->GetMethodParameterCount(slot);
            if (parameters < 0)
                continue;
            // The handle goes only to a method that declares the full parameter count, 4 for state
            // messages and 3 for state-machine ones. A method with another count is still invoked,
            // with a null handle.
            arguments.m_PassPlayable = parameters == playableParameterCount;
            arguments.m_PlayableHandle = arguments.m_PassPlayable ? player.GetPlayableHandle() : nullptr;
            arguments.m_AnimatorInstanceID = player.GetAnimatorInstanceID();
            if (behaviour->Invoke(slot, arguments))
                result = true;
        }
        return result;
    }
} // namespace

    int StateMessageMethodSlot(std::uint32_t messageCode)
    {
        for (int bit = 0; bit < kStateMachineBehaviourSlotCount; ++bit)
            if (messageCode == (1u << bit))
                return kStateMachineBehaviourFirstSlot + bit;
        return -1;
    }

    const char* StateMachineBehaviourMethodName(int slot)
    {
        if (slot < kStateMachineBehaviourFirstSlot || slot >= kStateMachineBehaviourFirstSlot + kStateMachineBehaviourSlotCount)
            return nullptr;
        return kStateMachineBehaviourMethodNames[slot - kStateMachineBehaviourFirstSlot];
    }

    bool SendStateMessage(StateMachineBehaviourPlayer& player, const void* stateInfo, std::int32_t layerIndex, std::uint32_t messageCode)
    {
        if (stateInfo == nullptr)
            return false;
        // The key is the record's full path hash, its third 32-bit field.
        std::uint32_t key = 0;
        // Copied bytewise from offset 8, so stateInfo needs no particular alignment; the record
        // must hold at least 12 bytes.
        std::memcpy(&key, static_cast<const std::uint8_t*>(stateInfo) + 2 * sizeof(std::uint32_t), sizeof(key));
        StateMachineMessageArguments arguments;
        arguments.m_IsStateMessage = true;
        arguments.m_StateInfo = stateInfo;
        arguments.m_LayerIndex = layerIndex;
        return BehaviourDispatch(player, key, layerIndex, messageCode, arguments, 4);
    }

    bool SendStateMachineMessage(StateMachineBehaviourPlayer& player, std::uint32_t stateMachinePathHash, std::int32_t layerIndex, std::uint32_t messageCode)
    {
        StateMachineMessageArguments arguments;
        arguments.m_IsStateMessage = false;
        arguments.m_PathHash = std::int32_t(stateMachinePathHash);
        arguments.m_LayerIndex = layerIndex;
        return BehaviourDispatch(player, stateMachinePathHash, layerIndex, messageCode, arguments, 3);
    }
} // namespace animation
} // namespace movara
