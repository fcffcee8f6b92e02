// The sky on the OpenGL ES device (llvmpipe, 64x64): the cube and sphere geometry, six-pass and
// sphere skyboxes drawn for a camera built here and compared with a CPU ray cast of every pixel,
// disabled and non-drawing passes, the infinite far plane, and the built-in feature shaders'
// material slots. Runs in its own process: it installs the main device and the global state.

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"

#include "Runtime/GfxDevice/opengles/CallCounterGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace glestest;

namespace
{
// The tests predict what a sky should look like and hold the renderer to it. Shader text is
// generated with known colours, the fixture turns it into materials, and RenderSkybox draws them
// with the matrices from TestCamera::SkyView. TestCamera::Ray derives its directions from the same
// axes and field of view as those matrices, so the picture read back can be checked pixel by
// pixel. The two geometry tests need no device and check the vertex data alone. The remaining
// tests share process-wide device pointers, which the fixture installs before each test and clears
// after it.
constexpr int kSize = 64;

// The colour pass f of the six-pass sky writes.
std::array<uint8_t, 4> FaceColor(int f)
{
    // The red channel alone tells the faces apart, since it rises by 40 per face, and no channel
    // leaves the byte range for f from 0 to 5. Face 0 gives (40, 250, 30) and face 5 gives (240,
    // 25, 3), where blue is 515 % 256. None of them is black, the clear colour of the six-pass
    // test.
    return {uint8_t(40 + 40 * f), uint8_t(250 - 45 * f), uint8_t((97 * f + 30) % 256), 255};
}

// Builds the text of one pass that writes the constant colour c. A null lightMode leaves the Tag
// line out, which gives an untagged pass. The alpha in c is ignored and 1.0 is written instead.
std::string PassText(const std::array<uint8_t, 4>& c, const char* lightMode)
{
    char colour[96];
    // Six decimals are far finer than a step of 1/255, so an 8-bit target gets the intended byte
    // back. The result is about 40 characters long, well inside the buffer.
    std::snprintf(colour, sizeof(colour), "vec4(%.6f, %.6f, %.6f, 1.0)", c[0] / 255.0, c[1] / 255.0, c[2] / 255.0);
    std::string text = "Pass\n";
    if (lightMode != nullptr)
        text += std::string("Tag LIGHTMODE ") + lightMode + "\n";
    text += "State ZTest 8\nState ZWrite 0\nState Cull 0\nVariant\nGLSL\n#version 300 es\n#ifdef VERTEX\n"
            "uniform highp mat4 zolva_ObjectToWorld;\nuniform highp mat4 zolva_MatrixVP;\n"
            "in highp vec4 in_POSITION0;\n"
            "void main() { gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n"
            "#endif\n#ifdef FRAGMENT\nout highp vec4 fragColor;\n"
            "void main() { fragColor = " + std::string(colour) + "; }\n#endif\nENDGLSL\nEndPass\n";
    return text;
}

// Emits the passes in face order with no light mode, so pass f carries FaceColor(f) and a face
// drawn with the wrong pass shows up as a wrong colour.
std::string SixSidedSource()
{
    std::string text = "Shader \"Test/SixSided\"\nSubShader\n";
    for (int f = 0; f < kSkyboxFaceCount; ++f)
        text += PassText(FaceColor(f), nullptr);
    return text + "EndSubShader\n";
}

// One pass colouring each pixel by its view direction: dir * 0.5 + 0.5.
const char* kDirectionSource = R"(Shader "Test/SkyDirection"
SubShader
Pass
Tag LIGHTMODE ALWAYS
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
in highp vec3 in_TEXCOORD0;
out highp vec3 direction;
void main()
{
    direction = in_TEXCOORD0;
    gl_Position = zolva_MatrixVP * (zolva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
in highp vec3 direction;
out highp vec4 fragColor;
void main() { fragColor = vec4(normalize(direction) * 0.5 + 0.5, 1.0); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

// A camera at a position, turned by yaw about y then pitch about x, looking down its -z.
struct TestCamera
{
    // The position is away from the origin on purpose: a sky that failed to follow the camera
    // would be drawn off centre and miss the ray cast.
    Vector3f position{3.0f, -2.0f, 5.0f};
    float yawDegrees = 35.0f, pitchDegrees = 25.0f;
    float fovDegrees = 70.0f, nearClip = 0.3f, farClip = 1000.0f;

    // Camera axes in world space (columns of the camera-to-world rotation).
    void Axes(Vector3f& x, Vector3f& y, Vector3f& z) const
    {
        // With both angles zero the axes are the identity. With the defaults of 35 and 25 degrees
        // the view direction, which is -z, is about (-0.52, 0.42, -0.74), so a positive pitch
        // looks up.
        const double yaw = yawDegrees * M_PI / 180.0, pitch = pitchDegrees * M_PI / 180.0;
        const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
        // R = Ry(yaw) * Rx(pitch)
        x = Vector3f(float(cy), 0.0f, float(-sy));
        y = Vector3f(float(sy * sp), float(cp), float(cy * sp));
        z = Vector3f(float(sy * cp), float(-sp), float(cy * cp));
    }
    Matrix4x4f View() const
    {
        Vector3f x, y, z;
        Axes(x, y, z);
        Matrix4x4f m;
        m.SetIdentity();
        // The inverse of a rotation is its transpose, so the camera axes become rows here. The
        // last column is minus the position measured along each axis, which sends the camera
        // position to the origin.
        const Vector3f rows[3] = {x, y, z};
        for (int r = 0; r < 3; ++r)
        {
            m.Get(r, 0) = rows[r].x;
            m.Get(r, 1) = rows[r].y;
            m.Get(r, 2) = rows[r].z;
            m.Get(r, 3) = -(rows[r].x * position.x + rows[r].y * position.y + rows[r].z * position.z);
        }
        return m;
    }
    Matrix4x4f Projection() const
    {
        Matrix4x4f p;
        p.SetPerspective(fovDegrees, 1.0f, nearClip, farClip);
        return p;
    }
    SkyboxCameraView SkyView() const
    {
        return SkyboxCameraView{position, nearClip, farClip, View(), Projection(), false, false};
    }
    // The world direction through the point (px, py) of the 64x64 target, y from the bottom.
    void Ray(double px, double py, double out[3]) const
    {
        // Must stay in step with Projection(): same vertical field of view and an aspect of 1. A
        // pixel coordinate of 32 maps to 0, and 64 maps to tan(35 degrees), about 0.70, the right
        // or top edge of the view.
        const double cot = 1.0 / std::tan(fovDegrees * 0.5 * M_PI / 180.0);
        const double cx = (px / kSize * 2.0 - 1.0) / cot, cy = (py / kSize * 2.0 - 1.0) / cot;
        Vector3f x, y, z;
        Axes(x, y, z);
        // Camera space (cx, cy, -1).
        out[0] = x.x * cx + y.x * cy - z.x;
        out[1] = x.y * cx + y.y * cy - z.y;
        out[2] = x.z * cx + y.z * cy - z.z;
        const double length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
        for (int i = 0; i < 3; ++i)
            out[i] /= length;
    }
};

// Sums the two non-indexed draw calls. A sky drawn with indexed calls would not be counted, so a
// change of draw method needs a change here too.
uint64_t Draws(const CallCounterGLES& counter)
{
    return counter.Count("glDrawArrays") + counter.Count("glDrawArraysInstanced");
}

// The cube face a direction leaves through: 0 +z, 1 -z, 2 +x, 3 -x, 4 +y, 5 -y.
int FaceOf(const double d[3])
{
    // The axis with the largest magnitude names the face. Ties go to z first, then x, so (1, 1, 1)
    // gives face 0. The default view direction (-0.52, 0.42, -0.74) gives face 1.
    const double ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    if (az >= ax && az >= ay)
        return d[2] > 0 ? 0 : 1;
    if (ax >= ay)
        return d[0] > 0 ? 2 : 3;
    return d[1] > 0 ? 4 : 5;
}

// Owns the device and the shaders and materials a test creates. Tests add to the two vectors
// through the helpers, or directly when the tested code made the object, and TearDown destroys the
// contents.
class SkyboxGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The shader runtime and the global render state outlive a single test, so both are set up
        // only when they are not there yet.
        if (GetShaderKeywordCount() == 0)
            InitializeShaderRuntime();
        if (GetGlobalShaderRenderStatePtr() == nullptr)
            InitializeGlobalShaderRenderState();
        // The ASSERT ends SetUp before a null device could be installed. The test body is then
        // skipped, but TearDown still runs and has to cope with a null device.
        device = MakeDevice(kGLLevelES3, kSize, kSize);
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device.get());
        SetRealGfxDevice(device.get());
        SetSupportedGLESProgramTypes(1u << kProgramTypeGLES3);
    }
    void TearDown() override
    {
        // The order matters: the meshes go first, then the materials, then the shaders they refer
        // to, all while the device is still installed. The global pointers are cleared before the
        // device is destroyed, so neither is left dangling.
        ReleaseSkyboxMeshes();
        for (Material* m : materials)
            DestroySingleObject(m);
        for (Shader* s : shaders)
        {
            s->MainThreadCleanup();
            DestroySingleObject(s);
        }
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        device.reset();
    }
    Shader* LoadShader(const std::string& source)
    {
        std::string error;
        Shader* shader = CreateShaderFromSource(source.c_str(), &error);
        // EXPECT is used because the ASSERT macros need a function returning void. A failed
        // compile records the error text and returns null, so callers must check the result.
        EXPECT_NE(nullptr, shader) << error;
        if (shader != nullptr)
            shaders.push_back(shader);
        return shader;
    }
    Material* MakeMaterial(const std::string& source)
    {
        Shader* shader = LoadShader(source);
        if (shader == nullptr)
            return nullptr;
        Material* m = Material::CreateMaterial(shader, 0);
        materials.push_back(m);
        return m;
    }
    // Alpha is set to 1 whatever c[3] holds, so expected background colours need an alpha of 255.
    void ClearTo(const std::array<uint8_t, 4>& c) { device->Clear(kGfxClearAll, ColorRGBAf(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f), 1.0f, 0); }

    std::unique_ptr<GfxDeviceGLES> device;
    std::vector<Shader*> shaders;
    std::vector<Material*> materials;
};
}

