/*
 * Checks the exact bytes a recording client writes to its command stream, the manager that passes
 * dynamic resolution factors to registered surfaces, and services around a device such as state
 * snapshots, the frame-end hook and resource reloads. The stream test compares each call's bytes
 * with a record assembled by hand, so a change of layout fails here. The other tests mostly drive
 * a RecordingGfxDevice and read its log. The main device, the shared scale manager, the fence poll
 * and the reload functions are process-wide, so tests that set them reset them before ending.
 */
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxStreamItems.h"
#include "Runtime/GfxDevice/RenderSurfaceScaleManager.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    std::vector<uint8_t> ServiceStreamBytes(ThreadedStreamBuffer& s, uint32_t from)
    {
        const uint8_t* p = (const uint8_t*)s.GetBuffer();
        return std::vector<uint8_t>(p + from, p + s.GetDataSize());
    }
    // Writes the low byte first whatever the host's byte order: 10039 is 0x2737 and becomes 37 27
    // 00 00.
    void PutU32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back((uint8_t)(v >> (8 * i)));
    }

    // The main device for one test (the scale manager talks to it).
    struct MainDeviceScope
    {
        // Destruction leaves the main device null and does not bring back an earlier one, so
        // scopes must not be nested. Declare the scope after its device, so that the global is
        // cleared before the device dies.
        explicit MainDeviceScope(GfxDevice* device) { SetGfxDevice(device); }
        ~MainDeviceScope() { SetGfxDevice(nullptr); }
    };

    // Incremented by lambdas without captures, which need objects of static lifetime. The values
    // outlive a test, so they are zeroed before use.
    int g_Polls = 0, g_TextureReloads = 0, g_RenderTextureReloads = 0;
}

// Records with data, arrays and strings, written by hand from the item layout.
TEST(GfxCommandStream, GoldenRecordsOfDataArraysAndStrings)
{
    RecordingGfxDevice real;
    GfxDeviceClient client(&real, false);
    client.BeginRecording();
    ThreadedStreamBuffer& s = client.GetCurrentStream();
    {
        SCOPED_TRACE("name string, then an aligned 8 size and 6 data bytes padded to 8");
        const uint32_t start = s.GetDataSize();
        const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
        client.UpdateConstantBuffer("Ab", GfxBytes(data, sizeof(data)));
        // The length counts the terminator, so "Ab" is stored as 3. Id, length and the string
        // rounded up to 4 bytes take 12; the size needs an 8-byte boundary and starts at 16, and
        // the data runs from 24 to 30. Two trailing padding bytes make 32.
        std::vector<uint8_t> expected;
        PutU32(expected, 10039);
        PutU32(expected, 3);
        expected.insert(expected.end(), {'A', 'b', 0, 0});
        PutU32(expected, 0); // padding to 8
        PutU32(expected, 6);
        PutU32(expected, 0);
        expected.insert(expected.end(), {1, 2, 3, 4, 5, 6});
        std::vector<uint8_t> got = ServiceStreamBytes(s, start);
        ASSERT_EQ(got.size(), expected.size() + 2);
        // Padding bytes are skipped, not written: the string's fourth byte, the alignment before
        // the size, the two after the data.
        got.resize(expected.size());
        for (size_t i : {11, 12, 13, 14, 15})
            got[i] = 0;
        EXPECT_EQ(got, expected);
    }
    {
        SCOPED_TRACE("stage item, count item, then the 16-byte records");
        const uint32_t start = s.GetDataSize();
        const GfxTextureParam textures[2] = {{1, 2, 1, {0, 0, 0}, 40}, {3, 4, 0, {0, 0, 0}, 41}};
        client.SetTextures(kShaderFragment, textures);
        // A texture record holds two 32-bit values, one byte followed by three zero bytes, and a
        // last 32-bit value. The byte and its zeros read as one little-endian number, so the first
        // record appears as 1, 2, 1, 40. Id, stage, count and two records make 11 words, 44 bytes.
        std::vector<uint8_t> expected;
        for (uint32_t v : {10033u - 1, 2u, 2u, 1u, 2u, 1u, 40u, 3u, 4u, 0u, 41u})
            PutU32(expected, v);
        EXPECT_EQ(ServiceStreamBytes(s, start), expected);
    }
    {
        SCOPED_TRACE("a null name is a zero length without characters");
        const uint32_t start = s.GetDataSize();
        client.SetBufferName(nullptr, nullptr);
        std::vector<uint8_t> expected;
        // The two blocks before appended 32 and 44 bytes, so this record starts at 76. Its 4-byte
        // id ends at 80, a multiple of 8, where the pointer can follow directly. Changing an
        // earlier block's size can therefore break this one.
        ASSERT_EQ(start % 8, 4u) << "the pointer item follows the id without padding";
        PutU32(expected, 10201);
        PutU32(expected, 0); // null buffer
        PutU32(expected, 0);
        PutU32(expected, 0); // no name
        EXPECT_EQ(ServiceStreamBytes(s, start), expected);
    }
    ThreadedDisplayList* list = client.EndRecording();
    list->Release();
}

