// Lights handed to shaders: shader values, ranking terms, lighting modes, the forward lights
// block and its fades, the built-in values and keywords of base, additive and vertex-lit passes,
// spherical harmonics, scissor rectangles and the shadow map cache. Expected values come from the
// formulas written out here.

#include "Runtime/Camera/LightSetup.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // Read through SetupColorSpaceQuery whenever the colour space is asked for: with 1 the shader
    // colour stays linear, with 0 it is put through the sRGB curve. A test that sets 0 has to run
    // Precalc again to see the effect.
    int gSetupColorSpace = 1;
    int SetupColorSpaceQuery() { return gSetupColorSpace; }

    // The name is streamed into the failure, so a misspelled or unregistered parameter shows up by
    // name and not just as a bad index.
    int BuiltinVec(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(LookupBuiltinVector(name, &index)) << name;
        return index;
    }
    int BuiltinMat(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(LookupBuiltinMatrix(name, &index)) << name;
        return index;
    }

    // A tolerance of 0 asks for equal values, since EXPECT_NEAR passes when the difference is at
    // most the tolerance. The tests use 0 where a value is copied or set and a small one where it
    // is computed.
    void ExpectVector4Near(const Vector4f& expected, const Vector4f& actual, float tolerance, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
        EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
        EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
        EXPECT_NEAR(expected.w, actual.w, tolerance) << what;
    }

    // Holds the parts a block is built from: light data in m_Data, the records over them in
    // m_Lights and the byte buffer that receives the blocks. The usual order is MakeData,
    // AddActive for every light, then Build, because a block points at the records.
    class LightSetupTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Set back before each test because ShaderValuesPerLightType leaves it at 0. The query
            // has to be installed before the first MakeData, whose Precalc derives the shader
            // colour.
            gSetupColorSpace = 1;
            SetActiveColorSpaceQuery(&SetupColorSpaceQuery);
            InitBuiltinShaderParamValues(m_Device.GetBuiltinParamValues());
        }
        void TearDown() override
        {
            // The records were set up from the shared data, so they go before the references to
            // that data are given up.
            m_Lights.Clear();
            // m_Data holds the reference each NewSharedObject call returned; this loop is what
            // gives it back.
            for (SharedLightData* d : m_Data)
                d->Release();
            SetActiveColorSpaceQuery(nullptr);
        }

        // A light of the type at position, looking along forward (z of its matrix).
        SharedLightData& MakeData(int type, const Vector3f& position, float range = 10.0f, int renderMode = 0)
        {
            SharedLightData* d = NewSharedObject<SharedLightData>(kMemDefault);
            d->ResetToDefaults();
            d->m_Type = type;
            d->m_Range = range;
            d->m_RenderMode = renderMode;
            // Both matrices are set by hand and must stay inverse to each other. For a pure
            // translation the inverse is the negated position; a test that rotates a light and
            // needs worldToLight has to invert the matrix itself.
            d->lightToWorld.SetTranslate(position);
            d->worldToLight.SetTranslate(-position);
            // Fills shaderInput and effectiveColor from the fields above. A test that later
            // changes the colour, spot angle or matrix must call it again, or the shader values
            // keep the old state.
            d->Precalc();
            m_Data.push_back(d);
            return *d;
        }

        // Appends a record for data to the lights in view.
        int AddActive(SharedLightData& data)
        {
            m_Lights.lights.push_back(ActiveLight());
            m_Lights.lights.back().Setup(data);
            // An index is returned and not a pointer, because it stays right when a later
            // push_back moves the array. Tests take addresses of records only after the last light
            // has been added.
            return (int)m_Lights.lights.size() - 1;
        }

        // A node with every field zero but the lightmap indices and the bounds, so a test sets
        // just the fields it is about.
        RenderNode MakeNode()
        {
            RenderNode node;
            memset(&node, 0, sizeof(node));
            // 0xFFFF is the value for no lightmap. The zero left by the memset is not that value,
            // so both indices have to be written.
            node.m_LightmapIndex = 0xFFFF;
            node.m_LightmapIndexDynamic = 0xFFFF;
            // Centre and half extents: a unit cube around the origin.
            node.m_WorldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
            return node;
        }

        // Builds one block without custom properties; the lists passed in are sorted by falling
        // importance. The returned reference points into m_Buffer, which a later Build may
        // reallocate, so a test finishes with one block before building the next, or keeps
        // m_Offset and looks the block up again.
        const ForwardLightsBlock& Build(const std::vector<LightListEntry>& list, const ForwardLightingSettings& settings, bool removeDropped = false)
        {
            RenderNode node = MakeNode();
            m_Offset = BuildForwardLightsBlock(m_Buffer, list.data(), (int)list.size(), m_Lights, node, nullptr, removeDropped, settings, 0.0f, nullptr);
            return GetForwardLightsBlock(m_Buffer, m_Offset);
        }

        GfxDevice m_Device;
        ActiveLights m_Lights;
        std::vector<SharedLightData*> m_Data;
        GrowableBuffer m_Buffer;
        size_t m_Offset = 0;
    };

    // With flags 0 the object is neither lightmapped nor vertex-lit, so all three destinations of
    // a light are open: pixel, vertex and SH.
    ForwardLightingSettings BlockSettings(int pixelLimit, uint8_t flags = 0, int mode = kLightingModeAmbientOnly)
    {
        ForwardLightingSettings s;
        s.flags = flags;
        s.SetLightingMode(mode);
        s.pixelLightCountLimit = pixelLimit;
        // With no ambient, whatever ends up in the block's SH was put there by lights, and the
        // tests can compare it with a sum of light terms alone.
        s.ambientSH.SetZero();
        return s;
    }
}

// ---- ranking terms ----

