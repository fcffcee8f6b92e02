// Strip expansion: degenerate windows skipped, parity by window position, both index widths,
// appending to a list that already holds indices.

#include "Runtime/Graphics/TriangleStripConversion.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Expands index strips into triangle lists and compares them with lists worked out by hand.
    // Expand is the common path: it appends a strip to an empty list, checks the length against
    // CountStripTriangles and returns a plain vector. The tests run it with 16-bit and 32-bit
    // indices, then call the append and the direct conversion themselves.
    template<typename Index>
    std::vector<uint32_t> Expand(std::vector<Index> strip)
    {
        dynamic_array<uint32_t> list(kMemTempAlloc);
        EXPECT_TRUE(AppendStripAsTriangles(strip.data(), strip.size(), list));
        EXPECT_EQ(3 * CountStripTriangles(strip.data(), strip.size()), list.size());
        return std::vector<uint32_t>(list.begin(), list.end());
    }
}

TEST(TriangleStripConversion, ExpandsWithWindowParity)
{
    struct Case { std::vector<uint32_t> strip; std::vector<uint32_t> triangles; };
    // In 0 1 2 2 3 4 the windows at 1 and 2 repeat an index and are skipped, but still count for
    // parity. The window at 3 is odd, so 2 3 4 comes out as 3 2 4. In 7 8 7 the equal indices are
    // not neighbours, and it is skipped too.
    const Case cases[] = {
        { { 0, 1, 2, 3 }, { 0, 1, 2, 2, 1, 3 } },
        { { 0, 1, 2, 2, 3 }, { 0, 1, 2 } },
        { { 0, 1, 2, 2, 3, 4 }, { 0, 1, 2, 3, 2, 4 } },
        { { 0, 1, 2, 3, 3, 4 }, { 0, 1, 2, 2, 1, 3 } },
        { { 5, 6 }, {} },
        { {}, {} },
        { { 7, 8, 7 }, {} },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.triangles, Expand(c.strip));
        std::vector<uint16_t> narrow(c.strip.begin(), c.strip.end());
        EXPECT_EQ(c.triangles, Expand(narrow));
    }
}

TEST(TriangleStripConversion, SixteenBitIndicesWidenUnchanged)
{
    // 65535 is an ordinary index here, not a restart mark.
    std::vector<uint16_t> strip = { 65535, 40000, 1 };
    std::vector<uint32_t> expected = { 65535, 40000, 1 };
    EXPECT_EQ(expected, Expand(strip));
}

TEST(TriangleStripConversion, AppendKeepsExistingEntries)
{
    dynamic_array<uint32_t> list(kMemTempAlloc);
    list.push_back(9);
    list.push_back(8);
    const uint16_t strip[] = { 0, 1, 2, 3 };
    ASSERT_TRUE(AppendStripAsTriangles(strip, 4, list));
    const std::vector<uint32_t> expected = { 9, 8, 0, 1, 2, 2, 1, 3 };
    EXPECT_EQ(expected, std::vector<uint32_t>(list.begin(), list.end()));
    // Four strip indices give at most two triangles, so the caller's array needs six entries.
    uint32_t direct[6] = {};
    ConvertStripToTriangles(strip, 4, direct);
    EXPECT_EQ(2u, direct[3]);
    EXPECT_EQ(1u, direct[4]);
}
