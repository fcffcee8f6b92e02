// Command buffers on the OpenGL ES device (llvmpipe): the byte layout the recorder writes, the
// per-event lists, and execution: a recorded target switch, clear, mesh draw, blit and readback
// give the pixels of the same direct calls and of the image the test computes; the device state
// a buffer changes is put back (the viewport excepted); unreleased temporaries are gone; a stream
// with an unknown command runs nothing; renderer draws get their nodes in the caller's queue and
// instanced draws check their material. Runs in its own process: it installs the main device and
// the process-wide registries.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/RenderMeshBatch.h"
#include "Runtime/Graphics/Mesh/SharedMeshRenderingData.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Graphics/TextureCopy.h"
#include "Runtime/Graphics/Tests/Standalone/ReadbackCallbackScript.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"
#include "Runtime/Graphics/Tests/RendererIdentityTransformCleanup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace glestest;

namespace
{
// Object-space positions moved by the world matrix only (identity camera in these tests).
const char* kMeshSolidSource = R"(Shader "Test/CommandBufferSolid"
Property _Color Color 1 1 1 1
SubShader
Pass
State ZTest 8
State ZWrite 0
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp mat4 zolva_ObjectToWorld;
void main() { gl_Position = zolva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0); }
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

// Copies the texel and swaps red and blue, so a blit that did not run shows.
const char* kSwapBlitSource = R"(Shader "Test/CommandBufferSwapBlit"
Property _MainTex Texture 2 white
SubShader
Pass
State ZTest 8
State ZWrite 0
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 uv;
void main()
{
    gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0);
    uv = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
in highp vec2 uv;
out mediump vec4 fragColor;
void main() { fragColor = texture(_MainTex, uv).bgra; }
#endif
ENDGLSL
EndPass
EndSubShader
)";

// Even, so pixel centres lie at odd multiples of 1/32 in clip space and none falls on zero. The
// device, the targets and the image indexing below all assume this one square size.
constexpr int kSize = 32;
// The clear and quad colours differ in both red and blue, so after the swapping blit a cleared
// pixel reads 255,0,0 and a quad pixel 0,128,255; an image that missed the swap matches neither.
const uint8_t kClear[4] = {0, 0, 255, 255};
const uint8_t kQuad[4] = {255, 128, 0, 255};

// Clip-space centre and uniform scale of a unit quad. PlacementMatrix turns it into the world
// matrix for drawing and the image checks invert it, so the two must agree on its meaning.
struct Placement
{
    float x, y, scale;
};

// Maps an object point p to scale * p + (x, y): scale on the diagonal, translation in column 3. z
// is left alone because the quads are flat.
Matrix4x4f PlacementMatrix(const Placement& p)
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.Get(0, 0) = p.scale;
    m.Get(1, 1) = p.scale;
    m.Get(0, 3) = p.x;
    m.Get(1, 3) = p.y;
    return m;
}

// The expected pixel of the drawn-then-blitted image (red and blue swapped by the blit), or false
// within a pixel of the quad's edge.
bool ExpectedBlitPixel(int px, int py, const Placement& q, uint8_t out[4])
{
    // Pixel centre to clip space: with kSize 32, px 0 gives 0.5 / 16 - 1 = -0.96875 and px 31
    // gives 0.96875. Row 0 is therefore the bottom row of the image.
    const float nx = (float(px) + 0.5f) / (kSize / 2) - 1.0f, ny = (float(py) + 0.5f) / (kSize / 2) - 1.0f;
    const float halfPixel = 1.0f / kSize;
    // The inverse of PlacementMatrix, so the quad is |u| < 0.5 and |v| < 0.5 whatever its
    // placement. The scale must not be zero.
    const float u = (nx - q.x) / q.scale, v = (ny - q.y) / q.scale;
    // One whole pixel expressed in quad units: a pixel is 2 / 32 = 0.0625 wide in clip space, so
    // at scale 1 the margin is 0.0625 and at scale 0.5 it is 0.125.
    const float margin = 2.0f * halfPixel / q.scale;
    // Tests the distance to the four infinite edge lines, not just to the quad's outline, so whole
    // rows and columns are skipped. Which side of an edge a pixel lands on depends on
    // rasterization, hence no expectation there.
    if (std::fabs(std::fabs(u) - 0.5f) < margin || std::fabs(std::fabs(v) - 0.5f) < margin)
        return false;
    const uint8_t* c = (std::fabs(u) < 0.5f && std::fabs(v) < 0.5f) ? kQuad : kClear;
    // Same swizzle as the .bgra in the blit shader: red and blue trade places, green and alpha
    // stay.
    out[0] = c[2];
    out[1] = c[1];
    out[2] = c[0];
    out[3] = c[3];
    return true;
}

