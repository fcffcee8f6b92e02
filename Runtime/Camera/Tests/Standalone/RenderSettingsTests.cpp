// The scene's lighting environment: its stored layout written by hand, the upgrades of older
// layouts, its consistency rules, and the fog, ambient and reflection values it pushes into the
// global shader state of a recording device. Runs in its own process: it installs the main
// device, the global render state and the colour-space query.

#include "Runtime/Camera/RenderSettings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Math/AnimationCurveTransfer.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Serialization/Tests/HandWrittenBytes.h"
#include "Runtime/Serialization/Tests/SerializationTestUtilities.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Held at file scope because the query installed in SetUp is a plain function without context. The
// tests treat 0 as gamma and 1 as linear. SetUp puts it back to 0, so a test may leave it at 1.
int gColorSpace = 0;
int ColorSpaceQuery() { return gColorSpace; }

// The sRGB curves as the colour-space conversion defines them, in double precision.
double SrgbToLinear(double x)
{
    // The straight piece near black. At 0.04045 it gives 0.0031308, which is the threshold at
    // which LinearToSrgb switches pieces, so the two functions invert each other across the joint.
    // Negative input also comes through here and stays negative.
    if (x <= 0.04045)
        return x / 12.92;
    // The curved piece: 0.5 becomes about 0.2140.
    if (x < 1.0)
        return std::pow((x + 0.055) / 1.055, 2.4);
    // Above one the curve is a bare 2.2 power, which starts from 1 and so joins on without a jump:
    // 2.0 becomes about 4.59.
    return x == 1.0 ? 1.0 : std::pow(x, 2.2);
}
double LinearToSrgb(double x)
{
    // Negative input is clamped here, so it does not round-trip with SrgbToLinear.
    if (x <= 0.0)
        return 0.0;
    // The straight piece for dark values: 0.0005 becomes 0.00646.
    if (x <= 0.0031308)
        return 12.92 * x;
    if (x < 1.0)
        return 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
    // Mirrors the bare power that SrgbToLinear uses above one.
    return x == 1.0 ? 1.0 : std::pow(x, 1.0 / 2.2);
}

using SerializationTests::LayoutBytes;
// Returns the same builder it was given, so the sixteen bytes of a colour are appended in place
// and further calls can be chained.
LayoutBytes& Color(LayoutBytes& b, float r, float g, float bl, float a) { return b.F32(r).F32(g).F32(bl).F32(a); }
// A null reference: file id 0, path id 0.
LayoutBytes& NullRef(LayoutBytes& b) { return b.Zeros(12); }

// Each test gets a new fixture, and with it a new recording device and settings object. The shader
// runtime and the global render state are shared by the whole process, so keywords and sheet
// values set by one test are still there in the next. A test therefore has to apply its settings
// before it checks them.
class RenderSettingsTest : public testing::Test
{
protected:
    // Installs the globals first and creates the settings last, so that the device, the render
    // state and the colour-space query are already in place when the object is created and reset.
    void SetUp() override
    {
        // A keyword count of zero stands for a runtime that has not been set up yet; later tests
        // in the process skip this step.
        if (GetShaderKeywordCount() == 0)
            InitializeShaderRuntime();
        // Created once and then kept, since it is process-wide and TearDown does not destroy it.
        if (GetGlobalShaderRenderStatePtr() == nullptr)
            InitializeGlobalShaderRenderState();
        SetGfxDevice(&m_Device);
        gColorSpace = 0;
        SetActiveColorSpaceQuery(&ColorSpaceQuery);
        m_Settings = CreateObjectFromCode<RenderSettings>();
        // Starts each test from the defaults, so a test sets only the fields it depends on.
        m_Settings->Reset();
    }
    void TearDown() override
    {
        // Some tests register their settings as the active manager. The slot is emptied before the
        // object is destroyed, or the context would keep a pointer to a dead object for the next
        // test. A slot holding something else is left alone.
        if (GetManagerPtrFromContext(ManagerContext::kRenderSettings) == m_Settings)
            SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
        DestroySingleObject(m_Settings);
        // The materials go after the settings that may refer to them.
        for (Material* m : m_Materials)
            DestroySingleObject(m);
        SetActiveColorSpaceQuery(nullptr);
        // The device is a member of the fixture and dies with it, so the global pointer has to be
        // dropped here.
        SetGfxDevice(nullptr);
    }

    // Reads back what the code under test stored in the device's builtin parameters. An unknown
    // name records a failure and yields NaN, which fails a later near-comparison too, instead of
    // indexing with -1.
    Vector4f Builtin(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(LookupBuiltinVector(name, &index)) << name;
        return index >= 0 ? m_Device.GetBuiltinParamValues().GetVectorParam(index) : Vector4f(NAN, NAN, NAN, NAN);
    }
    void ExpectBuiltin(const char* name, double x, double y, double z, double w, double tolerance = 1e-6)
    {
        const Vector4f v = Builtin(name);
        EXPECT_NEAR(x, v.x, tolerance) << name;
        EXPECT_NEAR(y, v.y, tolerance) << name;
        EXPECT_NEAR(z, v.z, tolerance) << name;
        EXPECT_NEAR(w, v.w, tolerance) << name;
    }
    // Plants a stale value, so that a test can show the code under test overwrites it. The
    // assertion leaves only this helper on an unknown name; the calling test carries on.
    void SetBuiltinVectorForTest(const char* name, const Vector4f& v)
    {
        int index = -1;
        ASSERT_TRUE(LookupBuiltinVector(name, &index));
        m_Device.GetBuiltinParamValues().SetVectorParam(index, v);
    }
    // Keywords are read from the process-wide render state, not from the device, so they outlive
    // the fixture's device.
    bool Keyword(ShaderKeyword k) { return GetGlobalShaderRenderStatePtr()->keywords.IsEnabled(k); }
    // The fixture owns the returned material and destroys it in TearDown; a test must not destroy
    // it itself.
    Material* MakeSkyboxMaterial()
    {
        Material* m = Material::CreateMaterial(nullptr, 0);
        m_Materials.push_back(m);
        return m;
    }

    RecordingGfxDevice m_Device;
    // Owned by the fixture: created in SetUp and destroyed in TearDown.
    RenderSettings* m_Settings = nullptr;
    // What MakeSkyboxMaterial has handed out, kept for destruction.
    std::vector<Material*> m_Materials;
};
}

