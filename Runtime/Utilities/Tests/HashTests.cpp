/*
 * Pins the output of CRC-32, CityHash64, SpookyHash V2 and SHA-1 to known values, and checks
 * CRC-32 against zlib as well. The input comes from PatternBytes, from a byte stream generated
 * inside the CityHash test, or from short literals. Further tests cover feeding data in pieces:
 * CRC-32 carries a state from begin through update to finish, while SpookyHash and Hash128 pass
 * one result on as the seeds of the next call. A change to PatternBytes or to the generator
 * invalidates the expected numbers that depend on it.
 */
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/SHA1.h"
#include "Runtime/Utilities/SpookyHash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

namespace
{
    // The inputs the reference values were computed over: byte i is (i * 7 + 3) mod 256.
    std::vector<unsigned char> PatternBytes(size_t count)
    {
        std::vector<unsigned char> bytes(count);
        // The cast keeps the low 8 bits: i = 36 gives 255, and i = 37 gives 262, stored as 6.
        for (size_t i = 0; i < count; ++i)
            bytes[i] = (unsigned char)(i * 7 + 3);
        return bytes;
    }
}

TEST(CRC32Test, CheckValueAndEmptyInput)
{
    uint32_t state = CRC32Begin();
    EXPECT_EQ(0xFFFFFFFFu, state);
    state = CRC32Update(state, "123456789", 9);
    // This is the standard check value of CRC-32 for the digits 1 to 9.
    EXPECT_EQ(0xCBF43926u, CRC32Finish(state));
    // The state starts with all bits set and finishing inverts it, so no input at all gives 0.
    EXPECT_EQ(0u, CRC32Finish(CRC32Begin()));
    EXPECT_EQ(0u, ComputeCRC32("", 0));
}

TEST(CRC32Test, SplitUpdatesEqualOneUpdate)
{
    std::vector<unsigned char> data = PatternBytes(1000);
    uint32_t whole = ComputeCRC32(data.data(), data.size());
    // Splits at 0 and 1000 make one of the two updates empty, which must leave the state as it
    // was.
    for (size_t split : { (size_t)0, (size_t)1, (size_t)333, (size_t)999, (size_t)1000 })
    {
        uint32_t state = CRC32Update(CRC32Begin(), data.data(), split);
        state = CRC32Update(state, data.data() + split, data.size() - split);
        EXPECT_EQ(whole, CRC32Finish(state)) << "split at " << split;
    }
}

TEST(CRC32Test, MatchesZlib)
{
    // Stops the test here if the table is missing, since the comparisons below would then fail for
    // that reason alone.
    ASSERT_TRUE(IsCRC32TableBuilt()) << "the static-initialisation node builds the table";
    const z_crc_t* zlibTable = get_crc_table();
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ((uint32_t)zlibTable[i], CRC32Table[i]) << "entry " << i;
    // Both names must refer to one array, so the addresses are compared and not the contents.
    EXPECT_EQ(&CRC32Table[0], &Crc32Table[0]);
    for (size_t length : { (size_t)1, (size_t)7, (size_t)64, (size_t)4097 })
    {
        std::vector<unsigned char> data = PatternBytes(length);
        // zlib starts from 0 and does the inversion at both ends itself, so its result can be
        // compared directly with ComputeCRC32.
        EXPECT_EQ((uint32_t)crc32(0L, data.data(), (uInt)length), ComputeCRC32(data.data(), length)) << length;
    }
}

TEST(CityHash64Test, EmptyInput)
{
    EXPECT_EQ(0x9AE16A3B2F90404FULL, CityHash64("", 0));
}