class CommandBufferGLESTest : public testing::Test
{
protected:
    // Runs before each test, but the device survives from one test to the next, so everything a
    // test may have left on it or in the globals and that matters to the others is set again here.
    void SetUp() override
    {
        EnsureShaderRuntimeForTests();
        // One device for the whole program: the shared mesh vertex formats keep the declarations
        // of the device that first asked for them.
        if (!device)
            device = MakeDevice(kGLLevelES3, kSize, kSize);
        // Stops here if no device could be made, since the lines below dereference it.
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device.get());
        SetRealGfxDevice(device.get());
        SetSupportedGLESProgramTypes(1u << 4);
        InitRenderBufferManager();
        // The solid shader uses only the world matrix, but the state test leaves its own view and
        // projection on the shared device, so both are put back to identity for the next test.
        device->SetProjectionMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        device->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        // This list is global and filled from the script callback. Tests expect exactly one entry
        // and read index 0, so results of an earlier test must not remain.
        g_SeenByCallback.clear();
    }

    // The order matters: no texture may be the active target when the fixture's objects are
    // destroyed, and the mesh gives up its GPU buffers while the device still exists.
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr);
        // Only the tests that ask for a readback create the manager, so it may be absent here.
        if (GetAsyncGPUReadbackManager() != nullptr)
            AsyncGPUReadbackManager::Destroy();
        if (mesh != nullptr)
        {
            // The accessor hands out a const reference, but releasing the GPU buffers changes the
            // data, hence the cast. This has to come before the mesh object that owns the data is
            // destroyed.
            const_cast<SharedMeshRenderingData&>(mesh->GetSharedMeshRenderingData()).ReleaseBuffers(*device);
            DestroySingleObject(mesh);
        }
        made.DestroyAll();
    }

    // The global device pointers are cleared before the device is freed, so nothing can reach it
    // through them afterwards.
    static void TearDownTestSuite()
    {
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        device.reset();
    }

    // The size and format are set before Create, which makes the GPU surface from them. The
    // fixture owns the result through the kept-objects list; callers must not destroy it.
    RenderTexture* MakeRenderTexture(int w, int h)
    {
        RenderTexture* rt = CreateObjectFromCode<RenderTexture>();
        made.Keep(rt);
        rt->SetWidth(w);
        rt->SetHeight(h);
        rt->SetDepthFormat(0);
        rt->AwakeFromLoad(kAwakeFromLoadDefault);
        // An EXPECT and not an ASSERT, because googletest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_TRUE(rt->Create());
        return rt;
    }


    // Call it at most once per test: TearDown destroys only the mesh the pointer holds at the end.
    // A failing ASSERT in here returns from this method alone and the calling test goes on.
    void MakeQuadMesh()
    {
        mesh = CreateObjectFromCode<Mesh>();
        // Corners at plus and minus 0.5 around the origin, which is the range ExpectedBlitPixel
        // tests u and v against.
        const Vector3f p[4] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0), Vector3f(-0.5f, 0.5f, 0)};
        ASSERT_TRUE(mesh->SetVertices(p, 4));
        const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_TRUE(mesh->SetSubMeshIndices(idx, 6, 0, kPrimitiveTriangles, 0));
        ASSERT_TRUE(mesh->UploadToGpu(*device));
    }

    // Leaves the texture as the active target, which later steps of some tests rely on. The
    // texture must be kSize by kSize, as ReadAll is given that size.
    std::vector<uint8_t> ReadTarget(RenderTexture* rt)
    {
        RenderTexture::SetActive(rt);
        return ReadAll(*device, kSize, kSize);
    }

    // Compares an image with the computed one; returns the number of pixels compared.
    int ExpectComputedImage(const std::vector<uint8_t>& image, const Placement& q, const char* what)
    {
        int compared = 0, wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                uint8_t expected[4];
                if (!ExpectedBlitPixel(x, y, q, expected))
                    continue;
                // Skipped edge pixels are not counted, so the caller can check that the comparison
                // covered enough of the image to mean something.
                ++compared;
                // Four bytes per pixel, rows packed without padding, starting at the bottom row.
                const uint8_t* got = &image[size_t((y * kSize + x) * 4)];
                bool ok = true;
                // One step of difference is allowed per channel, since the colours pass through
                // floats and are rounded again on the way into the target.
                for (int c = 0; c < 4; ++c)
                    ok = ok && std::abs(int(got[c]) - int(expected[c])) <= 1;
                // The increment sits behind the failure test, so every wrong pixel is counted but
                // only the first four print a message.
                if (!ok && ++wrong <= 4)
                    ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << int(got[0]) << "," << int(got[1]) << "," << int(got[2])
                                  << "," << int(got[3]) << ", expected " << int(expected[0]) << "," << int(expected[1]) << ","
                                  << int(expected[2]) << "," << int(expected[3]);
            }
        EXPECT_EQ(0, wrong) << what;
        return compared;
    }

    // Shared by all tests of the fixture and freed in TearDownTestSuite, not by static destruction
    // at program exit.
    static std::unique_ptr<GfxDeviceGLES> device;
    // Null unless the test called MakeQuadMesh. Kept apart from the other made objects because its
    // GPU buffers need releasing first.
    Mesh* mesh = nullptr;
    MadeObjectsGLES made;
};

std::unique_ptr<GfxDeviceGLES> CommandBufferGLESTest::device;

// Registered during static initialization, before the tests start. Googletest takes ownership of
// the environment object, so it must not be deleted here.
testing::Environment* const g_CommandBufferRendererIdentityEnvironment = testing::AddGlobalTestEnvironment(new RendererIdentityTransformCleanup);

// The buffer comes back with one reference that belongs to the caller, who must end it with
// Release.
RenderingCommandBuffer* NewBuffer(const char* name)
{
    RenderingCommandBuffer* buffer = NewSharedObject<RenderingCommandBuffer>(kMemDefault);
    buffer->SetName(name);
    return buffer;
}

// Appends the object's memory as it stands, in the machine's own byte order. Use it only with
// plain types that have no internal padding, whose bytes would be undefined.
template<typename T>
void AppendBytes(std::vector<uint8_t>& out, const T& value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}
}