TEST(RenderSettingsFog, Exp2FactorFollowsItsFormula)
{
    // The factor depends on the product of the two numbers alone: {100, 0.01} and {250, 0.004}
    // both multiply to 1 and give 1 - 1/e, about 0.632. A zero in either place gives 0, and {1000,
    // 0.05} is so far out that the result is 1 within the tolerance.
    const float cases[][2] = {{0.0f, 0.5f}, {10.0f, 0.01f}, {100.0f, 0.01f}, {250.0f, 0.004f}, {1000.0f, 0.05f}, {37.5f, 0.0f}};
    for (const auto& c : cases)
    {
        const double x = double(c[0]) * double(c[1]);
        EXPECT_NEAR(1.0 - std::exp(-(x * x)), CalculateFogFactorExp2(c[0], c[1]), 1e-6) << c[0] << " " << c[1];
    }
}

TEST_F(RenderSettingsTest, FogValuesAndKeywordsPerMode)
{
    struct Case
    {
        bool fog;
        int mode;
        float start, end, density;
    };
    // The rows run one after another on the same settings and global state, so each row also
    // checks that nothing of the previous mode is left behind.
    const Case cases[] = {
        {false, 1, 5.0f, 50.0f, 0.2f},     // off: the far defaults
        {true, 1, 10.0f, 110.0f, 0.25f},   // linear
        {true, 1, 40.0f, 40.00005f, 0.1f}, // linear with no range
        {true, 2, 10.0f, 110.0f, 0.3f},    // exponential: no linear terms
        {true, 3, 10.0f, 110.0f, 0.05f},   // exponential squared
    };
    for (const Case& c : cases)
    {
        m_Settings->m_Fog = c.fog;
        m_Settings->m_FogMode = c.mode;
        m_Settings->m_LinearFogStart = c.start;
        m_Settings->m_LinearFogEnd = c.end;
        m_Settings->m_FogDensity = c.density;
        m_Settings->m_FogColor = ColorRGBAf(0.5f, 0.25f, 0.75f, 0.5f);
        // Cleared first, so the flag seen after the apply can only come from this apply's own
        // writes.
        m_Device.GetBuiltinParamValues().dirty = false;
        m_Settings->ApplyRenderSettings();
        EXPECT_TRUE(m_Device.GetBuiltinParamValues().dirty);

        // Fog that is switched off behaves as mode 0, whatever mode is stored; the first row
        // stores mode 1 to show this.
        const int mode = c.fog ? c.mode : 0;
        const double start = mode ? c.start : 10000.0, end = mode ? c.end : 20000.0, density = mode ? c.density : 0.0;
        const double range = double(c.end) - double(c.start);
        // The third row has a range of about 0.00005, below the 0.0001 limit. Its linear terms
        // must be zero instead of a reciprocal near 20000; with an empty range the division would
        // give infinity.
        const bool linearTerms = mode == 1 && std::fabs(range) > 0.0001;
        const double inverse = linearTerms ? 1.0 / range : 0.0;
        const std::string what = "mode " + std::to_string(mode);
        SCOPED_TRACE(what);
        ExpectBuiltin("zolva_FogStart", start, start, start, start, 1e-3);
        ExpectBuiltin("zolva_FogEnd", end, end, end, end, 1e-3);
        ExpectBuiltin("zolva_FogDensity", density, density, density, density);
        // For the linear row from 10 to 110 the inverse is 0.01, so z is -0.01 and w is 1.1: z *
        // distance + w is 1 at distance 10 and 0 at 110. The first two terms carry the density
        // divided by the root of ln 2 and by ln 2, which lets a power of two stand in for the
        // natural exponential. They follow the density in linear mode as well.
        ExpectBuiltin("zolva_FogParams", density / std::sqrt(std::log(2.0)), density / std::log(2.0), -inverse, end * inverse, 1e-5);
        // SetUp left the colour space at gamma, so the colour arrives unconverted, and it is
        // written even when the fog is off.
        ExpectBuiltin("zolva_FogColor", 0.5, 0.25, 0.75, 0.5);
        // At most one of the three keywords may be on, and none when the fog is off.
        EXPECT_EQ(mode == 1, Keyword(kShaderKeywordFogLinear));
        EXPECT_EQ(mode == 2, Keyword(kShaderKeywordFogExp));
        EXPECT_EQ(mode == 3, Keyword(kShaderKeywordFogExp2));
    }
}

TEST_F(RenderSettingsTest, SetUseFogSwitchesTheFogAloneAndLinearProjectsLineariseItsColour)
{
    gColorSpace = 1;
    m_Settings->m_FogMode = 2;
    m_Settings->m_FogDensity = 0.5f;
    m_Settings->m_FogColor = ColorRGBAf(0.5f, 0.02f, 1.0f, 0.25f);
    // ApplyRenderSettings is not called in this test: the setter itself has to push the fog values
    // and the keyword.
    m_Settings->SetUseFog(true);
    EXPECT_TRUE(m_Settings->GetUseFog());
    EXPECT_TRUE(Keyword(kShaderKeywordFogExp));
    ExpectBuiltin("zolva_FogDensity", 0.5, 0.5, 0.5, 0.5);
    // 0.5 goes through the curved piece and becomes 0.2140, 0.02 through the straight one and
    // becomes 0.00155. Alpha is not a colour and keeps its 0.25.
    ExpectBuiltin("zolva_FogColor", SrgbToLinear(0.5), SrgbToLinear(0.02), 1.0, 0.25, 1e-6);
    // Switching off must clear what switching on set, although the stored mode and density are
    // unchanged.
    m_Settings->SetUseFog(false);
    EXPECT_FALSE(Keyword(kShaderKeywordFogExp));
    ExpectBuiltin("zolva_FogDensity", 0, 0, 0, 0);
    ExpectBuiltin("zolva_FogParams", 0, 0, 0, 0);
}

