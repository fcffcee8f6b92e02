// Packed bit vectors: least-significant-bit-first streams against hand-computed bytes, float
// quantisation and bit-size rules, rotations, refused inconsistent vectors, and their records.

#include "Runtime/Graphics/Mesh/CompressedAnimationCurve.h"
#include "Runtime/Graphics/Mesh/PackedBitVector.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // Packs known values, compares the public fields and raw bytes with worked results, then
    // unpacks and checks what comes back. The refusal cases set count, width and data by hand so
    // that these disagree, and a LogCapture counts the errors this raises. The curve tests use the
    // vectors together: key times go into an integer vector and slopes into a float vector, and
    // decompression has to rebuild the keys from them. Two small helpers expose the stored bytes
    // as a comparable vector and as 32-bit words.
    std::vector<uint8_t> DataOf(const dynamic_array<uint8_t>& d) { return std::vector<uint8_t>(d.begin(), d.end()); }

    // Assembles the word byte by byte, lowest first, so the result does not depend on the host's
    // byte order. The caller must ensure that index * 4 + 3 lies inside the data.
    uint32_t Word(const dynamic_array<uint8_t>& d, size_t index)
    {
        return uint32_t(d[index * 4]) | uint32_t(d[index * 4 + 1]) << 8 | uint32_t(d[index * 4 + 2]) << 16 | uint32_t(d[index * 4 + 3]) << 24;
    }
}

TEST(PackedBitVector, IntegersAreStoredLeastSignificantBitFirst)
{
    struct Case { std::vector<uint32_t> values; int bits; std::vector<uint8_t> bytes; };
    // The width is the smallest that holds the largest value, so the 1 stored beside 5 also takes
    // three bits. Unused high bits of the last byte are zero.
    const Case cases[] = {
        { { 1, 2, 3 }, 2, { 0x39 } },                 // 01 | 10 << 2 | 11 << 4
        { { 5, 1 }, 3, { 0x0D } },                    // 101 | 001 << 3
        { { 0x1FF, 0 }, 9, { 0xFF, 0x01, 0x00 } },    // 18 bits in 3 bytes
        { { 0, 0, 0 }, 0, {} },
        { { 0xFFFFFFFFu }, 32, { 0xFF, 0xFF, 0xFF, 0xFF } },
    };
    for (const Case& c : cases)
    {
        PackedBitVectorInt v;
        v.PackInts(c.values.data(), uint32_t(c.values.size()));
        EXPECT_EQ(c.bits, v.m_BitSize);
        EXPECT_EQ(c.bytes, DataOf(v.m_Data));
        // The filler matters for the all-zero case: at width 0 there is no data to read, so
        // UnpackInts must itself write zeros over the 77s.
        std::vector<uint32_t> back(c.values.size(), 77);
        ASSERT_TRUE(v.UnpackInts(back.data()));
        EXPECT_EQ(c.values, back);
    }
    const uint16_t shorts[3] = { 40000, 1, 65535 };
    PackedBitVectorInt v;
    v.PackInts(shorts, 3);
    // 40000 has its top bit set, so sign extension while packing would push the width beyond 16.
    EXPECT_EQ(16, v.m_BitSize);
    uint16_t back[3];
    ASSERT_TRUE(v.UnpackInts(back));
    EXPECT_EQ(40000, back[0]);
    EXPECT_EQ(65535, back[2]);
}

