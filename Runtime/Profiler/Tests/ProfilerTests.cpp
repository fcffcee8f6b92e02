// Profiler categories, markers and the marker registry with its callbacks; the tick clock and its
// conversion to nanoseconds.

#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Profiler/TimeHelper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // Restores the process-wide time base after a test changed it.
    class TimebaseTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Numerator = GetTimebaseNumerator();
            m_Denominator = GetTimebaseDenominator();
        }
        void TearDown() override { SetTimebaseForTests(m_Numerator, m_Denominator); }

        uint32_t m_Numerator = 0;
        uint32_t m_Denominator = 0;
    };

    // A manager of the test's own, installed as the global one while the test runs.
    class ProfilerManagerTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_EQ(nullptr, GetProfilerManagerPtr());
            m_Manager.reset(new ProfilerManager(kMemProfiler));
        }
        void TearDown() override
        {
            SetProfilerManagerPtr(nullptr);
            m_Manager.reset();
        }

        std::unique_ptr<ProfilerManager> m_Manager;
    };

    struct CallRecord
    {
        std::vector<std::pair<int, int> > calls;   // (argument, which callback)
    };

    void RecordCategoryA(uint16_t category, void* userData) { static_cast<CallRecord*>(userData)->calls.push_back(std::make_pair((int)category, 0)); }
    void RecordCategoryB(uint16_t category, void* userData) { static_cast<CallRecord*>(userData)->calls.push_back(std::make_pair((int)category, 1)); }

    struct MarkerRecord
    {
        std::vector<std::pair<const ProfilerMarker*, int> > calls;
    };
    void RecordMarkerA(const ProfilerMarker* marker, void* userData) { static_cast<MarkerRecord*>(userData)->calls.push_back(std::make_pair(marker, 0)); }
    void RecordMarkerB(const ProfilerMarker* marker, void* userData) { static_cast<MarkerRecord*>(userData)->calls.push_back(std::make_pair(marker, 1)); }

    bool IsListed(const ProfilerMarker* marker)
    {
        for (const ProfilerMarker* m = ProfilerMarker::GetFirstMarker(); m != nullptr; m = m->GetNext())
            if (m == marker)
                return true;
        return false;
    }
}

TEST(ProfilerCategories, TableHoldsTheNamesAndBothColourByteOrders)
{
    struct Row
    {
        uint16_t index;
        const char* name;
        uint8_t r, g, b, a;
    };
    const Row rows[] = {
        { 0, "Render", 123, 158, 5, 255 },
        { 3, "Sarvo Jobs", 52, 136, 167, 255 },
        { 5, "Physics", 204, 112, 0, 255 },
        { 6, "Animation", 90, 178, 188, 255 },
        { 11, "Gi", 136, 40, 7, 255 },
        { 15, "GC", 114, 104, 12, 255 },
        { 16, "VSync", 197, 162, 6, 255 },
        { 21, "NativeMem", 178, 25, 76, 255 },
        { 22, "Internal", 100, 100, 100, 191 },
        { 24, "UI Layout", 97, 73, 133, 255 },
        { 26, "Build Interface", 78, 201, 176, 255 },
    };
    for (const Row& row : rows)
    {
        ASSERT_STREQ(row.name, GetProfilerCategoryName(row.index));
        const ProfilerCategoryInfo& info = GetProfilerCategoryInfo(row.index);
        EXPECT_EQ(((uint32_t)row.r << 24) | ((uint32_t)row.g << 16) | ((uint32_t)row.b << 8) | row.a, info.color) << row.name;
        // The colour accessor points at the reversed word: r, g, b, a in memory.
        const uint32_t* reversed = GetProfilerCategoryColor(row.index);
        ASSERT_NE(nullptr, reversed);
        EXPECT_EQ(&info.colorReversed, reversed);
        uint8_t bytes[4];
        std::memcpy(bytes, reversed, 4);
        EXPECT_EQ(row.r, bytes[0]);
        EXPECT_EQ(row.g, bytes[1]);
        EXPECT_EQ(row.b, bytes[2]);
        EXPECT_EQ(row.a, bytes[3]);
    }
    const char* const allNames[27] = {
        "Render", "Scripts", "Managed Jobs", "Sarvo Jobs", "GUI", "Physics", "Animation", "AI", "Audio", "Video",
        "Particles", "Gi", "Network", "Loading", "Other", "GC", "VSync", "Overhead", "PlayerLoop", "Director",
        "VR", "NativeMem", "Internal", "FileIO", "UI Layout", "UI Render", "Build Interface",
    };
    for (uint16_t i = 0; i < 27; ++i)
        EXPECT_STREQ(allNames[i], GetProfilerCategoryName(i));
    EXPECT_EQ(nullptr, GetProfilerCategoryName(27));
    EXPECT_EQ(nullptr, GetProfilerCategoryColor(27));
}

