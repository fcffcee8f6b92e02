// The environment and light inputs of realtime GI: the synthesised environment cube against the
// colour-space formulas worked out here, the change hashes, and which lights take part. Runs in
// its own process: it installs the render settings and makes lights on a scene of its own.

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Tests/ForwardSceneGLES.h"
#include "Runtime/GI/GIEnvironmentInputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
double EnvironmentToLinear(double x)
{
    if (x <= 0.04045)
        return x / 12.92;
    if (x < 1.0)
        return std::pow((x + 0.055) / 1.055, 2.4);
    if (x == 1.0)
        return 1.0;
    return std::pow(x, 2.2);
}

class GIEnvironmentInputsTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(scene.Create(8)); }
    void TearDown() override { scene.Destroy(); }

    Light& NewLight(const char* name, int type, const Vector3f& position, const Quaternionf& rotation)
    {
        Light& light = *static_cast<Light*>(AddComponent(scene.NewObject(name, position, rotation), TypeOf<Light>()));
        light.SetLightType(type);
        return light;
    }
    ForwardSceneGLES scene;
};

// Flat mode: every texel of all six faces is the sky colour made linear, alpha kept.
TEST_F(GIEnvironmentInputsTest, FlatAmbientFillsEveryTexelWithTheLinearSkyColour)
{
    scene.settings->m_AmbientMode = RenderSettings::kAmbientFlat;
    scene.settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.3f);
    const int n = 3;
    std::vector<float> cube(6 * n * n * 4, -1.0f);
    ASSERT_TRUE(ProcessSkybox(n, cube.data()));
    const double want = EnvironmentToLinear(0.5);
    EXPECT_NEAR(0.214041, want, 5e-7);
    for (size_t i = 0; i < cube.size(); i += 4)
    {
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(want, cube[i + c], 5e-7) << i;
        ASSERT_FLOAT_EQ(0.3f, cube[i + 3]) << i;
    }
}