TEST(GfxRenderTargets, DynamicallyScaledSurfacesAreRegisteredWhileTheyHaveStorage)
{
    RecordingGfxDevice device;
    MainDeviceScope main(&device);
    RenderSurfaceScaleManager& scale = GetRenderSurfaceScaleManager();
    // The shared manager may already hold surfaces from elsewhere, so counts are compared with
    // this starting value and not with zero.
    const size_t before = scale.GetSurfaceCount();

    RenderSurfaceBase* color = device.CreateRenderColorSurface(21, 101, 50, 1, 1, 2, 0, kSurfaceCreateDynamicScale);
    EXPECT_TRUE(scale.IsRegistered(color));
    EXPECT_EQ(scale.ScaledWidth(color), 101) << "factors of 1 keep the nominal size";
    // A depth surface without a depth buffer is never registered.
    RenderSurfaceBase* noDepth = device.CreateRenderDepthSurface(22, 8, 8, 1, 1, 2, 0, kSurfaceCreateDynamicScale | kSurfaceCreateNoDepth);
    EXPECT_FALSE(scale.IsRegistered(noDepth));
    // A failed creation has no storage to scale.
    device.failPlatformCreation = true;
    RenderSurfaceBase* failed = device.CreateRenderColorSurface(23, 8, 8, 1, 1, 2, 0, kSurfaceCreateDynamicScale);
    device.failPlatformCreation = false;
    // A failed creation still returns a surface object and marks it with this flag. Callers cannot
    // rely on a null check, and the object has to be destroyed like the others.
    EXPECT_TRUE(failed->flags & kSurfaceCreateNoTextures);
    EXPECT_FALSE(scale.IsRegistered(failed));
    EXPECT_EQ(scale.GetSurfaceCount(), before + 1);
    const auto again = scale.RegisterSurface(color);
    EXPECT_FALSE(again.second) << "already registered";
    EXPECT_EQ(*again.first, color);

    device.log.clear();
    // 101 * 0.5 is 50.5 and 50 * 0.75 is 37.5, which come out as 51 and 38. The log gains a single
    // line, so the two unregistered surfaces are sent no factors.
    scale.SetScales(0.5f, 0.75f);
    EXPECT_EQ(scale.ScaledWidth(color), 51);
    EXPECT_EQ(scale.ScaledHeight(color), 38);
    EXPECT_EQ(device.log, std::vector<std::string>{"SetRenderSurfaceScale(surface21, 0.5, 0.75)"});
    // A clone shares the description under another texture id and is registered too.
    RenderSurfaceBase* clone = device.CloneRenderSurface(24, color);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->textureID, 24u);
    EXPECT_EQ(clone->width, 101);
    EXPECT_TRUE(scale.IsRegistered(clone));
    EXPECT_EQ(device.log.back(), "SetRenderSurfaceScale(surface24, 0.5, 0.75)");
    EXPECT_NE(std::find(device.log.begin(), device.log.end(), "SetRenderSurfaceTexture(24, 21)"), device.log.end());
    EXPECT_EQ(device.CloneRenderSurface(25, nullptr), nullptr);
    // The shared manager keeps its factors after the test, so they go back to 1 here.
    scale.SetScales(1.0f, 1.0f);

    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(clone);
    device.DestroyRenderSurface(noDepth);
    device.DestroyRenderSurface(failed);
    EXPECT_EQ(scale.GetSurfaceCount(), before);
}