TEST(SkyboxGeometry, CubeFacesLieOnTheirPlanesWithCornerCoordinates)
{
    const SkyboxCubeVertex* v = GetSkyboxCubeVertices();
    // Face -> (axis, sign) of its plane.
    const int axis[6] = {2, 2, 0, 0, 1, 1};
    const float sign[6] = {1, -1, 1, -1, 1, -1};
    for (int f = 0; f < kSkyboxFaceCount; ++f)
    {
        float area = 0.0f;
        for (int k = 0; k < kSkyboxVerticesPerFace; ++k)
        {
            const SkyboxCubeVertex& p = v[f * kSkyboxVerticesPerFace + k];
            const float c[3] = {p.x, p.y, p.z};
            // Exact equality is intended, as the cube's coordinates on the face axis are exactly 1
            // or -1.
            EXPECT_EQ(sign[f], c[axis[f]]) << "face " << f << " vertex " << k;
            EXPECT_EQ(0xFFFFFFFFu, p.color);
            EXPECT_TRUE((p.u == 0 || p.u == 1) && (p.v == 0 || p.v == 1));
            // Texture (0, 1) is the first corner (top left).
            if (k == 0)
            {
                EXPECT_TRUE(p.u == 0 && p.v == 1) << f;
            }
        }
        // The two triangles cover the whole 2x2 face.
        for (int t = 0; t < 2; ++t)
        {
            const SkyboxCubeVertex* a = &v[f * 6 + t * 3];
            const float e1[3] = {a[1].x - a[0].x, a[1].y - a[0].y, a[1].z - a[0].z};
            const float e2[3] = {a[2].x - a[0].x, a[2].y - a[0].y, a[2].z - a[0].z};
            const float cx = e1[1] * e2[2] - e1[2] * e2[1], cy = e1[2] * e2[0] - e1[0] * e2[2], cz = e1[0] * e2[1] - e1[1] * e2[0];
            // Half the length of the cross product is the area of the triangle. Each half of a 2x2
            // face has area 2, so the two must add up to 4; a degenerate triangle would lower the
            // sum.
            area += 0.5f * std::sqrt(cx * cx + cy * cy + cz * cz);
        }
        EXPECT_FLOAT_EQ(4.0f, area) << f;
    }
}

