// The receivers' side of a shadow map without a device: the cascade globals, the shadow-fade
// vectors, the shadow keywords and the availability rules, each checked against values the test
// works out from the inputs it chose.

#include "Runtime/Camera/CullingDispatch.h"
#include "Runtime/Camera/Shadows/ShadowReceivers.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
// Looks a built-in up by its shader name, so a missing or renamed one fails the test with that
// name in the message. EXPECT records the failure and lets the caller carry on.
int RecvVectorIndex(const char* name)
{
    int index = -1;
    EXPECT_TRUE(LookupBuiltinVector(name, &index)) << name;
    return index;
}

int RecvMatrixIndex(const char* name)
{
    int index = -1;
    EXPECT_TRUE(LookupBuiltinMatrix(name, &index)) << name;
    return index;
}

// EXPECT_FLOAT_EQ allows a few units in the last place, so the expected values can be computed
// ratios and need not match bit for bit.
void RecvExpectVector(const BuiltinShaderParamValues& values, const char* name, const Vector4f& expected)
{
    const Vector4f& v = values.GetVectorParam(RecvVectorIndex(name));
    EXPECT_FLOAT_EQ(expected.x, v.x) << name;
    EXPECT_FLOAT_EQ(expected.y, v.y) << name;
    EXPECT_FLOAT_EQ(expected.z, v.z) << name;
    EXPECT_FLOAT_EQ(expected.w, v.w) << name;
}

// Every value starts as zero bytes, so an entry the tested function leaves alone still reads 0.
// The check that matrix 0 is not written depends on this.
std::unique_ptr<BuiltinShaderParamValues> RecvZeroValues()
{
    auto values = std::make_unique<BuiltinShaderParamValues>();
    // The cast to void* tells the compiler that overwriting a class object byte by byte is
    // intended.
    std::memset(static_cast<void*>(values.get()), 0, sizeof(BuiltinShaderParamValues));
    return values;
}
} // namespace

TEST(ShadowReceivers, CascadeParamsCarrySplitsSpheresScalesAndTheSingleCascadeKeyword)
{
    // Matrices whose first column has length 2, 4, 8 and 16 (a uniform scale): the cascade
    // scales are the first length over each length.
    Matrix4x4f matrices[4];
    const float scales[4] = {2.0f, 4.0f, 8.0f, 16.0f};
    for (int k = 0; k < 4; ++k)
    {
        matrices[k].SetScale(Vector3f(scales[k], scales[k], scales[k]));
        // Row 0, column 3 lies outside the first column, so the marker does not change the length
        // the scales are worked out from.
        matrices[k].Get(0, 3) = float(k); // tells the matrices apart
    }
    // Five borders bound four cascades: cascade k runs from splits[k] to splits[k + 1], so cascade
    // 1 covers 5 to 12. The near vector takes entries 0 to 3 and the far vector entries 1 to 4.
    const float splits[5] = {0.3f, 5.0f, 12.0f, 25.0f, 40.0f};
    // w is already a squared radius and is expected unchanged in the radii vector: the 9 of the
    // second sphere means a radius of 3.
    const Vector4f spheres[4] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 9), Vector4f(-1, 0, 2, 16), Vector4f(0, 0, 30, 100)};

    struct Case
    {
        int splitCount;
        bool singleCascade;
    };
    // The expected values are the same for 1, 2 and 4 splits: all four cascades are written
    // whatever the count, so the input arrays must be filled to the end. Only the keyword depends
    // on the count.
    for (const Case c : {Case{1, true}, Case{2, false}, Case{4, false}})
    {
        auto values = RecvZeroValues();
        ShaderKeywordSet keywords;
        // The keyword starts in the opposite state, so the call has to turn it on for one split
        // and off for more; leaving it untouched fails either way.
        keywords.Set(kShaderKeywordShadowsSingleCascade, !c.singleCascade);
        SetupCascadeShadowParams(matrices, c.splitCount, splits, spheres, keywords, *values);
        EXPECT_EQ(c.singleCascade, keywords.IsEnabled(kShaderKeywordShadowsSingleCascade)) << c.splitCount << " splits";

        // Matrix 0 is the render loop's: 1 to 3 are written.
        EXPECT_EQ(0.0f, values->GetMatrixParam(RecvMatrixIndex("zolva_WorldToShadow0")).Get(0, 0));
        for (int k = 1; k < 4; ++k)
        {
            const char* names[4] = {"", "zolva_WorldToShadow1", "zolva_WorldToShadow2", "zolva_WorldToShadow3"};
            const Matrix4x4f& m = values->GetMatrixParam(RecvMatrixIndex(names[k]));
            EXPECT_FLOAT_EQ(scales[k], m.Get(0, 0));
            EXPECT_FLOAT_EQ(float(k), m.Get(0, 3));
        }
        RecvExpectVector(*values, "_LightSplitsNear", Vector4f(0.3f, 5.0f, 12.0f, 25.0f));
        RecvExpectVector(*values, "_LightSplitsFar", Vector4f(5.0f, 12.0f, 25.0f, 40.0f));
        RecvExpectVector(*values, "zolva_ShadowSplitSpheres2", spheres[2]);
        RecvExpectVector(*values, "zolva_ShadowSplitSqRadii", Vector4f(4.0f, 9.0f, 16.0f, 100.0f));
        // The small term is added to both lengths, so the first ratio is exactly 1 and the others
        // come to about 0.5, 0.25 and 0.125. It also keeps the divisor above zero for a column of
        // length 0.
        const float l0 = 2.0f + 0.000001f;
        RecvExpectVector(*values, "zolva_ShadowCascadeScales", Vector4f(1.0f, l0 / (4.0f + 0.000001f), l0 / (8.0f + 0.000001f), l0 / (16.0f + 0.000001f)));
    }
}