TEST(GfxRenderTargets, ScaleFactorsArePostedRoundARingOfFiveRecords)
{
    RecordingGfxDevice device;
    MainDeviceScope main(&device);
    RenderSurfaceScaleManager manager;
    // Construction posts the unit factors into the first record.
    ASSERT_EQ(manager.GetPostedScales(), manager.GetRingRecord(0));
    EXPECT_EQ(manager.GetPostedScales()->widthScale, 1.0f);
    // The position names the record the next posting will fill, one past the posted record,
    // wrapping from 4 to 0.
    EXPECT_EQ(manager.GetRingPosition(), 1u);

    // Unit factors never reach the device, whatever is registered or unregistered.
    RenderSurfaceBase surface{};
    surface.width = 100;
    surface.height = 50;
    surface.flags = kSurfaceCreateDynamicScale;
    device.log.clear();
    EXPECT_TRUE(manager.RegisterSurface(&surface).second);
    EXPECT_EQ(manager.ScaledWidth(&surface), 100);
    EXPECT_EQ(manager.ScaledHeight(&surface), 50);
    EXPECT_TRUE(manager.UnregisterSurface(&surface, true));
    EXPECT_FALSE(manager.UnregisterSurface(&surface, true)) << "no longer registered";
    EXPECT_TRUE(device.log.empty());

    // Each change of factors fills the next record; the sixth posting lands on the first.
    const float widths[] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
    // Construction used record 0, so these four changes fill records 1 to 4. Only the fifth change
    // overwrites record 0, which means a reader holding a posted record can still use it through
    // four further postings.
    for (int i = 0; i < 4; ++i)
    {
        manager.SetScales(widths[i], 0.75f);
        ASSERT_EQ(manager.GetPostedScales(), manager.GetRingRecord(i + 1));
        EXPECT_EQ(manager.GetPostedScales()->widthScale, widths[i]);
        EXPECT_EQ(manager.GetPostedScales()->heightScale, 0.75f);
    }
    EXPECT_EQ(manager.GetRingPosition(), 0u);
    EXPECT_EQ(manager.GetRingRecord(0)->widthScale, 1.0f) << "the first posting is still readable";
    manager.SetScales(widths[4], 0.25f);
    EXPECT_EQ(manager.GetPostedScales(), manager.GetRingRecord(0));
    EXPECT_EQ(manager.GetRingRecord(0)->widthScale, 0.9f);
    EXPECT_EQ(manager.GetRingRecord(0)->heightScale, 0.25f);
    EXPECT_EQ(manager.GetRingRecord(1)->widthScale, 0.5f) << "older postings stay until their turn";
    EXPECT_EQ(manager.GetRingRecord(5), nullptr);

    // With factors other than 1 a restoring unregistration sets the surface back to 1.
    manager.SetScales(0.5f, 0.75f);
    manager.RegisterSurface(&surface);
    // The width changes after registration, and the scaled size follows it: 101 * 0.5 = 50.5 gives
    // 51. Nothing computed at registration is reused.
    surface.width = 101;
    EXPECT_EQ(manager.ScaledWidth(&surface), 51);
    EXPECT_EQ(manager.ScaledHeight(&surface), 38);
    device.log.clear();
    EXPECT_TRUE(manager.UnregisterSurface(&surface, true));
    ASSERT_EQ(device.log.size(), 1u);
    EXPECT_EQ(device.log[0].rfind("SetRenderSurfaceScale(", 0), 0u);
    EXPECT_NE(device.log[0].find(", 1, 1)"), std::string::npos);
}

TEST(GfxRenderTargets, ScaleManagerIsCreatedOnceOnDemand)
{
    EnsureRenderSurfaceScaleManager();
    RenderSurfaceScaleManager* first = GetRenderSurfaceScaleManagerIfExists();
    ASSERT_NE(first, nullptr);
    EnsureRenderSurfaceScaleManager();
    EXPECT_EQ(GetRenderSurfaceScaleManagerIfExists(), first) << "a second call keeps the instance";
    EXPECT_EQ(&GetRenderSurfaceScaleManager(), first);
}