TEST_F(RenderSettingsTest, SetupAmbientWritesTheColoursInBothColourSpaces)
{
    m_Settings->m_AmbientSkyColor = ColorRGBAf(0.6f, 0.4f, 0.2f, 0.8f);
    m_Settings->m_AmbientEquatorColor = ColorRGBAf(0.3f, 0.03f, 0.9f, 1.0f);
    m_Settings->m_AmbientGroundColor = ColorRGBAf(0.1f, 0.2f, 0.0f, 0.5f);
    m_Settings->m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f);
    for (int space : {0, 1})
    {
        gColorSpace = space;
        SCOPED_TRACE(space ? "linear" : "gamma");
        // Applied to red, green and blue alone; the alpha values below are the same in both
        // spaces.
        auto conv = [&](double x) { return space ? SrgbToLinear(x) : x; };
        m_Settings->ApplyRenderSettings();
        m_Settings->SetupAmbient(m_Device);
        const double t = 1e-6;
        // This parameter holds half the sky colour, alpha included. The halving comes after the
        // conversion: red 0.6 gives 0.3 in gamma, but 0.3185 / 2 = 0.159 in linear.
        ExpectBuiltin("glstate_lightmodel_ambient", conv(0.6) * 0.5, conv(0.4) * 0.5, conv(0.2) * 0.5, 0.4, t);
        ExpectBuiltin("zolva_AmbientSky", conv(0.6), conv(0.4), conv(0.2), 0.8, t);
        ExpectBuiltin("zolva_AmbientEquator", conv(0.3), conv(0.03), conv(0.9), 1.0, t);
        ExpectBuiltin("zolva_AmbientGround", conv(0.1), conv(0.2), 0.0, 0.5, t);
        ExpectBuiltin("zolva_ShadowColor", conv(0.42), conv(0.478), conv(0.627), 1.0, t);
        // No skybox material: no indirect specular.
        ExpectBuiltin("zolva_IndirectSpecColor", 0, 0, 0, 1);
    }
}

TEST_F(RenderSettingsTest, ApplyFillsTheGlobalLightDefaults)
{
    ShaderPropertySheet& sheet = GetGlobalShaderRenderStatePtr()->sheet;
    // Planted in one vector and one float, so that the check shows the apply overwrites old values
    // and does not merely add missing ones.
    const float junk[4] = {9, 9, 9, 9};
    sheet.SetVector(PropertyNameToID("_LightDir"), junk, 0);
    sheet.SetFloat(PropertyNameToID("_LightAsQuad"), 0, 5.0f);
    m_Settings->ApplyRenderSettings();
    struct Expected
    {
        const char* name;
        float v[4];
    };
    const Expected vectors[] = {{"_LightPos", {0, 0, 0, 1}}, {"_LightDir", {0, 0, 1, 0}}, {"_LightColor", {0, 0, 0, 0}},
                                {"zolva_Lightmap_HDR", {0, 0, 0, 0}}, {"zolva_DynamicLightmap_HDR", {0, 0, 0, 0}}};
    for (const Expected& e : vectors)
    {
        // A negative offset means the sheet has no such property. The assertion stops the test
        // before that offset is used to read memory.
        const int offset = sheet.GetVectorValueOffset(PropertyNameToID(e.name));
        ASSERT_GE(offset, 0) << e.name;
        float got[4];
        std::memcpy(got, sheet.GetValueAt(offset), sizeof(got));
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(e.v[c], got[c]) << e.name << " " << c;
    }
    const int quad = sheet.GetFloatValueOffset(PropertyNameToID("_LightAsQuad"));
    ASSERT_GE(quad, 0);
    float asQuad = -1;
    std::memcpy(&asQuad, sheet.GetValueAt(quad), 4);
    EXPECT_EQ(0.0f, asQuad);
    // For the textures only their presence in the sheet is checked, not which texture is bound.
    for (const char* texture : {"_LightTextureB0", "_LightTexture0", "_ShadowMapTexture", "_HaloFalloff"})
        EXPECT_GE(sheet.GetTextureValueOffset(PropertyNameToID(texture)), 0) << texture;
}

// The colour space stays at gamma throughout, yet the expected probes are linear: the effective
// probe does not depend on the project's colour space here.
TEST_F(RenderSettingsTest, EffectiveAmbientProbePerMode)
{
    const ColorRGBAf sky(0.5f, 0.25f, 0.75f, 1.0f);
    m_Settings->m_AmbientSkyColor = sky;
    m_Settings->m_AmbientEquatorColor = ColorRGBAf(0.9f, 0.1f, 0.1f, 1.0f);
    m_Settings->m_AmbientGroundColor = ColorRGBAf(0.1f, 0.9f, 0.1f, 1.0f);
    // Every coefficient gets its own value, so a swapped or skipped one would show.
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        m_Settings->m_AmbientProbe.sh[i] = 0.01f * float(i + 1);

    // Custom: the stored probe as it is, even with a skybox material.
    m_Settings->m_AmbientMode = RenderSettings::kAmbientCustom;
    m_Settings->m_SkyboxMaterial = MakeSkyboxMaterial();
    m_Settings->ApplyRenderSettings();
    // Compared exactly, since no weighting may touch the stored probe in this mode. The intensity
    // is therefore not applied.
    EXPECT_EQ(m_Settings->m_AmbientProbe, m_Settings->GetEffectiveAmbientProbe());

    // Skybox with a material: the stored probe weighted by the linearised intensity.
    m_Settings->m_AmbientMode = RenderSettings::kAmbientSkybox;
    // 0.5 linearises to 0.2140, so the first stored coefficient, 0.01, comes out as 0.00214.
    m_Settings->m_AmbientIntensity = 0.5f;
    m_Settings->ApplyRenderSettings();
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_NEAR(0.01 * (i + 1) * SrgbToLinear(0.5), m_Settings->GetEffectiveAmbientProbe().sh[i], 1e-6) << i;

    // Flat, and skybox without a material, use the sky colour alone: with the radiance form the
    // probe is that linear colour as a constant term; from the six faces the constant term is
    // the colour as bytes.
    m_Settings->m_SkyboxMaterial = PPtr<Material>();
    // Runs both modes in both forms. The equator and ground colours set above differ from the sky,
    // so either of them leaking into the probe would change a coefficient.
    for (int mode : {RenderSettings::kAmbientFlat, RenderSettings::kAmbientSkybox})
        for (bool radiance : {true, false})
        {
            m_Settings->m_AmbientMode = mode;
            m_Settings->m_UseRadianceAmbientProbe = radiance;
            m_Settings->ApplyRenderSettings();
            const SphericalHarmonicsL2& probe = m_Settings->GetEffectiveAmbientProbe();
            for (int c = 0; c < 3; ++c)
            {
                const double linear = SrgbToLinear(sky[c]);
                // The byte form rounds to steps of 1/255: 0.5 linearises to 0.21404, times 255 is
                // 54.58, rounded 55, and 55/255 is 0.21569. That is 0.0016 away from the unrounded
                // value, well beyond the tolerance, so the two forms cannot be confused for this
                // channel.
                const double expected = radiance ? linear : std::floor(linear * 255.0 + 0.5) / 255.0;
                EXPECT_NEAR(expected, probe.GetCoefficient(c, 0), 1e-4) << mode << radiance << c;
                // Light that is equal from all sides has no directional part, so every coefficient
                // after the constant one must vanish.
                for (int k = 1; k < SphericalHarmonicsL2::kCoeffCount; ++k)
                    EXPECT_NEAR(0.0, probe.GetCoefficient(c, k), 1e-4) << mode << radiance << c << k;
            }
        }

    // Gradient: a brighter sky than ground shows in the y term (index 1), the same way in both
    // forms.
    m_Settings->m_AmbientMode = RenderSettings::kAmbientTrilight;
    m_Settings->m_AmbientSkyColor = ColorRGBAf(1, 1, 1, 1);
    m_Settings->m_AmbientEquatorColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    m_Settings->m_AmbientGroundColor = ColorRGBAf(0, 0, 0, 1);
    for (bool radiance : {true, false})
    {
        m_Settings->m_UseRadianceAmbientProbe = radiance;
        m_Settings->ApplyRenderSettings();
        // The two forms need not agree on the exact size of this term. The check asks for the
        // sign, and for a size clearly above rounding noise.
        EXPECT_GT(m_Settings->GetEffectiveAmbientProbe().GetCoefficient(0, 1), 0.01f) << radiance;
    }
}

