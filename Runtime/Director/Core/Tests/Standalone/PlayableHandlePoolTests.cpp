// The playable slot pool as a process first sees it: a program of its own, so no other test has
// taken or released slots before.

#include "Runtime/Director/Core/Playable.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PlayableHandlePool, TheSlotsMadeAheadStartAtVersionTwoAndNewChunksAtZero)
{
    std::vector<Playable*> nodes;
    auto take = [&] {
        Playable* node = ZOLVA_NEW(Playable, kMemDirector)(nullptr, nullptr, 0);
        nodes.push_back(node);
        return GetHandle(*node);
    };
    EXPECT_EQ((int)kPlayableSlotsCreatedAhead, GetCreatedHandleSlotCount(kHandleSlotPoolPlayables));
    EXPECT_EQ((int)kPlayableSlotsCreatedAhead, GetFreeHandleSlotCount(kHandleSlotPoolPlayables));
    for (int i = 0; i < (int)kPlayableSlotsCreatedAhead; ++i)
        EXPECT_EQ(2u, take().version) << "slot " << i;
    EXPECT_EQ(0, GetFreeHandleSlotCount(kHandleSlotPoolPlayables));
    EXPECT_EQ((int)kPlayableSlotsCreatedAhead, GetCreatedHandleSlotCount(kHandleSlotPoolPlayables)) << "nothing made until the pool is empty";

    // The 129th slot: a new chunk, twice the first, at version 0.
    const HPlayable fresh = take();
    EXPECT_EQ(0u, fresh.version);
    EXPECT_EQ(3 * (int)kPlayableSlotsCreatedAhead, GetCreatedHandleSlotCount(kHandleSlotPoolPlayables));
    EXPECT_EQ(2 * (int)kPlayableSlotsCreatedAhead - 1, GetFreeHandleSlotCount(kHandleSlotPoolPlayables));
    EXPECT_TRUE(IsPlayableHandleValid(fresh));

    // Graph and output pools start empty and make their first chunk on demand.
    EXPECT_EQ(0, GetCreatedHandleSlotCount(kHandleSlotPoolGraphs));
    HandleSlot* graphSlot = TakeHandleSlot(kHandleSlotPoolGraphs, nullptr);
    ASSERT_NE(nullptr, graphSlot);
    EXPECT_EQ(0u, graphSlot->version);
    EXPECT_GT(GetCreatedHandleSlotCount(kHandleSlotPoolGraphs), 0);
    ReleaseHandleSlot(kHandleSlotPoolGraphs, graphSlot);
    EXPECT_EQ(2u, graphSlot->version);

    const int freeBefore = GetFreeHandleSlotCount(kHandleSlotPoolPlayables);
    for (Playable* node : nodes)
        ZOLVA_DELETE(node, kMemDirector);
    EXPECT_EQ(freeBefore + (int)nodes.size(), GetFreeHandleSlotCount(kHandleSlotPoolPlayables));
}
