// Buffers, vertex declarations and draw submission of the OpenGL ES device: buffer storage and
// write windows, the declaration cache, DrawBuffers with its ranges (and the stereo draw under it),
// procedural and indirect draws, and the frame statistics they update.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GenericDynamicVBO.h"
#include "Runtime/GfxDevice/opengles/GpuSkinningGLES.h"
#include "Runtime/GfxDevice/opengles/VertexAttributesGLES.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOnce.h"

#include <algorithm>
#include <cstring>

GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc)
{
    GfxBufferGLES* b = new GfxBufferGLES(desc, *m_BufferPool);
    EnsureDataBuffer(b);
    // Buffers compute can use carry a record of their shader writes and counter slot.
    if (desc.computeBufferID != 0)
    {
        EnsureComputeRecord(b);
        m_ComputeBuffers[desc.computeBufferID] = b;
    }
    return b;
}

void GfxDeviceGLES::EnsureDataBuffer(GfxBufferGLES* b)
{
    // Every device buffer has storage from creation: draws, dispatches and transform feedback
    // may write it before any contents arrive.
    b->Initialize(nullptr);
    b->main->EnsureStorage(b->desc.size);
}

void GfxDeviceGLES::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    GfxBufferGLES* b = static_cast<GfxBufferGLES*>(buffer);
    if (b == nullptr)
        return;
    // The device's buffer list holds every buffer that has storage, with or without contents.
    RegisterBuffer(b);
    if (data == nullptr)
        return;
    b->Initialize(data);
    CountBufferUpload(b, b->desc.size);
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    ReplaceBufferData(buffer, data);
}

void GfxDeviceGLES::ReplaceBufferData(GfxBuffer* buffer, const void* data)
{
    GfxBufferGLES* b = static_cast<GfxBufferGLES*>(buffer);
    if (b == nullptr || data == nullptr)
        return;
    // What a shader wrote is replaced only after its writes are visible to buffer updates.
    if (b->computeRecord != nullptr)
        IssueBarrierNow(kBarrierBufferUpdateGLES, b->computeRecord->writeStamp);
    b->Initialize(data);
    CountBufferUpload(b, b->desc.size);
}

void GfxDeviceGLES::CountBufferUpload(const GfxBufferGLES* b, uint64_t bytes)
{
    if (b->desc.target & kGfxBufferTargetVertex)
    {
        ++m_VertexUploads.count;
        m_VertexUploads.bytes += bytes;
    }
    if (b->desc.target & kGfxBufferTargetIndex)
    {
        ++m_IndexUploads.count;
        m_IndexUploads.bytes += bytes;
    }
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    GfxBufferGLES* b = static_cast<GfxBufferGLES*>(buffer);
    if (b == nullptr)
        return;
    // Queued skinning jobs that read or write the buffer run while it still exists.
    if (m_Skinning)
        m_Skinning->OnBufferDeleted(b);
    for (GfxBufferGLES*& s : m_StorageBindings)
        if (s == b)
            s = nullptr;
    for (ComputeBufferID& id : m_RandomWriteBuffers)
        if (id != 0 && id == b->desc.computeBufferID)
            id = 0;
    auto registered = m_ComputeBuffers.find(b->desc.computeBufferID);
    if (registered != m_ComputeBuffers.end() && registered->second == b)
        m_ComputeBuffers.erase(registered);
    ReleaseCounterSlot(b);
    ReleaseComputeBufferTexture(b);
    UnregisterBuffer(b);
    delete b;
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    GfxBufferGLES* b = static_cast<GfxBufferGLES*>(buffer);
    if (b == nullptr || offset > b->desc.size)
        return nullptr;
    // Size 0 writes to the end of the buffer.
    if (size == 0)
        size = b->desc.size - offset;
    // Static buffers get a write window too: the pooled storage keeps a buffer the GPU still
    // reads intact, so refusing them would only break callers that fill static meshes this way.
    return b->BeginWrite(offset, size, true);
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    GfxBufferGLES* b = static_cast<GfxBufferGLES*>(buffer);
    if (b == nullptr || !b->writing)
        return;
    b->EndWrite(bytesWritten);
    CountBufferUpload(b, bytesWritten);
    // Static buffers do not keep their staging bytes.
    if (b->usage == kDataBufferStaticVertex || b->usage == kDataBufferStaticIndex)
        std::vector<uint8_t>().swap(b->staging);
}