TEST_F(RenderSettingsTest, IndirectSpecularColourNeedsASkyboxMaterial)
{
    m_Settings->m_AmbientProbe.SetZero();
    m_Settings->m_AmbientProbe.GetCoefficient(0, 0) = 0.4f;
    m_Settings->m_AmbientProbe.GetCoefficient(1, 0) = 0.2f;
    m_Settings->m_AmbientProbe.GetCoefficient(2, 0) = 0.001f;
    m_Settings->m_ReflectionIntensity = 0.5f;
    // A stale colour, so the black expected below must have been written by the apply.
    m_Settings->m_IndirectSpecularColor = ColorRGBAf(7, 7, 7, 7);
    m_Settings->ApplyRenderSettings();
    const ColorRGBAf none = m_Settings->GetIndirectSpecularColor();
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 1), none);

    m_Settings->m_SkyboxMaterial = MakeSkyboxMaterial();
    for (int space : {0, 1})
    {
        gColorSpace = space;
        m_Settings->ApplyRenderSettings();
        const ColorRGBAf c = m_Settings->GetIndirectSpecularColor();
        // The probe is linear, so a linear project takes the product as it is and a gamma project
        // encodes it. The intensity is multiplied in before the encoding: 0.4 * 0.5 = 0.2 becomes
        // 0.4845, while encoding first would give another result.
        auto conv = [&](double x) { return space ? x : LinearToSrgb(x); };
        EXPECT_NEAR(conv(0.2), c.r, 1e-5) << space;
        EXPECT_NEAR(conv(0.1), c.g, 1e-5) << space;
        // 0.001 * 0.5 = 0.0005 lies on the straight piece of the curve and becomes 0.00646 in
        // gamma.
        EXPECT_NEAR(conv(0.0005), c.b, 1e-6) << space;
        // Alpha carries the reflection intensity itself, unconverted in both spaces.
        EXPECT_EQ(0.5f, c.a);
    }
}

TEST_F(RenderSettingsTest, ConsistencyBringsValuesIntoRange)
{
    struct Case
    {
        int resolution, expectedResolution;
        float density, expectedDensity;
        float halo, expectedHalo;
        int bounces, expectedBounces;
    };
    // Resolutions end as powers of two from 16 to 2048: 48 becomes 64, 96 and 100 become 128, 5
    // and 0 are raised to 16, and 3000 comes down to 2048. Density and halo strength are held in 0
    // to 1, bounces in 1 to 5. NaN has to end as 0; since every ordered comparison with NaN is
    // false, the way a clamp is written decides whether it gets through.
    const Case cases[] = {
        {100, 128, 2.0f, 1.0f, 1.5f, 1.0f, 0, 1},      {96, 128, -1.0f, 0.0f, -0.5f, 0.0f, 9, 5},
        {3000, 2048, 0.5f, 0.5f, 0.25f, 0.25f, 3, 3}, {5, 16, NAN, 0.0f, NAN, 0.0f, 1, 1},
        {2048, 2048, 1.0f, 1.0f, 0.0f, 0.0f, 5, 5},     {0, 16, 0.0f, 0.0f, 1.0f, 1.0f, -3, 1},
        {48, 64, 0.01f, 0.01f, 0.5f, 0.5f, 2, 2},
    };
    for (const Case& c : cases)
    {
        m_Settings->m_DefaultReflectionResolution = c.resolution;
        m_Settings->m_FogDensity = c.density;
        m_Settings->m_HaloStrength = c.halo;
        m_Settings->m_ReflectionBounces = c.bounces;
        // One call has to repair all four fields, as every row sets them together.
        m_Settings->CheckConsistency();
        EXPECT_EQ(c.expectedResolution, m_Settings->m_DefaultReflectionResolution) << c.resolution;
        EXPECT_EQ(c.expectedDensity, m_Settings->m_FogDensity) << c.density;
        EXPECT_EQ(c.expectedHalo, m_Settings->m_HaloStrength) << c.halo;
        EXPECT_EQ(c.expectedBounces, m_Settings->m_ReflectionBounces) << c.bounces;
    }
    m_Settings->m_LinearFogStart = 50.0f;
    m_Settings->m_LinearFogEnd = 20.0f;
    m_Settings->CheckConsistency();
    // An end before the start is moved to just behind it: 50 + 0.01. The linear fog range thus
    // stays positive.
    EXPECT_FLOAT_EQ(50.01f, m_Settings->m_LinearFogEnd);
    m_Settings->m_LinearFogEnd = 80.0f;
    m_Settings->CheckConsistency();
    // An end that already lies behind the start is kept exactly.
    EXPECT_EQ(80.0f, m_Settings->m_LinearFogEnd);
}

