/*
 * Checks that calls made through a GfxDeviceClient reach the real device just as direct calls do,
 * and that client and worker stay in step. The differential tests run one sequence on a plain
 * RecordingGfxDevice and again through a client, then compare the logs. CreateStates, RunScript
 * and DestroyStates go in that order on one device, since the script uses the objects made before
 * it. Other tests cover frame pacing, fence numbers, thread ownership, shutdown, a failed worker
 * and refused uploads. A threaded client's worker appends to the log, so tests read it only after
 * FinishRendering or once the client is gone.
 */
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GfxGpuFence.h"
#include "Runtime/GfxDevice/Tests/GfxTestSheet.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace
{
    // The parameters of the script's two programs: a float4 from the sheet, a float4 array
    // nothing sets, the view matrix from the device's built-in values, a texture and a buffer.
    struct ScriptParameters
    {
        GpuProgramParameters vertex, fragment;
        ScriptParameters()
        {
            AddGfxTestVertexParameters(vertex);
            vertex.ComputeBufferSize();
            // The ids 501, 601 and 701 are the keys under which RunScript puts a vector, a texture
            // and a buffer into its sheets; change them on both sides together.
            fragment.AddVectorParam(501, 0, 0, kGpuValueFloat, 4);
            fragment.AddTextureParam(601, 0, 0, false, 2);
            fragment.AddBufferParam(701, 1);
            fragment.ComputeBufferSize();
        }
    };
    ScriptParameters& GetScriptParameters()
    {
        // One instance for the whole process: its address goes into GfxShaderStages, and it
        // outlives any command a worker has still to run.
        static ScriptParameters parameters;
        return parameters;
    }

    // Handles from the one device that ran CreateStates; use them with that device only, as the
    // direct run and each client run make their own set.
    struct States
    {
        const DeviceBlendState* blend;
        const DeviceStencilState* stencil;
        const DeviceDepthState* depth;
        GpuProgram* vertex;
        GpuProgram* fragment;
        GfxBuffer* vertices;
        GfxBuffer* indices;
    };

    // Objects the script uses, made before it runs (program creation does not record into
    // display lists).
    States CreateStates(GfxDevice& d)
    {
        GfxBlendState blend = {};
        blend.renderTargets[0].writeMask = 15;
        GfxStencilState stencil = {};
        stencil.stencilEnable = 1;
        GfxDepthState depth = {1, 4};
        static const char vertexCode[] = "vertex program";
        GpuProgramCreationRecord info;
        // sizeof counts the closing zero, so the vertex code is 15 bytes, while the fragment
        // program takes just the first 6, the word vertex. The two programs thus differ in content
        // as well as stage.
        GpuProgram* vertex = d.CreateGpuProgram(kShaderVertex, GfxBytes(vertexCode, sizeof(vertexCode)), info);
        GpuProgram* fragment = d.CreateGpuProgram(kShaderFragment, GfxBytes(vertexCode, 6), info);
        // 96 bytes at a stride of 12 make 8 vertices, and 12 bytes at 2 make 6 indices.
        // RunScript's source arrays have these same sizes, which matters because InitializeBuffer
        // and UpdateBuffer are given no length.
        GfxBuffer* vertices = d.CreateBuffer(GfxBufferDesc{96, kGfxBufferTargetVertex, 0, 0, 12, 0});
        GfxBuffer* indices = d.CreateBuffer(GfxBufferDesc{12, kGfxBufferTargetIndex, 0, 0, 2, 0});
        // Braces evaluate their elements from left to right, so the blend, stencil and depth
        // states are created in the same order in every run; function arguments would not promise
        // that.
        return {d.CreateBlendState(blend), d.CreateStencilState(stencil), d.CreateDepthState(depth), vertex, fragment, vertices, indices};
    }

    // Call it after the last use of s; on a recording client that means after EndRecording, so the
    // deletions follow the recorded draws.
    void DestroyStates(GfxDevice& d, const States& s)
    {
        d.DestroyGpuProgram(s.vertex);
        d.DestroyGpuProgram(s.fragment);
        d.DeleteBuffer(s.vertices);
        d.DeleteBuffer(s.indices);
    }

    void CountPluginDataEvent(int eventId, void* data) { *(int*)data += eventId; }

    // Atomic because the callback may run on the worker thread while the test thread reads the
    // count.
    std::atomic<int> g_PluginEvents{0};
    void CountPluginEvent(int eventId) { g_PluginEvents += eventId; }

    // One script of device calls; the state objects were created beforehand on the same device.
    void RunScript(GfxDevice& d, const States& s)
    {
        Matrix4x4f view, proj;
        view.SetTranslate(Vector3f(1, 2, 3));
        proj.SetPerspective(60.0f, 1.0f, 0.5f, 100.0f);
        d.BeginFrame();
        d.SetViewMatrix(view);
        d.SetProjectionMatrix(proj);
        d.SetBlendState(s.blend);
        d.SetStencilState(s.stencil, 3);
        d.SetDepthState(s.depth);
        d.SetViewport(RectInt{0, 0, 640, 480});
        d.SetScissorRect(RectInt{10, 10, 20, 20});
        d.Clear(kGfxClearAll, ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f), 1.0f, 0);
        static const uint8_t texels[4 * 4 * 4] = {1, 2, 3, 4, 5, 6, 7, 8};
        d.UploadTexture2D(9, texels, sizeof(texels), 4, 4, kGfxFormatRGBA32, 1);
        d.UploadTextureSubData2D(9, texels, 16, 0, 2, 2, 2, 2, kGfxFormatRGBA32);
        d.SetInvertProjectionMatrix(true);
        d.SetGlobalDepthBias(1.5f, -2.0f);
        d.DrawProcedural(0, 3, 1);
        // Compute, indirect and indexed draws, plug-in events.
        static GfxBuffer indexBuffer = {{64, kGfxBufferTargetIndex, 0, 0, 2, 0}};
        ComputeProgramHandle program = d.CreateComputeProgram(GfxBytes("k", 1), nullptr);
        d.SetComputeProgram(program);
        d.SetRandomWriteTargetBuffer(1, 12);
        d.DispatchComputeProgram(program, 8, 4, 1);
        d.DispatchComputeProgramIndirect(program, 3, 16);
        // indexBuffer is a bare record that no device created; being static, it has one address in
        // every run and stays valid while commands that name it are queued.
        d.SetComputeBufferCounterValue(&indexBuffer, 7);
        d.CopyComputeBufferCount(&indexBuffer, &indexBuffer, 4);
        d.DrawProceduralIndirect(0, 3, 0);
        d.DrawProceduralIndexed(0, &indexBuffer, 6, 2, 1);
        d.DrawProceduralIndexedIndirect(0, &indexBuffer, 3, 20);
        d.SetStereoTarget(1);
        d.InvokePluginEvent(CountPluginEvent, 5);

        // Shaders with values from a sheet and the built-in view matrix.
        GfxTestValueSheet sheet;
        sheet.values[kGroupVector][501] = {1, 2, 3, 4};
        sheet.textures[601] = 42;
        sheet.buffers[701] = 9;
        GfxShaderStages shaders = {};
        shaders.programs[0] = s.vertex;
        shaders.parameters[0] = &GetScriptParameters().vertex;
        shaders.programs[1] = s.fragment;
        shaders.parameters[1] = &GetScriptParameters().fragment;
        GfxBindShaders(d, shaders, sheet);
        const GfxTextureParam textures[2] = {{0, 0, 0, {0, 0, 0}, 42}, {3, 1, 1, {0, 0, 0}, 43}};
        d.SetTextures(kShaderFragment, textures);
        const GfxShaderBufferEntry samplers[1] = {{2, 0x51}};
        d.SetShaderBuffers(kShaderFragment, samplers);
        d.SetTextureParams(42, GfxTextureSamplingParams{1, 2, 3, 4, 8, -0.5f, 0, 0.0f, 1000.0f, 0});
        static const float eyes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        d.UpdateConstantBuffer("Globals", GfxBytes(eyes, sizeof(eyes)));
        // These arrays live on this function's stack. A threaded client has to put their contents
        // into the command, since the worker may get to it after RunScript has returned.
        const uint64_t ids[2] = {11, 12}, infos[2] = {0x100, 0x200};
        d.BindConstantBuffers(ids, infos, 1);
        d.BindStereoConstantBuffers("L", "R", "T", 64);
        d.OnShaderPassApplied();
        // Per-draw sheets: one copied (changed right after the call), one shared (released at once).
        ShaderPropertySheet drawSheet(kMemShader);
        drawSheet.SetFloat(101, 0, 0.5f);
        drawSheet.SetVector(501, eyes, ShaderPropertySheet::kFlagColor);
        drawSheet.SetBuffer(701, 9, 0);
        d.SetShaderPropertiesCopied(drawSheet);
        // The copy taken by the call above must still hold 0.5 when the worker reads it; a command
        // that only pointed at drawSheet could see 2.0, or a sheet already gone.
        drawSheet.SetFloat(101, 0, 2.0f);
        ShaderPropertySheet* sharedSheet = NewSharedObject<ShaderPropertySheet>(kMemShader);
        sharedSheet->SetMatrix(301, view, 0);
        d.SetShaderPropertiesShared(*sharedSheet);
        // Gives up the script's own reference, so from here the sheet lives only as long as
        // someone else, such as a queued command, holds one.
        sharedSheet->Release();

        // Buffers: whole uploads, a mapped write, indexed draws through streams.
        uint8_t vertexBytes[96];
        for (int i = 0; i < 96; ++i)
            vertexBytes[i] = (uint8_t)(i * 3);
        d.InitializeBuffer(s.vertices, vertexBytes, 0);
        const uint16_t indexBytes[6] = {0, 1, 2, 2, 1, 3};
        d.UpdateBuffer(s.indices, indexBytes, 0);
        d.UpdateBuffer(s.indices, nullptr, 2);
        // A null result skips both the write and EndBufferWrite, so the two calls stay paired. The
        // mapping is 24 bytes but EndBufferWrite gets 20, so a write shorter than its mapping is
        // tried as well.
        if (void* mapped = d.BeginBufferWrite(s.vertices, 24, 24))
        {
            memset(mapped, 0xAB, 24);
            d.EndBufferWrite(s.vertices, 20);
        }
        const VertexStreamSource streams[1] = {{s.vertices, 0, 12}};
        const DrawBuffersRange ranges[2] = {{0, 0, 6, 0, 0, 4, 1, 0}, {1, 0, 3, 0, 0, 4, 2, 0}};
        // A made-up address that is only passed along; no code on the way may dereference it. The
        // pose buffer and the context pointers below serve the same way.
        VertexDeclaration* declaration = (VertexDeclaration*)(uintptr_t)0x77;
        d.DrawBuffers(s.indices, 2, streams, ranges, declaration);
        d.DrawBuffersIndirect(s.indices, streams, declaration, 0, 5, 16);
        d.DynamicVBONewFrame(3);

        // Compute: a program and constant buffers made by the device, resources, dispatches.
        static const char kernel[] = "kernel code";
        ComputeProgramHandle compute = d.CreateComputeProgram(GfxBytes(kernel, sizeof(kernel)), "Blur");
        ComputeConstantBufferHandle cbs[2];
        const uint32_t cbSizes[2] = {16, 64};
        // The handles must be in cbs when this returns, as the next line copies them into updates.
        d.CreateComputeConstantBuffers(2, cbSizes, cbs);
        // The two updates split the 80 bytes of cbData: 16 bytes from offset 0 for the first
        // buffer, then 64 bytes from offset 16 for the second.
        const GfxConstantBufferUpdate updates[2] = {{cbs[0], 16, 0, 0, 0}, {cbs[1], 64, 16, 1, 0}};
        uint8_t cbData[80];
        for (int i = 0; i < 80; ++i)
            cbData[i] = (uint8_t)i;
        d.UpdateComputeConstantBuffers(updates, 3, GfxBytes(cbData, sizeof(cbData)));
        const GfxComputeTextureBinding computeTextures[1] = {{42, 0, 0, 0}};
        const GfxComputeBufferBinding computeBuffers[2] = {{5, 1, -1, 0}, {6, 2, 3, 1}};
        const GfxComputeSamplerBinding computeSamplers[1] = {{0x51, 0}};
        d.UpdateComputeResources(computeTextures, computeBuffers, computeSamplers, std::span<const GfxComputeTextureBinding>());
        d.SetComputeProgram(compute);
        d.DispatchComputeProgram(compute, 2, 2, 1);
        d.SetComputeBufferData(5, GfxBytes(cbData, 40), 8);
        d.DestroyComputeConstantBuffers(2, cbs);
        d.DestroyComputeProgram(compute);
        d.DestroyComputeProgram(program);

        // Skinning.
        GPUSkinPoseBuffer* pose = (GPUSkinPoseBuffer*)(uintptr_t)0x3001;
        d.InitGPUSkinPoseBuffer(pose);
        const Matrix4x4f poses[2] = {view, proj};
        d.UpdateSkinPoseBuffer(pose, poses);
        d.SkinOnGPU(GfxSkinOnGPURequest{s.vertices, s.vertices, nullptr, 8, 2, 12, 0});
        d.UpdateSkinBonePosesCompute(s.indices, poses);
        d.DeleteGPUSkinPoseBuffer(pose);

        // Textures, surfaces (none bound here: null records), names, plug-ins, fences.
        static const uint8_t faces[6 * 16] = {9, 8, 7};
        // Six faces of 2x2 pixels at 4 bytes are 96 bytes, the whole of faces; the 3D upload needs
        // 2x2x2 at 4 bytes, its 32.
        d.UploadTextureCube(50, GfxBytes(faces, sizeof(faces)), 16, 2, kGfxFormatRGBA32, 1, 0);
        d.UploadTexture3D(51, GfxBytes(faces, 32), 2, 2, 2, kGfxFormatRGBA32, 1, 0);
        d.UploadTexture2DArray(52, GfxBytes(faces, 48), 2, 2, 3, kGfxFormatR8, 1, 0);
        d.UploadTextureCubeArray(53, GfxBytes(faces, sizeof(faces)), 1, 1, kGfxFormatRGBAHalf, 1, 0);
        d.UploadSparseTextureTile(54, 1, 2, 0, GfxBytes(faces, 16), 8);
        d.CopyTextureElement(50, 1, 0, 1, 51, 0, 0, 1);
        d.CopyTextureRegion(50, 0, 0, 1, 1, 2, 2, 51, 0, 0, 3, 3);
        d.RegisterNativeTexture(60, (void*)(uintptr_t)0x600, 1);
        d.UnregisterNativeTexture(60);
        d.SetBufferName(s.vertices, "Vertices");
        d.SetGpuProgramName(s.vertex, "Vertex");
        d.SetRenderSurfaceName(nullptr, "none");
        d.GenerateMips(nullptr);
        d.GrabIntoRenderTexture(nullptr, nullptr, 1, 2, 3, 4);
        d.DiscardActiveTargetContents();
        d.SetActiveContext((void*)(uintptr_t)0x99);
        d.ForwardToVRDevice((void*)(uintptr_t)0x98, 4);
        // Static because the callbacks write to it when their commands run, and that can be after
        // this function has returned.
        static int pluginData = 0;
        d.InvokePluginEventAndData(CountPluginDataEvent, 3, &pluginData);
        d.InvokePluginCustomBlit(CountPluginDataEvent, &pluginData);
        d.InvokePluginTextureUpdate(CountPluginDataEvent, &pluginData);
        // One record for every run, so that the logs name the same fence; commands hold their own
        // references on it while they are queued.
        static GPUFence* fence = AcquireGpuFence();
        d.InsertGPUFence(fence, 1);
        d.WaitOnGPUFence(fence, 2);
        d.SaveFrameStats();
        d.RestoreFrameStats();
        d.BeginDisplay(1);
        // Undoes the SetScissorRect near the start, which is why the test later finds the scissor
        // off.
        d.DisableScissor();
        d.SetBlendState(nullptr);
        d.EndFrame();
    }
}

