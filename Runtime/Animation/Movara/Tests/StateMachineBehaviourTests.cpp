/*
 * Drives the dispatch of state machine messages to behaviours with a fake sender and fake
 * behaviour instances. A message code picks a method slot, and a path hash and layer pick a range
 * in the sender's index array, whose entries point into its behaviour list. Instances that get
 * invoked append a record to one shared call list, which the tests read back along with the
 * returned success flag. The setup links these objects by raw pointer and binds the player before
 * a message is sent.
 */
#include "Runtime/Animation/Movara/StateMachineBehaviourPlayer.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
    namespace mva = movara::animation;

    struct BehaviourCall
    {
        int behaviour;
        int slot;
        bool passPlayable;
        const void* handle;
        std::int32_t layer;
        std::int32_t pathHash;
    };

    class BehaviourTestSender;

    class BehaviourTestInstance : public mva::StateMachineBehaviourInstance
    {
    public:
        int id = 0;
        bool instance = true;
        bool enabled = true;
        int parameterCount = 3;     // for every slot; -1 = no method
        // Stands for a method that fails: no C++ exception is raised, Invoke just returns false.
        bool throws = false;
        bool unbindsController = false;
        BehaviourTestSender* sender = nullptr;
        // Must be set before the first Invoke, which writes through it without a null check.
        std::vector<BehaviourCall>* calls = nullptr;

        bool HasInstance() const override { return instance; }
        bool IsEnabled() const override { return enabled; }
        int GetMethodParameterCount(int) const override { return parameterCount; }
        bool Invoke(int slot, const mva::StateMachineMessageArguments& arguments) override;
    };

    class BehaviourTestSender : public mva::IStateMachineBehaviourSender
    {
    public:
        bool valid = true;
        std::vector<mva::StateMachineBehaviourInstance*> behaviours;
        std::vector<mva::StateMachineBehaviourRange> ranges;
        std::vector<std::uint32_t> indices;

        bool IsValid() const override { return valid; }
        bool HasStateMachineBehaviours() const override { return !behaviours.empty(); }
        mva::StateMachineBehaviourList GetStateMachineBehaviours() const override
        {
            return mva::StateMachineBehaviourList{ behaviours.data(), std::uint32_t(behaviours.size()) };
        }
        // Built from the vectors on each call, so ranges that a test replaces after Bind show up
        // at the next lookup.
        mva::StateMachineBehaviourMap FindStateMachineBehaviours() const override
        {
            return mva::StateMachineBehaviourMap{ ranges.data(), std::uint32_t(ranges.size()), indices.data(), std::uint32_t(indices.size()) };
        }
        bool IsThreadSafe() const override { return false; }
    };

    // Defined after the sender class because it writes to one of its fields. The call is recorded
    // first, so a behaviour that fails or unbinds the controller still appears in the list.
    bool BehaviourTestInstance::Invoke(int slot, const mva::StateMachineMessageArguments& arguments)
    {
        calls->push_back(BehaviourCall{ id, slot, arguments.m_PassPlayable, arguments.m_PlayableHandle, arguments.m_LayerIndex, arguments.m_PathHash });
        if (unbindsController)
            sender->valid = false;
        return !throws;
    }

    // A state info record: its third 32-bit field is the full path hash.
    struct BehaviourTestStateInfo
    {
        std::int32_t nameHash;
        std::int32_t pathHash;
        // The tests put the lookup key here. Two 4-byte fields come before it, so it sits at byte
        // 8, and reordering the fields would move it.
        std::uint32_t fullPathHash;
        float normalizedTime;
    };

    // Holds everything one test needs. The instances keep pointers to the sender and the call
    // list, and the sender keeps pointers to the instances, so a copied setup would still refer to
    // the original.
    struct BehaviourTestSetup
    {
        std::vector<BehaviourCall> calls;
        BehaviourTestSender sender;
        std::vector<BehaviourTestInstance> instances;
        mva::StateMachineBehaviourPlayer player{ &sender };
        // Only its address matters: the tests compare it with the handle that reaches Invoke.
        int handle = 0;

        explicit BehaviourTestSetup(int count)
        {
            // Sized once before any address is taken, since growing the vector later could move
            // the instances and leave the sender's pointers dangling.
            instances.resize(size_t(count));
            for (int i = 0; i < count; ++i)
            {
                instances[size_t(i)].id = i;
                instances[size_t(i)].sender = &sender;
                instances[size_t(i)].calls = &calls;
                sender.behaviours.push_back(&instances[size_t(i)]);
            }
            // The warning test expects this same number as the instance ID of the log entry.
            player.Bind(4242, &handle);
        }
    };

    TEST(StateMachineBehaviours, MessagesSelectTheirMethodSlots)
    {
        const char* names[] = { "OnStateEnter", "OnStateExit", "OnStateUpdate", "OnStateMove", "OnStateIK", "OnStateMachineEnter", "OnStateMachineExit" };
        for (int bit = 0; bit < 7; ++bit)
        {
            // Each message is a single bit, and its slot is 20 plus the bit's position: code 32 is
            // bit 5, so slot 25, OnStateMachineEnter.
            EXPECT_EQ(20 + bit, mva::StateMessageMethodSlot(1u << bit));
            EXPECT_EQ(std::string(names[bit]), mva::StateMachineBehaviourMethodName(20 + bit));
        }
        // None of these is one of the seven bits: 0 has no bit, 3, 5 and 25 combine several, and
        // 128 is one past the last. 25 is also a valid slot number, which must not be taken for a
        // code.
        for (std::uint32_t code : { 0u, 3u, 5u, 128u, 25u })
            EXPECT_EQ(-1, mva::StateMessageMethodSlot(code));
        EXPECT_EQ(nullptr, mva::StateMachineBehaviourMethodName(19));
        EXPECT_EQ(nullptr, mva::StateMachineBehaviourMethodName(27));
    }

    TEST(StateMachineBehaviours, DispatchFindsTheEntryOfKeyAndLayer)
    {
        BehaviourTestSetup setup(3);
        // (5, 0) -> behaviours 0 and 2; (5, 1) -> 1; (9, 0) -> 1
        setup.sender.ranges = { { 5, 0, 0, 2 }, { 5, 1, 2, 1 }, { 9, 0, 3, 1 } };
        setup.sender.indices = { 0, 2, 1, 1 };
        // The first two hashes differ from 5 and match no range, so the lookup succeeds only if it
        // reads the full path hash.
        BehaviourTestStateInfo info{ 1, 2, 5, 0.0f };
        EXPECT_TRUE(mva::SendStateMessage(setup.player, &info, 0, 1));
        ASSERT_EQ(2u, setup.calls.size());
        EXPECT_EQ(0, setup.calls[0].behaviour);
        EXPECT_EQ(2, setup.calls[1].behaviour);
        EXPECT_EQ(20, setup.calls[0].slot);
        setup.calls.clear();
        // State machine messages take the path hash directly instead of a state info record.
        EXPECT_TRUE(mva::SendStateMachineMessage(setup.player, 9, 0, 32));
        ASSERT_EQ(1u, setup.calls.size());
        EXPECT_EQ(1, setup.calls[0].behaviour);
        EXPECT_EQ(25, setup.calls[0].slot);
        EXPECT_EQ(9, setup.calls[0].pathHash);
        setup.calls.clear();
        // no entry for (5, 2) or (7, 0)
        EXPECT_FALSE(mva::SendStateMessage(setup.player, &info, 2, 1));
        EXPECT_FALSE(mva::SendStateMachineMessage(setup.player, 7, 0, 32));
        EXPECT_TRUE(setup.calls.empty());
    }

    TEST(StateMachineBehaviours, PlayableHandleGoesToMethodsThatTakeIt)
    {
        struct Case { bool stateMessage; int parameters; bool passes; };
        // The handle needs one more parameter on state messages than on state machine messages:
        // four against three. Each kind is tried at its threshold and one below.
        const Case cases[] = { { true, 4, true }, { true, 3, false }, { false, 3, true }, { false, 2, false } };
        for (const Case& c : cases)
        {
            BehaviourTestSetup setup(1);
            setup.instances[0].parameterCount = c.parameters;
            setup.sender.ranges = { { 5, 0, 0, 1 } };
            setup.sender.indices = { 0 };
            BehaviourTestStateInfo info{ 0, 0, 5, 0.0f };
            if (c.stateMessage)
                mva::SendStateMessage(setup.player, &info, 0, 2);
            else
                mva::SendStateMachineMessage(setup.player, 5, 0, 64);
            ASSERT_EQ(1u, setup.calls.size());
            EXPECT_EQ(c.passes, setup.calls[0].passPlayable);
            // When passed, the handle must be the very pointer given to Bind; otherwise it must be
            // null.
            EXPECT_EQ(c.passes ? static_cast<const void*>(&setup.handle) : nullptr, setup.calls[0].handle);
        }
    }

    TEST(StateMachineBehaviours, BehaviourUnbindingTheControllerEndsTheDispatch)
    {
        BehaviourTestSetup setup(2);
        // The first behaviour makes the sender invalid during its own call, so validity has to be
        // checked again before the second. The result stays true because the first call succeeded.
        setup.instances[0].unbindsController = true;
        setup.sender.ranges = { { 5, 0, 0, 2 } };
        setup.sender.indices = { 0, 1 };
        BehaviourTestStateInfo info{ 0, 0, 5, 0.0f };
        EXPECT_TRUE(mva::SendStateMessage(setup.player, &info, 0, 1));
        ASSERT_EQ(1u, setup.calls.size());
        EXPECT_EQ(0, setup.calls[0].behaviour);
    }

    TEST(StateMachineBehaviours, CombinedCodeWarnsOncePerLiveEnabledBehaviour)
    {
        BehaviourTestSetup setup(3);
        setup.instances[2].enabled = false;
        setup.sender.ranges = { { 5, 0, 0, 3 } };
        setup.sender.indices = { 0, 1, 2 };
        BehaviourTestStateInfo info{ 0, 0, 5, 0.0f };
        LogCapture log;
        // Code 5 is 1 and 4 combined and has no slot. Of the three behaviours in the range the
        // last is disabled, which leaves two warnings, no calls and a false result.
        log.Expect(kLogTypeWarning, "Unknow Message ID: 5").InstanceID(4242).Times(2);
        EXPECT_FALSE(mva::SendStateMessage(setup.player, &info, 0, 5));
        EXPECT_TRUE(setup.calls.empty());
    }

    TEST(StateMachineBehaviours, SkippedBehavioursAndFailuresShapeTheResult)
    {
        BehaviourTestSetup setup(4);
        setup.instances[0].instance = false;
        setup.instances[1].parameterCount = -1;
        setup.instances[2].throws = true;
        setup.sender.behaviours.push_back(nullptr);     // index 4 resolves to no object
        // index 9 lies past the list, and the range runs past the index array
        setup.sender.ranges = { { 5, 0, 0, 7 } };
        setup.sender.indices = { 0, 1, 2, 9, 4, 3 };
        BehaviourTestStateInfo info{ 0, 0, 5, 0.0f };
        EXPECT_TRUE(mva::SendStateMessage(setup.player, &info, 0, 4));
        ASSERT_EQ(2u, setup.calls.size());
        EXPECT_EQ(2, setup.calls[0].behaviour);
        EXPECT_EQ(3, setup.calls[1].behaviour);
        // only the throwing one runs: no success
        setup.calls.clear();
        // Starts at indices[2] with a count of one, so just behaviour 2 is reached. Its call is
        // recorded although the result is false.
        setup.sender.ranges = { { 5, 0, 2, 1 } };
        EXPECT_FALSE(mva::SendStateMessage(setup.player, &info, 0, 4));
        EXPECT_EQ(1u, setup.calls.size());
    }
} // namespace
