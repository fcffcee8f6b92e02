#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(GlobalCallbacks, EveryListStartsEmptyAndIsIndexedInTheFixedOrder)
{
    static GlobalCallbacks fresh;
    for (int i = 0; i < GlobalCallbacks::kListCount; ++i)
    {
        EXPECT_EQ(0, fresh.At(i).GetNumRegistered()) << i;
        EXPECT_FALSE(fresh.At(i).NeedsCompaction()) << i;
    }
    // These pairs pin single members to their index, so inserting, removing or moving a list in
    // between makes one of them fail.
    EXPECT_EQ(&fresh.singleSceneLoaded, &fresh.At(0));
    EXPECT_EQ(&fresh.clockRestarted, &fresh.At(1));
    EXPECT_EQ(&fresh.preloadThreadWake, &fresh.At(5));
    // Lists of differing callback signatures have differing types, so their addresses are compared
    // as the common base.
    EXPECT_EQ(static_cast<CallbackArrayBase*>(&fresh.initializedEngineGraphics), &fresh.At(17));
    EXPECT_EQ(static_cast<CallbackArrayBase*>(&fresh.playerPauseChanged), &fresh.At(33));
    EXPECT_EQ(static_cast<CallbackArrayBase*>(&fresh.beforeFirstSceneLoad), &fresh.At(42));
    EXPECT_EQ(static_cast<CallbackArrayBase*>(&fresh.loadingActivity), &fresh.At(64));
    EXPECT_EQ(static_cast<CallbackArrayBase*>(&fresh.graphicsDeviceEvent), &fresh.At(65));
}

namespace
{
    int gWakeCalls = 0;
    void Wake() { ++gWakeCalls; }
    void WakeAndLeave()
    {
        ++gWakeCalls;
        // Changes the list while it is being walked, and names the process-wide instance, so the
        // test has to invoke that same list.
        GlobalCallbacks::Get().preloadThreadWake.Unregister(&WakeAndLeave);
    }
}

TEST(GlobalCallbacks, UnregisteringFromInsideAnInvocationCompactsAfterwards)
{
    CallbackArray& list = GlobalCallbacks::Get().preloadThreadWake;
    gWakeCalls = 0;
    // The callback that removes itself goes in ahead of Wake. If the removal shifted entries
    // during the walk, Wake could be skipped and the count would stay at 1.
    ASSERT_TRUE(list.Register(&WakeAndLeave));
    ASSERT_TRUE(list.Register(&Wake));
    list.Invoke();
    EXPECT_EQ(2, gWakeCalls);
    EXPECT_EQ(1, list.GetNumRegistered());
    // Only Wake is left, so the count goes from 2 to 3.
    list.Invoke();
    EXPECT_EQ(3, gWakeCalls);
    list.Unregister(&Wake);
    EXPECT_EQ(0, list.GetNumRegistered());
}

TEST(PlayerLoopStepTable, DefaultOrderHas112StepsInSevenPhases)
{
    int total = 0;
    // Running sums give the first index of each phase: 0, 5, 38, 50, 59, 63 and 73. That is why
    // index 38 below is the first FixedUpdate step and 73 the first of PostLateUpdate.
    const int expected[] = {5, 33, 12, 9, 4, 10, 39};
    for (int p = 0; p < PlayerLoopStepTable::kPhaseCount; ++p)
    {
        EXPECT_EQ(expected[p], PlayerLoopStepTable::GetPhaseStepCount(p));
        total += PlayerLoopStepTable::GetPhaseStepCount(p);
    }
    EXPECT_EQ(112, total);
    char name[128];
    struct Case { int index; const char* name; };
    for (Case c : {Case{0, "Initialization/PlayerUpdateTime"}, Case{21, "EarlyUpdate/UpdatePreloading"},
                   Case{27, "EarlyUpdate/UpdateInputManager"}, Case{38, "FixedUpdate/ClearLines"},
                   Case{73, "PostLateUpdate/PlayerSendFrameStarted"}, Case{102, "PostLateUpdate/InputEndFrame"},
                   Case{104, "PostLateUpdate/GUIClearEvents"}, Case{111, "PostLateUpdate/ProfilerEndFrame"}})
    {
        ASSERT_TRUE(PlayerLoopStepTable::GetDefaultStepName(c.index, name, sizeof(name)));
        EXPECT_STREQ(c.name, name);
    }
    // Valid indices end at 111, so 112 is refused.
    EXPECT_FALSE(PlayerLoopStepTable::GetDefaultStepName(112, name, sizeof(name)));
    // A name used in two phases is found in the phase asked for.
    EXPECT_EQ(14, PlayerLoopStepTable::FindDefaultStep("EarlyUpdate", "ClearLines"));
    EXPECT_EQ(38, PlayerLoopStepTable::FindDefaultStep("FixedUpdate", "ClearLines"));
    // The phase has to match too: a name known only in other phases gives -1.
    EXPECT_EQ(-1, PlayerLoopStepTable::FindDefaultStep("Update", "ClearLines"));
    EXPECT_EQ(5, PlayerLoopStepTable::GetExtraStepNameCount());
}

namespace
{
    int gLookups = 0;
    // The address depends on the name's length alone, so a repeated lookup gives the same value,
    // and the added 16 keeps it from being null.
    ScriptingClassPtr FakeLookup(const char* name)
    {
        ++gLookups;
        // A distinct fake class pointer per name; never dereferenced.
        return reinterpret_cast<ScriptingClassPtr>(static_cast<uintptr_t>(std::strlen(name) * 16 + 16));
    }
    int gStepRuns = 0;
    void StepFunction() { ++gStepRuns; }
}

TEST(PlayerLoopStepTable, FillingTypesTwiceGivesTheSameEntriesAndMissingStepsStayNull)
{
    // The empty braces matter: the step functions start as null, which the first RunNativeStep
    // below relies on.
    static PlayerLoopStepTable table{};
    gLookups = 0;
    table.FillStepTypes(&FakeLookup);
    ScriptingClassPtr first[PlayerLoopStepTable::kDefaultStepCount];
    std::memcpy(first, table.stepTypes, sizeof(first));
    table.FillStepTypes(&FakeLookup);
    EXPECT_EQ(0, std::memcmp(first, table.stepTypes, sizeof(first)));
    // Each fill looks up every step again, with nothing kept from the first: 224 calls in all.
    EXPECT_EQ(2 * 112, gLookups);
    // The lookup gets the full "Phase/Step" name. This one has 31 characters, so the expected
    // address is 31 * 16 + 16 = 512.
    EXPECT_EQ(reinterpret_cast<ScriptingClassPtr>(std::strlen("Initialization/PlayerUpdateTime") * 16 + 16), table.stepTypes[0]);

    gStepRuns = 0;
    // A known step without a function reports false and calls nothing.
    EXPECT_FALSE(table.RunNativeStep("Update", "ScriptRunBehaviourUpdate"));
    ASSERT_TRUE(table.RegisterNativeStep("Update", "ScriptRunBehaviourUpdate", &StepFunction));
    EXPECT_FALSE(table.RegisterNativeStep("Update", "NoSuchStep", &StepFunction));
    EXPECT_TRUE(table.RunNativeStep("Update", "ScriptRunBehaviourUpdate"));
    EXPECT_EQ(1, gStepRuns);
    EXPECT_EQ(nullptr, table.nativeSteps[PlayerLoopStepTable::FindDefaultStep("Update", "DirectorUpdate")]);
}