TEST(LightTerms, AttenuationCurveAndItsTexture)
{
    // The argument is the squared distance divided by the squared range, so no square root is
    // needed: 0 is at the light, 1 at the end of the range.
    EXPECT_EQ(1.0f, LightAttenuationNormalized(0.0f));
    // 0.64 is 0.8 squared, the last value without the ramp: 1 + 25 * 0.64 = 17.
    EXPECT_FLOAT_EQ(1.0f / 17.0f, LightAttenuationNormalized(0.64f));
    // 0.82 lies halfway between 0.64 and 1, so the ramp contributes exactly one half.
    EXPECT_FLOAT_EQ(1.0f / (1.0f + 25.0f * 0.82f) * 0.5f, LightAttenuationNormalized(0.82f));
    EXPECT_FLOAT_EQ(1.0f / (1.0f + 25.0f * 0.3f), LightAttenuationNormalized(0.3f));
    EXPECT_EQ(0.0f, LightAttenuationNormalized(1.0f));
    EXPECT_EQ(0.0f, LightAttenuationNormalized(4.0f));

    // Around the knee at t = 0.64 (80 % of the range) and the end at t = 1: 1 / (1 + 25 t) before
    // the knee, then that times the linear ramp (1 - (t - 0.64) / 0.36), nothing past the range.
    const struct { float t; bool ramp; } knee[] = {
        {0.6390f, false}, {0.6399f, false}, {0.6401f, true}, {0.6450f, true}, {0.7000f, true}, {0.9990f, true}, {1.0001f, true},
    };
    for (const auto& c : knee)
    {
        const double a = 1.0 / (1.0 + 25.0 * double(c.t));
        // For t = 0.7 the curve gives 1 / 18.5 = 0.05405 and the ramp 1 - 0.06 / 0.36 = 0.8333,
        // together 0.04505. The test for t > 1 comes first, as the ramp would turn negative there.
        const double want = c.t > 1.0f ? 0.0 : c.ramp ? a * (1.0 - (double(c.t) - 0.64) / 0.36) : a;
        EXPECT_NEAR(want, LightAttenuationNormalized(c.t), 2e-7) << "t " << c.t;
    }

    // Four lights at once, squared distances first and squared ranges second. This version has
    // neither ramp nor cut: the third light sits exactly at its range and still gets 1 / 26, where
    // the normalized version returns 0.
    const Vector4f a = LightAttenuation4(Vector4f(0, 1, 4, 9), Vector4f(1, 4, 4, 36));
    EXPECT_FLOAT_EQ(1.0f, a.x);
    EXPECT_FLOAT_EQ(1.0f / (1.0f + 25.0f / 4.0f), a.y);
    EXPECT_FLOAT_EQ(1.0f / 26.0f, a.z);
    EXPECT_FLOAT_EQ(1.0f / (1.0f + 25.0f * 0.25f), a.w);

    // The bias is far larger than the importances used in these tests, so it moves a light to the
    // front or the back of a sorted list. A mode outside the known ones, such as 3, gets no bias.
    EXPECT_EQ(0.0f, GetLightRenderModeBias(0));
    EXPECT_EQ(1000.0f, GetLightRenderModeBias(1));
    EXPECT_EQ(-1000.0f, GetLightRenderModeBias(2));
    EXPECT_EQ(0.0f, GetLightRenderModeBias(3));
}

