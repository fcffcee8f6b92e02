#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CallbackArray.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
    std::vector<std::string> gCalls;

    void Record(const char* name, int value)
    {
        char text[32];
        snprintf(text, sizeof(text), "%s%d", name, value);
        gCalls.push_back(text);
    }

    void CallA(int value) { Record("A", value); }
    void CallB(int value) { Record("B", value); }
    void CallWithData(const void* userData, int value) { Record(static_cast<const char*>(userData), value); }

    CallbackArray1<int>* gSelfRemovingArray = nullptr;
    void RemovesItself(int value)
    {
        Record("self", value);
        gSelfRemovingArray->Unregister(&RemovesItself);
    }

    // Removes the two entries registered with user data "X" and "Y" (adjacent, after it).
    CallbackArray1<int>* gRemovingOthersArray = nullptr;
    void RemovesLaterOnes(int value)
    {
        Record("remover", value);
        gRemovingOthersArray->Unregister(&CallWithData, "X");
        gRemovingOthersArray->Unregister(&CallWithData, "Y");
    }

    class CallbackArrayTest : public testing::Test
    {
    protected:
        void SetUp() override { gCalls.clear(); }
    };

    std::vector<std::string> Names(const std::initializer_list<const char*>& names)
    {
        return std::vector<std::string>(names.begin(), names.end());
    }
}

TEST_F(CallbackArrayTest, InvokesInRegistrationOrderWithUserDataFirst)
{
    CallbackArray1<int> array;
    array.Register(&CallA);
    array.Register(nullptr, &CallWithData, "D");
    array.Register(&CallB);
    EXPECT_EQ(3, array.GetNumRegistered());
    EXPECT_FALSE(array.GetEntry(0).hasUserData);
    EXPECT_TRUE(array.GetEntry(1).hasUserData);

    array.Invoke(7);
    EXPECT_EQ(Names({ "A7", "D7", "B7" }), gCalls);
    EXPECT_FALSE(array.IsInvoking());
}

TEST_F(CallbackArrayTest, PlainFunctionWinsWhenBothAreGiven)
{
    CallbackArray1<int> array;
    array.Register(&CallA, &CallWithData, "ignored");
    array.Invoke(1);
    EXPECT_EQ(Names({ "A1" }), gCalls);
    EXPECT_FALSE(array.GetEntry(0).hasUserData);
    EXPECT_STREQ("ignored", static_cast<const char*>(array.GetEntry(0).userData));
}

TEST_F(CallbackArrayTest, UnregisterMatchesFunctionAndUserDataAndClosesTheGap)
{
    static const char first[] = "X";
    static const char second[] = "Y";
    CallbackArray1<int> array;
    array.Register(&CallWithData, first);
    array.Register(&CallWithData, second);
    array.Register(&CallA);

    EXPECT_FALSE(array.Unregister(&CallWithData, "Z"));
    EXPECT_TRUE(array.Unregister(&CallWithData, first));
    EXPECT_EQ(2, array.GetNumRegistered());
    EXPECT_EQ(second, array.GetEntry(0).userData);
    array.Invoke(2);
    EXPECT_EQ(Names({ "Y2", "A2" }), gCalls);
}

TEST_F(CallbackArrayTest, SelfUnregisterDuringInvokeIsCompactedAfterwards)
{
    CallbackArray1<int> array;
    gSelfRemovingArray = &array;
    array.Register(&CallA);
    array.Register(&RemovesItself);
    array.Register(&CallB);
    array.Register(nullptr, &CallWithData, "D");

    array.Invoke(3);
    // The entries after the removed one were still called, in their places.
    EXPECT_EQ(Names({ "A3", "self3", "B3", "D3" }), gCalls);
    EXPECT_EQ(3, array.GetNumRegistered());
    EXPECT_FALSE(array.NeedsCompaction());

    gCalls.clear();
    array.Invoke(4);
    EXPECT_EQ(Names({ "A4", "B4", "D4" }), gCalls);
    gSelfRemovingArray = nullptr;
}

TEST_F(CallbackArrayTest, EntriesRemovedByAnotherCallbackAreSkippedAndAdjacentGapsAllClose)
{
    CallbackArray1<int> array;
    gRemovingOthersArray = &array;
    static const char* const x = "X";
    static const char* const y = "Y";
    array.Register(&CallA);
    array.Register(&RemovesLaterOnes);
    array.Register(nullptr, &CallWithData, x);
    array.Register(nullptr, &CallWithData, y);
    array.Register(&CallB);

    array.Invoke(1);
    EXPECT_EQ(Names({ "A1", "remover1", "B1" }), gCalls);
    // Two neighbouring cleared entries: the second moves into the first's place and must be
    // removed too, and the survivors keep their order.
    ASSERT_EQ(3, array.GetNumRegistered());
    EXPECT_EQ(reinterpret_cast<CallbackArrayBase::GenericFunction>(&CallA), array.GetEntry(0).function);
    EXPECT_EQ(reinterpret_cast<CallbackArrayBase::GenericFunction>(&RemovesLaterOnes), array.GetEntry(1).function);
    EXPECT_EQ(reinterpret_cast<CallbackArrayBase::GenericFunction>(&CallB), array.GetEntry(2).function);
    gRemovingOthersArray = nullptr;
}

TEST_F(CallbackArrayTest, The129thRegistrationIsRefusedWithAnError)
{
    CallbackArray1<int> array;
    for (int i = 0; i < kMaxCallback; ++i)
        ASSERT_TRUE(array.Register(nullptr, &CallWithData, reinterpret_cast<const void*>((intptr_t)i + 1)));
    EXPECT_EQ(128, array.GetNumRegistered());

    LogCapture log;
    EXPECT_FALSE(array.Register(&CallA));
    log.Expect(kLogTypeError, "Callback registration failed. Increase kMaxCallback.").Mode(0x11);
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(128, array.GetNumRegistered());
    EXPECT_FALSE(array.IsRegistered(&CallA));
}

TEST_F(CallbackArrayTest, ArrayWithoutArguments)
{
    static int count;
    count = 0;
    CallbackArray array;
    array.Register([]() { ++count; });
    array.Invoke();
    array.Invoke();
    EXPECT_EQ(2, count);
}

TEST_F(CallbackArrayTest, GlobalCallbacksRecordExistsBeforeStartUp)
{
    // Constant-initialised: usable from static initialisers, always the same record.
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    EXPECT_EQ(&callbacks, &GlobalCallbacks::Get());
    // Registration only: invoking the engine's array would run other units' callbacks too.
    CallbackArray::CallbackFunction callback = []() {};
    int before = callbacks.beforeDomainUnload.GetNumRegistered();
    EXPECT_TRUE(callbacks.beforeDomainUnload.Register(callback));
    EXPECT_TRUE(callbacks.beforeDomainUnload.IsRegistered(callback));
    EXPECT_TRUE(callbacks.beforeDomainUnload.Unregister(callback));
    EXPECT_EQ(before, callbacks.beforeDomainUnload.GetNumRegistered());
}
