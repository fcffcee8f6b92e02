/*
 * Checks dynamic_array through its public calls: growth, copies, borrowed storage, insertion and
 * erasure, element destruction and refused allocations. Tests that care about exact block sizes or
 * frees build the array on a RecordingAllocator's label, run the operations, then read the
 * recorder's requests, frees and live blocks. The recorder is declared before the arrays that use
 * its label, because locals die in reverse order and an array's destructor still has to free
 * through it. Where the recorder is read after the arrays are gone, they sit in an inner block.
 */
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Containers/Tests/RecordingAllocator.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

TEST(DynamicArray, DefaultLabelIsDynamicArray)
{
    dynamic_array<int> array;
    EXPECT_EQ(kMemDynamicArray.identifier, array.get_memory_label().identifier);
    // Pins the number as well, so renumbering the labels fails here even though the comparison
    // above would still pass.
    EXPECT_EQ(70, array.get_memory_label().identifier);
    EXPECT_EQ(nullptr, array.data());
    EXPECT_EQ(0u, array.capacity());
    // An array with no block still counts as owning, which sets it apart from one that borrows
    // external storage.
    EXPECT_TRUE(array.owns_data());
}

TEST(DynamicArray, PushBackDoublesCapacityFromOne)
{
    RecordingAllocator recorder;
    dynamic_array<int> array(recorder.GetLabel());
    std::vector<size_t> capacities;
    for (int i = 0; i < 9; ++i)
    {
        array.push_back(i * 10);
        capacities.push_back(array.capacity());
    }
    // An append grows the block only when the array is full: the 5th element takes the capacity
    // from 4 to 8, the 9th from 8 to 16.
    EXPECT_EQ((std::vector<size_t>{ 1, 2, 4, 4, 8, 8, 8, 8, 16 }), capacities);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(i * 10, array[i]);

    // The block is sized exactly for the capacity, with the element alignment.
    ASSERT_FALSE(recorder.Requests().empty());
    EXPECT_EQ(16 * sizeof(int), recorder.Requests().back().size);
    EXPECT_EQ(16u, recorder.Requests().back().alignment); // the manager raises alignment to 16
}

TEST(DynamicArray, PushBackOfOwnElementSurvivesGrowth)
{
    dynamic_array<long long> array;
    array.push_back(7);
    array.push_back(8); // capacity 2, full
    // This append has to grow, and its argument refers into the block being replaced. The value
    // must be saved first or found again in the new block, or the 7 would be read from freed
    // memory.
    array.push_back(array[0]); // the source moves with the block
    ASSERT_EQ(3u, array.size());
    EXPECT_EQ(7, array[2]);
}

TEST(DynamicArray, ReserveIsExact)
{
    dynamic_array<int> array;
    // 13 is taken as asked, not rounded up to 16 as growth by doubling would give.
    array.reserve(13);
    EXPECT_EQ(13u, array.capacity());
    array.reserve(5); // never shrinks
    EXPECT_EQ(13u, array.capacity());
}

TEST(DynamicArray, ResizeUninitializedGrowthRules)
{
    struct Case
    {
        size_t startCapacity;
        size_t newSize;
        // When set, growth takes newSize as the capacity and skips the doubling: 4 to 5 gives 5,
        // not 8.
        bool exact;
        size_t expectedCapacity;
    };
    // In the last row twice the capacity is still 0, so the requested 3 wins.
    const Case cases[] = {
        { 4, 5, false, 8 },   // below twice the capacity: doubles
        { 4, 8, false, 8 },   // exactly twice: takes the size
        { 4, 20, false, 20 }, // beyond twice: takes the size
        { 4, 5, true, 5 },    // exact
        { 4, 3, false, 4 },   // enough room: unchanged
        { 0, 3, false, 3 },
    };
    for (const Case& c : cases)
    {
        dynamic_array<int> array;
        // Relies on reserve being exact, so that each row starts from its own capacity and not a
        // rounded one.
        array.reserve(c.startCapacity);
        array.resize_uninitialized(c.newSize, c.exact);
        EXPECT_EQ(c.newSize, array.size());
        EXPECT_EQ(c.expectedCapacity, array.capacity()) << "capacity " << c.startCapacity << " resized to " << c.newSize;
    }
}

