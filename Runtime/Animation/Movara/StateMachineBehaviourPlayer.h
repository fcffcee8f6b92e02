#pragma once

// Sends state and state-machine messages to the behaviours attached to a controller's states:
// the behaviour map gives, per (key, layer), a range of indices into the controller's behaviour
// list; each enabled, live behaviour whose class has the message's method is invoked. The
// controller playable owns one player and answers for the controller through its sender.

#include <cstdint>

namespace movara
{
namespace animation
{
    // Messages of a state (bit set; 128 = none this update).
    enum StateMessage : std::uint32_t
    {
        kStateMessageEnter = 1,
        kStateMessageExit = 2,
        kStateMessageUpdate = 4,
        kStateMessageMove = 8,
        kStateMessageIK = 16,
        kStateMessageMachineEnter = 32,
        kStateMessageMachineExit = 64,
        kStateMessageNone = 128,
        kStateMessageEnterMoveIK = kStateMessageEnter | kStateMessageMove | kStateMessageIK,     // 25
        kStateMessageExitMoveIK = kStateMessageExit | kStateMessageMove | kStateMessageIK,       // 26
        kStateMessageUpdateMoveIK = kStateMessageUpdate | kStateMessageMove | kStateMessageIK,   // 28
    };

    // Script method cache slots of the seven messages.
    enum : int
    {
        kStateMachineBehaviourFirstSlot = 20,
        kStateMachineBehaviourSlotCount = 7,
    };
    // The cache slot of a single-bit message code (1 .. 64), else -1.
    int StateMessageMethodSlot(std::uint32_t messageCode);
    // The method name of a cache slot 20 .. 26, else null.
    const char* StateMachineBehaviourMethodName(int slot);

    // What one message hands a behaviour's method. The state info is passed by value.
    struct StateMachineMessageArguments
    {
        bool m_IsStateMessage = true;
        const void* m_StateInfo = nullptr;      // the state information record (state messages)
        std::int32_t m_PathHash = 0;            // state-machine messages
        std::int32_t m_LayerIndex = 0;
        bool m_PassPlayable = false;            // the method takes the controller playable's handle
        const void* m_PlayableHandle = nullptr;
        std::int32_t m_AnimatorInstanceID = 0;  // the Animator the messages come from
    };

    // One attached behaviour instance as the player sees it.
    class StateMachineBehaviourInstance
    {
    public:
        virtual ~StateMachineBehaviourInstance() = default;
        // A live managed instance behind the object.
        virtual bool HasInstance() const = 0;
        virtual bool IsEnabled() const = 0;
        // Parameter count of the class's method in the cache slot, -1 when it has none.
        virtual int GetMethodParameterCount(int slot) const = 0;
        // Runs the method; false when it raised an exception (logged by the scripting bridge).
        virtual bool Invoke(int slot, const StateMachineMessageArguments& arguments) = 0;
    };

    struct StateMachineBehaviourRange
    {
        std::uint32_t m_KeyHash = 0;
        std::int32_t m_LayerIndex = 0;
        std::uint32_t m_First = 0;
        std::uint32_t m_Count = 0;
    };

    // Sorted by key hash, then layer index.
    struct StateMachineBehaviourMap
    {
        const StateMachineBehaviourRange* m_Ranges = nullptr;
        std::uint32_t m_RangeCount = 0;
        const std::uint32_t* m_Indices = nullptr;
        std::uint32_t m_IndexCount = 0;
    };

    struct StateMachineBehaviourList
    {
        // Entries that do not resolve to an object are null.
        StateMachineBehaviourInstance* const* m_Behaviours = nullptr;
        std::uint32_t m_Count = 0;
    };

    class IStateMachineBehaviourSender
    {
    public:
        virtual ~IStateMachineBehaviourSender() = default;
        // The controller playable still has its controller memory.
        virtual bool IsValid() const = 0;
        virtual bool HasStateMachineBehaviours() const = 0;
        virtual StateMachineBehaviourList GetStateMachineBehaviours() const = 0;
        virtual StateMachineBehaviourMap FindStateMachineBehaviours() const = 0;
        // Whether the controller playable is evaluated off the main thread (no messages then).
        virtual bool IsThreadSafe() const = 0;
        // Whoever the messages go out for (the playable's animator) is still there: a callback
        // may destroy it while the playable's memory lives on until its graph lets it go.
        virtual bool IsReceiverAlive() const { return true; }
    };

    class StateMachineBehaviourPlayer
    {
    public:
        StateMachineBehaviourPlayer() = default;
        explicit StateMachineBehaviourPlayer(IStateMachineBehaviourSender* sender) : m_Sender(sender) {}

        void SetSender(IStateMachineBehaviourSender* sender) { m_Sender = sender; }
        IStateMachineBehaviourSender* GetSender() const { return m_Sender; }
        // The animator's instance ID labels warnings; the handle is the optional last argument.
        void Bind(std::int32_t animatorInstanceID, const void* playableHandle)
        {
            m_AnimatorInstanceID = animatorInstanceID;
            m_PlayableHandle = playableHandle;
        }
        std::int32_t GetAnimatorInstanceID() const { return m_AnimatorInstanceID; }
        const void* GetPlayableHandle() const { return m_PlayableHandle; }

        // The graph is still usable: a sender that reports itself invalid ends every dispatch
        // and update that uses it.
        bool IsValid() const { return m_Sender != nullptr && m_Sender->IsValid() && m_Sender->IsReceiverAlive(); }
        bool HasBehaviours() const { return m_Sender != nullptr && m_Sender->HasStateMachineBehaviours(); }

    private:
        IStateMachineBehaviourSender* m_Sender = nullptr;
        std::int32_t m_AnimatorInstanceID = 0;
        const void* m_PlayableHandle = nullptr;
    };

    // stateInfo: the state information record; its third 32-bit field is the full path hash.
    bool SendStateMessage(StateMachineBehaviourPlayer& player, const void* stateInfo, std::int32_t layerIndex, std::uint32_t messageCode);
    bool SendStateMachineMessage(StateMachineBehaviourPlayer& player, std::uint32_t stateMachinePathHash, std::int32_t layerIndex, std::uint32_t messageCode);
} // namespace animation
} // namespace movara