// Trilight: +Y the sky, -Y the ground, the four others the equator; alpha 1 everywhere.
TEST_F(GIEnvironmentInputsTest, TrilightFacesTakeSkyGroundAndEquator)
{
    scene.settings->m_AmbientMode = RenderSettings::kAmbientTrilight;
    scene.settings->m_AmbientSkyColor = ColorRGBAf(1, 0, 0, 1);
    scene.settings->m_AmbientEquatorColor = ColorRGBAf(0, 1, 0, 1);
    scene.settings->m_AmbientGroundColor = ColorRGBAf(0, 0, 1, 1);
    const int n = 2;
    std::vector<float> cube(6 * n * n * 4, -1.0f);
    ASSERT_TRUE(ProcessSkybox(n, cube.data()));
    const float want[6][3] = {{0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
    for (int f = 0; f < 6; ++f)
        for (int t = 0; t < n * n; ++t)
        {
            const float* texel = &cube[(size_t)(f * n * n + t) * 4];
            for (int c = 0; c < 3; ++c)
                EXPECT_FLOAT_EQ(want[f][c], texel[c]) << "face " << f << " channel " << c;
            EXPECT_FLOAT_EQ(1.0f, texel[3]) << "face " << f;
        }
}

// A mid-grey trilight goes through the bytes of the face image: (0.5 * 255 + 0.5) truncated is
// 128, then 128 / 255 made linear.
TEST_F(GIEnvironmentInputsTest, TrilightColoursPassThroughBytes)
{
    scene.settings->m_AmbientMode = RenderSettings::kAmbientTrilight;
    scene.settings->m_AmbientSkyColor = scene.settings->m_AmbientEquatorColor = scene.settings->m_AmbientGroundColor = ColorRGBAf(0.5f, 0.25f, 2.0f, 1);
    std::vector<float> cube(6 * 4, 0.0f);
    ASSERT_TRUE(ProcessSkybox(1, cube.data()));
    EXPECT_NEAR(EnvironmentToLinear(128.0 / 255.0), cube[0], 1e-6);
    EXPECT_NEAR(EnvironmentToLinear(64.0 / 255.0), cube[1], 1e-6);
    EXPECT_NEAR(1.0, cube[2], 1e-6);
}

// Bad buffers and sizes write nothing.
TEST_F(GIEnvironmentInputsTest, NullBufferAndBadSizesAreRefused)
{
    scene.settings->m_AmbientMode = RenderSettings::kAmbientFlat;
    std::vector<float> cube(6 * 4, -1.0f);
    EXPECT_FALSE(ProcessSkybox(1, nullptr));
    EXPECT_FALSE(ProcessSkybox(0, cube.data()));
    EXPECT_FALSE(ProcessSkybox(-3, cube.data()));
    EXPECT_FALSE(ProcessSkybox(4097, cube.data()));
    EXPECT_FALSE(FillEnvironmentWithColor(ColorRGBAf(1, 1, 1, 1), 1, nullptr));
    for (float v : cube)
        EXPECT_EQ(-1.0f, v);
}

// An all-black flat sky hashes as only the mode and the version constant; any colour changes it.
TEST_F(GIEnvironmentInputsTest, EnvironmentHashOfABlackFlatSkyFeedsOnlyModeAndVersion)
{
    scene.settings->m_AmbientMode = RenderSettings::kAmbientFlat;
    scene.settings->m_AmbientSkyColor = ColorRGBAf(0, 0, 0, 0.7f);
    Hash128 want;
    const int32_t tail[2] = {RenderSettings::kAmbientFlat, (int32_t)kGIEnvironmentHashVersion};
    want.Append(&tail[0], 4);
    want.Append(&tail[1], 4);
    EXPECT_EQ(want, ComputeEnvironmentHash());
    scene.settings->m_AmbientSkyColor = ColorRGBAf(0.001f, 0, 0, 0.7f);
    EXPECT_NE(want, ComputeEnvironmentHash());
    // Trilight feeds three linear colours first.
    scene.settings->m_AmbientMode = RenderSettings::kAmbientTrilight;
    scene.settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0, 0, 1);
    scene.settings->m_AmbientEquatorColor = ColorRGBAf(0, 0.5f, 0, 1);
    scene.settings->m_AmbientGroundColor = ColorRGBAf(0, 0, 0.5f, 1);
    Hash128 tri;
    const float l = float(EnvironmentToLinear(0.5));
    const float colors[3][4] = {{l, 0, 0, 1}, {0, l, 0, 1}, {0, 0, l, 1}};
    for (const auto& c : colors)
        tri.Append(c, 16);
    const int32_t triTail[2] = {RenderSettings::kAmbientTrilight, (int32_t)kGIEnvironmentHashVersion};
    tri.Append(&triTail[0], 4);
    tri.Append(&triTail[1], 4);
    EXPECT_EQ(tri, ComputeEnvironmentHash());
}

// A directional light moved without turning keeps its hash; a point light moved does not; a
// turned directional light changes.
TEST_F(GIEnvironmentInputsTest, LightHashesFollowWhatChangesTheLighting)
{
    Light& sun = NewLight("Sun", kLightDirectional, Vector3f(0, 5, 0), Quaternionf::identity());
    Light& lamp = NewLight("Lamp", kLightPoint, Vector3f(1, 2, 3), Quaternionf::identity());
    const Hash128 sunBefore = ComputeLightHash(sun), lampBefore = ComputeLightHash(lamp);
    sun.GetTransform()->SetPosition(Vector3f(10, -4, 2));
    lamp.GetTransform()->SetPosition(Vector3f(1, 2.5f, 3));
    EXPECT_EQ(sunBefore, ComputeLightHash(sun));
    EXPECT_NE(lampBefore, ComputeLightHash(lamp));
    sun.GetTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f));
    EXPECT_NE(sunBefore, ComputeLightHash(sun));
    const Hash128 lampMoved = ComputeLightHash(lamp);
    lamp.SetIntensity(3.0f);
    EXPECT_NE(lampMoved, ComputeLightHash(lamp));
}