TEST(PackedBitVector, FloatsQuantiseOverTheirRange)
{
    const float values[3] = { 1.0f, 2.0f, 3.0f };
    PackedBitVectorFloat v;
    // After the values come floats per chunk, bytes between chunks, chunk count, requested bits
    // and whether the range may widen them. Two bits give steps 0 to 3, so 2.0 lands on 0.5 x 3 =
    // 1.5 and is rounded up to 2. The byte is then 2 << 2 | 3 << 4 = 0x38.
    v.PackFloats(values, 1, 4, 3, 2, false);
    EXPECT_EQ(1.0f, v.m_Start);
    EXPECT_EQ(2.0f, v.m_Range);
    EXPECT_EQ(std::vector<uint8_t>({ 0x38 }), DataOf(v.m_Data)); // q = 0, 2, 3
    float out[3];
    // The last two arguments are the first item and the chunk count; -1 unpacks everything that is
    // stored.
    ASSERT_TRUE(v.UnpackFloats(out, 1, 4, 0, -1));
    EXPECT_EQ(1.0f, out[0]);
    EXPECT_FLOAT_EQ(float(1.0 + 2.0 / 3.0 * 2.0), out[1]);
    EXPECT_FLOAT_EQ(3.0f, out[2]); // the maximum encodes to maxQ

    // Texture coordinates spanning 0 to 3.5 at 16 bits grow by ceil(log2 3.5) = 2 bits.
    const float uvs[4] = { 0.0f, 3.5f, 1.0f, 2.0f };
    v.PackFloats(uvs, 2, 8, 2, 16, true);
    EXPECT_EQ(18, v.m_BitSize);
    // Four values of 18 bits make 72 bits, exactly 9 bytes.
    EXPECT_EQ(9u, v.m_Data.size());
    // Positions are not adjusted: 100 units keep 20 bits.
    const float positions[2] = { -50.0f, 50.0f };
    v.PackFloats(positions, 1, 4, 2, 20, false);
    EXPECT_EQ(20, v.m_BitSize);
    // A request above 24 bits is cut to 24, the widest a float item may be.
    v.PackFloats(positions, 1, 4, 2, 30, false);
    EXPECT_EQ(24, v.m_BitSize);

    // Equal values need no bits; every decoded value is the start.
    const float same[3] = { 4.25f, 4.25f, 4.25f };
    v.PackFloats(same, 1, 4, 3, 10, true);
    EXPECT_EQ(0, v.m_BitSize);
    EXPECT_TRUE(v.m_Data.empty());
    ASSERT_TRUE(v.UnpackFloats(out, 1, 4, 0, 3));
    EXPECT_EQ(4.25f, out[2]);
}

TEST(PackedBitVector, StridedChunksAndFirstItem)
{
    // Two floats per 12-byte record; the third float of each record is not packed.
    const float records[9] = { 0, 1, 99, 2, 3, 99, 4, 5, 99 };
    PackedBitVectorFloat v;
    v.PackFloats(records, 2, 12, 3, 24, false);
    EXPECT_EQ(6u, v.m_NumItems);
    // The range shows that the stride was respected: had a 99 been read, it would be 99 instead of
    // 5.
    EXPECT_EQ(5.0f, v.m_Range);
    float out[4] = {};
    // Starts at item 2, so the two chunks receive 2, 3 and 4, 5. The output stride of 8 is
    // independent of the 12 used for packing.
    ASSERT_TRUE(v.UnpackFloats(out, 2, 8, 2, 2));
    EXPECT_NEAR(2.0f, out[0], 1e-5f);
    EXPECT_NEAR(5.0f, out[3], 1e-5f);
}

TEST(PackedBitVector, InconsistentVectorsAreRefused)
{
    LogCapture log;
    // Five items of 8 bits need 5 bytes, one more than is present. The untouched 7 shows that the
    // size is checked before anything is written.
    PackedBitVectorInt tooShort;
    tooShort.m_NumItems = 5;
    tooShort.m_BitSize = 8;
    tooShort.m_Data.resize_initialized(4, 0);
    uint32_t out[5] = { 7, 7, 7, 7, 7 };
    EXPECT_FALSE(tooShort.UnpackInts(out));
    EXPECT_EQ(7u, out[0]);

    // The 64 bits of data would cover one 40-bit item, so only the width, more than a uint32_t
    // holds, can cause the refusal.
    PackedBitVectorInt wide;
    wide.m_NumItems = 1;
    wide.m_BitSize = 40;
    wide.m_Data.resize_initialized(8, 0xFF);
    EXPECT_FALSE(wide.UnpackInts(out));

    // Two items of 25 bits fit in 8 bytes, which leaves the 24-bit limit for floats as the reason.
    PackedBitVectorFloat floats;
    floats.m_NumItems = 2;
    floats.m_BitSize = 25;
    floats.m_Data.resize_initialized(8, 0);
    float f[2];
    EXPECT_FALSE(floats.UnpackFloats(f, 1, 4, 0, -1));
    // The vector itself is now consistent; the request is not, since first item 1 plus 2 chunks
    // ends at item 3 of 2.
    floats.m_BitSize = 8;
    EXPECT_FALSE(floats.UnpackFloats(f, 1, 4, 1, 2)); // asks past the items

    PackedBitVectorRotation rotations;
    // Each rotation takes one 32-bit word, so three need 12 bytes.
    rotations.m_NumItems = 3;
    rotations.m_Data.resize_initialized(8, 0);
    Quaternionf q[3];
    EXPECT_FALSE(rotations.Unpack(q));
    // One error for each refused call above: two integer, two float and one rotation.
    log.Expect(kLogTypeError, "Corrupt packed bit vector").Times(5);
}

