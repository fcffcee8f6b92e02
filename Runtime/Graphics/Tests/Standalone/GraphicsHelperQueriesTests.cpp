// Small graphics queries without a device: the global-illumination settings' realtime questions
// (no script pipeline loaded, so every bake type counts as supported) and the rounding of float
// rectangles to pixel rectangles. Own process: no script class table may exist here.

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"

#include <gtest/gtest.h>

TEST(GISettingsQueries, RealtimeEnvironmentLightingNeedsRealtimeLightmapsAndModeZeroOrNoBakedLightmaps)
{
    ASSERT_EQ(nullptr, PeekCoreScriptingClasses());
    const GISettings defaults;
    EXPECT_EQ(1.0f, defaults.m_BounceScale);
    EXPECT_EQ(1.0f, defaults.m_IndirectOutputScale);
    EXPECT_EQ(1.0f, defaults.m_AlbedoBoost);
    EXPECT_EQ(1.0f, defaults.m_TemporalCoherenceThreshold);
    EXPECT_EQ(0u, defaults.m_EnvironmentLightingMode);
    EXPECT_TRUE(defaults.m_EnableBakedLightmaps);
    EXPECT_TRUE(defaults.m_EnableRealtimeLightmaps);

    struct Case
    {
        bool realtime, baked;
        unsigned mode;
        bool realtimeEnabled, environmentUsed;
    };
    const Case cases[] = {
        {true, true, 0, true, true},
        {true, true, 1, true, false},  // baked lightmaps light the environment
        {true, false, 1, true, true},  // nothing baked to take it from
        {false, false, 0, false, false},
        {false, true, 0, false, false},
    };
    for (const Case& c : cases)
    {
        GISettings s;
        s.m_EnableRealtimeLightmaps = c.realtime;
        s.m_EnableBakedLightmaps = c.baked;
        s.m_EnvironmentLightingMode = c.mode;
        EXPECT_EQ(c.realtimeEnabled, s.IsRealtimeLightmapsEnabled()) << c.realtime << c.baked << c.mode;
        EXPECT_EQ(c.environmentUsed, s.IsRealtimeEnvironmentLightingUsed()) << c.realtime << c.baked << c.mode;
    }
}

TEST(RectfToRectInt, RoundsTheOriginAndTheFarEdgesToNearest)
{
    struct Case
    {
        Rectf in;
        RectInt out;
    };
    const Case cases[] = {
        {Rectf(0.0f, 0.0f, 10.0f, 20.0f), RectInt{0, 0, 10, 20}},
        {Rectf(0.4f, 0.6f, 10.2f, 9.7f), RectInt{0, 1, 11, 9}},   // far edges 10.6 -> 11, 10.3 -> 10
        {Rectf(0.5f, 1.5f, 1.0f, 1.0f), RectInt{1, 2, 1, 1}},     // halves round up
        {Rectf(-1.6f, -0.4f, 3.2f, 0.8f), RectInt{-2, 0, 4, 0}},  // far edges 1.6 -> 2, 0.4 -> 0
        {Rectf(320.25f, 0.0f, 320.5f, 480.0f), RectInt{320, 0, 321, 480}},
    };
    for (const Case& c : cases)
    {
        const RectInt got = RectfToRectInt(c.in);
        EXPECT_EQ(c.out.x, got.x) << c.in.x << "," << c.in.y << " " << c.in.width << "x" << c.in.height;
        EXPECT_EQ(c.out.y, got.y) << c.in.x << "," << c.in.y;
        EXPECT_EQ(c.out.width, got.width) << c.in.x << "," << c.in.y;
        EXPECT_EQ(c.out.height, got.height) << c.in.x << "," << c.in.y;
    }
    // Neighbouring rectangles share their edge: no gap, no overlap.
    const RectInt left = RectfToRectInt(Rectf(0.0f, 0.0f, 33.3f, 10.0f));
    const RectInt right = RectfToRectInt(Rectf(33.3f, 0.0f, 33.3f, 10.0f));
    EXPECT_EQ(left.x + left.width, right.x);
}