TEST_F(LightSetupTest, ValidityAndBakeStateTables)
{
    struct Case
    {
        int type;
        float range, angle;
        bool valid;
    };
    // The rows bracket the limits. A spot light needs both a range above 0.0005 and an angle above
    // 0, a point light only a range, with the limit between 1e-9 and 1e-7. Directional and area
    // lights pass even with range and angle 0.
    const Case cases[] = {
        {kLightSpot, 0.0005f, 30, false}, {kLightSpot, 5, 0, false}, {kLightSpot, 5, 30, true}, {kLightPoint, 1e-9f, 30, false},
        {kLightPoint, 1e-7f, 30, true},   {kLightDirectional, 0, 0, true}, {kLightArea, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        SharedLightData& d = MakeData(c.type, Vector3f(0, 0, 0), c.range);
        d.m_SpotAngle = c.angle;
        EXPECT_EQ(c.valid, IsLightValidToRender(d)) << c.type << " " << c.range << " " << c.angle;
    }

    SharedLightData& d = MakeData(kLightPoint, Vector3f(0, 0, 0));
    // The states that come back are 0 for realtime, 1 for mixed and 2 for baked. The steps below
    // change one light in sequence, so each check builds on the fields set before it.
    EXPECT_EQ(0, GetLightLightmapBakeState(d));
    d.m_BakingOutput.lightmapBakeMode = LightmapBakeMode{kLightmapBakeBaked, 2};
    EXPECT_EQ(0, GetLightLightmapBakeState(d)); // not baked yet: realtime
    d.m_BakingOutput.isBaked = true;
    EXPECT_EQ(2, GetLightLightmapBakeState(d));
    d.m_BakingOutput.lightmapBakeMode = LightmapBakeMode{kLightmapBakeMixed, 1};
    EXPECT_EQ(1, GetLightLightmapBakeState(d));
    // The second member matters for mixed lights only: 1 keeps the light mixed, 2 makes it count
    // as realtime.
    d.m_BakingOutput.lightmapBakeMode = LightmapBakeMode{kLightmapBakeMixed, 2};
    EXPECT_EQ(0, GetLightLightmapBakeState(d));
    // The bake output is still the one that just gave 0, so the result of 2 comes from the type
    // alone.
    d.m_Type = kLightArea;
    EXPECT_EQ(2, GetLightLightmapBakeState(d));
}

TEST_F(LightSetupTest, ObjectLightingModeTable)
{
    // One row per decision. The modes expected are 0 for a lightmap or nothing from probes, 1 for
    // ambient only, 3 for probes on a lightmapped object, 4 for probes and 5 for custom SH.
    struct Case
    {
        uint16_t realtimeLightmap, bakedLightmap;
        uint32_t usage;
        uint8_t options, lodMask;
        bool probesForLODs;
        int mode;
    };
    const Case cases[] = {
        {3, 0xFFFF, 4, 3, 0, false, 0},      // a real-time lightmap wins whatever the probe usage
        {0xFFFE, 0xFFFF, 4, 0, 0, false, 5}, // custom SH
        {0xFFFF, 0xFFFF, 1, 2, 2, true, 4},  // probes on a later LOD level
        {0xFFFF, 7, 1, 2, 2, true, 3},       // and lightmapped
        {0xFFFF, 7, 1, 2, 1, true, 0},       // first LOD level: the lightmap
        {0xFFFF, 0xFFFF, 1, 2, 0, false, 4}, // probes
        {0xFFFF, 0xFFFF, 1, 1, 0, false, 1}, // usage 1 needs option bit 1
        {0xFFFF, 0xFFFF, 3, 1, 0, false, 4}, // usage 3 needs option bit 0
        {0xFFFF, 0xFFFF, 3, 2, 0, false, 1},
        {0xFFFF, 0xFFFF, 0, 3, 0, false, 1}, // no probes: ambient only
        {0xFFFF, 0xFFFE, 0, 3, 0, false, 1}, // 0xFFFE is no lightmap either
    };
    for (const Case& c : cases)
    {
        RenderNode node = MakeNode();
        node.m_LightmapIndexDynamic = c.realtimeLightmap;
        node.m_LightmapIndex = c.bakedLightmap;
        // The probe usage sits in the node's flags from bit 15 up; usage 4 becomes 0x20000.
        node.m_Flags = c.usage << 15;
        // Read together with probesForLODs: mask 2 stands for a later level, which takes probes,
        // while mask 1 is the first level and keeps its lightmap.
        node.m_LODCrossFade = c.lodMask;
        ForwardLightingSettings s;
        s.options = c.options;
        // The pointer difference is the row number, so a failure names its row.
        EXPECT_EQ(c.mode, GetObjectLightingMode(s, node, c.probesForLODs)) << (&c - cases);
    }
}

// ---- shader values ----

TEST_F(LightSetupTest, ShaderValuesPerLightType)
{
    const Vector3f position(1, 2, 3);
    // Half a radian about y gives a forward axis with different x and z parts, about (0.479, 0,
    // 0.878). A swapped axis, a transposed matrix or a wrong sign would therefore show.
    const Quaternionf rotation = AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f);
    Matrix4x4f rotationMatrix;
    QuaternionToMatrix(rotation, rotationMatrix);
    const Vector3f forward = rotationMatrix.MultiplyVector3(Vector3f(0, 0, 1));

    for (int type : {kLightSpot, kLightDirectional, kLightPoint})
    {
        SharedLightData& d = MakeData(type, position, 8.0f);
        // Assigning the rotation replaces the whole matrix, including the translation from
        // MakeData, so the position has to be written after it.
        d.lightToWorld = rotationMatrix;
        d.lightToWorld.SetPosition(position);
        // 0 and 1 are fixed points of the sRGB curve and 0.5 is not, so the gamma check below sees
        // both the curve and its ends.
        d.m_Color = ColorRGBAf(0.5f, 1.0f, 0.0f, 1.0f);
        // The previous pass of the loop ended in gamma space.
        gSetupColorSpace = 1;
        d.Precalc();
        const LightShaderValues& v = d.shaderInput;
        EXPECT_EQ(type, v.type);
        EXPECT_EQ(8.0f, v.range);
        ExpectVector4Near(Vector4f(d.effectiveColor.r, d.effectiveColor.g, d.effectiveColor.b, d.effectiveColor.a), v.color, 0, "linear colour");
        if (type == kLightDirectional)
        {
            // A directional light stores its forward axis in the position, with w = 0; the other
            // types store a point with w = 1. Shaders can tell the two apart by w.
            ExpectVector4Near(Vector4f(forward, 0), v.position, 1e-6f, "direction");
            // A light that is no spot still gets defined values: a fixed axis and the angle -1.
            ExpectVector4Near(Vector4f(1, 0, 0, 0), v.spotDirection, 0, "no spot");
            EXPECT_EQ(-1.0f, v.spotAngle);
        }
        else
        {
            ExpectVector4Near(Vector4f(position, 1), v.position, 1e-6f, "position");
            // The factor is 25 / range^2, so a shader multiplies it by the squared distance and
            // gets the 25 t of the attenuation curve. For range 8 that is 0.390625.
            EXPECT_FLOAT_EQ(25.0f / 64.0f, v.attenuation);
            EXPECT_EQ(type == kLightSpot ? 30.0f : -1.0f, v.spotAngle);
            if (type == kLightSpot)
                ExpectVector4Near(Vector4f(forward, 0), v.spotDirection, 1e-6f, "spot axis");
        }
        // A gamma project gets the colour through the sRGB curve, alpha copied.
        gSetupColorSpace = 0;
        d.Precalc();
        // Only the power branch of the sRGB curve is needed, as the red value lies well above the
        // short linear part near black.
        EXPECT_NEAR(1.055f * std::pow(d.effectiveColor.r, 1.0f / 2.4f) - 0.055f, d.shaderInput.color.x, 1e-5);
        EXPECT_EQ(1.0f, d.shaderInput.color.y);
        EXPECT_EQ(0.0f, d.shaderInput.color.z);
    }

    SharedLightData& bad = MakeData(kLightPoint, position);
    // A copy, since the checks at the end compare it with what the failed call left behind.
    const LightShaderValues before = bad.shaderInput;
    bad.m_Type = 9;
    bad.lightInstanceID = 77;
    LogCapture log;
    // Moves the light after its values were computed. Without the move, a call that wrongly wrote
    // the position would write the same numbers and go unnoticed.
    bad.lightToWorld.SetTranslate(Vector3f(5, 5, 5));
    // An unknown type logs one error carrying the light's instance ID and leaves the earlier
    // shader values as they were.
    CalculateLightShaderValues(bad);
    EXPECT_EQ(1u, log.Count(LogExpectation().Message("Unsupported light type").InstanceID(77)));
    EXPECT_EQ(before.position, bad.shaderInput.position);
    EXPECT_EQ(before.type, bad.shaderInput.type);
}

TEST_F(LightSetupTest, WorldToLightMatrixMapsTheLightVolume)
{
    const int worldToLight = BuiltinMat("zolva_WorldToLight");
    const Vector3f position(2, -1, 4);

    // Point: the range sphere maps to the unit sphere.
    SharedLightData& point = MakeData(kLightPoint, position, 5.0f);
    CalculateWorldToLightMatrix(point, m_Device);
    // The point is 5 above the light, which is its range: 5 / 5 = 1.
    const Vector3f p = m_Device.GetBuiltinParamValues().GetMatrixParam(worldToLight).MultiplyPoint3(position + Vector3f(0, 5, 0));
    EXPECT_NEAR(1.0f, p.y, 1e-6);

    // Spot: a point on the cone's edge at depth z lands at x / w = 0.5.
    SharedLightData& spot = MakeData(kLightSpot, position, 10.0f);
    spot.m_SpotAngle = 60.0f;
    spot.Precalc();
    CalculateWorldToLightMatrix(spot, m_Device);
    const Matrix4x4f& m = m_Device.GetBuiltinParamValues().GetMatrixParam(worldToLight);
    const float z = 6.0f;
    // The tangent takes half the spot angle: 60 degrees gives 30 to each side, so at depth 6 the
    // edge is 6 * 0.577 = 3.464 from the axis.
    const float edge = z * std::tan(30.0f * 3.14159265f / 180.0f);
    const Vector3f world = position + Vector3f(edge, 0, z);
    float out[4];
    // The spot matrix is a projection, so w is not 1. The product is written out over all four
    // rows to get w and divide by it.
    for (int row = 0; row < 4; ++row)
        out[row] = m.Get(row, 0) * world.x + m.Get(row, 1) * world.y + m.Get(row, 2) * world.z + m.Get(row, 3);
    EXPECT_NEAR(0.5f, out[0] / out[3], 1e-5);
    EXPECT_NEAR(0.0f, out[1] / out[3], 1e-5);

    // A directional light without cookie leaves the matrix as it was.
    Matrix4x4f sentinel;
    // A scale of 7 is nothing the function would produce, so finding it afterwards proves that no
    // matrix was written.
    sentinel.SetScale(Vector3f(7, 7, 7));
    m_Device.GetBuiltinParamValues().SetMatrixParam(worldToLight, sentinel);
    SharedLightData& sun = MakeData(kLightDirectional, position);
    CalculateWorldToLightMatrix(sun, m_Device);
    EXPECT_EQ(7.0f, m_Device.GetBuiltinParamValues().GetMatrixParam(worldToLight).Get(0, 0));
    // With a cookie: (0.5, 0.5) + xy / cookie size.
    sun.hasCookie = true;
    sun.m_CookieSize = 4.0f;
    CalculateWorldToLightMatrix(sun, m_Device);
    // The offset (1, 2, 3) from the light gives 0.5 + 1 / 4 = 0.75 and 0.5 + 2 / 4 = 1. The depth
    // of 3 is flattened to 0, because the cookie repeats along the light's axis.
    const Vector3f c = m_Device.GetBuiltinParamValues().GetMatrixParam(worldToLight).MultiplyPoint3(position + Vector3f(1, 2, 3));
    EXPECT_NEAR(0.75f, c.x, 1e-6);
    EXPECT_NEAR(1.0f, c.y, 1e-6);
    EXPECT_NEAR(0.0f, c.z, 1e-6);
}