TEST_F(TimebaseTest, TicksToNanosecondsMultipliesFirstAndIsZeroWithoutATimebase)
{
    // Read at static initialisation: one tick is one nanosecond here.
    EXPECT_EQ(1u, GetTimebaseNumerator());
    EXPECT_EQ(1u, GetTimebaseDenominator());
    EXPECT_EQ(123456789ull, TicksToNanoseconds(123456789ull));

    SetTimebaseForTests(125, 3);
    EXPECT_EQ(1000ull, TicksToNanoseconds(24));
    EXPECT_EQ(41ull, TicksToNanoseconds(1));        // 125 / 3 truncated
    EXPECT_EQ(125ull, TicksToNanoseconds(3));
    // ticks × numerator is formed first in 64 bits: it wraps before the division.
    const uint64_t ticks = 1ull << 62;
    SetTimebaseForTests(8, 4);
    EXPECT_EQ(0ull, TicksToNanoseconds(ticks));
    EXPECT_EQ(2ull, TicksToNanoseconds(1));

    // Before the time base is read (denominator 0) every conversion gives 0.
    SetTimebaseForTests(0, 0);
    EXPECT_EQ(0ull, TicksToNanoseconds(24));
    SetTimebaseForTests(5, 0);
    EXPECT_EQ(0ull, TicksToNanoseconds(24));
}

TEST_F(TimebaseTest, TickCounterIsMonotonicNanoseconds)
{
    mach_timebase_info_data_t info = { 0, 0 };
    EXPECT_EQ(0, mach_timebase_info(&info));
    EXPECT_EQ(1u, info.numer);
    EXPECT_EQ(1u, info.denom);
    const uint64_t first = mach_absolute_time();
    uint64_t previous = first;
    for (int i = 0; i < 1000; ++i)
    {
        const uint64_t now = mach_absolute_time();
        EXPECT_GE(now, previous);
        previous = now;
    }
    // The profiler's thread-local key was made by its static-initialisation node.
    EXPECT_TRUE(ProfilerThreadLocalKeyExists());
}

TEST(ProfilerMarkers, MarkersWithoutAManagerKeepIdMinusOneAndJoinTheGlobalList)
{
    ASSERT_EQ(nullptr, GetProfilerManagerPtr());
    {
        ProfilerMarker marker(kProfilerScripts, "Test.Unregistered", 3);
        EXPECT_EQ(-1, marker.GetID());
        EXPECT_EQ(3, marker.GetFlags());
        EXPECT_EQ(kProfilerScripts, marker.GetCategory());
        EXPECT_STREQ("Test.Unregistered", marker.GetName());
        EXPECT_EQ(nullptr, marker.m_EventCallbacks);
        EXPECT_EQ(nullptr, marker.m_Reserved);
        EXPECT_EQ(&marker, ProfilerMarker::GetFirstMarker());
        EXPECT_TRUE(IsListed(&gFrameTimeMarker));
    }
    // Gone from the list with the marker.
    EXPECT_NE(nullptr, ProfilerMarker::GetFirstMarker());
    for (const ProfilerMarker* m = ProfilerMarker::GetFirstMarker(); m != nullptr; m = m->GetNext())
        EXPECT_STRNE("Test.Unregistered", m->GetName());

    struct Declared
    {
        const ProfilerMarker* marker;
        const char* name;
        uint16_t category;
    };
    const Declared declared[] = {
        { &gFrameTimeMarker, "FrameTime", 22 },
        { &gCollectGlobalStatsMarker, "Profiler.CollectGlobalStats", 17 },
        { &gCollectAudioStatsMarker, "Profiler.CollectAudioStats", 17 },
        { &gCollectGPUSamplesMarker, "CollectGPUSamples", 17 },
    };
    for (const Declared& d : declared)
    {
        EXPECT_STREQ(d.name, d.marker->GetName());
        EXPECT_EQ(d.category, d.marker->GetCategory());
        EXPECT_EQ(8, d.marker->GetFlags());
        EXPECT_EQ(-1, d.marker->GetID());
        EXPECT_TRUE(IsListed(d.marker)) << d.name;
    }
}