// The key differential test: the same calls reach the real device identically whether made
// directly, forwarded by an unthreaded client, recorded by a threaded client or replayed from a
// display list (in both client modes).
TEST(GfxDeviceClient, DirectForwardedThreadedAndDisplayListLogsAreEqual)
{
    GfxTestWatchdog watchdog("GfxDeviceClient.Differential");
    RecordingGfxDevice direct;
    g_PluginEvents = 0;
    States directStates = CreateStates(direct);
    RunScript(direct, directStates);
    DestroyStates(direct, directStates);
    // The client runs end with FinishRendering too, so the direct log needs the same last entry.
    direct.FinishRendering();
    ASSERT_GT(direct.log.size(), 15u);
    // The plug-in callback runs once, between two state invalidations.
    EXPECT_EQ(g_PluginEvents.exchange(0), 5);
    const auto plugin = std::find(direct.log.begin(), direct.log.end(), "InvokePluginEvent(callback, 5)");
    // Both conditions guard the plugin - 1 and plugin - 2 reads below, which would leave the log
    // otherwise.
    ASSERT_TRUE(plugin != direct.log.end() && plugin - direct.log.begin() >= 2);
    EXPECT_EQ(*(plugin - 1), "InvalidateState()");
    EXPECT_EQ(*(plugin - 2), "InvalidateState()");

    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "forwarded");
        RecordingGfxDevice real;
        {
            GfxDeviceClient client(&real, threaded, 64 * 1024);
            States states = CreateStates(client);
            RunScript(client, states);
            DestroyStates(client, states);
            client.FinishRendering();
            // The mirror answers on the calling thread exactly like the direct device.
            EXPECT_EQ(client.GetViewMatrix(), direct.GetViewMatrix());
            EXPECT_EQ(client.GetDeviceProjectionMatrix(), direct.GetDeviceProjectionMatrix());
            EXPECT_TRUE(client.GetViewport() == direct.GetViewport());
            EXPECT_FALSE(client.IsScissorEnabled());
        }
        EXPECT_EQ(real.log, direct.log);
    }
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "display list, threaded" : "display list, forwarded");
        RecordingGfxDevice real;
        {
            GfxDeviceClient client(&real, threaded, 64 * 1024);
            States states = CreateStates(client);
            client.BeginRecording();
            RunScript(client, states);
            // Uploads and names make the recording one-shot: it runs once and gives no list.
            EXPECT_FALSE(client.IsRecordingReusable());
            ThreadedDisplayList* list = nullptr;
            // Even with no list to hand back, the recorded calls have to run: the log checks below
            // expect them.
            EXPECT_FALSE(client.EndRecording(&list, nullptr));
            EXPECT_EQ(list, nullptr);
            DestroyStates(client, states);
            client.FinishRendering();
        }
        if (threaded)
        {
            EXPECT_EQ(real.log, direct.log);
            continue;
        }
        // Without a worker thread the operations gated on it reach the device at once, while the
        // rest is recorded: the same calls in the same order on each side, the gated ones first.
        auto split = [](const std::vector<std::string>& log, std::vector<std::string>& gated, std::vector<std::string>& rest) {
            static const char* const kGated[] = {"OnShaderPassApplied(", "DrawBuffers(", "DrawBuffersIndirect(", "DynamicVBONewFrame(", "InitGPUSkinPoseBuffer(",
                                                 "UpdateSkinPoseBuffer(", "SkinOnGPU(", "UpdateSkinBonePosesCompute(", "DeleteGPUSkinPoseBuffer("};
            for (const std::string& line : log)
            {
                // rfind from position 0 can match only at the start of the line, so this is a
                // prefix test.
                const bool isGated = std::any_of(std::begin(kGated), std::end(kGated), [&](const char* p) { return line.rfind(p, 0) == 0; });
                (isGated ? gated : rest).push_back(line);
            }
        };
        std::vector<std::string> gated, rest, directGated, directRest;
        split(real.log, gated, rest);
        split(direct.log, directGated, directRest);
        EXPECT_EQ(gated, directGated);
        EXPECT_EQ(rest, directRest);
        // gated.front() below is undefined on an empty vector, so this has to stop the test.
        ASSERT_FALSE(gated.empty());
        const auto firstGated = std::find(real.log.begin(), real.log.end(), gated.front());
        const auto begin = std::find(real.log.begin(), real.log.end(), "BeginFrame()");
        // In the script BeginFrame is the first call and the gated calls come much later. Finding
        // a gated one ahead of it shows that BeginFrame was held back by the recording.
        EXPECT_LT(firstGated - real.log.begin(), begin - real.log.begin());
    }
}