TEST_F(LightSetupTest, KeywordsAndLightTextures)
{
    ShaderRenderState state(kMemDefault);
    // Three distinct IDs, so the bound ID tells which source was picked: the light's own cookie,
    // the default spot cookie or the attenuation texture.
    TextureBindingInfo cookie = {}, spotCookie = {}, attenuation = {};
    cookie.textureID = 11;
    spotCookie.textureID = 22;
    attenuation.textureID = 33;
    const int lightTexture = PropertyNameToID("_LightTexture0");
    // A negative offset means the sheet has no such property. It is reported as 0, the value
    // expected for a directional light without cookie, which binds no texture.
    auto boundTexture = [&]() -> uint32_t {
        const int offset = state.sheet.GetTextureValueOffset(lightTexture);
        return offset < 0 ? 0 : reinterpret_cast<const TextureProperty*>(state.sheet.GetValueAt(offset))->textureID;
    };
    struct Case
    {
        int type;
        bool hasCookie;
        int keyword;
        uint32_t texture;
    };
    // A cookie changes the keyword of directional and point lights but not of spot lights, which
    // sample a cookie either way and fall back to the default one.
    const Case cases[] = {
        {kLightSpot, false, kShaderKeywordSpot, 22},          {kLightSpot, true, kShaderKeywordSpot, 11},
        {kLightDirectional, false, kShaderKeywordDirectional, 0}, {kLightDirectional, true, kShaderKeywordDirectionalCookie, 11},
        {kLightPoint, false, kShaderKeywordPoint, 33},        {kLightPoint, true, kShaderKeywordPointCookie, 11},
    };
    for (const Case& c : cases)
    {
        // Starts each row from an empty state. A texture left from the row before would hide that
        // a plain directional light binds nothing.
        ShaderRenderState fresh(kMemDefault);
        state = fresh;
        // A leftover light keyword that SetLightKeywords has to clear, next to a fog keyword it
        // has to leave alone.
        state.keywords.Enable(kShaderKeywordPointCookie);
        state.keywords.Enable(kShaderKeywordFogLinear);
        SharedLightData& d = MakeData(c.type, Vector3f(0, 0, 0));
        d.hasCookie = c.hasCookie;
        SetLightKeywords(d, state.keywords);
        EXPECT_TRUE(state.keywords.IsEnabled(c.keyword)) << (&c - cases);
        EXPECT_TRUE(state.keywords.IsEnabled(kShaderKeywordFogLinear));
        int lightKeywords = 0;
        // Counts over the whole range, so it relies on the light keywords being numbered without
        // gaps from spot to point cookie. A new light keyword has to stay inside that range to be
        // counted.
        for (int k = kShaderKeywordSpot; k <= kShaderKeywordPointCookie; ++k)
            lightKeywords += state.keywords.IsEnabled(k);
        EXPECT_EQ(1, lightKeywords) << (&c - cases);
        // The fade of 0.5 scales all four components of the colour, alpha included.
        SetLightColorAndTexture(d, state, cookie, &spotCookie, &attenuation, 0.5f, m_Device);
        EXPECT_EQ(c.texture, boundTexture()) << (&c - cases);
        ExpectVector4Near(Vector4f(d.shaderInput.color.x * 0.5f, d.shaderInput.color.y * 0.5f, d.shaderInput.color.z * 0.5f, d.shaderInput.color.w * 0.5f),
                         m_Device.GetBuiltinParamValues().GetVectorParam(BuiltinVec("_LightColor0")), 0, "colour x fade");
    }
}

// ---- the forward lights block ----