TEST(GfxDeviceResources, DeviceStateSnapshotsCarryTransformsAndRenderState)
{
    GfxDevice source, target;
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, 3));
    source.SetViewMatrix(view);
    source.SetForceCullMode(2);
    source.SetGlobalDepthBias(3.0f, 4.0f);
    source.SetInvertProjectionMatrix(true);
    source.BeginFrame();
    GfxDeviceState state;
    source.SaveDeviceState(&state);
    EXPECT_TRUE(state.fromClient);
    // The open frame travels with the matrices and the bias, so target reports being inside a
    // frame although BeginFrame was called only on source.
    target.CopyStateFromClient(source);
    EXPECT_EQ(target.GetViewMatrix(), view);
    EXPECT_EQ(target.GetForceCullMode(), 2);
    EXPECT_TRUE(target.GetInvertProjectionMatrix());
    EXPECT_TRUE(target.IsInsideFrame());
    float bias, slope;
    target.GetGlobalDepthBias(&bias, &slope);
    EXPECT_EQ(bias, 3.0f);
    EXPECT_EQ(slope, 4.0f);
    // A client copying itself changes nothing; from another client it forgets the bound targets.
    RecordingGfxDevice real;
    GfxDeviceClient a(&real, false), b(&real, false);
    RenderSurfaceBase* color = a.CreateRenderColorSurface(30, 4, 4, 1, 1, 2, 0, 0);
    RenderTargetSetup setup = {};
    setup.color[0] = color;
    setup.colorCount = 1;
    a.SetRenderTargets(setup);
    a.CopyStateFromClient(a);
    EXPECT_EQ(a.GetActiveRenderTargetCount(), 1);
    b.SetSRGBWrite(true);
    a.CopyStateFromClient(b);
    // After taking over b's state the caller has to set its render targets again, whereas sRGB
    // write arrives with the copy.
    EXPECT_EQ(a.GetActiveRenderTargetCount(), 0);
    EXPECT_TRUE(a.GetSRGBWrite());
    a.DestroyRenderSurface(color);
}

TEST(GfxDeviceResources, FrameEndHookFencePollAndReloads)
{
    class HookDevice : public RecordingGfxDevice
    {
    public:
        bool completes = true;
        // Chooses the hook's path: while this is true the hook does not poll, and while it is
        // false the hook finishes async jobs and then starts a new dynamic VBO frame.
        bool NeedsFrameEndCompletion() const override { return completes; }
    } device;
    MainDeviceScope main(&device);
    g_Polls = 0;
    SetGpuFenceQueuePoll([] { ++g_Polls; });
    CompleteFrameEndHook();
    EXPECT_EQ(g_Polls, 0) << "the frame loop completes the frame itself";
    device.completes = false;
    CompleteFrameEndHook();
    EXPECT_EQ(g_Polls, 2) << "once by FinishAsyncJobs, once by the hook's own step";
    EXPECT_EQ(device.log.back().rfind("DynamicVBONewFrame(", 0), 0u);
    device.FinishAsyncJobs();
    EXPECT_EQ(g_Polls, 3) << "finishing async jobs polls the fence queue";
    // A null function turns polling off, so the count stays at 3, and the lambda no longer remains
    // installed for later tests.
    SetGpuFenceQueuePoll(nullptr);
    device.FinishAsyncJobs();
    EXPECT_EQ(g_Polls, 3);

    g_TextureReloads = g_RenderTextureReloads = 0;
    SetGfxResourceReloadFunctions([] { ++g_TextureReloads; }, [] { ++g_RenderTextureReloads; });
    ReloadGfxResources(kReloadTextures | kReloadRenderTextures);
    EXPECT_EQ(g_TextureReloads, 1);
    EXPECT_EQ(g_RenderTextureReloads, 1);
    {
        LogCapture log;
        ReloadGfxResources(kReloadShaders);
        log.Expect(kLogTypeError, "Cannot reload shaders on this platform");
    }
    SetGfxResourceReloadFunctions(nullptr, nullptr);
}