TEST(GfxDeviceClient, RandomisedSequencesGiveEqualLogs)
{
    GfxTestWatchdog watchdog("GfxDeviceClient.Randomised");
    for (uint32_t seed = 1; seed <= 5; ++seed)
    {
        SCOPED_TRACE(seed);
        auto run = [seed](GfxDevice& d) {
            // Seeded inside the lambda, so the direct run and the client run draw the same numbers
            // and make the same calls.
            std::mt19937 rng(seed);
            States s = CreateStates(d);
            for (int i = 0; i < 2000; ++i)
            {
                // Each step takes two numbers, first the value and then the case, so a seed always
                // maps to the same sequence. The remainder by 9 gives 0 to 8, and each has a case.
                const int v = (int)(rng() % 1000);
                switch (rng() % 9)
                {
                case 0: { Matrix4x4f m; m.SetTranslate(Vector3f((float)v, 1, 2)); d.SetWorldMatrix(m); break; }
                case 1: d.SetViewport(RectInt{v, v + 1, v + 2, v + 3}); break;
                case 2: d.DrawProcedural(v % 4, v, 1); break;
                case 3: d.SetStencilState(v % 2 ? s.stencil : nullptr, v); break;
                case 4: d.SetWireframe(v % 2 == 0); break;
                case 5: d.Clear(v % 8, ColorRGBAf((float)v, 0, 0, 1), 0.5f, v); break;
                case 6: d.SetInvertWindingOrder(v % 3 == 0); break;
                case 7: d.CopyTexture(v, v + 1); break;
                case 8: d.SetGlobalDepthBias((float)v * 0.25f, 1.0f); break;
                }
            }
            DestroyStates(d, s);
        };
        RecordingGfxDevice direct;
        run(direct);
        RecordingGfxDevice real;
        {
            // 1024 bytes are far less than 2000 commands need, so the ring wraps many times and
            // the client has to wait for the worker to make room.
            GfxDeviceClient client(&real, true, 1024);
            run(client);
        }
        // No FinishRendering is called; the client's destructor has to run everything still queued
        // before this comparison.
        EXPECT_EQ(real.log, direct.log);
    }
}