TEST(DynamicArray, ResizeInitializedFillsNewElements)
{
    dynamic_array<int> array;
    array.push_back(1);
    // Only elements past the old size get the value, so the leading 1 stays.
    array.resize_initialized(4, 9);
    EXPECT_EQ((std::vector<int>{ 1, 9, 9, 9 }), std::vector<int>(array.begin(), array.end()));
    // Without a value the added elements are zeroed, here indexes 4 and 5.
    array.resize(6);
    EXPECT_EQ(0, array[4]);
    EXPECT_EQ(0, array[5]);
}

TEST(DynamicArray, CopyKeepsLabelAndHoldsExactlyTheSize)
{
    RecordingAllocator recorder;
    dynamic_array<int> source(recorder.GetLabel());
    for (int i = 0; i < 5; ++i)
        source.push_back(i);
    // Three spare slots are needed for the check below: a copy that took the capacity instead of
    // the size would show 8.
    ASSERT_EQ(8u, source.capacity());

    dynamic_array<int> copy(source);
    EXPECT_EQ(recorder.GetLabel().identifier, copy.get_memory_label().identifier);
    EXPECT_EQ(5u, copy.capacity());
    EXPECT_EQ(std::vector<int>(source.begin(), source.end()), std::vector<int>(copy.begin(), copy.end()));
    EXPECT_NE(source.data(), copy.data());

    dynamic_array<int> assigned;
    // Unlike copy construction, assignment leaves the target its own label and takes only the
    // elements.
    assigned = source;
    EXPECT_EQ(5u, assigned.size());
    EXPECT_EQ(4, assigned[4]);
    EXPECT_EQ(kMemDynamicArray.identifier, assigned.get_memory_label().identifier);
}

TEST(DynamicArray, ExternalStorageIsCopiedOnReserveAndNeverFreed)
{
    RecordingAllocator recorder;
    int external[4] = { 1, 2, 3, 4 };
    {
        dynamic_array<int> array(recorder.GetLabel());
        array.assign_external(external, external + 3);
        EXPECT_FALSE(array.owns_data());
        EXPECT_EQ(external, array.data());
        EXPECT_EQ(3u, array.capacity());

        array.reserve(10);
        EXPECT_TRUE(array.owns_data());
        EXPECT_NE(external, array.data());
        EXPECT_EQ(10u, array.capacity());
        EXPECT_EQ((std::vector<int>{ 1, 2, 3 }), std::vector<int>(array.begin(), array.end()));
        array[0] = 100;
        EXPECT_EQ(1, external[0]) << "the external storage is left as it was";
        // A single request shows that assign_external allocated nothing; the one block came from
        // reserve.
        ASSERT_EQ(1u, recorder.Requests().size());
        EXPECT_EQ(10 * sizeof(int), recorder.Requests()[0].size);
    }
    // The destructor freed the new block, never the external one.
    EXPECT_EQ(1u, recorder.Frees().size());
    EXPECT_EQ(0u, recorder.LiveBlocks());
    // Deallocating a pointer the recorder never handed out raises this count, so zero rules out
    // that it was given the external one.
    EXPECT_EQ(0, recorder.ForeignFrees());
}

TEST(DynamicArray, PushBackOnFullExternalStorageMovesToOwnedBlock)
{
    int external[2] = { 5, 6 };
    dynamic_array<int> array;
    // Two borrowed elements fill the borrowed capacity of 2, so the next append must move to a
    // block with the doubled capacity, 4.
    array.assign_external(external, external + 2);
    array.push_back(7);
    EXPECT_TRUE(array.owns_data());
    EXPECT_EQ(4u, array.capacity());
    EXPECT_EQ((std::vector<int>{ 5, 6, 7 }), std::vector<int>(array.begin(), array.end()));
}

TEST(DynamicArray, ClearDeallocFreesAndZeroes)
{
    RecordingAllocator recorder;
    dynamic_array<int> array(recorder.GetLabel());
    array.resize_uninitialized(10);
    // The array is still alive when the recorder is read below, so the block must be given back
    // here and not by the destructor.
    array.clear_dealloc();
    EXPECT_EQ(nullptr, array.data());
    EXPECT_EQ(0u, array.size());
    EXPECT_EQ(0u, array.capacity());
    EXPECT_EQ(0u, recorder.LiveBlocks());
}

