// Compute on the Metal device: the compute pipeline cache (plain kernels and the patch kernels
// of tessellated draws), compute programs from kernel blobs, their constant buffers and
// resources, and direct and indirect dispatches. Every dispatch ends its compute encoder.

#include "Runtime/GfxDevice/metal/ComputeMetal.h"

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramsMetal.h"
#include "Runtime/GfxDevice/metal/PipelineStateMetal.h"
#include "Runtime/GfxDevice/metal/VertexDeclarationMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <cstring>

namespace
{
// Step functions of a stage-input buffer layout.
enum
{
    // These are the values of Metal's MTLStepFunction and must not be renumbered.
    kComputeStepConstant = 0,
    kComputeStepThreadPositionInGridX = 5,
    kComputeStepThreadPositionInGridXIndexed = 7,
};

ComputeProgramMetal* ComputeProgramFromHandle(ComputeProgramHandle handle)
{
    // The handle is the record's address in another type, so a null handle gives a null program.
    return reinterpret_cast<ComputeProgramMetal*>(handle);
}

uint32_t ComputeReadLE32(const uint8_t* p)
{
    // Assembled byte by byte, so neither the alignment of p nor the host's byte order matters: the
    // bytes 0, 1, 0, 0 give 256.
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
} // namespace

std::shared_ptr<mtl::StageInputOutputDescriptor> BuildComputeStageInputDescriptor(const MetalComputePipelineKey& key)
{
    // Both are needed: the declaration says where a channel lies in its stream, the program which
    // attribute reads it. Callers get null when either is absent.
    if (key.vertexProgram == nullptr || key.vertexDeclaration == nullptr)
        return nullptr;
    auto d = mtl::StageInputOutputDescriptor::stageInputOutputDescriptor();
    const int base = key.stageInputBase;
    const GpuProgramMetal& program = *key.vertexProgram;
    const uint32_t mask = (uint32_t)program.vertexInputMask;
    bool used[4] = {};
    // Shifting the mask ends the loop as soon as no higher channel is read.
    for (int c = 0; c < kShaderChannelCount && (mask >> c) != 0; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        const ChannelInfo& ch = key.vertexDeclaration->channels.channels[c];
        const int attribute = program.channelMap[c];
        // A channel the program does not map, or one whose stream lies past the buffer table, has
        // no place in the descriptor.
        if (attribute < 0 || attribute >= mtl::kMaxBufferSlots || ch.stream >= 4 || base + ch.stream >= mtl::kMaxBufferSlots)
            continue;
        // Stream n is read from buffer slot base + n: with a base of 4, stream 2 comes from slot
        // 6.
        d->attributes[attribute] = {VertexFormatForChannel(ch), ch.offset, (uint32_t)(base + ch.stream)};
        used[ch.stream] = true;
    }
    for (int s = 0; s < 4; ++s)
    {
        const uint8_t stride = key.streamStrides[s];
        // A layout is written just for streams that an attribute above refers to; a stride of 255
        // also leaves the stream out.
        if (stride == 255 || !used[s])
            continue;
        mtl::VertexBufferLayoutDescriptor& layout = d->layouts[base + s];
        // Stride 0 means one value shared by all threads, expressed as a constant step with rate 0
        // and a nonzero stride of 16. A stride of 24 stays 24 with rate 1 and advances by the
        // thread's x position, looked up through the index buffer when indexSize is not 0.
        layout.stride = stride != 0 ? stride : 16u;
        layout.stepFunction = stride == 0 ? kComputeStepConstant : key.indexSize != 0 ? kComputeStepThreadPositionInGridXIndexed : kComputeStepThreadPositionInGridX;
        layout.stepRate = stride != 0 ? 1u : 0u;
    }
    if (key.indexSize != 0)
    {
        d->indexType = key.indexSize == 4 ? mtl::IndexTypeUInt32 : mtl::IndexTypeUInt16;
        // The index buffer takes the slot just below the vertex streams: slot 3 for a base of 4.
        d->indexBufferIndex = (uint32_t)std::max(base - 1, 0);
    }
    return d;
}

// ---- Pipelines ------------------------------------------------------------------------------------

std::shared_ptr<MTLComputePipelineState> GfxDeviceMetal::GetComputePipeline(const MetalComputePipelineKey& key)
{
    auto found = m_ComputePipelines.find(key);
    if (found != m_ComputePipelines.end())
        return found->second.state;
    MetalComputePipelineEntry entry;
    mtl::Device* gpu = GetMetalDeviceObject();
    // The key holds a bare pointer. The entry's shared reference keeps the function alive, so its
    // address cannot be reused by another function while the key is in the map.
    if (key.function != nullptr)
        entry.function = key.function->shared_from_this();
    if (gpu != nullptr && entry.function != nullptr)
    {
        mtl::ComputePipelineDescriptor desc;
        desc.computeFunction = entry.function;
        const GraphicsCaps::MetalCaps& caps = GetGraphicsCaps().metal;
        if (caps.objectLabels && !entry.function->label().empty())
            desc.label = entry.function->label();
        if (key.vertexProgram != nullptr)
            desc.stageInputDescriptor = BuildComputeStageInputDescriptor(key);
        std::string error;
        // Without stage-input descriptors the kernel is made from the function alone.
        entry.state = caps.stageInputDescriptors ? gpu->newComputePipelineStateWithDescriptor(desc, &error)
                                                 : gpu->newComputePipelineStateWithFunction(entry.function, &error);
        // Error text is reported even when a state was made; that state is still stored and
        // returned.
        if (entry.state == nullptr || !error.empty())
        {
            const std::string text = "Metal: Error creating compute pipeline state: " + (error.empty() ? std::string("(null)") : error) + "\n(null)\n";
            ErrorString(text.c_str());
        }
    }
    else
        ErrorString("Metal: Error creating compute pipeline state: no device or no kernel function");
    // Copied out before the entry is moved into the map. A failed creation is stored too, so
    // asking again with the same key returns null without another attempt or message.
    std::shared_ptr<MTLComputePipelineState> state = entry.state;
    m_ComputePipelines.emplace(key, std::move(entry));
    return state;
}

// ---- Programs ---------------------------------------------------------------------------------------

ComputeProgramHandle GfxDeviceMetal::CreateComputeProgram(GfxBytes code, const char* name)
{
    if (!GetGraphicsCaps().hasComputeShader)
        return nullptr;
    const auto* blob = static_cast<const uint8_t*>(code.data);
    // The blob is Metal source followed by a trailer with the threadgroup size; a blob shorter
    // than the trailer has no valid split.
    if (blob == nullptr || code.size < kMetalComputeBlobTrailerSize)
    {
        ErrorStringFormat("Metal: compute program blob of %zu bytes is too short for its threadgroup size", blob == nullptr ? (size_t)0 : code.size);
        return nullptr;
    }
    const size_t sourceSize = code.size - kMetalComputeBlobTrailerSize;
    std::shared_ptr<mtl::Library> library = CompileMetalLibrary(reinterpret_cast<const char*>(blob), sourceSize, kMetalNoAttachmentRemap);
    if (library == nullptr)
    {
        ErrorString("Metal: Failed to create compute library");
        return nullptr;
    }
    std::shared_ptr<mtl::Function> function = library->newFunctionWithName(kMetalComputeEntryPoint);
    if (function == nullptr)
    {
        ErrorString("Metal: Failed to get shader entry point");
        return nullptr;
    }
    // The label must be set before the pipeline is requested, since GetComputePipeline copies it
    // from the function to the pipeline.
    if (name != nullptr && GetGraphicsCaps().metal.objectLabels)
        function->setLabel(name);
    MetalComputePipelineKey key;
    // The local reference to the function ends with this method; the cache entry takes its own.
    key.function = function.get();
    std::shared_ptr<MTLComputePipelineState> state = GetComputePipeline(key);
    // The program record is allocated after this test, so a failure leaves nothing to free here.
    if (state == nullptr)
        return nullptr;
    auto* program = new ComputeProgramMetal();
    program->pipelineState = std::move(state);
    const uint8_t* trailer = blob + sourceSize;
    // Three little-endian 32-bit numbers at trailer bytes 0, 4 and 8 give the group's width,
    // height and depth.
    for (int i = 0; i < 3; ++i)
        program->threadGroupSize[i] = ComputeReadLE32(trailer + 4 * i);
    // Widened to 64 bits before multiplying. A 64 x 64 x 1 group has 4096 threads; on a device
    // with a maximum of 1024 this prints a message, but the program is still returned.
    const uint64_t total = (uint64_t)program->threadGroupSize[0] * program->threadGroupSize[1] * program->threadGroupSize[2];
    const uint32_t maximum = program->pipelineState->maxTotalThreadsPerThreadgroup();
    if (total > maximum)
        PrintfConsole("Metal: Compute shader (%s) has %llu threads in a threadgroup which is more than the supported max of %u in this device\n",
                      name != nullptr ? name : "(null)", (unsigned long long)total, maximum);
    return reinterpret_cast<ComputeProgramHandle>(program);
}

void GfxDeviceMetal::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    ComputeProgramMetal* program = ComputeProgramFromHandle(handle);
    if (program == nullptr)
        return;
    // Erasing an entry releases its state and the function its key named.
    for (auto it = m_ComputePipelines.begin(); it != m_ComputePipelines.end();)
        it = it->second.state != nullptr && it->second.state == program->pipelineState ? m_ComputePipelines.erase(it) : std::next(it);
    // The remembered pipeline is a shared reference and would keep the state alive; the current
    // program is a plain pointer and would dangle after the delete.
    if (m_LastComputePipeline == program->pipelineState)
        m_LastComputePipeline.reset();
    if (m_CurrentComputeProgram == program)
        m_CurrentComputeProgram = nullptr;
    delete program;
    // The handle is taken by reference, so the caller's copy becomes null and a second call
    // returns at the test above.
    handle = nullptr;
}

