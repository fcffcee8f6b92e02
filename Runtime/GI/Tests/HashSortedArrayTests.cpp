/*
 * Checks containers keyed by 128-bit hashes: a set that sorts late, its combined hash and
 * difference, arrays of keyed records, and a vector that keeps its order on every insert.
 * Appending to the set just marks it dirty; Sort() orders it and drops duplicates, and lookups,
 * hashes and differences must come out right without the caller sorting first. The KeysOf helpers
 * turn results into plain vectors so that content and order are compared together.
 */
#include "Runtime/GI/Enlighten/HashSortedArray.h"
#include "Runtime/Utilities/SpookyHash.h"

#include <gtest/gtest.h>

#include <vector>


namespace
{
    Hash128 KeyedHash(uint64_t first, uint64_t second) { return Hash128(first, second); }

    // Copies the list as stored, without sorting, so comparisons made through it also check the
    // order.
    std::vector<Hash128> KeysOf(const dynamic_array<Hash128>& list) { return std::vector<Hash128>(list.begin(), list.end()); }

    std::vector<Hash128> KeysOf(GI::HashSet& set)
    {
        // Sorting changes the set passed in, so a dirty flag has to be checked before this helper
        // is called.
        set.Sort();
        return std::vector<Hash128>(set.Begin(), set.End());
    }
}

TEST(HashSortedArrayTests, SortRemovesDuplicatesAndOrdersByFirstThenSecondWordUnsigned)
{
    GI::HashSet set;
    const Hash128 a = KeyedHash(5, 1);
    for (int i = 0; i < 3; ++i)
        set.Append(a);
    EXPECT_TRUE(set.IsSortDirty());
    set.Sort();
    EXPECT_FALSE(set.IsSortDirty());
    ASSERT_EQ(1u, set.Size());

    GI::HashSet order;
    // Compared as a signed number this first word would be -1 and come first; it has to come last.
    order.Append(KeyedHash(~0ull, 0));
    order.Append(KeyedHash(1, 7));
    // Shares its first word with the key before it, so the second word decides.
    order.Append(KeyedHash(1, 2));
    order.Append(KeyedHash(2, 0));
    EXPECT_EQ((std::vector<Hash128>{KeyedHash(1, 2), KeyedHash(1, 7), KeyedHash(2, 0), KeyedHash(~0ull, 0)}), KeysOf(order));
}

TEST(HashSortedArrayTests, RemoveAndFind)
{
    GI::HashSet set;
    set.Append(KeyedHash(3, 3));
    set.Sort();
    // Called for its side effect: it clears the hash-dirty flag, so the checks below can tell
    // whether a Remove set it again.
    set.CombinedHash();
    set.Remove(KeyedHash(9, 9));  // missing: nothing changes
    EXPECT_EQ(1u, set.Size());
    EXPECT_FALSE(set.IsSortDirty());
    EXPECT_FALSE(set.IsHashDirty());
    set.Remove(KeyedHash(3, 3));
    EXPECT_EQ(0u, set.Size());
    EXPECT_TRUE(set.IsSortDirty());
    EXPECT_TRUE(set.IsHashDirty());

    GI::HashSet many;
    // Keys go in from 10 down to 1, so the lookups below start from an unsorted array.
    for (uint64_t i = 10; i > 0; --i)
        many.Append(KeyedHash(i, i * 3));
    ASSERT_NE(many.End(), many.Find(KeyedHash(4, 12)));
    EXPECT_EQ(KeyedHash(4, 12), *many.Find(KeyedHash(4, 12)));
    // The first word matches and the second does not: a key is found on both words or not at all.
    EXPECT_EQ(many.End(), many.Find(KeyedHash(4, 13)));
    many.Remove(KeyedHash(1, 3));
    EXPECT_EQ((std::vector<Hash128>{KeyedHash(2, 6), KeyedHash(3, 9), KeyedHash(4, 12), KeyedHash(5, 15), KeyedHash(6, 18), KeyedHash(7, 21),
                                    KeyedHash(8, 24), KeyedHash(9, 27), KeyedHash(10, 30)}),
              KeysOf(many));
}

TEST(HashSortedArrayTests, CombinedHashIsTheChainOfSortedKeysAndZeroWhenEmpty)
{
    GI::HashSet empty;
    // An empty set gives zero, not the hash of an empty input.
    EXPECT_EQ(Hash128(0, 0), empty.CombinedHash());

    GI::HashSet set;
    const Hash128 b = KeyedHash(2, 0), a = KeyedHash(1, 0);
    // Appended as b, a, b, yet the expected chain is a then b: sorting and removing duplicates
    // come before hashing.
    set.Append(b);
    set.Append(a);
    set.Append(b);
    uint64_t h1 = 0, h2 = 0;
    // h1 and h2 are both seed and result, so the second call carries on from the first and the
    // order of keys matters.
    SpookyHashV2Hash128(&a, 16, &h1, &h2);
    SpookyHashV2Hash128(&b, 16, &h1, &h2);
    EXPECT_EQ(Hash128(h1, h2), set.CombinedHash());
    EXPECT_FALSE(set.IsHashDirty());
}