TEST(SkyboxGeometry, SphereIsClosedUnitAndConsistentlyWound)
{
    dynamic_array<SkyboxSphereVertex> v(kMemTempAlloc);
    BuildSkyboxSphereVertices(v);
    // Fatal on purpose, because the loop below reads three vertices at a time and would run past
    // the end of an incomplete triangle.
    ASSERT_EQ(0u, v.size() % 3);
    // 512 triangles after subdivision; the horizon bands add more.
    EXPECT_GT(v.size(), 512u * 3);
    double area = 0.0;
    int nearHorizon = 0;
    for (size_t t = 0; t < v.size(); t += 3)
    {
        double p[3][3];
        for (int k = 0; k < 3; ++k)
        {
            const SkyboxSphereVertex& s = v[t + k];
            EXPECT_NEAR(1.0, std::sqrt(double(s.x) * s.x + double(s.y) * s.y + double(s.z) * s.z), 1e-5);
            // The texture coordinate has to equal the position exactly, since a sky shader takes
            // it as the view direction.
            EXPECT_TRUE(s.u == s.x && s.v == s.y && s.w == s.z);
            EXPECT_EQ(0xFFFFFFFFu, s.color);
            p[k][0] = s.x;
            p[k][1] = s.y;
            p[k][2] = s.z;
        }
        const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const double centroid[3] = {p[0][0] + p[1][0] + p[2][0], p[0][1] + p[1][1] + p[2][1], p[0][2] + p[1][2] + p[2][2]};
        // Neither the normal nor the centroid is normalised, as only the sign of their dot product
        // counts. A positive value means the corners run counter-clockwise when seen from outside.
        EXPECT_GT(n[0] * centroid[0] + n[1] * centroid[1] + n[2] * centroid[2], 0.0) << "triangle " << t / 3 << " faces inwards";
        area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Counts triangles whose three corners all lie within 0.25 of the horizon plane y = 0, to
        // show that there is geometry in the horizon bands.
        if (std::fabs(p[0][1]) <= 0.25 && std::fabs(p[1][1]) <= 0.25 && std::fabs(p[2][1]) <= 0.25)
            ++nearHorizon;
    }
    // A closed polyhedron inscribed in the unit sphere: a little under 4 pi, no gaps or overlaps.
    EXPECT_LT(area, 4.0 * M_PI);
    // 4 pi is about 12.566, so the accepted area lies between roughly 12.315 and that value.
    // Missing triangles pull the sum down, and duplicated ones push it up.
    EXPECT_GT(area, 4.0 * M_PI * 0.98);
    EXPECT_GT(nearHorizon, 0);
}

