/*
 * Runs GfxDeviceClient over a RecordingGfxDevice, whose log shows which calls arrived and in what
 * order. Many tests repeat the same calls with and without a worker thread, and some also inside a
 * recording, and expect the same result each time. With a worker the log belongs to the other
 * thread, so a test reads it after FinishRendering, after the client's destruction or after a call
 * that waits for its answer. Several tests first run the calls on a recording device directly and
 * use that log as the expectation.
 */
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

// Queries answer on the calling thread with what the real device produced, also while a
// display list is being recorded (they go to the main stream).
TEST(GfxClientOperations, QueriesWaitForTheRealDevicesAnswer)
{
    GfxTestWatchdog watchdog("GfxClientOperations.Queries");
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "forwarded");
        RecordingGfxDevice real;
        GfxDeviceClient client(&real, threaded, 4096);
        client.BeginRecording();
        // Issued while a recording is open, yet the answer is needed on the next line, so the call
        // cannot wait for the list to be run.
        const GfxSparseTileSize tiles = client.CreateSparseTexture(5, 64, 64, kGfxFormatRGBA32, 1);
        EXPECT_EQ(tiles.width, 8u);
        EXPECT_EQ(tiles.height, 4u);
        uint8_t pixels[2 * 2 * 4] = {};
        EXPECT_TRUE(client.CaptureScreenshot(0, 0, 2, 2, pixels));
        EXPECT_EQ(pixels[7], 7);
        // A row is 2 pixels of 4 bytes, so index 8 + 3 is the last byte of the second row's first
        // pixel.
        EXPECT_EQ(pixels[8 + 3], 4);
        // Larger than the ring's inline limit: the destination is written in place.
        std::vector<uint8_t> data(10000, 0xEE);
        // The recording device answers each byte with its buffer offset, cut to 8 bits. Reading
        // from offset 100 gives 100 first, and 10099 & 0xFF = 115 at index 9999.
        client.GetComputeBufferData(3, data.data(), data.size(), 100);
        EXPECT_EQ(data[0], 100);
        EXPECT_EQ(data[9999], (uint8_t)(10099 & 0xFF));
        ComputeProgramHandle program = client.CreateComputeProgram(GfxBytes("k", 1), "k");
        uint32_t resolved = 0;
        client.ResolveComputeProgramResources(program, &resolved, 21);
        EXPECT_EQ(resolved, 42u);
        ThreadedDisplayList* list = client.EndRecording();
        // The list is called and then released with no FinishRendering in between, so this also
        // covers a caller that drops its reference early.
        client.CallDisplayList(list);
        list->Release();
        client.DestroyComputeProgram(program);
        EXPECT_EQ(program, nullptr) << "the caller's handle is cleared";
        client.FinishRendering();
        // The list was called after the recording, so a creation that had gone into the list as
        // well would be logged twice.
        EXPECT_EQ(std::count(real.log.begin(), real.log.end(), "CreateSparseTexture(5, 64, 64, 0, 1)"), 1);
    }
}

TEST(GfxClientOperations, MappedBufferWritesAreStagedAndChecked)
{
    GfxTestWatchdog watchdog("GfxClientOperations.BufferWrites");
    RecordingGfxDevice real;
    GfxDeviceClient client(&real, true, 1024);
    GfxBuffer* buffer = client.CreateBuffer(GfxBufferDesc{4096, kGfxBufferTargetVertex, 0, 0, 16, 0});
    std::vector<uint8_t> whole(4096);
    // A pattern that tells neighbouring bytes apart. None of the bytes checked below has the value
    // 0x5A in it, so a staged byte cannot be mistaken for an old one: byte 99 is 693 & 0xFF = 181
    // and byte 130 is 910 & 0xFF = 142.
    for (size_t i = 0; i < whole.size(); ++i)
        whole[i] = (uint8_t)(i * 7);
    client.InitializeBuffer(buffer, whole.data(), 0); // streamed: larger than the tiny ring's limit

    uint8_t* mapped = (uint8_t*)client.BeginBufferWrite(buffer, 100, 50);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ((uintptr_t)mapped % 32, 0u);
    // Fills all 50 mapped bytes but reports 30 as written, so bytes 100 to 129 change. Byte 130
    // must keep its pattern although its staging copy holds 0x5A.
    memset(mapped, 0x5A, 50);
    client.EndBufferWrite(buffer, 30);
    EXPECT_EQ(client.GetPendingBufferWriteCount(), 0u);

    // Nothing written: nothing sent, the staging memory is freed all the same.
    ASSERT_NE(client.BeginBufferWrite(buffer, 0, 0), nullptr);
    client.EndBufferWrite(buffer, 0);
    EXPECT_EQ(client.GetPendingBufferWriteCount(), 0u);
    {
        LogCapture log;
        // 4000 + 200 = 4200 lies past the 4096 bytes. The refused call returns null and is not
        // followed by an EndBufferWrite.
        EXPECT_EQ(client.BeginBufferWrite(buffer, 4000, 200), nullptr);
        log.Expect(kLogTypeError, "BeginBufferWrite: range 4000+200 is outside the buffer of 4096 bytes");
    }
    client.FinishRendering();
    const std::vector<uint8_t>& bytes = RecordingGfxDevice::BytesOf(buffer);
    EXPECT_EQ(bytes[99], (uint8_t)(99 * 7));
    EXPECT_EQ(bytes[100], 0x5A);
    EXPECT_EQ(bytes[129], 0x5A);
    EXPECT_EQ(bytes[130], (uint8_t)(130 * 7)) << "only the bytes written travel";
    EXPECT_EQ(bytes[4095], (uint8_t)(4095 * 7));
    // One line for three attempts: the empty write and the refused one send nothing to the device.
    EXPECT_EQ(std::count_if(real.log.begin(), real.log.end(), [](const std::string& l) { return l.rfind("EndBufferWrite", 0) == 0; }), 1);
    client.DeleteBuffer(buffer);
    client.FinishRendering();
    ASSERT_GE(real.log.size(), 2u);
    // The last entry comes from FinishRendering, so the deletion is the one before it. The size
    // check above keeps the index in range.
    EXPECT_EQ(real.log[real.log.size() - 2], "DeleteBuffer(buffer4096)");
}

