// Compute on the Metal device: programs from kernel blobs (threadgroup trailer, bad blobs), the
// compute pipeline cache with the patch kernels' stage input, resource binding, direct and
// indirect dispatch as the layer records them, and the GPU writes a later read waits for. The
// device, the configured GPU and the caps are process-wide, hence an executable of its own.

#include "Runtime/GfxDevice/metal/ComputeMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramsMetal.h"
#include "Runtime/GfxDevice/metal/PipelineStateMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestDevice.h"
#include "Runtime/GfxDevice/metal/VertexDeclarationMetal.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The fixture's programs need an entry point named computeMain; the bad-blob test shows that a
// library without it gives no program. Tests that need a second, distinct function write their own
// source, because the compute pipeline cache is keyed by function.
const char* const kComputeTestKernel = "kernel void computeMain(device uint* data [[buffer(0)]], uint id [[thread_position_in_grid]]) { data[id] = id; }";

// Starts at frame 1 with completed frame 0, so whatever the GPU uses in frame 1 counts as still in
// use. Tests compare a slice's frame with this counter to see that a dispatch marked the buffer.
struct MetalComputeFixture : MetalTestDevice
{
    // The default configuration reports indirect dispatch as supported, and F5 does not. The
    // indirect test passes both to reach the two ways of dispatching.
    explicit MetalComputeFixture(const mtl::FakeDeviceConfig& config = mtl::FakeDeviceConfig::F4F7()) : MetalTestDevice(config)
    {
        GetMetalFrameNumbers().frameCounter = 1;
        GetMetalFrameNumbers().completedFrame = 0;
    }
    // Returns null when the device refuses the blob, so callers assert before use. The blob is a
    // local vector that dies on return: nothing the program keeps may point into it. Each program
    // made here is handed back through Destroy or DestroyComputeProgram.
    ComputeProgramMetal* Create(const std::string& source, uint32_t x, uint32_t y, uint32_t z, const char* name = nullptr)
    {
        std::vector<uint8_t> blob = ComputeBlob(source, x, y, z);
        return reinterpret_cast<ComputeProgramMetal*>(device->CreateComputeProgram(GfxBytes(blob.data(), blob.size()), name));
    }
    // Appends the threadgroup size to the source as three 32-bit values, lowest byte first, with
    // no terminator between text and trailer. A size of 8, 4, 2 ends the blob with 08 00 00 00, 04
    // 00 00 00, 02 00 00 00: 12 bytes that the loader has to cut off before compiling.
    static std::vector<uint8_t> ComputeBlob(const std::string& source, uint32_t x, uint32_t y, uint32_t z)
    {
        std::vector<uint8_t> blob(source.begin(), source.end());
        for (uint32_t v : {x, y, z})
            for (int i = 0; i < 4; ++i)
                blob.push_back((uint8_t)(v >> (8 * i)));
        return blob;
    }
    // Creates the buffer and gives it storage at once, since a buffer has no slice to bind before
    // InitializeBuffer. Size counts only the data; the device adds a 4-byte counter in front for
    // compute targets. Target 0x10 additionally makes a dispatch count as writing that counter.
    // The caller deletes the buffer.
    BufferMetal* ComputeBuffer(ComputeBufferID id, uint32_t size, uint32_t target = 0x04)
    {
        GfxBufferDesc d = {};
        d.size = size;
        d.target = target;
        d.computeBufferID = id;
        GfxBuffer* b = device->CreateBuffer(d);
        device->InitializeBuffer(b, nullptr, 0);
        return static_cast<BufferMetal*>(b);
    }
    // Index of the first log line at or after from containing text (-1: none).
    int Find(const std::string& text, int from = 0) const
    {
        // Works on a copy of the log, so the indices stay valid while more lines are added. A
        // negative start is clamped to 0: passing on the -1 of a failed search would quietly
        // search from the beginning, which is why tests assert one index before using it as the
        // next start.
        const std::vector<std::string> lines = gpu->Log().Lines();
        for (int i = std::max(from, 0); i < (int)lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos)
                return i;
        return -1;
    }
    // The count is also the index of the next line to be logged. Taken before an action and passed
    // to Find, it limits the search to what that action recorded.
    int LineCount() const { return (int)gpu->Log().Lines().size(); }
    // The device takes the handle by reference and nulls it, but only the local copy here. The
    // caller's own pointer keeps its old value and must not be used afterwards.
    void Destroy(ComputeProgramMetal* program)
    {
        ComputeProgramHandle handle = reinterpret_cast<ComputeProgramHandle>(program);
        device->DestroyComputeProgram(handle);
        EXPECT_EQ(handle, nullptr);
    }
};