TEST_F(SkyboxGLESTest, SixPassSkyDrawsEachFaceWithItsPassBeyondTheFarPlane)
{
    Material* sky = MakeMaterial(SixSidedSource());
    ASSERT_NE(nullptr, sky);
    const TestCamera camera;
    ClearTo({0, 0, 0, 255});
    {
        CallCounterGLES counter(device->GetApi().gl);
        RenderSkybox(sky, camera.SkyView());
        // All six faces are expected to be drawn, including those behind the camera.
        EXPECT_EQ(6u, Draws(counter)) << "one draw of six vertices per face";
    }
    const std::vector<uint8_t> pixels = ReadAll(*device, kSize, kSize);

    // Compare pixels whose four corners see the same face (edges are left to the rasteriser).
    int compared = 0;
    std::vector<int> seen(kSkyboxFaceCount, 0);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            double d[3];
            int face = -1;
            bool same = true;
            for (int corner = 0; corner < 4 && same; ++corner)
            {
                // The two bits of corner pick the pixel's corners: 0 is (x, y), 1 is (x+1, y), 2
                // is (x, y+1) and 3 is (x+1, y+1).
                camera.Ray(x + (corner & 1), y + (corner >> 1), d);
                const int f = FaceOf(d);
                // The first corner has nothing to be compared with, so face < 0 counts as a match.
                // After a mismatch the value in face is meaningless, but the pixel is skipped.
                same = face < 0 || f == face;
                face = f;
            }
            if (!same)
                continue;
            ++compared;
            ++seen[face];
            const uint8_t* p = &pixels[size_t(y * kSize + x) * 4];
            ExpectPixelNear(FaceColor(face), {p[0], p[1], p[2], p[3]}, "pixel " + std::to_string(x) + "," + std::to_string(y), 1);
            // Stops at the first failure instead of reporting up to 4096 pixels. HasFailure also
            // covers earlier checks, so a wrong draw count ends the loop after one compared pixel.
            if (HasFailure())
                return;
        }
    // Guards against a loop that skips nearly everything and passes: more than 3686 of the 4096
    // pixels must have been compared.
    EXPECT_GT(compared, kSize * kSize * 9 / 10);
    int facesSeen = 0;
    for (int n : seen)
        facesSeen += n > 0;
    EXPECT_GE(facesSeen, 3) << "the camera looks into a corner";
}

