// A box lit only by light probes, drawn through the engine's frame path on the OpenGL ES device
// (llvmpipe, 64x64): four probes of known spherical harmonics (constant and linear terms) around
// the box, the scene's lightmap settings holding them, a shader whose base pass shows its albedo
// times the spherical-harmonics lighting of the surface normal. The test computes the box centre's
// barycentric weights in the probes' tetrahedron itself (Cramer's rule), blends the probes' terms
// with them, casts its own ray through every pixel centre to find the face it sees, and compares
// the pixel within 2/255 with albedo x (s0 + s3 n.x + s1 n.y + s2 n.z) per channel; other pixels
// keep the clear colour. Runs in its own process: it installs the main device and the managers.

#include "Runtime/Camera/LightProbes/LightProbeInterpolation.h"
#include "Runtime/Camera/LightProbes/Tests/LightProbeTestCells.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/ForwardSceneGLES.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/Tests/RendererIdentityTransformCleanup.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace glestest;
using namespace LightProbeTestCells;

namespace
{
constexpr int kProbePixelSize = 64;
testing::Environment* const g_LightProbesIdentityCleanup = testing::AddGlobalTestEnvironment(new RendererIdentityTransformCleanup);

const char* const kProbeLitShader = R"(Shader "Test/ProbeLit"
Property _Color Color 1 1 1 1
SubShader
Tag RenderType Opaque
Pass
Name FORWARD
Tag LightMode ForwardBase
State ZTest 4
State ZWrite 1
State Cull 2
Variant
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_WorldToObject;
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 worldNormal;
void main()
{
    worldNormal = normalize((vec4(in_NORMAL0, 0.0) * zolva_WorldToObject).xyz);
    gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
uniform highp vec4 zolva_SHAr;
uniform highp vec4 zolva_SHAg;
uniform highp vec4 zolva_SHAb;
in highp vec3 worldNormal;
out mediump vec4 fragColor;
void main()
{
    highp vec4 n = vec4(normalize(worldNormal), 1.0);
    fragColor = vec4(_Color.rgb * vec3(dot(zolva_SHAr, n), dot(zolva_SHAg, n), dot(zolva_SHAb, n)), 1.0);
}
#endif
ENDGLSL
EndPass
EndSubShader
)";

// The scene, in the engine's left-handed world (x right, y up, z forward).
const D3 kProbeCamera = {-2.6, 2.1, -4.8};
const double kProbeFov = 45.0;
const double kProbeBoxSize = 1.1;
const double kProbeAlbedo[3] = {0.9, 0.8, 1.0};
// Probe i, channel c: the constant term and the y, z, x terms (engine order 0, 1, 2, 3).
const double kProbeTerms[4][3][4] = {
    {{0.55, 0.10, -0.05, 0.08}, {0.30, 0.02, 0.04, -0.06}, {0.20, -0.03, 0.01, 0.05}},
    {{0.20, -0.04, 0.06, 0.02}, {0.60, 0.05, -0.02, 0.07}, {0.25, 0.06, 0.03, -0.04}},
    {{0.30, 0.03, 0.02, -0.07}, {0.25, -0.06, 0.05, 0.03}, {0.65, 0.04, -0.05, 0.02}},
    {{0.45, -0.02, -0.04, 0.05}, {0.40, 0.07, 0.03, 0.02}, {0.35, -0.05, 0.06, -0.03}},
};

D3 ProbeNormalize(const D3& v) { return Mul(v, 1.0 / std::sqrt(DotD(v, v))); }

class LightProbesGLES : public testing::Test, protected ForwardSceneGLES
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Create(kProbePixelSize));
        probes = CreateObjectFromCode<LightProbes>();
        lightmaps = CreateObjectFromCode<LightmapSettings>();
        lightmaps->SetLightProbes(probes);
        SetManagerInContext(ManagerContext::kLightmapSettings, lightmaps);
    }
    void TearDown() override
    {
        Destroy();
        SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
        DestroySingleObject(lightmaps);
        DestroySingleObject(probes);
    }

    LightProbes* probes = nullptr;
    LightmapSettings* lightmaps = nullptr;
};

// The face of the axis-aligned box (centre c, half size h) a ray meets first: axis * 2 + (negative
// side ? 1 : 0), or -1.
int ProbeBoxFace(const D3& origin, const D3& direction, const D3& c, double h)
{
    double tNear = -1e30, tFar = 1e30;
    int face = -1;
    const double o[3] = {origin.x - c.x, origin.y - c.y, origin.z - c.z};
    const double d[3] = {direction.x, direction.y, direction.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        if (std::fabs(d[axis]) < 1e-12)
        {
            if (std::fabs(o[axis]) > h)
                return -1;
            continue;
        }
        double t0 = (-h - o[axis]) / d[axis], t1 = (h - o[axis]) / d[axis];
        int entered = axis * 2 + 1; // entering through the negative side
        if (t0 > t1)
        {
            std::swap(t0, t1);
            entered = axis * 2;
        }
        if (t0 > tNear)
        {
            tNear = t0;
            face = entered;
        }
        tFar = std::min(tFar, t1);
    }
    return tNear <= tFar && tNear > 0.0 ? face : -1;
}
}