TEST_F(RenderSettingsTest, ResetGivesTheDefaultsAndNoCookieWithoutTheBuiltinFile)
{
    // Starts before the reset, so any error logged while looking for the cookie is caught.
    LogCapture log;
    // Moves some fields off their defaults, so that the reset has something to undo.
    m_Settings->m_FogMode = 1;
    m_Settings->m_AmbientIntensity = 3.0f;
    m_Settings->m_DefaultReflectionResolution = 512;
    m_Settings->Reset();
    EXPECT_EQ(3, m_Settings->m_FogMode);
    EXPECT_EQ(1.0f, m_Settings->m_AmbientIntensity);
    EXPECT_EQ(128, m_Settings->m_DefaultReflectionResolution);
    EXPECT_EQ(ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f), m_Settings->m_AmbientSkyColor);
    EXPECT_EQ(ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f), m_Settings->m_SubtractiveShadowColor);
    EXPECT_EQ(0.5f, m_Settings->m_HaloStrength);
    EXPECT_EQ(300.0f, m_Settings->m_LinearFogEnd);
    EXPECT_EQ(nullptr, m_Settings->GetDefaultSpotCookie());
    // The reference itself is empty, rather than pointing at an object that cannot be found.
    EXPECT_EQ(kInstanceIDNone, m_Settings->m_SpotCookie.GetInstanceID());
    EXPECT_EQ(0u, log.Count(kLogTypeError)) << "a missing cookie is not an error";
}

TEST_F(RenderSettingsTest, ActiveSceneChangeAppliesTheActiveSettings)
{
    // Being registered here is what makes these settings the active ones. TearDown removes the
    // entry.
    SetManagerInContext(ManagerContext::kRenderSettings, m_Settings);
    m_Settings->m_Fog = true;
    m_Settings->m_FogMode = 2;
    // The fog fields above were set directly, which pushes nothing; the keyword can only come on
    // through this callback.
    GlobalCallbacks::Get().activeSceneChanged.Invoke();
    EXPECT_TRUE(Keyword(kShaderKeywordFogExp));
    // Awake of the active settings applies them too; another object does nothing.
    m_Settings->m_FogMode = 1;
    m_Settings->AwakeFromLoad(kAwakeFromLoadDefault);
    EXPECT_TRUE(Keyword(kShaderKeywordFogLinear));
    // Never registered in the context. Its mode differs from the active one, so applying it by
    // mistake would swap the linear keyword for the squared one.
    RenderSettings* other = CreateObjectFromCode<RenderSettings>();
    other->m_Fog = true;
    other->m_FogMode = 3;
    other->AwakeFromLoad(kAwakeFromLoadDefault);
    EXPECT_TRUE(Keyword(kShaderKeywordFogLinear));
    EXPECT_FALSE(Keyword(kShaderKeywordFogExp2));
    DestroySingleObject(other);
}

TEST_F(RenderSettingsTest, SunFallsBackToTheMainDirectionalLight)
{
    // Static, so that the lambda below can use it without a capture.
    static Light* s_Main = nullptr;
    Light* main = CreateObjectFromCode<Light>();
    Light* own = CreateObjectFromCode<Light>();
    s_Main = main;
    GetRenderSettingsServices().getMainDirectionalLight = [] { return s_Main; };
    EXPECT_EQ(main, m_Settings->GetSun());
    m_Settings->m_Sun = own;
    EXPECT_EQ(own, m_Settings->GetSun());
    // The settings still hold a reference to this light. It has to resolve to nothing from now on,
    // so that the fallback is taken instead of a dead pointer.
    DestroySingleObject(own);
    EXPECT_EQ(main, m_Settings->GetSun()) << "a destroyed sun falls back";
    // The services are global and outlive the test. With no service installed there is no
    // fallback, and the sun is null.
    GetRenderSettingsServices().getMainDirectionalLight = nullptr;
    EXPECT_EQ(nullptr, m_Settings->GetSun());
    DestroySingleObject(main);
}

TEST_F(RenderSettingsTest, SkyLightingTakesTheSunsColourAndTheTransformedPointAhead)
{
    // SetupSkyboxLighting takes no settings argument; it finds them through the context.
    SetManagerInContext(ManagerContext::kRenderSettings, m_Settings);
    GameObject* go = CreateGameObject("Sun", "Transform", "Light", nullptr);
    ASSERT_NE(nullptr, go);
    Transform& transform = go->GetComponent<Transform>();
    transform.SetPosition(Vector3f(1, 2, 3));
    // The sine and cosine of 45 degrees, half the rotation angle, as a quaternion needs.
    const float h = std::sqrt(0.5f);
    transform.SetRotation(Quaternionf(0, h, 0, h)); // 90 degrees about y
    m_Settings->m_Sun = go->QueryComponent<Light>();
    // Replaces the light's colour calculation with fixed values. Blue is above one to show that
    // the colour is passed on without clamping.
    GetRenderSettingsServices().getLightShaderColor = [](Light*) { return ColorRGBAf(0.25f, 0.5f, 2.0f, 1.0f); };
    // Stale values, which the sky lighting is expected to clear.
    SetBuiltinVectorForTest("zolva_VertexLightParams", Vector4f(3, 3, 3, 3));
    SetupSkyboxLighting();
    // (0, 0, -1) turned 90 degrees about y is (-1, 0, 0), then moved to the position.
    ExpectBuiltin("_WorldSpaceLightPos0", 0.0, 2.0, 3.0, 0.0, 1e-5);
    ExpectBuiltin("_LightColor0", 0.25, 0.5, 2.0, 1.0);
    ExpectBuiltin("zolva_VertexLightParams", 0, 0, 0, 0);

    // No sun at all: no light colour.
    m_Settings->m_Sun = PPtr<Light>();
    // No main-light service is installed in this test, so an empty sun has no fallback. The colour
    // written by the first call must be replaced with zero.
    SetupSkyboxLighting();
    ExpectBuiltin("_LightColor0", 0, 0, 0, 0);
    GetRenderSettingsServices().getLightShaderColor = nullptr;
    DestroyObjectHighLevel(go);
}