TEST_F(ProfilerManagerTest, SameNameAndCategoryShareAnIdAndOtherCategoriesGetANewOne)
{
    ProfilerMarker a(kProfilerRender, "Test.Shared");
    ProfilerMarker b(kProfilerRender, "Test.Shared");
    ProfilerMarker c(kProfilerPhysics, "Test.Shared");
    ProfilerMarker d(kProfilerRender, "Test.Other");

    EXPECT_EQ(&a, m_Manager->RegisterMarker(&a, false, true));
    EXPECT_EQ(1, a.GetID());
    EXPECT_EQ(&a, m_Manager->RegisterMarker(&b, false, true));
    EXPECT_EQ(1, b.GetID());
    EXPECT_EQ(&c, m_Manager->RegisterMarker(&c, false, true));
    EXPECT_EQ(2, c.GetID());
    EXPECT_EQ(&d, m_Manager->RegisterMarker(&d, true, true));
    EXPECT_EQ(3, d.GetID());
    EXPECT_EQ(3, m_Manager->GetLastMarkerID());

    // Without reuse even the same name and category get a new id.
    ProfilerMarker e(kProfilerRender, "Test.Shared");
    EXPECT_EQ(&e, m_Manager->RegisterMarker(&e, false, false));
    EXPECT_EQ(4, e.GetID());

    // The list holds the markers that got ids, with their static bit; the name map keeps the
    // first marker registered under a name.
    ASSERT_EQ(4u, m_Manager->GetMarkerCount());
    bool isStatic = true;
    EXPECT_EQ(&a, m_Manager->GetMarker(0, &isStatic));
    EXPECT_FALSE(isStatic);
    EXPECT_EQ(&c, m_Manager->GetMarker(1, &isStatic));
    EXPECT_EQ(&d, m_Manager->GetMarker(2, &isStatic));
    EXPECT_TRUE(isStatic);
    EXPECT_EQ(&e, m_Manager->GetMarker(3, &isStatic));
    EXPECT_EQ(nullptr, m_Manager->GetMarker(4));
    EXPECT_EQ(&a, m_Manager->FindMarker("Test.Shared"));
    EXPECT_EQ(&d, m_Manager->FindMarker("Test.Other"));
    EXPECT_EQ(nullptr, m_Manager->FindMarker("Test.Missing"));
}

TEST_F(ProfilerManagerTest, MarkersDeclaredWhileAManagerExistsRegisterAsStatic)
{
    SetProfilerManagerPtr(m_Manager.get());
    ProfilerMarker first(kProfilerLoading, "Test.Declared", 8);
    ProfilerMarker again(kProfilerLoading, "Test.Declared", 8);
    EXPECT_EQ(1, first.GetID());
    EXPECT_EQ(1, again.GetID());
    ASSERT_EQ(1u, m_Manager->GetMarkerCount());
    bool isStatic = false;
    EXPECT_EQ(&first, m_Manager->GetMarker(0, &isStatic));
    EXPECT_TRUE(isStatic);
}