bool GfxDeviceGLES::ReadbackBuffer(GfxBuffer* buffer, void* out, size_t size, size_t offset)
{
    GfxBufferGLES* b = static_cast<GfxBufferGLES*>(buffer);
    if (b == nullptr || out == nullptr || offset + size > b->desc.size || !GetCaps().hasMapBufferRange)
        return false;
    // The CPU reads right away: shader writes must be visible to buffer reads first.
    if (b->computeRecord != nullptr)
        IssueBarrierNow(kBarrierBufferUpdateGLES, b->computeRecord->writeStamp);
    m_Api.BindBuffer(kGLBufferCopyRead, b->Name());
    const void* p = m_Api.gl.glMapBufferRange(GL_COPY_READ_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), GL_MAP_READ_BIT);
    if (p == nullptr)
        return false;
    std::memcpy(out, p, size);
    m_Api.gl.glUnmapBuffer(GL_COPY_READ_BUFFER);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Vertex declarations

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const VertexChannelsInfo& key)
{
    VertexDeclarationGLES* d = new VertexDeclarationGLES(key);
    m_Created.push_back(d);
    return d;
}

void VertexDeclarationCacheGLES::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    auto it = std::find(m_Created.begin(), m_Created.end(), declaration);
    if (it != m_Created.end())
        m_Created.erase(it);
    delete declaration;
}

void VertexDeclarationCacheGLES::DestroyAll()
{
    Clear();
    for (VertexDeclaration* d : m_Created)
        delete d;
    m_Created.clear();
}

VertexDeclarationCacheGLES::~VertexDeclarationCacheGLES() { DestroyAll(); }

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    return new GenericDynamicVBO(*this, 1, 0, 0);
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    return m_VertexDeclarationCache.GetVertexDeclaration(channels);
}

// ---------------------------------------------------------------------------------------------
// Draws

namespace
{
// Quads never reach this back end: topology 2 is drawn as nothing rather than as points.
const GLenum kTopologiesGLES[6] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, 0xFFFFFFFFu, GL_LINES, GL_LINE_STRIP, GL_POINTS};

GLenum TopologyGLES(unsigned topology) { return topology < 6 ? kTopologiesGLES[topology] : 0xFFFFFFFFu; }
}

uint64_t GetPrimitiveCountGLES(unsigned topology, uint64_t n)
{
    switch (topology)
    {
        case kPrimitiveTriangles: return n / 3;
        case kPrimitiveTriangleStrip: return n >= 2 ? n - 2 : 0;
        case kPrimitiveQuads: return (n / 2) & ~uint64_t(1);
        case kPrimitiveLines: return n / 2;
        case kPrimitiveLineStrip: return n >= 1 ? n - 1 : 0;
        case kPrimitivePoints: return n;
        default: return 0;
    }
}

void GfxDeviceGLES::BindDrawVertexArray()
{
    // Attribute pointers and the element-array binding live in the current context's vertex array
    // (vertex array objects are not shared between contexts); without them in the context's
    // default one.
    if (GetCaps().hasVertexArrayObject && m_FramebufferManager && m_FramebufferManager->HasCurrent())
    {
        // (Checked for loss when the context is activated, not per draw.)
        const GLNameWithOwner vertexArray = m_FramebufferManager->currentRecord->vertexArray;
        m_Api.BindVertexArray(vertexArray.name, vertexArray.owner);
    }
    else if (GetCaps().level >= kGLLevelES3)
        m_Api.BindVertexArray(0);
}