TEST(DynamicArray, InsertAndErase)
{
    dynamic_array<int> array;
    for (int i = 0; i < 5; ++i)
        array.push_back(i);
    array.insert(array.begin() + 2, 42);
    EXPECT_EQ((std::vector<int>{ 0, 1, 42, 2, 3, 4 }), std::vector<int>(array.begin(), array.end()));
    // The source is 3 and 4 at indexes 4 and 5. Opening two places at the front shifts them to 6
    // and 7, so insert has to allow for a source that moves.
    array.insert(array.begin(), array.begin() + 4, array.end()); // a range of itself
    EXPECT_EQ((std::vector<int>{ 3, 4, 0, 1, 42, 2, 3, 4 }), std::vector<int>(array.begin(), array.end()));
    // The range is half-open: indexes 1 and 2, the values 4 and 0, go, and the rest keep their
    // order.
    array.erase(array.begin() + 1, array.begin() + 3);
    EXPECT_EQ((std::vector<int>{ 3, 1, 42, 2, 3, 4 }), std::vector<int>(array.begin(), array.end()));
    // The last element fills the hole instead of the rest shifting down, so 4 replaces the leading
    // 3 and the order changes.
    array.erase_swap_back(array.begin());
    EXPECT_EQ((std::vector<int>{ 4, 1, 42, 2, 3 }), std::vector<int>(array.begin(), array.end()));
}

TEST(DynamicArray, EmptyEraseOfAnArrayWithoutBlock)
{
    // No block yet: begin and end are null, which memmove must never be handed (the sanitizer
    // build fails this test otherwise).
    dynamic_array<int> array;
    EXPECT_EQ(array.end(), array.erase(array.begin(), array.end()));
    EXPECT_TRUE(array.empty());
}

TEST(DynamicArray, ArrayOfStringsDestroysEachElement)
{
    RecordingAllocator recorder;
    {
        dynamic_array<core::string> strings(recorder.GetLabel());
        strings.resize(3);
        // New elements take the array's label.
        EXPECT_EQ(recorder.GetLabel().identifier, strings[0].get_memory_label().identifier);
        strings[0] = "a text long enough to need the heap";
        strings[1] = "short";
        strings.push_back(core::string("another text that lives on the heap", recorder.GetLabel()));
        dynamic_array<core::string> copy(strings);
        EXPECT_EQ(strings[3], copy[3]);
        // Different pointers show that the characters were duplicated; two strings sharing one
        // block would both free it.
        EXPECT_NE(strings[3].c_str(), copy[3].c_str());
        // The removed string has to be destroyed here, since the array's destructor no longer
        // reaches an element past the size.
        strings.pop_back();
    }
    // The block and both heap strings of each array are gone.
    EXPECT_EQ(0u, recorder.LiveBlocks());
    EXPECT_EQ(0, recorder.ForeignFrees());
}

// A size past the address space, or a block the heap refuses, is reported and leaves the array
// as it was: its block, elements and capacity stay, and nothing is written through null.
TEST(DynamicArray, FailedGrowthKeepsTheBlockAndReports)
{
    RecordingAllocator recorder;
    dynamic_array<uint64_t> array(recorder.GetLabel());
    for (uint64_t i = 0; i < 4; ++i)
        array.push_back(i * 3);
    const uint64_t* block = array.data();
    size_t capacity = array.capacity();

    {
        // With a 64-bit size_t the request below is 2^61 + 1 elements, and times 8 bytes that
        // wraps to just 8.
        LogCapture log;
        // count * 8 wraps to a small number; the array must not take it as its capacity.
        EXPECT_FALSE(array.reserve(((size_t)-1) / 8 + 2));
        EXPECT_EQ(1u, log.Count(LogExpectation().Message("Overflow in memory allocator.")));
    }
    recorder.RefuseAbove(40); // the array's own 32-byte block, no larger
    {
        LogCapture log;
        EXPECT_FALSE(array.reserve(100));
        // Each call from here to emplace_back needs more than 4 slots and so a block over the
        // limit; an append that doubles asks for 8 * 8 = 64 bytes. If a refused append still
        // counted its element, the size would pass the capacity.
        array.resize_uninitialized(50);
        array.push_back(99);
        array.push_back(99);
        array.push_back(99);
        array.emplace_back(7u);
        // Asks only that an error was reported, not one for each refused call.
        EXPECT_GE(log.Count(kLogTypeError), 1u);
    }
    EXPECT_EQ(block, array.data());
    EXPECT_EQ(capacity, array.capacity());
    ASSERT_EQ(4u, array.size());
    for (uint64_t i = 0; i < 4; ++i)
        EXPECT_EQ(i * 3, array[i]);

    // Lifting the limit shows that the refusals left no lasting state: the array can grow to a
    // fifth element.
    recorder.RefuseAbove((size_t)-1);
    array.push_back(12);
    EXPECT_EQ(5u, array.size());
    EXPECT_EQ(12u, array[4]);
}