TEST(ShadowReceivers, LightShadowDataFadesOverTheLastFifthOfTheShadowDistance)
{
    // Strength 0.75, distance 50, camera far 200.
    Vector4f v;
    CalculateLightShadowData(200.0f, v, 0.75f, 50.0f, 0.0f);
    EXPECT_FLOAT_EQ(0.25f, v.x);
    // A fade distance of 0 is a case of its own: y is infinite, although 200 / 50 would give 4,
    // and z = 0 with w = 1 holds the fade term at 1 for every depth.
    EXPECT_TRUE(std::isinf(v.y) && v.y > 0.0f);
    EXPECT_EQ(0.0f, v.z);
    EXPECT_EQ(1.0f, v.w);

    // Fade distance equal to the distance: the fade runs from 40 to 50.
    CalculateLightShadowData(200.0f, v, 0.75f, 50.0f, 50.0f);
    EXPECT_FLOAT_EQ(0.25f, v.x);
    EXPECT_FLOAT_EQ(4.0f, v.y);
    EXPECT_FLOAT_EQ(1.0f / (0.2f * 50.0f), v.z);
    EXPECT_FLOAT_EQ(-4.0f, v.w);
    // The fade term d * z + w is 0 where the fade starts and 1 at the fade distance.
    EXPECT_NEAR(0.0f, 40.0f * v.z + v.w, 1e-5f);
    EXPECT_NEAR(1.0f, 50.0f * v.z + v.w, 1e-5f);

    // A sphere radius of 30 under a distance of 50: the fade runs from 20 to 30.
    CalculateLightShadowData(100.0f, v, 1.0f, 50.0f, 30.0f);
    EXPECT_FLOAT_EQ(0.0f, v.x);
    // y is the camera's far distance over the shadow distance, 100 / 50; over the fade distance it
    // would be 3.33. The previous call cannot tell the two apart, as both distances are 50 there.
    EXPECT_FLOAT_EQ(2.0f, v.y);
    // The width of the fade is a fifth of the shadow distance, 0.2 x 50 = 10, not a fifth of the
    // fade distance, which would start it at 24.
    EXPECT_NEAR(0.0f, 20.0f * v.z + v.w, 1e-5f);
    EXPECT_NEAR(1.0f, 30.0f * v.z + v.w, 1e-5f);
}

TEST(ShadowReceivers, FadeCentreAndDistancesFollowTheShadowSphere)
{
    ShadowCullData data{};
    data.shadowDistance = 60.0f;
    data.shadowCullCenter = Vector3f(1.0f, 2.0f, 3.0f);
    data.shadowCullRadius = 25.0f;
    for (const bool sphere : {true, false})
    {
        data.useSphereCulling = sphere;
        Vector4f v;
        // Starting at -1 keeps an output that was never written from passing for a real distance.
        float distance = -1.0f, fade = -1.0f;
        GetShadowFadeCenterAndType(data, v, distance, fade);
        EXPECT_EQ(1.0f, v.x);
        EXPECT_EQ(2.0f, v.y);
        EXPECT_EQ(3.0f, v.z);
        // The centre is reported in both modes; w tells whether it counts as a sphere, and the
        // fade distance switches with it from the radius, 25, to the shadow distance, 60.
        EXPECT_EQ(sphere ? 1.0f : 0.0f, v.w);
        EXPECT_EQ(60.0f, distance);
        EXPECT_EQ(sphere ? 25.0f : 60.0f, fade);
    }
}