// ---- Binding ------------------------------------------------------------------------------------------

void GfxDeviceMetalBase::SetComputeProgram(ComputeProgramHandle handle)
{
    // A null handle changes nothing: the encoder and the current program stay as they are.
    if (handle == nullptr)
        return;
    // The render pass and any earlier compute encoder must be closed before a new encoder can open
    // on the command buffer.
    EndRenderPass(true);
    m_Context.EndComputeEncoder();
    m_Context.AcquireCommandBuffer();
    m_Context.OpenComputeEncoder();
    // The previous encoder's bindings and the current program are void now.
    InvalidateState();
    // Stored after InvalidateState, which voids the current program; the other order would lose
    // the new one. The pipeline itself is set later, by BindComputePipeline.
    m_CurrentComputeProgram = handle;
    m_LastComputePipeline.reset();
}

bool GfxDeviceMetal::BindComputePipeline()
{
    auto* program = static_cast<ComputeProgramMetal*>(m_CurrentComputeProgram);
    if (program == nullptr)
        return false;
    if (!m_Context.frameCommandBuffer)
        m_Context.AcquireCommandBuffer();
    // Setting the pipeline is skipped while the encoder already has it. This holds because the
    // remembered pipeline is reset whenever an encoder is opened or ended for compute here.
    if (program->pipelineState != m_LastComputePipeline)
    {
        m_LastComputePipeline = program->pipelineState;
        if (mtl::ComputeCommandEncoder* encoder = m_Context.GetComputeEncoder())
            encoder->setComputePipelineState(program->pipelineState);
    }
    return true;
}