namespace
{
    // A real device whose presents wait for a gate the test opens.
    class GatedDevice : public RecordingGfxDevice
    {
    public:
        std::atomic<int> presentsStarted{0};
        std::atomic<int> presentsDone{0};
        std::atomic<bool> open{false};
        // Replaces the base method without calling it, so presents leave no log entry. The loop
        // holds up the worker thread, not the caller of client.PresentFrame().
        void PresentFrame() override
        {
            presentsStarted.fetch_add(1);
            while (!open.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            presentsDone.fetch_add(1);
        }
    };
}

TEST(GfxDeviceClient, MainThreadRunsAtMostOneFrameAheadOfPresents)
{
    GfxTestWatchdog watchdog("GfxDeviceClient.Presents");
    GatedDevice real;
    GfxDeviceClient client(&real, true, 64 * 1024);
    client.BeginFrame();
    client.EndFrame();
    client.PresentFrame(); // present 1 blocks on the gate
    client.BeginFrame();   // one frame ahead: allowed
    client.EndFrame();
    client.PresentFrame(); // present 2 queued
    std::atomic<bool> began{false};
    // The gate needs a thread of its own, since the test thread is about to block in BeginFrame.
    // The 100 ms give a BeginFrame that does not wait time to return and set began, which the
    // check then catches.
    std::thread opener([&]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(began.load()) << "BeginFrame of frame 3 must wait for present 1";
        real.open.store(true);
    });
    client.BeginFrame();
    began.store(true);
    // BeginFrame has returned, so present 1 is done; present 2 may be done as well by now, hence
    // at least 1.
    EXPECT_GE(real.presentsDone.load(), 1);
    opener.join();
    client.FinishRendering();
    EXPECT_EQ(real.presentsDone.load(), 2);
}