void GfxDeviceGLES::BindVertexStreams(const VertexStreamSource* streams, int streamCount, const VertexChannelsInfo& layout, uint32_t firstVertex)
{
    BindDrawVertexArray();
    const int count = std::max(0, std::min(streamCount, static_cast<int>(kMaxVertexStreams)));
    const uint32_t channelMask = m_Program != nullptr ? m_Program->GetChannelMask() : 0;
    // Runs of draws from one mesh and program (most of a sorted pass) find the vertex input
    // already set: nothing in GL or in the shadow changed since this function set it.
    BoundVertexInputGLES& last = m_BoundVertexInput;
    bool same = last.valid && m_Api.IsCaching() && last.generation == m_Api.GetVertexInputGeneration() && last.streamCount == count &&
                last.channelMask == channelMask && last.firstVertex == firstVertex &&
                last.layout == layout;
    for (int i = 0; same && i < count; ++i)
    {
        const GfxBufferGLES* b = static_cast<const GfxBufferGLES*>(streams[i].buffer);
        same = last.names[i] == (b != nullptr ? b->Name() : 0) && last.strides[i] == streams[i].stride && last.offsets[i] == streams[i].offset;
    }
    if (same)
        return;
    // Each channel the program reads comes from its stream in its own format, moved on by
    // firstVertex elements (the base vertex of a range when the driver cannot offset indices).
    VertexStreamGLES converted[kMaxVertexStreams];
    for (int i = 0; i < count; ++i)
        converted[i] = {streams[i].buffer, streams[i].stride, streams[i].offset};
    SetVertexAttributes(m_Api, this, channelMask, layout, converted, count, firstVertex, 0);
    last.layout = layout;
    for (int i = 0; i < count; ++i)
    {
        const GfxBufferGLES* b = static_cast<const GfxBufferGLES*>(streams[i].buffer);
        last.names[i] = b != nullptr ? b->Name() : 0;
        last.strides[i] = streams[i].stride;
        last.offsets[i] = streams[i].offset;
    }
    last.channelMask = channelMask;
    last.firstVertex = firstVertex;
    last.streamCount = count;
    last.generation = m_Api.GetVertexInputGeneration();
    last.valid = true;
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, int indexSize, std::span<const VertexStreamSource> streams,
                                std::span<const DrawBuffersRange> ranges, VertexDeclaration* declaration)
{
    // No declaration: nothing to draw.
    if (declaration == nullptr)
        return;
    const VertexDeclarationGLES* layout = dynamic_cast<const VertexDeclarationGLES*>(declaration);
    if (layout == nullptr || streams.size() > kMaxVertexStreams || (indexBuffer != nullptr && indexSize != 2 && indexSize != 4))
    {
        ErrorString("OpenGL ES: DrawBuffers needs a vertex declaration of this device, at most the stream limit and 2- or 4-byte indices");
        return;
    }
    SubmitDraw(indexBuffer, indexSize, streams.data(), static_cast<int>(streams.size()), ranges.data(), static_cast<int>(ranges.size()), declaration);
}

void GfxDeviceGLES::DrawGLES(const VertexStreamGLES* streams, int streamCount, const VertexChannelsInfo& layout,
                             GfxBuffer* indexBuffer, int indexSize, const DrawBuffersRange* ranges, int rangeCount)
{
    if (streamCount < 0 || streamCount > kMaxVertexStreams)
        return;
    VertexStreamSource converted[kMaxVertexStreams];
    for (int i = 0; i < streamCount; ++i)
        converted[i] = {streams[i].buffer, streams[i].offset, streams[i].stride};
    SubmitDraw(indexBuffer, indexSize, converted, streamCount, ranges, rangeCount, GetVertexDeclaration(layout));
}

