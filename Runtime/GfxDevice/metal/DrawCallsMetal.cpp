// Geometry on the Metal device: draw ranges with their streams, procedural draws, and the buffer
// bindings applied right before a draw.

#include "Runtime/GfxDevice/metal/ComputeMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramsMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <cstring>

// Encodes geometry into the current Metal render encoder, from vertex streams, from vertex numbers
// alone, or from argument records in a buffer. The entry points share one order of work:
// PrepareDraw fills a pipeline key, streams and other buffers are recorded as bindings in the
// device, ApplyBuffers sends the changed slots to the encoder, and then the draw is issued. Stream
// draws pass through the stereo state and end in DrawBuffersInternal, which hands tessellated
// pipelines to DrawPatches. DrawBufferBatch reaches DrawBuffersInternal too, walking a list of
// items with running cursors. Slices used by a draw are stamped with the current frame number, and
// m_Stereo.AfterDrawCall closes a draw call.
uint32_t GfxDeviceMetalBase::PrimitiveTypeFor(int topology)
{
    // Indexed by topology. Entry 2, which PrimitiveCountFor counts in groups of four, has no Metal
    // primitive of its own and is drawn as triangles.
    static const uint32_t kTypes[6] = {mtl::PrimitiveTriangle, mtl::PrimitiveTriangleStrip, mtl::PrimitiveTriangle,
                                       mtl::PrimitiveLine,     mtl::PrimitiveLineStrip,     mtl::PrimitivePoint};
    // The range test keeps an unknown topology from reading past the table; it falls back to
    // triangles, while PrimitiveCountFor counts nothing for it.
    return topology >= 0 && topology < 6 ? kTypes[topology] : mtl::PrimitiveTriangle;
}

uint32_t GfxDeviceMetalBase::PrimitiveCountFor(int topology, uint32_t n)
{
    // Strips of fewer than two (lines) or three (triangles) elements make nothing.
    switch (topology)
    {
        // Integer division drops an unfinished triangle: 8 elements give 2.
        case 0: return n / 3;
        // The test guards the unsigned subtraction: with n = 1, n - 2 would wrap to about four
        // billion. Two elements correctly give 0.
        case 1: return n >= 2 ? n - 2 : 0;
        // Each whole group of four counts as two triangles. Dividing first matters: 10 elements
        // give 10 / 4 * 2 = 4, not 5.
        case 2: return n / 4 * 2;
        case 3: return n / 2;
        case 4: return n >= 1 ? n - 1 : 0;
        case 5: return n;
        default: return 0;
    }
}

// Sends the recorded bindings of the given stages to their encoders. Two dirty ranges are kept per
// stage, one since the last apply and one since the encoder began; sinceEncoder picks the second,
// for an encoder that has none of the earlier bindings. The call must follow the last binding
// change and precede the draw or dispatch that relies on it.
void GfxDeviceMetalBase::ApplyBuffers(bool sinceEncoder, int firstStage, int lastStage)
{
    // Stage numbers are clamped to 0..2, the extent of the per-stage arrays, so a wider request is
    // harmless.
    for (int s = std::max(firstStage, 0); s <= std::min(lastStage, 2); ++s)
    {
        MetalDirtyRange& buffers = m_BufferDirty[s];
        MetalDirtyRange& offsets = m_OffsetDirty[s];
        // A changed buffer is bound again even when its offset stayed.
        auto low = [sinceEncoder](const MetalDirtyRange& r) { return sinceEncoder ? r.lowSinceEncoder : r.lowSinceApply; };
        auto high = [sinceEncoder](const MetalDirtyRange& r) { return sinceEncoder ? r.highSinceEncoder : r.highSinceApply; };
        int lo = low(offsets), hi = high(offsets);
        const int blo = low(buffers), bhi = high(buffers);
        // Taken from the range since the last apply even when sinceEncoder is set, because it only
        // decides whether the offset shortcut below is possible.
        const bool newBuffers = buffers.lowSinceApply != -1;
        if (blo != -1)
        {
            // A low of -1 means nothing is dirty and would win a plain minimum, so it is handled
            // apart. The clean high is 0, so the maximum needs no such test. Offsets 4..4 and
            // buffers 2..3 merge to 2..4.
            lo = lo == -1 ? blo : std::min(lo, blo);
            hi = std::max(hi, bhi);
        }
        if (lo == -1)
            continue;
        const bool offsetSetters = GetGraphicsCaps().metal.bufferOffsetSetters;
        mtl::RenderCommandEncoder* render = m_Context.renderEncoder.get();
        mtl::ComputeCommandEncoder* compute = s == kMetalStageCompute ? m_Context.GetComputeEncoder() : nullptr;
        // Without an encoder the stage is left before its ranges are reset, so its changes stay
        // pending for a later apply.
        if ((s != kMetalStageCompute && render == nullptr) || (s == kMetalStageCompute && compute == nullptr))
            continue;
        // Metal can change only the offset of a slot that already has a buffer on this encoder.
        // That rules out a replay onto a new encoder and a slot whose buffer has just changed.
        if (lo == hi && !sinceEncoder && !newBuffers && offsetSetters)
        {
            const uint64_t o = m_BoundOffsets[s][lo];
            if (s == kMetalStageVertex)
                render->setVertexBufferOffset(o, lo);
            else if (s == kMetalStageFragment)
                render->setFragmentBufferOffset(o, lo);
            else
                compute->setBufferOffset(o, lo);
        }
        else if (lo == hi)
        {
            if (s == kMetalStageVertex)
                render->setVertexBuffer(m_BoundBuffers[s][lo], m_BoundOffsets[s][lo], lo);
            else if (s == kMetalStageFragment)
                render->setFragmentBuffer(m_BoundBuffers[s][lo], m_BoundOffsets[s][lo], lo);
            else
                compute->setBuffer(m_BoundBuffers[s][lo], m_BoundOffsets[s][lo], lo);
        }
        else
        {
            // One call covers the whole span, including clean slots inside it: dirty slots 2 and 5
            // give count 4, and slots 3 and 4 are bound again with the values they already have.
            // The arrays must therefore stay valid for every slot.
            const int count = hi - lo + 1;
            if (s == kMetalStageVertex)
                render->setVertexBuffers(&m_BoundBuffers[s][lo], &m_BoundOffsets[s][lo], lo, count);
            else if (s == kMetalStageFragment)
                render->setFragmentBuffers(&m_BoundBuffers[s][lo], &m_BoundOffsets[s][lo], lo, count);
            else
                compute->setBuffers(&m_BoundBuffers[s][lo], &m_BoundOffsets[s][lo], lo, count);
        }
        // Only the ranges since the last apply are emptied. Those since the encoder began are
        // kept, so that a later call with sinceEncoder can still replay them.
        buffers.lowSinceApply = offsets.lowSinceApply = -1;
        buffers.highSinceApply = offsets.highSinceApply = 0;
    }
}