// Gives a temporary, which suits calls that only read the handle. DestroyComputeProgram needs a
// named variable, since it writes null back.
ComputeProgramHandle ComputeHandle(ComputeProgramMetal* program)
{
    return reinterpret_cast<ComputeProgramHandle>(program);
}
} // namespace

TEST(MetalComputePrograms, BlobGivesAProgramWithItsThreadgroupAndOneCachedPipeline)
{
    MetalComputeFixture f;
    ASSERT_TRUE(GetGraphicsCaps().hasComputeShader);
    ASSERT_TRUE(GetGraphicsCaps().metal.objectLabels);
    ComputeProgramMetal* program = f.Create(kComputeTestKernel, 8, 4, 2, "Scan");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->threadGroupSize[0], 8u);
    EXPECT_EQ(program->threadGroupSize[1], 4u);
    EXPECT_EQ(program->threadGroupSize[2], 2u);
    ASSERT_NE(program->pipelineState, nullptr);
    // A reference into the pipeline state, as is the key below into the cache's map. Both are used
    // only before the program is destroyed, which removes the cache entry.
    const mtl::ComputePipelineDescriptor& desc = program->pipelineState->descriptor;
    ASSERT_NE(desc.computeFunction, nullptr);
    EXPECT_EQ(desc.computeFunction->name, "computeMain");
    EXPECT_EQ(desc.computeFunction->label(), "Scan") << "the name labels the kernel";
    EXPECT_EQ(desc.label, "Scan") << "the kernel's label goes to the pipeline";
    EXPECT_EQ(desc.stageInputDescriptor, nullptr) << "a plain kernel has no stage input";
    // The source is compiled without the 12 trailer bytes (a trailing NUL would not scan).
    EXPECT_EQ(f.gpu->Log().Matching("newComputePipelineState").size(), 1u);

    // The cache key holds only the function; asking again makes nothing new.
    ASSERT_EQ(f.device->ComputePipelines().size(), 1u);
    const MetalComputePipelineKey& key = f.device->ComputePipelines().begin()->first;
    // The key identifies the function by raw address and does not keep it alive. Entries therefore
    // have to leave the cache along with their program, or a later function at the same address
    // could find a stale pipeline.
    EXPECT_EQ(key.function, desc.computeFunction.get());
    EXPECT_EQ(key.vertexProgram, nullptr);
    EXPECT_EQ(key.vertexDeclaration, nullptr);
    EXPECT_EQ(f.device->GetComputePipeline(key), program->pipelineState);
    EXPECT_EQ(f.gpu->Log().Matching("newComputePipelineState").size(), 1u);

    ComputeProgramHandle handle = ComputeHandle(program);
    f.device->DestroyComputeProgram(handle);
    EXPECT_EQ(handle, nullptr);
}

TEST(MetalComputePrograms, BadBlobsLogAndGiveNoProgram)
{
    // Each case stops at a later stage: 5 bytes cannot hold the 12-byte trailer, then the source
    // does not compile, then the library compiles but has no function of the expected name.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> blob;
        const char* error;
    };
    const std::string kernel = kComputeTestKernel;
    const std::vector<Case> cases = {
        {"shorter than the trailer", {1, 2, 3, 4, 5}, "too short for its threadgroup size"},
        {"compile failure", MetalComputeFixture::ComputeBlob("#error kernel does not build\n" + kernel, 1, 1, 1), "Metal: Failed to create compute library"},
        {"no computeMain", MetalComputeFixture::ComputeBlob("kernel void other(device uint* d [[buffer(0)]]) {}", 1, 1, 1), "Metal: Failed to get shader entry point"},
    };
    MetalComputeFixture f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A capture for each case, verified inside the loop, so one case's message cannot satisfy
        // another's expectation.
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains(c.error));
        EXPECT_EQ(f.device->CreateComputeProgram(GfxBytes(c.blob.data(), c.blob.size()), "Bad"), nullptr);
        log.Verify();
    }
    // These failures come before any pipeline is requested, so no entry remains. A function that
    // exists but cannot become a pipeline is different: its null result is cached, as the
    // failed-creation test shows.
    EXPECT_TRUE(f.device->ComputePipelines().empty());
    EXPECT_TRUE(f.gpu->Log().Matching("newComputePipelineState").empty());
}