TEST(CommandBufferStreamTest, RecordersWriteTheCommandLayout)
{
    RenderingCommandBuffer* buffer = NewBuffer("layout");
    // The single-byte payload comes first on purpose: it leaves the stream unaligned, so the next
    // command shows the padding the recorder inserts.
    buffer->SetInvertCulling(true);
    int readbackTarget = 0; // any address: the record carries the pointer
    buffer->RequestTextureReadback(reinterpret_cast<Texture*>(&readbackTarget), 1, 2, 3, 0, 4, 5, 1, 4, nullptr);
    buffer->SetViewport(RectInt{1, 2, 30, 40});
    buffer->ReleaseTemporaryRT(77);
    buffer->DisableScissorRect();

    // Hand-written: id 46 + 1 byte, 3 bytes to the 4-byte boundary; id 48 at 8, its record at the
    // 8-byte boundary 16 (pointer, 8 values, callback pointer); id 16 + rect; id 24 + name id;
    // id 18 with no record.
    std::vector<uint8_t> expected;
    AppendBytes(expected, uint32_t(46));
    expected.push_back(1);
    expected.insert(expected.end(), 3, 0);
    AppendBytes(expected, uint32_t(48));
    expected.insert(expected.end(), 4, 0);
    // The record holds the full pointer, and this layout assumes pointers of eight bytes.
    AppendBytes(expected, reinterpret_cast<uint64_t>(&readbackTarget));
    // The eight values stand in the order of the arguments of RequestTextureReadback.
    for (uint32_t v : {1u, 2u, 3u, 0u, 4u, 5u, 1u, 4u})
        AppendBytes(expected, v);
    // A null callback still takes its eight bytes, so the record's size does not depend on whether
    // there is one.
    AppendBytes(expected, uint64_t(0));
    AppendBytes(expected, uint32_t(16));
    for (int32_t v : {1, 2, 30, 40})
        AppendBytes(expected, v);
    AppendBytes(expected, uint32_t(24));
    AppendBytes(expected, int32_t(77));
    AppendBytes(expected, uint32_t(18));
    const dynamic_array<uint8_t>& stream = buffer->GetStream();
    // The pieces add up to 96 bytes: 8 for the first command with its padding, 8 for the next id
    // with its padding, 48 for its record, then 20, 8 and 4. The sizes must match before memcmp
    // may read that many bytes from both.
    ASSERT_EQ(expected.size(), stream.size());
    EXPECT_EQ(0, std::memcmp(expected.data(), stream.data(), expected.size()));

    // A mesh draw: 80-byte record after its id, one draw entry naming the mesh and the material.
    RenderingCommandBuffer* draw = NewBuffer("draw");
    // A translation makes the matrix differ from identity, so a recorder that wrote a default
    // matrix would be noticed.
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.Get(0, 3) = 2.5f;
    draw->DrawMesh(nullptr, m, nullptr, 3, -1, nullptr);
    // The 4-byte id plus 64 for the matrix, 4 for the material index, 2 each for submesh and pass,
    // and 4 each for the sheet and entry indices: 84.
    ASSERT_EQ(84u, draw->GetStream().size());
    const uint8_t* r = draw->GetStream().data() + 4;
    EXPECT_EQ(0, std::memcmp(&m, r, 64));
    // Fields are copied out with memcpy because the stream is raw bytes, and reading it through
    // typed pointers would break the aliasing rules.
    int32_t materialIndex, sheet, entry;
    int16_t subMesh, pass;
    std::memcpy(&materialIndex, r + 64, 4);
    std::memcpy(&subMesh, r + 68, 2);
    std::memcpy(&pass, r + 70, 2);
    std::memcpy(&sheet, r + 72, 4);
    std::memcpy(&entry, r + 76, 4);
    // A null material and a null sheet are recorded as index -1, while the draw still gets an
    // entry: index 0, the first in the list checked below.
    EXPECT_EQ(-1, materialIndex);
    EXPECT_EQ(3, subMesh);
    EXPECT_EQ(-1, pass);
    EXPECT_EQ(-1, sheet);
    EXPECT_EQ(0, entry);
    EXPECT_EQ(1u, draw->GetDrawEntries().size());

    // Clearing empties the stream but keeps the object usable; other tests record into the same
    // buffer again after it.
    buffer->Clear();
    EXPECT_EQ(0u, buffer->GetStream().size());
    EXPECT_EQ(1, buffer->GetClearedFlag());
    buffer->Release();
    draw->Release();
}

// Follows two reference counts through the copy. For the sheet the count goes 1 when made, 2 with
// buffer a, 3 with the copy of a, 2 once that copy is destroyed and 1 after a is released.
TEST(CommandBufferStreamTest, EventListCopyTakesTheBuffersAndGivesTheSourceEqualCopies)
{
    RenderingCommandBuffer* a = NewBuffer("a");
    a->SetViewport(RectInt{0, 0, 8, 8});
    ShaderPropertySheet* sheet = NewSharedObject<ShaderPropertySheet>(kMemDefault);
    a->AddPropertySheet(sheet);
    RenderingCommandBuffer* b = NewBuffer("b");
    b->SetGlobalFloat(5, 1.5f);
    {
        // Three event slots, of which slot 1 stays empty, so the copy also has to cope with an
        // event without buffers. The lists live in an inner scope so their destructors run before
        // the final counts are checked.
        RenderEventCommandBuffers lists(3);
        lists.AddBuffer(0, a, 1);
        lists.AddBuffer(2, b, 6);
        EXPECT_EQ(2, lists.CountBuffers());
        // One reference is the test's own and one is the list's.
        EXPECT_EQ(2, a->GetRefCount());
        RenderEventCommandBuffers copy(lists);
        EXPECT_EQ(a, copy.GetBuffers(0)[0]) << "the copy takes over the source's buffers";
        EXPECT_EQ(b, copy.GetBuffers(2)[0]);
        EXPECT_EQ(6, copy.GetMasks(2)[0]);
        // After the copy, the source list holds a new buffer in the same slot. It has to equal the
        // old one in name and stream while being a different object.
        RenderingCommandBuffer* fresh = lists.GetBuffers(0)[0];
        ASSERT_NE(a, fresh);
        EXPECT_EQ("a", fresh->GetName());
        ASSERT_EQ(a->GetStream().size(), fresh->GetStream().size());
        EXPECT_EQ(0, std::memcmp(a->GetStream().data(), fresh->GetStream().data(), a->GetStream().size()));
        // Only the source list refers to the new buffer, which is why clearing that event below
        // destroys it and drops its hold on the sheet.
        EXPECT_EQ(1, fresh->GetRefCount());
        EXPECT_EQ(3, sheet->GetRefCount()) << "ours, a's and the copy's";
        lists.ClearEvent(0);
        // Only slot 0 was emptied; the copy of b in slot 2 is still counted.
        EXPECT_EQ(1, lists.CountBuffers());
        EXPECT_EQ(2, sheet->GetRefCount()) << "the destroyed copy dropped its sheet";
    }
    EXPECT_EQ(1, a->GetRefCount()) << "both lists dropped their references";
    a->Release();
    EXPECT_EQ(1, sheet->GetRefCount());
    sheet->Release();
    b->Release();
}

