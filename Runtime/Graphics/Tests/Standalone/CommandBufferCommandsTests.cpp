// Command buffer commands that reach the device without drawing, run on a device that records
// every call: plug-in events with data, custom blits and texture updates, fences, random-write
// targets and buffers, counter copies, built-in vector and matrix globals, global textures,
// shadow sampling (changed for the run, put back after it), multiple targets with their load and
// store actions, and the asynchronous-queue check. Runs in its own process: it installs the main
// device and changes the process-wide capabilities.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Keeps what the texture-update and load/store paths hand to the device.
class CommandRecordingDevice : public RecordingGfxDevice
{
public:
    // Forwards first so the call still appears in the base log, then copies the block. Tests read
    // it once the run is over, when the caller's pointer may no longer be valid. The copy reads
    // sizeof(lastUpdate) bytes, so parameters must point at one whole PluginTextureUpdateParams.
    void InvokePluginTextureUpdate(GfxPluginEventDataCallback callback, void* parameters) override
    {
        RecordingGfxDevice::InvokePluginTextureUpdate(callback, parameters);
        std::memcpy(&lastUpdate, parameters, sizeof(lastUpdate));
        ++updates;
    }
    // The base call writes the "SetRenderTargetsImpl(" line that tests count. The stored copy
    // feeds the three getters below, so code that asks for the bound targets, such as a save and
    // restore around a run, gets real answers.
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override
    {
        RecordingGfxDevice::SetRenderTargetsImpl(setup);
        lastSetup = setup;
    }
    // The bound targets are the last setup, as a back end keeps them.
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override
    {
        // Both ends are checked: with two colours bound, indices 0 and 1 give surfaces, while -1
        // and 2 give null instead of a stale or out-of-range entry.
        return index >= 0 && index < lastSetup.colorCount ? lastSetup.color[index] : nullptr;
    }
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return lastSetup.depth; }
    int GetActiveRenderTargetCount() const override { return lastSetup.colorCount; }
    PluginTextureUpdateParams lastUpdate{};
    // Counts calls because lastUpdate keeps only the newest one; a test checks the count before
    // trusting the words.
    int updates = 0;
    RenderTargetSetup lastSetup{};
};

// One invocation of the plug-in callback. The data pointer is kept as received, for identity
// checks only, while blit is a copy that stays readable after the run.
struct PluginCall
{
    int eventId;
    void* data;
    PluginCustomBlitParams blit;
};
// Global because the callback is a plain function pointer with no object to record into. SetUp
// empties it, so each test's indices start at 0.
std::vector<PluginCall> g_PluginCalls;
void RecordPluginCall(int eventId, void* data)
{
    // The empty braces zero the blit part, so calls other than event 6 carry zeros there.
    PluginCall call{eventId, data, {}};
    // Only event 6 is read as a blit record. Event 7 in the first test passes a pointer to a
    // single int, and copying a whole blit record from it would read past that int.
    if (eventId == 6 && data != nullptr)
        std::memcpy(&call.blit, data, sizeof(call.blit));
    g_PluginCalls.push_back(call);
}

// Read while the buffer runs (from a plug-in event between commands).
RenderTexture* g_ObservedShadowMap = nullptr;
// Start at -1, a value no check expects, so an observer that did not run makes the test fail
// instead of passing on a leftover default.
int g_ObservedSamplingMode = -1, g_ObservedFilterMode = -1;
void ObserveShadowMap(int)
{
    // Dereferences the global without a check: the test has to set g_ObservedShadowMap before it
    // runs the buffer.
    g_ObservedSamplingMode = g_ObservedShadowMap->GetDescriptor().shadowSamplingMode;
    g_ObservedFilterMode = g_ObservedShadowMap->GetFilterMode();
}