// Realtime collection skips a light of intensity 0, baked and mixed lights that were baked, area
// lights and disabled lights; a mixed light that was not baked yet still counts as realtime.
TEST_F(GIEnvironmentInputsTest, RealtimeCollectionSkipsDarkAndBakedLights)
{
    Light& realtime = NewLight("Realtime", kLightPoint, Vector3f(0, 0, 0), Quaternionf::identity());
    Light& dark = NewLight("Dark", kLightPoint, Vector3f(0, 0, 0), Quaternionf::identity());
    dark.SetIntensity(0.0f);
    Light& baked = NewLight("Baked", kLightPoint, Vector3f(0, 0, 0), Quaternionf::identity());
    Light& mixedBaked = NewLight("MixedBaked", kLightSpot, Vector3f(0, 0, 0), Quaternionf::identity());
    Light& mixedUnbaked = NewLight("MixedUnbaked", kLightSpot, Vector3f(0, 0, 0), Quaternionf::identity());
    Light& area = NewLight("Area", kLightArea, Vector3f(0, 0, 0), Quaternionf::identity());
    Light& disabled = NewLight("Disabled", kLightPoint, Vector3f(0, 0, 0), Quaternionf::identity());
    disabled.SetEnabled(false);
    auto setBake = [](Light& light, int lightmapping, bool isBaked, int bakedType) {
        light.EditLightData(
            [&](SharedLightData& d) {
                d.m_Lightmapping = lightmapping;
                d.m_BakingOutput.isBaked = isBaked;
                d.m_BakingOutput.lightmapBakeMode.lightmapBakeType = bakedType;
            },
            Light::LightRefresh::kNothing);
    };
    setBake(realtime, 4, false, 4);
    setBake(dark, 4, false, 4);
    setBake(baked, 2, true, 2);
    setBake(mixedBaked, 1, true, 1);
    setBake(mixedUnbaked, 1, false, 4);
    setBake(area, 4, false, 4);
    setBake(disabled, 4, false, 4);

    dynamic_array<Light*> lights(kMemTempAlloc);
    EXPECT_EQ(2, CollectRealtimeGILights(lights));
    ASSERT_EQ(2u, lights.size());
    EXPECT_EQ(&realtime, lights[0]);
    EXPECT_EQ(&mixedUnbaked, lights[1]);

    // The other selections by the GI bake mode: baked, mixed (both kinds) and area lights.
    lights.clear();
    EXPECT_EQ(4, CollectGILights(lights, kGILightSelectNotRealtime, true, 0));
    // Every selection leaves the disabled light out.
    lights.clear();
    EXPECT_EQ(6, CollectGILights(lights, kGILightSelectAll, false, 0));
}

// Area lights bake; mixed mode 2 stays 2 only for a shadowed light.
TEST_F(GIEnvironmentInputsTest, BakeModeForGI)
{
    Light& light = NewLight("L", kLightSpot, Vector3f(0, 0, 0), Quaternionf::identity());
    light.EditLightData([](SharedLightData& d) { d.m_Lightmapping = 1; }, Light::LightRefresh::kNothing);
    light.SetShadows(0);
    LightmapBakeMode mode = GetLightBakeModeForGI(light.GetLightData(), 2);
    EXPECT_EQ(1, mode.lightmapBakeType);
    EXPECT_EQ(0, mode.mixedLightingMode);
    light.SetShadows(1);
    EXPECT_EQ(2, GetLightBakeModeForGI(light.GetLightData(), 2).mixedLightingMode);
    EXPECT_EQ(1, GetLightBakeModeForGI(light.GetLightData(), 1).mixedLightingMode);
    light.SetLightType(kLightArea);
    EXPECT_EQ(2, GetLightBakeModeForGI(light.GetLightData(), 0).lightmapBakeType);
}
}

namespace
{
// A procedural sky of one colour seen from the cube's centre: every texel of every face is that
// colour made linear (the capture's gamma rule in a gamma-space project), alpha 1.
const char* kEnvironmentSkySource = R"(Shader "Test/FlatSky"
Property _SkyColor Color 1 1 1 1
SubShader
Pass
Tag LightMode Always
State ZTest 8
State ZWrite 0
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
void main() { gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }
#endif
#ifdef FRAGMENT
uniform highp vec4 _SkyColor;
out highp vec4 fragColor;
void main() { fragColor = _SkyColor; }
#endif
ENDGLSL
EndPass
EndSubShader
)";