TEST(HashSortedArrayTests, DifferenceTable)
{
    const Hash128 A = KeyedHash(1, 1), B = KeyedHash(2, 2), C = KeyedHash(3, 3), D = KeyedHash(4, 4);
    struct Row
    {
        std::vector<Hash128> self, other;
        std::vector<Hash128> added, removed;
    };
    // "Added" is what the other set has and this one lacks. In the first row {A, B} against {B, C}
    // adds C and removes A, for a return value of 2. The last row starts in falling order and
    // still expects its removed keys sorted.
    const Row rows[] = {
        {{A, B}, {B, C}, {C}, {A}},
        {{}, {A, B}, {A, B}, {}},
        {{A, B}, {}, {}, {A, B}},
        {{A, C}, {B, D}, {B, D}, {A, C}},
        {{D, C, B, A}, {C}, {}, {A, B, D}},
    };
    for (const Row& row : rows)
    {
        GI::HashSet self, other;
        for (const Hash128& h : row.self)
            self.Append(h);
        for (const Hash128& h : row.other)
            other.Append(h);
        GI::HashSetDifference diff;
        EXPECT_EQ(row.added.size() + row.removed.size(), self.Difference(other, diff));
        EXPECT_EQ(row.added, KeysOf(diff.added));
        EXPECT_EQ(row.removed, KeysOf(diff.removed));
    }
}

TEST(HashSortedArrayTests, EqualSetsBuiltInTwoOrdersGiveZeroWithoutAWalk)
{
    GI::HashSet first, second;
    for (uint64_t i = 0; i < 20; ++i)
        first.Append(KeyedHash(i * 7919, i));
    // The index is unsigned, so the test and decrement are combined to run from 19 down to 0
    // without wrapping. The doubled keys must collapse to the same 20.
    for (uint64_t i = 20; i-- > 0;)
    {
        second.Append(KeyedHash(i * 7919, i));
        second.Append(KeyedHash(i * 7919, i));
    }
    GI::HashSetDifference diff;
    diff.added.push_back(KeyedHash(1, 1));  // stale content must go
    EXPECT_EQ(first.CombinedHash(), second.CombinedHash());
    // Both arrays are sorted by the hash above; the early return leaves them so, and the
    // outputs empty.
    EXPECT_EQ(0u, first.Difference(second, diff));
    EXPECT_TRUE(diff.added.empty());
    EXPECT_TRUE(diff.removed.empty());
}

TEST(HashSortedArrayTests, AssignKeysAndKeyedRecords)
{
    dynamic_array<Hash128> keys(kMemGI);
    keys.push_back(KeyedHash(9, 0));
    keys.push_back(KeyedHash(3, 0));
    GI::HashSet set;
    set.Append(KeyedHash(100, 0));
    // Assigning replaces the old content, so key 100 disappears, and the new keys stay unsorted
    // until needed.
    set.AssignKeys(keys);
    EXPECT_TRUE(set.IsSortDirty());
    EXPECT_EQ((std::vector<Hash128>{KeyedHash(3, 0), KeyedHash(9, 0)}), KeysOf(set));

    GI::HashGuidArray guids;
    GI::HashGuidRecord& record = guids.Append();
    EXPECT_EQ(Hash128(), record.key);
    // The key is filled in after Append() returned the record, so the lookup has to work from the
    // key as it stands now.
    record.key = KeyedHash(7, 7);
    record.guid.a = 42;
    ASSERT_NE(guids.End(), guids.Find(KeyedHash(7, 7)));
    EXPECT_EQ(42u, guids.Find(KeyedHash(7, 7))->guid.a);

    GI::LightRecordArray lights;
    GI::LightRecord& light = lights.Append();
    EXPECT_EQ(0u, light.word16);
    EXPECT_EQ(0u, light.word112);
    EXPECT_EQ(0u, light.word120);
}

TEST(HashSortedArrayTests, SortedHashVectorInsertUniqueAndErase)
{
    GI::SortedHashVector vec;
    // The pair is the index and whether the key was inserted. Adding 2 moves 5 up to index 1,
    // which is what the repeated insert of 5 reports, along with false.
    EXPECT_EQ(std::make_pair((size_t)0, true), vec.InsertUnique(KeyedHash(5, 0)));
    EXPECT_EQ(std::make_pair((size_t)0, true), vec.InsertUnique(KeyedHash(2, 0)));
    EXPECT_EQ(std::make_pair((size_t)2, true), vec.InsertUnique(KeyedHash(9, 0)));
    EXPECT_EQ(std::make_pair((size_t)1, false), vec.InsertUnique(KeyedHash(5, 0)));
    EXPECT_EQ(3u, vec.Size());
    EXPECT_TRUE(vec.Erase(KeyedHash(2, 0)));
    EXPECT_FALSE(vec.Erase(KeyedHash(2, 0)));
    EXPECT_EQ(KeyedHash(5, 0), vec[0]);
    EXPECT_EQ(KeyedHash(9, 0), vec[1]);
    // The storage has to start on a 16-byte boundary.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(vec.begin()) % 16);
}

TEST(HashSortedArrayTests, HashOfIntPairChainsTheTwoInts)
{
    int a = 3, b = -4;
    uint64_t h1 = 0, h2 = 0;
    // The ints are hashed as two chained 4-byte blocks, not one 8-byte block, so swapping them
    // changes the result.
    SpookyHashV2Hash128(&a, 4, &h1, &h2);
    SpookyHashV2Hash128(&b, 4, &h1, &h2);
    EXPECT_EQ(Hash128(h1, h2), GI::HashOfIntPair(3, -4));
    EXPECT_NE(GI::HashOfIntPair(3, -4), GI::HashOfIntPair(-4, 3));
}
