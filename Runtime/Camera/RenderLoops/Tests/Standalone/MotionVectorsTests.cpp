// The object pass's rules without a device: which entries it draws (motion mode, last-position
// data, an own motion-vector pass, matrices moved by more than 1e-5), the order of its draws and
// the size of its draw jobs. Runs in its own process with the other loop tests' layout.

#include "Runtime/Camera/RenderLoops/MotionVectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

namespace
{
uint32_t MotionTestFlags(int mode, bool lastPosition)
{
    return (uint32_t(mode) << 10) | (lastPosition ? (1u << 9) : 0u) | 0x40u;
}

Matrix4x4f MotionTestMoved(float dx)
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.m_Data[12] = dx;
    return m;
}
}

TEST(MotionVectorObjects, AnEntryIsDrawnByItsModeItsDataItsPassOrItsMovement)
{
    const Matrix4x4f still(Matrix4x4f::kIdentity);
    struct Row
    {
        const char* what;
        int mode;
        bool lastPosition, ownPass;
        float moved;
        bool drawn;
    };
    const Row rows[] = {
        {"mode 0 never, even moving with its own pass and data", 0, true, true, 1.0f, false},
        {"static, mode 1, no own pass", 1, false, false, 0.0f, false},
        {"moved within 1e-5 counts as static", 1, false, false, 0.5e-5f, false},
        {"moved by more than 1e-5", 1, false, false, 3e-5f, true},
        {"static with mode 2 (drawn as forced still)", 2, false, false, 0.0f, true},
        {"static with last-position data", 1, true, false, 0.0f, true},
        {"static with its own motion-vector pass", 1, false, true, 0.0f, true},
        {"mode 3 moving", 3, false, false, 1.0f, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.drawn, MotionVectorObjectIsDrawn(MotionTestFlags(r.mode, r.lastPosition), r.ownPass, MotionTestMoved(r.moved), still)) << r.what;

    // Every element takes part, not only the translation.
    for (int i = 0; i < 16; ++i)
    {
        Matrix4x4f m(Matrix4x4f::kIdentity);
        m.m_Data[i] += 1e-3f;
        EXPECT_TRUE(MotionVectorObjectIsDrawn(MotionTestFlags(1, false), false, m, still)) << "element " << i;
    }
    // A matrix that is not a number never compares as static.
    Matrix4x4f nan(Matrix4x4f::kIdentity);
    nan.m_Data[5] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(MotionVectorObjectIsDrawn(MotionTestFlags(1, false), false, nan, still));
}

TEST(MotionVectorObjects, DrawOrderFollowsKeysQueueBucketInstancingDistanceTieBreakAndIndex)
{
    auto entry = [](uint32_t sortingKey, int16_t queue, float distance, uint32_t instancing) {
        RenderObjectData o;
        std::memset(&o, 0, sizeof(o));
        o.sortingKey = sortingKey;
        o.queue = queue;
        o.sortDistance = distance;
        o.instancingKey = instancing;
        return o;
    };
    struct Row
    {
        const char* what;
        RenderObjectData first, second;
        uint16_t tieFirst, tieSecond;
    };
    const Row rows[] = {
        {"sorting key ascending beats everything", entry(1, 3000, 1.0f, 0), entry(2, 1000, 9.0f, 9), 0, 9},
        {"queue ascending", entry(5, 1000, 1.0f, 0), entry(5, 2000, 9.0f, 9), 0, 9},
        // 2.0 and 3.0 share their top 8 bits; 256 does not.
        {"distance bucket ascending", entry(5, 2000, 2.0f, 0), entry(5, 2000, 256.0f, 9), 0, 9},
        {"instancing key descending within a bucket", entry(5, 2000, 2.0f, 7), entry(5, 2000, 3.0f, 3), 0, 9},
        {"distance descending", entry(5, 2000, 3.0f, 3), entry(5, 2000, 2.0f, 3), 0, 9},
        {"tie-break descending", entry(5, 2000, 3.0f, 3), entry(5, 2000, 3.0f, 3), 9, 2},
    };
    for (const Row& r : rows)
    {
        EXPECT_TRUE(MotionVectorObjectLess(r.first, r.second, r.tieFirst, r.tieSecond, 1, 0)) << r.what;
        EXPECT_FALSE(MotionVectorObjectLess(r.second, r.first, r.tieSecond, r.tieFirst, 0, 1)) << r.what;
    }
    // Equal in every key: the entry index decides, so the order is total.
    const RenderObjectData same = entry(5, 2000, 3.0f, 3);
    EXPECT_TRUE(MotionVectorObjectLess(same, same, 4, 4, 1, 2));
    EXPECT_FALSE(MotionVectorObjectLess(same, same, 4, 4, 2, 1));
    EXPECT_FALSE(MotionVectorObjectLess(same, same, 4, 4, 2, 2));
}

TEST(MotionVectorObjects, AJobDrawsAtLeast128Objects)
{
    struct Row
    {
        uint32_t count;
        int workers;
        uint32_t perJob;
    };
    const Row rows[] = {{0, 0, 128}, {10, 4, 128}, {1000, 0, 1001}, {1000, 1, 1001}, {1000, 4, 251}, {1000, 16, 128}, {100000, 7, 14286}};
    for (const Row& r : rows)
        EXPECT_EQ(r.perJob, MotionVectorObjectsPerJob(r.count, r.workers)) << r.count << " objects, " << r.workers << " workers";
}