TEST_F(LightSetupTest, PixelLimitFadesTheLastPixelLightIntoTheVertexLights)
{
    const int a = AddActive(MakeData(kLightPoint, Vector3f(1, 0, 0)));
    const int b = AddActive(MakeData(kLightPoint, Vector3f(2, 0, 0)));
    const int c = AddActive(MakeData(kLightPoint, Vector3f(3, 0, 0)));
    // With a limit of 2, a and b are pixel lights and c is a vertex light. As b is the last one
    // under the limit, it also opens the vertex list, so the block has four entries for three
    // lights.
    const ForwardLightsBlock& block = Build({{a, 10}, {b, 8}, {c, 1}}, BlockSettings(2));
    ASSERT_EQ(2, block.pixelLightCount);
    ASSERT_EQ(2, block.vertexLightCount);
    // Pixel lights and vertex lights share one array, pixel lights first; vertex light i is at
    // pixelLightCount + i.
    EXPECT_EQ(&m_Lights.lights[a], block.GetLights()[0]);
    EXPECT_EQ(&m_Lights.lights[b], block.GetLights()[1]);
    EXPECT_EQ(&m_Lights.lights[b], block.GetLights()[2]);
    EXPECT_EQ(&m_Lights.lights[c], block.GetLights()[3]);
    // How far b stands above the next light c, relative to the light before it: (8 - 1) / (10 - 1
    // + 0.001) = 0.7777. The small term keeps the divisor above zero when importances are equal.
    EXPECT_FLOAT_EQ(7.0f / 9.001f, block.lastPixelLightBlend);
    EXPECT_EQ(1.0f, block.lastVertexLightBlend);
    // The occlusions run parallel to the light array, and a light without a mask channel has 1.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(1.0f, block.GetLightOcclusions()[i]);
    EXPECT_EQ(nullptr, block.mainLight);

    // The base pass gives the faded light the rest of the blend.
    ShaderRenderState state(kMemDefault);
    SetupForwardBaseLights(block, state, nullptr, nullptr, m_Device);
    const BuiltinShaderParamValues& v = m_Device.GetBuiltinParamValues();
    EXPECT_TRUE(state.keywords.IsEnabled(kShaderKeywordVertexLightOn));
    // About 0.2223. Pixel and vertex share of b add up to 1, so the light does not jump in
    // brightness when it changes lists.
    const float w0 = 1.0f - 7.0f / 9.001f;
    EXPECT_NEAR(m_Lights.lights[b].lightData->shaderInput.color.x * w0, v.GetVectorParam(BuiltinVec("zolva_LightColor0")).x, 1e-6);
    ExpectVector4Near(m_Lights.lights[c].lightData->shaderInput.color, v.GetVectorParam(BuiltinVec("zolva_LightColor1")), 1e-6f, "last vertex light");
    ExpectVector4Near(Vector4f(0, 0, 0, 0), v.GetVectorParam(BuiltinVec("zolva_LightColor2")), 0, "empty slot");
    ExpectVector4Near(Vector4f(2, 3, 0, 0), v.GetVectorParam(BuiltinVec("zolva_4LightPosX0")), 0, "x positions");
    // Both lights have range 10, so 25 / 100. Empty slots get 1 here while their colours are 0,
    // which is what keeps them dark.
    ExpectVector4Near(Vector4f(0.25f, 0.25f, 1, 1), v.GetVectorParam(BuiltinVec("zolva_4LightAtten0")), 1e-7f, "25 / range^2, empty 1");
    ExpectVector4Near(Vector4f(0, 0, 0, 0), v.GetVectorParam(BuiltinVec("_WorldSpaceLightPos0")), 0, "no main light");
}

// The faded last pixel light is directional: what its pixel pass does not give (1 - blend) goes
// into the object's SH, not into the vertex lights.
TEST_F(LightSetupTest, AFadedDirectionalPixelLightGivesTheRestOfItsBlendToSH)
{
    SharedLightData& sunData = MakeData(kLightDirectional, Vector3f(0, 0, 0));
    // With this flag the main light is the first record, so the sun has to be added before the
    // others.
    m_Lights.hasMainLight = true;
    const int sun = AddActive(sunData);
    SharedLightData& fillData = MakeData(kLightDirectional, Vector3f(0, 0, 0));
    // The fill light points down x.
    Matrix4x4f turned;
    QuaternionToMatrix(AxisAngleToQuaternion(Vector3f(0, 1, 0), float(M_PI) * 0.5f), turned);
    fillData.lightToWorld = turned;
    // The matrix is a rotation here, so the negated position used in MakeData is not its inverse.
    InvertMatrix4x4Full(turned, fillData.worldToLight);
    fillData.Precalc();
    const int fill = AddActive(fillData);
    const int point = AddActive(MakeData(kLightPoint, Vector3f(0, 3, 0)));
    // The limit of 1 is filled by the fill light: the main light is kept apart and does not count
    // as a pixel light.
    const ForwardLightsBlock& block = Build({{sun, 50}, {fill, 10}, {point, 1}}, BlockSettings(1));
    EXPECT_EQ(&m_Lights.lights[sun], block.mainLight);
    ASSERT_EQ(1, block.pixelLightCount);
    EXPECT_EQ(&m_Lights.lights[fill], block.GetLights()[0]);
    ASSERT_EQ(1, block.vertexLightCount) << "the faded directional light is no vertex light";
    EXPECT_EQ(&m_Lights.lights[point], block.GetLights()[1]);
    // The sun still serves as the light before the fill in the importance list, although it has no
    // place in the pixel lights: 9 / 49.001 = 0.1837.
    const float m = (10.0f - 1.0f) / (50.0f - 1.0f + 0.001f);
    EXPECT_FLOAT_EQ(m, block.lastPixelLightBlend);

    SphericalHarmonicsL2 expected;
    expected.SetZero();
    const Vector4f& c = fillData.shaderInput.color;
    const float rest = 1.0f - m;
    // The SH takes the direction towards the light, which is the reverse of its forward axis. The
    // colour is scaled by the rest, about 0.816.
    expected.AddDirectionalLight(-turned.GetAxisZ(), ColorRGBAf(c.x * rest, c.y * rest, c.z * rest, c.w * rest));
    Vector4f sh[kSHShaderVectorCount];
    GetShaderConstantsFromNormalizedSH(expected, sh);
    for (int i = 0; i < kSHShaderVectorCount; ++i)
        ExpectVector4Near(sh[i], block.sh[i], 1e-6f, kSHShaderVectorNames[i]);
}

TEST_F(LightSetupTest, RenderModesForcePixelOrNeverAndSkipFading)
{
    const int important = AddActive(MakeData(kLightPoint, Vector3f(1, 0, 0), 10, kLightRenderModeImportant));
    const int a = AddActive(MakeData(kLightPoint, Vector3f(2, 0, 0)));
    const int b = AddActive(MakeData(kLightPoint, Vector3f(3, 0, 0)));
    const int never = AddActive(MakeData(kLightPoint, Vector3f(4, 0, 0), 10, kLightRenderModeNotImportant));
    // The importances carry the render mode bias by hand: 5 + 1000 and 5 - 1000.
    const ForwardLightsBlock& block = Build({{important, 1005}, {a, 9}, {b, 8}, {never, -995}}, BlockSettings(1));
    // The important light fills the limit of one; the automatic lights become vertex lights.
    ASSERT_EQ(1, block.pixelLightCount);
    EXPECT_EQ(&m_Lights.lights[important], block.GetLights()[0]);
    ASSERT_EQ(3, block.vertexLightCount);
    EXPECT_EQ(&m_Lights.lights[a], block.GetLights()[1]);
    EXPECT_EQ(&m_Lights.lights[never], block.GetLights()[3]);
    // No automatic light brought the count to the limit: no pixel fade; k = 3 is the last entry.
    EXPECT_EQ(1.0f, block.lastPixelLightBlend);
    EXPECT_EQ(1.0f, block.lastVertexLightBlend);

    // The limit holds back automatic lights only. With a limit of 0 the important light is still a
    // pixel light.
    const ForwardLightsBlock& beyond = Build({{important, 1005}, {a, 9}}, BlockSettings(0));
    EXPECT_EQ(1, beyond.pixelLightCount);
    EXPECT_EQ(1, beyond.vertexLightCount);
}