// The buffer's material, and its shared data's reference count seen from inside the run.
Material* g_HeldMaterial = nullptr;
// Reset to -1 by the test as well, so a missing plug-in event cannot look like a valid count.
int g_HeldCountDuringRun = -1;
void ObserveHeldMaterial(int)
{
    // Only reads the count. Acquiring a reference here would add one and spoil the comparison with
    // the idle value.
    g_HeldCountDuringRun = g_HeldMaterial->GetSharedMaterialData()->GetRefCount();
}

// Counts lines that start with prefix: rfind with position 0 can match only at index 0, so text
// later in a line does not count. Include the closing bracket when the last argument matters,
// since "SetActiveQueue(3" would also match a queue 30.
int CountLines(const std::vector<std::string>& log, const std::string& prefix)
{
    return int(std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

// Builds a fresh device and context for each test, and puts back the process-wide state it
// changes. Tests fill a buffer, call Run, then read device.log, the copies the device kept, or the
// globals written by the callbacks.
class CommandBufferCommandsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Copied before the changes below, because TearDown writes this copy back as a whole.
        savedCaps = GetGraphicsCaps();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        // Sets the low sixteen bits of each word and keeps the upper ones, so 0x00010002 becomes
        // 0x0001FFFF. It has to precede MakeTarget, whose textures are created under these
        // capabilities.
        for (uint32_t& word : GetGraphicsCaps().formatUsage)
            word |= 0xFFFFu;
        GetGraphicsCaps().npotRenderTextureSupport = 2;
        GetGraphicsCaps().hasComputeShader = true;
        InitRenderBufferManager();
        g_PluginCalls.clear();
    }
    void TearDown() override
    {
        // Textures go first, while the render buffer manager and the device are still installed
        // for their clean-up. The manager follows, then the device pointers, and the capabilities
        // last, roughly the reverse of SetUp.
        for (RenderTexture* texture : textures)
        {
            texture->MainThreadCleanup();
            DestroySingleObject(texture);
        }
        CleanupRenderBufferManager();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        GetGraphicsCaps() = savedCaps;
    }

    // Returns a created 16 x 8 texture that the fixture owns; tests must not destroy it. Colour
    // format 3 is the one the tests use for depth and shadow targets.
    RenderTexture* MakeTarget(int colorFormat = 0, bool randomWrite = false)
    {
        RenderTexture* rt = CreateObjectFromCode<RenderTexture>();
        // Registered before Create, so TearDown also cleans up a texture whose creation failed.
        textures.push_back(rt);
        rt->SetWidth(16);
        rt->SetHeight(8);
        rt->SetColorFormat(colorFormat);
        // Format 3 gets depth format 2, all others get 0, so a plain colour target asks for no
        // depth format.
        rt->SetDepthFormat(colorFormat == 3 ? 2 : 0);
        rt->SetCreationFlag(RenderTextureCreationFlags::EnableRandomWrite, randomWrite);
        // Size, formats and the random-write flag are all set by now; waking and creating come
        // last so that they see the final description.
        rt->AwakeFromLoad(kAwakeFromLoadDefault);
        // EXPECT rather than ASSERT: the ASSERT macros return without a value and cannot be used
        // in a function that returns a pointer.
        EXPECT_TRUE(rt->Create());
        return rt;
    }

    // Runs the buffer and puts the state back afterwards, as the false argument asks. Queue 3 is
    // the graphics queue; tests pass 2 for a compute queue.
    void Run(RenderingCommandBuffer& buffer, int queue = 3)
    {
        // Drops what creating textures or an earlier run logged, so counts cover this run alone.
        // Only the log is cleared: updates, lastSetup and g_PluginCalls carry on across runs.
        device.log.clear();
        ExecuteCommandBuffer(buffer, context, nullptr, false, nullptr, queue, nullptr);
    }

    // Destroyed after TearDown has finished, so the device outlives the textures and the manager
    // that use it.
    CommandRecordingDevice device;
    ShaderRenderState context{kMemTempAlloc};
    GraphicsCaps savedCaps;
    std::vector<RenderTexture*> textures;
};
}