TEST(GfxDeviceClient, CPUFencesWrapAndSkipZero)
{
    GfxTestWatchdog watchdog("GfxDeviceClient.Fences");
    // 0 is never a fence number, so the one after 0xFFFFFFFF is 1.
    EXPECT_EQ(GfxNextCPUFence(0xFFFFFFFFu), 1u);
    // The first argument is the completed fence, the second the one asked about. Completed 1
    // counts as later than 0xFFFFFFFF although it is the smaller number, so a plain >= would be
    // wrong.
    EXPECT_TRUE(GfxCPUFencePassed(1, 0xFFFFFFFFu));
    EXPECT_FALSE(GfxCPUFencePassed(0xFFFFFFFFu, 1));
    RecordingGfxDevice real;
    GfxDeviceClient client(&real, true, 4096);
    client.SetNextCPUFenceForTests(0xFFFFFFFEu);
    std::vector<uint32_t> fences;
    for (int i = 0; i < 4; ++i)
        fences.push_back(client.InsertCPUFence());
    EXPECT_EQ(fences, (std::vector<uint32_t>{0xFFFFFFFEu, 0xFFFFFFFFu, 1u, 2u}));
    client.WaitOnCPUFence(2);
    EXPECT_TRUE(GfxCPUFencePassed(client.GetWorker()->GetCompletedCPUFence(), 0xFFFFFFFFu));
    EXPECT_EQ(client.GetWorker()->GetCompletedCPUFence(), 2u);
}

