// The render node queue: clearing runs each node's cleanup callback and drops every sheet
// reference the nodes took (one sheet per node, or one per material slot), and the page
// allocator hands out 16-byte aligned blocks from 32 KB pages or larger pages for larger blocks.

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/SharedObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
    struct WatchedSheet : ShaderPropertySheet
    {
        WatchedSheet(MemLabelId label, int* destroyed) : ShaderPropertySheet(label), m_Destroyed(destroyed) {}
        ~WatchedSheet() override { ++*m_Destroyed; }
        int* m_Destroyed;
    };

    std::vector<uint32_t>& CleanedNodes()
    {
        static std::vector<uint32_t> nodes;
        return nodes;
    }
    void RecordCleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
    {
        CleanedNodes().push_back(nodeIndex);
        queue.GetNode(nodeIndex).m_CustomData = nullptr;
    }
}

TEST(RenderNodeQueue, ClearRunsCleanupsAndDropsTheSheetReferences)
{
    CleanedNodes().clear();
    int destroyedA = 0, destroyedB = 0;
    WatchedSheet* a = NewSharedObject<WatchedSheet>(kMemDefault, &destroyedA);
    WatchedSheet* b = NewSharedObject<WatchedSheet>(kMemDefault, &destroyedB);
    {
        RenderNodeQueue queue(kMemDefault);
        RendererData data;
        data.Reset(1);
        const uint32_t single = queue.AddNode();
        FlattenBasicData(data, 3, queue.GetNode(single), 0.5f);
        ShaderPropertySheet* one = a;
        ASSERT_TRUE(FlattenCustomProperties(&one, 1, queue.GetAllocator(), queue.GetNode(single)));
        queue.GetNode(single).m_CleanupCallback = &RecordCleanup;

        const uint32_t perSlot = queue.AddNode();
        FlattenBasicData(data, 3, queue.GetNode(perSlot), 0.0f);
        ShaderPropertySheet* three[3] = { a, nullptr, b };
        queue.GetNode(perSlot).m_MaterialCount = 3;
        ASSERT_TRUE(FlattenCustomProperties(three, 3, queue.GetAllocator(), queue.GetNode(perSlot)));
        EXPECT_EQ(b, queue.GetNode(perSlot).GetCustomProperties(2));
        EXPECT_EQ(nullptr, queue.GetNode(perSlot).GetCustomProperties(1));
        EXPECT_EQ(a, queue.GetNode(single).GetCustomProperties(2)); // one sheet serves every slot
        EXPECT_EQ(3, queue.GetNode(single).m_Layer);
        EXPECT_EQ(1u, queue.GetNode(single).GetRendererType());

        // The caller lets go: only the queue's references keep the sheets alive.
        a->Release();
        b->Release();
        EXPECT_EQ(0, destroyedA);
        EXPECT_EQ(0, destroyedB);
        queue.Clear(true);
        EXPECT_EQ(std::vector<uint32_t>({ 0 }), CleanedNodes());
        EXPECT_EQ(1, destroyedA);
        EXPECT_EQ(1, destroyedB);
        EXPECT_EQ(0u, queue.GetNodeCount());
        EXPECT_EQ(0, queue.GetAllocator().GetPageCount());
    }
}

TEST(RenderNodeQueue, PagesHoldAlignedBlocksAndGrowForLargeOnes)
{
    RenderNodePageAllocator pages("RenderNodeQueue", kMemDefault);
    uint8_t* first = static_cast<uint8_t*>(pages.Allocate(10));
    uint8_t* second = static_cast<uint8_t*>(pages.Allocate(10));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(first) % 64);
    EXPECT_EQ(first + 16, second); // same page, next 16-byte boundary
    EXPECT_EQ(1, pages.GetPageCount());
    // A block larger than a page gets a page of its own size, written end to end.
    uint8_t* big = static_cast<uint8_t*>(pages.Allocate(RenderNodePageAllocator::kPageSize * 2));
    ASSERT_NE(nullptr, big);
    big[RenderNodePageAllocator::kPageSize * 2 - 1] = 1;
    EXPECT_EQ(2, pages.GetPageCount());
    // What no longer fits the current page starts a new one.
    pages.Allocate(RenderNodePageAllocator::kPageSize - 8);
    EXPECT_EQ(3, pages.GetPageCount());
    pages.FreeAllPages();
    EXPECT_EQ(0, pages.GetPageCount());
}
