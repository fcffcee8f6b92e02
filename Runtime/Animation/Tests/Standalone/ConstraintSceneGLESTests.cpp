// Constraints driving a drawn scene on the OpenGL ES device (llvmpipe, 128x128): a cube moves and
// turns from frame to frame; a cone with an aim constraint keeps its tip pointed at the cube, and a
// sphere with a parent constraint follows the cube at an offset held in the cube's turned frame.
// Each frame runs the constraint step the player loop calls, then the engine's frame path draws
// the cameras. The test works out where the cone's axis and the sphere's centre must be from the
// cube's pose alone (aim: the axis along the direction to the cube; parent: position plus the
// rotated offset), casts its own ray through every pixel centre against a cube, a cone and a
// sphere of those poses, and compares each pixel whose 3x3 neighbourhood sees the same thing with
// that thing's flat colour. Runs in its own process: it installs the main device and registers the
// constraint classes, which the program's own class list leaves out.

#include "Runtime/Animation/ConstraintComponents.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/ForwardSceneGLES.h"
#include "Runtime/Camera/Tests/SceneVector.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Tests/RendererIdentityTransformCleanup.h"
#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

void RegisterClass_ConstraintComponent(const char* module);
void RegisterClass_ParentConstraint(const char* module);
void RegisterClass_AimConstraint(const char* module);
ZOLVA_REGISTER_TEST_CLASS(ConstraintComponent, "Animation");
ZOLVA_REGISTER_TEST_CLASS(ParentConstraint, "Animation");
ZOLVA_REGISTER_TEST_CLASS(AimConstraint, "Animation");

using namespace glestest;

namespace
{
constexpr int kConstraintSceneSize = 128;
constexpr double kConeRadius = 0.45, kConeHeight = 1.6, kSphereRadius = 0.4;
const SceneVec kConeBase = {0.0, -1.8, 4.0};
// The sphere's place in the cube's own (turned) frame.
const SceneVec kSphereOffset = {1.4, 0.0, 0.0};
const SceneVec kCameraPosition = {0.0, 0.0, -2.5};
constexpr double kFov = 60.0;

const double kBackground[3] = {0.1, 0.1, 0.1};
const double kColours[3][3] = {{0.9, 0.2, 0.1}, {0.2, 0.8, 0.3}, {0.2, 0.3, 0.95}}; // cube, cone, sphere

const char* kFlatColourSource = R"(Shader "Test/FlatColour"
Property _Color Color 1 1 1 1
SubShader
Tag RenderType Opaque
Pass
Name FORWARD
Tag LightMode ForwardBase
State ZTest 4
State ZWrite 1
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
uniform highp mat4 zolva_MatrixVP;
in highp vec4 in_POSITION0;
void main() { gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * in_POSITION0); }
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
out mediump vec4 fragColor;
void main() { fragColor = _Color; }
#endif
ENDGLSL
EndPass
EndSubShader
)";

// A cone along +z: a base disc of the radius at z = 0 (centre point and rim) and the tip at the
// height; 48 sides, so the facets stay within a hundredth of a pixel of the round cone.
UnitBoxGeometry MakeConeGeometry()
{
    UnitBoxGeometry cone;
    const int sides = 48;
    cone.positions.push_back(Vector3f(0, 0, 0));
    cone.positions.push_back(Vector3f(0, 0, float(kConeHeight)));
    for (int i = 0; i < sides; ++i)
    {
        const double a = 2.0 * M_PI * i / sides;
        cone.positions.push_back(Vector3f(float(kConeRadius * std::cos(a)), float(kConeRadius * std::sin(a)), 0.0f));
    }
    for (int i = 0; i < sides; ++i)
    {
        const uint32_t rim = 2 + uint32_t(i), next = 2 + uint32_t((i + 1) % sides);
        for (uint32_t index : {0u, next, rim, 1u, rim, next})
            cone.indices.push_back(index);
    }
    cone.normals.assign(cone.positions.size(), Vector3f(0, 0, 1));
    return cone;
}