// Compute objects are client handles at once; the real device's objects are made later and the
// handles translate into them in every command.
TEST(GfxClientOperations, ComputeHandlesStandForTheRealDevicesObjects)
{
    GfxTestWatchdog watchdog("GfxClientOperations.ComputeHandles");
    RecordingGfxDevice real;
    {
        // This scope ends before the log is compared. Destroying the client runs what is still
        // queued, and without a FinishRendering call the log holds just the compute commands.
        GfxDeviceClient client(&real, true, 4096);
        ComputeProgramHandle program = client.CreateComputeProgram(GfxBytes("abcd", 4), nullptr);
        ASSERT_NE(program, nullptr);
        ComputeConstantBufferHandle buffers[3];
        const uint32_t sizes[3] = {16, 32, 48};
        client.CreateComputeConstantBuffers(3, sizes, buffers);
        // Updates the third buffer rather than the first, so a translation that ignored which
        // handle was passed would show: the log has to name cb8195, not cb8193.
        const GfxConstantBufferUpdate updates[1] = {{buffers[2], 48, 0, 4, 0}};
        uint8_t data[48] = {};
        client.UpdateComputeConstantBuffers(updates, 1, GfxBytes(data, sizeof(data)));
        client.DispatchComputeProgram(program, 1, 2, 3);
        client.DestroyComputeConstantBuffers(3, buffers);
        EXPECT_EQ(buffers[0], nullptr);
        EXPECT_EQ(buffers[2], nullptr);
        ComputeProgramHandle none = nullptr;
        client.DestroyComputeProgram(none); // nothing to do
        client.DestroyComputeProgram(program);
    }
    // Compares the whole log, so the null program destroyed above must leave no entry. The real
    // objects carry the device's own numbers, which the test's handles have to lead to in each
    // command.
    EXPECT_EQ(real.log, (std::vector<std::string>{
                            "CreateComputeProgram(4 bytes sum " + std::to_string(RecordingGfxDevice::Checksum("abcd", 4)) + ", null)",
                            "CreateComputeConstantBuffers(16 32 48 )",
                            "UpdateComputeConstantBuffers([cb8195 48@0 ], 1, 48 bytes sum " + [] { char b[16]; uint8_t z[48] = {}; snprintf(b, sizeof(b), "%08x", RecordingGfxDevice::Checksum(z, 48)); return std::string(b); }() + ")",
                            "DispatchComputeProgram(program4097, 1, 2, 3)",
                            "DestroyComputeConstantBuffers(cb8193 cb8194 cb8195 )",
                            "DestroyComputeProgram(program4097)",
                        }));
}

