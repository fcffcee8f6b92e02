/*
 * Registers native functions under script names and checks who learns of them: the listeners, the
 * script runtime's lookup and the compiler service's binding table. A registration passes through
 * the listeners in the order they were added, and a listener may add another one while that walk
 * is running. Listeners and registrations outlive the test that made them, so the tests compare
 * counts against a value read beforehand and use fresh listeners or names to stay repeatable in
 * one process. The last test drives a binding table of its own to pin down its growth.
 */
#include "Runtime/Scripting/InternalCallRegistration.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/DrovelCompilerService.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Listeners cannot be removed, so every test run takes fresh ones from a pool; each records
// into its own log.
enum { kListenerPoolSize = 32 };
std::vector<std::string> g_ListenerCalls[kListenerPoolSize];

// A listener is a plain function without user data, so the pool index is compiled in: each N
// yields a distinct function that writes to its own log.
template<int N>
void PooledListener(const char* name, const void*)
{
    g_ListenerCalls[N].push_back(name);
}

template<int... N>
constexpr std::array<InternalCallRegistrationListener, sizeof...(N)> MakePool(std::integer_sequence<int, N...>)
{
    return {&PooledListener<N>...};
}
// Expands to the addresses of PooledListener<0> to PooledListener<31>, so kPool[i] writes to
// g_ListenerCalls[i].
const std::array<InternalCallRegistrationListener, kListenerPoolSize> kPool = MakePool(std::make_integer_sequence<int, kListenerPoolSize>());
int g_NextListener = 0;

// A fresh listener and the log it writes to.
int TakeListener()
{
    // The remainder keeps the index inside the pool: the 33rd take gets slot 0 again, with its log
    // emptied.
    int index = g_NextListener++ % kListenerPoolSize;
    g_ListenerCalls[index].clear();
    return index;
}

int g_LateIndex = -1;
bool g_AddDuringWalk = false;
std::vector<std::string> g_AddingCalls;
// Stays registered after its test and hears later registrations too, so it does nothing unless the
// flag is armed. It disarms the flag first and thus adds one listener per arming.
void AddingListener(const char* name, const void*)
{
    if (!g_AddDuringWalk)
        return;
    g_AddDuringWalk = false;
    g_AddingCalls.push_back(name);
    g_LateIndex = TakeListener();
    AddInternalCallRegistrationListener(kPool[g_LateIndex]);
}

int NativeOne(int value) { return value + 1; }
int NativeTwo(int value) { return value + 2; }

const void* Fn(int (*function)(int)) { return reinterpret_cast<const void*>(function); }
}

TEST(InternalCallRegistration, ListenersHearEachRegistrationInOrderThenTheRuntimeHasIt)
{
    const int first = TakeListener();
    const int second = TakeListener();
    const size_t before = GetInternalCallRegistrationListenerCount();
    AddInternalCallRegistrationListener(kPool[first]);
    RegisterInternalCall("ScriptingTests.Hub::Early", &NativeOne);
    AddInternalCallRegistrationListener(kPool[second]);
    EXPECT_EQ(before + 2, GetInternalCallRegistrationListenerCount());
    RegisterInternalCall("ScriptingTests.Hub::Later", &NativeTwo);

    EXPECT_EQ((std::vector<std::string>{"ScriptingTests.Hub::Early", "ScriptingTests.Hub::Later"}), g_ListenerCalls[first]);
    EXPECT_EQ(std::vector<std::string>{"ScriptingTests.Hub::Later"}, g_ListenerCalls[second])
        << "no replay of earlier registrations";

    // Script code resolves the registered name with its parameter list appended.
    EXPECT_EQ(Fn(&NativeOne), kavrin_lookup_internal_call("ScriptingTests.Hub::Early(System.Int32)"));
    // The runtime also finds the function by its bare name, without the parameter list.
    EXPECT_EQ(Fn(&NativeTwo), kavrin_lookup_internal_call("ScriptingTests.Hub::Later"));
    EXPECT_EQ(nullptr, kavrin_lookup_internal_call("ScriptingTests.Hub::Never(System.Int32)"));
}