TEST_F(SkyboxGLESTest, SphereSkyShowsTheViewDirectionAndRestoresTheMatrices)
{
    Material* sky = MakeMaterial(kDirectionSource);
    ASSERT_NE(nullptr, sky);
    TestCamera camera;
    camera.yawDegrees = -120.0f;
    camera.pitchDegrees = -10.0f;
    // Three matrices unlike those of the camera, so that a matrix left behind by RenderSkybox
    // cannot pass for the restored one.
    Matrix4x4f world, view, projection;
    world.SetTranslate(Vector3f(7, 8, 9));
    view.SetScale(Vector3f(2, 2, 2));
    projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
    ClearTo({0, 0, 0, 255});
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
    RenderSkybox(sky, camera.SkyView());
    EXPECT_EQ(world, device->GetWorldMatrix());
    EXPECT_EQ(view, device->GetViewMatrix());
    EXPECT_EQ(projection, device->GetProjectionMatrix());
    EXPECT_GT(GetSkyboxSphereVertexCount(), 512 * 3);

    const std::vector<uint8_t> pixels = ReadAll(*device, kSize, kSize);
    std::vector<uint8_t> expected(pixels.size());
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            double d[3];
            // Pixel centres are used here, where the shader is evaluated. The coarse sphere adds
            // no error: the interpolated coordinate is a point on the flat triangle along the same
            // ray, and normalising it gives the exact direction.
            camera.Ray(x + 0.5, y + 0.5, d);
            uint8_t* e = &expected[size_t(y * kSize + x) * 4];
            for (int c = 0; c < 3; ++c)
                e[c] = Unorm8(d[c] * 0.5 + 0.5);
            e[3] = 255;
        }
    EXPECT_EQ(0, CountMismatches(pixels, expected, kSize, 2, "sphere sky"));
}