void GfxDeviceMetal::UpdateComputeConstantBuffers(std::span<const GfxConstantBufferUpdate> buffers, uint32_t, GfxBytes data)
{
    const auto* bytes = static_cast<const uint8_t*>(data.data);
    // The updates are ranges of one shared data block. A range that fails a test is skipped and
    // the others are still bound.
    for (const GfxConstantBufferUpdate& cb : buffers)
    {
        const int bindPoint = (int32_t)cb.bindPoint;
        if (bindPoint < 0)
            continue;
        // Summed in 64 bits so that a large offset cannot wrap around. A range of 64 bytes at
        // offset 256 ends at 320 and is refused for a block of 300 bytes.
        if (bytes == nullptr || (uint64_t)cb.offset + cb.size > data.size)
        {
            ErrorStringFormat("Metal: compute constant buffer of %u bytes at offset %u lies outside the %zu bytes given", cb.size, cb.offset, data.size);
            continue;
        }
        if (bindPoint >= kMetalBufferSlots)
        {
            ErrorStringFormat("Metal: compute constant buffer bind point %d is past the last buffer slot %d", bindPoint, kMetalBufferSlots - 1);
            continue;
        }
        // Staged in the frame's scratch memory: no Metal buffer per program.
        MetalBufferSlice slice;
        // At least one byte is requested, so an empty constant buffer still gets a slice to bind.
        void* p = ScratchBuffer(0).Allocate(std::max<uint32_t>(cb.size, 1), &slice, 16);
        if (p == nullptr)
            continue;
        if (cb.size != 0)
            std::memcpy(p, bytes + cb.offset, cb.size);
        SetBuffer(kMetalStageCompute, bindPoint, slice.buffer, slice.offset, false);
    }
}