TEST(MetalComputePrograms, OversizedThreadgroupIsReportedButTheProgramStays)
{
    MetalComputeFixture f;
    LogCapture log;
    // 16 x 16 x 4 gives 1024 threads, twice the maximum of 512. The program is still returned, so
    // the message is the only sign of the problem at creation.
    ComputeProgramMetal* program = f.Create(kComputeTestKernel, 16, 16, 4, "Wide");
    ASSERT_NE(program, nullptr);
    EXPECT_NE(log.ConsoleText().find("Metal: Compute shader (Wide) has 1024 threads in a threadgroup which is more than the supported max of 512"),
              std::string::npos)
        << log.ConsoleText();
    // 16 x 16 x 2 is exactly 512, the boundary: the limit itself is allowed. The same capture is
    // still open, so the search below covers this creation too.
    ComputeProgramMetal* fits = f.Create(kComputeTestKernel, 16, 16, 2, "Fits");
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(log.ConsoleText().find("(Fits)"), std::string::npos) << "512 threads is within the maximum";

    // Without compute support nothing is compiled and no program results.
    GetGraphicsCaps().hasComputeShader = false;
    const size_t libraries = f.gpu->Log().Matching("newLibraryWithSource").size();
    EXPECT_EQ(f.Create(kComputeTestKernel, 1, 1, 1), nullptr);
    EXPECT_EQ(f.gpu->Log().Matching("newLibraryWithSource").size(), libraries);
    // Both programs were made while compute was supported and are destroyed with the flag off.
    // Destruction must not depend on the flag, or programs would be left behind.
    for (ComputeProgramMetal* p : {program, fits})
    {
        f.Destroy(p);
    }
}