TEST_F(SkyboxGLESTest, OnlyUsablePassesOfASphereSkyDraw)
{
    const std::array<uint8_t, 4> background = {10, 20, 30, 255};
    const std::array<uint8_t, 4> drawn = {200, 100, 50, 255};
    // The green shadow-caster pass comes second, so if it were drawn as well the draw count would
    // be 2.
    const std::string source = "Shader \"Test/TwoKinds\"\nSubShader\n" + PassText(drawn, "ALWAYS") + PassText({0, 255, 0, 255}, "SHADOWCASTER") +
                               "EndSubShader\n";
    Material* sky = MakeMaterial(source);
    ASSERT_NE(nullptr, sky);
    const TestCamera camera;
    ClearTo(background);
    {
        CallCounterGLES counter(device->GetApi().gl);
        RenderSkybox(sky, camera.SkyView());
        EXPECT_EQ(1u, Draws(counter));
    }
    ExpectPixelNear(drawn, Pixel(*device, 32, 32), "the shadow-caster pass is not a sky pass");

    // The same material with its only sky pass disabled draws nothing.
    sky->UnshareMaterialData();
    ASSERT_NE(nullptr, sky->GetSharedMaterialData());
    // Passes are disabled by the id of their light mode tag, not by index, so this entry matches
    // the pass tagged ALWAYS.
    sky->GetSharedMaterialData()->m_DisabledPasses.push_back(GetShaderTagId("ALWAYS"));
    ClearTo(background);
    {
        CallCounterGLES counter(device->GetApi().gl);
        RenderSkybox(sky, camera.SkyView());
        EXPECT_EQ(0u, Draws(counter));
    }
    ExpectPixelNear(background, Pixel(*device, 32, 32), "disabled pass");

    // No material: nothing.
    RenderSkybox(nullptr, camera.SkyView());
    ExpectPixelNear(background, Pixel(*device, 10, 50), "no material");
}

TEST_F(SkyboxGLESTest, FarPlaneThousandScalesTheSkyTenThousandWithoutClipping)
{
    const TestCamera camera;
    const SkyboxCameraView view = camera.SkyView();
    const Matrix4x4f world = MakeSkyboxWorldMatrix(view);
    // The scale is ten times the far distance, 10 * 1000, and the cube is centred on the camera.
    EXPECT_FLOAT_EQ(10000.0f, world.Get(0, 0));
    EXPECT_FLOAT_EQ(10000.0f, world.Get(2, 2));
    EXPECT_EQ(camera.position.x, world.Get(0, 3));
    // Every corner of the scaled cube projects inside the clip volume, depth below 1.
    const Matrix4x4f projection = MakeSkyboxProjection(view.projectionMatrix, view.nearClip, 0.0f);
    Matrix4x4f clip = projection;
    clip *= view.viewMatrix;
    clip *= world;
    for (int corner = 0; corner < 8; ++corner)
    {
        const double p[3] = {(corner & 1) ? 1.0 : -1.0, (corner & 2) ? 1.0 : -1.0, (corner & 4) ? 1.0 : -1.0};
        double out[4];
        for (int r = 0; r < 4; ++r)
            out[r] = clip.Get(r, 0) * p[0] + clip.Get(r, 1) * p[1] + clip.Get(r, 2) * p[2] + clip.Get(r, 3);
        // w is the distance in front of the camera. Dividing by a value that is zero or negative
        // would give a meaningless depth, so those corners are left out.
        if (out[3] <= 0.0)
            continue; // behind the camera
        EXPECT_LT(out[2] / out[3], 1.0) << corner;
        EXPECT_GT(out[2] / out[3], -1.0) << corner;
    }
    // The camera's own far plane would cut it.
    Matrix4x4f farClip = view.projectionMatrix;
    farClip *= view.viewMatrix;
    farClip *= world;
    bool beyond = false;
    for (int corner = 0; corner < 8; ++corner)
    {
        const double p[3] = {(corner & 1) ? 1.0 : -1.0, (corner & 2) ? 1.0 : -1.0, (corner & 4) ? 1.0 : -1.0};
        double z = 0, w = 0;
        for (int c = 0; c < 3; ++c)
        {
            z += farClip.Get(2, c) * p[c];
            w += farClip.Get(3, c) * p[c];
        }
        z += farClip.Get(2, 3);
        w += farClip.Get(3, 3);
        beyond = beyond || (w > 0 && z / w > 1.0);
    }
    EXPECT_TRUE(beyond);

    // Stereo without an infinite projection: the corners sit just inside the far plane.
    SkyboxCameraView stereo = view;
    stereo.stereoWithoutInfiniteProjection = true;
    // 0.57735026 is 1 / sqrt(3). A cube scaled by 1000 * 0.99 / sqrt(3), about 571.6, has its
    // corners 990 units from the camera, within the far distance of 1000.
    EXPECT_NEAR(1000.0 * 0.99 * 0.57735026, MakeSkyboxWorldMatrix(stereo).Get(1, 1), 1e-2);
    const Matrix4x4f infinite = MakeSkyboxProjection(view.projectionMatrix, 0.3f, 0.5f);
    // With a last argument of 0.5 the two depth terms are 0.5 - 1 = -0.5 and (0.5 - 2) * 0.003,
    // where 0.003 is a hundredth of the near distance 0.3. The field of view term is taken over
    // unchanged.
    EXPECT_FLOAT_EQ(-0.5f, infinite.Get(2, 2));
    EXPECT_FLOAT_EQ(0.003f * -1.5f, infinite.Get(2, 3));
    EXPECT_EQ(-1.0f, infinite.Get(3, 2));
    EXPECT_EQ(view.projectionMatrix.Get(0, 0), infinite.Get(0, 0));
}