TEST(GfxDeviceClient, NestedOwnershipHandsTheDeviceOverOnce)
{
    GfxTestWatchdog watchdog("GfxDeviceClient.Ownership");
    RecordingGfxDevice real;
    {
        GfxDeviceClient client(&real, true, 4096);
        // Queued ahead of the acquire, it must reach the device before the worker lets go, so it
        // comes first in the log.
        client.DrawProcedural(0, 1, 1);
        client.AcquireThreadOwnership();
        EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
        // The inner pair changes only the nesting depth; the expected log has no entries for it.
        client.AcquireThreadOwnership();
        client.ReleaseThreadOwnership();
        EXPECT_TRUE(IsRealGfxDeviceThreadOwner()) << "still inside the outer acquire";
        client.ReleaseThreadOwnership();
        EXPECT_FALSE(IsRealGfxDeviceThreadOwner());
        LogCapture log;
        client.ReleaseThreadOwnership();
        log.Expect(kLogTypeError, "GfxDeviceClient: ReleaseThreadOwnership without AcquireThreadOwnership");
    }
    // The worker gave the device up once, the main thread took and released it, the worker took it back.
    EXPECT_EQ(real.log, (std::vector<std::string>{"DrawProcedural(0, 1, 1)", "ReleaseThreadOwnership()", "AcquireThreadOwnership()",
                                                  "ReleaseThreadOwnership()", "AcquireThreadOwnership()"}));
}