// A sphere of the radius about the origin: 32 rings of 48 segments.
UnitBoxGeometry MakeSphereGeometry()
{
    UnitBoxGeometry sphere;
    const int rings = 32, segments = 48;
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s)
        {
            const double polar = M_PI * r / rings, around = 2.0 * M_PI * s / segments;
            const Vector3f n(float(std::sin(polar) * std::cos(around)), float(std::cos(polar)), float(std::sin(polar) * std::sin(around)));
            sphere.positions.push_back(n * float(kSphereRadius));
            sphere.normals.push_back(n);
        }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
        {
            const uint32_t a = uint32_t(r * (segments + 1) + s), b = a + uint32_t(segments + 1);
            for (uint32_t index : {a, b, a + 1, a + 1, b, b + 1})
                sphere.indices.push_back(index);
        }
    return sphere;
}

// The cube's pose in a frame: it travels over the cone and turns about the up axis.
struct CubePose
{
    SceneVec position;
    double yawDegrees;
};
const CubePose kCubePoses[] = {{{-2.2, 1.2, 4.0}, -30.0}, {{0.4, 1.8, 3.5}, 0.0}, {{2.3, 0.2, 4.5}, 35.0}};

// The cube's axes for a turn of yaw about +y (x towards -z for positive yaw, as the engine turns).
void CubeAxes(double yawDegrees, SceneVec axes[3])
{
    const double a = yawDegrees * M_PI / 180.0;
    axes[0] = {std::cos(a), 0.0, -std::sin(a)};
    axes[1] = {0.0, 1.0, 0.0};
    axes[2] = {std::sin(a), 0.0, std::cos(a)};
}

// Where the test's own evaluation puts everything in a frame.
struct ExpectedScene
{
    CubePose cube;
    SceneVec coneAxis;     // aim: from the cone's base towards the cube
    SceneVec sphereCentre; // parent: the cube's position plus its rotated offset

    explicit ExpectedScene(const CubePose& pose) : cube(pose)
    {
        coneAxis = SceneNormalize(pose.position - kConeBase);
        SceneVec axes[3];
        CubeAxes(pose.yawDegrees, axes);
        sphereCentre = pose.position + axes[0] * kSphereOffset.x + axes[1] * kSphereOffset.y + axes[2] * kSphereOffset.z;
    }

    // The nearest of cube (0), cone (1) and sphere (2) a ray from the camera meets; -1 for none.
    int Hit(SceneVec direction) const
    {
        double best = 1e30;
        int what = -1;
        auto keep = [&](double t, int id) {
            if (t > 0.0 && t < best)
            {
                best = t;
                what = id;
            }
        };
        keep(CubeHit(direction), 0);
        keep(ConeHit(direction), 1);
        keep(SphereHit(direction), 2);
        return what;
    }

    double CubeHit(SceneVec direction) const
    {
        SceneVec axes[3];
        CubeAxes(cube.yawDegrees, axes);
        const SceneVec local = kCameraPosition - cube.position;
        double tNear = -1e30, tFar = 1e30;
        for (int a = 0; a < 3; ++a)
        {
            const double o = SceneDot(local, axes[a]), d = SceneDot(direction, axes[a]);
            if (std::fabs(d) < 1e-12)
            {
                if (std::fabs(o) > 0.5)
                    return -1.0;
                continue;
            }
            double t0 = (-0.5 - o) / d, t1 = (0.5 - o) / d;
            if (t0 > t1)
                std::swap(t0, t1);
            tNear = std::max(tNear, t0);
            tFar = std::min(tFar, t1);
        }
        return tNear <= tFar ? tNear : -1.0;
    }

    double SphereHit(SceneVec direction) const
    {
        const SceneVec o = kCameraPosition - sphereCentre;
        const double b = SceneDot(o, direction), c = SceneDot(o, o) - kSphereRadius * kSphereRadius;
        const double disc = b * b - c;
        return disc < 0.0 ? -1.0 : -b - std::sqrt(disc);
    }