TEST_F(LightSetupTest, VertexFadeBetweenTheLastVertexLightAndTheNext)
{
    std::vector<LightListEntry> list;
    // The importances are 60, 49, 36, 21, 4 and -15. Their gaps all differ, so a blend taken from
    // the wrong neighbours gives another number.
    for (int i = 0; i < 6; ++i)
        list.push_back({AddActive(MakeData(kLightPoint, Vector3f((float)i, 0, 0))), (float)(60 - 10 * i - i * i)});
    const ForwardLightsBlock& block = Build(list, BlockSettings(0));
    ASSERT_EQ(0, block.pixelLightCount);
    ASSERT_EQ(4, block.vertexLightCount);
    // k = 0 + 4 - 1 = 3: (imp[3] - imp[4]) / (imp[2] - imp[4] + 0.001).
    const float imp[6] = {60, 49, 36, 21, 4, -15};
    // (21 - 4) / (36 - 4 + 0.001) = 0.5312.
    EXPECT_FLOAT_EQ((imp[3] - imp[4]) / (imp[2] - imp[4] + 0.001f), block.lastVertexLightBlend);
}

TEST_F(LightSetupTest, MainLightAndDirectionalLightsGoToSH)
{
    SharedLightData& sunData = MakeData(kLightDirectional, Vector3f(0, 0, 0));
    m_Lights.hasMainLight = true;
    const int sun = AddActive(sunData);
    const int other = AddActive(MakeData(kLightDirectional, Vector3f(0, 0, 0)));
    const int point = AddActive(MakeData(kLightPoint, Vector3f(0, 3, 0)));
    const ForwardLightsBlock& block = Build({{sun, 50}, {other, 40}, {point, 5}}, BlockSettings(0));
    EXPECT_EQ(&m_Lights.lights[sun], block.mainLight);
    EXPECT_EQ(0, block.pixelLightCount);
    ASSERT_EQ(1, block.vertexLightCount);
    EXPECT_EQ(&m_Lights.lights[point], block.GetLights()[0]);
    // The other directional light is the block's SH: its own directional term.
    SphericalHarmonicsL2 expected;
    expected.SetZero();
    // White is enough, as MakeData leaves the colour at its default.
    expected.AddDirectionalLight(-m_Lights.lights[other].lightData->lightToWorld.GetAxisZ(), ColorRGBAf(1, 1, 1, 1));
    Vector4f sh[kSHShaderVectorCount];
    GetShaderConstantsFromNormalizedSH(expected, sh);
    for (int i = 0; i < kSHShaderVectorCount; ++i)
        ExpectVector4Near(sh[i], block.sh[i], 1e-6f, kSHShaderVectorNames[i]);

    // A main light outside the object's layers, or excluded, is not the block's.
    m_Lights.lights[sun].cullingMask = 0x2;
    const ForwardLightsBlock& masked = Build({{point, 5}}, BlockSettings(0));
    EXPECT_EQ(nullptr, masked.mainLight);
    // The mask is opened again first, so the next check can fail only through the exclusion.
    m_Lights.lights[sun].cullingMask = 0xFFFFFFFFu;
    m_Lights.lights[sun].isExcluded = true;
    EXPECT_EQ(nullptr, Build({{point, 5}}, BlockSettings(0)).mainLight);

    // Without a main light in view the first directional light not marked not-important is taken.
    m_Lights.lights[sun].renderMode = kLightRenderModeNotImportant;
    m_Lights.hasMainLight = false;
    const ForwardLightsBlock& chosen = Build({{sun, 50}, {other, 40}}, BlockSettings(4));
    EXPECT_EQ(&m_Lights.lights[other], chosen.mainLight);
    // Both lights in the list are directional: one is the main light and the other cannot become a
    // vertex light, so the array is empty.
    EXPECT_EQ(0, chosen.GetLightCount());
}

TEST_F(LightSetupTest, AThousandPointLightsRespectThePixelVertexAndSHLimits)
{
    std::vector<LightListEntry> list;
    for (int i = 0; i < 1000; ++i)
        list.push_back({AddActive(MakeData(kLightPoint, Vector3f((float)(i % 10), (float)(i / 10), 1.0f))), 1000.0f - (float)i * 0.5f});
    // The loop above gives importances falling by 0.5 per light, so the list is already in order
    // and the first four entries must be the pixel lights.
    const ForwardLightsBlock& block = Build(list, BlockSettings(4));
    EXPECT_EQ(4, block.pixelLightCount);
    EXPECT_EQ(4, block.vertexLightCount);
    // Everything else is in the SH: it is not the ambient zero any more.
    Vector4f zero[kSHShaderVectorCount];
    SphericalHarmonicsL2 none;
    none.SetZero();
    GetShaderConstantsFromNormalizedSH(none, zero);
    // Compared with a converted zero SH and not with plain zeros, so the test does not depend on
    // what the conversion makes of an empty SH.
    EXPECT_NE(0, memcmp(zero, block.sh, sizeof(zero)));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(&m_Lights.lights[list[i].index], block.GetLights()[i]);

    // Lightmapped objects get the pixel lights only.
    const ForwardLightsBlock& lightmapped = Build(list, BlockSettings(4, ForwardLightingSettings::kFlagLightmapped));
    EXPECT_EQ(4, lightmapped.pixelLightCount);
    EXPECT_EQ(0, lightmapped.vertexLightCount);
    // Vertex-lit: the first eight, nothing per pixel.
    const ForwardLightsBlock& vertexLit = Build(list, BlockSettings(4, ForwardLightingSettings::kFlagVertexLit));
    // The pixel limit of 4 plays no part in this mode.
    EXPECT_EQ(0, vertexLit.pixelLightCount);
    EXPECT_EQ(8, vertexLit.vertexLightCount);
}

TEST_F(LightSetupTest, BlocksAreAddressedByOffsetAndPaddingIsZero)
{
    const int a = AddActive(MakeData(kLightPoint, Vector3f(1, 0, 0)));
    const int dropped = AddActive(MakeData(kLightPoint, Vector3f(2, 0, 0)));
    m_Lights.lights[dropped].isDropped = true;
    // Three bytes leave the end of the buffer unaligned, so the next block starts on a multiple of
    // 8 only if the builder pads.
    m_Buffer.Append("abc", 3); // whatever the loop put before
    // The comma operator runs Build first and reads m_Offset afterwards; m_Offset would otherwise
    // still be that of an earlier block.
    const size_t first = (Build({{a, 2}, {dropped, 1}}, BlockSettings(4), true), m_Offset);
    EXPECT_EQ(0u, first % 8);
    // Makes the buffer grow far past the first block. An offset survives a reallocation, a
    // reference from the first Build would not.
    for (int i = 0; i < 200; ++i)
        Build({{a, 2}}, BlockSettings(4));
    const ForwardLightsBlock& again = GetForwardLightsBlock(m_Buffer, first);
    EXPECT_EQ(1, again.pixelLightCount);
    EXPECT_EQ(&m_Lights.lights[a], again.GetLights()[0]);
    EXPECT_EQ(0, again.padding0);
    EXPECT_EQ(0, again.padding1);
    // Without the drop request the dropped light stays.
    EXPECT_EQ(2, Build({{a, 2}, {dropped, 1}}, BlockSettings(4)).pixelLightCount);
}

