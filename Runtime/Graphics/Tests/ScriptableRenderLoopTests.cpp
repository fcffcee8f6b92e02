// The native side of script-defined render pipelines that needs no script runtime: the render
// context's memory, buffers and results, the shadow-caster pool, the instancing test of a render
// node and the camera culling parameters.

#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/RenderMeshBatch.h"
#include "Runtime/Graphics/ScriptableRenderContext.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// These tests call the render context, the shadow-caster pool, the instancing predicate and the
// culling computation directly and check the results they leave behind. The context tests work by
// scope: the context lives in an inner block, and what it owned is counted or read after that
// block ends. The two pool tests use the same shared pool, so each releases every record it takes.
// The culling tests start from the camera built by TestCamera, change a few fields and compare the
// computed parameters with matrices they multiply themselves.
int g_CullResultsDestroyed = 0;
struct CountedCullResults : ScriptableCullResults
{
    ~CountedCullResults() override { ++g_CullResultsDestroyed; }
};
// The object is built by placement new in kMemTempJobAlloc memory. Once passed to AddCullResults
// it belongs to the context, which deletes it, so a test must not delete it as well.
CountedCullResults* NewCountedCullResults()
{
    void* memory = MallocWithLabel(sizeof(CountedCullResults), 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    return new (memory) CountedCullResults();
}

// Both context tests count log entries by this text, so it has to change together with the message
// the context logs.
const char kBlitShaderMissing[] = "Unable to use Blit. Shader is not yet initialized!";
}

TEST(ScriptableRenderContext, OwnsItsMemoryBuffersAndCullResultsForOneCall)
{
    // The counter is global and keeps its value between runs in one process, so it is cleared
    // before anything is counted.
    g_CullResultsDestroyed = 0;
    // The test keeps the reference it got at creation. That keeps the buffer alive after the
    // context is gone, so its count can still be read at the end.
    RenderingCommandBuffer* buffer = NewSharedObject<RenderingCommandBuffer>(kMemRenderer);
    {
        // The capture has to be declared before the context, because the error it counts is logged
        // while the context is being constructed.
        LogCapture log;
        ScriptableRenderContext context;
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message(kBlitShaderMissing)))
            << "no shader mapper here: the blit material cannot be made";
        EXPECT_EQ(nullptr, ScriptableRenderContext::GetBlitMaterial());

        // Small requests share a block; alignment is honoured; a request above the block size gets one of its own.
        char* a = static_cast<char*>(context.Allocate(24, 8));
        // The start must be rounded up past the end of the first request. If that one began at a
        // multiple of 64, it would end at offset 24 and this one would start at 64.
        char* b = static_cast<char*>(context.Allocate(40, 64));
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b) % 64);
        EXPECT_GE(b, a + 24);
        EXPECT_EQ(1, context.GetAllocationBlockCount());
        void* big = context.Allocate(ScriptableRenderContext::kAllocationBlockSize * 4, 16);
        ASSERT_NE(nullptr, big);
        // Filling the whole range shows that the large block really has the requested size, not
        // just a non-null address.
        std::memset(big, 0x5A, ScriptableRenderContext::kAllocationBlockSize * 4);
        EXPECT_EQ(2, context.GetAllocationBlockCount());
        EXPECT_EQ(nullptr, context.Allocate(16, 3)) << "not a power of two";
        // Zero is refused like any other invalid alignment and does not mean "use the default". A
        // caller with no wish leaves the argument out, as the next test does.
        EXPECT_EQ(nullptr, context.Allocate(16, 0));

        context.AddCommandBuffer(buffer);
        EXPECT_EQ(2, buffer->GetRefCount()) << "the context holds one reference";
        // A null buffer must be tolerated, both here and when the context later drops its
        // references.
        context.AddCommandBuffer(nullptr);

        EXPECT_EQ(nullptr, context.GetLastCullResults());
        CountedCullResults* first = NewCountedCullResults();
        CountedCullResults* second = NewCountedCullResults();
        context.AddCullResults(first);
        context.AddCullResults(second);
        EXPECT_EQ(second, context.GetLastCullResults());

        int userValue = 7;
        // A lambda without captures converts to a plain function pointer, so its state has to
        // travel through the user pointer. That pointer refers to a local, which must outlive the
        // call.
        context.SetRenderCallback([](ScriptableRenderContext&, void* user) { ++*static_cast<int*>(user); }, &userValue);
        context.GetRenderCallback()(context, context.GetRenderCallbackUserData());
        EXPECT_EQ(8, userValue);
    }
    // Both results count here, although GetLastCullResults returned only the second: adding a
    // newer result does not drop the older one.
    EXPECT_EQ(2, g_CullResultsDestroyed) << "every culling result made during the call is deleted with the context";
    EXPECT_EQ(1, buffer->GetRefCount()) << "the context's reference is dropped";
    buffer->Release();
}