TEST(MetalComputePrograms, DestroyRemovesOnlyItsPipelineEntries)
{
    MetalComputeFixture f;
    ComputeProgramMetal* a = f.Create(kComputeTestKernel, 1, 1, 1);
    // A different source gives a different function and hence a second cache entry. That lets the
    // test tell removing one program's entries from emptying the whole cache.
    ComputeProgramMetal* b = f.Create("kernel void computeMain(device float* d [[buffer(1)]]) {}", 1, 1, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(f.device->ComputePipelines().size(), 2u);
    // These copies keep both pipeline states alive past the destruction of their programs, so the
    // remaining entry can be compared with them and the references counted.
    const std::shared_ptr<MTLComputePipelineState> aState = a->pipelineState;
    const std::shared_ptr<MTLComputePipelineState> bState = b->pipelineState;

    // Making the program current first puts its pointer into the device. Destroying it has to
    // clear that pointer, or later binding would go through a deleted program.
    f.device->SetComputeProgram(ComputeHandle(a));
    ComputeProgramHandle ha = ComputeHandle(a);
    f.device->DestroyComputeProgram(ha);
    EXPECT_EQ(ha, nullptr);
    EXPECT_EQ(f.device->CurrentComputeProgram(), nullptr) << "a destroyed program is no longer current";
    ASSERT_EQ(f.device->ComputePipelines().size(), 1u);
    for (const auto& entry : f.device->ComputePipelines())
    {
        EXPECT_NE(entry.second.state, aState);
        EXPECT_EQ(entry.second.state, bState);
    }
    // Before destruction the program and the cache entry held references as well. A count of 1
    // shows that both let go; a higher count would mean that something still holds the pipeline.
    EXPECT_EQ(aState.use_count(), 1) << "only this test still holds the destroyed program's pipeline";
    ComputeProgramHandle hb = ComputeHandle(b);
    f.device->DestroyComputeProgram(hb);
    EXPECT_TRUE(f.device->ComputePipelines().empty());
    // Destroying a null handle is allowed and must do nothing, even with an empty cache.
    ComputeProgramHandle none = nullptr;
    f.device->DestroyComputeProgram(none);
}

TEST(MetalComputePipelines, StageInputFollowsTheVertexProgramAndDeclaration)
{
    MetalComputeFixture f;
    std::shared_ptr<mtl::Library> library = CompileMetalLibrary(kComputeTestKernel, std::strlen(kComputeTestKernel), kMetalNoAttachmentRemap);
    ASSERT_NE(library, nullptr);
    std::shared_ptr<mtl::Function> kernel = library->newFunctionWithName("computeMain");
    ASSERT_NE(kernel, nullptr);

    // Position (channel 0) in stream 0, normal (1) in stream 1, colour (2) in stream 3 that the
    // program does not read, texcoord (3) in stream 2.
    VertexChannelsInfo channels = {};
    channels.channels[0] = {0, 0, 0, 3};
    channels.channels[1] = {1, 4, 0, 3};
    channels.channels[2] = {3, 0, 2, 4};
    channels.channels[3] = {2, 8, 0, 2};
    VertexDeclarationMetal declaration(channels);
    GpuProgramMetal program;
    // Bits 0, 1 and 3 are set, which makes 11; bit 2, the colour channel, is left out. The
    // declaration offers that channel all the same, so the test can see that the stage input
    // follows what the program reads and not all that the mesh has.
    program.vertexInputMask = (1 << 0) | (1 << 1) | (1 << 3);
    program.channelMap[0] = 0;
    // Channel 1 goes to attribute 5 and channel 3 to attribute 2. Neither matches its channel
    // number and their order is swapped, so code that used the channel as the attribute index
    // would fail the checks below.
    program.channelMap[1] = 5;
    program.channelMap[3] = 2;

    struct Case
    {
        uint32_t indexSize;
        uint16_t base;
        uint8_t strides[4];
    };
    // Stride 255 marks an absent stream and stride 0 a present one whose data does not advance.
    // The first case has no index buffer. The second lacks stream 2 although texcoord reads it.
    // The third gives stream 3 a stride of 20, yet it must get no layout because only the unread
    // colour uses it.
    const Case cases[] = {
        {0, 4, {24, 0, 8, 255}},
        {2, 6, {12, 16, 255, 255}},
        {4, 1, {32, 32, 0, 20}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.indexSize) + " base " + std::to_string(c.base));
        MetalComputePipelineKey key;
        key.function = kernel.get();
        key.vertexProgram = &program;
        key.vertexDeclaration = &declaration;
        key.indexSize = c.indexSize;
        // The first buffer slot of the vertex streams. With base 6, stream 2 lands in slot 8 and
        // the index buffer in slot 5. An indexed key therefore needs a base of at least 1, as in
        // the third case, where the index buffer takes slot 0.
        key.stageInputBase = c.base;
        std::memcpy(key.streamStrides, c.strides, 4);
        std::shared_ptr<MTLComputePipelineState> state = f.device->GetComputePipeline(key);
        ASSERT_NE(state, nullptr);
        ASSERT_NE(state->descriptor.stageInputDescriptor, nullptr);
        const mtl::StageInputOutputDescriptor& d = *state->descriptor.stageInputDescriptor;
        // Attributes at the program's indices, buffers at base + stream.
        const struct { int channel, attribute; } read[] = {{0, 0}, {1, 5}, {3, 2}};
        for (const auto& r : read)
        {
            const ChannelInfo& ch = channels.channels[r.channel];
            EXPECT_EQ(d.attributes[r.attribute].format, VertexFormatForChannel(ch)) << "channel " << r.channel;
            EXPECT_EQ(d.attributes[r.attribute].offset, ch.offset) << "channel " << r.channel;
            // Holds for an absent stream as well: in the second case texcoord still names slot 8,
            // although that slot has no layout.
            EXPECT_EQ(d.attributes[r.attribute].bufferIndex, (uint32_t)(c.base + ch.stream)) << "channel " << r.channel;
        }
        // Layouts only for present streams a read channel uses (stream 3 only feeds colour).
        const bool usedStream[4] = {true, true, true, false};
        for (int s = 0; s < 4; ++s)
        {
            const mtl::VertexBufferLayoutDescriptor& layout = d.layouts[c.base + s];
            if (!usedStream[s] || c.strides[s] == 255)
            {
                EXPECT_EQ(layout.stride, 0u) << "stream " << s << " gets no layout";
                continue;
            }
            const uint32_t stride = c.strides[s];
            // In the first case stream 0 has stride 24, step function 5 and rate 1, while stream
            // 1, with stride 0, becomes stride 16 with function and rate 0. In the third case the
            // index buffer changes stream 0's function to 7, and stream 2 is the one that does not
            // advance.
            EXPECT_EQ(layout.stride, stride == 0 ? 16u : stride) << "stream " << s;
            EXPECT_EQ(layout.stepFunction, stride == 0 ? 0u : c.indexSize != 0 ? 7u : 5u) << "stream " << s;
            EXPECT_EQ(layout.stepRate, stride == 0 ? 0u : 1u) << "stream " << s;
        }
        if (c.indexSize != 0)
        {
            EXPECT_EQ(d.indexType, c.indexSize == 4 ? (uint32_t)mtl::IndexTypeUInt32 : (uint32_t)mtl::IndexTypeUInt16);
            EXPECT_EQ(d.indexBufferIndex, (uint32_t)(c.base - 1)) << "the index buffer sits just below the stage input";
        }
    }
    // One function gave three pipelines: index size, base slot and strides are part of the key
    // because each changes the stage input. Leaving one out of the comparison would hand a draw
    // the pipeline of another layout.
    EXPECT_EQ(f.device->ComputePipelines().size(), 3u);

    // Without stage-input descriptors the pipeline comes from the function alone.
    GetGraphicsCaps().metal.stageInputDescriptors = false;
    MetalComputePipelineKey key;
    key.function = kernel.get();
    key.vertexProgram = &program;
    key.vertexDeclaration = &declaration;
    // Base 9 with every stream absent matches none of the three keys above. An equal key would
    // return a cached state that still has its descriptor, and the changed capability would go
    // untested.
    key.stageInputBase = 9;
    std::memset(key.streamStrides, 255, 4);
    std::shared_ptr<MTLComputePipelineState> plain = f.device->GetComputePipeline(key);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->descriptor.stageInputDescriptor, nullptr);
}