void GfxDeviceMetal::BindComputeBuffer(ComputeBufferID id, int index, bool writable)
{
    BufferMetal* buffer = FindComputeBuffer(id);
    // An unknown ID or a buffer without storage is skipped silently, and the slot keeps its
    // earlier binding.
    if (buffer == nullptr || !buffer->slice.buffer)
        return;
    if (index < 0 || index >= kMetalBufferSlots)
    {
        ErrorStringFormat("Metal: compute buffer %u bind index %d is past the last buffer slot %d", id, index, kMetalBufferSlots - 1);
        return;
    }
    // Marks the slice as used in this frame, so a later CPU write takes a new slice instead of
    // changing the bytes this dispatch reads.
    buffer->slice.frame = GetMetalFrameNumbers().frameCounter.load(std::memory_order_acquire);
    // The offset is the start of the slice, so a kernel sees the 4-byte counter header before the
    // data.
    SetBuffer(kMetalStageCompute, index, buffer->slice.buffer, buffer->slice.offset, false);
    if (writable)
    {
        buffer->writtenByGpu = true;
        // SetComputeBufferData and GetComputeBufferData wait for this command buffer before they
        // access the contents.
        buffer->pendingGpuWriter = m_Context.frameCommandBuffer;
    }
    // Done for read bindings as well: a buffer with a counter is treated as having its counter
    // changed by the GPU whenever it is bound.
    if (buffer->hasCounter)
    {
        buffer->writtenByGpu = true;
        buffer->pendingCounterWriter = m_Context.frameCommandBuffer;
    }
}

void GfxDeviceMetal::UpdateComputeResources(std::span<const GfxComputeTextureBinding> textures, std::span<const GfxComputeBufferBinding> buffers,
                                            std::span<const GfxComputeSamplerBinding> samplers, std::span<const GfxComputeTextureBinding> randomWriteTextures)
{
    ComputeResources r;
    r.textures.reserve(textures.size());
    // Textures and samplers are paired by position. With three textures and two samplers the third
    // texture gets sampler index -1; samplers beyond the last texture are ignored.
    for (size_t i = 0; i < textures.size(); ++i)
        r.textures.push_back({textures[i].texture, textures[i].bindPoint, i < samplers.size() ? samplers[i].bindPoint : -1});
    r.buffers.reserve(buffers.size());
    for (const GfxComputeBufferBinding& b : buffers)
        r.buffers.push_back({b.buffer, b.bindPoint});
    r.randomWrites.reserve(randomWriteTextures.size());
    for (const GfxComputeTextureBinding& w : randomWriteTextures)
    {
        // The entry's id names a texture when bit 31 of its bind point is set, else a buffer.
        const uint32_t bind = (uint32_t)w.bindPoint;
        // A bind point of 0x80000002 is a texture for slot 2, while 3 is a buffer for slot 3. The
        // bit is left in the stored index, where the overload below tests it again.
        if (bind & kComputeRandomWriteTextureBit)
            r.randomWrites.push_back({0, w.texture, bind});
        else
            r.randomWrites.push_back({(ComputeBufferID)w.texture, 0, bind});
    }
    UpdateComputeResources(r);
}