TEST_F(LightSetupTest, CustomSHAndOcclusionComeFromTheRenderersProperties)
{
    const int masked = AddActive(MakeData(kLightPoint, Vector3f(1, 0, 0)));
    const int unmasked = AddActive(MakeData(kLightPoint, Vector3f(2, 0, 0)));
    // Channel 2 picks the third component of the occlusion vector; a light without a channel
    // ignores the vector.
    m_Lights.lights[masked].bakingOutput.occlusionMaskChannel = 2;
    ShaderPropertySheet* sheet = NewSharedObject<ShaderPropertySheet>(kMemDefault);
    const float shar[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float occlusion[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    // Same name as an SH vector but stored as a float, so the builder must fall back to the
    // default for it.
    sheet->SetFloat(PropertyNameToID("zolva_SHAg"), 0, 5.0f); // a float of an SH name is not a vector
    sheet->SetVector(PropertyNameToID("zolva_SHAr"), shar, 0);
    sheet->SetVector(PropertyNameToID("zolva_ProbesOcclusion"), occlusion, 0);
    // The lookup by name alone finds the same value as the one for vectors, and gives -1 for a
    // name that was never set.
    EXPECT_EQ(sheet->GetVectorValueOffset(PropertyNameToID("zolva_SHAr")), sheet->FindPropertyOffset(PropertyNameToID("zolva_SHAr")));
    EXPECT_EQ(-1, sheet->FindPropertyOffset(PropertyNameToID("zolva_SHBr")));

    RenderNode node = MakeNode();
    const LightListEntry list[2] = {{masked, 2}, {unmasked, 1}};
    // Called directly, because Build passes neither a property sheet nor a term to add to the
    // occlusion.
    const size_t offset = BuildForwardLightsBlock(m_Buffer, list, 2, m_Lights, node, sheet, false, BlockSettings(4, 0, kLightingModeCustomSH), 0.1f,
                                                  nullptr);
    const ForwardLightsBlock& block = GetForwardLightsBlock(m_Buffer, offset);
    EXPECT_EQ(kLightingModeCustomSH, block.lightingMode);
    ExpectVector4Near(Vector4f(0.1f, 0.2f, 0.3f, 0.4f), block.sh[0], 0, "SHAr from the sheet");
    // Each of the seven vectors falls back on its own: the sheet supplies the first, the rest take
    // the defaults.
    ExpectVector4Near(kSHDefaultShaderVectors[1], block.sh[1], 0, "SHAg default");
    ExpectVector4Near(kSHDefaultShaderVectors[6], block.sh[6], 0, "SHC default");
    ASSERT_EQ(2, block.GetLightCount());
    // The masked light reads 0.6 from channel 2 and the 0.1 passed to the builder is added. The
    // light without a channel stays at 1.
    EXPECT_FLOAT_EQ(0.7f, block.GetLightOcclusions()[0]);
    EXPECT_EQ(1.0f, block.GetLightOcclusions()[1]);
    // The sheet is not in m_Data, so TearDown does not release it.
    sheet->Release();
}

// ---- vertex-lit passes ----

TEST_F(LightSetupTest, VertexLightSlotsInViewSpace)
{
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -5));
    m_Device.SetViewMatrix(view);
    SharedLightData& spot = MakeData(kLightSpot, Vector3f(1, 2, 3), 4.0f);
    spot.m_SpotAngle = 40.0f;
    spot.Precalc();
    SharedLightData& sun = MakeData(kLightDirectional, Vector3f(0, 0, 0));
    // These are copies, so the Precalc after the change of angle has to come before them.
    const LightShaderValues lights[2] = {spot.shaderInput, sun.shaderInput};
    ShaderRenderState state(kMemDefault);
    SetupVertexLights(2, lights, state, m_Device);
    const BuiltinShaderParamValues& v = m_Device.GetBuiltinParamValues();
    // Read back from the device, so the expected values use the same matrix the function does.
    const Matrix4x4f& V = m_Device.GetViewMatrix();
    ExpectVector4Near(Vector4f(V.MultiplyPoint3(Vector3f(1, 2, 3)), 1), v.GetVectorParam(BuiltinVec("zolva_LightPosition0")), 1e-6f, "spot position");
    // The vertex slots want the direction towards the light, so the forward axis is negated. The
    // spot axis is stored negated as well.
    ExpectVector4Near(Vector4f(-V.MultiplyVector3(Vector3f(0, 0, 1)), 0), v.GetVectorParam(BuiltinVec("zolva_LightPosition1")), 1e-6f, "towards the sun");
    ExpectVector4Near(Vector4f(-V.MultiplyVector3(Vector3f(0, 0, 1)), 0), v.GetVectorParam(BuiltinVec("zolva_SpotDirection0")), 1e-6f, "spot axis");
    const float alpha = 40.0f / 360.0f * 2.0f * 3.1415927f;
    const float c2 = std::cos(alpha / 2), c4 = std::cos(alpha / 4);
    // For 40 degrees c2 is cos 20 = 0.9397 and c4 is cos 10 = 0.9848, so the second term is 1 /
    // 0.0451 = 22.17. It makes the falloff go from 0 at the cone's edge to 1 at half that angle.
    // The last two terms are 25 / range^2 and range^2.
    ExpectVector4Near(Vector4f(c2, 1.0f / (c4 - c2), 25.0f / 16.0f, 16.0f), v.GetVectorParam(BuiltinVec("zolva_LightAtten0")), 1e-4f, "spot terms");
    // A cosine limit of -1 lets every direction through, so a light without a cone needs no
    // branch.
    EXPECT_EQ(-1.0f, v.GetVectorParam(BuiltinVec("zolva_LightAtten1")).x);
    ExpectVector4Near(Vector4f(0, 0, 1, 0), v.GetVectorParam(BuiltinVec("zolva_LightPosition5")), 0, "empty slot");
    ExpectVector4Near(Vector4f(2, 0, 1, 0), v.GetVectorParam(BuiltinVec("zolva_VertexLightParams")), 0, "count");
    EXPECT_TRUE(state.keywords.IsEnabled(kShaderKeywordSpot));

    const LightShaderValues sunOnly[1] = {sun.shaderInput};
    // The same state is passed again: the spot keyword from the first call must be cleared, not
    // just left unset.
    SetupVertexLights(1, sunOnly, state, m_Device);
    EXPECT_FALSE(state.keywords.IsEnabled(kShaderKeywordSpot));
    EXPECT_FALSE(state.keywords.IsEnabled(kShaderKeywordPoint));
}

