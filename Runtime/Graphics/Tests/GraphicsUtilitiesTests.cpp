/*
 * Checks the shared-exponent colour encoder and decoder down to single bits, and the initialiser
 * of a batch-list head. Two helpers split a packed pixel into 9-bit mantissas and the 5-bit
 * exponent above them, so a failed check shows which field went wrong.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Graphics/Format/GraphicsUtilities.h"

namespace
{
// Channel 0 lies in the lowest nine bits. Only 0 to 2 are valid, since channel 3 would read
// exponent bits.
uint32_t Mantissa(uint32_t pixel, int channel) { return (pixel >> (9 * channel)) & 0x1FF; }
uint32_t Exponent(uint32_t pixel) { return pixel >> 27; }
}

TEST(SharedExponentColor, EncodeCases)
{
    const uint32_t zero = EncodeRGB9e5(0, 0, 0);
    EXPECT_EQ(0u, zero);
    // 65408 is 511 * 2^7, the top mantissa at stored exponent 31.
    const uint32_t largest = EncodeRGB9e5(65408.0f, 0, 0);
    EXPECT_EQ(511u, Mantissa(largest, 0));
    EXPECT_EQ(31u, Exponent(largest));
    // Out-of-range values clamp: above the largest, negatives and NaN to 0.
    EXPECT_EQ(largest, EncodeRGB9e5(1e9f, -1.0f, std::numeric_limits<float>::quiet_NaN()));
    const uint32_t ones = EncodeRGB9e5(1, 1, 1);
    EXPECT_EQ(256u, Mantissa(ones, 0));
    EXPECT_EQ(256u, Mantissa(ones, 1));
    EXPECT_EQ(256u, Mantissa(ones, 2));
    EXPECT_EQ(16u, Exponent(ones));
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), DecodeRGB9e5(ones));
    // A maximum that rounds up to 512 moves to the next exponent.
    const uint32_t rounded = EncodeRGB9e5(1.999f, 0.5f, 0);
    // At exponent 16 the scale is 256 and 1.999 * 256 rounds to 512. At 17 it is 128, giving 256
    // and 0.5 * 128 = 64.
    EXPECT_EQ(17u, Exponent(rounded));
    EXPECT_EQ(256u, Mantissa(rounded, 0));
    EXPECT_EQ(64u, Mantissa(rounded, 1));
}

TEST(SharedExponentColor, DecodeScalesByTheExponent)
{
    // Mantissa 3 at stored exponent 0 is 3 * 2^-24.
    EXPECT_EQ(std::ldexp(3.0f, -24), DecodeRGB9e5(3).r);
    // Stored exponent 20 means 2^(20 - 24), hence the division by 16.
    const uint32_t pixel = 100u | (200u << 9) | (300u << 18) | (20u << 27);
    const ColorRGBAf c = DecodeRGB9e5(pixel);
    EXPECT_EQ(100.0f / 16, c.r);
    EXPECT_EQ(200.0f / 16, c.g);
    EXPECT_EQ(300.0f / 16, c.b);
    EXPECT_EQ(1.0f, c.a);
    // Values the format holds exactly survive a round trip.
    for (float v : {0.125f, 3.0f, 1000.0f, 65408.0f})
        EXPECT_EQ(v, DecodeRGB9e5(EncodeRGB9e5(v, v / 2, 0)).r) << v;
}

TEST(TransformBatchHead, TakesTheContextValueAndStartsUnlinkedWithoutIndex)
{
    int contextValue = 0;
    TransformBatchHead other = {};
    // Starts with other values in index and next, so leaving either unset would show.
    TransformBatchHead record = {nullptr, 7, &other};
    InitTransformBatchHead(record, TransformBatchContext{&contextValue});
    EXPECT_EQ(&contextValue, record.batchData);
    EXPECT_EQ(-1, record.index);
    EXPECT_EQ(nullptr, record.next);
}