TEST_F(GIEnvironmentInputsTest, ASkyboxMaterialIsCapturedIntoAllSixFaces)
{
    Material* sky = scene.MakeMaterial(kEnvironmentSkySource);
    ASSERT_NE(nullptr, sky);
    const float color[3] = {0.25f, 0.5f, 0.75f};
    sky->SetColor(PropertyNameToID("_SkyColor"), ColorRGBAf(color[0], color[1], color[2], 1.0f));
    scene.settings->m_AmbientMode = RenderSettings::kAmbientSkybox;
    scene.settings->m_SkyboxMaterial = PPtr<Material>(sky);
    scene.settings->m_AmbientIntensity = 1.0f;
    const int n = 4;
    std::vector<float> cube(6 * n * n * 4, -1.0f);
    ASSERT_TRUE(ProcessSkybox(n, cube.data()));
    for (int f = 0; f < 6; ++f)
        for (int t = 0; t < n * n; ++t)
        {
            const float* texel = &cube[(size_t)(f * n * n + t) * 4];
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(EnvironmentToLinear(color[c]), texel[c], 0.006) << "face " << f << " texel " << t << " channel " << c;
            EXPECT_EQ(1.0f, texel[3]);
        }
    // Twice the intensity doubles the colour before it is made linear.
    scene.settings->m_AmbientIntensity = 2.0f;
    ASSERT_TRUE(ProcessSkybox(n, cube.data()));
    EXPECT_NEAR(EnvironmentToLinear(2.0 * color[0]), cube[0], 0.01);
    scene.settings->m_SkyboxMaterial = PPtr<Material>();
}
}

namespace
{
// A six-sided sky: pass p draws the constant red 0.1 * (p + 1); cube face i shows pass
// {2, 3, 4, 5, 0, 1}[i].
std::string EnvironmentSixSidedSource()
{
    std::string source = "Shader \"Test/SixSided\"\nSubShader\n";
    for (int pass = 0; pass < 6; ++pass)
        source += std::string("Pass\nTag LightMode Always\nState ZTest 8\nState ZWrite 0\nState Cull 0\nVariant\nGLSL\n#version 300 es\n"
                              "#ifdef VERTEX\nuniform highp mat4 zolva_ObjectToWorld;\nuniform highp mat4 zolva_MatrixVP;\n"
                              "in highp vec4 in_POSITION0;\n"
                              "void main() { gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n"
                              "#endif\n#ifdef FRAGMENT\nout highp vec4 fragColor;\nvoid main() { fragColor = vec4(0.") +
                  char('1' + pass) + ", 0.0, 0.0, 1.0); }\n#endif\nENDGLSL\nEndPass\n";
    return source + "EndSubShader\n";
}

TEST_F(GIEnvironmentInputsTest, ASixSidedSkyDrawsItsFacePasses)
{
    Material* sky = scene.MakeMaterial(EnvironmentSixSidedSource().c_str());
    ASSERT_NE(nullptr, sky);
    ASSERT_EQ(6, sky->GetPassCount());
    scene.settings->m_AmbientMode = RenderSettings::kAmbientSkybox;
    scene.settings->m_SkyboxMaterial = PPtr<Material>(sky);
    scene.settings->m_AmbientIntensity = 1.0f;
    const int n = 4;
    std::vector<float> cube(6 * n * n * 4, -1.0f);
    ASSERT_TRUE(ProcessSkybox(n, cube.data()));
    const int passOfFace[6] = {2, 3, 4, 5, 0, 1};
    for (int f = 0; f < 6; ++f)
    {
        // The texel at the face's centre.
        const float* texel = &cube[(size_t)(f * n * n + (n / 2) * n + n / 2) * 4];
        EXPECT_NEAR(EnvironmentToLinear(0.1 * (passOfFace[f] + 1)), texel[0], 0.004) << "face " << f;
    }
    scene.settings->m_SkyboxMaterial = PPtr<Material>();
}
}