TEST_F(RenderSettingsTest, SkyInSinglePassStereoChangesOnlyEachEyesProjection)
{
    m_Device.StoreSinglePassStereoMode(1);
    // The eyes differ in field of view, in aspect and in the sign of their offset, so a matrix
    // given to the wrong eye would be noticed.
    Matrix4x4f projection[2], view[2];
    projection[0].SetPerspective(90.0f, 1.0f, 0.5f, 100.0f);
    projection[1].SetPerspective(80.0f, 1.2f, 0.5f, 100.0f);
    view[0].SetTranslate(Vector3f(-0.03f, 0, 0));
    view[1].SetTranslate(Vector3f(0.03f, 0, 0));
    for (int eye = 0; eye < 2; ++eye)
    {
        m_Device.SetStereoMatrix(eye, kStereoMatrixProjection, projection[eye]);
        m_Device.SetStereoMatrix(eye, kStereoMatrixView, view[eye]);
    }
    auto eyeMatrix = [&](int eye, int kind) {
        Matrix4x4f m;
        EXPECT_TRUE(m_Device.GetStereoMatrix(eye, kind, &m));
        return m;
    };

    Matrix4x4f saved[2];
    // Hands back the original projections through the last argument; the restore below depends on
    // them, so the two calls belong together.
    SetSkyboxStereoProjections(m_Device, 0.5f, false, saved);
    for (int eye = 0; eye < 2; ++eye)
    {
        EXPECT_EQ(projection[eye], saved[eye]) << eye;
        // Each eye's new projection is derived from its own old one, while its view must stay
        // untouched.
        EXPECT_EQ(MakeSkyboxProjection(projection[eye], 0.5f, 0.0f), eyeMatrix(eye, kStereoMatrixProjection)) << eye;
        EXPECT_EQ(view[eye], eyeMatrix(eye, kStereoMatrixView)) << eye;
    }
    RestoreSkyboxStereoProjections(m_Device, saved);
    for (int eye = 0; eye < 2; ++eye)
        EXPECT_EQ(projection[eye], eyeMatrix(eye, kStereoMatrixProjection)) << eye;

    // A whole sky draw leaves every eye's matrices as they were (the mono setters would give
    // both eyes one view).
    Material* sky = MakeSkyboxMaterial();
    // The camera carries the first eye's matrices. If the draw set or restored those for both
    // eyes, the second eye would end up with the first one's view.
    SkyboxCameraView camera{Vector3f(1, 2, 3), 0.5f, 100.0f, view[0], projection[0], false, false};
    RenderSkybox(sky, camera);
    for (int eye = 0; eye < 2; ++eye)
    {
        EXPECT_EQ(projection[eye], eyeMatrix(eye, kStereoMatrixProjection)) << eye;
        EXPECT_EQ(view[eye], eyeMatrix(eye, kStereoMatrixView)) << eye;
    }
    m_Device.StoreSinglePassStereoMode(0);
}

TEST_F(RenderSettingsTest, ApplyHandsHalosAndDefaultReflectionToTheirOwners)
{
    // Static, so the lambdas can fill them without captures. They also survive a repeated run of
    // the test, which is why the list is cleared below.
    static std::vector<int> s_Selectors;
    static InstanceID s_Reflection = 0;
    static float s_Intensity = 0;
    s_Selectors.clear();
    GetRenderSettingsServices().updateLightHalosAndFlares = [](int selector) { s_Selectors.push_back(selector); };
    GetRenderSettingsServices().setDefaultReflection = [](InstanceID cubemap, float intensity) {
        s_Reflection = cubemap;
        s_Intensity = intensity;
    };
    // The two references carry made-up ids. Only the id is handed to the service, so no cubemap
    // has to exist.
    m_Settings->m_GeneratedSkyboxReflection = PPtr<Cubemap>(InstanceID(1234));
    m_Settings->m_CustomReflection = PPtr<Cubemap>(InstanceID(5678));
    m_Settings->m_ReflectionIntensity = 0.75f;
    m_Settings->ApplyRenderSettings();
    // One apply makes exactly one call, with selector 0.
    EXPECT_EQ(std::vector<int>{0}, s_Selectors);
    EXPECT_EQ(InstanceID(1234), s_Reflection);
    EXPECT_EQ(0.75f, s_Intensity);
    // With the default mode the generated cubemap was passed on; mode 1 selects the custom one.
    m_Settings->m_DefaultReflectionMode = 1;
    m_Settings->ApplyRenderSettings();
    EXPECT_EQ(InstanceID(5678), s_Reflection);
    UpdateAllLightHalosAndFlares(2);
    // The selector is handed through as given. The list also holds the zeros from the two applies,
    // so only the last entry is compared.
    EXPECT_EQ(2, s_Selectors.back());
    // The services are global, so the lambdas are taken out again for the tests that follow.
    GetRenderSettingsServices().updateLightHalosAndFlares = nullptr;
    GetRenderSettingsServices().setDefaultReflection = nullptr;
}

// ---- the stored layout ----

namespace
{
// The current layout, written by hand; every value distinct.
LayoutBytes CurrentLayout()
{
    LayoutBytes b;
    // A bool takes one byte; the alignment pads it to four, so the colour after it starts at
    // offset 4.
    b.U8(true).Align();                   // m_Fog
    Color(b, 0.1f, 0.2f, 0.3f, 0.4f);     // m_FogColor
    b.U32(2);                             // m_FogMode
    b.F32(0.05f);                         // m_FogDensity
    b.F32(3.0f);                          // m_LinearFogStart
    b.F32(90.0f);                         // m_LinearFogEnd
    Color(b, 0.5f, 0.6f, 0.7f, 1.0f);     // m_AmbientSkyColor
    Color(b, 0.2f, 0.3f, 0.4f, 1.0f);     // m_AmbientEquatorColor
    Color(b, 0.0f, 0.1f, 0.2f, 1.0f);     // m_AmbientGroundColor
    b.F32(1.25f);                         // m_AmbientIntensity
    b.U32(1);                             // m_AmbientMode
    Color(b, 0.9f, 0.8f, 0.7f, 0.6f);     // m_SubtractiveShadowColor
    NullRef(b);                           // m_SkyboxMaterial
    b.F32(0.7f);                          // m_HaloStrength
    b.F32(0.8f);                          // m_FlareStrength
    b.F32(2.5f);                          // m_FlareFadeSpeed
    NullRef(b);                           // m_HaloTexture
    NullRef(b);                           // m_SpotCookie
    b.U32(1);                             // m_DefaultReflectionMode
    b.U32(256);                           // m_DefaultReflectionResolution
    b.U32(3);                             // m_ReflectionBounces
    b.F32(0.6f);                          // m_ReflectionIntensity
    NullRef(b);                           // m_CustomReflection
    for (int i = 0; i < 27; ++i)    // m_AmbientProbe
        b.F32(0.5f + float(i));
    NullRef(b);                           // m_GeneratedSkyboxReflection
    NullRef(b);                           // m_Sun
    Color(b, 0.01f, 0.02f, 0.03f, 0.6f);  // m_IndirectSpecularColor
    // Padded as well, which keeps the record's length a multiple of four.
    b.U8(true).Align();                   // m_UseRadianceAmbientProbe
    return b;
}
}