TEST_F(ProfilerManagerTest, ManyMarkersGrowTheNameMapAndSpanListChunks)
{
    const int count = 1100;
    std::vector<std::string> names;
    std::vector<std::unique_ptr<ProfilerMarker> > markers;
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names.push_back("Test.Many." + std::to_string(i));
    for (int i = 0; i < count; ++i)
    {
        markers.emplace_back(new ProfilerMarker(kProfilerOther, names[i].c_str()));
        m_Manager->RegisterMarker(markers.back().get(), false, true);
    }
    ASSERT_EQ((size_t)count, m_Manager->GetMarkerCount());
    for (int i = 0; i < count; i += 97)
    {
        EXPECT_EQ(markers[i].get(), m_Manager->FindMarker(names[i].c_str())) << i;
        EXPECT_EQ(markers[i].get(), m_Manager->GetMarker((size_t)i)) << i;
        EXPECT_EQ(i + 1, markers[i]->GetID());
    }
    EXPECT_EQ(markers[1099].get(), m_Manager->GetMarker(1099));
    // Registering a name again still finds the first marker among them all.
    ProfilerMarker repeat(kProfilerOther, names[1050].c_str());
    EXPECT_EQ(markers[1050].get(), m_Manager->RegisterMarker(&repeat, false, true));
    EXPECT_EQ(1051, repeat.GetID());
}

TEST_F(ProfilerManagerTest, CategoryCallbacksRunOverAllCategoriesForEveryListedCallback)
{
    CallRecord record;
    m_Manager->AddCategoryCallback(&RecordCategoryA, &record);
    ASSERT_EQ(27u, record.calls.size());
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(std::make_pair(i, 0), record.calls[i]);

    record.calls.clear();
    m_Manager->AddCategoryCallback(&RecordCategoryB, &record);
    ASSERT_EQ(54u, record.calls.size());
    // Per category: the earlier callback, then the new one.
    for (int i = 0; i < 27; ++i)
    {
        EXPECT_EQ(std::make_pair(i, 0), record.calls[2 * i]);
        EXPECT_EQ(std::make_pair(i, 1), record.calls[2 * i + 1]);
    }

    // Removing the first leaves only the second to be called again.
    m_Manager->RemoveCategoryCallback(&RecordCategoryA, &record);
    record.calls.clear();
    CallRecord other;
    m_Manager->AddCategoryCallback(&RecordCategoryA, &other);
    EXPECT_EQ(27u, record.calls.size());
    EXPECT_EQ(27u, other.calls.size());
    // Removing with other user data finds nothing: B with record stays listed.
    m_Manager->RemoveCategoryCallback(&RecordCategoryB, &other);
    record.calls.clear();
    CallRecord third;
    m_Manager->AddCategoryCallback(&RecordCategoryB, &third);
    EXPECT_EQ(27u, record.calls.size());
}

TEST_F(ProfilerManagerTest, MarkerCreatedCallbacksSeeNewMarkersButNotReusedOnes)
{
    ProfilerMarker a(kProfilerRender, "Test.A");
    ProfilerMarker b(kProfilerRender, "Test.B");
    m_Manager->RegisterMarker(&a, true, true);

    MarkerRecord record;
    // Adding a callback replays the markers registered so far.
    m_Manager->AddMarkerCreatedCallback(&RecordMarkerA, &record);
    ASSERT_EQ(1u, record.calls.size());
    EXPECT_EQ(&a, record.calls[0].first);

    record.calls.clear();
    m_Manager->RegisterMarker(&b, false, true);
    ASSERT_EQ(1u, record.calls.size());
    EXPECT_EQ(&b, record.calls[0].first);

    record.calls.clear();
    ProfilerMarker reused(kProfilerRender, "Test.A");
    m_Manager->RegisterMarker(&reused, false, true);
    EXPECT_TRUE(record.calls.empty());

    // A second callback: every listed callback for every marker, in marker order.
    m_Manager->AddMarkerCreatedCallback(&RecordMarkerB, &record);
    ASSERT_EQ(4u, record.calls.size());
    EXPECT_EQ(std::make_pair((const ProfilerMarker*)&a, 0), record.calls[0]);
    EXPECT_EQ(std::make_pair((const ProfilerMarker*)&a, 1), record.calls[1]);
    EXPECT_EQ(std::make_pair((const ProfilerMarker*)&b, 0), record.calls[2]);
    EXPECT_EQ(std::make_pair((const ProfilerMarker*)&b, 1), record.calls[3]);

    m_Manager->RemoveMarkerCreatedCallback(&RecordMarkerA, &record);
    record.calls.clear();
    ProfilerMarker c(kProfilerRender, "Test.C");
    m_Manager->RegisterMarker(&c, false, true);
    ASSERT_EQ(1u, record.calls.size());
    EXPECT_EQ(std::make_pair((const ProfilerMarker*)&c, 1), record.calls[0]);
}