TEST(ShadowReceivers, KeywordsByLightTypeShadowTypeFitScreenSpaceAndSoftness)
{
    enum { kSpot = 0, kDirectional = 1, kPoint = 2 };
    struct Case
    {
        int lightType, shadowType, fit;
        bool screen, softAllowed;
        bool soft, spheres, screenKey, cube, depth;
    };
    // Each row expects exactly one of the screen, cube and depth keywords. Soft needs shadow type
    // 2 and permission together: the first row has only the permission, the third only the type.
    // The split-sphere keyword appears where fit 1 meets the screen-space flag.
    const Case cases[] = {
        {kDirectional, 1, 1, true, true, false, true, true, false, false},
        {kDirectional, 2, 1, true, true, true, true, true, false, false},
        {kDirectional, 2, 0, false, false, false, false, false, false, true},
        {kDirectional, 0, 1, false, true, false, false, false, false, true},
        {kSpot, 2, 1, false, true, true, false, false, false, true},
        {kPoint, 1, 1, false, true, false, false, false, true, false},
        // The screen-space flag wins over the light type.
        {kPoint, 1, 0, true, true, false, false, true, false, false},
    };
    for (const Case& c : cases)
    {
        ShaderKeywordSet keywords;
        // Every shadow keyword on first: each must end up as the rules say.
        for (ShaderKeyword k : {kShaderKeywordShadowsDepth, kShaderKeywordShadowsScreen, kShaderKeywordShadowsCube, kShaderKeywordShadowsSoft,
                                kShaderKeywordShadowsSplitSpheres})
            keywords.Enable(k);
        SetShadowKeywords(keywords, c.lightType, c.shadowType, c.fit, c.screen, c.softAllowed);
        SCOPED_TRACE(testing::Message() << "light " << c.lightType << " shadows " << c.shadowType << " fit " << c.fit << " screen " << c.screen);
        EXPECT_EQ(c.soft, keywords.IsEnabled(kShaderKeywordShadowsSoft));
        EXPECT_EQ(c.spheres, keywords.IsEnabled(kShaderKeywordShadowsSplitSpheres));
        EXPECT_EQ(c.screenKey, keywords.IsEnabled(kShaderKeywordShadowsScreen));
        EXPECT_EQ(c.cube, keywords.IsEnabled(kShaderKeywordShadowsCube));
        EXPECT_EQ(c.depth, keywords.IsEnabled(kShaderKeywordShadowsDepth));
    }

    ShaderKeywordSet keywords;
    for (ShaderKeyword k : {kShaderKeywordShadowsDepth, kShaderKeywordShadowsScreen, kShaderKeywordShadowsCube, kShaderKeywordShadowsSoft,
                            kShaderKeywordShadowsSplitSpheres, kShaderKeywordShadowsSingleCascade, kShaderKeywordShadowsShadowmask})
        keywords.Enable(k);
    ClearShadowKeywords(keywords);
    EXPECT_EQ(1, keywords.Count()) << "all six shadow keywords go, the shadow-mask keyword stays";
    // The count alone would also pass if a wrong keyword were the survivor, so the remaining one
    // is checked by name.
    EXPECT_TRUE(keywords.IsEnabled(kShaderKeywordShadowsShadowmask));
}

TEST(ShadowReceivers, SoftShadowsNeedTheBuildQualityLevelAndADistance)
{
    struct Case
    {
        bool hasShadows, hasSoft;
        int quality;
        float distance;
        bool allowed;
    };
    // Each refused row changes one input of the first, allowed row. NaN is listed because it
    // compares false with everything: a check written as "distance <= 0" would let it through,
    // while "distance > 0" refuses it.
    const Case cases[] = {
        {true, true, 2, 40.0f, true},  {false, true, 2, 40.0f, false}, {true, false, 2, 40.0f, false},
        {true, true, 1, 40.0f, false}, {true, true, 2, 0.0f, false},   {true, true, 2, -5.0f, false},
        {true, true, 2, std::numeric_limits<float>::quiet_NaN(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.allowed, SoftShadowsAllowed(c.hasShadows, c.hasSoft, c.quality, c.distance))
            << c.hasShadows << c.hasSoft << " quality " << c.quality << " distance " << c.distance;
}
