// Thread creation hands the priority level's quality-of-service class to the platform's
// attribute function when the platform has one. This platform does not, so this program
// supplies it (exported, and found by name at run time) and records what it receives.

#include "Runtime/Threading/Thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    std::atomic<int> s_Calls(0);
    std::atomic<unsigned int> s_LastClass(0);
    std::atomic<int> s_LastRelativePriority(-99);
}

extern "C" __attribute__((visibility("default"))) int pthread_attr_set_qos_class_np(pthread_attr_t* attr, unsigned int qosClass, int relativePriority)
{
    s_Calls++;
    s_LastClass = qosClass;
    s_LastRelativePriority = relativePriority;
    return 0;
}

namespace
{
    void* DoNothing(void*) { return nullptr; }
}

TEST(ThreadQualityOfService, PriorityLevelSelectsTheClassAtCreation)
{
    struct Case { int level; unsigned int qosClass; };
    const Case cases[] =
    {
        { 0, 9 }, { 1, 17 }, { 2, 21 }, { 3, 21 }, { 4, 25 }, { 5, 33 },
        { 6, 21 }, { 100, 21 }, { -1, 21 }, // compared unsigned: negative levels too
    };
    for (const Case& c : cases)
    {
        Thread thread;
        thread.SetPriority(c.level);
        int before = s_Calls.load();
        ASSERT_TRUE(thread.Run(DoNothing, nullptr));
        thread.WaitForExit();
        EXPECT_EQ(before + 1, s_Calls.load()) << c.level;
        EXPECT_EQ(c.qosClass, s_LastClass.load()) << "level " << c.level;
        EXPECT_EQ(0, s_LastRelativePriority.load());
    }
}

TEST(ThreadQualityOfService, AnExplicitStackSizeSetsNoClass)
{
    Thread thread;
    thread.SetPriority(4);
    int before = s_Calls.load();
    ASSERT_TRUE(thread.Run(DoNothing, nullptr, 1024 * 1024));
    thread.WaitForExit();
    EXPECT_EQ(before, s_Calls.load());
}
