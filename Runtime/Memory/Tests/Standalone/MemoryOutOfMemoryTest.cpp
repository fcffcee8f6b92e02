// Out-of-memory behaviour: reported, never fatal; thrown only by the throwing forms of operator
// new where the compiler cannot test new-expressions for null (NewDelete.h). Runs in its own process
// because it exhausts the address space it is given.
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/NewDelete.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Sanitizer heaps would stop the program on the absurd sizes these tests ask for.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace
{
    const size_t kHuge = (size_t)1 << 62;

    std::string ReportStart(size_t size, const char* label, int line, const char* file)
    {
        return "Could not allocate memory: System out of memory!\nTrying to allocate: " + std::to_string(size) + "B with 16 alignment. MemoryLabel: " +
               label + "\nAllocation happened at: Line:" + std::to_string(line) + " in " + file + "\n";
    }

    // Runs a throwing form of new that must fail: true when it failed the way this build's forms
    // fail (null, or std::bad_alloc where the compiler assumes they never return null).
    template <class Call>
    bool ThrowingNewFails(Call call)
    {
#if ZOLVA_NEW_THROWS_ON_FAILURE
        try
        {
            // Kept: an allocation whose result is never used may be left out by the compiler.
            void* volatile result = call();
            (void)result;
            return false;
        }
        catch (const std::bad_alloc&)
        {
            return true;
        }
#else
        return call() == nullptr;
#endif
    }

    class OutOfMemory : public testing::Test
    {
    protected:
        void SetUp() override { GetMemoryManager().InitializeMainThread(); }
    };
}

TEST_F(OutOfMemory, OperatorNewFailsAfterTheReport)
{
    LogCapture log;
    EXPECT_TRUE(ThrowingNewFails([] { return ::operator new(kHuge); }));
    ASSERT_EQ(1u, log.Count());
    CapturedLogEntry entry = *log.Last();
    EXPECT_EQ(0x8011, entry.mode);
    EXPECT_EQ(0u, entry.message.find(ReportStart(kHuge, "NewDelete", 0, "Overloaded New"))) << entry.message;
    EXPECT_NE(std::string::npos, entry.message.find("Memory overview\n\n[ ALLOC_DEFAULT ] used: "));
    // Printed to the console as well.
    EXPECT_NE(std::string::npos, log.ConsoleText().find(ReportStart(kHuge, "NewDelete", 0, "Overloaded New")));
}

TEST_F(OutOfMemory, ArrayAndNothrowFormsNameTheirCallSite)
{
    struct Case { const char* file; void* (*call)(); bool throwing; };
    const Case cases[] = {
        {"Overloaded New[]", [] { return ::operator new[](kHuge); }, true},
        {"Overloaded New", [] { return ::operator new(kHuge, std::nothrow); }, false}};
    for (const Case& c : cases)
    {
        LogCapture log;
        if (c.throwing)
            EXPECT_TRUE(ThrowingNewFails(c.call)) << c.file;
        else
            EXPECT_EQ(nullptr, c.call()) << c.file;
        ASSERT_EQ(1u, log.Count()) << c.file;
        EXPECT_EQ(0u, log.Last()->message.find(ReportStart(kHuge, "NewDelete", 0, c.file))) << log.Last()->message;
    }

    // A new-expression never constructs into a failed allocation: it yields null (the build
    // uses -fcheck-new) or the form throws.
    struct Big { char bytes[64]; Big() { memset(bytes, 1, sizeof(bytes)); } };
    LogCapture log;
    // A count known only at run time: a constant one this large is refused by some compilers.
    volatile size_t count = kHuge / sizeof(Big);
    EXPECT_TRUE(ThrowingNewFails([&] { return new Big[count]; }));
    EXPECT_EQ(1u, log.Count());
}

TEST_F(OutOfMemory, QuietFailureAndLabelledReport)
{
    {
        LogCapture log;
        EXPECT_EQ(nullptr, MallocWithLabel(kHuge, 16, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory));
        EXPECT_EQ(0u, log.Count());
    }
    {
        LogCapture log;
        EXPECT_EQ(nullptr, MallocWithLabel(kHuge, 16, kMemTexture, kAllocateOptionNone, "Textures.cpp", 321));
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ(0u, log.Last()->message.find(ReportStart(kHuge, "Texture", 321, "Textures.cpp")));
    }
    {
        // A failed reallocation leaves the old block valid.
        char* p = (char*)MallocWithLabel(100, 16, kMemDefault);
        strcpy(p, "still here");
        LogCapture log;
        EXPECT_EQ(nullptr, ReallocWithLabel(p, kHuge, 16, kMemDefault, kAllocateOptionNone, "Grow.cpp", 5));
        EXPECT_EQ(1u, log.Count());
        EXPECT_STREQ("still here", p);
        FreeWithLabel(p, kMemDefault);
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST_F(OutOfMemory, ExhaustedAddressSpaceIsReportedAndRecoverable)
{
    // Limit the address space to what the process uses now plus 256 MB, then take 16 MB
    // blocks until the system refuses.
    struct rlimit old;
    ASSERT_EQ(0, getrlimit(RLIMIT_AS, &old));
    size_t current = 0;
    if (FILE* f = fopen("/proc/self/statm", "r"))
    {
        unsigned long pages = 0;
        if (fscanf(f, "%lu", &pages) == 1)
            current = pages * 4096;
        fclose(f);
    }
    ASSERT_GT(current, 0u);
    std::vector<void*> blocks;
    blocks.reserve(64);
    struct rlimit limited = old;
    limited.rlim_cur = current + 256 * 1024 * 1024;
    ASSERT_EQ(0, setrlimit(RLIMIT_AS, &limited));

    const size_t kBlock = 16 * 1024 * 1024;
    void* failed = (void*)1;
    size_t reportCount = 0;
    std::string report;
    {
        LogCapture log;
        for (int i = 0; i < 64; ++i)
        {
            void* p = MallocWithLabel(kBlock, 16, kMemDefault, kAllocateOptionNone, "Exhaust.cpp", 99);
            if (p == nullptr)
            {
                failed = p;
                break;
            }
            memset(p, 0x42, 4096);
            blocks.push_back(p);
        }
        reportCount = log.Count();
        if (reportCount > 0)
            report = log.Last()->message;
    }
    setrlimit(RLIMIT_AS, &old);

    EXPECT_EQ(nullptr, failed);
    EXPECT_GE(blocks.size(), 8u);
    EXPECT_EQ(1u, reportCount);
    EXPECT_EQ(0u, report.find(ReportStart(kBlock, "Default", 99, "Exhaust.cpp"))) << report;
    EXPECT_NE(std::string::npos, report.find("[ ALLOC_DEFAULT ] used: "));

    for (void* p : blocks)
        FreeWithLabel(p, kMemDefault);
    void* again = MallocWithLabel(kBlock, 16, kMemDefault);
    EXPECT_NE(nullptr, again);
    FreeWithLabel(again, kMemDefault);
}
#endif