namespace
{
// The pipeline key's stride bytes of up to four streams (255 unused); returns the count used.
int DrawStreamStrides(const VertexStreamSource* streams, int count, uint8_t (&strides)[4])
{
    // The parameter is a reference to an array, so sizeof gives the full 4 bytes and not the size
    // of a pointer.
    memset(strides, 255, sizeof(strides));
    const int n = std::min(count, 4);
    // Strides are capped at 254 because 255 marks an unused stream: a stride of 300 is stored as
    // 254 and still reads as used.
    for (int j = 0; j < n; ++j)
        strides[j] = (uint8_t)std::min<uint32_t>(streams[j].stride, 254);
    return n;
}
} // namespace

// Records the streams as vertex-stage buffers from the key's first vertex slot upward. Nothing
// reaches the encoder until ApplyBuffers runs.
void GfxDeviceMetalBase::BindVertexStreams(const metal::PipeKey& key, const VertexStreamSource* streams, int streamCount, uint32_t baseVertex)
{
    const int32_t frame = GetMetalFrameNumbers().frameCounter.load();
    for (int j = 0; j < streamCount; ++j)
    {
        auto* stream = static_cast<BufferMetal*>(streams[j].buffer);
        // The slot follows the stream's number, so a null stream leaves its slot alone and does
        // not shift the streams after it.
        const int slot = key.firstVertexBufferIndex + j;
        if (stream == nullptr || slot >= kMetalBufferSlots)
            continue;
        stream->slice.frame = frame;
        // The address is built from the slice's start, the counter header in front of the data,
        // the stream's own offset and the base vertex. With stream offset 16, base vertex 100 and
        // stride 32 the last two add 16 + 3200 = 3216 bytes. The cast makes the product 64 bits
        // wide, so large base vertices do not wrap.
        SetBoundBuffer(kMetalStageVertex, slot, stream->slice.buffer,
                       stream->slice.offset + stream->counterHeaderSize + streams[j].offset + (uint64_t)baseVertex * streams[j].stride);
    }
}

// Packs the call into StereoDrawArgs and lets the stereo state decide how it is drawn. The struct
// only points into the caller's spans, so it must not be kept beyond this call.
void GfxDeviceMetalBase::DrawBuffers(GfxBuffer* indexBuffer, int indexSize, std::span<const VertexStreamSource> streams, std::span<const DrawBuffersRange> ranges,
                                     VertexDeclaration* declaration)
{
    if (declaration == nullptr)
        return;
    StereoDrawArgs args = {};
    args.indexBuffer = indexBuffer;
    args.indexSize = indexSize;
    args.streams = streams.data();
    args.streamCount = (int)streams.size();
    args.ranges = ranges.data();
    args.rangeCount = (int)ranges.size();
    args.declaration = declaration;
    m_Stereo.DrawBuffers(args);
    m_Stereo.AfterDrawCall();
}

// Draws one set of arguments, with instance counts doubled when both eyes are to come out of the
// same draw. The pipeline is prepared once for the whole set of ranges.
void GfxDeviceMetalBase::DrawBuffersStereo(const StereoDrawArgs& args, bool drawBothEyes)
{
    if (args.declaration == nullptr)
        return;
    uint8_t strides[4];
    // At most four streams take part; the returned count, not args.streamCount, must be used for
    // binding, so that bindings and pipeline key agree.
    const int streamCount = DrawStreamStrides(args.streams, args.streamCount, strides);
    metal::PipeKey key;
    if (!PrepareDraw(args.declaration, strides, streamCount, true, key))
        return;
    // The eye mask is applied by the stereo state's step before the draw (inside PrepareDraw):
    // with one eye hidden, instanced stereo draws one eye's instances.
    const bool bothEyes = drawBothEyes && m_Stereo.GetDrawBothEyes();
    // The last argument is a shift: 1 doubles each range's instances for two eyes, 0 leaves them
    // as they are.
    DrawBuffersInternal(key, args.indexBuffer, args.indexSize, args.streams, streamCount, args.ranges, args.rangeCount, args.declaration, bothEyes ? 1 : 0);
}