void GfxDeviceGLES::SubmitDraw(GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                               int rangeCount, VertexDeclaration* declaration)
{
    const VertexDeclarationGLES* decl = static_cast<const VertexDeclarationGLES*>(declaration);
    if (m_Program == nullptr || decl == nullptr || ranges == nullptr || rangeCount <= 0)
        return;
    uint32_t maxVertexCount = 0;
    // A program built per instancing array size draws N instances with its variant of size N
    // (BeforeDrawCall picks it).
    uint32_t instances = 1;
    for (int r = 0; r < rangeCount; ++r)
    {
        maxVertexCount = std::max(maxVertexCount, ranges[r].vertexCount);
        instances = std::max(instances, ranges[r].instanceCount);
    }
    m_DrawInstancingArraySize = instances > 1 ? static_cast<int>(instances) : 0;
    GfxBufferGLES* ib = static_cast<GfxBufferGLES*>(indexBuffer);
    // Vertex, index and uniform reads of what a shader wrote wait for it (the default mask).
    for (int i = 0; i < streamCount; ++i)
        MarkBufferBarrierNeeded(streams[i].buffer, kBarrierVertexAttribGLES);
    if (ib != nullptr)
        MarkBufferBarrierNeeded(ib, kBarrierElementArrayGLES);
    if (GetCaps().hasDrawElementsBaseVertex)
        BindVertexStreams(streams, streamCount, decl->channels, 0);
    // The pre-draw step runs once for the whole draw, before the stereo support issues it once or
    // once per eye (switching eyes rebinds only the eye-linked constant buffers).
    BeforeDrawCall();
    if (GetSinglePassStereo() != 0)
    {
        const StereoDrawArgs args{indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, declaration};
        m_Stereo.DrawBuffers(args);
    }
    else
        DrawStereoInstanced(indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, declaration, maxVertexCount, false);
    // GPU use of everything the draw read keeps those buffers out of CPU writes until it is done.
    if (ib != nullptr)
        ib->RecordUse();
    for (int i = 0; i < streamCount; ++i)
        if (streams[i].buffer != nullptr)
            static_cast<GfxBufferGLES*>(streams[i].buffer)->RecordUse();
    AfterDrawCall();
    AdvanceBarrierEpoch();
}

void GfxDeviceGLES::CheckGeometryTopologyGLES(uint32_t topology)
{
    if (m_Program != nullptr && m_Program->hasStage[kGlslStageGeometry] && static_cast<uint32_t>(m_Program->geometryInputTopology) != topology)
        LogMessageOnce("The given primitive topology does not match with the topology expected by the geometry shader", kLogModeError);
}

void GfxDeviceGLES::DrawStereoInstanced(GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount,
                                        const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, uint32_t maxVertexCount,
                                        bool instanceDoubling)
{
    const VertexDeclarationGLES* decl = static_cast<const VertexDeclarationGLES*>(declaration);
    if (decl == nullptr || ranges == nullptr)
        return;
    GfxBufferGLES* ib = static_cast<GfxBufferGLES*>(indexBuffer);
    const bool baseVertexDraws = GetCaps().hasDrawElementsBaseVertex;
    BindDrawVertexArray();
    if (ib != nullptr)
        m_Api.BindBuffer(kGLBufferElementArray, ib->Name());
    int64_t pointedBaseVertex = baseVertexDraws ? 0 : -1;
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        const GLenum mode = TopologyGLES(range.topology);
        if (mode == 0xFFFFFFFFu)
        {
            ErrorStringFormat("Draw topology %u is not supported by the OpenGL ES device", range.topology);
            continue;
        }
        const uint32_t ownInstances = range.instanceCount;
        const int instances = instanceDoubling ? static_cast<int>(ownInstances == 0 ? 2 : ownInstances * 2) : static_cast<int>(std::max(1u, ownInstances));
        if (ib != nullptr && uint64_t(range.firstIndexByte) + uint64_t(range.indexCount) * (indexSize == 4 ? 4 : 2) > ib->desc.size)
        {
            ErrorStringFormat("Draw reads indices %u..%u beyond the %u-byte index buffer", range.firstIndexByte,
                              range.firstIndexByte + range.indexCount * (indexSize == 4 ? 4 : 2), ib->desc.size);
            continue;
        }
        // Without base-vertex draws the attribute pointers start at the base vertex instead; they
        // move only when it changes from the previous range.
        if (!baseVertexDraws && int64_t(range.baseVertex) != pointedBaseVertex)
        {
            BindVertexStreams(streams, streamCount, decl->channels, range.baseVertex);
            pointedBaseVertex = range.baseVertex;
        }
        // A mismatch with the geometry stage is reported once; the draw still goes ahead.
        CheckGeometryTopologyGLES(range.topology);
        uint64_t n;
        if (ib != nullptr)
        {
            m_Api.DrawElements(static_cast<int>(range.topology), range.firstIndexByte, static_cast<int>(range.indexCount),
                               baseVertexDraws ? static_cast<int>(range.baseVertex) : 0, instances, indexSize == 4 ? 4 : 0);
            n = range.indexCount;
        }
        else
        {
            m_Api.DrawArrays(static_cast<int>(range.topology), static_cast<int>(range.firstVertex), static_cast<int>(range.vertexCount), instances);
            n = range.vertexCount;
        }
        // Statistics count the range's own instances (1 when it gives none).
        const uint64_t t = ownInstances == 0 ? 1 : ownInstances;
        const uint64_t p = GetPrimitiveCountGLES(range.topology, n);
        ++m_Stats.drawCalls;
        m_Stats.primitives += p * t;
        m_Stats.vertices += uint64_t(range.vertexCount != 0 ? range.vertexCount : n) * t;
        if (r == 0)
            ++m_Stats.batches;
    }
}

