#include "Runtime/Misc/TreeWind.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Curves whose points tell where they were sampled: point i of curve c is c * 100 + i.
    void FillCurve(float curve[10], int id)
    {
        for (int i = 0; i < 10; ++i)
            curve[i] = static_cast<float>(id * 100 + i);
    }

    TreeWind MakeWind()
    {
        TreeWind wind;
        TreeWindParameters& p = wind.GetParameters();
        p.strengthResponse = 2.0f;
        p.directionResponse = 4.0f;
        p.treeScale = 1.0f;
        p.anchorDistanceScale = 1.0f;
        for (int k = 0; k < 10; ++k)
            for (int i = 0; i < 10; ++i)
                p.oscillatorFrequencies[k][i] = static_cast<float>(k + 1);
        FillCurve(p.globalDistance, 1);
        FillCurve(p.branches[0].distance, 2);
        p.globalHeight = 4.0f;
        p.offsetRate = 1.0f;
        p.leaves[0].twitchSharpness = 0.5f;
        return wind;
    }

    const float kEast[3] = { 1, 0, 0 };
    const float kWest[3] = { -1, 0, 0 };
}

TEST(TreeWind, TransitionsLastAsTheirResponseTimesSay)
{
    TreeWind wind = MakeWind();
    wind.SetLastTime(10.0);
    // The current direction is (1, 0, 0): the same direction starts nothing.
    wind.SetTarget(kEast, 0.4f);
    EXPECT_EQ(0.0, wind.GetDirectionChangeEnd());
    // A strength change of 0.4: 0.4 x response + 0.3 x response.
    EXPECT_EQ(10.0, wind.GetStrengthChangeStart());
    EXPECT_NEAR(10.0 + 0.7 * 2.0, wind.GetStrengthChangeEnd(), 1e-6);
    // The opposite direction takes the whole response time.
    wind.SetTarget(kWest, 0.4f);
    EXPECT_EQ(10.0, wind.GetDirectionChangeStart());
    EXPECT_NEAR(14.0, wind.GetDirectionChangeEnd(), 1e-6);

    wind.Advance(true, 11.4);
    EXPECT_NEAR(0.4f, wind.GetStrength(), 1e-6);
    wind.Advance(true, 14.0);
    EXPECT_NEAR(-1.0f, wind.GetDirection()[0], 1e-6);
    EXPECT_NEAR(-1.0f, wind.GetVector(TreeWind::kWindVector)[0], 1e-6);
    EXPECT_NEAR(0.4f, wind.GetVector(TreeWind::kWindVector)[3], 1e-6);
}

TEST(TreeWind, CurvesAreSampledAtTheEffectiveStrength)
{
    struct Case { float strength; float expectedGlobal; };
    // A = 0: first point; A = 1: last point; A = 0.5: halfway between points 4 and 5.
    const Case cases[] = { { 0.0f, 100.0f }, { 1.0f, 109.0f }, { 0.5f, 104.5f }, { 3.0f, 109.0f } };
    for (const Case& c : cases)
    {
        TreeWind wind = MakeWind();
        wind.SetLastTime(0.0);
        wind.SetTarget(kEast, c.strength);
        wind.Advance(true, 100.0);
        EXPECT_NEAR(c.expectedGlobal, wind.GetVector(TreeWind::kWindGlobal)[1], 1e-4) << c.strength;
        EXPECT_FLOAT_EQ(0.25f, wind.GetVector(TreeWind::kWindGlobal)[2]);
        EXPECT_NEAR(c.expectedGlobal + 100.0f, wind.GetVector(TreeWind::kWindBranch)[1], 1e-4);
    }
}