TEST(MetalComputePipelines, FailedCreationIsLoggedOnceAndCachedAsNull)
{
    MetalComputeFixture f;
    // A vertex function compiles and is found by name, so the failure comes only when the device
    // is asked for a compute pipeline. The library and function stay in local variables, because
    // the key holds just the raw pointer.
    const char* source = "vertex float4 notAKernel() { return 0; }";
    std::shared_ptr<mtl::Library> library = CompileMetalLibrary(source, std::strlen(source), kMetalNoAttachmentRemap);
    ASSERT_NE(library, nullptr);
    std::shared_ptr<mtl::Function> vertex = library->newFunctionWithName("notAKernel");
    ASSERT_NE(vertex, nullptr);
    MetalComputePipelineKey key;
    key.function = vertex.get();
    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("Metal: Error creating compute pipeline state: ").Times(1));
    EXPECT_EQ(f.device->GetComputePipeline(key), nullptr);
    // The second request has to find the null entry. Without it, each later use of the kernel
    // would compile and log the same error again.
    EXPECT_EQ(f.device->GetComputePipeline(key), nullptr);
    log.Verify();
    EXPECT_EQ(f.gpu->Log().Matching("newComputePipelineState").size(), 1u) << "a failed key is not tried again";
    EXPECT_EQ(f.device->ComputePipelines().size(), 1u);
}