// The published algorithm's own test data: a byte stream from its generator, test i hashing
// the i bytes at offset i * i. Lengths cover the 0-16, 17-32 and 33-64 paths and the loop.
TEST(CityHash64Test, ReferenceTestData)
{
    static std::vector<char> data;
    // The stream is static and is filled once, so running the test again in the same process
    // reuses it.
    if (data.empty())
    {
        data.resize(1 << 20);
        const uint64_t k0 = 0xc3a5c85c97cb3127ULL;
        uint64_t a = 9, b = 777;
        for (size_t i = 0; i < data.size(); ++i)
        {
            // Each step uses the value just computed before it, and b also takes in i. Reordering
            // these lines would change the stream and with it the expected hashes.
            a += b;
            b += a;
            a = (a ^ (a >> 41)) * k0;
            b = (b ^ (b >> 41)) * k0 + i;
            // Takes bits 37 to 44 of b as the next byte.
            data[i] = (char)(uint8_t)(b >> 37);
        }
    }
    struct Case
    {
        size_t index;
        uint64_t hash;
    };
    const Case cases[] = {
        { 0, 0x9ae16a3b2f90404fULL }, { 1, 0x541150e87f415e96ULL }, { 2, 0x0f3786a4b25827c1ULL },
        { 3, 0xef923a7a1af78eabULL }, { 4, 0x11df592596f41d88ULL }, { 5, 0x831f448bdc5600b3ULL },
        { 8, 0xa0f10149a0e538d6ULL }, { 15, 0x44473e03be306c88ULL }, { 16, 0x03ead5f21d344056ULL },
        { 17, 0x6abbfde37ee03b5bULL }, { 31, 0x55bdb0e71e3edebdULL }, { 32, 0x0782fa1b08b475e7ULL },
        { 33, 0xc5dc19b876d37a80ULL }, { 63, 0x12807833c463737cULL }, { 64, 0xe88419922b87176fULL },
        { 65, 0xd851dd4be2d181f0ULL }, { 128, 0x051bd24c9a581f56ULL }, { 299, 0x1d18acd03b6f628cULL },
    };
    // Test i reads from i * i up to i * i + i - 1, so the inputs do not overlap. The largest, 299,
    // starts at 89401 and ends before 89700, well inside the 1048576 bytes.
    for (const Case& c : cases)
        EXPECT_EQ(c.hash, CityHash64(data.data() + c.index * c.index, c.index)) << "test " << c.index;
}

TEST(SpookyHashTest, ReferenceValuesOfShortAndLongPaths)
{
    struct Case
    {
        size_t length;
        uint64_t hash1;
        uint64_t hash2;
    };
    const Case cases[] = {
        { 0, 0x232706fc6bf50919ULL, 0x8b72ee65b4e851c7ULL },
        { 1, 0x4b87fa4c899cff30ULL, 0x81b68b651a1176a5ULL },
        { 3, 0x5770d2148ccb1962ULL, 0x130bcab08ad82f45ULL },
        { 4, 0xfd22a0b73e207989ULL, 0x2757e5a7749819a1ULL },
        { 8, 0x93fa88e896a3c5fdULL, 0xd5695d769aef7819ULL },
        { 12, 0x55c0306fc907b8e3ULL, 0x88580fb4eec096a4ULL },
        { 15, 0x80ff2557a5f3fce9ULL, 0x9f9124303074ed55ULL },
        { 16, 0x996b234d7cd0c4edULL, 0x8a808f0f205dfad7ULL },
        { 31, 0xb8cc43d889b92e0cULL, 0x833b8c390ccc43c5ULL },
        { 32, 0xe10b9985690e40f4ULL, 0x28554cf193842d36ULL },
        { 33, 0x126b358fac1ab794ULL, 0x7d7471da8cecbd07ULL },
        { 47, 0xc3eb8b9737232ebdULL, 0x0bc3957d311ec26aULL },
        { 63, 0xca1cae9c64df1f4dULL, 0x50085c8ff26e412dULL },
        { 64, 0x5345591ecf7c6e35ULL, 0x9a9760e466b05a95ULL },
        { 95, 0x0a04c3f05543399dULL, 0xbbb50efe8502cfffULL },
        { 96, 0x1f928ec4e1b51a12ULL, 0x5a481a7089a84595ULL },
        { 100, 0x9c6d47f3223495a7ULL, 0x0a9a967ba851da93ULL },
        { 191, 0x5a8b556721e70004ULL, 0xbfbe8ba61a7acb43ULL }, // last length of the short path
        { 192, 0x4bd5231fc1b3b9cfULL, 0xf70d440762d6f476ULL }, // first length of the long path
        { 193, 0x898f9ebe5674b3c2ULL, 0xe9529fbaf0941aa2ULL },
        { 287, 0xef60b12696bcb0ecULL, 0x4b891c4440f99a7cULL },
        { 288, 0x70a2ef669478aefbULL, 0x338f2a05aa705160ULL },
        { 300, 0x5fed2a2acbdfb6a4ULL, 0x11142dfa3d3e2a8cULL },
        { 511, 0x7c19dc57bb373166ULL, 0xa22ea6cb0b336fbbULL },
    };
    std::vector<unsigned char> data = PatternBytes(512);
    for (const Case& c : cases)
    {
        // These hold the seeds on the way in and the hash on the way out, so they must go back to
        // 0 for each length.
        uint64_t h1 = 0, h2 = 0;
        SpookyHashV2Hash128(data.data(), c.length, &h1, &h2);
        EXPECT_EQ(c.hash1, h1) << "length " << c.length;
        EXPECT_EQ(c.hash2, h2) << "length " << c.length;
    }
}