TEST_F(RenderSettingsTest, HandWrittenLayoutReadsAndWritesBack)
{
    const LayoutBytes bytes = CurrentLayout();
    // The terms follow the layout from top to bottom and add up to 336 bytes. A slip in the
    // hand-written layout is caught here, before it could look like a reading fault.
    ASSERT_EQ(4u + 16 + 4 * 4 + 16 * 3 + 8 + 16 + 12 + 12 + 24 + 16 + 12 + 108 + 24 + 16 + 4, bytes.b.size());
    SerializationTests::ByteSource source(bytes.b);
    BinaryReadTransfer reader(0, m_Settings->GetMemoryLabel());
    reader.SetupRead(&source.Cacher(), 0, bytes.b.size());
    m_Settings->TransferBinaryRead(reader);
    // The reader must have consumed the record to its last byte. A field read too short or left
    // out would show here even if the values before it were right.
    EXPECT_EQ(bytes.b.size(), reader.EndRead());

    const RenderSettings& s = *m_Settings;
    EXPECT_TRUE(s.m_Fog);
    EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), s.m_FogColor);
    EXPECT_EQ(2, s.m_FogMode);
    EXPECT_EQ(0.05f, s.m_FogDensity);
    EXPECT_EQ(3.0f, s.m_LinearFogStart);
    EXPECT_EQ(90.0f, s.m_LinearFogEnd);
    EXPECT_EQ(ColorRGBAf(0.5f, 0.6f, 0.7f, 1.0f), s.m_AmbientSkyColor);
    EXPECT_EQ(ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f), s.m_AmbientEquatorColor);
    EXPECT_EQ(ColorRGBAf(0.0f, 0.1f, 0.2f, 1.0f), s.m_AmbientGroundColor);
    EXPECT_EQ(1.25f, s.m_AmbientIntensity);
    EXPECT_EQ(1, s.m_AmbientMode);
    EXPECT_EQ(ColorRGBAf(0.9f, 0.8f, 0.7f, 0.6f), s.m_SubtractiveShadowColor);
    EXPECT_EQ(0.7f, s.m_HaloStrength);
    EXPECT_EQ(0.8f, s.m_FlareStrength);
    EXPECT_EQ(2.5f, s.m_FlareFadeSpeed);
    EXPECT_EQ(1, s.m_DefaultReflectionMode);
    EXPECT_EQ(256, s.m_DefaultReflectionResolution);
    EXPECT_EQ(3, s.m_ReflectionBounces);
    EXPECT_EQ(0.6f, s.m_ReflectionIntensity);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(0.5f + float(i), s.m_AmbientProbe.sh[i]) << i;
    EXPECT_EQ(ColorRGBAf(0.01f, 0.02f, 0.03f, 0.6f), s.m_IndirectSpecularColor);
    EXPECT_TRUE(s.m_UseRadianceAmbientProbe);

    // Writing back must give the same bytes, which also covers the padding and the null references
    // that the checks above skip.
    EXPECT_EQ(bytes.b, ContentBuilder::WriteBinary(*m_Settings, 0));
}

TEST_F(RenderSettingsTest, TruncatedRecordLogsAndStopsReading)
{
    const LayoutBytes bytes = CurrentLayout();
    // The cut falls inside a colour: the sky colour occupies bytes 36 to 51 and is complete, while
    // the equator colour would need bytes 52 to 67. The copy holds just these 60 bytes.
    const std::vector<uint8_t> cut(bytes.b.begin(), bytes.b.begin() + 60);
    LogCapture log;
    SerializationTests::ByteSource source(cut);
    BinaryReadTransfer reader(0, m_Settings->GetMemoryLabel());
    reader.SetupRead(&source.Cacher(), 0, cut.size());
    m_Settings->TransferBinaryRead(reader);
    reader.EndRead();
    EXPECT_GE(log.Count(kLogTypeError), 1u);
    // Any captured entry may carry the word, since more than one error can be logged.
    bool corrupted = false;
    for (const CapturedLogEntry& e : log.Entries())
        corrupted = corrupted || e.message.find("corrupted") != std::string::npos;
    EXPECT_TRUE(corrupted);
    // What lay inside the record was read; what lay past it is not taken from beyond the end.
    EXPECT_TRUE(m_Settings->m_Fog);
    EXPECT_EQ(ColorRGBAf(0.5f, 0.6f, 0.7f, 1.0f), m_Settings->m_AmbientSkyColor);
    // This field starts at byte 168 of the full record, far past the cut, so the stored 0.6 must
    // not turn up.
    EXPECT_NE(0.6f, m_Settings->m_ReflectionIntensity);
}

namespace
{
// Older layouts of the class, as a stored type tree describes them: the fields a version had.
struct OldRenderSettings
{
    DECLARE_SERIALIZE_NO_PPTR(RenderSettings)
    int version = 1;
    ColorRGBAf ambient = ColorRGBAf(0.4f, 0.2f, 0.8f, 1.0f);      // versions 1 ("m_Ambient")
    ColorRGBAf sky = ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f);          // versions 2+
    ColorRGBAf equator = ColorRGBAf(0.6f, 0.5f, 0.4f, 1.0f);
    ColorRGBAf ground = ColorRGBAf(0.05f, 0.05f, 0.05f, 1.0f);
    float intensity = 0.5f;                                        // "m_AmbientSkyboxAmount" up to 5
    int mode = 3;
    float reflectionIntensity = 0.5f;
    ColorRGBAf mixedShadow = ColorRGBAf(0.3f, 0.3f, 0.35f, 1.0f); // up to 7
};
template<class TransferFunction>
void OldRenderSettings::Transfer(TransferFunction& transfer)
{
    // Marks the record with the chosen version, on which the upgrade steps depend when it is read.
    transfer.SetVersion(version);
    // Version 1 had a single ambient colour and no mode, so the upgrade has to supply the mode and
    // all three colours.
    if (version <= 1)
        transfer.Transfer(ambient, "m_Ambient");
    else
    {
        transfer.Transfer(sky, "m_AmbientSkyColor");
        transfer.Transfer(equator, "m_AmbientEquatorColor");
        transfer.Transfer(ground, "m_AmbientGroundColor");
        transfer.Transfer(mode, "m_AmbientMode");
    }
    // The same value under its older or newer name. The type tree describes fields by name, so the
    // reader has to know both.
    transfer.Transfer(intensity, version <= 5 ? "m_AmbientSkyboxAmount" : "m_AmbientIntensity");
    transfer.Transfer(reflectionIntensity, "m_ReflectionIntensity");
    if (version <= 7)
        transfer.Transfer(mixedShadow, "m_MixedShadowColor");
}