TEST(GfxDeviceClient, QuitRunsAfterEverythingWrittenBeforeIt)
{
    GfxTestWatchdog watchdog("GfxDeviceClient.Quit");
    RecordingGfxDevice real;
    {
        GfxDeviceClient client(&real, true, 1024);
        for (int i = 0; i < 500; ++i)
            client.SetViewport(RectInt{i, 0, 1, 1}); // never published on their own
    }
    // All 500 arrive and nothing else is logged, so ending the client flushes its writes without
    // an entry of its own.
    ASSERT_EQ(real.log.size(), 500u);
    EXPECT_EQ(real.log.back(), "SetViewport(499, 0, 1, 1)");
}

TEST(GfxDeviceClient, UnknownCommandStopsTheWorkerWithAFatalMessage)
{
    GfxTestWatchdog watchdog("GfxDeviceClient.UnknownCommand");
    RecordingGfxDevice real;
    LogCapture log;
    {
        GfxDeviceClient client(&real, true, 1024);
        // A program asked for by another thread, still queued when the worker stops.
        GpuProgramCreationRecord info;
        GpuProgram* queued = nullptr;
        // Goes straight into the worker's queue, past the client's methods. The answer is written
        // to queued, so that variable has to live until WaitForGpuProgramRequest returns.
        GpuProgramCreationRequest* request = GfxDeviceWorker::PushGpuProgramRequest(client.GetWorker()->GetProgramRequestQueue(), kShaderVertex, GfxBytes("abc", 3), info, &queued);
        // A valid command first: it gives the error message its last command, and it is the one
        // entry expected in the log.
        client.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        // Writes a bare command number that the worker has no handler for; SubmitCommands then
        // makes it visible to the worker.
        client.GetCommandStream()->WriteValue<uint32_t>(12345);
        client.SubmitCommands();
        while (!client.GetWorker()->HasFailed())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        GfxDeviceWorker::WaitForGpuProgramRequest(request);
        EXPECT_EQ(queued, nullptr) << "answered none by the stopped worker";
        // The client keeps working without hanging: waits return, writes are drained.
        for (int i = 0; i < 2000; ++i)
            client.SetWorldMatrix(Matrix4x4f::identity);
        client.FinishRendering();
        // No command runs any more, yet a fence inserted now must still count as passed, or this
        // would never return.
        client.WaitOnCPUFence(client.InsertCPUFence());
        EXPECT_EQ(client.CreateGpuProgram(kShaderVertex, GfxBytes("abc", 3), info), nullptr);
    }
    log.Expect(kLogTypeError, "Gfx command not handled: 12345 (Last command: 10003)");
    EXPECT_EQ(real.log.size(), 1u) << "nothing after the unknown command is executed";
}