TEST_F(LightSetupTest, BasePassWithoutVertexLightsWritesNoFourLightVectors)
{
    const int posX = BuiltinVec("zolva_4LightPosX0");
    // A marker to show whether the vector is written. With no vertex lights the keyword is off,
    // and the base pass leaves the old values in place.
    m_Device.GetBuiltinParamValues().SetVectorParam(posX, Vector4f(9, 9, 9, 9));
    const int a = AddActive(MakeData(kLightPoint, Vector3f(1, 0, 0)));
    const ForwardLightsBlock& block = Build({{a, 1}}, BlockSettings(4));
    ShaderRenderState state(kMemDefault);
    // Left over from an earlier object; the setup has to turn it off itself.
    state.keywords.Enable(kShaderKeywordVertexLightOn);
    SetupForwardBaseLights(block, state, nullptr, nullptr, m_Device);
    EXPECT_FALSE(state.keywords.IsEnabled(kShaderKeywordVertexLightOn));
    ExpectVector4Near(Vector4f(9, 9, 9, 9), m_Device.GetBuiltinParamValues().GetVectorParam(posX), 0, "untouched");
}

TEST_F(LightSetupTest, AddingALightToSHUsesTheBoundsAttenuation)
{
    SharedLightData& d = MakeData(kLightPoint, Vector3f(0, 4, 0), 2.0f);
    // Half extents (1, 2, 2) give b^2 = 1 + 4 + 4 = 9.
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 2, 2));
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    AddLightToSH(bounds, d, sh, 0.5f);
    // r^2 = 4 < b^2 = 9: the attenuation is scaled by 4 / 9; d^2 = max(16, 9).
    const float attenuation = 1.0f / (1.0f + 25.0f * 16.0f / 4.0f) * (4.0f / 9.0f);
    const Vector4f& c = d.shaderInput.color;
    SphericalHarmonicsL2 expected;
    expected.SetZero();
    expected.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(c.x, c.y, c.z, c.w) * attenuation * 0.5f);
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_NEAR(expected.sh[i], sh.sh[i], 1e-7) << i;

    // A light at the bounds' centre has no direction.
    SharedLightData& centred = MakeData(kLightPoint, Vector3f(0, 0, 0), 2.0f);
    SphericalHarmonicsL2 flat;
    flat.SetZero();
    AddLightToSH(bounds, centred, flat, 1.0f);
    // Coefficients 1 to 3 are the linear band, which carries the direction. They stay 0 while
    // coefficient 0, the constant part, still receives the light.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(0.0f, flat.GetCoefficient(0, i)) << i;
    EXPECT_NE(0.0f, flat.GetCoefficient(0, 0));
}

// ---- scissor and shadow maps ----

TEST_F(LightSetupTest, ScissorFromTheLightRectangle)
{
    // Rectangles are x, y, width and height as fractions of the viewport. The second covers
    // everything, so picking it by mistake would give the full size.
    const Vector4f rects[2] = {Vector4f(0.25f, 0.5f, 0.5f, 0.25f), Vector4f(0, 0, 1, 1)};
    const RectInt viewport = {10, 20, 64, 32};
    SetLightScissorRect(rects, false, viewport, true, 64, 32, m_Device);
    EXPECT_TRUE(m_Device.IsScissorEnabled());
    // 10 + 0.25 * 64 = 26 and 20 + 0.5 * 32 = 36, with a size of 0.5 * 64 by 0.25 * 32.
    EXPECT_EQ((RectInt{26, 36, 32, 8}), m_Device.GetScissorRect());
    SetLightScissorRect(rects, false, viewport, false, 64, 32, m_Device);
    // With the flag off the viewport's origin is left out: 0.25 * 64 = 16 and 0.5 * 32 = 16.
    EXPECT_EQ((RectInt{16, 16, 32, 8}), m_Device.GetScissorRect());
    // The first argument tells whether the scissor was on before; when it is false the rectangle
    // is ignored and the scissor goes off.
    RestoreScissorRect(true, RectInt{1, 2, 3, 4}, m_Device);
    EXPECT_EQ((RectInt{1, 2, 3, 4}), m_Device.GetScissorRect());
    RestoreScissorRect(false, RectInt{1, 2, 3, 4}, m_Device);
    EXPECT_FALSE(m_Device.IsScissorEnabled());
}

namespace
{
    // The release function is a plain function pointer and cannot capture, so the calls are
    // recorded here and the test clears the list first.
    std::vector<RenderTexture*> gReleasedShadowMaps;
    void RecordShadowMapRelease(RenderTexture* texture) { gReleasedShadowMaps.push_back(texture); }
}

TEST(ShadowMapCacheTest, TheFirstRecordOfALightStaysUntilReleased)
{
    gReleasedShadowMaps.clear();
    ShadowMapCache::SetReleaseFunction(&RecordShadowMapRelease);
    {
        ShadowMapCache cache;
        ShadowMapCache::Entry first = {}, second = {};
        // Made-up addresses that are only compared and passed on; nothing here reads through them.
        first.shadowMap = reinterpret_cast<RenderTexture*>(0x1000);
        first.shadowSettings = 1;
        second.shadowMap = reinterpret_cast<RenderTexture*>(0x2000);
        second.shadowSettings = 2;
        EXPECT_EQ(nullptr, cache.Find(5));
        cache.Insert(5, first);
        // A second insert for the same light changes nothing: the settings found afterwards are
        // still 1.
        cache.Insert(5, second);
        ASSERT_NE(nullptr, cache.Find(5));
        EXPECT_EQ(1, cache.Find(5)->shadowSettings);
        cache.Insert(6, second);
        cache.ReleaseAll();
        EXPECT_EQ(0u, cache.GetCount());
        EXPECT_EQ(nullptr, cache.Find(5));
        // One release per stored record, in the order of insertion. The refused insert under 5
        // adds none, so the second texture appears once, from light 6.
        ASSERT_EQ(2u, gReleasedShadowMaps.size());
        EXPECT_EQ(first.shadowMap, gReleasedShadowMaps[0]);
        EXPECT_EQ(second.shadowMap, gReleasedShadowMaps[1]);
    }
    // The inner scope has destroyed the cache by now, so the function stays installed for the
    // cache's whole life.
    ShadowMapCache::SetReleaseFunction(nullptr);
}
