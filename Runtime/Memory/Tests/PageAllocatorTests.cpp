/*
 * Checks a linear buffer that serves requests one after another from its current page and asks a
 * page allocator for a new page when a request does not fit. The buffer takes its first page at
 * construction and leaves full pages behind. Those pages stay with the page allocator, which
 * limits their number and frees them together in ReleaseAll.
 */
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(PagedLinearBuffer, SmallRequestsTakeEightBytesEach)
{
    PageAllocator pages("TestPages", kMemDefault);
    PagedLinearBuffer buffer(pages);
    EXPECT_EQ(1, pages.GetPageCount());
    EXPECT_EQ(32768u, buffer.GetPageCapacity());

    uint8_t* previous = (uint8_t*)buffer.Allocate(1);
    ASSERT_NE(nullptr, previous);
    EXPECT_EQ(0u, (uintptr_t)previous % 8);
    // Sizes 1 to 8 all round up to 8, so eight requests use 64 bytes; the 9-byte request below
    // rounds to 16 and makes 80.
    for (uint32_t n = 2; n <= 8; ++n)
    {
        uint8_t* p = (uint8_t*)buffer.Allocate(n);
        EXPECT_EQ(previous + 8, p) << n;
        previous = p;
    }
    EXPECT_EQ(64u, buffer.GetUsedBytes());
    uint8_t* p = (uint8_t*)buffer.Allocate(9);
    EXPECT_EQ(previous + 8, p);
    EXPECT_EQ(80u, buffer.GetUsedBytes());
    // Page memory is at least 64-byte aligned.
    EXPECT_EQ(0u, (uintptr_t)buffer.GetCurrentPage() % 64);
}

TEST(PagedLinearBuffer, ExactFitStaysAndOverflowStartsAPageOfTheRightSize)
{
    PageAllocator pages("TestPages", kMemDefault);
    PagedLinearBuffer buffer(pages);
    const void* firstPage = buffer.GetCurrentPage();

    // Both sizes are multiples of 8, so no rounding is added and 31968 + 800 ends exactly at
    // 32768.
    ASSERT_NE(nullptr, buffer.Allocate(32768 - 800));
    uint8_t* last = (uint8_t*)buffer.Allocate(800);
    EXPECT_EQ((const uint8_t*)firstPage + 32768 - 800, last);
    EXPECT_EQ(firstPage, buffer.GetCurrentPage());
    EXPECT_EQ(32768u, buffer.GetUsedBytes());
    memset(last, 0xEE, 800);

    // On a full page a 40000-byte request starts a page of exactly that size...
    uint8_t* big = (uint8_t*)buffer.Allocate(40000);
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(buffer.GetCurrentPage(), big);
    EXPECT_EQ(40000u, buffer.GetPageCapacity());
    EXPECT_EQ(2, pages.GetPageCount());
    memset(big, 0x11, 40000);

    // ...and, on a full page again, a 100-byte request a page of 32768 bytes.
    uint8_t* small = (uint8_t*)buffer.Allocate(100);
    ASSERT_NE(nullptr, small);
    EXPECT_EQ(buffer.GetCurrentPage(), small);
    EXPECT_EQ(32768u, buffer.GetPageCapacity());
    EXPECT_EQ(104u, buffer.GetUsedBytes());
    EXPECT_EQ(3, pages.GetPageCount());

    // Earlier pages stay valid until the page allocator releases them.
    EXPECT_EQ(0xEE, last[799]);
    // The buffer's current page is released too, so last, big and small must not be read after
    // this.
    pages.ReleaseAll();
    EXPECT_EQ(0, pages.GetPageCount());
}

TEST(PageAllocator, RefusesPagesPastTheLimit)
{
    PageAllocator pages("Test", kMemDefault);
    // The limit counts pages, not requested bytes, so tiny 16-byte pages reach it as well.
    for (int i = 0; i < PageAllocator::kMaxPages; ++i)
        ASSERT_NE(nullptr, pages.AllocatePage(16)) << i;
    {
        LogCapture log;
        EXPECT_EQ(nullptr, pages.AllocatePage(16));
        EXPECT_EQ(1u, log.Count(LogExpectation().Message("Test Page Allocator out of memory. Maximum allowed memory: 256.0 MB").Mode(0x11)));
        EXPECT_EQ(nullptr, pages.AllocatePage(16));
    }
    EXPECT_EQ(PageAllocator::kMaxPages, pages.GetPageCount());
    pages.ReleaseAll();
    EXPECT_EQ(0, pages.GetPageCount());
    void* again = pages.AllocatePage(16);
    EXPECT_NE(nullptr, again);
}

TEST(PagedLinearBuffer, NothingIsServedAfterARefusedPage)
{
    PageAllocator pages("Test", kMemDefault);
    PagedLinearBuffer buffer(pages);
    // Starts at 1 because the buffer's constructor already took a page; the loop takes the rest up
    // to the limit.
    for (int i = 1; i < PageAllocator::kMaxPages; ++i)
        ASSERT_NE(nullptr, pages.AllocatePage(8));

    LogCapture log;
    ASSERT_NE(nullptr, buffer.Allocate(32768)); // fills the first page exactly
    EXPECT_EQ(nullptr, buffer.Allocate(8));     // needs a page: refused
    EXPECT_EQ(nullptr, buffer.GetCurrentPage());
    // Later requests, small ones included, must not be carved from the missing page.
    EXPECT_EQ(nullptr, buffer.Allocate(8));
    EXPECT_EQ(nullptr, buffer.Allocate(1));
    // Each of the three failed requests asked for a page again and logged its own error; a refusal
    // is not remembered, which is what lets the buffer recover below.
    EXPECT_EQ(3u, log.Count(LogExpectation().MessageContains("Page Allocator out of memory")));

    // Once pages are available again the buffer recovers.
    pages.ReleaseAll();
    uint8_t* p = (uint8_t*)buffer.Allocate(24);
    ASSERT_NE(nullptr, p);
    memset(p, 1, 24);
    EXPECT_EQ(32768u, buffer.GetPageCapacity());
}

TEST(PagedLinearBuffer, HugeRequestsDoNotWrapAround)
{
    PageAllocator pages("Test", kMemDefault);
    PagedLinearBuffer buffer(pages);
    // Moves the position off zero, so adding a huge size to it could wrap as well.
    ASSERT_NE(nullptr, buffer.Allocate(16));
    EXPECT_EQ(nullptr, buffer.Allocate(0xFFFFFFFFu));
    // The smallest size whose rounding wraps: 0xFFFFFFF9 + 7 is 0 in 32 bits, which would pass for
    // an empty request that fits the current page.
    EXPECT_EQ(nullptr, buffer.Allocate(0xFFFFFFF9u));
}