// After a failure the worker drains the ring until the client is done. A client that ends with
// the ring full must still get its quit command in: a drain that stopped on the client's word
// alone left that last write waiting for room with no reader (seen on one or two cores).
TEST(GfxDeviceClient, AFailedWorkerLetsTheClientEndWithAFullRing)
{
    GfxTestWatchdog watchdog("GfxDeviceClient.AFailedWorkerLetsTheClientEndWithAFullRing");
    // Whether the ring is full at the critical moment depends on thread timing, so the case is
    // repeated.
    for (int run = 0; run < 100; ++run)
    {
        RecordingGfxDevice real;
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Gfx command not handled: 12345"));
        // Declared last, so it is destroyed first at the end of each round, while log and real
        // still exist for its worker.
        GfxDeviceClient client(&real, true, 1024);
        client.GetCommandStream()->WriteValue<uint32_t>(12345);
        client.SubmitCommands();
        while (!client.GetWorker()->HasFailed())
            std::this_thread::yield();
        for (int i = 0; i < 200; ++i)   // many times the ring, ending unsubmitted
            client.SetWorldMatrix(Matrix4x4f::identity);
    }
}

TEST(GfxDeviceClient, OutOfBoundsSubUploadsAreRefused)
{
    GfxTestWatchdog watchdog("GfxDeviceClient.SubUpload");
    RecordingGfxDevice real;
    std::vector<uint8_t> data(64 * 64 * 4, 7);
    {
        GfxDeviceClient client(&real, true, 64 * 1024);
        // Gives texture 3 its storage: 8x8 with 2 mips, so mip 1 is 4x4. The cases below are
        // checked against these sizes.
        client.UploadTexture2D(3, data.data(), 8 * 8 * 4, 8, 8, kGfxFormatRGBA32, 2);
        struct Case
        {
            int mip, x, y, w, h;
            size_t size;
            const char* error; // null: accepted
        };
        // Each refused case breaks one rule. In the first, x 4 plus width 5 is 9, past the 8 of
        // mip 0; in the last, 4x4 pixels at 4 bytes need 64 and get 63. The accepted ones fit
        // exactly: 2 plus 2 is the full 4 of mip 1.
        const Case cases[] = {
            {0, 0, 0, 8, 8, 256, nullptr},
            {1, 2, 2, 2, 2, 16, nullptr},
            {0, 4, 4, 5, 4, 256, "UploadTextureSubData2D: rectangle (4, 4, 5, 4) outside mip 0 of texture 3 (8x8)"},
            {1, 0, 0, 5, 1, 256, "UploadTextureSubData2D: rectangle (0, 0, 5, 1) outside mip 1 of texture 3 (4x4)"},
            {0, -1, 0, 2, 2, 256, "UploadTextureSubData2D: rectangle (-1, 0, 2, 2) outside mip 0 of texture 3 (8x8)"},
            {2, 0, 0, 1, 1, 4, "UploadTextureSubData2D: mip 2 outside the 2 mips of texture 3"},
            {0, 0, 0, 4, 4, 63, "UploadTextureSubData2D: 63 bytes of format 0 do not cover a 4x4 rectangle"},
        };
        for (const Case& c : cases)
        {
            LogCapture log;
            client.UploadTextureSubData2D(3, data.data(), c.size, c.mip, c.x, c.y, c.w, c.h, kGfxFormatRGBA32);
            if (c.error != nullptr)
                log.Expect(kLogTypeError, c.error);
            else
                log.Forbid(kLogTypeError);
        }
        LogCapture log;
        client.UploadTextureSubData2D(77, data.data(), 4, 0, 0, 0, 1, 1, kGfxFormatRGBA32);
        log.Expect(kLogTypeError, "UploadTextureSubData2D: texture 77 has no storage");
        client.FinishRendering();
    }
    // Only the upload and the two valid sub-uploads reached the device.
    ASSERT_EQ(real.log.size(), 4u);
    // Entry 0 is the full upload and entry 3 is FinishRendering, which makes the 4 above; only the
    // start of the text is compared here.
    EXPECT_EQ(real.log[1].rfind("UploadTextureSubData2D(3, 256 bytes", 0), 0u);
    EXPECT_EQ(real.log[2].rfind("UploadTextureSubData2D(3, 16 bytes", 0), 0u);
}