// Encodes ranges for a pipeline that PrepareDraw has already set up; key must come from that call.
// A null index buffer selects the non-indexed draw. Callers handle the stereo state's
// AfterDrawCall themselves.
void GfxDeviceMetalBase::DrawBuffersInternal(const metal::PipeKey& key, GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount,
                                             const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, int instanceShift)
{
    // Must come before the checks below: patches need a compute step first, and DrawPatches makes
    // its own checks.
    if (key.tessellated)
    {
        DrawBuffersTessellated(key, indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, declaration, instanceShift);
        return;
    }
    mtl::RenderCommandEncoder* encoder = m_Context.renderEncoder.get();
    if (encoder == nullptr || rangeCount <= 0)
        return;
    const int32_t frame = GetMetalFrameNumbers().frameCounter.load();
    auto* index = static_cast<BufferMetal*>(indexBuffer);
    // Wider than the base vertex and started at -1, which equals no valid base vertex, so the
    // first range always binds the streams.
    int64_t previousBaseVertex = -1;
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        SetDrawCallInfo(range.baseInstance, range.instanceCount);
        // Base vertex is realised by offsetting the streams; equal base vertices bind once.
        if ((int64_t)range.baseVertex != previousBaseVertex)
        {
            previousBaseVertex = range.baseVertex;
            BindVertexStreams(key, streams, streamCount, range.baseVertex);
        }
        // Runs for every range, even when the streams stayed, because SetDrawCallInfo above has
        // just been given new instance values.
        ApplyBuffers(false, kMetalStageVertex, kMetalStageFragment);
        // A count of 0 is drawn as one instance. The value is widened before the shift: 3
        // instances with shift 1 become 6.
        const uint64_t instances = (uint64_t)std::max<uint32_t>(range.instanceCount, 1) << instanceShift;
        const uint32_t type = PrimitiveTypeFor(range.topology);
        uint32_t elements;
        if (index != nullptr)
        {
            index->slice.frame = frame;
            // firstIndexByte is already in bytes and is added as it stands. An indexSize other
            // than 4 is read as 16-bit indices.
            encoder->drawIndexedPrimitives(type, range.indexCount, indexSize == 4 ? mtl::IndexTypeUInt32 : mtl::IndexTypeUInt16, index->slice.buffer,
                                           index->slice.offset + range.firstIndexByte, instances);
            elements = range.indexCount;
        }
        else
        {
            // firstVertex adds to the base vertex already contained in the stream offsets: base
            // vertex 100 and firstVertex 4 fetch element 104 first.
            encoder->drawPrimitives(type, range.firstVertex, range.vertexCount, instances);
            elements = range.vertexCount;
        }
        // Draw calls are counted per range, but a batch only once per call: three ranges add 3
        // draw calls and 1 batch.
        m_Stats.drawCalls++;
        m_Stats.primitives += instances * PrimitiveCountFor(range.topology, elements);
        m_Stats.vertices += instances * range.vertexCount;
        if (r == 0)
            m_Stats.batches++;
    }
}

// Draws without vertex streams; the null declaration and zero streams tell PrepareDraw so. Stereo
// mode 2 covers both eyes by doubling the instances, while mode 1 encodes the draw twice with an
// eye switch in between.
void GfxDeviceMetalBase::DrawProcedural(int topology, int vertexCount, int instanceCount)
{
    metal::PipeKey key;
    // The encoder is looked at only after PrepareDraw has succeeded, so the test sees the one that
    // exists once preparation is over.
    if (!PrepareDraw(nullptr, nullptr, 0, true, key) || m_Context.renderEncoder == nullptr)
        return;
    ApplyBuffers(false, kMetalStageVertex, kMetalStageFragment);
    const int mode = GetSinglePassStereo();
    const uint64_t instances = (uint64_t)std::max(instanceCount, 1) * (mode == 2 ? 2 : 1);
    const uint32_t type = PrimitiveTypeFor(topology);
    // A negative vertex count is drawn as 0; cast directly to unsigned it would become a huge
    // count.
    m_Context.renderEncoder->drawPrimitives(type, 0, (uint32_t)std::max(vertexCount, 0), instances);
    if (mode == 1)
    {
        // One draw per eye.
        m_Stereo.SwitchEye();
        // Applied again so that bindings changed by the eye switch reach the second draw; without
        // a change it sends nothing.
        ApplyBuffers(false, kMetalStageVertex, kMetalStageFragment);
        m_Context.renderEncoder->drawPrimitives(type, 0, (uint32_t)std::max(vertexCount, 0), instances);
    }
    m_Stereo.AfterDrawCall();
    m_Stats.drawCalls++;
    m_Stats.primitives += instances * PrimitiveCountFor(topology, (uint32_t)std::max(vertexCount, 0));
    m_Stats.vertices += instances * (uint32_t)std::max(vertexCount, 0);
    m_Stats.batches++;
}