TEST(PackedBitVector, RotationSelectorsAndComponentWidths)
{
    const Quaternionf quats[3] = { Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, -1), Quaternionf(0.7071f, 0, 0, 0.7071f) };
    PackedBitVectorRotation v;
    v.Pack(quats, 3);
    ASSERT_EQ(12u, v.m_Data.size());
    // Identity: selector 3, x in 9 bits (255 = 511 x 0.5 truncated), y and z in 10 bits (511).
    EXPECT_EQ(3u | (255u << 3) | (511u << 12) | (511u << 22), Word(v.m_Data, 0));
    // The low two bits name the component left out, here 3 for w, and bit 2 records that it was
    // negative: 3 | 4 = 7.
    EXPECT_EQ(7u, Word(v.m_Data, 1) & 7u);
    // A tie between |x| and |w| leaves out x; y then takes 9 bits: 255 at bit 3, z 511 at bit 12,
    // w = 1023 x 0.85355 truncated = 873 at bit 22.
    EXPECT_EQ(0u | (255u << 3) | (511u << 12) | (873u << 22), Word(v.m_Data, 2));
    Quaternionf back[3];
    ASSERT_TRUE(v.Unpack(back));
    EXPECT_NEAR(-1.0f, back[1].w, 1e-3f);
    // Nine bits over -1 to 1 give steps of 2 / 511, about 0.0039, hence this tolerance. Zero falls
    // between two steps and does not decode exactly.
    EXPECT_NEAR(0.0f, back[1].x, 4e-3f);
    // x was the component left out here, so it has to be recovered from the other three by unit
    // length.
    EXPECT_NEAR(0.7071f, back[2].x, 4e-3f);
    EXPECT_NEAR(0.7071f, back[2].w, 4e-3f);
}