TEST(ScriptableRenderContext, EveryConstructionWithoutTheBlitShaderReportsIt)
{
    // One capture spans both contexts, so the expected count of 2 shows that the error is
    // repeated. A report made once per process would give 1.
    LogCapture log;
    {
        ScriptableRenderContext first;
    }
    {
        ScriptableRenderContext second;
        EXPECT_NE(nullptr, second.Allocate(8)) << "the context stays usable";
    }
    EXPECT_EQ(2u, log.Count(LogExpectation().Type(kLogTypeError).Message(kBlitShaderMissing)));
}

TEST(ScriptableShadowCasterData, ReleasedRecordsAreResetAndTakenAgain)
{
    auto& pool = ThreadSharedObjectPool<ScriptableShadowCasterData>::Get();
    EXPECT_TRUE(ThreadSharedObjectPool<ScriptableShadowCasterData>::Exists());

    ScriptableShadowCasterData* first = pool.Take();
    ScriptableShadowCasterData* second = pool.Take();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(first, second);
    EXPECT_EQ(1, first->GetRefCount());
    // Each field checked after the record is taken again is made non-empty here; a field left at
    // its default could not show that the reset happened.
    first->m_Value = 5;
    first->m_Casters.push_back(1);
    first->m_Splits.push_back(2);
    first->m_Bounds.push_back(3);
    first->m_Queue.AddNode();

    // A record still referenced elsewhere stays out of the pool.
    first->Retain();
    first->Release();
    EXPECT_EQ(1, first->GetRefCount());

    // This drops the count from 1 to 0, which is what sends the record back to the pool.
    first->Release();
    // Nothing may be taken from or released to the pool between the release above and this call,
    // or a different record could come back and the comparison would fail.
    ScriptableShadowCasterData* again = pool.Take();
    EXPECT_EQ(first, again) << "the released record is re-used";
    EXPECT_EQ(1, again->GetRefCount());
    EXPECT_EQ(0, again->m_Value);
    EXPECT_TRUE(again->m_Casters.empty());
    EXPECT_TRUE(again->m_Splits.empty());
    EXPECT_TRUE(again->m_Bounds.empty());
    EXPECT_EQ(0u, again->m_Queue.GetNodeCount());

    // Both earlier records are in use at this point, so the pool has to supply a third one.
    ScriptableShadowCasterData* fresh = pool.Take();
    EXPECT_NE(first, fresh);
    EXPECT_NE(second, fresh);
    again->Release();
    second->Release();
    fresh->Release();
}

TEST(IsRenderNodeInstancable, NeedsAnInstancedPassAPlainMeshNodeAndNoPerRendererProperties)
{
    Glimra::Pass pass(Glimra::Pass::kKindNormal);
    // Slot 0 has no sheet and slot 1 has one. The address 0x100 is not a real sheet, so the
    // predicate may compare it with null but must not read through it.
    RenderNodeCustomProperties slots[2] = {{nullptr, 0, 0}, {reinterpret_cast<ShaderPropertySheet*>(0x100), 2, 0}};

    struct Case
    {
        const char* what;
        bool passInstanced;
        // The low six bits hold the renderer type: 0x41 & 0x3F is 1, so that row still counts as
        // type 1. Bits 15-17 are compared as a whole number and only 4 is refused. The row with 5
        // (binary 101) guards this, since it shares a bit with 4 (binary 100) and must pass.
        uint32_t flags;
        bool meshCallback;
        int properties; // 0 none, 1 one sheet, 2 per slot
        int slot;
        bool expected;
    };
    const Case cases[] = {
        {"mesh renderer", true, 1, true, 0, 0, true},
        {"pass without instancing", false, 1, true, 0, 0, false},
        {"mesh-based type 12", true, 12, true, 0, 0, true},
        {"another renderer type", true, 2, true, 0, 0, false},
        {"type bits above the low six ignored", true, 1 | 0x40, true, 0, 0, true},
        {"bits 15-17 holding 4", true, 1 | (4u << 15), true, 0, 0, false},
        {"bits 15-17 holding 3", true, 1 | (3u << 15), true, 0, 0, true},
        {"bits 15-17 holding 5", true, 1 | (5u << 15), true, 0, 0, true},
        {"another draw callback", true, 1, false, 0, 0, false},
        {"one property sheet for every slot", true, 1, true, 1, 0, false},
        {"per-slot sheets, slot without one", true, 1, true, 2, 0, true},
        {"per-slot sheets, slot with one", true, 1, true, 2, 1, false},
    };
    for (const Case& c : cases)
    {
        RenderNode node;
        // Zeroing gives the "no properties" rows a null m_CustomProperties, and the single-sheet
        // row a hash that is not the array marker.
        std::memset(&node, 0, sizeof(node));
        node.m_Flags = c.flags;
        node.m_MaterialCount = 2;
        // Only the identity of the callback matters. The empty lambda stands for some other draw
        // function and is not called.
        node.m_DrawCallback = c.meshCallback ? &DrawMeshRenderNode : [](const RenderNodeQueue&, uint32_t, uint32_t, int) {};
        if (c.properties == 1)
            node.m_CustomProperties = reinterpret_cast<void*>(0x200);
        else if (c.properties == 2)
        {
            // The pointer alone does not tell a single sheet from an array. The marker in the hash
            // field makes the predicate index the array by slot, so both fields must be set
            // together.
            node.m_CustomProperties = slots;
            node.m_CustomPropertiesHash = RenderNode::kCustomPropertiesArray;
        }
        // The pass is shared by all rows, so its flag is set again for each one.
        pass.m_HasInstancingVariant = c.passInstanced;
        EXPECT_EQ(c.expected, IsRenderNodeInstancable(node, pass, c.slot)) << c.what;
    }
}