// The indexed form of DrawProcedural, with the same handling of stereo modes. The index width is
// not passed in but taken from the buffer's own stride, where 4 means 32-bit and other values mean
// 16-bit.
void GfxDeviceMetalBase::DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int startIndex)
{
    auto* index = static_cast<BufferMetal*>(indexBuffer);
    if (index == nullptr)
        return;
    metal::PipeKey key;
    if (!PrepareDraw(nullptr, nullptr, 0, true, key) || m_Context.renderEncoder == nullptr)
        return;
    ApplyBuffers(false, kMetalStageVertex, kMetalStageFragment);
    const int mode = GetSinglePassStereo();
    const uint64_t instances = (uint64_t)std::max(instanceCount, 1) * (mode == 2 ? 2 : 1);
    const uint32_t indexSize = index->desc.stride == 4 ? 4 : 2;
    index->slice.frame = GetMetalFrameNumbers().frameCounter.load();
    const uint32_t count = (uint32_t)std::max(indexCount, 0);
    // startIndex counts indices, so it is scaled to bytes: index 6 in a 16-bit buffer starts 12
    // bytes into the slice. Negative values start at 0.
    const uint64_t offset = index->slice.offset + (uint64_t)std::max(startIndex, 0) * indexSize;
    const uint32_t type = PrimitiveTypeFor(topology);
    const uint32_t indexType = indexSize == 4 ? mtl::IndexTypeUInt32 : mtl::IndexTypeUInt16;
    m_Context.renderEncoder->drawIndexedPrimitives(type, count, indexType, index->slice.buffer, offset, instances);
    if (mode == 1)
    {
        m_Stereo.SwitchEye();
        ApplyBuffers(false, kMetalStageVertex, kMetalStageFragment);
        m_Context.renderEncoder->drawIndexedPrimitives(type, count, indexType, index->slice.buffer, offset, instances);
    }
    m_Stereo.AfterDrawCall();
    m_Stats.drawCalls++;
    m_Stats.primitives += instances * PrimitiveCountFor(topology, count);
    m_Stats.vertices += instances * count;
    m_Stats.batches++;
}

// Issues one draw whose counts come from a buffer. With indirect support the GPU reads the record
// itself; otherwise the CPU reads the counts during encoding, so they are the values in memory at
// that moment. The caller must already have applied pipeline and bindings. A null index buffer
// means a non-indexed draw.
void GfxDeviceMetalBase::IssueIndirectDraw(mtl::RenderCommandEncoder* encoder, uint32_t primitiveType, BufferMetal* indexBuffer, BufferMetal* arguments,
                                           uint32_t argumentsOffset)
{
    if (encoder == nullptr || arguments == nullptr || arguments->slice.buffer == nullptr)
        return;
    const int32_t frame = GetMetalFrameNumbers().frameCounter.load();
    const uint64_t at = (uint64_t)arguments->slice.offset + arguments->counterHeaderSize + argumentsOffset;
    const bool gpuSide = GetGraphicsCaps().hasIndirectDraw;
    // The GPU reads whole argument records (five words indexed, four not); read here, only the
    // words used.
    const uint64_t needed = gpuSide ? (indexBuffer != nullptr ? 20 : 16) : (indexBuffer != nullptr ? 8 : 12);
    // The record must end inside the slice. With a 32-byte slice, no counter header and offset 20,
    // a non-indexed GPU record ends at 36 and is refused, while the 12 bytes read on the CPU end
    // exactly at 32 and pass.
    if (at + needed > (uint64_t)arguments->slice.offset + arguments->slice.size)
    {
        ErrorStringFormat("Metal: indirect draw arguments at offset %u lie outside their buffer", argumentsOffset);
        return;
    }
    arguments->slice.frame = frame;
    if (indexBuffer != nullptr)
    {
        indexBuffer->slice.frame = frame;
        const uint32_t indexType = indexBuffer->desc.stride == 4 ? mtl::IndexTypeUInt32 : mtl::IndexTypeUInt16;
        if (gpuSide)
            encoder->drawIndexedPrimitivesIndirect(primitiveType, indexType, indexBuffer->slice.buffer, indexBuffer->slice.offset, arguments->slice.buffer, at);
        else
        {
            // Word 0 is the index count and word 1 the instance count.
            uint32_t a[2];
            memcpy(a, arguments->slice.buffer->contents() + at, sizeof(a));
            encoder->drawIndexedPrimitives(primitiveType, a[0], indexType, indexBuffer->slice.buffer, indexBuffer->slice.offset, a[1]);
        }
    }
    else if (gpuSide)
        encoder->drawPrimitivesIndirect(primitiveType, arguments->slice.buffer, at);
    else
    {
        uint32_t a[3];
        memcpy(a, arguments->slice.buffer->contents() + at, sizeof(a));
        // The record stores vertex count, instance count and first vertex in that order, whereas
        // the call wants the first vertex in front, hence a[2], a[0], a[1].
        encoder->drawPrimitives(primitiveType, a[2], a[0], a[1]);
    }
}