TEST_F(LightProbesGLES, ABoxBetweenFourProbesShowsTheirBlendByItsBarycentricWeights)
{
    // Four probes around the box (its centre at the given weights), their cells and SH.
    const std::vector<Vector3f> positions = {Vector3f(2.5f, -1.5f, -1.0f), Vector3f(-2.0f, 2.5f, -0.5f), Vector3f(-1.0f, -2.0f, 2.5f),
                                             Vector3f(0.5f, 0.5f, -3.0f)};
    LightProbeData data;
    BuildCells(positions, {{{0, 1, 2, 3}}}, data, true);
    dynamic_array<SphericalHarmonicsL2> baked;
    dynamic_array<LightProbeOcclusion> occlusion;
    for (int i = 0; i < 4; ++i)
    {
        SphericalHarmonicsL2 sh;
        sh.SetZero();
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k)
                sh.GetCoefficient(c, k) = float(kProbeTerms[i][c][k]);
        baked.push_back(sh);
        occlusion.push_back(LightProbeOcclusion());
    }
    ASSERT_TRUE(probes->SetData(data, baked, occlusion));

    const double wanted[4] = {0.15, 0.35, 0.2, 0.3};
    D3 centre{0, 0, 0};
    for (int i = 0; i < 4; ++i)
        centre = Add(centre, Mul(ToD(positions[i]), wanted[i]));
    double weights[4];
    ReferenceInnerWeights(data, data.m_Tetrahedralization.m_Tetrahedra[0], Vector3f(float(centre.x), float(centre.y), float(centre.z)), weights);
    double blended[3][4] = {};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k)
                blended[c][k] += weights[i] * kProbeTerms[i][c][k];

    ASSERT_TRUE(MakeUnitBox());
    Material* material = made.MakeMaterial(kProbeLitShader);
    ASSERT_NE(nullptr, material);
    material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(float(kProbeAlbedo[0]), float(kProbeAlbedo[1]), float(kProbeAlbedo[2]), 1.0f));
    GameObject& box = NewObject("Box", Vector3f(float(centre.x), float(centre.y), float(centre.z)), Quaternionf::identity());
    box.QueryComponent<Transform>()->SetLocalScale(Vector3f(float(kProbeBoxSize), float(kProbeBoxSize), float(kProbeBoxSize)));
    static_cast<MeshFilter*>(AddComponent(box, TypeOf<MeshFilter>()))->SetSharedMesh(mesh);
    MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(box, TypeOf<MeshRenderer>()));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material), 0);
    renderer->SetLightProbeUsage(1);

    const D3 forward = ProbeNormalize(Sub(centre, kProbeCamera));
    Quaternionf eyeRotation;
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(float(forward.x), float(forward.y), float(forward.z)), Vector3f(0, 1, 0), &eyeRotation));
    Camera& camera = *static_cast<Camera*>(AddComponent(NewObject("Eye", Vector3f(float(kProbeCamera.x), float(kProbeCamera.y), float(kProbeCamera.z)), eyeRotation), TypeOf<Camera>()));
    camera.SetTargetTexture(nullptr);
    camera.SetClearFlags(Camera::kSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera.SetFieldOfView(float(kProbeFov));
    camera.SetNear(0.3f);
    camera.SetFar(50.0f);

    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    device->SetViewport(RectInt{0, 0, kProbePixelSize, kProbePixelSize});
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    GetRenderManager().RenderCameras(0);
    const std::vector<uint8_t> image = ReadAll(*device, kProbePixelSize, kProbePixelSize);
    EXPECT_GE(renderer->GetLightProbeTetrahedronHint(), 0) << "the fill kept the cell it found";

    const D3 right = ProbeNormalize(CrossD({0.0, 1.0, 0.0}, forward));
    const D3 up = CrossD(forward, right);
    const double cot = 1.0 / std::tan(kProbeFov * 0.5 * M_PI / 180.0);
    auto seen = [&](double px, double py) {
        const double vx = (px / kProbePixelSize * 2.0 - 1.0) / cot, vy = (py / kProbePixelSize * 2.0 - 1.0) / cot;
        return ProbeBoxFace(kProbeCamera, ProbeNormalize(Add(forward, Add(Mul(right, vx), Mul(up, vy)))), centre, kProbeBoxSize * 0.5);
    };
    int compared[6] = {0, 0, 0, 0, 0, 0}, background = 0, wrong = 0;
    for (int y = 1; y < kProbePixelSize - 1; ++y)
        for (int x = 1; x < kProbePixelSize - 1; ++x)
        {
            const int face = seen(x + 0.5, y + 0.5);
            bool inside = true;
            for (int dy = -1; dy <= 1 && inside; ++dy)
                for (int dx = -1; dx <= 1 && inside; ++dx)
                    inside = seen(x + 0.5 + dx, y + 0.5 + dy) == face;
            if (!inside)
                continue;
            double want[3] = {0.0, 0.0, 0.0};
            if (face >= 0)
            {
                double n[3] = {0.0, 0.0, 0.0};
                n[face / 2] = face % 2 == 0 ? 1.0 : -1.0;
                for (int c = 0; c < 3; ++c)
                    want[c] = kProbeAlbedo[c] * (blended[c][0] + blended[c][1] * n[1] + blended[c][2] * n[2] + blended[c][3] * n[0]);
                ++compared[face];
            }
            else
                ++background;
            const uint8_t* got = &image[size_t((y * kProbePixelSize + x) * 4)];
            bool ok = true;
            for (int c = 0; c < 3; ++c)
                ok = ok && std::abs(int(got[c]) - int(Unorm8(want[c]))) <= 2;
            if (!ok && ++wrong <= 8)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") face " << face << ": got " << int(got[0]) << "," << int(got[1]) << ","
                              << int(got[2]) << ", expected " << int(Unorm8(want[0])) << "," << int(Unorm8(want[1])) << "," << int(Unorm8(want[2]));
        }
    EXPECT_EQ(0, wrong);
    // The camera sees the -x, +y and -z faces, each over many pixels, and the background.
    EXPECT_GT(compared[1], 40) << "-x face";
    EXPECT_GT(compared[2], 20) << "+y face";
    EXPECT_GT(compared[5], 40) << "-z face";
    EXPECT_GT(background, 200);
}