TEST(CompressedAnimationCurve, TimesValuesAndSlopesRoundTrip)
{
    QuaternionCurve curve;
    curve.path = "Root/Arm";
    const float times[3] = { 0.0f, 0.5f, 1.25f };
    for (int i = 0; i < 3; ++i)
    {
        KeyframeTpl<Quaternionf> key(times[i], Quaternionf(0, 0, 0, 1));
        key.inSlope = key.outSlope = Quaternionf(0.1f * i, 0, 0, 0);
        curve.curve.AddKey(key);
    }
    curve.curve.SetPreInfinity(1);
    curve.curve.SetPostInfinity(2);
    CompressedAnimationCurve compressed;
    compressed.CompressRotationCurve(curve);
    uint32_t differences[3];
    ASSERT_TRUE(compressed.m_Times.UnpackInts(differences));
    // Times are kept as hundredths of a second, each as the distance from the previous key: 1.25 -
    // 0.5 becomes 75.
    EXPECT_EQ(0u, differences[0]);
    EXPECT_EQ(50u, differences[1]);
    EXPECT_EQ(75u, differences[2]);
    EXPECT_EQ(12u, compressed.m_Slopes.m_NumItems); // equal in and out slopes: 4N values
    EXPECT_EQ(6, compressed.m_Slopes.m_BitSize);

    QuaternionCurve back;
    ASSERT_TRUE(compressed.DecompressRotationCurve(back));
    ASSERT_EQ(3, back.curve.GetKeyCount());
    EXPECT_FLOAT_EQ(1.25f, back.curve.GetKey(2).time);
    EXPECT_NEAR(0.2f, back.curve.GetKey(2).inSlope.x, 0.01f);
    EXPECT_EQ(back.curve.GetKey(2).inSlope.x, back.curve.GetKey(2).outSlope.x);
    // The record has no field for weights, so decompression has to fill in one third.
    EXPECT_FLOAT_EQ(1.0f / 3.0f, back.curve.GetKey(1).outWeight.z);
    EXPECT_EQ(1, back.curve.GetPreInfinity());
    EXPECT_EQ(2, back.curve.GetPostInfinity());
    EXPECT_EQ("Root/Arm", back.path);

    // One key with differing slopes stores 8N values; negative times are shifted to start at 0.
    QuaternionCurve shifted;
    // Shifting by 0.5 moves the second key to 0.504, which is 50.4 hundredths and is stored as 50.
    // That is why 0.5 comes back below.
    KeyframeTpl<Quaternionf> a(-0.5f, Quaternionf(0, 0, 0, 1));
    KeyframeTpl<Quaternionf> b(0.004f, Quaternionf(0, 0, 0, 1));
    b.outSlope = Quaternionf(1, 0, 0, 0);
    shifted.curve.AddKey(a);
    shifted.curve.AddKey(b);
    compressed.CompressRotationCurve(shifted);
    // In and out slopes are stored separately for both keys: 2 x 8 values. The same object is
    // packed again, so the count must replace the earlier 12, not add to it.
    EXPECT_EQ(16u, compressed.m_Slopes.m_NumItems);
    ASSERT_TRUE(compressed.DecompressRotationCurve(back));
    EXPECT_EQ(0.0f, back.curve.GetKey(0).time);
    EXPECT_FLOAT_EQ(0.5f, back.curve.GetKey(1).time);
    EXPECT_NEAR(1.0f, back.curve.GetKey(1).outSlope.x, 1e-5f);
    EXPECT_NEAR(0.0f, back.curve.GetKey(1).inSlope.x, 1e-5f);
}

TEST(CompressedAnimationCurve, KeyCountsBeyondTheDataAreRefused)
{
    LogCapture log;
    CompressedAnimationCurve compressed;
    compressed.m_Times.m_NumItems = 1000; // no bytes behind the count
    compressed.m_Times.m_BitSize = 8;
    QuaternionCurve curve;
    curve.path = "kept";
    EXPECT_FALSE(compressed.DecompressRotationCurve(curve));
    // A refused decompression leaves the target curve as it was, with its path and without keys.
    EXPECT_EQ("kept", curve.path);
    EXPECT_EQ(0, curve.curve.GetKeyCount());
    log.Expect(kLogTypeError, "Corrupt packed bit vector");
}

TEST(CompressedAnimationCurve, RecordBytesFollowTheLayout)
{
    CompressedAnimationCurve c;
    c.m_Path = "ab";
    const uint32_t times[2] = { 1, 2 };
    c.m_Times.PackInts(times, 2);
    c.m_PreInfinity = 2;
    c.m_PostInfinity = -1;
    std::vector<uint8_t> bytes = SerializationTests::Write(c);
    using SerializationTests::Bytes;
    // Every part ends on a four-byte boundary, so the single data byte of the times is followed by
    // three zeros before the bit size. An empty vector still writes its counts, which is why the
    // unused values and slopes take up 8 and 20 bytes.
    const std::vector<uint8_t> expected = Bytes({
        2, 0, 0, 0, 'a', 'b', 0, 0,                       // path, aligned
        2, 0, 0, 0, 1, 0, 0, 0, 0x09, 0, 0, 0, 2, 0, 0, 0, // times: items, 1 data byte (1 | 2 << 2), bit size 2
        0, 0, 0, 0, 0, 0, 0, 0,                           // values: no items, no data
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // slopes: items, range, start, data, bit size
        2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF });
    EXPECT_EQ(expected, bytes);
    CompressedAnimationCurve back;
    // The returned size must equal the whole record, 60 bytes, so reading passes over the same
    // padding that writing added.
    EXPECT_EQ(bytes.size(), SerializationTests::ReadBinary(back, bytes));
    EXPECT_EQ(2u, back.m_Times.m_NumItems);
    EXPECT_EQ(2, back.m_Times.m_BitSize);
    EXPECT_EQ(-1, back.m_PostInfinity);
    EXPECT_EQ("ab", back.m_Path);
}
