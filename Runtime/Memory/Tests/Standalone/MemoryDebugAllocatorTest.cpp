// The guard-page configuration selected by "-debugallocator": one allocator behind every
// fixed label. Its own process, since the configuration is chosen once.
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/DebugAllocator.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/CommandLine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

// This program chooses the configuration itself, from its own arguments.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.initializeMemoryManager = false;
    return options;
}

namespace
{
    std::string* s_EarlyText = new std::string(40, 'b');

    void InitializeWithDebugAllocator()
    {
        static const char* const kArguments[] = {"MemoryDebugAllocatorTest", "-batchmode", "-DebugAllocator", "1"};
        SetupCommandLine(4, kArguments);
        GetMemoryManager().InitializeMainThread();
    }
}

TEST(DebugAllocatorConfiguration, ServesEveryFixedLabel)
{
    InitializeWithDebugAllocator();
    MemoryManager& manager = GetMemoryManager();
    ASSERT_TRUE(manager.IsDebugAllocatorEnabled());
    ASSERT_EQ(2, manager.GetAllocatorCount());
    EXPECT_STREQ("ALLOC_DEBUG", manager.GetAllocatorAt(0)->GetName());
    EXPECT_STREQ("ALLOC_TEMP_THREAD", manager.GetAllocatorAt(1)->GetName());

    BaseAllocator* debug = manager.GetAllocatorAt(0);
    for (int id = 0; id < kMemLabelCount; ++id)
        ASSERT_EQ(debug, manager.GetAllocator(MakeMemLabel(id))) << id;
    // The value after the argument chose the read-only guard page.
    EXPECT_EQ(1, static_cast<DebugAllocator*>(debug)->GetProtectionMode());

    // No thread has a stack allocator in this configuration: label 1 goes to label 3.
    const MemLabelId labels[] = {kMemTempAlloc, kMemTempJobAlloc, kMemDefault, kMemNewDelete, kMemTexture};
    size_t page = (size_t)getpagesize();
    for (MemLabelId label : labels)
    {
        char* p = (char*)MallocWithLabel(page, 16, label);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(debug, manager.FindAllocatorContaining(p)) << label.identifier;
        memset(p, 1, page);
        // Read-only guard page right behind the block.
        EXPECT_EQ(0, ((volatile char*)p)[page]);
        FreeWithLabel(p, label);
    }

    int* value = new int(3);
    EXPECT_EQ(debug, manager.FindAllocatorContaining(value));
    delete value;

    // A block of the start-up heap is still freed by its owner.
    EXPECT_STREQ("ALLOC_FALLBACK", manager.FindAllocatorContaining(s_EarlyText)->GetName());
    delete s_EarlyText;

    char* grow = (char*)MallocWithLabel(10, 16, kMemString);
    strcpy(grow, "debug");
    grow = (char*)ReallocWithLabel(grow, 100000, 16, kMemString);
    ASSERT_NE(nullptr, grow);
    EXPECT_STREQ("debug", grow);
    FreeWithLabel(grow, kMemString);
}
