// The copy-on-write block: readers keep what they took, the writer copies only while others hold
// the block, and a copy that cannot be made leaves the block (and the holders) as they were.

#include "Runtime/Utilities/CopyOnWriteBlock.h"
#include "Runtime/Utilities/SharedObject.h"

#include <gtest/gtest.h>

namespace
{
    struct CowValues : ThreadSharedObject<CowValues>
    {
        explicit CowValues(MemLabelId label, int v = 0) : ThreadSharedObject<CowValues>(label), value(v) {}
        CowValues* Clone() const
        {
            ++clones;
            return failClones ? nullptr : NewSharedObject<CowValues>(GetMemoryLabel(), value);
        }
        int value;
        static inline int clones = 0;
        static inline bool failClones = false;
    };
}

TEST(CopyOnWriteBlock, WriterCopiesOnlyWhileReadersHoldTheBlock)
{
    CowValues::clones = 0;
    CowValues::failClones = false;
    CopyOnWriteBlock<CowValues> block(NewSharedObject<CowValues>(kMemDefault, 5));
    CowValues* original = block.Get();

    // Alone: written in place.
    ASSERT_TRUE(block.Unshare());
    EXPECT_EQ(original, block.Get());
    EXPECT_EQ(0, CowValues::clones);

    // A reader's snapshot survives the writer's change.
    CowValues* snapshot = block.Acquire();
    EXPECT_EQ(2, snapshot->GetRefCount());
    ASSERT_TRUE(block.Unshare());
    EXPECT_NE(snapshot, block.Get());
    EXPECT_EQ(1, CowValues::clones);
    block->value = 9;
    EXPECT_EQ(5, snapshot->value);
    EXPECT_EQ(1, snapshot->GetRefCount()) << "the writer let go of the original";
    EXPECT_EQ(1, block->GetRefCount());
    snapshot->Release();

    // No copy to be had: the block stays shared and the caller is told it may not write.
    CowValues* reader = block.Acquire();
    CowValues::failClones = true;
    EXPECT_FALSE(block.Unshare());
    EXPECT_EQ(reader, block.Get());
    EXPECT_EQ(2, reader->GetRefCount());
    reader->Release();
    CowValues::failClones = false;

    // The raw-pointer form, for owners that keep a plain pointer.
    CowValues* raw = block.Acquire();
    CowValues* held = raw;
    ASSERT_TRUE(CopyOnWriteBlock<CowValues>::Unshare(raw));
    EXPECT_NE(held, raw);
    EXPECT_EQ(9, raw->value);
    raw->Release();
    CowValues* none = nullptr;
    EXPECT_FALSE(CopyOnWriteBlock<CowValues>::Unshare(none));
    block.Reset();
    EXPECT_TRUE(block.IsNull());
}