TEST(GfxClientOperations, DiscardAndHintsKeepUsageStatesOnTheClient)
{
    GfxTestWatchdog watchdog("GfxClientOperations.Usage");
    RecordingGfxDevice real;
    GfxDeviceClient client(&real, true, 4096);
    RenderSurfaceBase* color = client.CreateRenderColorSurface(31, 8, 8, 1, 1, 2, 0, 0);
    ASSERT_NE(color, nullptr);
    RenderTargetSetup setup = {};
    setup.color[0] = color;
    setup.colorCount = 1;
    client.SetRenderTargets(setup);
    // The client's surfaces are ClientRenderSurface records, which makes the cast valid. Their
    // usage state changes on the calling thread, so it is checked right after each call without
    // waiting for the worker.
    ClientRenderSurface* record = static_cast<ClientRenderSurface*>(color);
    client.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    EXPECT_EQ(record->usageState, 0) << "statistics off: usage states unchanged";
    client.SetStatsActive(true);
    client.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    EXPECT_EQ(record->usageState, 1);
    client.HintActiveRenderTarget();
    EXPECT_EQ(record->usageState, 0);
    // Set by hand because the state is already 0 here; otherwise the check after DiscardContents
    // would pass even if the call changed nothing.
    record->usageState = 2;
    client.DiscardContents(color);
    EXPECT_EQ(record->usageState, 0);
    EXPECT_EQ(record->loadAction, kLoadActionDontCare);
    client.DiscardContents(nullptr); // nothing
    client.FinishRendering();
    EXPECT_EQ(std::count(real.log.begin(), real.log.end(), "DiscardContents(surface31)"), 1);
    // The recording device writes a null surface as "-", so a discard of null that had been passed
    // on would appear under this name.
    EXPECT_EQ(std::count(real.log.begin(), real.log.end(), "DiscardContents(surface-)"), 0);
    client.DestroyRenderSurface(color);
    client.FinishRendering();
}

TEST(GfxClientOperations, StatisticsComeFromTheWorkersCopy)
{
    GfxTestWatchdog watchdog("GfxClientOperations.Stats");
    RecordingGfxDevice real;
    GfxDeviceClient client(&real, true, 4096);
    client.OnShaderPassApplied();
    client.OnShaderPassApplied();
    client.SynchronizeStats(); // asks the worker for a copy; takes the previous one (empty)
    EXPECT_EQ(client.GetFrameStats().shaderPassesApplied, 0u);
    // Lets the worker answer the copy requested above. The second SynchronizeStats then picks up
    // that copy with both passes in it, so the numbers lag by one request.
    client.FinishRendering();
    client.SynchronizeStats();
    EXPECT_EQ(client.GetFrameStats().shaderPassesApplied, 2u);
    client.FinishRendering();
}

namespace
{
    // Atomic because the callback runs on the worker thread while the test reads the sum on its
    // own.
    std::atomic<int> g_DispatchedEvents{0};
    // Adds the event's number instead of counting calls, so the sum shows both the argument and
    // the number of calls: event 4 gives 4 for one call and 8 for two.
    void CountDispatchedEvent(int eventId) { g_DispatchedEvents += eventId; }
}

TEST(GfxClientOperations, PluginEventsReachEveryRegisteredCallbackOnTheDeviceThread)
{
    GfxTestWatchdog watchdog("GfxClientOperations.Plugins");
    g_DispatchedEvents = 0;
    RegisterGfxPluginRenderCallback(CountDispatchedEvent);
    RegisterGfxPluginRenderCallback(CountDispatchedEvent); // once only
    RecordingGfxDevice real;
    {
        // The client goes away before the callback is unregistered, because its destruction runs
        // the queued event. Unregistering first could leave the worker with no callback to call.
        GfxDeviceClient client(&real, true, 4096);
        client.DispatchPluginEvent(4);
    }
    UnregisterGfxPluginRenderCallback(CountDispatchedEvent);
    EXPECT_EQ(g_DispatchedEvents.load(), 4);
    // The callback runs between two state invalidations (the device's own plug-in event call).
    EXPECT_EQ(real.log, (std::vector<std::string>{"InvalidateState()", "InvalidateState()", "InvokePluginEvent(callback, 4)", "DispatchPluginEvent(4)"}));
    // Goes to the device directly, without a client, so an unchanged sum comes from the empty
    // callback list and not from a command still waiting.
    real.DispatchPluginEvent(4);
    EXPECT_EQ(g_DispatchedEvents.load(), 4) << "unregistered";
}