// ---------------------------------------------------------------------------------------------
// Procedural and indirect draws

void GfxDeviceGLES::DrawBuffersIndirect(GfxBuffer* indexBuffer, std::span<const VertexStreamSource> streams, VertexDeclaration* declaration,
                                        int topology, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    // No declaration, or no argument buffer: nothing (and no GL call).
    const VertexDeclarationGLES* layout = dynamic_cast<const VertexDeclarationGLES*>(declaration);
    if (layout == nullptr || arguments == 0 || m_Program == nullptr || streams.size() > kMaxVertexStreams)
        return;
    GfxBufferGLES* ib = static_cast<GfxBufferGLES*>(indexBuffer);
    GfxBufferGLES* args = IndirectArguments(arguments, argumentsOffset, ib != nullptr ? 20 : 16, "DrawBuffersIndirect");
    const GLenum mode = TopologyGLES(static_cast<unsigned>(topology));
    if (args == nullptr)
        return;
    if (mode == 0xFFFFFFFFu)
    {
        ErrorStringFormat("Draw topology %d is not supported by the OpenGL ES device", topology);
        return;
    }
    for (const VertexStreamSource& s : streams)
        MarkBufferBarrierNeeded(s.buffer, kBarrierVertexAttribGLES);
    if (ib != nullptr)
        MarkBufferBarrierNeeded(ib, kBarrierElementArrayGLES);
    BindVertexStreams(streams.data(), static_cast<int>(streams.size()), layout->channels, 0);
    BeforeDrawCall();
    CheckGeometryTopologyGLES(static_cast<uint32_t>(topology));
    m_Api.BindBuffer(kGLBufferDrawIndirect, args->Name());
    const void* offset = reinterpret_cast<const void*>(static_cast<uintptr_t>(argumentsOffset));
    if (ib != nullptr)
    {
        m_Api.BindBuffer(kGLBufferElementArray, ib->Name());
        m_Api.gl.glDrawElementsIndirect(mode, ib->desc.stride == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, offset);
        ib->RecordUse();
    }
    else
        m_Api.gl.glDrawArraysIndirect(mode, offset);
    for (const VertexStreamSource& s : streams)
        if (s.buffer != nullptr)
            static_cast<GfxBufferGLES*>(s.buffer)->RecordUse();
    ++m_Stats.batches;
    ++m_Stats.drawCalls;
    AdvanceBarrierEpoch();
}

GfxBufferGLES* GfxDeviceGLES::IndirectArguments(ComputeBufferID id, uint32_t offset, uint32_t size, const char* what)
{
    // Argument id 0, or one no compute buffer has: nothing is drawn.
    GfxBufferGLES* args = id != 0 ? FindComputeBuffer(id) : nullptr;
    if (args == nullptr || args->main == nullptr)
        return nullptr;
    if (!GetCaps().hasDrawIndirect || offset % 4 != 0 || uint64_t(offset) + size > args->desc.size)
    {
        ErrorStringFormat("%s: no argument buffer %u with %u bytes at offset %u (indirect work needs OpenGL ES 3.1)", what, id, size, offset);
        return nullptr;
    }
    // Arguments a shader wrote are read by the command only after a command barrier.
    SetBarrierMask(kBarrierMaskDrawIndirectGLES);
    if (args->computeRecord != nullptr)
        MarkBarrierNeeded(kBarrierCommandGLES, args->computeRecord->writeStamp);
    args->RecordUse();
    return args;
}