namespace
{
// Turns a compute buffer id into its buffer through the global device; callers must expect null
// and then draw nothing.
BufferMetal* DrawArgumentsBuffer(ComputeBufferID id)
{
    GfxDeviceMetal* device = GetMetalDevice();
    return device != nullptr ? device->FindComputeBuffer(id) : nullptr;
}
} // namespace

void GfxDeviceMetalBase::DrawBuffersIndirect(GfxBuffer* indexBuffer, std::span<const VertexStreamSource> streams, VertexDeclaration* declaration, int topology,
                                             ComputeBufferID arguments, uint32_t argumentsOffset)
{
    BufferMetal* args = DrawArgumentsBuffer(arguments);
    // Tested before PrepareDraw, so a call that cannot draw leaves the device's state as it was.
    if (declaration == nullptr || args == nullptr)
        return;
    uint8_t strides[4];
    const int streamCount = DrawStreamStrides(streams.data(), (int)streams.size(), strides);
    metal::PipeKey key;
    if (!PrepareDraw(declaration, strides, streamCount, true, key) || m_Context.renderEncoder == nullptr)
        return;
    // Streams are bound with base vertex 0, since the vertex range is known only from the argument
    // record.
    BindVertexStreams(key, streams.data(), streamCount, 0);
    ApplyBuffers(false, kMetalStageVertex, kMetalStageFragment);
    IssueIndirectDraw(m_Context.renderEncoder.get(), PrimitiveTypeFor(topology), static_cast<BufferMetal*>(indexBuffer), args, argumentsOffset);
    m_Stereo.AfterDrawCall();
}

void GfxDeviceMetalBase::DrawProceduralIndirect(int topology, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    BufferMetal* args = DrawArgumentsBuffer(arguments);
    metal::PipeKey key;
    if (args == nullptr || !PrepareDraw(nullptr, nullptr, 0, true, key) || m_Context.renderEncoder == nullptr)
        return;
    ApplyBuffers(false, kMetalStageVertex, kMetalStageFragment);
    IssueIndirectDraw(m_Context.renderEncoder.get(), PrimitiveTypeFor(topology), nullptr, args, argumentsOffset);
    m_Stereo.AfterDrawCall();
}

// Unlike the non-indexed form, a missing index buffer ends the call here; passed on as null, it
// would make IssueIndirectDraw read the record in the non-indexed layout.
void GfxDeviceMetalBase::DrawProceduralIndexedIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    BufferMetal* args = DrawArgumentsBuffer(arguments);
    metal::PipeKey key;
    if (indexBuffer == nullptr || args == nullptr || !PrepareDraw(nullptr, nullptr, 0, true, key) || m_Context.renderEncoder == nullptr)
        return;
    ApplyBuffers(false, kMetalStageVertex, kMetalStageFragment);
    IssueIndirectDraw(m_Context.renderEncoder.get(), PrimitiveTypeFor(topology), static_cast<BufferMetal*>(indexBuffer), args, argumentsOffset);
    m_Stereo.AfterDrawCall();
}

void GfxDeviceMetalBase::DrawBuffersTessellated(const metal::PipeKey& key, GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams,
                                                int streamCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                                int instanceShift)
{
    DrawPatches(key, indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, declaration, instanceShift);
}

namespace
{
// Rounds up to a multiple of 64: 100 becomes 128, and 128 stays. The cap is the largest multiple
// of 64 that fits 32 bits, so an oversized request is cut off there and does not wrap to a small
// one.
uint32_t PatchPad64(uint64_t size) { return (uint32_t)std::min<uint64_t>((size + 63u) & ~63ull, 0xFFFFFFC0u); }
}