namespace
{
    // A back end with its own render passes: it logs each pass with its attachments' surfaces.
    class NativePassDevice : public RecordingGfxDevice
    {
    public:
        // With this answer the device hands passes to the three Impl methods below, which log what
        // they receive.
        bool SupportsNativeRenderPasses() const override { return true; }
        void BeginRenderPassImpl(const RenderPassSetup& setup) override
        {
            std::string line = "BeginRenderPassImpl(";
            for (const SubPassDesc& sub : setup.subPasses)
            {
                line += "[in";
                for (int i : sub.inputAttachments)
                    line += " " + std::to_string(i);
                line += " out";
                for (int i : sub.colorAttachments)
                    line += " " + std::to_string(i);
                line += sub.readOnlyDepth ? " ro] " : "] ";
            }
            // Writes surface/resolve surface, load action and store action per attachment. The
            // colour attachment of RunNativePass becomes "41/40 L1 S1" and its depth attachment,
            // which has no resolve surface, "42/- L1 S3".
            for (const RenderPassAttachment& a : setup.attachments)
                line += SurfaceName(a.surface) + "/" + SurfaceName(a.surface ? a.surface->resolveSurface : nullptr) + " L" + std::to_string(a.loadAction) + " S" +
                        std::to_string(a.storeAction) + " ";
            log.push_back(line + "depth " + std::to_string(setup.depthAttachment) + ")");
        }
        void NextSubPassImpl() override { log.push_back("NextSubPassImpl()"); }
        void EndRenderPassImpl() override { log.push_back("EndRenderPassImpl()"); }
    };

    // Takes the base class so that the same calls run on a plain device and on a client.
    void RunNativePass(GfxDevice& d)
    {
        RenderSurfaceBase* resolve = d.CreateRenderColorSurface(40, 16, 16, 1, 1, 2, 0, 0);
        RenderSurfaceBase* color = d.CreateRenderColorSurface(41, 16, 16, 4, 1, 2, 0, 0);
        color->resolveSurface = resolve;
        RenderSurfaceBase* depth = d.CreateRenderDepthSurface(42, 16, 16, 4, 1, 2, 2, 0);
        RenderPassSetup pass;
        pass.attachments.push_back({color, kLoadActionClear, kStoreActionResolve, {0, 0, 0, 1}, 0, 0});
        pass.attachments.push_back({depth, kLoadActionClear, kStoreActionDontCare, {1, 0, 0, 0}, 0, 0});
        // An index into attachments, as are the numbers in the sub-passes below: 0 is the colour
        // surface and 1 the depth surface.
        pass.depthAttachment = 1;
        pass.subPasses.resize(2);
        pass.subPasses[0].colorAttachments = {0};
        pass.subPasses[1].colorAttachments = {0};
        // The second sub-pass reads the attachment it also writes and keeps depth read-only, so
        // the log must carry inputs and the flag separately for each sub-pass.
        pass.subPasses[1].inputAttachments = {0};
        pass.subPasses[1].readOnlyDepth = true;
        d.BeginRenderPass(pass);
        d.NextSubPass();
        d.EndRenderPass();
        d.DestroyRenderSurface(color);
        d.DestroyRenderSurface(depth);
        // Destroyed last, since color holds a pointer to it.
        d.DestroyRenderSurface(resolve);
    }
}

TEST(GfxClientOperations, NativeRenderPassesReachTheBackEndWhole)
{
    GfxTestWatchdog watchdog("GfxClientOperations.NativePasses");
    NativePassDevice direct;
    RunNativePass(direct);
    // Keeps the render-pass lines alone. The client's log may contain other entries, such as
    // surface creation, that are not compared here.
    auto passLines = [](const std::vector<std::string>& log) {
        std::vector<std::string> lines;
        for (const std::string& line : log)
            if (line.find("SubPass") != std::string::npos || line.find("RenderPass") != std::string::npos)
                lines.push_back(line);
        return lines;
    };
    // The direct run is the reference for both client modes. Its first line is also compared with
    // a literal, so a mistake common to all the runs does not go unnoticed.
    const std::vector<std::string> expected = passLines(direct.log);
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(expected[0], "BeginRenderPassImpl([in out 0] [in 0 out 0 ro] 41/40 L1 S1 42/- L1 S3 depth 1)");
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "forwarded");
        NativePassDevice real;
        {
            GfxDeviceClient client(&real, threaded, 4096);
            RunNativePass(client);
            // Read before the client is destroyed and without waiting: the client tracks the
            // sub-pass itself and returns to -1 at EndRenderPass.
            EXPECT_EQ(client.GetCurrentSubPass(), -1);
        }
        EXPECT_EQ(passLines(real.log), expected);
    }
}