TEST_F(CommandBufferCommandsTest, PluginEventsFencesAndCustomCallsReachTheDeviceWithTheirRecords)
{
    RenderTexture* source = MakeTarget();
    RenderingCommandBuffer* buffer = NewSharedObject<RenderingCommandBuffer>(kMemTempAlloc);
    int payload = 42;
    // A made-up address used purely as an identity; there is no fence object behind it. The log
    // prints it in decimal, so 0x40 shows up as "fence64".
    GPUFence* fence = reinterpret_cast<GPUFence*>(uintptr_t(0x40));
    buffer->IssuePluginEventAndData(&RecordPluginCall, 7, &payload);
    buffer->InsertGPUFence(fence, 2);
    PluginTargetRef from;
    from.renderTextureInstanceID = source->GetInstanceID();
    PluginTargetRef nowhere; // no built-in type, no name: no destination
    // The numbers differ so that swapped fields would show: 5 has to arrive as command, 9 as
    // parameter and 3 as flags.
    buffer->IssuePluginCustomBlit(&RecordPluginCall, 5, from, nowhere, 9, 3);
    // The two values land in reverse order in the block: 1234 in word 3 and 77 in word 2.
    buffer->IssuePluginCustomTextureUpdate(&RecordPluginCall, 1234, 77);
    buffer->WaitOnGPUFence(fence, 1);
    Run(*buffer);

    // Two, although three commands were given this callback: the texture update is seen through
    // the device's own hook, checked further down. The assertion stops the test before the
    // indexing below could run past the vector.
    ASSERT_EQ(g_PluginCalls.size(), 2u);
    EXPECT_EQ(g_PluginCalls[0].eventId, 7);
    EXPECT_EQ(g_PluginCalls[0].data, &payload);
    EXPECT_EQ(g_PluginCalls[1].eventId, 6) << "custom blits reach the callback as event 6";
    EXPECT_EQ(g_PluginCalls[1].blit.sourceTexture, source->GetTextureID());
    EXPECT_EQ(g_PluginCalls[1].blit.destination, nullptr);
    EXPECT_EQ(g_PluginCalls[1].blit.command, 5u);
    EXPECT_EQ(g_PluginCalls[1].blit.parameter, 9u);
    EXPECT_EQ(g_PluginCalls[1].blit.flags, 3u);

    ASSERT_EQ(device.updates, 1);
    EXPECT_EQ(device.lastUpdate.words[2], 77u) << "word 2: value B";
    EXPECT_EQ(device.lastUpdate.words[3], 1234u) << "word 3: value A";
    for (int w : {0, 1, 4, 5, 6, 7})
        EXPECT_EQ(device.lastUpdate.words[w], 0u) << w;

    const std::string fenceName = "fence" + std::to_string(uintptr_t(0x40));
    const auto insert = std::find(device.log.begin(), device.log.end(), "InsertGPUFence(" + fenceName + ", 2)");
    const auto wait = std::find(device.log.begin(), device.log.end(), "WaitOnGPUFence(" + fenceName + ", 1)");
    // Both lines must be found before their order is compared: a missing wait would be end(),
    // which lies after any found insert, and the order check would pass.
    ASSERT_NE(insert, device.log.end());
    ASSERT_NE(wait, device.log.end());
    EXPECT_LT(insert, wait) << "commands run in stream order";
    buffer->Release();
}