TEST(TreeWind, FirstAdvanceDoesNotMoveAndLaterOnesIntegrate)
{
    TreeWind wind = MakeWind();
    wind.SetTarget(kEast, 1.0f);
    wind.Advance(true, 50.0);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(0.0f, wind.GetPhase(k));
    EXPECT_EQ(0.0f, wind.GetOffsets()[0]);
    wind.Advance(true, 50.5);
    // Oscillator k runs at k + 1 per second; the offsets integrate direction x strength.
    EXPECT_FLOAT_EQ(0.5f, wind.GetPhase(0));
    EXPECT_FLOAT_EQ(5.0f, wind.GetPhase(9));
    EXPECT_FLOAT_EQ(0.5f, wind.GetVector(TreeWind::kWindGlobal)[0]);
    EXPECT_FLOAT_EQ(0.5f * 1.0f * 1.0f, wind.GetOffsets()[0]);
    // Leaf group 1's twitch speed: 10 x sharpness / frequency of oscillator 5 (6 per second).
    EXPECT_FLOAT_EQ(10.0f * 0.5f / 6.0f, wind.GetVector(TreeWind::kWindLeaf1Twitch)[1]);
    // A frequency of 0 gives a speed of 0, not a division by zero.
    for (int i = 0; i < 10; ++i)
        wind.GetParameters().oscillatorFrequencies[8][i] = 0.0f;
    wind.Advance(true, 51.0);
    EXPECT_EQ(0.0f, wind.GetVector(TreeWind::kWindLeaf2Twitch)[1]);
}

TEST(TreeWind, DisabledUpdateWritesTheCalmTableAndKeepsTheState)
{
    TreeWind wind = MakeWind();
    wind.SetLastTime(0.0);
    wind.SetTarget(kWest, 0.8f);
    wind.Advance(true, 1.0);
    const float strength = wind.GetStrength();
    const float direction = wind.GetDirection()[0];
    wind.Advance(false, 2.0);
    EXPECT_EQ(strength, wind.GetStrength());
    EXPECT_EQ(direction, wind.GetDirection()[0]);
    const float expected[TreeWind::kVectorCount][4] = {
        { 1, 0, 0, 0 }, { 0, 0, 1, 1 }, {}, {}, {}, {}, {}, {}, { 0, 0, 1, 0 }, {}, {}, { 0, 0, 1, 0 }, {}, {}, { 0, 0, 0, 1 } };
    for (int v = 0; v < TreeWind::kVectorCount; ++v)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(expected[v][c], wind.GetVector(v)[c]) << TreeWind::kVectorNames[v] << " " << c;
}

TEST(TreeWind, GustsComeFromTheSharedXorshiftGeneratorAndStayInRange)
{
    TreeWind::ResetRandom();
    EXPECT_FLOAT_EQ(0.5841396450996399f, TreeWind::Random());
    EXPECT_FLOAT_EQ(0.5840824246406555f, TreeWind::Random());
    EXPECT_FLOAT_EQ(0.6736069321632385f, TreeWind::Random());

    TreeWind::ResetRandom();
    TreeWind wind = MakeWind();
    TreeWindParameters& p = wind.GetParameters();
    p.gustFrequency = 100.0f;    // a gust may start at every chance
    p.gustStrengthMin = 0.3f;
    p.gustStrengthMax = 0.6f;
    p.gustDurationMin = 1.0f;
    p.gustDurationMax = 2.0f;
    p.gustRiseScalar = 1.0f;
    p.gustFallScalar = 1.0f;
    wind.SetGustsEnabled(true);
    wind.SetLastTime(0.0);
    wind.SetTarget(kEast, 0.7f);
    float highest = 0.0f;
    for (int frame = 1; frame <= 600; ++frame)
    {
        wind.Advance(true, frame / 30.0);
        ASSERT_GE(wind.GetGust(), 0.0f);
        // The gust target is lowered to 1 - strength, so the wind never exceeds 1.
        ASSERT_LE(wind.GetVector(TreeWind::kWindVector)[3], 1.0f);
        highest = std::max(highest, wind.GetGust());
    }
    EXPECT_GT(highest, 0.05f);
    EXPECT_LE(highest, 0.6f);
    EXPECT_GT(wind.GetGustEnd(), 0.0);
}