TEST(GfxClientOperations, ClientAnswersFromItsOwnStateAndBorrowsTheDeviceForNativeObjects)
{
    GfxTestWatchdog watchdog("GfxClientOperations.OwnState");
    RecordingGfxDevice real;
    {
        GfxDeviceClient client(&real, true, 4096);
        // An unchanged invert flag writes nothing.
        client.SetInvertProjectionMatrix(false);
        client.SetInvertProjectionMatrix(true);
        // Setting true a second time must send nothing; the count after the client's destruction
        // expects a single line for the three calls.
        client.SetInvertProjectionMatrix(true);
        EXPECT_FALSE(client.HasRandomWriteTargets());
        client.SetRandomWriteTargetTexture(0, 5);
        EXPECT_TRUE(client.HasRandomWriteTargets());
        client.ClearRandomWriteTargets();
        EXPECT_FALSE(client.HasRandomWriteTargets());
        client.SetRandomWriteTargetBuffer(1, 6);
        EXPECT_TRUE(client.HasRandomWriteTargets());
        EXPECT_TRUE(client.BeginDisplay(0)) << "the client never waits for the display";
        EXPECT_EQ(client.GetWorker()->GetRunningThreadPriority(), kRealtimePriority);
        // Empties the queue first, so the worker is not adding entries while the size is taken and
        // the entries after it come from the handshake alone.
        client.FinishRendering();
        const size_t before = real.log.size();
        // The recording device has no native object and answers null, but the client must still
        // borrow the device to ask.
        EXPECT_EQ(client.GetNativeTexturePointer(5), nullptr);
        // The worker gives the device up, this thread takes it, gives it back, the worker takes it.
        EXPECT_EQ(std::vector<std::string>(real.log.begin() + before, real.log.end()),
                  (std::vector<std::string>{"ReleaseThreadOwnership()", "AcquireThreadOwnership()", "ReleaseThreadOwnership()", "AcquireThreadOwnership()"}));
        EXPECT_EQ(client.GetNativeBufferPointer(nullptr), nullptr);
        EXPECT_EQ(real.log.size(), before + 4) << "no buffer: no handshake";
    }
    // Read outside the client's scope, when its destruction has finished the queued commands.
    EXPECT_EQ(std::count_if(real.log.begin(), real.log.end(), [](const std::string& l) { return l.rfind("SetInvertProjectionMatrix", 0) == 0; }), 1);
}

// Destroying objects in a recording makes it one-shot: a replay would destroy them twice.
TEST(GfxClientOperations, RecordingsThatDestroyObjectsAreNotReplayable)
{
    GfxTestWatchdog watchdog("GfxClientOperations.OneShot");
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "forwarded");
        RecordingGfxDevice real;
        GfxDeviceClient client(&real, threaded, 4096);
        GfxBuffer* buffer = client.CreateBuffer(GfxBufferDesc{16, kGfxBufferTargetVertex, 0, 0, 4, 0});
        ComputeProgramHandle program = client.CreateComputeProgram(GfxBytes("k", 1), nullptr);
        client.BeginRecording();
        client.DrawProcedural(0, 3, 1);
        // A draw alone leaves the recording replayable. The next check follows the buffer deletion
        // directly, so it shows that this one call is enough to change the answer.
        EXPECT_TRUE(client.IsRecordingReusable());
        client.DeleteBuffer(buffer);
        EXPECT_FALSE(client.IsRecordingReusable());
        client.DestroyComputeProgram(program);
        ThreadedDisplayList* list = nullptr;
        // False and a null list mean there is nothing to replay. The commands themselves still
        // run, as the counts below show.
        EXPECT_FALSE(client.EndRecording(&list, nullptr));
        EXPECT_EQ(list, nullptr);
        client.FinishRendering();
        EXPECT_EQ(std::count(real.log.begin(), real.log.end(), "DeleteBuffer(buffer16)"), 1) << "run once all the same";
        EXPECT_EQ(std::count(real.log.begin(), real.log.end(), "DrawProcedural(0, 3, 1)"), 1);
    }
}

namespace
{
    // Atomic because with a worker thread the destructor runs there.
    std::atomic<int> g_DestroyedShaders{0};
    struct CountedGpuShader : GfxGpuShader
    {
        ~CountedGpuShader() override { ++g_DestroyedShaders; }
    };
}

// The per-stage object is destroyed exactly once, by the device, in every mode; a recording that
// destroys one runs once and gives no replayable list.
TEST(GfxClientOperations, GpuShadersAreDestroyedOnceByTheDevice)
{
    GfxTestWatchdog watchdog("GfxClientOperations.DestroyGpuShader");
    g_DestroyedShaders = 0;
    {
        RecordingGfxDevice direct;
        // The device takes ownership of the object, so the test has no delete of its own; a second
        // deletion would raise the count to 2.
        direct.DestroyGpuShader(new CountedGpuShader);
        EXPECT_EQ(g_DestroyedShaders.exchange(0), 1);
        EXPECT_EQ(direct.log, std::vector<std::string>{"DestroyGpuShader(shader)"});
    }
    for (bool threaded : {false, true})
    {
        for (bool recording : {false, true})
        {
            SCOPED_TRACE(std::string(threaded ? "threaded" : "forwarded") + (recording ? ", recording" : ""));
            RecordingGfxDevice real;
            {
                GfxDeviceClient client(&real, threaded, 4096);
                if (recording)
                    client.BeginRecording();
                client.DestroyGpuShader(new CountedGpuShader);
                if (recording)
                {
                    // The answer changes when the destruction is recorded, before the recording
                    // ends.
                    EXPECT_FALSE(client.IsRecordingReusable());
                    ThreadedDisplayList* list = nullptr;
                    EXPECT_FALSE(client.EndRecording(&list, nullptr));
                    EXPECT_EQ(list, nullptr);
                }
                client.FinishRendering();
            }
            // Reads the count and resets it in one step, so each of the four combinations starts
            // from 0.
            EXPECT_EQ(g_DestroyedShaders.exchange(0), 1);
            EXPECT_EQ(std::count(real.log.begin(), real.log.end(), "DestroyGpuShader(shader)"), 1);
        }
    }
}