TEST_F(CommandBufferCommandsTest, RandomWriteTargetsNeedTheFlagAndBuffersResetTheirCounterUnlessPreserved)
{
    RenderTexture* plain = MakeTarget();
    RenderTexture* writable = MakeTarget(0, true);
    GfxBufferDesc desc{};
    desc.size = 64;
    GfxBuffer* deviceBuffer = device.CreateBuffer(desc);
    // 16 elements of 4 bytes match the 64-byte device buffer. The 31 is the id that the binding
    // lines in the log show.
    ComputeBuffer counted(16, 4, ComputeBuffer::kTypeCounter, 31, deviceBuffer);

    RenderingCommandBuffer* buffer = NewSharedObject<RenderingCommandBuffer>(kMemTempAlloc);
    buffer->SetName("rw");
    buffer->SetRandomWriteTarget(1, plain);
    buffer->SetRandomWriteTarget(2, writable);
    // The last argument says whether the counter is preserved. The same buffer is bound twice,
    // once each way, so a single reset line must come from slot 3.
    buffer->SetRandomWriteBuffer(3, &counted, false);
    buffer->SetRandomWriteBuffer(4, &counted, true);
    LogCapture log;
    Run(*buffer);

    EXPECT_EQ(log.Count(LogExpectation().MessageContains("cannot be used with SetRandomWriteTarget because it does not have random write enabled")), 1u);
    EXPECT_EQ(CountLines(device.log, "SetRandomWriteTargetTexture(1, 0)"), 1) << "a target without the flag binds nothing";
    EXPECT_EQ(CountLines(device.log, "SetRandomWriteTargetTexture(2, " + std::to_string(writable->GetTextureID()) + ")"), 1);
    EXPECT_EQ(CountLines(device.log, "SetComputeBufferCounterValue("), 1) << "only the buffer not preserving its counter is reset";
    EXPECT_EQ(CountLines(device.log, "SetRandomWriteTargetBuffer(3, 31)"), 1);
    EXPECT_EQ(CountLines(device.log, "SetRandomWriteTargetBuffer(4, 31)"), 1);
    buffer->Release();
    device.DeleteBuffer(deviceBuffer);
}

TEST_F(CommandBufferCommandsTest, CounterCopiesAndComputeCommandsFindTheirObjects)
{
    GfxBufferDesc desc{};
    desc.size = 64;
    GfxBuffer* a = device.CreateBuffer(desc);
    GfxBuffer* b = device.CreateBuffer(desc);
    ComputeBuffer source(16, 4, ComputeBuffer::kTypeAppend, 5, a);
    ComputeBuffer destination(16, 4, 0, 6, b);
    ComputeShader shader(9001, "Test/Compute");
    // Constructing the shader is enough to register it under its instance id; 9002 was not
    // constructed, so the lookup gives null.
    EXPECT_EQ(ComputeShader::FindByInstanceID(9001), &shader);
    EXPECT_EQ(ComputeShader::FindByInstanceID(9002), nullptr);

    RenderingCommandBuffer* buffer = NewSharedObject<RenderingCommandBuffer>(kMemTempAlloc);
    buffer->CopyCounterValue(&source, &destination, 8);
    // 6 leaves a remainder of 2 when divided by 4, so this copy is refused with an error, while
    // offset 8 above goes through.
    buffer->CopyCounterValue(&source, &destination, 6);
    const float values[4] = {1, 2, 3, 4};
    buffer->SetComputeValueParam(&shader, 17, values, sizeof(values));
    buffer->SetComputeBufferParam(nullptr, 0, 17, 5); // no shader: nothing happens
    LogCapture log;
    Run(*buffer);
    EXPECT_EQ(CountLines(device.log, "CopyComputeBufferCount(buffer64, buffer64, 8)"), 1);
    EXPECT_EQ(log.Count(LogExpectation().MessageContains("dstOffsetBytes must be a multiple of 4")), 1u);
    buffer->Release();
    {
        ComputeShader gone(9003, "Test/Gone");
    }
    EXPECT_EQ(ComputeShader::FindByInstanceID(9003), nullptr) << "a destroyed shader leaves the registry";
    device.DeleteBuffer(a);
    device.DeleteBuffer(b);
}