void GfxDeviceMetal::UpdateComputeResources(const ComputeResources& resources)
{
    // The pipeline comes first; without a current program nothing is bound.
    if (!BindComputePipeline())
        return;
    MetalTextureBindings& tb = TextureBindings();
    // Clears the textures of the previous dispatch, so a slot that is not named again does not
    // keep an old one.
    tb.ResetStage(kMetalStageCompute);
    for (const ComputeResources::Texture& t : resources.textures)
        if (t.id != 0)
            tb.SetTexture(kMetalStageCompute, t.bindIndex, t.samplerIndex, t.id);
    for (const ComputeResources::RandomWrite& w : resources.randomWrites)
        if (w.bindIndex & kComputeRandomWriteTextureBit)
            tb.SetTexture(kMetalStageCompute, (int)(w.bindIndex & ~kComputeRandomWriteTextureBit), -1, w.texture);
    if (mtl::ComputeCommandEncoder* encoder = m_Context.GetComputeEncoder())
        tb.ApplyComputeBindings(encoder, kMetalStageCompute);
    // Read buffers go before written ones, so when both name the same slot the written buffer is
    // the one that remains.
    for (const ComputeResources::Buffer& b : resources.buffers)
        BindComputeBuffer(b.id, b.bindIndex, false);
    for (const ComputeResources::RandomWrite& w : resources.randomWrites)
        if ((w.bindIndex & kComputeRandomWriteTextureBit) == 0)
            BindComputeBuffer(w.buffer, (int)w.bindIndex, true);
    // Comes last, after the loops above have recorded their buffers.
    ApplyBuffers(true, kMetalStageCompute, kMetalStageCompute);
}

// ---- Dispatch -------------------------------------------------------------------------------------------

void GfxDeviceMetal::DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z)
{
    ComputeProgramMetal* program = ComputeProgramFromHandle(handle);
    if (program == nullptr)
        return;
    // The handle supplies just the threadgroup size; the pipeline is the one already set on the
    // encoder, so SetComputeProgram and UpdateComputeResources have to run first. The arguments x,
    // y and z count groups, not threads: 4 x 4 x 1 groups of 8 x 8 x 1 run 1024 threads.
    if (mtl::ComputeCommandEncoder* encoder = m_Context.GetComputeEncoder())
        encoder->dispatchThreadgroups(mtl::Size{x, y, z}, mtl::Size{program->threadGroupSize[0], program->threadGroupSize[1], program->threadGroupSize[2]});
    EndComputeDispatch();
}

void GfxDeviceMetal::EndComputeDispatch()
{
    // The current program is kept, so the next UpdateComputeResources can set its pipeline on a
    // new encoder without another SetComputeProgram.
    m_Context.EndComputeEncoder();
    // The pipeline went with the encoder: the next encoder needs it set again.
    m_LastComputePipeline.reset();
}

void GfxDeviceMetal::DispatchComputeProgramIndirect(ComputeProgramHandle handle, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    ComputeProgramMetal* program = ComputeProgramFromHandle(handle);
    if (program == nullptr)
        return;
    BufferMetal* buffer = FindComputeBuffer(arguments);
    const mtl::Size threads{program->threadGroupSize[0], program->threadGroupSize[1], program->threadGroupSize[2]};
    if (buffer != nullptr && buffer->slice.buffer)
    {
        // The three group counts must lie in the buffer's own data (its slice may share a chunk).
        const uint64_t start = buffer->counterHeaderSize + argumentsOffset;
        // Three 32-bit counts take 12 bytes. In a 16-byte buffer offset 4 just fits, while offset
        // 8 would need 20 bytes and is refused.
        if ((uint64_t)argumentsOffset + 12 > buffer->desc.size || start + 12 > buffer->slice.size)
            ErrorStringFormat("Metal: indirect dispatch arguments at offset %u do not fit compute buffer %u of %u bytes", argumentsOffset, arguments,
                              buffer->desc.size);
        else
        {
            // Keeps a later CPU write from replacing the arguments in place before the GPU has
            // read them.
            buffer->slice.frame = GetMetalFrameNumbers().frameCounter.load(std::memory_order_acquire);
            mtl::ComputeCommandEncoder* encoder = m_Context.GetComputeEncoder();
            // Without indirect support the counts are read on the CPU and passed as a direct
            // dispatch, which needs storage the CPU can address.
            if (encoder != nullptr && GetGraphicsCaps().hasIndirectDraw)
                encoder->dispatchThreadgroupsWithIndirectBuffer(buffer->slice.buffer, buffer->slice.offset + start, threads);
            else if (encoder != nullptr && buffer->slice.contents != nullptr)
            {
                // The counts as the CPU sees them now; GPU writes in flight are not waited for.
                const uint8_t* p = buffer->slice.contents + buffer->slice.offset + start;
                encoder->dispatchThreadgroups(mtl::Size{ComputeReadLE32(p), ComputeReadLE32(p + 4), ComputeReadLE32(p + 8)}, threads);
            }
        }
    }
    // Also reached when the buffer is unknown or the range is refused: nothing is dispatched then,
    // but the encoder is closed all the same.
    EndComputeDispatch();
}