namespace
{
// The camera is returned by value, so a test can alter its copy freely. The 96 by 64 pixel
// rectangle matches the projection's aspect of 1.5, and the clip distances repeat those of the
// projection; keep these in step when changing one.
ScriptableCameraValues TestCamera()
{
    ScriptableCameraValues camera;
    camera.instanceID = 4242;
    camera.cullingMask = 0x00FF00F1u;
    camera.pixelRect[0] = 8;
    camera.pixelRect[1] = 4;
    camera.pixelRect[2] = 96;
    camera.pixelRect[3] = 64;
    // 30 degrees about y, at (1, 2, 3).
    const float half = 0.5f * 30.0f * 3.14159265f / 180.0f;
    camera.cameraToWorld.SetTR(Vector3f(1, 2, 3), Quaternionf(0, std::sin(half), 0, std::cos(half)));
    InvertMatrix4x4Full(camera.cameraToWorld, camera.worldToCamera);
    camera.projection.SetPerspective(60.0f, 1.5f, 0.5f, 100.0f);
    camera.nearClip = 0.5f;
    camera.farClip = 100.0f;
    camera.lodViewSize = 1.25f;
    for (int i = 0; i < 32; ++i)
        camera.layerCullDistances[i] = 2.0f * i;
    camera.layerCullSpherical = true;
    return camera;
}

// Whether every far corner of the culling matrix lies on the ray from the camera through its near
// corner (within the tolerance the culling uses).
bool CornersOnCameraRays(const Matrix4x4f& inverseViewProjection, const Vector3f& position, float nearDistance, float farDistance)
{
    static const float kCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        Vector3f n, f;
        inverseViewProjection.PerspectiveMultiplyPoint3(Vector3f(kCorner[i][0], kCorner[i][1], -1.0f), n);
        inverseViewProjection.PerspectiveMultiplyPoint3(Vector3f(kCorner[i][0], kCorner[i][1], 1.0f), f);
        // On planes perpendicular to the view, corners scale with distance: with near 0.5 and far
        // 100, a far corner lies 200 times as far from the camera as its near corner. A tilted
        // near plane breaks this relation.
        const float k = farDistance / nearDistance;
        const Vector3f predicted = position + k * (n - position);
        // Both sides are squared lengths, so 0.01 allows an error of 10% of the distance between
        // the near and far corners.
        if (SqrMagnitude(predicted - f) > 0.01f * SqrMagnitude(f - n))
            return false;
    }
    return true;
}
}