namespace
{
    // A job that fills the upload blocks; the device must not read them before its fence.
    struct ConstantUploadJob
    {
        void* blocks[2];
        size_t sizes[2];
    };
    void FillConstantUploads(void* userData)
    {
        ConstantUploadJob* job = (ConstantUploadJob*)userData;
        // Delays the job so that a device that did not wait for the fence would very likely read
        // the blocks before they are filled.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Each block gets its own value, 0x30 or 0x31, so swapped blocks or names would change the
        // logged bytes.
        for (int i = 0; i < 2; ++i)
            memset(job->blocks[i], 0x30 + i, job->sizes[i]);
    }

    // The job record outlives the call: a recording runs the uploads (and the job) later.
    void RunConstantUploads(GfxDevice& d, ConstantUploadJob& job)
    {
        static const char* const names[2] = {"PerDraw", "PerMaterial"};
        // Sets the block pointers back to null, because the same record is used for each mode and
        // the null check below must see new blocks, not those of the previous run.
        job = {{}, {48, 16}};
        // Comes before the job is scheduled, since the job writes through the pointers filled in
        // here.
        d.AllocConstantBufferUploads(job.blocks, names, job.sizes);
        for (void* block : job.blocks)
        {
            EXPECT_NE(block, nullptr);
            EXPECT_EQ((uintptr_t)block % 16, 0u);
        }
        JobFence fence = ScheduleJobReturnFence(FillConstantUploads, &job);
        d.SubmitConstantBufferUploads(fence, job.blocks, names, job.sizes);
        EXPECT_TRUE(fence.IsEmpty()) << "the caller's fence is taken over";
    }
}

// Blocks written by a job reach UpdateConstantBuffer only after the job's fence, with the same
// bytes in every mode; a recording that submits them runs once (the blocks are freed after it).
TEST(GfxClientOperations, ConstantBufferUploadsWaitForTheirJobs)
{
    GfxTestWatchdog watchdog("GfxClientOperations.ConstantUploads");
    // Creates a job system only when there is none and takes down only the one it created, so a
    // system shared with other tests is left running.
    const bool createdJobs = !IsJobSystemCreated();
    if (createdJobs)
        CreateJobSystem();
    RecordingGfxDevice direct;
    ConstantUploadJob job;
    RunConstantUploads(direct, job);
    uint8_t expected0[48], expected1[16];
    memset(expected0, 0x30, sizeof(expected0));
    memset(expected1, 0x31, sizeof(expected1));
    // Builds the expected lines by making the plain calls on another recording device, which
    // spares the test from repeating the log format and the checksums.
    RecordingGfxDevice expectedLog;
    expectedLog.UpdateConstantBuffer("PerDraw", GfxBytes(expected0, sizeof(expected0)));
    expectedLog.UpdateConstantBuffer("PerMaterial", GfxBytes(expected1, sizeof(expected1)));
    EXPECT_EQ(direct.log, expectedLog.log);
    expectedLog.FinishRendering(); // the clients finish before their logs are read
    for (bool threaded : {false, true})
    {
        for (bool recording : {false, true})
        {
            SCOPED_TRACE(std::string(threaded ? "threaded" : "forwarded") + (recording ? ", recording" : ""));
            RecordingGfxDevice real;
            {
                GfxDeviceClient client(&real, threaded, 4096);
                if (recording)
                    client.BeginRecording();
                // The record can be used again because each client finishes, and is destroyed,
                // before the next round overwrites it.
                RunConstantUploads(client, job);
                if (recording)
                {
                    EXPECT_FALSE(client.IsRecordingReusable());
                    ThreadedDisplayList* list = nullptr;
                    EXPECT_FALSE(client.EndRecording(&list, nullptr));
                    EXPECT_EQ(list, nullptr);
                }
                client.FinishRendering();
            }
            EXPECT_EQ(real.log, expectedLog.log);
        }
    }
    // Arrays of different lengths: reported, every block freed, nothing uploaded.
    {
        LogCapture log;
        RecordingGfxDevice real;
        // Two blocks and two sizes against no names. The allocation runs with the same arrays, so
        // the failing submit has real blocks to release.
        void* blocks[2] = {};
        const size_t sizes[2] = {32, 32};
        real.AllocConstantBufferUploads(blocks, std::span<const char* const>(), sizes);
        JobFence none;
        real.SubmitConstantBufferUploads(none, blocks, std::span<const char* const>(), sizes);
        log.Expect(kLogTypeError, "SubmitConstantBufferUploads: the block, name and size arrays differ in length");
        EXPECT_TRUE(real.log.empty());
    }
    if (createdJobs)
    {
        StopJobSystem();
        DestroyJobSystem();
    }
}