TEST(MetalComputeDispatch, BindsConstantsTexturesBuffersAndRandomWritesThenDispatches)
{
    MetalComputeFixture f;
    ComputeProgramMetal* program = f.Create(kComputeTestKernel, 8, 4, 2);
    ASSERT_NE(program, nullptr);
    BufferMetal* input = f.ComputeBuffer(11, 64);
    BufferMetal* output = f.ComputeBuffer(12, 64);
    BufferMetal* counted = f.ComputeBuffer(13, 32, 0x10);
    std::shared_ptr<mtl::Texture> image = f.gpu->newTextureWithDescriptor(mtl::TextureDescriptor::Texture2D(mtl::PixelFormatRGBA8Unorm, 4, 4, false));
    std::shared_ptr<mtl::Texture> target = f.gpu->newTextureWithDescriptor(mtl::TextureDescriptor::Texture2D(mtl::PixelFormatRGBA8Unorm, 4, 4, false));
    RegisterTexture(501, image);
    RegisterTexture(502, target);

    // Taken before SetComputeProgram, because setting a program already opens the encoder and the
    // search below must find that line.
    const int start = f.LineCount();
    f.device->SetComputeProgram(ComputeHandle(program));
    EXPECT_EQ(f.device->CurrentComputeProgram(), program);

    // Two constant buffers from one block of data; the one with a negative bind point is unused.
    std::vector<uint8_t> data(48);
    // The values run from 1 to 236 without repeating, so a constant buffer copied from a wrong
    // offset cannot compare equal by chance.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (uint8_t)(i * 5 + 1);
    // Each entry gives size, offset in the shared data and bind point: bytes 0 to 15 go to slot 2
    // and bytes 24 to 47 to slot 5. Bytes 16 to 23 belong to the entry whose bind point is -1 as a
    // signed number; it is skipped without shifting the next one.
    const GfxConstantBufferUpdate cbs[3] = {{nullptr, 16, 0, 2, 0}, {nullptr, 8, 16, 0xFFFFFFFFu, 0}, {nullptr, 24, 24, 5, 0}};
    f.device->UpdateComputeConstantBuffers(std::span<const GfxConstantBufferUpdate>(cbs, 3), 0, GfxBytes(data.data(), data.size()));
    const struct { int slot; size_t offset, size; } staged[] = {{2, 0, 16}, {5, 24, 24}};
    for (const auto& s : staged)
    {
        const std::shared_ptr<mtl::Buffer>& b = f.device->BoundBuffer(kMetalStageCompute, s.slot);
        ASSERT_NE(b, nullptr) << "slot " << s.slot;
        // Compared at the bound offset and not at the buffer's start, since the copied constants
        // may lie anywhere in the bound buffer.
        EXPECT_EQ(std::memcmp(b->contents() + f.device->BoundOffset(kMetalStageCompute, s.slot), data.data() + s.offset, s.size), 0) << "slot " << s.slot;
    }

    const GfxComputeTextureBinding textures[] = {{501, 3, 0, 0}};
    const GfxComputeSamplerBinding samplers[] = {{0, 1}};
    // Buffer 13 is bound here as an ordinary input, yet its counter must later count as written by
    // the GPU. Id 99 was never created; its slot must stay empty without disturbing the other
    // bindings.
    const GfxComputeBufferBinding buffers[] = {{11, 0, -1, 0}, {13, 4, -1, 0}, {99, 6, -1, 0}};
    // The top bit of the bind index tells the two kinds apart: 3 binds buffer 12 at slot 3, while
    // 0x80000004 binds texture 502 at texture slot 4. Texture 501 also uses index 3, which does
    // not clash because textures and buffers have separate tables.
    const GfxComputeTextureBinding randomWrites[] = {{12, 3, 0, 0}, {502, (int32_t)0x80000004u, 0, 0}};
    f.device->UpdateComputeResources(textures, buffers, samplers, randomWrites);
    f.device->DispatchComputeProgram(ComputeHandle(program), 4, 2, 1);

    const std::string pipeline = program->pipelineState->Name();
    const int encoder = f.Find("computeCommandEncoder", start);
    ASSERT_GE(encoder, 0);
    const int setPipeline = f.Find("setComputePipelineState " + pipeline, encoder);
    const int dispatch = f.Find("dispatchThreadgroups 4x2x1 threads 8x4x2", encoder);
    // The search is case-sensitive: the capital C skips lines that create an encoder, and the
    // first match after the dispatch has to be the one that ends it.
    const int end = f.Find("ComputeCommandEncoder", dispatch + 1);
    ASSERT_GE(setPipeline, 0);
    ASSERT_GT(dispatch, setPipeline);
    ASSERT_GT(end, dispatch);
    EXPECT_NE(f.gpu->Log().Lines()[end].find("endEncoding"), std::string::npos) << "every dispatch ends its encoder";
    EXPECT_EQ(f.device->Context().computeEncoder, nullptr);

    // Textures at their indices (the random-write texture without a sampler), buffers at theirs.
    MetalTextureBindings& tb = f.device->TextureBindings();
    EXPECT_EQ(tb.BoundTexture(kMetalStageCompute, 3), image);
    EXPECT_EQ(tb.BoundTexture(kMetalStageCompute, 4), target);
    EXPECT_NE(tb.BoundSampler(kMetalStageCompute, 1), nullptr);
    for (int slot = 0; slot < kMetalSamplerSlots; ++slot)
        EXPECT_EQ(tb.BoundSampler(kMetalStageCompute, slot) != nullptr, slot == 1) << "sampler slot " << slot;
    EXPECT_EQ(f.device->BoundBuffer(kMetalStageCompute, 0), input->slice.buffer);
    EXPECT_EQ(f.device->BoundBuffer(kMetalStageCompute, 3), output->slice.buffer);
    EXPECT_EQ(f.device->BoundBuffer(kMetalStageCompute, 4), counted->slice.buffer);
    EXPECT_EQ(f.device->BoundOffset(kMetalStageCompute, 3), output->slice.offset);
    EXPECT_EQ(f.device->BoundBuffer(kMetalStageCompute, 6), nullptr) << "an unknown buffer id binds nothing";
    // All buffers reach the encoder in one range of six slots, 0 to 5. Slot 5 is the highest in
    // use, from the second constant buffer; slot 1 is a hole inside the range, and the unknown
    // buffer at slot 6 does not extend it.
    const int binds = f.Find("setBuffers range 0+6", encoder);
    EXPECT_GT(binds, setPipeline);
    EXPECT_LT(binds, dispatch);

    // What the GPU writes: the random-write buffer and the counted buffer's counter.
    const std::shared_ptr<mtl::CommandBuffer> frame = f.device->Context().frameCommandBuffer;
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(input->writtenByGpu);
    EXPECT_EQ(input->pendingGpuWriter, nullptr);
    EXPECT_TRUE(output->writtenByGpu);
    EXPECT_EQ(output->pendingGpuWriter, frame);
    EXPECT_TRUE(counted->writtenByGpu);
    // Counter and data have separate pending writers. This dispatch may change only the counter of
    // buffer 13, so its data has no writer to wait for.
    EXPECT_EQ(counted->pendingCounterWriter, frame);
    EXPECT_EQ(counted->pendingGpuWriter, nullptr);
    const int32_t frameNumber = GetMetalFrameNumbers().frameCounter.load();
    // Even a buffer that is only read gets the current frame on its slice. A CPU write then takes
    // a fresh slice instead of changing bytes the GPU has yet to read.
    EXPECT_EQ(input->slice.frame, frameNumber);

    // A later read of the written buffer waits until the GPU completed the command buffer.
    uint32_t readBack[4];
    f.device->GetComputeBufferData(12, readBack, sizeof(readBack), 0);
    EXPECT_EQ(frame->status(), (uint32_t)mtl::CommandBufferStatusCompleted);
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);

    for (BufferMetal* b : {input, output, counted})
        f.device->DeleteBuffer(b);
    RemoveTexture(501);
    RemoveTexture(502);
    f.Destroy(program);
}