bool GfxDeviceGLES::BeginProceduralDraw(int topology, uint32_t* mode, GfxBufferGLES* indexBuffer)
{
    *mode = TopologyGLES(static_cast<unsigned>(topology));
    if (*mode == 0xFFFFFFFFu)
    {
        ErrorStringFormat("Draw topology %d is not supported by the OpenGL ES device", topology);
        return false;
    }
    if (m_Program == nullptr)
        return false;
    if (indexBuffer != nullptr)
        MarkBufferBarrierNeeded(indexBuffer, kBarrierElementArrayGLES);
    BeforeDrawCall();
    // Programs with tessellation stages draw patches.
    *mode = m_Api.GetDrawMode(topology);
    BindDrawVertexArray();
    // Procedural draws read no vertex attributes.
    m_Api.EnableVertexAttribs(0);
    ++m_Stats.batches;
    ++m_Stats.drawCalls;
    return true;
}

void GfxDeviceGLES::DrawProcedural(int topology, int vertexCount, int instanceCount)
{
    uint32_t mode;
    m_DrawInstancingArraySize = instanceCount > 1 ? instanceCount : 0;
    if (vertexCount <= 0 || !BeginProceduralDraw(topology, &mode, nullptr))
        return;
    if (instanceCount > 1 && GetCaps().hasInstancing)
        m_Api.gl.glDrawArraysInstanced(mode, 0, vertexCount, instanceCount);
    else
        m_Api.gl.glDrawArrays(mode, 0, vertexCount);
    m_Stats.vertices += static_cast<uint64_t>(vertexCount);
    AdvanceBarrierEpoch();
}

void GfxDeviceGLES::DrawProceduralIndirect(int topology, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    GfxBufferGLES* args = IndirectArguments(arguments, argumentsOffset, 16, "DrawProceduralIndirect");
    uint32_t mode;
    if (args == nullptr || !BeginProceduralDraw(topology, &mode, nullptr))
        return;
    mode = TopologyGLES(static_cast<unsigned>(topology)); // indirect draws always take the topology table
    m_Api.BindBuffer(kGLBufferDrawIndirect, args->Name());
    m_Api.gl.glDrawArraysIndirect(mode, reinterpret_cast<const void*>(static_cast<uintptr_t>(argumentsOffset)));
    AdvanceBarrierEpoch();
}

void GfxDeviceGLES::DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int baseVertex)
{
    GfxBufferGLES* ib = static_cast<GfxBufferGLES*>(indexBuffer);
    uint32_t mode;
    if (ib == nullptr || indexCount <= 0 || !BeginProceduralDraw(topology, &mode, ib))
        return;
    ib->RecordUse();
    m_Api.BindBuffer(kGLBufferElementArray, ib->Name());
    const GLenum type = ib->desc.stride == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const int instances = instanceCount > 1 && GetCaps().hasInstancing ? instanceCount : 1;
    if (baseVertex != 0 && GetCaps().hasDrawElementsBaseVertex)
        m_Api.gl.glDrawElementsInstancedBaseVertex(mode, indexCount, type, nullptr, instances, baseVertex);
    else if (baseVertex != 0)
    {
        // Procedural draws read no vertex attributes, so nothing can stand in for a base vertex.
        ErrorString("DrawProceduralIndexed: a base vertex needs base-vertex draws, which this device lacks");
        return;
    }
    else
        m_Api.gl.glDrawElementsInstanced(mode, indexCount, type, nullptr, instances);
    m_Stats.vertices += static_cast<uint64_t>(indexCount);
    AdvanceBarrierEpoch();
}

void GfxDeviceGLES::DrawProceduralIndexedIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    GfxBufferGLES* ib = static_cast<GfxBufferGLES*>(indexBuffer);
    GfxBufferGLES* args = ib != nullptr ? IndirectArguments(arguments, argumentsOffset, 20, "DrawProceduralIndexedIndirect") : nullptr;
    uint32_t mode;
    if (args == nullptr || !BeginProceduralDraw(topology, &mode, ib))
        return;
    mode = TopologyGLES(static_cast<unsigned>(topology)); // indirect draws always take the topology table
    ib->RecordUse();
    m_Api.BindBuffer(kGLBufferElementArray, ib->Name());
    m_Api.BindBuffer(kGLBufferDrawIndirect, args->Name());
    m_Api.gl.glDrawElementsIndirect(mode, ib->desc.stride == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                    reinterpret_cast<const void*>(static_cast<uintptr_t>(argumentsOffset)));
    AdvanceBarrierEpoch();
}
