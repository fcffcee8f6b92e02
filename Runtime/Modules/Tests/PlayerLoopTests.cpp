/*
 * Tests the player loop's own mechanics, apart from what the steps do. Each default slot of the
 * step table gets a function that records its index, so a pass leaves a list of numbers to compare
 * with the expected order. A time manager with hand-set clocks decides how often the fixed phase
 * repeats. The tests cover the layout of the default loop, recursion, empty slots, replacement by
 * a user loop, and cleanup.
 */
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
    std::vector<int>& Ran()
    {
        static std::vector<int> ran;
        return ran;
    }

    // A step is a plain function without arguments and cannot be told its index, so each index
    // gets its own instantiation.
    template<int N>
    void RecordStep() { Ran().push_back(N); }

    // Expands the sequence into one function address per index: 0, 1, 2 becomes the recorders for
    // 0, 1 and 2, in that order.
    template<int... N>
    constexpr std::array<PlayerLoopStepFunction, sizeof...(N)> MakeRecorders(std::integer_sequence<int, N...>)
    {
        return {&RecordStep<N>...};
    }

    const std::array<PlayerLoopStepFunction, PlayerLoopStepTable::kDefaultStepCount> kRecorders =
        MakeRecorders(std::make_integer_sequence<int, PlayerLoopStepTable::kDefaultStepCount>());

    // The first two phases hold 5 and 33 steps, so the fixed phase starts at slot 38; its 12 steps
    // end at slot 49. These must follow any change to the default loop.
    const int kFixedFirst = 38;
    const int kFixedCount = 12;

    // Every step slot records its index; the table and the loop are restored afterwards.
    class PlayerLoopTest : public ::testing::Test
    {
    protected:
        // The table is saved whole, though only the default slots are replaced. Dropping the loop
        // at the end makes each test's first pass build it anew.
        void SetUp() override
        {
            std::memcpy(m_SavedSteps, PlayerLoopStepTable::Get().nativeSteps, sizeof(m_SavedSteps));
            for (int i = 0; i < PlayerLoopStepTable::kDefaultStepCount; ++i)
                PlayerLoopStepTable::Get().nativeSteps[i] = kRecorders[i];
            m_SavedTime = GetManagerFromContext(ManagerContext::kTimeManager);
            m_Time = CreateObjectFromCode<TimeManager>();
            m_Time->Reset();
            SetManagerInContext(ManagerContext::kTimeManager, m_Time);
            SetFixedSteps(0);
            CleanupPlayerLoop();
            Ran().clear();
        }
        void TearDown() override
        {
            CleanupPlayerLoop();
            // The old manager goes back into the context before the test's own is destroyed, so
            // the context does not point to a dead object.
            SetManagerInContext(ManagerContext::kTimeManager, m_SavedTime);
            DestroySingleObject(m_Time);
            std::memcpy(PlayerLoopStepTable::Get().nativeSteps, m_SavedSteps, sizeof(m_SavedSteps));
        }

        // A fake clock: the frame clock stands that many fixed steps (and a bit) ahead of the
        // fixed clock, so the FixedUpdate condition holds exactly that often.
        void SetFixedSteps(int steps)
        {
            // Uses up the fixed steps still due under the old clock values, so that the manager is
            // not left inside a fixed step when the clocks are set.
            while (m_Time->NextFixedStep())
            {
            }
            m_Time->SetFixedTimestep(0.02f);
            m_Time->SetFixedTime(1.0);
            // With 3 steps the frame clock stands at 1.065: the fixed clock can reach 1.02, 1.04
            // and 1.06 but not 1.08. The extra 0.005 keeps rounding from losing the last step.
            m_Time->SetFrameTime(1.0 + 0.02 * steps + 0.005);
        }

        // Slots 0 to 37 once, slots 38 to 49 once per repeat, then 50 to 111 once. No repeats give
        // 100 entries, three give 136.
        static std::vector<int> ExpectedOrder(int fixedRepeats)
        {
            std::vector<int> order;
            for (int i = 0; i < kFixedFirst; ++i)
                order.push_back(i);
            for (int r = 0; r < fixedRepeats; ++r)
                for (int i = kFixedFirst; i < kFixedFirst + kFixedCount; ++i)
                    order.push_back(i);
            for (int i = kFixedFirst + kFixedCount; i < PlayerLoopStepTable::kDefaultStepCount; ++i)
                order.push_back(i);
            return order;
        }

        PlayerLoopStepFunction m_SavedSteps[PlayerLoopStepTable::kNativeStepCount];
        Object* m_SavedTime = nullptr;
        TimeManager* m_Time = nullptr;
    };

    TEST_F(PlayerLoopTest, DefaultLoopHasSevenPhasesOverTheStepTableSlots)
    {
        PlayerLoop();
        ASSERT_EQ((size_t)kDefaultPlayerLoopEntryCount, GetDefaultPlayerLoopSize());
        NativePlayerLoopSystem* loop = GetDefaultPlayerLoop();
        EXPECT_EQ(loop, GetCurrentPlayerLoop());
        // The count covers everything below the root, not just its direct children: 7 phase
        // headers and 112 steps.
        EXPECT_EQ(119u, loop[0].numSubSystems);
        EXPECT_EQ(nullptr, loop[0].updateFunction);
        // Each header follows the previous phase's last step, so its index is the previous header
        // plus that phase's count plus one: 1 + 5 + 1 = 7, then 7 + 33 + 1 = 41.
        const int headers[] = {1, 7, 41, 54, 64, 69, 80};
        const int counts[] = {5, 33, 12, 9, 4, 10, 39};
        int step = 0;
        for (int phase = 0; phase < 7; ++phase)
        {
            const NativePlayerLoopSystem& header = loop[headers[phase]];
            EXPECT_EQ((uint64_t)counts[phase], header.numSubSystems) << phase;
            EXPECT_EQ(nullptr, header.updateFunction);
            EXPECT_EQ(phase == 2, header.loopConditionFunction == &FixedUpdateLoopCondition) << phase;
            for (int i = 0; i < counts[phase]; ++i, ++step)
            {
                const NativePlayerLoopSystem& entry = loop[headers[phase] + 1 + i];
                // An entry holds the address of the table slot, not the function in it, so a slot
                // changed later takes effect without rebuilding the loop.
                EXPECT_EQ(&PlayerLoopStepTable::Get().nativeSteps[step], entry.updateFunction) << step;
                EXPECT_EQ(0u, entry.numSubSystems);
            }
        }
        EXPECT_EQ(112, step);
    }

    TEST_F(PlayerLoopTest, StepsRunInOrderAndFixedUpdateRepeatsWhileTheFixedClockLags)
    {
        for (int repeats : {0, 1, 3})
        {
            SetFixedSteps(repeats);
            Ran().clear();
            PlayerLoop();
            EXPECT_EQ(ExpectedOrder(repeats), Ran()) << repeats << " fixed steps";
            // The scripts' view is back on the frame clock after the phase.
            EXPECT_FALSE(m_Time->IsInFixedStep());
        }
    }

    TEST_F(PlayerLoopTest, RecursiveCallIsRefusedOnceAndTheOuterPassCompletes)
    {
        static int innerCalls;
        innerCalls = 0;
        // Slot 59 lies outside the fixed phase and so runs once per pass. Its replacement calls
        // the loop from within; the inner call must return without running a step, or innerCalls
        // would rise further.
        PlayerLoopStepTable::Get().nativeSteps[59] = [] { ++innerCalls; PlayerLoop(); };
        LogCapture log;
        PlayerLoop();
        EXPECT_EQ(1, innerCalls);
        EXPECT_EQ(1u, log.Count(LogExpectation().Message(
            "An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. Please "
            "contact Customer Support with a sample project so that we can reproduce the problem and troubleshoot it.").Type(kLogTypeError)));
        ASSERT_FALSE(Ran().empty());
        EXPECT_EQ(111, Ran().back());
        // The flag is clear again: the next pass runs.
        Ran().clear();
        PlayerLoop();
        EXPECT_EQ(111, Ran().back());
    }

    TEST_F(PlayerLoopTest, EmptySlotIsSkippedAndASlotFilledLaterRunsOnTheNextPass)
    {
        // Emptied before the first pass, so the loop is built while the slot is null. The later
        // pass shows that the entry was kept and is read again each time.
        PlayerLoopStepTable::Get().nativeSteps[20] = nullptr;
        PlayerLoop();
        EXPECT_EQ(Ran().end(), std::find(Ran().begin(), Ran().end(), 20));
        PlayerLoopStepTable::Get().nativeSteps[20] = kRecorders[20];
        Ran().clear();
        PlayerLoop();
        EXPECT_EQ(ExpectedOrder(0), Ran());
    }

    TEST_F(PlayerLoopTest, PendingLoopIsAdoptedAndDomainUnloadFallsBackToTheDefault)
    {
        PlayerLoop();
        const int index = GetWritableUserLoopIndex();
        // Four entries are the root and the three below it. Taking slot 7 before slot 3 shows that
        // the user loop's order counts, not the table's.
        NativePlayerLoopSystem* user = ResizeUserPlayerLoop(index, 4);
        // Root with a nested list that has no children (runs nothing), then two steps.
        user[0].numSubSystems = 3;
        user[1].numSubSystems = 0;
        user[2].updateFunction = &PlayerLoopStepTable::Get().nativeSteps[7];
        user[3].updateFunction = &PlayerLoopStepTable::Get().nativeSteps[3];
        // Only marks the loop as pending; the next pass makes it current and clears the pending
        // pointer.
        SetPendingPlayerLoop(user);
        Ran().clear();
        PlayerLoop();
        EXPECT_EQ((std::vector<int>{7, 3}), Ran());
        EXPECT_EQ(user, GetCurrentPlayerLoop());
        EXPECT_EQ(nullptr, GetPendingPlayerLoop());

        // Unloading the domain empties both user loop buffers, so the current loop cannot stay on
        // the user entries and the next pass runs the default again.
        GlobalCallbacks::Get().beforeDomainUnload.Invoke();
        EXPECT_EQ(0u, GetUserPlayerLoopSize(0));
        EXPECT_EQ(0u, GetUserPlayerLoopSize(1));
        Ran().clear();
        PlayerLoop();
        EXPECT_EQ(ExpectedOrder(0), Ran());
    }

    // Cleanup leaves no current loop and a default size of zero; the next pass must notice this
    // and build the default before it runs.
    TEST_F(PlayerLoopTest, CleanupDropsTheLoopAndTheNextPassRebuildsIt)
    {
        PlayerLoop();
        CleanupPlayerLoop();
        EXPECT_EQ(0u, GetDefaultPlayerLoopSize());
        EXPECT_EQ(nullptr, GetCurrentPlayerLoop());
        Ran().clear();
        PlayerLoop();
        EXPECT_EQ((size_t)kDefaultPlayerLoopEntryCount, GetDefaultPlayerLoopSize());
        EXPECT_EQ(ExpectedOrder(0), Ran());
    }

    TEST_F(PlayerLoopTest, WithoutATimeManagerNoFixedStepRuns)
    {
        // With no manager the fixed condition must be false at once; the rest of the loop still
        // runs in full.
        SetManagerInContext(ManagerContext::kTimeManager, nullptr);
        PlayerLoop();
        EXPECT_EQ(ExpectedOrder(0), Ran());
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
    }
}
