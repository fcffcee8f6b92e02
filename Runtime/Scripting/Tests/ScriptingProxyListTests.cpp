/*
 * Runs the registration, resolve and release passes of proxy lists, and the fill and release
 * callbacks for module class tables, with small callbacks that append a word to g_Calls. Comparing
 * that vector with an expected one shows both which callbacks ran and in what order. g_Calls
 * outlives a single test, so it is cleared before each pass whose calls are compared. The proxy
 * tests register into lists of their own, while the table test adds to shared callback arrays and
 * removes its entries again.
 */
#include "Runtime/Scripting/ScriptingProxyList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_Calls;

// The number makes each instantiation a separate function with its own text: Resolve<2> logs
// "resolve2".
template<int N>
void Resolve() { g_Calls.push_back("resolve" + std::to_string(N)); }
template<int N>
void Release() { g_Calls.push_back("release" + std::to_string(N)); }

void Fill() { g_Calls.push_back("fill"); }
void ReleaseTable() { g_Calls.push_back("release table"); }
void OtherFill() { g_Calls.push_back("other fill"); }
}

TEST(ScriptingProxyList, ProxiesResolveAndReleaseInRegistrationOrder)
{
    ScriptingProxyList* list = GetScriptingProxyList();
    ASSERT_NE(nullptr, list) << "created by the static-init pass";
    EXPECT_EQ(kMemDynamicArray.identifier, list->get_memory_label().identifier);
    EXPECT_GE(list->capacity(), 128u);

    // A list of our own, so the engine's proxies are not called.
    ScriptingProxyList own(kMemDynamicArray);
    own.reserve(kScriptingProxyListInitialCapacity);
    RegisterScriptingProxy(&own, "::Scripting::Tests::First", &Resolve<1>, &Release<1>);
    RegisterScriptingProxy(&own, "::Scripting::Tests::Second", &Resolve<2>, &Release<2>);
    g_Calls.clear();
    // Registering does not resolve.
    EXPECT_TRUE(g_Calls.empty());
    ResolveAllScriptingProxies(&own);
    ReleaseAllScriptingProxies(&own);
    EXPECT_EQ((std::vector<std::string>{"resolve1", "resolve2", "release1", "release2"}), g_Calls);
    EXPECT_STREQ("::Scripting::Tests::Second", own[1].name);

    // A proxy registered after the domain loaded is resolved at the next resolve pass only.
    RegisterScriptingProxy(&own, "::Scripting::Tests::Third", &Resolve<3>, &Release<3>);
    g_Calls.clear();
    ResolveAllScriptingProxies(&own);
    // The pass runs over the whole list, so the first two proxies are resolved a second time.
    EXPECT_EQ((std::vector<std::string>{"resolve1", "resolve2", "resolve3"}), g_Calls);

    // A null list is accepted by both calls; getting past them without a crash is the check.
    RegisterScriptingProxy(nullptr, "ignored", &Resolve<4>, &Release<4>);
    ResolveAllScriptingProxies(nullptr);
}

TEST(ScriptingProxyList, The129thProxyDoublesTheCapacityAndKeepsTheOrder)
{
    ScriptingProxyList own(kMemDynamicArray);
    own.reserve(kScriptingProxyListInitialCapacity);
    // All names are built before the first c_str() is taken, because growing the vector later
    // could move the strings and invalidate pointers already handed out.
    std::vector<std::string> names;
    for (int i = 0; i < 129; ++i)
        names.push_back("proxy" + std::to_string(i));
    for (int i = 0; i < 128; ++i)
        RegisterScriptingProxy(&own, names[i].c_str(), &Resolve<0>, &Release<0>);
    EXPECT_EQ(128u, own.capacity());
    RegisterScriptingProxy(&own, names[128].c_str(), &Resolve<0>, &Release<0>);
    // 128 slots are taken, so entry 129 takes the capacity to 2 * 128 = 256.
    EXPECT_EQ(256u, own.capacity());
    ASSERT_EQ(129u, own.size());
    for (int i = 0; i < 129; ++i)
        EXPECT_EQ(names[i], own[i].name);
}

TEST(ScriptingProxyList, ModuleTableCallbacksRegisterOnce)
{
    CallbackArray& fill = GetModuleClassTableFillCallbacks();
    CallbackArray& release = GetModuleClassTableReleaseCallbacks();
    // Other code may have registered callbacks already, so the checks compare against these
    // starting counts.
    const int fillCount = fill.GetNumRegistered();
    const int releaseCount = release.GetNumRegistered();

    RegisterModuleClassTableCallbacks(&Fill, &ReleaseTable);
    RegisterModuleClassTableCallbacks(&Fill, &ReleaseTable);
    EXPECT_EQ(fillCount + 1, fill.GetNumRegistered());
    EXPECT_EQ(releaseCount + 1, release.GetNumRegistered());
    // Each half of the pair is checked for duplicates separately: OtherFill is new and
    // ReleaseTable is not.
    RegisterModuleClassTableCallbacks(&OtherFill, &ReleaseTable);
    EXPECT_EQ(fillCount + 2, fill.GetNumRegistered());
    EXPECT_EQ(releaseCount + 1, release.GetNumRegistered());

    g_Calls.clear();
    FillAllModuleClassTables();
    EXPECT_EQ((std::vector<std::string>{"fill", "other fill"}), g_Calls);
    g_Calls.clear();
    ReleaseAllModuleClassTables();
    EXPECT_EQ(std::vector<std::string>{"release table"}, g_Calls);

    // The arrays outlive the test, so its callbacks are taken out again.
    fill.Unregister(&Fill);
    fill.Unregister(&OtherFill);
    release.Unregister(&ReleaseTable);
}