TEST_F(CommandBufferCommandsTest, BuiltinGlobalsGoToTheDeviceTablesAndGlobalTexturesToTheContextSheet)
{
    RenderTexture* target = MakeTarget();
    // All of these values, and the halves in the matrix below, are exact in binary floating point,
    // so they can be compared for equality. The sixteen matrix entries all differ, which lets the
    // byte comparison catch a shifted or transposed copy.
    const float vector[4] = {1.5f, -2.0f, 3.25f, 4.0f};
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = float(i) * 0.5f;
    // A built-in id is the vector tag bits combined with a table index, here 38, the same index
    // that is read back after the run.
    const int builtinVector = int(kBuiltinPropertyVectorBits | 38u);
    // A table entry the run's matrix restore does not recompute (0-3 are the camera's).
    const int builtinMatrix = int(kBuiltinPropertyMatrixBits | 12u);
    const int textureName = PropertyNameToID("_CommandBufferGlobal");
    const int plainVector = PropertyNameToID("_CommandBufferVector");

    RenderingCommandBuffer* buffer = NewSharedObject<RenderingCommandBuffer>(kMemTempAlloc);
    buffer->SetGlobalVector(builtinVector, vector);
    buffer->SetGlobalMatrix(builtinMatrix, matrix);
    buffer->SetGlobalVector(plainVector, vector);
    buffer->SetGlobalVector(int(kBuiltinPropertyVectorBits | 5000u), vector); // past the table: ignored
    buffer->SetGlobalTexture(textureName, target);
    // Cleared right before the run, so a set flag afterwards comes from the run and not from
    // set-up.
    device.GetBuiltinParamValues().dirty = false;
    Run(*buffer);

    const Vector4f& v = device.GetBuiltinParamValues().GetVectorParam(38);
    EXPECT_EQ(v.x, 1.5f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 3.25f);
    EXPECT_EQ(v.w, 4.0f);
    EXPECT_EQ(std::memcmp(&device.GetBuiltinParamValues().GetMatrixParam(12), &matrix, sizeof(matrix)), 0);
    EXPECT_TRUE(device.GetBuiltinParamValues().dirty);
    // A negative index means the sheet has no such property.
    EXPECT_LT(context.sheet.FindPropertyIndex(builtinVector, ShaderPropertySheet::kVector), 0) << "built-in ids stay out of the sheet";
    EXPECT_GE(context.sheet.FindPropertyIndex(plainVector, ShaderPropertySheet::kVector), 0);
    const TexturePropertyLookupResult found = LookupTextureProperty(&context.sheet, nullptr, textureName, 2, false);
    ASSERT_NE(found.value, nullptr);
    EXPECT_EQ(found.value->textureID, target->GetTextureID());
    buffer->Release();
}

TEST_F(CommandBufferCommandsTest, ShadowSamplingChangesForTheRunAndIsPutBackAfterIt)
{
    RenderTexture* shadowMap = MakeTarget(3);
    RenderTexture* colour = MakeTarget(0);
    // 1 differs from the 0 that sampling mode 1 forces, so both the change during the run and the
    // return to 1 are visible.
    shadowMap->SetFilterMode(1);
    colour->SetFilterMode(1);
    const int colourMode = colour->GetDescriptor().shadowSamplingMode;
    g_ObservedShadowMap = shadowMap;

    RenderingCommandBuffer* buffer = NewSharedObject<RenderingCommandBuffer>(kMemTempAlloc);
    buffer->SetShadowSamplingMode(shadowMap, 1);
    buffer->SetShadowSamplingMode(colour, 1); // not a shadow map: left alone
    // Placed after the sampling commands because commands run in stream order; earlier in the
    // buffer it would see the old values.
    buffer->IssuePluginEvent(&ObserveShadowMap, 0);
    Run(*buffer);

    EXPECT_EQ(g_ObservedSamplingMode, 1);
    EXPECT_EQ(g_ObservedFilterMode, 0) << "mode 1 samples with point filtering";
    EXPECT_EQ(shadowMap->GetDescriptor().shadowSamplingMode, 0);
    EXPECT_EQ(shadowMap->GetFilterMode(), 1);
    EXPECT_EQ(colour->GetDescriptor().shadowSamplingMode, colourMode);
    EXPECT_EQ(colour->GetFilterMode(), 1);
    buffer->Release();
}