TEST_F(ProfilerManagerTest, EventCallbacksAreLinkedAtTheHeadAndUnlinkedAnywhere)
{
    ProfilerMarker marker(kProfilerScripts, "Test.Events");
    std::vector<int> order;
    ProfilerMarkerEventFunction callback = [](const ProfilerMarker*, uint16_t eventType, uint16_t, const void*, void* userData) {
        static_cast<std::vector<int>*>(userData)->push_back(eventType);
    };
    ProfilerMarkerEventCallback first = { callback, &order, nullptr };
    ProfilerMarkerEventCallback second = { callback, &order, nullptr };
    ProfilerMarkerEventCallback third = { callback, &order, nullptr };
    m_Manager->AddMarkerEventCallback(&first, &marker.m_EventCallbacks);
    m_Manager->AddMarkerEventCallback(&second, &marker.m_EventCallbacks);
    m_Manager->AddMarkerEventCallback(&third, &marker.m_EventCallbacks);
    EXPECT_EQ(&third, marker.m_EventCallbacks);
    EXPECT_EQ(&second, third.next);
    EXPECT_EQ(&first, second.next);
    EXPECT_EQ(nullptr, first.next);

    m_Manager->RemoveMarkerEventCallback(&second, &marker.m_EventCallbacks);
    EXPECT_EQ(&first, third.next);
    m_Manager->InvokeMarkerEventCallbacks(&marker, 7, 0, nullptr);
    EXPECT_EQ((std::vector<int> { 7, 7 }), order);
    m_Manager->RemoveMarkerEventCallback(&third, &marker.m_EventCallbacks);
    m_Manager->RemoveMarkerEventCallback(&first, &marker.m_EventCallbacks);
    EXPECT_EQ(nullptr, marker.m_EventCallbacks);
    // Removing a record that is not linked changes nothing.
    m_Manager->RemoveMarkerEventCallback(&first, &marker.m_EventCallbacks);
    EXPECT_EQ(nullptr, marker.m_EventCallbacks);
}

TEST_F(ProfilerManagerTest, FrameCallbacksAreAddedAndRemovedByFunctionAndUserData)
{
    int a = 0, b = 0;
    ProfilerFrameCallback count = [](void* userData) { ++*static_cast<int*>(userData); };
    m_Manager->AddFrameCallback(count, &a);
    m_Manager->AddFrameCallback(count, &b);
    m_Manager->AddFrameCallback(count, &a);
    m_Manager->InvokeFrameCallbacks();
    EXPECT_EQ(2, a);
    EXPECT_EQ(1, b);
    // Only the first matching entry goes.
    m_Manager->RemoveFrameCallback(count, &a);
    m_Manager->InvokeFrameCallbacks();
    EXPECT_EQ(3, a);
    EXPECT_EQ(2, b);
}

TEST(ProfilerThreads, ANewThreadCallbackIsCalledOncePerRecordedThread)
{
    EXPECT_EQ(nullptr, GetProfilerThreadRegistryPtr());
    ProfilerThreadRegistry registry(kMemProfiler);
    registry.AddThread(1, "Main Thread", "");
    registry.AddThread(42, "Worker Thread", "Job");

    std::vector<std::string> seen;
    ProfilerThreadCallback record = [](const ProfilerThreadInfo& thread, void* userData) {
        static_cast<std::vector<std::string>*>(userData)->push_back(std::to_string(thread.id) + ":" + thread.name + ":" + thread.groupName);
    };
    registry.AddThreadCallback(record, &seen);
    EXPECT_EQ((std::vector<std::string> { "1:Main Thread:", "42:Worker Thread:Job" }), seen);
    EXPECT_EQ(1u, registry.GetThreadCallbackCount());

    seen.clear();
    std::vector<std::string> other;
    registry.AddThreadCallback(record, &other);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(2u, other.size());
    registry.RemoveThreadCallback(record, &seen);
    EXPECT_EQ(1u, registry.GetThreadCallbackCount());
    registry.RemoveThreadCallback(record, &seen);
    EXPECT_EQ(1u, registry.GetThreadCallbackCount());
}