TEST(SpookyHashTest, SeedsAndChaining)
{
    std::vector<unsigned char> data = PatternBytes(512);
    uint64_t a = 1, b = 2;
    // 200 bytes take the long path with seeds 1 and 2; the 50 bytes further down take the short
    // path, so seeding is checked on both.
    SpookyHashV2Hash128(data.data(), 200, &a, &b);
    EXPECT_EQ(0x07c46f2adf330008ULL, a);
    EXPECT_EQ(0x03c6c5d72b4e0212ULL, b);
    uint64_t c = 0x0123456789abcdefULL, d = 0xfedcba9876543210ULL;
    SpookyHashV2Hash128(data.data(), 50, &c, &d);
    EXPECT_EQ(0xe727c9e4b064cb20ULL, c);
    EXPECT_EQ(0x978853bf83aef6b4ULL, d);

    // Hash128 chains field after field through the seeds.
    Hash128 chained;
    chained.Append(data.data(), 10);
    chained.Append(data.data() + 10, 20);
    // x and y are not reset between the two calls: the hash of the first 10 bytes seeds the hash
    // of the next 20.
    uint64_t x = 0, y = 0;
    SpookyHashV2Hash128(data.data(), 10, &x, &y);
    SpookyHashV2Hash128(data.data() + 10, 20, &x, &y);
    EXPECT_EQ(Hash128(x, y), chained);
    // Unlike CRC-32, the place where the data is split affects the result. Code that appends
    // fields must keep their sizes and order to get the same hash again.
    EXPECT_NE(ComputeHash128(data.data(), 30), chained);
    EXPECT_FALSE(Hash128().IsValid());
}

TEST(SHA1Test, PublishedVectorsAsLowerCaseHex)
{
    EXPECT_STREQ("a9993e364706816aba3e25717850c26c9cd0d89d", ComputeSHA1Hex("abc", 3).c_str());
    EXPECT_STREQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", ComputeSHA1Hex("", 0).c_str());
    const char* two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    // 56 characters, the padding byte and the 8-byte length make 65 bytes, one more than a 64-byte
    // block, so this input forces SHA-1 into a second block.
    core::string hex = SHA1ToHexString(two, strlen(two));
    EXPECT_STREQ("84983e441c3bd26ebaae4aa1f95129e5e54670f1", hex.c_str());
    EXPECT_EQ(40u, hex.size());
    // The memory label of the returned string is checked too, so building it under another label
    // fails here.
    EXPECT_EQ(68, hex.get_memory_label().identifier);
}