    // The round cone: its side (points whose distance from the axis is radius x (1 - h / height)
    // for 0 <= h <= height) or its base disc.
    double ConeHit(SceneVec direction) const
    {
        const SceneVec tip = kConeBase + coneAxis * kConeHeight;
        const double k = kConeRadius / kConeHeight, cos2 = 1.0 / (1.0 + k * k);
        // Side: the angle between (point - tip) and -axis is atan(k).
        const SceneVec v = coneAxis * -1.0, co = kCameraPosition - tip;
        const double dv = SceneDot(direction, v), cv = SceneDot(co, v);
        const double a = dv * dv - cos2, b = 2.0 * (dv * cv - SceneDot(direction, co) * cos2), c = cv * cv - SceneDot(co, co) * cos2;
        double best = -1.0;
        const double disc = b * b - 4.0 * a * c;
        if (disc >= 0.0 && std::fabs(a) > 1e-12)
            for (double t : {(-b - std::sqrt(disc)) / (2.0 * a), (-b + std::sqrt(disc)) / (2.0 * a)})
            {
                const double h = SceneDot(kCameraPosition + direction * t - tip, v);
                if (t > 0.0 && h >= 0.0 && h <= kConeHeight && (best < 0.0 || t < best))
                    best = t;
            }
        const double denom = SceneDot(direction, coneAxis);
        if (std::fabs(denom) > 1e-12)
        {
            const double t = SceneDot(kConeBase - kCameraPosition, coneAxis) / denom;
            const SceneVec p = kCameraPosition + direction * t - kConeBase;
            if (t > 0.0 && SceneDot(p, p) <= kConeRadius * kConeRadius && (best < 0.0 || t < best))
                best = t;
        }
        return best;
    }
};

SceneVec ConstraintSceneRay(double px, double py)
{
    return SceneViewRay({0.0, 0.0, 1.0}, kFov, kConstraintSceneSize, px, py);
}

testing::Environment* const g_ConstraintSceneIdentityCleanup = testing::AddGlobalTestEnvironment(new RendererIdentityTransformCleanup);

class ConstraintSceneGLES : public testing::Test, protected ForwardSceneGLES
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Create(kConstraintSceneSize));
        CreateConstraintManager();
    }
    void TearDown() override
    {
        DestroyObjects();
        for (Mesh*& made : m_Meshes)
            if (made != nullptr)
            {
                const_cast<SharedMeshRenderingData&>(made->GetSharedMeshRenderingData()).ReleaseBuffers(*device);
                DestroySingleObject(made);
                made = nullptr;
            }
        DestroyConstraintManager();
        Destroy();
    }

    GameObject& Drawn(const char* name, SceneVec position, Mesh* shape, const double colour[3])
    {
        GameObject& go = NewObject(name, SceneToEngine(position), Quaternionf::identity());
        Material* material = made.MakeMaterial(kFlatColourSource);
        EXPECT_NE(nullptr, material);
        if (material != nullptr)
            material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(float(colour[0]), float(colour[1]), float(colour[2]), 1.0f));
        static_cast<MeshFilter*>(AddComponent(go, TypeOf<MeshFilter>()))->SetSharedMesh(shape);
        MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(go, TypeOf<MeshRenderer>()));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(material), 0);
        return go;
    }

    Mesh* MakeShape(const UnitBoxGeometry& geometry)
    {
        m_Meshes.push_back(nullptr);
        EXPECT_TRUE(MakeUnitBoxMesh(*device, geometry, m_Meshes.back()));
        return m_Meshes.back();
    }

    std::vector<Mesh*> m_Meshes;
};
}