TEST(InternalCallRegistration, AListenerAddedDuringTheWalkIsCalledForTheSameRegistration)
{
    // Static, so that a repeated run in the same process does not add the listener a second time;
    // two copies would still share one flag.
    static bool s_AddingRegistered = false;
    if (!s_AddingRegistered)
        AddInternalCallRegistrationListener(&AddingListener);
    s_AddingRegistered = true;
    g_AddingCalls.clear();
    g_AddDuringWalk = true;
    RegisterInternalCall("ScriptingTests.Hub::DuringWalk", &NativeOne);
    EXPECT_EQ(std::vector<std::string>{"ScriptingTests.Hub::DuringWalk"}, g_AddingCalls);
    // The index starts at -1 and is used as an array subscript below, so the test has to stop here
    // if the listener never ran.
    ASSERT_GE(g_LateIndex, 0);
    EXPECT_EQ(std::vector<std::string>{"ScriptingTests.Hub::DuringWalk"}, g_ListenerCalls[g_LateIndex]);
}

TEST(InternalCallRegistration, TheBindingTableKeepsTheLastFunctionOfAName)
{
    DrovelCompilerService* service = GetDrovelCompilerService();
    ASSERT_NE(nullptr, service) << "created by the static-init pass";
    EXPECT_EQ(reinterpret_cast<const void*>(&RaiseCompiledJobException), service->FindBinding("drovel_abort"));
    const void* startup = kavrin_lookup_internal_call("ScriptingTests.Native::Raise");
    ASSERT_NE(nullptr, startup);
    EXPECT_EQ(startup, service->FindBinding("ScriptingTests.Native::Raise")) << "bindings registered at start-up";

    static int s_Run = 0;
    // The run number makes the name new on each repetition; an already known name would not
    // enlarge the table, and the size check below would fail.
    const std::string name = "ScriptingTests.Hub::Twice" + std::to_string(s_Run++);
    const size_t size = service->GetBindingTable().size();
    RegisterInternalCall(name.c_str(), &NativeOne);
    RegisterInternalCall(name.c_str(), &NativeTwo);
    EXPECT_EQ(size + 1, service->GetBindingTable().size()) << "one entry";
    EXPECT_EQ(Fn(&NativeTwo), service->FindBinding(name.c_str()));
    EXPECT_EQ(Fn(&NativeTwo), kavrin_lookup_internal_call((name + "()").c_str()));
    EXPECT_EQ(nullptr, service->FindBinding((name + "()").c_str())) << "the table knows names without parameters";

    // Entries carry the name's xxHash32 (seed 0x8F37154B) with the two low bits cleared, and keys
    // live under the table's label (HashMap, 71).
    EXPECT_EQ(71, service->GetBindingTable().get_memory_label().identifier);
    bool found = false;
    for (const auto& bucket : service->GetBindingTable())
    {
        EXPECT_EQ(71, bucket.key.get_memory_label().identifier) << bucket.key.c_str();
        // For example, a hash ending in binary 0111 is stored ending in 0100.
        EXPECT_EQ(ComputeHashMapXXH32(bucket.key.c_str(), bucket.key.size()) & ~3u, bucket.stored_hash());
        found = found || bucket.key == name.c_str();
    }
    EXPECT_TRUE(found);
}

TEST(InternalCallRegistration, TheBindingTableGrowsFrom64BucketsByDoubling)
{
    DrovelCompilerService::BindingTable table(kMemHashMap);
    // A new table has no buckets of its own, yet a lookup must work on it and return the given
    // default.
    EXPECT_EQ(0u, table.bucket_count()) << "the shared empty table";
    EXPECT_EQ(nullptr, table.find_value(core::string("anything"), nullptr));

    std::vector<std::string> names;
    for (int i = 0; i < 620; ++i)
        names.push_back("ZolvaEngine.Generated" + std::to_string(i) + "::Method");
    // Starts only after all names are stored: the table keeps pointers to the vector's elements,
    // and a later push_back could move them.
    for (int i = 0; i < 620; ++i)
    {
        table.insert_or_assign(core::string(names[i].c_str(), kMemHashMap), &names[i]);
        // Index 0 shows that the first insert goes straight from 0 to 64 buckets; index 41 is the
        // 42nd entry, the last one before growth.
        if (i == 0 || i == 41)
        {
            EXPECT_EQ(64u, table.bucket_count()) << "up to 42 entries fit in 64 buckets";
        }
        else if (i == 42)
        {
            EXPECT_EQ(128u, table.bucket_count()) << "the 43rd entry grows the table";
        }
    }
    // 42 of 64 is just under two thirds. At that ratio 512 buckets would hold 341 entries and 1024
    // would hold 682, so 620 entries end at 1024.
    EXPECT_EQ(1024u, table.bucket_count()) << "620 bindings and the abort entry";
    EXPECT_EQ(620u, table.size());
    for (int i = 0; i < 620; ++i)
        EXPECT_EQ(&names[i], table.find_value(core::string(names[i].c_str()), nullptr)) << i;
}