// A buffer batch reaches the device whole in every mode, and the device frees its items exactly
// once (the allocator reports a double free); a recording of one is not replayable.
TEST(GfxClientOperations, BufferBatchesReachTheDeviceWhichFreesTheirItems)
{
    GfxTestWatchdog watchdog("GfxClientOperations.DrawBufferBatch");
    // A batch merely points to its ranges and draws. As statics these outlive the lambda, so a
    // client that runs the batch later still finds them.
    static GfxBuffer indices = {{64, kGfxBufferTargetIndex, 0, 0, 2, 0}};
    static GfxBuffer vertices = {{96, kGfxBufferTargetVertex, 0, 0, 12, 0}};
    static const DrawBuffersRange ranges[1] = {{0, 0, 6, 0, 0, 4, 1, 0}};
    static const GfxBatchDrawRecord draws[1] = {{&indices, 1, 0, {{&vertices, 0, 12}}, nullptr}};
    auto draw = [](GfxDevice& d) {
        GfxBufferBatch batch = {};
        batch.itemCount = 2;
        // Allocated anew for each draw because the device frees it: 2 items of itemConstantSize,
        // 32 bytes each.
        batch.items = ZOLVA_MALLOC(kMemTempJobAlloc, 2 * 32);
        batch.ranges = ranges;
        batch.draws = draws;
        // Bits 25, 4 and 5: 33554432 + 48 = 33554480, the third value in the expected line.
        batch.recordConstantMask = (1u << 25) | (3u << 4);
        batch.itemConstantSize = 32;
        d.DrawBufferBatch(batch);
    };
    RecordingGfxDevice direct;
    draw(direct);
    ASSERT_EQ(direct.log.size(), 1u);
    // buffer64 is the index buffer, named by its size of 64 bytes, and the 6 at the end matches
    // the 6 in the range.
    EXPECT_EQ(direct.log[0], "DrawBufferBatch(2, true, 33554480, 0, 32, 0, buffer64, 6)");
    for (bool threaded : {false, true})
    {
        for (bool recording : {false, true})
        {
            SCOPED_TRACE(std::string(threaded ? "threaded" : "forwarded") + (recording ? ", recording" : ""));
            RecordingGfxDevice real;
            {
                GfxDeviceClient client(&real, threaded, 4096);
                if (recording)
                    client.BeginRecording();
                draw(client);
                if (recording)
                {
                    EXPECT_FALSE(client.IsRecordingReusable());
                    ThreadedDisplayList* list = nullptr;
                    EXPECT_FALSE(client.EndRecording(&list, nullptr));
                    EXPECT_EQ(list, nullptr);
                }
                client.FinishRendering();
            }
            // Counts the line instead of comparing whole logs, since FinishRendering adds an entry
            // of its own.
            EXPECT_EQ(std::count(real.log.begin(), real.log.end(), direct.log[0]), 1);
        }
    }
}

namespace
{
    // Counts the frames it began; the counter is read only on the device's own thread.
    class FrameCountingDevice : public RecordingGfxDevice
    {
    public:
        int frames = 0;
        void BeginFrame() override
        {
            RecordingGfxDevice::BeginFrame();
            ++frames;
        }
        int GetFrameCounter() const override { return frames; }
    };
}

