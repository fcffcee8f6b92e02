/*
 * Checks the hash containers from single hash values up to the memory a large table takes, mostly
 * with int keys. A key's hash, with its two lowest bits cleared, picks a home bucket, and
 * colliding keys move on from there in growing steps. Bucket indexes and free counts are worked
 * out by hand from the hash and the two-thirds limit, then compared with what the map reports, so
 * a change to the hash, the probe steps or the growth rule breaks fixed numbers here. Tests build
 * their own maps and share only the counter of live values.
 */
#include "Runtime/Containers/HashMap.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{
    // Hash values computed independently from the published algorithms.
    TEST(HashMap, HashFunctionsGiveTheReferenceValues)
    {
        IntHashFunctor intHash;
        EXPECT_EQ(0x6B4ED927u, intHash(0));
        EXPECT_EQ(0xB48681B6u, intHash(1));
        EXPECT_EQ(0x8A5E3B9Bu, intHash(-12));
        EXPECT_EQ(0xB6523C53u, intHash(12345));

        PointerHashFunctor pointerHash;
        EXPECT_EQ(0x7FDB5000u, pointerHash((const void*)0x1000));
        EXPECT_EQ(0x547DCD30u, pointerHash((const void*)0x7F0012345670ull));

        EXPECT_EQ(0xAD82ABBBu, ConstCharPtrFNV1aHash()("Transform"));

        // xxHash32 with the engine seed, below and above the 16-byte stripe.
        EXPECT_EQ(0x761E69B1u, ComputeHashMapXXH32("Transform", 9));
        // The 26 letters make one full 16-byte stripe and leave 10 bytes for the tail, so both
        // loops of the algorithm run.
        EXPECT_EQ(0x69A96584u, ComputeHashMapXXH32("abcdefghijklmnopqrstuvwxyz", 26));
        // Equal to the raw 9-byte result above, so the functor must hash the characters alone,
        // without a terminator or the string object's own bytes.
        EXPECT_EQ(0x761E69B1u, StringXXH32Hash()(core::string("Transform")));
    }

    TEST(HashMap, TableWithoutBucketsMissesEveryLookup)
    {
        // A new map reports no buckets at all, so find, contains and erase have to cope before the
        // first insertion has made a table.
        IntHashMap<int> map;
        EXPECT_EQ(0u, map.bucket_count());
        EXPECT_EQ(0u, map.size());
        EXPECT_TRUE(map.begin() == map.end());
        for (int key : {0, 1, -1, 12345, -12})
        {
            EXPECT_TRUE(map.find(key) == map.end()) << key;
            EXPECT_FALSE(map.contains(key)) << key;
        }
        EXPECT_FALSE(map.erase(7));
        // The second argument is what find_value hands back on a miss; -5 cannot be mistaken for a
        // zero-initialised value.
        EXPECT_EQ(-5, map.find_value(3, -5));
    }

    TEST(HashMap, EntryGoesToItsHomeBucketWithTheLowHashBitsCleared)
    {
        IntHashMap<int> map;
        map.insert(1, 10);
        ASSERT_EQ(64u, map.bucket_count());
        auto it = map.find(1);
        ASSERT_TRUE(it != map.end());
        const uint32_t stored = 0xB48681B6u & ~3u;
        EXPECT_EQ(stored, it->stored_hash());
        // Worked through: 0xB48681B6 becomes 0xB48681B4 once the two low bits are cleared; shifted
        // right by 3 and masked with 63 that gives bucket 54.
        EXPECT_EQ((stored >> 3) & 63u, map.bucket_index(it));
        EXPECT_EQ(10, it->value);
    }

    // Keys whose home bucket in a 64-bucket table is the same.
    std::vector<int> FindCollidingKeys(size_t count)
    {
        std::vector<int> keys;
        // Repeats the map's own index computation for a mask of 63, so the keys collide only while
        // the table has 64 buckets. Key 1000 sets the home bucket and is itself the first key
        // returned.
        const uint32_t home = ((IntHashFunctor()(1000) & ~3u) >> 3) & 63u;
        for (int key = 1000; keys.size() < count; ++key)
            if ((((IntHashFunctor()(key) & ~3u) >> 3) & 63u) == home)
                keys.push_back(key);
        return keys;
    }

    TEST(HashMap, CollisionsProbeTriangularSteps)
    {
        // Four entries stay far below the limit of 42 in a 64-bucket table. Growth would change
        // the mask and scatter the keys.
        const std::vector<int> keys = FindCollidingKeys(4);
        IntHashMap<int> map;
        for (int key : keys)
            map.insert(key, key);
        // The first key went into an empty table, so its bucket is the home bucket. With a home of
        // 60 the others would land in 61, 63 and 2, the last from 66 & 63.
        const size_t home = map.bucket_index(map.find(keys[0]));
        // home, +1, +3, +6 (wrapping).
        EXPECT_EQ((home + 1) & 63, map.bucket_index(map.find(keys[1])));
        EXPECT_EQ((home + 3) & 63, map.bucket_index(map.find(keys[2])));
        EXPECT_EQ((home + 6) & 63, map.bucket_index(map.find(keys[3])));
    }

    TEST(HashMap, InsertingAPresentKeyKeepsTheOldValue)
    {
        IntHashMap<int> map;
        EXPECT_TRUE(map.insert(5, 50).second);
        // The returned iterator points at the entry already there, which is why it shows 50 and
        // not the rejected 99.
        auto result = map.insert(5, 99);
        EXPECT_FALSE(result.second);
        EXPECT_EQ(50, result.first->value);
        EXPECT_EQ(50, map.find(5)->value);
        EXPECT_EQ(1u, map.size());

        map.insert_or_assign(5, 77);
        EXPECT_EQ(77, map.find(5)->value);
        EXPECT_EQ(1u, map.size());
    }

    TEST(HashMap, ErasureMarksTheBucketAndAnInsertionReusesIt)
    {
        const std::vector<int> keys = FindCollidingKeys(3);
        IntHashMap<int> map;
        map.insert(keys[0], 0);
        map.insert(keys[1], 1);
        // Two entries leave 42 - 2 = 40. The count tells how many empty buckets may still be
        // filled, not how many entries are missing.
        const size_t freeBefore = map.free_count();
        const size_t secondBucket = map.bucket_index(map.find(keys[1]));

        EXPECT_TRUE(map.erase(keys[0]));
        EXPECT_EQ(1u, map.size());
        // Erasing gives nothing back to the free count, because the bucket is marked as deleted
        // and not as empty. If it became empty, the search for keys[1] would end there too early.
        EXPECT_EQ(freeBefore, map.free_count());
        // The entry behind the deleted bucket is still found.
        ASSERT_TRUE(map.find(keys[1]) != map.end());
        EXPECT_EQ(secondBucket, map.bucket_index(map.find(keys[1])));

        // A new colliding key takes the deleted home bucket; the free count does not change.
        map.insert(keys[2], 2);
        EXPECT_EQ(freeBefore, map.free_count());
        // keys[1] sits one step after home, so one less is the home bucket. If it sits in bucket
        // 0, the unsigned subtraction wraps and the mask turns the result into 63.
        EXPECT_EQ((map.bucket_index(map.find(keys[1])) - 1) & 63u, map.bucket_index(map.find(keys[2])));
    }

    TEST(HashMap, GrowsByDoublingWhenTwoThirdsAreUsed)
    {
        IntHashMap<int> map;
        // 42 is floor(2 * 64 / 3), so these insertions use up the free count exactly and the next
        // one has to make room.
        for (int i = 0; i < 42; ++i)
            map.insert(i, i);
        EXPECT_EQ(64u, map.bucket_count());
        EXPECT_EQ(0u, map.free_count());

        map.insert(42, 42);
        EXPECT_EQ(128u, map.bucket_count());
        // floor(2 * 128 / 3) - 42 live before the insertion, minus the one filled.
        EXPECT_EQ(85u - 42u - 1u, map.free_count());
        for (int i = 0; i <= 42; ++i)
            EXPECT_EQ(i, map.find_value(i, -1)) << i;
    }

    TEST(HashMap, RebuildsAtTheSameSizeWhenFewEntriesAreLive)
    {
        IntHashMap<int> map;
        for (int i = 0; i < 10; ++i)
            map.insert(i, i);
        int next = 1000;
        // A round takes at most one empty bucket and leaves a deleted mark in its place. Keys that
        // land on an earlier mark take none, so more than the initial 42 - 10 = 32 rounds may be
        // needed.
        while (map.free_count() > 0)
        {
            map.insert(next, next);
            map.erase(next);
            ++next;
        }
        EXPECT_EQ(64u, map.bucket_count());
        EXPECT_EQ(10u, map.size());

        // No free bucket is left although just 10 entries are live. The rebuild drops the deleted
        // marks and keeps 64 buckets, which leaves 42 - 10 - 1 = 31 free.
        map.insert(next, next);
        EXPECT_EQ(64u, map.bucket_count());
        EXPECT_EQ(11u, map.size());
        EXPECT_EQ(42u - 10u - 1u, map.free_count());
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(i, map.find_value(i, -1));
    }

    TEST(HashMap, RandomOperationsAgreeWithAReferenceMap)
    {
        std::mt19937 random(12345);
        // Only 601 different keys over 20000 steps, so repeated insertions, erasures of present
        // keys and reuse of deleted buckets all come up often.
        std::uniform_int_distribution<int> keys(-300, 300);
        IntHashMap<int> map;
        std::unordered_map<int, int> reference;
        for (int step = 0; step < 20000; ++step)
        {
            const int key = keys(random);
            switch (random() % 3)
            {
                case 0:
                {
                    const bool inserted = map.insert(key, step).second;
                    EXPECT_EQ(reference.emplace(key, step).second, inserted);
                    break;
                }
                case 1:
                    EXPECT_EQ(reference.erase(key) == 1, map.erase(key));
                    break;
                default:
                {
                    auto found = reference.find(key);
                    // Stored values are step numbers and never negative, so -1 stands for a
                    // missing key without doubt.
                    EXPECT_EQ(found != reference.end() ? found->second : -1, map.find_value(key, -1));
                    break;
                }
            }
            ASSERT_EQ(reference.size(), map.size());
        }
        // Counting the visits matters as well: the loop alone would not notice an entry that
        // iteration leaves out.
        size_t visited = 0;
        for (auto& bucket : map)
        {
            ++visited;
            EXPECT_EQ(reference.at(bucket.key), bucket.value);
        }
        EXPECT_EQ(reference.size(), visited);
    }

    // Counts the live instances. The move constructor counts too, since a moved-from object is
    // still destroyed later; assignment creates nothing and leaves the count alone.
    struct Counted
    {
        static int s_Live;
        int value;
        Counted(int v = 0) : value(v) { ++s_Live; }
        Counted(const Counted& other) : value(other.value) { ++s_Live; }
        Counted(Counted&& other) noexcept : value(other.value) { ++s_Live; }
        Counted& operator=(const Counted& other) = default;
        ~Counted() { --s_Live; }
    };
    int Counted::s_Live = 0;

    TEST(HashMap, ValuesAreDestroyedOnEraseRebuildAndDestruction)
    {
        {
            IntHashMap<Counted> map;
            // 200 insertions pass the limits of 42, 85 and 170, so entries are moved to larger
            // tables several times. A value left undestroyed in an old table would push the count
            // above 200.
            for (int i = 0; i < 200; ++i)
                map.insert(i, Counted(i));
            EXPECT_EQ(200, Counted::s_Live);
            for (int i = 0; i < 100; ++i)
                map.erase(i);
            EXPECT_EQ(100, Counted::s_Live);
            map.clear();
            EXPECT_EQ(0, Counted::s_Live);
            // The subscript creates the missing entry with a default value before 9 is assigned,
            // hence one live instance.
            map[3].value = 9;
            EXPECT_EQ(1, Counted::s_Live);
        }
        EXPECT_EQ(0, Counted::s_Live);
    }

    TEST(HashMap, StringKeysOwnTheirCharacters)
    {
        StringHashMap<int> map;
        {
            // The key object dies at the end of this block, so the lookup below succeeds only if
            // the map holds its own characters.
            core::string longKey("a key well beyond the fifteen inline characters");
            map.insert(longKey, 1);
        }
        map.insert(core::string("short"), 2);
        EXPECT_EQ(1, map.find_value(core::string("a key well beyond the fifteen inline characters"), -1));
        EXPECT_EQ(2, map.find_value(core::string("short"), -1));
        EXPECT_EQ(-1, map.find_value(core::string("Short"), -1));

        StringHashSet set;
        EXPECT_TRUE(set.insert(core::string("analytics")).second);
        EXPECT_FALSE(set.insert(core::string("analytics")).second);
        EXPECT_TRUE(set.contains(core::string("analytics")));
        EXPECT_TRUE(set.erase(core::string("analytics")));
        EXPECT_FALSE(set.contains(core::string("analytics")));
    }

    TEST(HashMap, CopiesAreIndependentAndMovesEmptyTheSource)
    {
        IntHashMap<int> map;
        for (int i = 0; i < 50; ++i)
            map.insert(i * 7, i);
        IntHashMap<int> copy(map);
        // Erasing from the original after the copy shows that the two share no buckets: the copy
        // still finds key 0 with value 0.
        map.erase(0);
        EXPECT_EQ(50u, copy.size());
        EXPECT_EQ(0, copy.find_value(0, -1));
        EXPECT_EQ(49u, map.size());

        IntHashMap<int> moved(std::move(copy));
        EXPECT_EQ(50u, moved.size());
        EXPECT_EQ(0u, copy.size());
        EXPECT_TRUE(copy.find(7) == copy.end());
        // A moved-from map has to stay usable, and so must be able to build a new table.
        copy.insert(1, 1);
        EXPECT_EQ(1, copy.find_value(1, -1));
    }

    // Two int32_t members leave no padding, so the 8 bytes that get hashed are all set by the
    // initialiser. Padding bytes would bring undefined content into the hash.
    struct PlainKey
    {
        int32_t a;
        int32_t b;
    };

    TEST(HashMap, PlainKeysCompareByBytes)
    {
        PlainKeyHashMap<PlainKey, int> map;
        map.insert(PlainKey{1, 2}, 12);
        map.insert(PlainKey{2, 1}, 21);
        EXPECT_EQ(12, map.find_value(PlainKey{1, 2}, 0));
        EXPECT_EQ(21, map.find_value(PlainKey{2, 1}, 0));
        EXPECT_EQ(0, map.find_value(PlainKey{1, 1}, 0));
        const PlainKey key{1, 2};
        EXPECT_EQ(ComputeHashMapXXH32(&key, sizeof(key)) & ~3u, map.find(key)->stored_hash());
    }

    // Pages of [begin, begin + bytes) the system holds in memory.
    size_t ResidentPages(const void* begin, size_t bytes)
    {
        const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
        // mincore accepts only page-aligned addresses, so the start is rounded down; the mask
        // relies on the page size being a power of two.
        const uintptr_t first = (uintptr_t)begin & ~(page - 1);
        // Rounds up to whole pages. With 4096-byte pages, 4096 bytes from 0x1010 reach to 0x2010,
        // and (4112 + 4095) / 4096 gives 2 pages.
        const size_t count = ((uintptr_t)begin + bytes - first + page - 1) / page;
        std::vector<unsigned char> vec(count);
        // A failure returns the largest size_t, which makes the caller's upper bound fail instead
        // of passing unnoticed.
        if (mincore((void*)first, count * page, vec.data()) != 0)
            return (size_t)-1;
        size_t resident = 0;
        for (unsigned char v : vec)
            resident += v & 1;
        return resident;
    }

    // The instance-id map's starting size: 4 MiB of buckets, of which only the pages that entries
    // land on are written; every other bucket still reads as empty.
    TEST(HashMap, ALargeTableTakesOnlyThePagesItsEntriesLandOn)
    {
        IntHashMap<int> map(kMemBaseObject);
        map.reserve_buckets(262144);
        ASSERT_EQ(262144u, map.bucket_count());
        for (int id = 2; id <= 40; id += 2)
            map.insert(id, id * 3);
        const auto any = map.find(2);
        // Steps back from a live entry to the first bucket. The pages are measured before the walk
        // below, because reading the buckets can itself bring pages into memory.
        const auto* buckets = &*any - map.bucket_index(any);
        const size_t bytes = map.bucket_count() * sizeof(*buckets);
        // 20 entries, at most two pages each with the block's first page; 1024 pages in all.
        EXPECT_LE(ResidentPages(buckets, bytes), 42u);

        size_t seen = 0;
        for (auto it = map.begin(); it != map.end(); ++it)
        {
            EXPECT_EQ(it->key * 3, it->value);
            ++seen;
        }
        EXPECT_EQ(20u, seen);
        EXPECT_FALSE(map.contains(1));
        EXPECT_TRUE(map.erase(4));
        EXPECT_FALSE(map.contains(4));
        EXPECT_EQ(18, map.find_value(6, 0));
    }

    TEST(HashMap, TheTableUsesItsLabel)
    {
        IntHashMap<int> map(kMemBaseObject);
        EXPECT_EQ(kMemBaseObject, map.get_memory_label());
        map.reserve_buckets(1000);
        // The request is rounded up to a power of two, and floor(2 * 1024 / 3) gives the 682 free
        // buckets.
        EXPECT_EQ(1024u, map.bucket_count());
        EXPECT_EQ(682u, map.free_count());
    }
}
