/*
 * Drives a DelayedCallManager with a hand-set clock and checks which queued calls run, in which
 * order, and when their user data is released. The fixture puts its own TimeManager and manager
 * into the context, and a test then queues calls, moves the clock with SetFrame and runs one pass.
 * Callbacks and clean-ups append to one shared list of names, so a single comparison covers both
 * selection and order. The manager receives raw pointers to CallData on the test's stack, so tests
 * whose calls are still queued at the end clear them before returning.
 */
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
    // Shared by the plain callback functions, which have no access to the fixture. It outlives a
    // test, so SetUp empties it.
    std::vector<std::string>& Calls()
    {
        static std::vector<std::string> s_Calls;
        return s_Calls;
    }

    // User data of one queued call. The manager gets only its address, so it must stay alive until
    // the call has been cleaned up or dropped.
    struct CallData
    {
        std::string name;
        // What Record returns to the manager. For a call without repeat, false means that the
        // manager does not run the clean-up.
        bool result = true;
        std::function<void()> action;
    };

    bool Record(Object*, void* userData)
    {
        // The name is logged before the action runs, so whatever the action causes, such as
        // cancelling another call, appears after it in the list.
        CallData& data = *static_cast<CallData*>(userData);
        Calls().push_back(data.name);
        if (data.action)
            data.action();
        return data.result;
    }

    // Exists to have a different function address: queries and cancellation match calls by
    // callback, and this one must not be taken for Record.
    bool OtherCallback(Object*, void* userData)
    {
        Calls().push_back("other:" + static_cast<CallData*>(userData)->name);
        return false;
    }

    void Cleanup(void* userData)
    {
        Calls().push_back("cleanup:" + static_cast<CallData*>(userData)->name);
    }

    // The first argument is the data stored with the queued call, the second is what the caller of
    // the query or cancellation passed in.
    bool MatchName(void* callUserData, void* cancelUserData)
    {
        return static_cast<CallData*>(callUserData)->name == *static_cast<std::string*>(cancelUserData);
    }

    // Replaces the two managers in the context for the length of a test, so that no real clock and
    // no calls queued elsewhere influence the result.
    class DelayedCallTest : public ObjectOperationsFixture
    {
    protected:
        void SetUp() override
        {
            ObjectOperationsFixture::SetUp();
            Calls().clear();
            m_PreviousTime = GetManagerFromContext(ManagerContext::kTimeManager);
            m_PreviousCalls = GetManagerFromContext(ManagerContext::kDelayedCallManager);
            m_Time = CreateObjectFromCode<TimeManager>();
            m_Manager = CreateObjectFromCode<DelayedCallManager>();
            SetManagerInContext(ManagerContext::kTimeManager, m_Time);
            SetManagerInContext(ManagerContext::kDelayedCallManager, m_Manager);
            m_Owner = &MakeAsset<OpsAsset>("owner");
        }
        void TearDown() override
        {
            // The managers are destroyed while they are still the ones in the context; afterwards
            // the previous pointers go back, so later tests do not find dangling entries there.
            DestroySingleObject(m_Manager);
            DestroySingleObject(m_Time);
            SetManagerInContext(ManagerContext::kTimeManager, m_PreviousTime);
            SetManagerInContext(ManagerContext::kDelayedCallManager, m_PreviousCalls);
            ObjectOperationsFixture::TearDown();
        }
        void SetFrame(double time, int frame)
        {
            // Leaves the fixed step first, so that the frame time set next is the active clock
            // even after a fixed-rate pass.
            m_Time->SetInFixedStep(false);
            m_Time->SetFrameTime(time);
            m_Time->SetFrameCount(frame);
        }
        // The mode is a set of bits, and a rate of 0 queues a call that does not repeat. Passing
        // null as cleanup keeps the release of the data out of the log.
        void Call(CallData& data, int mode, float delay, float rate = 0.0f, CleanupUserData* cleanup = &Cleanup)
        {
            m_Manager->CallDelayed(&Record, m_Owner->GetInstanceID(), &data, cleanup, mode, delay, rate);
        }
        // Empties the log first, so the returned names belong to this pass alone and not to
        // earlier passes or to the queuing.
        std::vector<std::string> Pass(int mask)
        {
            Calls().clear();
            m_Manager->Update(mask);
            return Calls();
        }

        Object* m_PreviousTime = nullptr;
        Object* m_PreviousCalls = nullptr;
        TimeManager* m_Time = nullptr;
        DelayedCallManager* m_Manager = nullptr;
        OpsAsset* m_Owner = nullptr;
    };

    typedef std::vector<std::string> Names;

    TEST_F(DelayedCallTest, ACallWithBothRateBitsCountsFromTheSmallerClock)
    {
        SetFrame(10.0, 1);
        m_Time->SetFixedTime(9.8);
        CallData data{"invoke"};
        // Mode 3 combines bits 1 and 2. The call counts from the smaller of 10.0 and 9.8, so it is
        // due at 9.8 + 0.5 = 10.3: not at 10.29, but at 10.3. Counted from the frame clock it
        // would have waited until 10.5.
        Call(data, 3, 0.5f);
        SetFrame(10.29, 2);
        EXPECT_EQ(Names{}, Pass(2));
        SetFrame(10.3, 3);
        EXPECT_EQ((Names{"invoke", "cleanup:invoke"}), Pass(2));
        EXPECT_EQ(0u, m_Manager->GetCallCount());
    }

    TEST_F(DelayedCallTest, TheMaskSelectsWhichCallsRun)
    {
        SetFrame(1.0, 1);
        CallData fixed{"fixed"}, frame{"frame"}, end{"end"};
        Call(fixed, 1, 0.0f);
        Call(frame, 2, 0.0f);
        Call(end, 32, 0.0f);
        SetFrame(2.0, 2);
        // At time 2.0 the frame and end calls are both due, so it is the mask alone that keeps
        // "end" out of this pass.
        EXPECT_EQ((Names{"frame", "cleanup:frame"}), Pass(2));
        EXPECT_EQ((Names{"end", "cleanup:end"}), Pass(32));
        // The fixed-rate pass reads the fixed clock as the active one.
        m_Time->SetFixedTime(2.0);
        m_Time->SetInFixedStep(true);
        EXPECT_EQ((Names{"fixed", "cleanup:fixed"}), Pass(1));
    }

    TEST_F(DelayedCallTest, ACallAddedDuringAPassWaitsForTheNextFrame)
    {
        SetFrame(1.0, 5);
        CallData later{"later"};
        CallData first{"first"};
        // Mode 10 is 2 plus 8, and bit 8 adds the frame condition. With mode 2 alone, a second
        // pass in the same frame would run the call, as the next test shows.
        first.action = [&]() { Call(later, 10, 0.0f); };
        Call(first, 2, 0.0f);
        EXPECT_EQ((Names{"first", "cleanup:first"}), Pass(2));
        // Same frame: the frame condition still holds it back.
        EXPECT_EQ(Names{}, Pass(2));
        SetFrame(1.1, 6);
        EXPECT_EQ((Names{"later", "cleanup:later"}), Pass(2));
    }

    TEST_F(DelayedCallTest, ACallAddedDuringAPassIsNotRunInThatPass)
    {
        // Mode 2, delay 0: the new call is due at once and lands after the pass's next position
        // ("last"), so only the pass counter holds it back.
        SetFrame(0.5, 5);
        CallData first{"first"}, last{"last"}, later{"later"};
        first.action = [&]() { Call(later, 2, 0.0f); };
        Call(first, 2, 0.0f);
        // Due at 0.5 + 0.5 = 1.0. The call added during the pass is due at 1.5 and is queued
        // behind it, although the pass at 1.5 could run both by time.
        Call(last, 2, 0.5f);
        SetFrame(1.5, 6);
        EXPECT_EQ((Names{"first", "cleanup:first", "last", "cleanup:last"}), Pass(2));
        EXPECT_EQ(1u, m_Manager->GetCallCount());
        // The next pass of the same frame runs it.
        EXPECT_EQ((Names{"later", "cleanup:later"}), Pass(2));
    }

    TEST_F(DelayedCallTest, NonFiniteDelaysAndRepeatRatesAreRefused)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        struct BadCall
        {
            float delay;
            float rate;
        };
        // A non-finite value in either argument is enough for a refusal. Comparisons with NaN are
        // false, so such a due time would have no proper place in a queue ordered by time.
        const BadCall cases[] = {{nan, 0.0f}, {inf, 0.0f}, {-inf, 0.0f}, {1.5f, nan}, {1.5f, inf}, {1.5f, -inf}};
        for (const BadCall& bad : cases)
        {
            SCOPED_TRACE(testing::Message() << "delay " << bad.delay << ", rate " << bad.rate);
            SetFrame(0.0, 1);
            CallData one{"1"}, broken{"broken"}, two{"2"}, three{"3"};
            // One valid call is queued before the bad one and two after it. Their running in the
            // order 1, 2, 3 shows that the refusal left the queue intact.
            Call(one, 2, 1.0f);
            Calls().clear();
            {
                // The capture has its own block, so it covers the refused call and nothing of the
                // rest of the round.
                LogCapture log;
                log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("A delayed call needs a finite delay and repeat rate").InstanceID(m_Owner->GetInstanceID()));
                Call(broken, 2, bad.delay, bad.rate);
            }
            // Refused: never queued, and its user data is released at once.
            EXPECT_EQ(Names{"cleanup:broken"}, Calls());
            EXPECT_EQ(1u, m_Manager->GetCallCount());
            Call(two, 2, 2.0f);
            Call(three, 2, 3.0f);
            SetFrame(10.0, 2);
            EXPECT_EQ((Names{"1", "cleanup:1", "2", "cleanup:2", "3", "cleanup:3"}), Pass(2));
            // An empty queue also lets the next round start from time 0 again without leftovers.
            EXPECT_EQ(0u, m_Manager->GetCallCount());
        }
    }

    TEST_F(DelayedCallTest, ALoneRepeatingCallCatchesUpOnePassAtATime)
    {
        SetFrame(0.0, 1);
        CallData tick{"tick"};
        Call(tick, 2, 0.1f, 0.1f);
        // The call is due at 0.1, 0.2 and 0.3, so three passes at 0.35 run it once each. The
        // fourth finds only the copy due at 0.4, which stays queued. No clean-up is logged,
        // because the repeats go on using the same data.
        SetFrame(0.35, 2);
        EXPECT_EQ(Names{"tick"}, Pass(2));
        EXPECT_EQ(Names{"tick"}, Pass(2));
        EXPECT_EQ(Names{"tick"}, Pass(2));
        EXPECT_EQ(Names{}, Pass(2));
        EXPECT_EQ(1u, m_Manager->GetCallCount());
        // The user data lives on this stack: clear while it exists.
        m_Manager->ClearAll();
    }

    TEST_F(DelayedCallTest, ARepeatCopyRunsAgainInThePassOnlyWhenItLandsAfterTheNextPosition)
    {
        SetFrame(0.0, 1);
        // The copy (due 0.2) lands before the later call (0.3), so it waits for the next pass.
        CallData tick{"tick"}, other{"other"};
        Call(tick, 2, 0.1f, 0.1f);
        Call(other, 2, 0.3f);
        SetFrame(0.35, 2);
        EXPECT_EQ((Names{"tick", "other", "cleanup:other"}), Pass(2));
        m_Manager->ClearAll();

        // The copy (due 0.375) lands after the later call (0.25) and is still due: it runs again.
        SetFrame(0.0, 3);
        CallData slow{"slow"}, mid{"mid"};
        // These values are exact in binary. The copy is due at 0.125 + 0.25 = 0.375, exactly the
        // time of the pass, and a call due at the current time does run. The following copy, due
        // at 0.625, has to wait.
        Call(slow, 2, 0.125f, 0.25f);
        Call(mid, 2, 0.25f);
        SetFrame(0.375, 4);
        EXPECT_EQ((Names{"slow", "mid", "cleanup:mid", "slow"}), Pass(2));
        m_Manager->ClearAll();
    }

    TEST_F(DelayedCallTest, CancellingTheFollowingCallFromACallbackIsSafe)
    {
        SetFrame(0.0, 1);
        CallData a{"a"}, b{"b"}, c{"c"};
        std::string nameB = "b";
        // Removes b, the call that would come next, while the pass is inside the callback of a.
        // The pass must go on with c and not with the removed entry.
        a.action = [&]() { m_Manager->CancelCallDelayed(m_Owner->GetInstanceID(), &Record, &MatchName, &nameB); };
        Call(a, 2, 0.1f);
        Call(b, 2, 0.2f);
        Call(c, 2, 0.3f);
        SetFrame(1.0, 2);
        // The data of b is released during the cancellation, while a is still running; a is
        // released after its callback has returned.
        EXPECT_EQ((Names{"a", "cleanup:b", "cleanup:a", "c", "cleanup:c"}), Pass(2));
    }

    TEST_F(DelayedCallTest, EqualDueTimesRunInTheOrderTheyWereAdded)
    {
        SetFrame(0.0, 1);
        CallData data[4] = {{"0"}, {"1"}, {"2"}, {"3"}};
        // Queued without a clean-up function, so the list contains nothing but the order of the
        // callbacks.
        for (CallData& d : data)
            Call(d, 2, 0.5f, 0.0f, nullptr);
        SetFrame(0.5, 2);
        EXPECT_EQ((Names{"0", "1", "2", "3"}), Pass(2));
    }

    TEST_F(DelayedCallTest, ACallOfADestroyedObjectNeverRunsButIsCleanedUpWhenDue)
    {
        SetFrame(0.0, 1);
        OpsAsset& doomed = MakeAsset<OpsAsset>("doomed");
        CallData data{"doomed"};
        m_Manager->CallDelayed(&Record, doomed.GetInstanceID(), &data, &Cleanup, 2, 1.0f, 0.0f);
        // Destroying the target does not take the call out of the queue. It stays until 1.0, when
        // the manager skips the callback but still releases the data.
        DestroySingleObject(&doomed);
        SetFrame(0.5, 2);
        EXPECT_EQ(Names{}, Pass(2));
        SetFrame(1.0, 3);
        EXPECT_EQ(Names{"cleanup:doomed"}, Pass(2));
        EXPECT_EQ(0u, m_Manager->GetCallCount());
    }

    TEST_F(DelayedCallTest, TheCallbackResultDecidesTheCleanUpOfANonRepeatingCall)
    {
        SetFrame(0.0, 1);
        CallData keep{"keep"}, release{"release"};
        // Both calls run; the one whose callback returns false is not cleaned up, and its data
        // remains the caller's concern.
        keep.result = false;
        Call(keep, 2, 0.0f);
        Call(release, 2, 0.0f);
        SetFrame(1.0, 2);
        EXPECT_EQ((Names{"keep", "release", "cleanup:release"}), Pass(2));
    }

    TEST_F(DelayedCallTest, QueriesAndCancellation)
    {
        SetFrame(0.0, 1);
        CallData a{"a"}, b{"b"}, other{"o"};
        Call(a, 2, 1.0f);
        Call(b, 2, 1.0f);
        m_Manager->CallDelayed(&OtherCallback, m_Owner->GetInstanceID(), &other, &Cleanup, 2, 1.0f, 0.0f);
        std::string nameA = "a", nameZ = "z";
        EXPECT_TRUE(m_Manager->HasDelayedCall(m_Owner->GetInstanceID(), &Record, nullptr, nullptr));
        EXPECT_TRUE(m_Manager->HasDelayedCall(m_Owner->GetInstanceID(), &Record, &MatchName, &nameA));
        EXPECT_FALSE(m_Manager->HasDelayedCall(m_Owner->GetInstanceID(), &Record, &MatchName, &nameZ));
        // Same callback but another instance ID, so the owner has to match as well.
        EXPECT_FALSE(m_Manager->HasDelayedCall(m_Owner->GetInstanceID() - 2, &Record, nullptr, nullptr));
        Calls().clear();
        // Without a matcher the user data is ignored, so both Record calls go. The third call has
        // the same owner but another callback and stays.
        m_Manager->CancelCallDelayed(m_Owner->GetInstanceID(), &Record, nullptr, nullptr);
        EXPECT_EQ((Names{"cleanup:a", "cleanup:b"}), Calls());
        EXPECT_EQ(1u, m_Manager->GetCallCount());
        Calls().clear();
        // Takes two callbacks and removes calls made with either of them. Only the OtherCallback
        // call is left to find.
        m_Manager->CancelCallDelayed2(m_Owner->GetInstanceID(), &Record, &OtherCallback);
        EXPECT_EQ(Names{"cleanup:o"}, Calls());
        EXPECT_EQ(0u, m_Manager->GetCallCount());
    }

    TEST_F(DelayedCallTest, ClearingRunsPendingDestructionsAndCleansUpEverything)
    {
        SetFrame(0.0, 1);
        OpsAsset& victim = MakeAsset<OpsAsset>("victim");
        const InstanceID victimID = victim.GetInstanceID();
        DestroyObjectDelayed(&victim, 5.0f);
        CallData plain{"plain"}, survivor{"survivor"};
        Call(plain, 2, 5.0f);
        // The additional bit 64 makes ClearAll run the call before releasing it. The plain call is
        // released without having run.
        Call(survivor, 2 | 64, 6.0f);
        Calls().clear();
        // The clock still stands at 0, so none of the calls is due: the destruction and the
        // survivor run because of the clearing, not because of their time.
        m_Manager->ClearAll();
        EXPECT_FALSE(IsAlive(victimID));
        EXPECT_EQ((Names{"cleanup:plain", "survivor", "cleanup:survivor"}), Calls());
        EXPECT_EQ(0u, m_Manager->GetCallCount());
    }

    TEST_F(DelayedCallTest, DelayedDestructionRunsWhenDue)
    {
        SetFrame(0.0, 1);
        GameObject& go = MakeObject("go");
        const InstanceID id = go.GetInstanceID();
        DestroyObjectDelayed(&go, 1.0f);
        // Just before the due time of 0 + 1.0 the object must still be alive; at exactly 1.0 it is
        // destroyed.
        SetFrame(0.9, 2);
        Pass(2);
        EXPECT_TRUE(IsAlive(id));
        SetFrame(1.0, 3);
        Pass(2);
        EXPECT_FALSE(IsAlive(id));
    }
}