TEST_F(CommandBufferCommandsTest, MultipleTargetsCarryLoadAndStoreActionsAndAreRestoredAfterwards)
{
    RenderTexture* first = MakeTarget();
    RenderTexture* second = MakeTarget();
    RenderTexture* depth = MakeTarget(3);
    RenderingCommandBuffer* buffer = NewSharedObject<RenderingCommandBuffer>(kMemTempAlloc);
    // Targets refer to textures by their index in the buffer's own list, so each texture is added
    // first and the returned index stored.
    TargetRef colors[2];
    colors[0].textureIndex = buffer->AddRenderTexture(first);
    colors[1].textureIndex = buffer->AddRenderTexture(second);
    TargetRef depthRef;
    depthRef.textureIndex = buffer->AddRenderTexture(depth);
    buffer->SetRenderTargetMulti(colors, 2, depthRef);
    // The recorder leaves the actions zero; the record's bytes are set here: colour 1 loads with 2 and
    // stores with 3, the depth loads with 2.
    uint8_t* record = const_cast<uint8_t*>(buffer->GetStream().data()) + 4;
    // The record starts 4 bytes into the stream. Load actions begin at offset 124 and store
    // actions at 132, one byte per colour, so adding 1 selects colour 1; the depth load action is
    // at 140. The pointer is taken after the last command is added, since appending could move the
    // storage.
    record[124 + 1] = 2;
    record[132 + 1] = 3;
    record[140] = 2;
    Run(*buffer);
    ASSERT_EQ(CountLines(device.log, "SetRenderTargetsImpl("), 2) << "the buffer's targets, then the saved ones again";

    // A run that keeps the state leaves the buffer's setup as the last one the device saw.
    ExecuteCommandBuffer(*buffer, context, nullptr, true, nullptr, 3, nullptr);
    EXPECT_EQ(device.lastSetup.colorCount, 2);
    EXPECT_EQ(device.lastSetup.color[0], first->GetColorSurface());
    EXPECT_EQ(device.lastSetup.color[1], second->GetColorSurface());
    EXPECT_EQ(device.lastSetup.depth, depth->GetDepthSurface());
    EXPECT_EQ(device.lastSetup.colorLoadAction[1], 2);
    EXPECT_EQ(device.lastSetup.colorStoreAction[1], 3);
    EXPECT_EQ(device.lastSetup.depthLoadAction, 2);
    buffer->Release();
    // The second run left the buffer's targets active. They are released here because TearDown
    // destroys those textures.
    RenderTexture::SetActive(nullptr);
}

TEST_F(CommandBufferCommandsTest, OnAComputeQueueUnsuitableCommandsStillRunAndLogOnce)
{
    RenderingCommandBuffer* buffer = NewSharedObject<RenderingCommandBuffer>(kMemTempAlloc);
    buffer->SetName("async");
    // The fence is command 40, which the message for the viewport, command 16, names as the
    // previous command.
    buffer->InsertGPUFence(reinterpret_cast<GPUFence*>(uintptr_t(0x80)), 1);
    buffer->SetViewport(RectInt{1, 2, 3, 4});
    LogCapture log;
    Run(*buffer, 2);
    Run(*buffer, 2);
    EXPECT_EQ(log.Count(LogExpectation().Message("Command buffer async contains at least one command (command type: 16) that is not suitable to be "
                                                  "executed in async compute: (previous command: 40)")),
              1u) << "once, however often the buffer runs";
    EXPECT_EQ(log.Count(LogExpectation().MessageContains("not suitable to be executed in async compute")), 1u) << "fences are fine";
    // Run clears the log each time, so this line belongs to the second run: the command is carried
    // out even when its message is no longer repeated.
    EXPECT_EQ(CountLines(device.log, "SetViewport("), 1) << "the command still runs";
    ASSERT_FALSE(device.log.empty());
    // The compute queue is selected before anything else reaches the device, and the graphics
    // queue is selected once during the same run.
    EXPECT_EQ(device.log.front(), "SetActiveQueue(2)");
    EXPECT_EQ(CountLines(device.log, "SetActiveQueue(3)"), 1);
    buffer->Release();
}