TEST(ComputeCameraCullingParameters, APerspectiveCameraKeepsItsViewProjection)
{
    const ScriptableCameraValues camera = TestCamera();
    ScriptableCullingParameters p;
    // The owner is set before the call to show that the function fills the rest of the key and
    // leaves this word alone.
    p.cameraKey.owner = 0xABCDu;
    ASSERT_TRUE(ComputeCameraCullingParameters(camera, false, p));

    EXPECT_EQ(0x0Cu, p.flags);
    EXPECT_EQ(0xABCDu, p.cameraKey.owner) << "the first word is the caller's";
    EXPECT_EQ(camera.cullingMask, p.cameraKey.cullingMask);
    EXPECT_EQ(4242, p.cameraKey.instanceID);
    EXPECT_EQ(0u, p.cameraKey.reserved);
    EXPECT_EQ(camera.cullingMask, p.layerMask);
    EXPECT_EQ(0x8000000000000000ull, p.sceneMask);
    EXPECT_EQ(0, std::memcmp(camera.pixelRect, p.pixelRect, sizeof(p.pixelRect)));
    EXPECT_NEAR(0.5f, p.cullingNear, 1e-4f);
    EXPECT_NEAR(100.0f, p.cullingFar, 0.05f);
    EXPECT_EQ(0.5f, p.cameraNear);
    EXPECT_EQ(100.0f, p.cameraFar);

    // The camera looks down its negative z axis: rotated 30 degrees about y that is (-sin 30, 0, -cos 30).
    EXPECT_NEAR(-0.5f, p.viewDirection.x, 1e-5f);
    EXPECT_NEAR(0.0f, p.viewDirection.y, 1e-5f);
    EXPECT_NEAR(-0.8660254f, p.viewDirection.z, 1e-5f);
    // right = forward x up: the camera's x axis, (cos 30, 0, -sin 30).
    EXPECT_NEAR(0.8660254f, p.right.x, 1e-5f);
    EXPECT_NEAR(-0.5f, p.right.z, 1e-5f);
    EXPECT_NEAR(1.0f, p.up.y, 1e-6f);
    EXPECT_EQ(1.0f, p.position.x);
    EXPECT_EQ(3.0f, p.position.z);
    // The camera-to-world matrix has the camera's x position, 1, in this element, so zero shows
    // that the translation was removed.
    EXPECT_EQ(0.0f, p.rotation.Get(0, 3)) << "rotation only";

    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(camera.projection, camera.worldToCamera, viewProjection);
    EXPECT_FALSE(p.cullingMatrixRebuilt);
    // The comparison is bytewise, so the product must be formed from the same matrices in the same
    // order; even a rebuild that is equal up to rounding would fail.
    EXPECT_EQ(0, std::memcmp(viewProjection.GetPtr(), p.cullingViewProjection.GetPtr(), sizeof(Matrix4x4f)));
    EXPECT_EQ(100.0f, p.shadowDistance) << "no quality settings here: the far plane";
    EXPECT_EQ(62.0f, p.layerCullDistances[31]);
    EXPECT_TRUE(p.layerCullSpherical);
    EXPECT_EQ(1.25f, p.lodViewSize);
}

TEST(ComputeCameraCullingParameters, AnObliqueNearPlaneGetsARebuiltCullingMatrix)
{
    ScriptableCameraValues camera = TestCamera();
    // Tilt the near plane: clip depth now also depends on x.
    camera.projection.Get(2, 0) = 0.6f;
    Matrix4x4f oblique, obliqueInverse;
    MultiplyMatrices4x4(camera.projection, camera.worldToCamera, oblique);
    ASSERT_TRUE(InvertMatrix4x4Full(oblique, obliqueInverse));
    ASSERT_FALSE(CornersOnCameraRays(obliqueInverse, Vector3f(1, 2, 3), 0.5f, 100.0f)) << "the case must move a far corner";

    ScriptableCullingParameters p;
    ASSERT_TRUE(ComputeCameraCullingParameters(camera, false, p));
    EXPECT_TRUE(p.cullingMatrixRebuilt);
    EXPECT_NE(0, std::memcmp(oblique.GetPtr(), p.cullingViewProjection.GetPtr(), sizeof(Matrix4x4f)));
    // The check uses the distances reported in the parameters, because the rebuilt matrix has to
    // agree with those and not with the camera's own clip values.
    EXPECT_TRUE(CornersOnCameraRays(p.inverseCullingViewProjection, Vector3f(1, 2, 3), p.cullingNear, p.cullingFar));
    Matrix4x4f product;
    MultiplyMatrices4x4(p.cullingViewProjection, p.inverseCullingViewProjection, product);
    EXPECT_TRUE(CompareApproximately(Matrix4x4f::identity, product, 1e-3f)) << "the inverse follows the rebuilt matrix";
}