TEST(MetalComputeDispatch, PipelineIsSetOncePerEncoderAndAgainAfterADispatch)
{
    MetalComputeFixture f;
    ComputeProgramMetal* program = f.Create(kComputeTestKernel, 2, 2, 1);
    ASSERT_NE(program, nullptr);
    BufferMetal* buffer = f.ComputeBuffer(21, 16);
    const GfxComputeBufferBinding buffers[] = {{21, 0, -1, 0}};
    // Includes the pipeline's name, so the counts below cover this program's pipeline only.
    const std::string setPipeline = "setComputePipelineState " + program->pipelineState->Name();

    f.device->SetComputeProgram(ComputeHandle(program));
    f.device->UpdateComputeResources({}, buffers, {}, {});
    f.device->UpdateComputeResources({}, buffers, {}, {});
    EXPECT_EQ(f.gpu->Log().Matching(setPipeline).size(), 1u) << "an unchanged pipeline is not set again on the same encoder";
    f.device->DispatchComputeProgram(ComputeHandle(program), 1, 1, 1);
    // The same program dispatched again without being set: the new encoder needs the pipeline.
    f.device->UpdateComputeResources({}, buffers, {}, {});
    // The first dispatch ended its encoder, and a new encoder starts with no pipeline. The record
    // of what was last set therefore has to be dropped with the encoder; comparing programs alone
    // would skip the call and leave this dispatch without a pipeline.
    f.device->DispatchComputeProgram(ComputeHandle(program), 3, 1, 1);
    EXPECT_EQ(f.gpu->Log().Matching(setPipeline).size(), 2u);
    EXPECT_EQ(f.gpu->Log().Matching("dispatchThreadgroups ").size(), 2u);
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0) << "no dispatch without a pipeline";

    // After the device state is invalidated there is no current program: nothing binds.
    f.device->InvalidateState();
    const int before = f.LineCount();
    f.device->UpdateComputeResources({}, buffers, {}, {});
    EXPECT_EQ(f.Find("setBuffer", before), -1);
    EXPECT_EQ(f.Find("computeCommandEncoder", before), -1);
    // Invalidating also empties the table of bound buffers: slot 0 held buffer 21 before.
    EXPECT_EQ(f.device->BoundBuffer(kMetalStageCompute, 0), nullptr);

    // A null program changes nothing.
    f.device->SetComputeProgram(nullptr);
    f.device->DispatchComputeProgram(nullptr, 1, 1, 1);
    // Still searched from the line count taken after InvalidateState, so the two real dispatches
    // earlier in the test do not match.
    EXPECT_EQ(f.Find("dispatchThreadgroups", before), -1);
    f.device->DeleteBuffer(buffer);
    f.Destroy(program);
}

TEST(MetalComputeDispatch, BindIndicesPastTheBufferTableAreRefused)
{
    MetalComputeFixture f;
    ComputeProgramMetal* program = f.Create(kComputeTestKernel, 1, 1, 1);
    ASSERT_NE(program, nullptr);
    BufferMetal* buffer = f.ComputeBuffer(31, 16);
    f.device->SetComputeProgram(ComputeHandle(program));
    LogCapture log;
    // The buffer slots run from 0 to 30. One message is for the resource at slot 31, the first one
    // past the table, the other for the constant buffer at slot 40: both binding paths make the
    // check themselves.
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("past the last buffer slot 30")).Times(2);
    const GfxComputeBufferBinding buffers[] = {{31, 31, -1, 0}};
    f.device->UpdateComputeResources({}, buffers, {}, {});
    uint8_t bytes[4] = {};
    const GfxConstantBufferUpdate cb = {nullptr, 4, 0, 40, 0};
    f.device->UpdateComputeConstantBuffers(std::span<const GfxConstantBufferUpdate>(&cb, 1), 0, GfxBytes(bytes, 4));
    log.Verify();
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0) << "nothing reached the encoder at a slot past 30";
    // The refused bindings leave the encoder usable. This dispatch also ends it, so no encoder is
    // open when the buffer and program are destroyed.
    f.device->DispatchComputeProgram(ComputeHandle(program), 1, 1, 1);
    f.device->DeleteBuffer(buffer);
    f.Destroy(program);
}