// The client answers the frame counter from its cache: the real device's value at creation,
// then at each frame start (with a worker thread, the worker's copy: at most one frame behind).
TEST(GfxClientOperations, FrameCounterIsCachedAtFrameStart)
{
    GfxTestWatchdog watchdog("GfxClientOperations.FrameCounter");
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "forwarded");
        FrameCountingDevice real;
        // Set before the client is made, so the first check shows that the client asked the device
        // for its value and did not start from 0.
        real.frames = 5;
        GfxDeviceClient client(&real, threaded, 4096);
        EXPECT_EQ(client.GetFrameCounter(), 5);
        int previous = 5;
        for (int frame = 6; frame <= 9; ++frame)
        {
            client.BeginFrame();
            const int cached = client.GetFrameCounter();
            if (threaded)
            {
                // The worker may or may not have begun the frame yet. After the first BeginFrame
                // the answer is 5 or 6, and it must not go below an earlier answer.
                EXPECT_GE(cached, frame - 1);
                EXPECT_LE(cached, frame);
                EXPECT_GE(cached, previous);
            }
            else
                EXPECT_EQ(cached, frame);
            previous = cached;
            client.EndFrame();
            client.FinishRendering();
            // By now the device has counted this frame, but the client must keep its earlier
            // answer, even where it was one behind.
            EXPECT_EQ(client.GetFrameCounter(), cached) << "only a frame start refreshes it";
        }
        client.BeginFrame();
        // The loop ended with a FinishRendering, so the worker's copy had reached 9 before this
        // frame began.
        EXPECT_GE(client.GetFrameCounter(), 9);
        client.FinishRendering();
    }
}

// Readback writes the caller's image before the call returns, in every mode (the threaded client
// waits for the worker's answer, also while recording); the destination is clipped to the image,
// and a rectangle outside the target is refused with the device's message and false.
TEST(GfxClientOperations, ReadbackImageFillsTheCallersImageInEveryMode)
{
    GfxTestWatchdog watchdog("GfxClientOperations.ReadbackImage");
    // The guard is 64 extra bytes behind the image, which reveal a write past its end.
    const int kSize = 32, kGuard = 64;
    auto run = [&](GfxDevice& d, std::vector<std::string>& log) {
        std::vector<uint8_t> pixels(kSize * kSize * 4 + kGuard, 0xCD);
        const ImageRef image(kSize, kSize, kSize * 4, 4, pixels.data());
        EXPECT_TRUE(d.ReadbackImage(image, 4, 8, 16, 16, 2, 3));
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const uint8_t* p = pixels.data() + y * kSize * 4 + x * 4;
                // The 16 x 16 rectangle goes to (2, 3), so it covers x 2 to 17 and y 3 to 18.
                const bool inside = x >= 2 && x < 18 && y >= 3 && y < 19;
                if (inside)
                {
                    // The recording device puts the source x and y in the first two bytes. At (2,
                    // 3) they are 4 and 8, at (17, 18) they are 19 and 23, so none can equal the
                    // fill value 0xCD (205).
                    ASSERT_EQ(p[0], 4 + x - 2);
                    ASSERT_EQ(p[1], 8 + y - 3);
                }
                else
                    ASSERT_EQ(p[0], 0xCD) << x << "," << y;
            }
        // At the image's corner only the part inside is written; the guard bytes stay.
        EXPECT_TRUE(d.ReadbackImage(image, 0, 0, 16, 16, 24, 24));
        // From (24, 24) just 8 x 8 pixels fit in the image. Its last pixel (31, 31) takes source x
        // 31 - 24 = 7.
        EXPECT_EQ(pixels[(31 * kSize + 31) * 4], 7);
        EXPECT_TRUE(std::all_of(pixels.end() - kGuard, pixels.end(), [](uint8_t b) { return b == 0xCD; }));
        {
            LogCapture capture;
            const std::vector<uint8_t> before = pixels;
            // The rectangle would end at x = 49 + 16 = 65. The copy taken before the call shows
            // that a refused readback writes no byte at all.
            EXPECT_FALSE(d.ReadbackImage(image, 49, 0, 16, 16, 0, 0));
            capture.Expect(kLogTypeError, "Reading pixels out of bounds of the current active render texture");
            EXPECT_EQ(pixels, before);
        }
        // 128 is the row size, 32 pixels of 4 bytes. The log is read here without FinishRendering,
        // which works because each readback has waited for the device.
        EXPECT_EQ(log.front(), "ReadbackImage(4, 32, 32, 128, 4, 8, 16, 16, 2, 3)");
        // One entry per call, the refused one included, so the device itself makes that decision.
        EXPECT_EQ(log.size(), 3u);
    };
    {
        RecordingGfxDevice direct;
        run(direct, direct.log);
    }
    for (bool threaded : {false, true})
    {
        for (bool recording : {false, true})
        {
            SCOPED_TRACE(std::string(threaded ? "threaded" : "forwarded") + (recording ? ", recording" : ""));
            RecordingGfxDevice real;
            GfxDeviceClient client(&real, threaded, 4096);
            if (recording)
                client.BeginRecording();
            run(client, real.log);
            if (recording)
            {
                ThreadedDisplayList* list = client.EndRecording();
                // Readbacks leave the recording replayable: a list comes back, unlike in the tests
                // that destroy objects or submit uploads.
                ASSERT_NE(list, nullptr);
                list->Release();
            }
            client.FinishRendering();
        }
    }
}