TEST(ComputeCameraCullingParameters, StereoSceneMaskAndDegenerateCameras)
{
    ScriptableCameraValues camera = TestCamera();
    camera.stereoEnabled = true;
    camera.stereoSeparation = 0.064f;
    // The combined view differs from worldToCamera on purpose, so the comparisons below can tell
    // which of the two was used.
    camera.stereoCombinedView.SetTranslate(Vector3f(0, 0, -2));
    camera.stereoCombinedProjection.SetPerspective(90.0f, 1.0f, 0.5f, 100.0f);
    camera.hasSceneCullingMask = true;
    camera.sceneCullingMask = 0x5;

    ScriptableCullingParameters mono;
    ASSERT_TRUE(ComputeCameraCullingParameters(camera, false, mono));
    EXPECT_EQ(0x0Cu, mono.flags) << "stereo only when asked for";
    EXPECT_EQ(0, std::memcmp(camera.worldToCamera.GetPtr(), mono.worldToCamera.GetPtr(), sizeof(Matrix4x4f)));
    EXPECT_EQ(0x5u, mono.sceneMask) << "the camera's scene mask replaces the default";

    ScriptableCullingParameters stereo;
    ASSERT_TRUE(ComputeCameraCullingParameters(camera, true, stereo));
    // Compared with the mono result, exactly one more bit is set: 0x1C is 0x0C | 0x10.
    EXPECT_EQ(0x1Cu, stereo.flags);
    EXPECT_EQ(0.064f, stereo.stereoSeparation);
    EXPECT_EQ(0, std::memcmp(camera.stereoCombinedView.GetPtr(), stereo.worldToCamera.GetPtr(), sizeof(Matrix4x4f)));
    Matrix4x4f combined;
    MultiplyMatrices4x4(camera.stereoCombinedProjection, camera.stereoCombinedView, combined);
    EXPECT_EQ(0, std::memcmp(combined.GetPtr(), stereo.stereoCullingMatrix.GetPtr(), sizeof(Matrix4x4f)));

    struct Degenerate
    {
        const char* what;
        float viewport[4];
        float nearClip, farClip;
    };
    // Viewports are x, y, width, height in a 0 to 1 screen. One starting at x = 1, or starting at
    // -1 with width 1, only touches the edge and leaves no visible area. Ordered comparisons with
    // NaN are false, so a check that merely rejects far <= near would let the last row through.
    const Degenerate cases[] = {
        {"zero width", {0, 0, 0, 1}, 0.5f, 100.0f},
        {"zero height", {0, 0, 1, 0}, 0.5f, 100.0f},
        {"right of the screen", {1, 0, 1, 1}, 0.5f, 100.0f},
        {"left of the screen", {-1, 0, 1, 1}, 0.5f, 100.0f},
        {"far equals near", {0, 0, 1, 1}, 5.0f, 5.0f},
        {"far before near", {0, 0, 1, 1}, 5.0f, 1.0f},
        {"not a number", {0, 0, 1, 1}, std::nanf(""), 100.0f},
    };
    for (const Degenerate& c : cases)
    {
        // Each row starts from a fresh valid camera whose projection stays intact, so the refusal
        // has to come from the viewport or the clip distances.
        ScriptableCameraValues bad = TestCamera();
        std::memcpy(bad.normalizedViewport, c.viewport, sizeof(c.viewport));
        bad.nearClip = c.nearClip;
        bad.farClip = c.farClip;
        ScriptableCullingParameters p;
        EXPECT_FALSE(ComputeCameraCullingParameters(bad, false, p)) << c.what;
    }
}

TEST(ScriptableShadowCasterData, ThreadsTakeAndReleaseRecordsConcurrently)
{
    auto& pool = ThreadSharedObjectPool<ScriptableShadowCasterData>::Get();
    // The workers only count mismatches, and the main thread makes the single check after joining
    // them.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&pool, &failures, t] {
            for (int i = 0; i < 2000; ++i)
            {
                ScriptableShadowCasterData* record = pool.Take();
                // A record taken is ours alone: reset, one reference.
                if (record->m_Value != 0 || record->GetRefCount() != 1 || !record->m_Casters.empty())
                    failures.fetch_add(1);
                // The value runs from 1 to 4 and is never 0, so a record handed out without a
                // reset is noticed by whichever thread takes it next.
                record->m_Value = t + 1;
                record->m_Casters.push_back(i);
                // The record must not be touched after this, since another thread may already have
                // taken it.
                record->Release();
            }
        });
    // The threads hold references to locals of this test, so all of them must be joined before the
    // count is read and the function returns.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
}