TEST(MetalComputeDispatch, IndirectDispatchOnTheGpuOrFromTheBuffersCurrentBytes)
{
    struct Case
    {
        const char* what;
        mtl::FakeDeviceConfig config;
        bool gpuIndirect;
    };
    const Case cases[] = {{"family 3 (indirect on the GPU)", mtl::FakeDeviceConfig::F4F7(), true},
                          {"family 1 v3 (no indirect)", mtl::FakeDeviceConfig::F5(), false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MetalComputeFixture f(c.config);
        ASSERT_EQ(GetGraphicsCaps().hasIndirectDraw, c.gpuIndirect);
        ComputeProgramMetal* program = f.Create(kComputeTestKernel, 4, 1, 1);
        ASSERT_NE(program, nullptr);
        BufferMetal* args = f.ComputeBuffer(41, 32);
        const uint32_t groups[3] = {7, 3, 2};
        // The three group counts take 12 bytes and start at byte 8 of the data, so an
        // implementation that ignored the argument offset would read zeros.
        f.device->SetComputeBufferData(41, GfxBytes(groups, sizeof(groups)), 8);

        f.device->SetComputeProgram(ComputeHandle(program));
        f.device->UpdateComputeResources({}, {}, {}, {});
        f.device->DispatchComputeProgramIndirect(ComputeHandle(program), 41, 8);
        if (c.gpuIndirect)
        {
            // The GPU needs an offset into the whole buffer: slice start, then the 4-byte counter
            // header, then the caller's 8. For a slice at 0 that is 12. The slice is read after
            // the upload, because writing data may have moved the buffer to another one.
            const std::string expected = "dispatchThreadgroupsWithIndirectBuffer " + args->slice.buffer->Name() + "@" +
                                         std::to_string(args->slice.offset + args->counterHeaderSize + 8) + " threads 4x1x1";
            EXPECT_EQ(f.gpu->Log().Matching(expected).size(), 1u) << expected;
        }
        else
            EXPECT_EQ(f.gpu->Log().Matching("dispatchThreadgroups 7x3x2 threads 4x1x1").size(), 1u);
        EXPECT_EQ(args->slice.frame, GetMetalFrameNumbers().frameCounter.load());
        EXPECT_EQ(f.device->Context().computeEncoder, nullptr);

        // Arguments past the buffer's data and unknown buffers dispatch nothing; the encoder ends.
        const size_t dispatches = f.gpu->Log().Matching("dispatchThreadgroups").size();
        {
            LogCapture log;
            log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("do not fit compute buffer 41"));
            // Opens a new encoder even with nothing to bind, since the previous dispatch ended the
            // last one. The null checks after each refused dispatch thus show that the refusal
            // itself closed an encoder.
            f.device->UpdateComputeResources({}, {}, {}, {});
            // 24 + 12 = 36 bytes, more than the 32 bytes of data; 20 would be the last offset that
            // fits. The counter header does not count as room for arguments.
            f.device->DispatchComputeProgramIndirect(ComputeHandle(program), 41, 24);
            log.Verify();
        }
        EXPECT_EQ(f.device->Context().computeEncoder, nullptr);
        f.device->UpdateComputeResources({}, {}, {}, {});
        f.device->DispatchComputeProgramIndirect(ComputeHandle(program), 77, 0);
        EXPECT_EQ(f.device->Context().computeEncoder, nullptr);
        // The bare name matches direct and indirect dispatches alike, so an unchanged count rules
        // out both.
        EXPECT_EQ(f.gpu->Log().Matching("dispatchThreadgroups").size(), dispatches);
        EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
        f.device->DeleteBuffer(args);
        f.Destroy(program);
    }
}

TEST(MetalComputeDispatch, GraphicsJobsDeviceSetsProgramsButMakesAndDispatchesNothing)
{
    MetalComputeFixture f;
    ComputeProgramMetal* program = f.Create(kComputeTestKernel, 2, 1, 1);
    ASSERT_NE(program, nullptr);
    // A second device next to the fixture's, with its own context and current program. Both write
    // to the same GPU log, which is why the checks below search only from the line count taken
    // here.
    GfxDeviceMetalBase jobs(kMemGfxDevice);
    const std::vector<uint8_t> blob = MetalComputeFixture::ComputeBlob(kComputeTestKernel, 1, 1, 1);
    const int before = f.LineCount();
    EXPECT_EQ(jobs.CreateComputeProgram(GfxBytes(blob.data(), blob.size()), "Jobs"), nullptr);
    EXPECT_EQ(f.Find("newLibraryWithSource", before), -1);

    // Setting a program opens its compute encoder as the rendering device does.
    jobs.SetComputeProgram(ComputeHandle(program));
    EXPECT_EQ(jobs.CurrentComputeProgram(), program);
    ASSERT_NE(jobs.Context().computeEncoder, nullptr);
    jobs.UpdateComputeResources({}, {}, {}, {});
    jobs.DispatchComputeProgram(ComputeHandle(program), 1, 1, 1);
    EXPECT_EQ(f.Find("setComputePipelineState", before), -1);
    EXPECT_EQ(f.Find("dispatchThreadgroups", before), -1);
    // The dispatch on this device did nothing, so it did not end the encoder either. It has to be
    // closed by hand before the commit, and the commit waits for completion so that no work is
    // pending when the program is destroyed.
    jobs.Context().EndComputeEncoder();
    jobs.Context().CommitCommandBuffer(kMetalCommitWaitCompleted);
    f.Destroy(program);
}