TEST_F(CommandBufferCommandsTest, TheRunHoldsEachMaterialsSharedDataAndLetsGoAfterIt)
{
    Material* material = CreateObjectFromCode<Material>();
    g_HeldMaterial = material;
    g_HeldCountDuringRun = -1;
    SharedMaterialData* before = material->AcquireSharedMaterialData();
    // Released at once, so the idle count below includes no reference held by the test itself.
    ReleaseSharedMaterialData(before);
    const int idle = material->GetSharedMaterialData()->GetRefCount();

    RenderingCommandBuffer* buffer = NewSharedObject<RenderingCommandBuffer>(kMemTempAlloc);
    // The null mesh leaves nothing to draw, but the command still names the material, which is
    // what makes the run hold its shared data.
    buffer->DrawMesh(nullptr, Matrix4x4f::identity, material);
    buffer->IssuePluginEvent(&ObserveHeldMaterial, 1);
    Run(*buffer);

    EXPECT_EQ(idle + 1, g_HeldCountDuringRun) << "one reference held while the buffer runs";
    EXPECT_EQ(idle, material->GetSharedMaterialData()->GetRefCount()) << "and dropped once it ends";
    buffer->Release();
    DestroySingleObject(material);
}

// Each record is built by hand so that its count and its real bytes can disagree. A count needing
// more bytes than remain must log the exact error and store nothing; one that fits must log no
// error and store its values.
TEST_F(CommandBufferCommandsTest, ValueCountsBeyondTheirRecordEndTheWalkWithAnError)
{
    struct Case
    {
        const char* what;
        uint32_t id;
        // Signed in the record, yet compute byte counts are reported as unsigned: the bits
        // 0xFFFFFFF8 are -8 here and 4294967288 in the message.
        int32_t count;    // elements (arrays) or bytes (compute values)
        uint32_t present; // value bytes actually in the record
        bool accepted;
        const char* error;
    };
    const Case cases[] = {
        {"float array that fits exactly", 30, 3, 12, true, nullptr},
        {"float array one past its bytes", 30, 4, 12, false, "RenderingCommandBuffer: command 30 in hostile holds 16 bytes of values, more than the 12 bytes left in the stream"},
        {"vector array one past its bytes", 31, 2, 16, false, "RenderingCommandBuffer: command 31 in hostile holds 32 bytes of values, more than the 16 bytes left in the stream"},
        // 0x04000001 x 64 wraps to 64 in 32 bits: the 72-byte record looked complete.
        {"matrix array whose size wraps in 32 bits", 32, 0x04000001, 64, false,
         "RenderingCommandBuffer: command 32 in hostile holds 4294967360 bytes of values, more than the 64 bytes left in the stream"},
        {"matrix array that fits exactly", 32, 1, 64, true, nullptr},
        // 12 + 0xFFFFFFF8 wraps to 4 in 32 bits.
        {"compute values whose size wraps in 32 bits", 6, int32_t(0xFFFFFFF8u), 4, false,
         "RenderingCommandBuffer: command 6 in hostile holds 4294967288 bytes of values, more than the 4 bytes left in the stream"},
    };
    const int name = PropertyNameToID("_HostileArray");
    for (const Case& c : cases)
    {
        // All cases share one property name. Without this, the array accepted in the first case
        // would still be found in the second, where none may be stored.
        context.sheet.Clear(false);
        std::vector<uint8_t> record;
        // Appends four bytes. It keeps an offset rather than a pointer, because resize may move
        // the storage, and takes data() again afterwards.
        auto put = [&record](int32_t v) {
            const size_t at = record.size();
            record.resize(at + 4);
            std::memcpy(record.data() + at, &v, 4);
        };
        // Command 6 has a 12-byte header of shader, name and count; the array commands have 8
        // bytes, name and count. The value bytes follow directly.
        if (c.id == 6)
        {
            put(0); // no shader
            put(name);
            put(c.count);
        }
        else
        {
            put(name);
            put(c.count);
        }
        for (uint32_t i = 0; i < c.present / 4; ++i)
            put(int32_t(0x3F800000)); // 1.0f
        RenderingCommandBuffer* buffer = NewSharedObject<RenderingCommandBuffer>(kMemTempAlloc);
        buffer->SetName("hostile");
        // Appended raw, since the typed recording methods would derive the count and the bytes
        // from the same input and keep them in step.
        buffer->AppendCommand(c.id, record.data(), uint32_t(record.size()));
        LogCapture log;
        Run(*buffer);
        if (c.error != nullptr)
            EXPECT_EQ(log.Count(LogExpectation().Type(kLogTypeError).Message(c.error)), 1u) << c.what;
        else
            EXPECT_EQ(log.Count(LogExpectation().Type(kLogTypeError)), 0u) << c.what;
        // Command 6 is left out because its values are meant for a compute shader, not the sheet;
        // for it the log is the only evidence.
        if (c.id != 6)
        {
            const int type = c.id == 30 ? ShaderPropertySheet::kFloat : c.id == 31 ? ShaderPropertySheet::kVector : ShaderPropertySheet::kMatrix;
            const int index = context.sheet.FindPropertyIndex(name, type);
            EXPECT_EQ(c.accepted, index >= 0) << c.what;
            if (index >= 0)
            {
                // The descriptor packs the array length and the value offset; the length must
                // equal the recorded count, and the first stored float must be the 1.0f written
                // above.
                EXPECT_EQ(ShaderPropertySheet::DescriptorArraySize(context.sheet.GetDescriptor(index)), c.count) << c.what;
                float first = 0.0f;
                std::memcpy(&first, context.sheet.GetValueAt(ShaderPropertySheet::DescriptorOffset(context.sheet.GetDescriptor(index))), 4);
                EXPECT_EQ(first, 1.0f) << c.what;
            }
        }
        buffer->Release();
    }
}