// Draws tessellated ranges in two parts. A compute kernel reads the vertex streams and indices and
// writes control points, patch data and tessellation factors to scratch memory; the render encoder
// then draws patches from those results. A program without a kernel gets constant factors instead.
// The scratch slices are allocated anew for each range.
void GfxDeviceMetalBase::DrawPatches(const metal::PipeKey& key, GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount,
                                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, int instanceShift)
{
    auto* program = const_cast<GpuProgramMetal*>(key.vertexProgram);
    mtl::RenderCommandEncoder* render = m_Context.renderEncoder.get();
    GfxDeviceMetal* main = GetMetalDevice();
    if (declaration == nullptr || program == nullptr || render == nullptr || main == nullptr)
        return;
    mtl::ComputeCommandEncoder* compute = m_Context.GetComputeEncoder();
    const std::shared_ptr<mtl::Function> patchFunction = program->GetFunction(key.attachmentRemap);
    // Without a function this is 0, which makes the patch count 0 further down and avoids a
    // division by zero.
    const uint32_t controlPoints = patchFunction ? patchFunction->patchControlPointCount : 0;
    const bool quadPatches = patchFunction && patchFunction->patchType == mtl::PatchTypeQuad;
    auto* index = static_cast<BufferMetal*>(indexBuffer);
    // 0 stands for no index buffer, so indexed and non-indexed kernels get different pipeline
    // keys.
    const uint32_t indexKey = index == nullptr ? 0 : (indexSize == 4 ? 4 : 2);
    const uint32_t base = program->header.version > 1 ? program->header.tessBufferIndex : key.firstVertexBufferIndex;
    // Counts the slots the kernel's other buffers take before the streams: factors and patch info
    // are always there, the other three only when used. With base 0 and everything present the
    // streams start at slot 5. The slot++ sequence in the loop must keep this same order and these
    // same conditions.
    const uint32_t stageInBase = base + 2 + (program->controlPointStride != 0) + (program->patchDataStride != 0) + (index != nullptr);

    // The factor kernel's pipeline, with a stage input reading the streams from stageInBase.
    std::shared_ptr<mtl::ComputePipelineState> pipeline;
    if (program->patchKernel != nullptr)
    {
        MetalComputePipelineKey pipelineKey;
        pipelineKey.function = program->patchKernel.get();
        pipelineKey.vertexProgram = program;
        pipelineKey.vertexDeclaration = static_cast<const VertexDeclarationMetal*>(declaration);
        pipelineKey.indexSize = indexKey;
        pipelineKey.stageInputBase = (uint16_t)stageInBase;
        // All four entries are written, with the 254 cap and the 255 marker that DrawStreamStrides
        // uses.
        for (int j = 0; j < 4; ++j)
            pipelineKey.streamStrides[j] = j < streamCount ? (uint8_t)std::min<uint32_t>(streams[j].stride, 254) : 255;
        pipeline = main->GetComputePipeline(pipelineKey);
        if (pipeline != nullptr && compute != nullptr)
            compute->setComputePipelineState(pipeline);
    }

    const int32_t frame = GetMetalFrameNumbers().frameCounter.load();
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        SetDrawCallInfo(range.baseInstance, range.instanceCount);
        const uint64_t instances = (uint64_t)std::max<uint32_t>(range.instanceCount, 1) << instanceShift;
        const uint32_t elements = index != nullptr ? range.indexCount : (range.vertexCount >= range.firstVertex ? range.vertexCount - range.firstVertex : 0);
        // Elements that do not fill a patch are dropped: 10 elements with 3 control points give 3
        // patches.
        const uint64_t patches = controlPoints != 0 ? elements / controlPoints : 0;

        MetalBufferSlice controlPointOut, patchOut, factors;
        uint64_t factorStride = 0;
        // Sized for every instance, because the kernel's output holds a separate copy of the
        // control points per instance. Scratch buffer 1 takes data the kernel writes, buffer 0
        // data written here by the CPU.
        if (program->controlPointStride != 0)
            main->ScratchBuffer(1).Allocate(PatchPad64(patches * instances * controlPoints * program->controlPointStride), &controlPointOut, 64);
        if (program->patchDataStride != 0)
            main->ScratchBuffer(1).Allocate(PatchPad64(patches * instances * program->patchDataStride), &patchOut, 64);
        // The pipeline's factor step function: per patch when the kernel computes them.
        const uint32_t stepFunction = program->hasPatchKernel;
        if (stepFunction != 0)
        {
            const uint32_t size = PatchPad64(patches * instances * 8);
            main->ScratchBuffer(1).Allocate(size, &factors, 64);
            factorStride = stepFunction == 2 || stepFunction == 3 ? size : 0;
        }
        else if (auto* ones = static_cast<uint16_t*>(main->ScratchBuffer(0).Allocate(64, &factors, 64)))
        {
            // One set of factors of 1.0 (half precision) for every patch: four edges and
            // insides of a triangle, six of a quad.
            memset(ones, 0, 64);
            for (int i = 0; i < (quadPatches ? 6 : 4); ++i)
                ones[i] = 0x3C00;
        }

        if (pipeline != nullptr && compute != nullptr)
        {
            // The kernel does the vertex stage's work, so it gets that stage's uniforms and,
            // further down, its textures.
            m_Context.uniforms.BindForStage(kGpuProgramStageVertex);
            // Slots are handed out without gaps: an output the program does not have takes no
            // slot, and what follows moves down.
            uint32_t slot = base;
            if (controlPointOut.buffer)
                SetBuffer(kMetalStageCompute, (int)slot++, controlPointOut.buffer, controlPointOut.offset, false);
            if (patchOut.buffer)
                SetBuffer(kMetalStageCompute, (int)slot++, patchOut.buffer, patchOut.offset, false);
            SetBuffer(kMetalStageCompute, (int)slot++, factors.buffer, factors.offset, false);
            MetalBufferSlice info;
            if (auto* bytes = static_cast<uint8_t*>(main->ScratchBuffer(0).Allocate(64, &info, 64)))
            {
                // The block holds the patch count in bytes 0..3 and the control points per patch
                // in bytes 4..5; the rest is zeroed, as scratch memory may hold old data.
                memset(bytes, 0, 64);
                const uint32_t count = (uint32_t)patches;
                const uint16_t points = (uint16_t)controlPoints;
                memcpy(bytes, &count, 4);
                memcpy(bytes + 4, &points, 2);
            }
            SetBuffer(kMetalStageCompute, (int)slot++, info.buffer, info.offset, false);
            if (index != nullptr)
            {
                index->slice.frame = frame;
                SetBuffer(kMetalStageCompute, (int)slot++, index->slice.buffer, (uint64_t)index->slice.offset + range.firstIndexByte, false);
            }
            // The slot moves on even for a null stream, so the remaining streams keep the places
            // that stageInBase promised the pipeline.
            for (int j = 0; j < streamCount && (int)slot < kMetalBufferSlots; ++j, ++slot)
                if (auto* stream = static_cast<BufferMetal*>(streams[j].buffer))
                {
                    stream->slice.frame = frame;
                    // The base vertex is folded into the offset, which is why the streams are set
                    // again for each range.
                    SetBuffer(kMetalStageCompute, (int)slot, stream->slice.buffer,
                              stream->slice.offset + stream->counterHeaderSize + streams[j].offset + (uint64_t)range.baseVertex * streams[j].stride, false);
                }
            m_TextureBindings->ApplyComputeBindings(compute, kGpuProgramStageVertex);
        }

        // On the render side the places are fixed: control points at the first vertex slot and
        // patch data at the next, even if there are no control points.
        if (controlPointOut.buffer)
            SetBuffer(kMetalStageVertex, key.firstVertexBufferIndex, controlPointOut.buffer, controlPointOut.offset, false);
        if (patchOut.buffer)
            SetBuffer(kMetalStageVertex, key.firstVertexBufferIndex + 1, patchOut.buffer, patchOut.offset, false);
        render->setTessellationFactorBuffer(factors.buffer, factors.offset, factorStride);
        // The range starts at the compute stage so that the kernel's slots are sent as well; this
        // has to happen before the dispatch below.
        ApplyBuffers(false, kMetalStageCompute, kMetalStageFragment);
        render->setTessellationFactorScale(1.0f);

        if (pipeline != nullptr && compute != nullptr)
        {
            const uint32_t perGroup = program->header.patchesPerGroup;
            // The stage input grid is one column per control point and one row per instance, with
            // rows starting at the base instance.
            compute->setStageInRegion(mtl::Region{{0, range.baseInstance, 0}, {(uint32_t)(patches * controlPoints), (uint32_t)instances, 1}});
            // Rounded up so that a partly filled group still runs: 10 patches at 4 per group need
            // 3 groups. With 3 control points a group has 12 threads.
            const uint32_t groups = perGroup != 0 ? (uint32_t)((patches + perGroup - 1) / perGroup) : 0;
            compute->dispatchThreadgroups(mtl::Size{groups, (uint32_t)instances, 1}, mtl::Size{perGroup * controlPoints, 1, 1});
        }
        // Instances are unrolled into patches: 10 patches and 2 instances are drawn as 20 patches
        // of a single instance. No index buffer is passed, as the kernel has already resolved the
        // indices.
        render->drawPatches(controlPoints, 0, patches * instances, nullptr, 0, 1, 0);

        m_Stats.drawCalls++;
        m_Stats.primitives += instances * PrimitiveCountFor(range.topology, elements);
        m_Stats.vertices += instances * range.vertexCount;
        if (r == 0)
            m_Stats.batches++;
    }
}