// Renders the same frame twice, by direct calls and by a recorded buffer, and checks the direct
// image against computed pixels first. The later exact comparison then proves the recorded image
// too.
TEST_F(CommandBufferGLESTest, RecordedFrameGivesThePixelsOfTheDirectCallsAndOfTheComputedImage)
{
    MakeQuadMesh();
    Material* solid = made.MakeMaterial(kMeshSolidSource);
    Material* swap = made.MakeMaterial(kSwapBlitSource);
    ASSERT_NE(nullptr, solid);
    ASSERT_NE(nullptr, swap);
    solid->SetColor(PropertyNameToID("_Color"), ColorRGBAf(kQuad[0] / 255.0f, kQuad[1] / 255.0f, kQuad[2] / 255.0f, 1.0f));
    // Covers x from -0.25 to 0.75 and y from -0.625 to 0.375, that is columns 12 to 27 and rows 6
    // to 21. Being off centre on both axes, it would reveal a flipped image.
    const Placement q{0.25f, -0.125f, 1.0f};
    const ColorRGBAf clear(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1.0f);
    ShaderRenderState& context = *GetGlobalShaderRenderStatePtr();

    // Direct calls.
    RenderTexture* directTarget = MakeRenderTexture(kSize, kSize);
    RenderTexture* directBlit = MakeRenderTexture(kSize, kSize);
    RenderTexture::SetActive(directTarget);
    GraphicsHelper::Clear(kGfxClearColor, clear, 1.0f, 0, context);
    device->SetWorldMatrixAndType(PlacementMatrix(q), 0);
    // Binds the pass and returns the mask of vertex channels its shader reads, or -1 on failure.
    // The mask decides the vertex declaration asked for below, so -1 must be ruled out before the
    // cast to unsigned.
    const int channels = solid->SetPass(0, context, 0);
    ASSERT_NE(-1, channels);
    MeshBuffers buffers;
    ASSERT_TRUE(mesh->GetMeshBuffers(*device, buffers, uint32_t(channels)));
    const MeshDrawRange range = mesh->GetSubMeshDrawRange(0, false);
    // The mesh holds nothing but positions, so its first stream is all the draw needs.
    const VertexStreamSource stream{buffers.streams[0].buffer, 0, buffers.streams[0].stride};
    const DrawBuffersRange r = {uint32_t(range.topology), range.firstByte, range.indexCount, range.baseVertex, range.firstVertex,
                                range.vertexCount, 0, 0};
    DrawBuffersSimple(*device, buffers.indexBuffer, &stream, 1, &r, 1, buffers.vertexDeclaration);
    // The blit draws into whatever target is active, so the switch has to come before it.
    RenderTexture::SetActive(directBlit);
    Graphics::BlitToActiveTarget(*device, directTarget, swap, 0);
    const std::vector<uint8_t> direct = ReadTarget(directBlit);
    // Each of the four edges removes two rows or columns, which leaves 28 * 28 = 784 of 1024
    // pixels. The bound of 512 makes sure the comparison did not skip most of the image.
    EXPECT_GT(ExpectComputedImage(direct, q, "direct calls"), kSize * kSize / 2);

    // The same through a command buffer, read back through an asynchronous request.
    RenderTexture* target = MakeRenderTexture(kSize, kSize);
    RenderTexture* blitTarget = MakeRenderTexture(kSize, kSize);
    // Drops the target and world matrix left by the direct calls, so the recorded frame has to set
    // up both by itself.
    RenderTexture::SetActive(nullptr);
    device->SetWorldMatrixAndType(Matrix4x4f(Matrix4x4f::kIdentity), 0);
    // The manager must exist before the buffer runs, because executing the readback command hands
    // the request to it. TearDown destroys it.
    AsyncGPUReadbackManager::Create();
    ScriptingObjectPtr callback = ScriptingObjectNew(ReadbackTests_Callback);
    ASSERT_NE(nullptr, callback);
    RenderingCommandBuffer* buffer = NewBuffer("frame");
    buffer->SetRenderTarget(target);
    buffer->ClearRenderTarget(false, true, clear);
    buffer->DrawMesh(mesh, PlacementMatrix(q), solid);
    buffer->Blit(target, blitTarget, swap, 0);
    // Recorded after the blit and run in stream order, so it reads the finished image.
    buffer->RequestTextureReadback(blitTarget, 0, 0, 0, 0, kSize, kSize, 1, uint32_t(TextureFormat::RGBA32), callback);
    ExecuteCommandBuffer(*buffer, context, nullptr, false, nullptr, 3, nullptr);

    const std::vector<uint8_t> recorded = ReadTarget(blitTarget);
    // Exact equality, without the one-step tolerance: both frames use the same device, materials
    // and mesh, so any difference comes from the command path.
    EXPECT_EQ(direct, recorded) << "the command buffer draws what the direct calls draw";
    AsyncGPUReadbackManager& manager = *GetAsyncGPUReadbackManager();
    // The readback completes at some later time, so the manager is polled up to 2000 times with a
    // pause of at least 1 ms, about two seconds or more before the test gives up.
    for (int i = 0; i < 2000 && g_SeenByCallback.empty(); ++i)
    {
        manager.Update();
        if (g_SeenByCallback.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(1u, g_SeenByCallback.size()) << "the recorded readback reached its callback";
    EXPECT_EQ(recorded, g_SeenByCallback[0].bytes);
    buffer->Release();
}

// Unit quads made from the vertex index alone, quad n moved right by n.
const char* kProceduralQuadSource = R"(Shader "Test/CommandBufferProceduralQuads"
SubShader
Pass
State ZTest 8
State ZWrite 0
State Cull 0
Variant
GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 zolva_ObjectToWorld;
void main()
{
    int corner = gl_VertexID % 4;
    vec2 p = vec2(corner == 1 || corner == 2 ? 0.5 : -0.5, corner >= 2 ? 0.5 : -0.5);
    p.x += float(gl_VertexID / 4);
    gl_Position = zolva_ObjectToWorld * vec4(p, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
out mediump vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.5, 0.0, 1.0); }
#endif
ENDGLSL
EndPass
EndSubShader
)";

// No vertex buffer is involved: the shader derives each corner from gl_VertexID, so the pixels
// show directly which vertices the index buffer addressed and how they were grouped.
TEST_F(CommandBufferGLESTest, ProceduralQuadsDrawWholeQuadsThroughTheSharedIndexBuffer)
{
    Material* quads = made.MakeMaterial(kProceduralQuadSource);
    ASSERT_NE(nullptr, quads);
    ShaderRenderState& context = *GetGlobalShaderRenderStatePtr();
    // At scale 0.5, quad 0 covers x from -0.75 to -0.25 and quad 1 from -0.25 to 0.25. Both fit in
    // the target, so a quad drawn in excess is visible.
    const Placement q{-0.5f, 0.0f, 0.5f};
    struct Case
    {
        int vertices, quadsDrawn;
    };
    // 7 vertices make one whole quad; 3 make none; 8 make two.
    for (const Case c : {Case{7, 1}, Case{3, 0}, Case{8, 2}})
    {
        // A new target for each case, so no pixels of an earlier case can count for this one.
        RenderTexture* target = MakeRenderTexture(kSize, kSize);
        RenderingCommandBuffer* buffer = NewBuffer("procedural");
        buffer->SetRenderTarget(target);
        buffer->ClearRenderTarget(false, true, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
        buffer->DrawProcedural(PlacementMatrix(q), quads, 0, kPrimitiveQuads, c.vertices, 1);
        ExecuteCommandBuffer(*buffer, context, nullptr, false, nullptr, 3, nullptr);
        const std::vector<uint8_t> image = ReadTarget(target);
        buffer->Release();
        int wrong = 0, drawn = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                // Quad n covers x in [q.x + (n - 0.5) s, q.x + (n + 0.5) s], y in [q.y - s/2, q.y + s/2].
                const float nx = (x + 0.5f) / (kSize / 2) - 1.0f, ny = (y + 0.5f) / (kSize / 2) - 1.0f;
                const float u = (nx - q.x) / q.scale, v = (ny - q.y) / q.scale;
                const float margin = 2.0f / kSize / q.scale;
                bool edge = std::fabs(std::fabs(v) - 0.5f) < margin, inside = false;
                // Both quads' edges are skipped even where a quad is not drawn, so all three cases
                // compare the same set of pixels.
                for (int n = 0; n < 2; ++n)
                {
                    edge = edge || std::fabs(std::fabs(u - n) - 0.5f) < margin;
                    // With 7 vertices the second quad is not expected, so its area must still show
                    // the clear colour; a partial quad from the three spare vertices would fail
                    // here.
                    inside = inside || (n < c.quadsDrawn && std::fabs(u - n) < 0.5f && std::fabs(v) < 0.5f);
                }
                if (edge)
                    continue;
                const uint8_t* got = &image[size_t((y * kSize + x) * 4)];
                // The shader writes 0.5 for green, which is 127.5 in bytes. It may end up as 127
                // or 128, and the tolerance below accepts both.
                const uint8_t expected[3] = {uint8_t(inside ? 255 : 0), uint8_t(inside ? 128 : 0), uint8_t(inside ? 0 : 255)};
                // Counts pixels expected inside a quad, not pixels found coloured: 36 for 7
                // vertices, 72 for 8. The check after the loop uses it to confirm that the inside
                // colour was really put to the test.
                drawn += inside;
                for (int k = 0; k < 3; ++k)
                    if (std::abs(int(got[k]) - int(expected[k])) > 1 && ++wrong <= 3)
                        ADD_FAILURE() << c.vertices << " vertices: pixel (" << x << ", " << y << ") channel " << k << " is " << int(got[k]);
            }
        EXPECT_EQ(0, wrong) << c.vertices << " vertices";
        EXPECT_EQ(c.quadsDrawn > 0, drawn > 0) << c.vertices << " vertices";
    }
}

// Puts the device in a known state, runs a buffer that changes each part of it to something else,
// and compares afterwards. The recorded values must differ from the starting ones, or a missing
// restore would go unnoticed.
TEST_F(CommandBufferGLESTest, AfterExecutionViewportPersistsAndTheRestIsRestored)
{
    RenderTexture* before = MakeRenderTexture(kSize, kSize);
    RenderTexture* other = MakeRenderTexture(kSize, kSize);
    RenderTexture::SetActive(before);
    device->SetViewport(RectInt{0, 0, 16, 16});
    device->DisableScissor();
    // Each matrix differs from identity in another element, so restoring one in place of another
    // would also fail.
    Matrix4x4f world(Matrix4x4f::kIdentity), view(Matrix4x4f::kIdentity), projection(Matrix4x4f::kIdentity);
    world.Get(0, 3) = 0.5f;
    view.Get(1, 3) = -0.25f;
    projection.Get(0, 0) = 0.5f;
    // The view goes first: setting it resets the world matrix.
    device->SetViewMatrix(view);
    device->SetProjectionMatrix(projection);
    device->SetWorldMatrix(world);
    // The projection is compared with what the device reports now, not with the matrix passed in;
    // world and view are compared with the matrices that were set.
    const Matrix4x4f savedProjection = device->GetProjectionMatrix();
    // Taken before the buffer runs, so the later count shows whether execution gave back the
    // temporary it took.
    const int takenBefore = GetRenderBufferManager().GetTextures().CountTakenTextures();

    Matrix4x4f otherView(Matrix4x4f::kIdentity), otherProjection(Matrix4x4f::kIdentity);
    otherView.Get(2, 3) = 3.0f;
    otherProjection.Get(1, 1) = 2.0f;
    RenderingCommandBuffer* buffer = NewBuffer("state");
    const int tempName = PropertyNameToID("_CommandBufferTemp");
    // The buffer never releases this texture itself; cleaning it up is left to the end of
    // execution.
    buffer->GetTemporaryRT(tempName, 8, 8);
    TargetRef temp;
    temp.nameID = tempName;
    buffer->SetRenderTarget(temp);
    // The buffer ends on a target other than the one active before it, so the restore has real
    // work to do.
    buffer->SetRenderTarget(other);
    buffer->SetViewport(RectInt{2, 3, 8, 9});
    buffer->EnableScissorRect(RectInt{1, 1, 4, 4});
    buffer->SetViewProjectionMatrices(otherView, otherProjection);
    buffer->SetGlobalDepthBias(2.0f, 3.0f);
    ShaderRenderState& context = *GetGlobalShaderRenderStatePtr();
    ExecuteCommandBuffer(*buffer, context, nullptr, false, nullptr, 3, nullptr);

    const RectInt viewport = device->GetViewport();
    EXPECT_EQ(2, viewport.x);
    EXPECT_EQ(3, viewport.y);
    EXPECT_EQ(8, viewport.width);
    EXPECT_EQ(9, viewport.height);
    EXPECT_FALSE(device->IsScissorEnabled());
    EXPECT_EQ(before, RenderTexture::GetActive());
    // Starts at values the check would reject, so the zeros have to come from the device.
    float bias = -1, slope = -1;
    device->GetGlobalDepthBias(&bias, &slope);
    EXPECT_EQ(0.0f, bias);
    EXPECT_EQ(0.0f, slope);
    // Compares all 16 floats bit for bit, so a matrix that was recomputed with a small rounding
    // error would fail.
    EXPECT_EQ(0, std::memcmp(&world, &device->GetWorldMatrix(), sizeof(Matrix4x4f)));
    EXPECT_EQ(0, std::memcmp(&view, &device->GetViewMatrix(), sizeof(Matrix4x4f)));
    EXPECT_EQ(0, std::memcmp(&savedProjection, &device->GetProjectionMatrix(), sizeof(Matrix4x4f)));
    EXPECT_EQ(takenBefore, GetRenderBufferManager().GetTextures().CountTakenTextures()) << "the unreleased temporary went back to the pool";
    EXPECT_EQ(0u, context.word & 1) << "the in-execution flag is cleared";

    // A scissor that was on comes back with its rectangle.
    device->SetScissorRect(RectInt{5, 6, 7, 8});
    buffer->Clear();
    buffer->DisableScissorRect();
    ExecuteCommandBuffer(*buffer, context, nullptr, false, nullptr, 3, nullptr);
    EXPECT_TRUE(device->IsScissorEnabled());
    EXPECT_EQ(5, device->GetScissorRect().x);
    EXPECT_EQ(8, device->GetScissorRect().height);
    buffer->Release();
}

// Also fixes the wording of the message. With nothing run before it, the previous command is
// reported as 49, the starting value of the walk; after a viewport command it is 16, that
// command's id.
TEST_F(CommandBufferGLESTest, UnknownCommandLogsItsMessageAndStopsTheWalk)
{
    RenderTexture* rt = MakeRenderTexture(kSize, kSize);
    RenderTexture::SetActive(rt);
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    ShaderRenderState& context = *GetGlobalShaderRenderStatePtr();
    struct Case
    {
        bool viewportFirst;
        uint32_t id;
        const char* message;
    };
    const Case cases[] = {
        {false, 49, "Unknown RenderingCommandBuffer command: 49 (previous command: 49) in bad"},
        {true, 200, "Unknown RenderingCommandBuffer command: 200 (previous command: 16) in bad"},
    };
    for (const Case& c : cases)
    {
        // Reset for each case, so a width of 32 at the end means that no viewport command ran, and
        // a width of 4 that only the first one did.
        device->SetViewport(RectInt{0, 0, kSize, kSize});
        RenderingCommandBuffer* buffer = NewBuffer("bad");
        if (c.viewportFirst)
            buffer->SetViewport(RectInt{1, 1, 4, 4});
        const uint32_t pad = 0;
        // The payload is four bytes, so the commands behind it stay aligned and well formed. The
        // walk stops because of the id, not because of a damaged stream.
        buffer->AppendCommand(c.id, &pad, 4);
        buffer->ClearRenderTarget(false, true, ColorRGBAf(1, 1, 1, 1));
        buffer->SetViewport(RectInt{0, 0, 2, 2});
        LogCapture log;
        log.Expect(kLogTypeError, c.message);
        ExecuteCommandBuffer(*buffer, context, nullptr, false, nullptr, 3, nullptr);
        log.Verify();
        // Reads the target made active at the start. Pixel 0 lies outside the small viewport, but
        // a GL clear is not limited by the viewport, so a clear that ran would still turn it
        // white.
        const std::vector<uint8_t> image = ReadAll(*device, kSize, kSize);
        EXPECT_EQ(0, image[0]) << "the clear after the unknown command did not run";
        EXPECT_EQ(c.viewportFirst ? 4 : kSize, device->GetViewport().width) << "commands before it ran, none after";
        buffer->Release();
    }
}

TEST_F(CommandBufferGLESTest, DrawChecksLogTheirMessagesOnce)
{
    MakeQuadMesh();
    Material* solid = made.MakeMaterial(kMeshSolidSource);
    ASSERT_NE(nullptr, solid);
    solid->SetColor(PropertyNameToID("_Color"), ColorRGBAf(1, 0, 0, 1));
    RenderTexture* rt = MakeRenderTexture(kSize, kSize);
    ShaderRenderState& context = *GetGlobalShaderRenderStatePtr();

    // A pass past the shader's one pass draws nothing and says so once for two such draws.
    RenderingCommandBuffer* buffer = NewBuffer("passes");
    buffer->SetRenderTarget(rt);
    buffer->ClearRenderTarget(false, true, ColorRGBAf(0, 0, 0, 1));
    // The shader has one pass, index 0, so index 1 is the first one out of range.
    buffer->DrawMesh(mesh, Matrix4x4f(Matrix4x4f::kIdentity), solid, 0, 1);
    buffer->DrawMesh(mesh, Matrix4x4f(Matrix4x4f::kIdentity), solid, 0, 1);
    {
        LogCapture log;
        log.Expect(kLogTypeError, "RenderingCommandBuffer: invalid pass index 1 in DrawMesh").Times(1);
        ExecuteCommandBuffer(*buffer, context, nullptr, false, nullptr, 3, nullptr);
        log.Verify();
    }
    // Red byte of pixel (16, 16), at offset (16 * 32 + 16) * 4 = 2112. The centred unit quad would
    // cover it and make it 255.
    EXPECT_EQ(0, ReadTarget(rt)[size_t((kSize / 2 * kSize + kSize / 2) * 4)]) << "the centre stays cleared";

    // On a compute queue a draw still draws, and the buffer is named once in an error.
    buffer->Clear();
    buffer->SetName("compute");
    // No clear is recorded this time: the target is still black from the first buffer, so red at
    // the centre can only come from this draw.
    buffer->SetRenderTarget(rt);
    buffer->DrawMesh(mesh, Matrix4x4f(Matrix4x4f::kIdentity), solid, 0, 0);
    buffer->SetQueue(1);
    {
        LogCapture log;
        // Each unsuitable command logs its own id and the one before it: the target switch is 11,
        // with the starting value 49 as its predecessor, and the draw is 1, after 11.
        log.Expect(kLogTypeError,
                   "Command buffer compute contains at least one command (command type: 11) that is not suitable to be executed in async "
                   "compute: (previous command: 49)");
        log.Expect(kLogTypeError,
                   "Command buffer compute contains at least one command (command type: 1) that is not suitable to be executed in async "
                   "compute: (previous command: 11)");
        RenderEventCommandBuffers lists(1);
        lists.AddBuffer(0, buffer, 2);
        // A buffer runs when its mask and the requested one share a bit: 2 & 1 is 0, so nothing
        // happens here, while 2 & 2 below lets it run.
        lists.Execute(0, 1, context, nullptr);
        EXPECT_EQ(0, ReadTarget(rt)[size_t((kSize / 2 * kSize + kSize / 2) * 4)]) << "mask 1 shares no bit with the buffer's mask 2";
        lists.Execute(0, 2, context, nullptr);
        log.Verify();
    }
    EXPECT_EQ(255, ReadTarget(rt)[size_t((kSize / 2 * kSize + kSize / 2) * 4)]) << "the draw ran on the compute queue";
    buffer->Release();
}

// Shows that renderer draws go through nodes added to the caller's queue, and that instanced draws
// are refused for an unsuitable material or pass before anything is drawn.
TEST_F(CommandBufferGLESTest, RendererDrawsGetTheirNodeInTheCallersQueueAndInstancedDrawsCheckTheirMaterial)
{
    MakeQuadMesh();
    Material* solid = made.MakeMaterial(kMeshSolidSource);
    ASSERT_NE(nullptr, solid);
    ShaderRenderState& context = *GetGlobalShaderRenderStatePtr();

    GameObject* go = CreateObjectFromCode<GameObject>();
    Transform* transform = CreateObjectFromCode<Transform>();
    go->AddComponentInternal(transform);
    MeshFilter* filter = CreateObjectFromCode<MeshFilter>();
    go->AddComponentInternal(filter);
    MeshRenderer* renderer = CreateObjectFromCode<MeshRenderer>();
    go->AddComponentInternal(renderer);
    // Activated only once all components are attached.
    go->Activate();
    filter->SetSharedMesh(mesh);
    transform->SetPosition(Vector3f(0.25f, -0.5f, 0.0f));

    RenderNodeQueue queue(kMemTempAlloc);
    queue.AddNode(); // a node the caller already had: the buffer's nodes come after it
    RenderingCommandBuffer* buffer = NewBuffer("renderers");
    buffer->DrawRenderer(renderer, solid, 0, 0);
    // Pass 3 is out of range, yet this entry still gets its node below: the pass is checked when
    // the command runs, not when the nodes are made.
    buffer->DrawRenderer(renderer, solid, 0, 3);
    buffer->DrawRenderer(nullptr, solid, 0, 0); // no renderer: skipped
    {
        LogCapture log;
        log.Expect(kLogTypeError, "RenderingCommandBuffer: invalid pass index 3 in DrawRenderer").Times(1);
        ExecuteCommandBuffer(*buffer, context, &queue, false, nullptr, 3, nullptr);
        log.Verify();
    }
    ASSERT_EQ(3u, queue.GetNodeCount()) << "one node per renderer entry, none for the entry without a renderer";
    // Starts at 1 because node 0 is the one the caller had added.
    for (uint32_t i = 1; i < 3; ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        EXPECT_EQ(renderer->GetInstanceID(), node.m_RendererInstanceID);
        EXPECT_FLOAT_EQ(0.25f, node.m_WorldMatrix.Get(0, 3)) << "the node carries the renderer's current transform";
        EXPECT_FLOAT_EQ(-0.5f, node.m_WorldMatrix.Get(1, 3));
    }
    // Without a queue a renderer entry cannot be drawn and is skipped quietly.
    {
        // Not even the bad pass index is reported here, because without a node the draw is skipped
        // before its pass is looked at.
        LogCapture log;
        ExecuteCommandBuffer(*buffer, context, nullptr, false, nullptr, 3, nullptr);
        EXPECT_EQ(0u, log.Count(kLogTypeError));
    }
    queue.Clear(false);
    buffer->Release();

    // Instanced draws need a material that enables instancing; a pass outside the list says so.
    RenderTexture* rt = MakeRenderTexture(kSize, kSize);
    ShaderPropertySheet* instances = NewSharedObject<ShaderPropertySheet>(kMemTempAlloc);
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    // An array with a single matrix, so the draw would be one instance at the origin, covering the
    // centre pixel checked below.
    instances->SetArray(PropertyNameToID("zolva_ObjectToWorldArray"), ShaderPropertySheet::kMatrix, &identity, 1);
    RenderingCommandBuffer* instanced = NewBuffer("instanced");
    instanced->SetRenderTarget(rt);
    instanced->ClearRenderTarget(false, true, ColorRGBAf(0, 0, 0, 1));
    instanced->DrawMeshInstanced(mesh, 0, solid, 0, instances);
    {
        LogCapture log;
        log.Expect(kLogTypeError, "CommandBuffer: material '" + std::string(solid->GetName()) +
                                      "' cannot be used with DrawMeshInstanced because it doesn't enable instancing.");
        ExecuteCommandBuffer(*instanced, context, nullptr, false, nullptr, 3, nullptr);
        log.Verify();
    }
    EXPECT_EQ(0, ReadTarget(rt)[size_t((kSize / 2 * kSize + kSize / 2) * 4)]) << "nothing drawn";
    solid->SetEnableInstancingVariants(true);
    // This drops the recorded target switch as well. The draws below are rejected for their pass,
    // so they need no target of their own.
    instanced->Clear();
    instanced->DrawMeshInstanced(mesh, 0, solid, 2, instances);
    instanced->DrawMeshInstancedIndirect(mesh, 0, solid, 2, 7, 0, instances);
    {
        LogCapture log;
        log.Expect(kLogTypeError, "RenderingCommandBuffer: invalid pass index 2 in DrawMeshInstanced");
        log.Expect(kLogTypeError, "RenderingCommandBuffer: invalid pass index 2 in DrawMeshInstancedIndirect");
        ExecuteCommandBuffer(*instanced, context, nullptr, false, nullptr, 3, nullptr);
        log.Verify();
    }
    EXPECT_FALSE(context.keywords.IsEnabled(kShaderKeywordInstancingOn)) << "the instancing keyword lasts only for the command";
    instanced->Release();
    instances->Release();
    // The filter refers to the fixture's mesh, so the object goes first and TearDown destroys the
    // mesh after it.
    DestroyObjectHighLevel(go);
}

namespace
{
// The plugin callback is a plain function that receives only the event id, so it has to record
// into a global. The test empties the list before it runs the buffer.
std::vector<int> g_PluginEvents;
void RecordPluginEvent(int eventId) { g_PluginEvents.push_back(eventId); }
}

TEST_F(CommandBufferGLESTest, GlobalsKeywordsPluginEventsAndFailedReadbacksTakeEffect)
{
    ASSERT_EQ(0, kavrin_startup_error_count());
    ShaderRenderState& context = *GetGlobalShaderRenderStatePtr();
    const int floatName = PropertyNameToID("_CommandBufferFloat");
    const int vectorName = PropertyNameToID("_CommandBufferVector");
    const int arrayName = PropertyNameToID("_CommandBufferArray");
    // Turned off before the run, so finding it enabled afterwards proves that the recorded command
    // did it.
    const int keyword = 37;
    context.keywords.Disable(ShaderKeyword(keyword));
    AsyncGPUReadbackManager::Create();
    ScriptingObjectPtr callback = ScriptingObjectNew(ReadbackTests_Callback);
    ASSERT_NE(nullptr, callback);

    RenderingCommandBuffer* buffer = NewBuffer("globals");
    buffer->SetGlobalFloat(floatName, 2.5f);
    const float vector[4] = {1, -2, 3, -4};
    buffer->SetGlobalVector(vectorName, vector);
    const float values[3] = {0.5f, 1.5f, 2.5f};
    buffer->SetGlobalFloatArray(arrayName, values, 3);
    buffer->SetShaderKeyword(keyword, true);
    buffer->IssuePluginEvent(&RecordPluginEvent, 42);
    // The null buffer makes the request fail on purpose, to test the path where no data will ever
    // arrive.
    buffer->RequestBufferReadback(nullptr, 16, 0, callback);
    g_PluginEvents.clear();
    {
        LogCapture log;
        log.Expect(kLogTypeError, "AsyncGPUReadback - ComputeBuffer is NULL");
        ExecuteCommandBuffer(*buffer, context, nullptr, false, nullptr, 3, nullptr);
        log.Verify();
    }

    // A lookup returns -1 for a name the sheet does not hold, so each result is checked before it
    // is used as an index or offset.
    const int f = context.sheet.FindPropertyIndex(floatName, ShaderPropertySheet::kFloat);
    ASSERT_NE(-1, f);
    EXPECT_EQ(2.5f, context.sheet.GetFloat(f));
    const int v = context.sheet.FindPropertyIndex(vectorName, ShaderPropertySheet::kVector);
    ASSERT_NE(-1, v);
    float got[4];
    context.sheet.GetVector(v, got);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(vector[c], got[c]);
    const int a = context.sheet.GetFloatValueOffset(arrayName);
    ASSERT_NE(-1, a);
    float arrayGot[3];
    std::memcpy(arrayGot, context.sheet.GetValueData() + a, sizeof(arrayGot));
    // Exact comparison is fine: 0.5, 1.5 and 2.5 are representable as floats and are only copied.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(values[i], arrayGot[i]);
    EXPECT_TRUE(context.keywords.IsEnabled(ShaderKeyword(keyword))) << "keywords stay set for what follows";
    ASSERT_EQ(1u, g_PluginEvents.size());
    EXPECT_EQ(42, g_PluginEvents[0]);
    // The manager's Update is never called in this test, so the callback must have run during
    // execution. A failed request reports an empty byte list.
    ASSERT_EQ(1u, g_SeenByCallback.size()) << "a refused readback calls back at once";
    EXPECT_TRUE(g_SeenByCallback[0].bytes.empty());
    // The context is global and outlives the test, so the keyword is turned off again for the
    // tests that follow.
    context.keywords.Disable(ShaderKeyword(keyword));
    buffer->Release();
}