// Bytes and type tree are made from the same object at the same version, so the tree describes
// exactly the record being read.
void ReadOld(RenderSettings& settings, OldRenderSettings& old)
{
    const std::vector<uint8_t> bytes = ContentBuilder::WriteBinary(old, 0);
    std::shared_ptr<TypeTree> tree = ContentBuilder::BuildTypeTree(old, "RenderSettings", 0);
    SerializationTests::ByteSource source(bytes);
    TypeTreeReadTransfer reader(0);
    reader.SetupRead(*tree, &source.Cacher(), 0, bytes.size());
    settings.TransferTypeTreeRead(reader);
    EXPECT_EQ(bytes.size(), reader.EndRead());
}

void ExpectColor(const ColorRGBAf& expected, const ColorRGBAf& actual, const char* what)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(expected[c], actual[c], 1e-6) << what << " " << c;
}
}

TEST_F(RenderSettingsTest, OlderLayoutsAreUpgradedStepByStep)
{
    for (int space : {0, 1})
        for (int version : {1, 4, 5, 6, 7, 8})
        {
            gColorSpace = space;
            SCOPED_TRACE("version " + std::to_string(version) + (space ? " linear" : " gamma"));
            RenderSettings* s = CreateObjectFromCode<RenderSettings>();
            s->Reset();
            // Set against what is expected afterwards: the flag must turn false for every version
            // here, and the white shadow colour must survive version 8, which stores no mixed
            // shadow colour.
            s->m_UseRadianceAmbientProbe = true;
            s->m_SubtractiveShadowColor = ColorRGBAf(1, 1, 1, 1);
            OldRenderSettings old;
            old.version = version;
            ReadOld(*s, old);

            // The steps in order: <=1 flat from the old ambient, <=4 flat sky takes the equator,
            // <=5 intensities to gamma, <=6 colours times the intensity.
            ColorRGBAf sky = version <= 1 ? old.ambient : old.sky;
            ColorRGBAf equator = version <= 1 ? old.ambient : old.equator;
            ColorRGBAf ground = version <= 1 ? old.ambient : old.ground;
            const int mode = version <= 1 ? 3 : old.mode;
            // For version 4 the sky takes the equator's (0.6, 0.5, 0.4); for version 5 it keeps
            // its own (0.1, 0.2, 0.3).
            if (version <= 4 && mode == 3)
                sky = equator;
            double intensity = old.intensity, reflection = old.reflectionIntensity;
            // The two intensities follow different rules: the reflection one is encoded in both
            // colour spaces, the ambient one only in linear projects and not in mode 1. With 0.5
            // stored, the encoded value is 0.7354.
            if (version <= 5)
            {
                if (mode != 1 && space == 1)
                    intensity = LinearToSrgb(intensity);
                reflection = LinearToSrgb(reflection);
            }
            // Has to follow the encoding, because the colours are scaled by the converted
            // intensity. In a linear project the sky's red of 0.1 becomes 0.0735 for version 5,
            // 0.05 for version 6 and stays 0.1 for version 7. The intensity itself is kept, not
            // reset to one.
            if (version <= 6)
            {
                sky = sky * float(intensity);
                equator = equator * float(intensity);
                ground = ground * float(intensity);
            }
            EXPECT_EQ(mode, s->m_AmbientMode);
            EXPECT_NEAR(intensity, s->m_AmbientIntensity, 1e-6);
            EXPECT_NEAR(reflection, s->m_ReflectionIntensity, 1e-6);
            ExpectColor(sky, s->m_AmbientSkyColor, "sky");
            ExpectColor(equator, s->m_AmbientEquatorColor, "equator");
            ExpectColor(ground, s->m_AmbientGroundColor, "ground");
            ExpectColor(version <= 7 ? old.mixedShadow : ColorRGBAf(1, 1, 1, 1), s->m_SubtractiveShadowColor, "shadow");
            EXPECT_FALSE(s->m_UseRadianceAmbientProbe) << "absent before version 9";
            DestroySingleObject(s);
        }
}

TEST_F(RenderSettingsTest, CurrentLayoutThroughTheTypeTreeKeepsItsValues)
{
    // Chosen so that an upgrade step run by mistake would show: mode 3 with a different equator
    // would replace the sky colour, and an intensity of 0.5 would halve it.
    m_Settings->m_AmbientMode = 3;
    m_Settings->m_AmbientSkyColor = ColorRGBAf(0.3f, 0.2f, 0.1f, 1.0f);
    m_Settings->m_AmbientEquatorColor = ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f);
    m_Settings->m_AmbientIntensity = 0.5f;
    m_Settings->m_UseRadianceAmbientProbe = true;
    // The last coefficient of the last channel, so a probe that is cut short would be noticed.
    m_Settings->m_AmbientProbe.GetCoefficient(2, 8) = 4.5f;
    const std::vector<uint8_t> bytes = ContentBuilder::WriteBinary(*m_Settings, 0);
    std::shared_ptr<TypeTree> tree = ContentBuilder::BuildTypeTree(*m_Settings, "RenderSettings", 0);
    // A fresh object, so the values compared below have to come from the record.
    RenderSettings* read = CreateObjectFromCode<RenderSettings>();
    SerializationTests::ByteSource source(bytes);
    TypeTreeReadTransfer reader(0);
    reader.SetupRead(*tree, &source.Cacher(), 0, bytes.size());
    read->TransferTypeTreeRead(reader);
    reader.EndRead();
    EXPECT_EQ(m_Settings->m_AmbientSkyColor, read->m_AmbientSkyColor) << "no upgrade step runs on current data";
    EXPECT_EQ(0.5f, read->m_AmbientIntensity);
    EXPECT_TRUE(read->m_UseRadianceAmbientProbe);
    EXPECT_EQ(4.5f, read->m_AmbientProbe.GetCoefficient(2, 8));
    DestroySingleObject(read);
}