TEST_F(SkyboxGLESTest, BuiltinFeatureShaderKeepsTheCallersMaterialSlot)
{
    Shader* onePass = LoadShader("Shader \"Test/OnePass\"\nSubShader\n" + PassText({1, 2, 3, 255}, nullptr) + "EndSubShader\n");
    Shader* twoPass = LoadShader("Shader \"Test/TwoPass\"\nSubShader\n" + PassText({1, 2, 3, 255}, nullptr) + PassText({4, 5, 6, 255}, nullptr) +
                                 "EndSubShader\n");
    ASSERT_TRUE(onePass != nullptr && twoPass != nullptr);
    BuiltinShaderSettings setting;
    Material* slot = nullptr;

    // No shader: nothing, silently.
    {
        LogCapture log;
        EXPECT_EQ(nullptr, GetBuiltinShaderMaterial(setting, slot, 1));
        EXPECT_EQ(nullptr, slot);
        EXPECT_EQ(0u, log.Count());
    }
    // Too few passes: the error, tagged with the shader, and the slot untouched.
    setting.m_Shader = onePass;
    {
        LogCapture log;
        // The pass count is checked before a material is made, so a rejected shader leaves the
        // caller's slot null.
        EXPECT_EQ(nullptr, GetBuiltinShaderMaterial(setting, slot, 2));
        EXPECT_EQ(nullptr, slot);
        const auto entry = log.Find("This custom render path shader needs to have at least 2 passes.");
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(onePass->GetInstanceID(), entry->instanceID);
    }
    // Enough passes: a hidden material on the shader fills the slot.
    EXPECT_EQ(onePass, GetBuiltinShaderMaterial(setting, slot, 1));
    ASSERT_NE(nullptr, slot);
    // The slot now belongs to the test. It is registered once, which is enough because the later
    // call must reuse the same material.
    materials.push_back(slot);
    EXPECT_EQ(onePass, slot->GetShader());
    EXPECT_EQ(61, int(slot->GetHideFlags()));
    // Another shader: the same material is moved over to it.
    Material* const first = slot;
    setting.m_Shader = twoPass;
    EXPECT_EQ(twoPass, GetBuiltinShaderMaterial(setting, slot, 2));
    // Pointer equality shows that the material was reassigned and not replaced, so a caller may
    // keep holding it across a change of shader.
    EXPECT_EQ(first, slot);
    EXPECT_EQ(twoPass, slot->GetShader());
}