// ---- Buffer batches ----------------------------------------------------------------------------

namespace
{
// Constant data is placed on 64-byte steps: 80 bytes take 128.
uint32_t BatchPad64(uint32_t size) { return (size + 63u) & ~63u; }
// Stage s (1..3) of a constant-buffer mask: enabled by bit 24 + s, bind index in bits 4 s..4 s + 3.
bool BatchStageEnabled(uint32_t mask, int stage) { return (mask >> (24 + stage)) & 1u; }
// For example, mask 0x02000030 has bit 25 set, so stage 1 is enabled, and bits 4..7 give it bind
// index 3.
int BatchBindIndex(uint32_t mask, int stage) { return (int)((mask >> (4 * stage)) & 0xFu); }
} // namespace

// Draws a list of items that share draw records, each with its own constants, textures and ranges.
// Textures and ranges lie in flat arrays read by cursors, so each item must move them on by
// exactly what it owns, drawn or not. The call takes over batch.items and frees it at the end,
// also when nothing could be drawn, so the caller must not use it afterwards.
void GfxDeviceMetalBase::DrawBufferBatch(const GfxBufferBatch& batch)
{
    const auto* items = static_cast<const MetalBatchItem*>(batch.items);
    GfxDeviceMetal* main = GetMetalDevice();
    if (items != nullptr && batch.itemCount != 0 && batch.draws != nullptr && batch.ranges != nullptr && main != nullptr)
    {
        BeforeDrawCall();
        MetalUniformBufferManager& u = m_Context.uniforms;
        // Every item's constant data goes into one slice, each at its own 64-byte aligned place.
        MetalBufferSlice itemData;
        uint32_t stride = BatchPad64(batch.itemConstantSize);
        if (batch.itemConstantSize != 0 && batch.itemConstants != nullptr)
        {
            uint8_t* bytes = static_cast<uint8_t*>(main->ScratchBuffer(0).Allocate(batch.itemCount * stride, &itemData, 64));
            // Makes sure secondConstantSize bytes can be read from any item's start without
            // leaving the buffer. If the room after the last item is too small, the data is
            // allocated again with a stride at least that large: sizes 80 and 300 raise it from
            // 128 to 320. The later i * stride offsets rely on the updated value.
            if (bytes != nullptr && itemData.buffer->length() < (uint64_t)itemData.offset + (uint64_t)batch.itemCount * stride + batch.secondConstantSize)
            {
                stride = std::max(stride, BatchPad64(batch.secondConstantSize));
                bytes = static_cast<uint8_t*>(main->ScratchBuffer(0).Allocate(batch.itemCount * stride, &itemData, 64));
            }
            // The source is tightly packed and the destination padded, so items are copied one at
            // a time. If allocation failed, the emptied slice makes the loop below skip item
            // constants.
            if (bytes != nullptr)
                for (uint32_t i = 0; i < batch.itemCount; ++i)
                    memcpy(bytes + (size_t)i * stride, static_cast<const uint8_t*>(batch.itemConstants) + (size_t)i * batch.itemConstantSize,
                           batch.itemConstantSize);
            else
                itemData = MetalBufferSlice();
        }

        const GfxTextureParam* textures = batch.textureParams;
        const DrawBuffersRange* ranges = batch.ranges;
        // Starting at -1 makes the first item open record 0 whether or not it carries the
        // new-record flag.
        int record = -1;
        for (uint32_t i = 0; i < batch.itemCount; ++i)
        {
            const MetalBatchItem& item = items[i];
            const bool invert = (item.flags & kMetalBatchItemInvertWinding) != 0;
            // Winding is set only where it differs from the item before. This happens ahead of the
            // PrepareDraw test, so the comparison holds even after a skipped item.
            if (i == 0 || invert != ((items[i - 1].flags & kMetalBatchItemInvertWinding) != 0))
                SetInvertWindingOrder(invert);
            if (item.fragmentTextureCount != 0 && textures != nullptr)
            {
                SetTextures(kShaderFragment, std::span<const GfxTextureParam>(textures, item.fragmentTextureCount));
                textures += item.fragmentTextureCount;
            }
            if ((item.flags & kMetalBatchItemNewRecord) || record < 0)
                ++record;
            const GfxBatchDrawRecord& draw = batch.draws[record];
            const DrawBuffersRange* itemRanges = ranges;
            // Moved on before the item can be skipped, so the next item finds its own ranges.
            ranges += item.rangeCount;
            // Textures that belong to the record are present in the array only for items that bind
            // it; the skip path needs this number to pass over them.
            const int furtherTextures = (item.flags & kMetalBatchItemBindsRecord) ? item.furtherVertexTextureCount + item.furtherFragmentTextureCount : 0;

            uint8_t strides[4];
            const int streamCount = DrawStreamStrides(draw.streams, (int)draw.streamCount, strides);
            metal::PipeKey key;
            if (!PrepareDraw(draw.declaration, strides, streamCount, false, key))
            {
                // Skipped, but what the item would have used is passed over.
                if (textures != nullptr)
                    textures += furtherTextures;
                continue;
            }
            bool registered = false;
            // Item constants share one buffer and differ only by offset, so each enabled stage is
            // pointed at this item's part. A negative result from RegisterExternal does not count
            // as registered.
            for (int stage = 1; stage <= 3 && itemData.buffer != nullptr; ++stage)
                if (BatchStageEnabled(batch.itemConstantMask, stage))
                    registered |= u.RegisterExternal(stage, BatchBindIndex(batch.itemConstantMask, stage), kMetalUniformSlotBatchItem,
                                                     batch.itemConstantSize, itemData, i * stride) >= 0;
            if (item.flags & kMetalBatchItemBindsRecord)
            {
                const auto* source = static_cast<const BufferMetal*>(item.recordConstants);
                if (source != nullptr && batch.recordConstantMask != 0)
                    for (int stage = 1; stage <= 3; ++stage)
                        if (BatchStageEnabled(batch.recordConstantMask, stage))
                            registered |= u.RegisterExternal(stage, BatchBindIndex(batch.recordConstantMask, stage), kMetalUniformSlotBatchRecord,
                                                             source->desc.size, source->slice, source->counterHeaderSize) >= 0;
                if (textures != nullptr)
                {
                    // The array holds the record's vertex textures first and its fragment textures
                    // after them; the order of the two calls must follow that.
                    SetTextures(kShaderVertex, std::span<const GfxTextureParam>(textures, item.furtherVertexTextureCount));
                    textures += item.furtherVertexTextureCount;
                    SetTextures(kShaderFragment, std::span<const GfxTextureParam>(textures, item.furtherFragmentTextureCount));
                    textures += item.furtherFragmentTextureCount;
                }
            }
            // One BindAll covers item and record constants together, and it must run before
            // DrawBuffersInternal applies the buffers.
            if (registered)
                u.BindAll();
            auto* index = static_cast<BufferMetal*>(draw.indexBuffer);
            const int indexSize = index != nullptr && index->desc.stride == 4 ? 4 : 2;
            // Shift 0 draws the instance counts as given, without doubling them for a second eye.
            DrawBuffersInternal(key, draw.indexBuffer, indexSize, draw.streams, streamCount, itemRanges, item.rangeCount, draw.declaration, 0);
        }
    }
    if (batch.items != nullptr)
        ZOLVA_FREE(kMemTempJobAlloc, batch.items);
    m_Stereo.AfterDrawCall();
}