#include "Runtime/Logging/LogOnce.h"
#include "Runtime/SceneManager/SceneLoading.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // The housekeeping after a scene change runs the calls that wait for a load to complete (and
    // no others), and lets once-logged messages be logged again.
    TEST_F(DelayedCallTest, TheSceneChangeCleanupRunsTheCallsWaitingForALoadAndForgetsOnceLoggedMessages)
    {
        SetFrame(1.0, 1);
        CallData afterLoad{"afterLoad"}, frame{"frame"};
        Call(afterLoad, DelayedCallManager::kAfterLoadingCompleted, 0.0f);
        Call(frame, DelayedCallManager::kRunDynamicFrameRate, 0.0f);
        // Makes both calls due, so that only their modes decide which of them the clean-up runs.
        SetFrame(2.0, 2);
        {
            LogCapture log;
            LogMessageOnce("Shown once per scene", kLogModeLog);
            // Makes sure that there is something to forget; otherwise the count of 0 after the
            // clean-up would prove nothing.
            ASSERT_GT(GetLogMessageOnceCount(), 0);
        }
        Calls().clear();
        AfterSceneChangeCleanup();
        EXPECT_EQ((Names{"afterLoad", "cleanup:afterLoad"}), Calls());
        EXPECT_EQ(0, GetLogMessageOnceCount());
        EXPECT_EQ(1u, m_Manager->GetCallCount()) << "the frame-rate call waits for its own pass";
        // Its data lives on this stack: clean it up before the test returns.
        m_Manager->ClearAll();
    }
}