TEST_F(CommandBufferCommandsTest, TheSavedMultipleTargetsAndDepthAreActiveAgainAfterTheRun)
{
    RenderTexture* first = MakeTarget();
    RenderTexture* second = MakeTarget();
    RenderTexture* third = MakeTarget();
    RenderTexture* depth = MakeTarget(3);
    RenderTexture* single = MakeTarget();
    RenderSurfaceBase* colors[3] = {first->GetColorSurface(), second->GetColorSurface(), third->GetColorSurface()};
    // Made active before the run, so these three colours and the depth are what the run has to
    // save. Its own device call is not counted below, because Run clears the log first.
    ASSERT_TRUE(RenderTexture::SetActiveMRT(3, colors, depth->GetDepthSurface(), first, 0, 0, 0, 0));

    RenderingCommandBuffer* buffer = NewSharedObject<RenderingCommandBuffer>(kMemTempAlloc);
    TargetRef target;
    target.textureIndex = buffer->AddRenderTexture(single);
    buffer->SetRenderTarget(target);
    Run(*buffer);

    ASSERT_EQ(CountLines(device.log, "SetRenderTargetsImpl("), 2) << "the buffer's target, then the saved ones again";
    // The buffer bound a single colour, so a count of 3 shows that the whole set came back and not
    // just the first target.
    EXPECT_EQ(device.lastSetup.colorCount, 3);
    EXPECT_EQ(device.lastSetup.color[0], first->GetColorSurface());
    EXPECT_EQ(device.lastSetup.color[1], second->GetColorSurface());
    EXPECT_EQ(device.lastSetup.color[2], third->GetColorSurface());
    EXPECT_EQ(device.lastSetup.depth, depth->GetDepthSurface());
    EXPECT_EQ(RenderTexture::GetActive(1), second);
    buffer->Release();
    // Lets go of the restored targets before TearDown destroys their textures.
    RenderTexture::SetActive(nullptr);
}
