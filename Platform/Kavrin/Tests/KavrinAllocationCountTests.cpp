// The per-thread managed allocation count: each kind of managed allocation adds exactly one on the
// allocating thread, shared results (the empty string) add nothing, and another thread's
// allocations never show in this thread's count.

#include "Platform/Kavrin/Tests/KavrinTestAssembly.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
class KavrinAllocationCount : public ::testing::Test
{
protected:
    void SetUp() override { Tests::InitRuntime(); }
};

TEST_F(KavrinAllocationCount, EachManagedAllocationCountsOnceOnItsThread)
{
    struct Case
    {
        const char* what;
        std::function<void()> allocate;
        // The exact growth of the count, not a lower bound, so a hidden extra allocation fails the
        // case too.
        uint64_t expected;
    };
    const int32_t boxed = 7;
    const Case cases[] = {
        {"an object", [] { kavrin_object_new(System_Object); }, 1},
        {"an array", [] { kavrin_array_new(System_Int32, 16); }, 1},
        {"an empty array", [] { kavrin_array_new(System_Int32, 0); }, 1},
        {"a string", [] { kavrin_string_new("counted"); }, 1},
        {"the shared empty string", [] { kavrin_string_new(""); }, 0},
        {"a box", [&] { kavrin_value_box(System_Int32, &boxed); }, 1},
        {"three objects", [] { for (int i = 0; i < 3; ++i) kavrin_object_new(System_Object); }, 3},
        {"nothing", [] {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The count only accumulates, so the difference around the single call is what gets
        // compared; allocations of earlier cases don't matter.
        const uint64_t before = kavrin_thread_allocation_count();
        c.allocate();
        EXPECT_EQ(c.expected, kavrin_thread_allocation_count() - before);
    }
}

TEST_F(KavrinAllocationCount, AnotherThreadsAllocationsStayOnItsOwnCount)
{
    const uint64_t before = kavrin_thread_allocation_count();
    uint64_t otherBefore = 0;
    uint64_t otherAfter = 0;
    // The thread only records numbers. They are checked after the join, which makes its writes to
    // the captured locals visible here.
    std::thread other([&] {
        // Attaching comes before the first reading, so whatever attaching itself allocates stays
        // out of the difference of five.
        kavrin_thread_attach(kavrin_get_root_domain());
        otherBefore = kavrin_thread_allocation_count();
        for (int i = 0; i < 5; ++i)
            kavrin_object_new(System_Object);
        otherAfter = kavrin_thread_allocation_count();
    });
    other.join();
    EXPECT_EQ(5u, otherAfter - otherBefore);
    // Compared for equality: neither starting nor joining the thread, nor its five objects, may
    // add to this thread's count.
    EXPECT_EQ(before, kavrin_thread_allocation_count());
}
}