TEST_F(ConstraintSceneGLES, TheConeAimsAtTheMovingCubeAndTheSphereFollowsItInEveryFrame)
{
    ASSERT_TRUE(MakeUnitBox());
    Mesh* coneMesh = MakeShape(MakeConeGeometry());
    Mesh* sphereMesh = MakeShape(MakeSphereGeometry());
    ASSERT_TRUE(coneMesh != nullptr && sphereMesh != nullptr);

    Transform& cube = *Drawn("Cube", kCubePoses[0].position, mesh, kColours[0]).QueryComponent<Transform>();
    GameObject& cone = Drawn("Cone", kConeBase, coneMesh, kColours[1]);
    GameObject& sphere = Drawn("Sphere", {0.0, 0.0, 0.0}, sphereMesh, kColours[2]);

    AimConstraint& aim = *static_cast<AimConstraint*>(AddComponent(cone, TypeOf<AimConstraint>()));
    aim.m_Sources.push_back(ConstraintSource{PPtr<Transform>(&cube), 1.0f});
    aim.UpdateManagerState(true);
    ParentConstraint& follow = *static_cast<ParentConstraint*>(AddComponent(sphere, TypeOf<ParentConstraint>()));
    follow.m_Sources.push_back(ConstraintSource{PPtr<Transform>(&cube), 1.0f});
    follow.m_SourceTranslationOffsets.push_back(SceneToEngine(kSphereOffset));
    follow.m_SourceRotationOffsets.push_back(Vector3f(0, 0, 0));
    follow.UpdateManagerState(true);

    Camera& eye = *static_cast<Camera*>(AddComponent(NewObject("Eye", SceneToEngine(kCameraPosition), Quaternionf::identity()), TypeOf<Camera>()));
    eye.SetTargetTexture(nullptr);
    eye.SetClearFlags(Camera::kSolidColor);
    eye.SetBackgroundColor(ColorRGBAf(float(kBackground[0]), float(kBackground[1]), float(kBackground[2]), 1.0f));
    eye.SetFieldOfView(float(kFov));
    eye.SetNear(0.3f);
    eye.SetFar(50.0f);

    for (const CubePose& pose : kCubePoses)
    {
        cube.SetPositionAndRotation(SceneToEngine(pose.position), AxisAngleToQuaternion(Vector3f(0, 1, 0), float(pose.yawDegrees * M_PI / 180.0)));
        ConstraintManagerUpdateCallback();
        EXPECT_EQ(2, GetConstraintManagerPtr()->GetLastChangedCount()) << "the cube moved: both constrained objects change";

        GetRendererUpdateManager().UpdateAll(GetRendererScene());
        device->SetViewport(RectInt{0, 0, kConstraintSceneSize, kConstraintSceneSize});
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        GetRenderManager().RenderCameras(0);
        const std::vector<uint8_t> image = ReadAll(*device, kConstraintSceneSize, kConstraintSceneSize);

        const ExpectedScene scene(pose);
        int compared[4] = {0, 0, 0, 0}, wrong = 0;
        for (int y = 1; y < kConstraintSceneSize - 1; ++y)
            for (int x = 1; x < kConstraintSceneSize - 1; ++x)
            {
                const int seen = scene.Hit(ConstraintSceneRay(x + 0.5, y + 0.5));
                bool inside = true;
                for (int dy = -1; dy <= 1 && inside; ++dy)
                    for (int dx = -1; dx <= 1 && inside; ++dx)
                        inside = scene.Hit(ConstraintSceneRay(x + 0.5 + dx, y + 0.5 + dy)) == seen;
                if (!inside)
                    continue;
                const double* want = seen < 0 ? kBackground : kColours[seen];
                ++compared[seen + 1];
                const uint8_t* got = &image[size_t((y * kConstraintSceneSize + x) * 4)];
                bool ok = true;
                for (int c = 0; c < 3; ++c)
                    ok = ok && std::abs(int(got[c]) - int(Unorm8(want[c]))) <= 2;
                if (!ok && ++wrong <= 6)
                    ADD_FAILURE() << "cube at (" << pose.position.x << ", " << pose.position.y << ", " << pose.position.z << "): pixel (" << x << ", " << y
                                  << ") should show " << (seen < 0 ? "the background" : seen == 0 ? "the cube" : seen == 1 ? "the cone" : "the sphere")
                                  << ", got " << int(got[0]) << "," << int(got[1]) << "," << int(got[2]);
            }
        EXPECT_EQ(0, wrong);
        // Each shape was seen over enough pixels for a wrong pose to show.
        EXPECT_GT(compared[1], 200) << "cube";
        EXPECT_GT(compared[2], 80) << "cone";
        EXPECT_GT(compared[3], 50) << "sphere";
    }
}
