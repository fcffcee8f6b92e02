/*
 * Draws meshes and procedural geometry through the current graphics device. Mesh draws end either
 * in DrawMeshRaw, which uses the mesh's GPU buffers, or in a dynamic vertex buffer chunk filled
 * from the mesh's CPU copy on certain device kinds. The procedural calls check the device's
 * capabilities first, turn quads into indexed triangles where quads are not native, and add to the
 * frame statistics themselves. Without a device these functions do nothing.
 */
#include "Runtime/Graphics/DrawUtil.h"

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/RenderMeshBatch.h"
#include "Runtime/Graphics/Mesh/SharedMeshRenderingData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <cstring>

namespace
{
    uint32_t ClampSubMesh(const Mesh& mesh, int subMesh)
    {
        const uint32_t count = mesh.GetSubMeshCount();
        const uint32_t index = subMesh < 0 ? 0u : uint32_t(subMesh);
        // With 3 sub-meshes, index 7 becomes 2. With none, count - 1 would wrap around to
        // 4294967295, so callers must rule out an empty mesh first.
        return index < count ? index : count - 1;
    }

    void CountDraw(GfxDevice& device, uint64_t geometry)
    {
        GfxDeviceStats& stats = device.GetFrameStats();
        ++stats.drawCalls;
        ++stats.batches;
        stats.primitives += geometry;
        stats.vertices += geometry;
    }

    // The Metal device kinds whose small meshes go through the dynamic vertex buffer.
    bool DrawsSmallMeshesFromDynamicBuffer(int renderer) { return renderer == kGfxRendererMetal || renderer == 19 || renderer == 23; }
}

void DrawMeshRaw(uint32_t channels, Mesh& mesh, int subMesh)
{
    if (!IsGfxDevice() || mesh.GetSubMeshCount() == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    MeshBuffers buffers;
    if (!mesh.GetMeshBuffers(device, buffers, channels))
        return;
    // An out-of-range sub-mesh index draws the nearest existing one instead of failing.
    const MeshDrawRange range = mesh.GetSubMeshDrawRange(ClampSubMesh(mesh, subMesh), false);
    VertexStreamSource streams[kMaxVertexStreams];
    for (uint32_t s = 0; s < buffers.streamCount; ++s)
        streams[s] = VertexStreamSource{buffers.streams[s].buffer, 0, buffers.streams[s].stride};
    // The initialiser is positional, so its order has to follow the field order of
    // DrawBuffersRange.
    const DrawBuffersRange r = {uint32_t(range.topology), range.firstByte, range.indexCount, range.baseVertex, range.firstVertex,
                                range.vertexCount, 0, 0};
    DrawBuffersSimple(device, buffers.indexBuffer, streams, int(buffers.streamCount), &r, 1, buffers.vertexDeclaration);
}

void DrawMeshWithMatrix(uint32_t channels, Mesh& mesh, int subMesh, const Matrix4x4f& matrix, int transformType)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // The device's world matrix is shared state: it is saved here and put back at the end so that
    // later draws do not inherit this mesh's matrix.
    const Matrix4x4f saved = device.GetWorldMatrix();
    device.SetWorldMatrixAndType(matrix, transformType);
    // Only -1 means the whole mesh. Any other negative value is clamped by DrawMeshRaw and draws
    // sub-mesh 0.
    if (subMesh == -1)
    {
        for (uint32_t i = 0; i < mesh.GetSubMeshCount(); ++i)
            DrawMeshRaw(channels, mesh, int(i));
    }
    else
    {
        DrawMeshRaw(channels, mesh, subMesh);
    }
    device.SetWorldMatrix(saved);
}

void DrawMeshFromSystemMemory(uint32_t channels, Mesh& mesh, int subMesh)
{
    const VertexData& vertices = mesh.GetVertexData();
    // This path needs the vertices in CPU memory. If they are gone nothing is drawn, even where
    // the GPU buffers could still serve.
    if (!IsGfxDevice() || vertices.GetDataPtr() == nullptr || vertices.GetVertexCount() == 0 || mesh.GetSubMeshCount() == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO* vbo = device.GetDynamicVBO();
    // The copy keeps the mesh's own layout, which only a single vertex stream allows.
    bool singleStream = vertices.GetStream(0).stride != 0;
    // A stride of zero marks an unused stream, so the loop stops at the first further stream that
    // is in use.
    for (int s = 1; s < kMaxVertexStreams && singleStream; ++s)
        singleStream = vertices.GetStream(s).stride == 0;
    if (!DrawsSmallMeshesFromDynamicBuffer(device.GetRenderer()) || vbo == nullptr || !singleStream)
    {
        DrawMeshRaw(channels, mesh, subMesh);
        return;
    }
    // The chunk keeps the mesh's own layout: the shader's channels that the mesh has.
    VertexChannelsInfo layout{};
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((channels & (1u << c)) != 0 && vertices.GetChannel(c).IsValid())
            layout.channels[c] = vertices.GetChannel(c);
    const MeshDrawRange range = mesh.GetSubMeshDrawRange(ClampSubMesh(mesh, subMesh), false);
    const uint32_t stride = vertices.GetStream(0).stride;
    const uint32_t vertexCount = vertices.GetVertexCount();
    const uint32_t indexSize = mesh.GetIndexFormat() == kIndexFormat32 ? 4 : 2;
    const dynamic_array<uint8_t>& indexBytes = mesh.GetIndexBuffer();
    // The sum is made in 64 bits so it cannot wrap. A range starting at byte 600 with 300 16-bit
    // indices needs an index buffer of at least 1200 bytes; a shorter one draws nothing.
    if (uint64_t(range.firstByte) + uint64_t(range.indexCount) * indexSize > indexBytes.size())
        return;
    DynamicVBOChunkHandle chunk;
    if (!vbo->GetChunk(stride, vertexCount, indexSize, range.indexCount, range.topology, &chunk) || chunk.vertices == nullptr)
        return;
    // All the mesh's vertices are copied, not just the sub-mesh's: 100 vertices with a stride of
    // 32 take 3200 bytes.
    std::memcpy(chunk.vertices, vertices.GetDataPtr() + vertices.GetStream(0).offset, size_t(vertexCount) * stride);
    if (chunk.indices != nullptr)
    {
        // Indices are stored relative to the sub-mesh's base vertex; the chunk holds every vertex.
        const uint8_t* in = indexBytes.data() + range.firstByte;
        for (uint32_t i = 0; i < range.indexCount; ++i)
        {
            if (indexSize == 4)
            {
                uint32_t value;
                // memcpy reads the index without requiring the byte buffer to be aligned for it. A
                // stored 5 with a base vertex of 100 is written as 105.
                std::memcpy(&value, in + i * 4, 4);
                static_cast<uint32_t*>(chunk.indices)[i] = value + range.baseVertex;
            }
            else
            {
                uint16_t value;
                std::memcpy(&value, in + i * 2, 2);
                static_cast<uint16_t*>(chunk.indices)[i] = uint16_t(value + range.baseVertex);
            }
        }
    }
    // The chunk is released with the counts actually written before it is drawn; without index
    // memory the index count is 0.
    vbo->ReleaseChunk(chunk, vertexCount, chunk.indices != nullptr ? range.indexCount : 0);
    vbo->DrawChunk(chunk, device.GetVertexDeclaration(layout), nullptr, 0);
}

void Graphics::DrawProcedural(int topology, int vertexCount, int instanceCount)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Counts of 0 and 1 pass even where instancing is not supported.
    if (instanceCount >= 2 && !IsInstancingSupported())
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    if (topology != kPrimitiveQuads || caps.hasNativeQuad)
    {
        device.DrawProcedural(topology, vertexCount, instanceCount);
    }
    else
    {
        if (vertexCount < 4)
            return;
        // The division drops an incomplete last quad: 10 vertices make 2 quads, drawn as 12
        // indices, and the last 2 vertices are unused.
        const int quadCount = vertexCount / 4;
        if (quadCount > kMaxQuadsWith16BitIndices && !caps.has32BitIndexBuffer)
        {
            ErrorString("Too much quads for DrawProcedural (platform does not support 32bits index buffer)");
            return;
        }
        GfxBuffer* indices = device.GetQuadIndexBuffer(quadCount);
        if (indices == nullptr)
        {
            ErrorString("Unable to create ProceduralQuad Index Buffer");
            return;
        }
        device.DrawIndexedProcedural(kPrimitiveTriangles, indices, 6 * quadCount, instanceCount);
    }
    // One operand is widened before multiplying, because 100000 vertices times 50000 instances is
    // 5000000000, more than 32 bits hold.
    CountDraw(device, uint64_t(int64_t(vertexCount) * instanceCount));
}

void Graphics::DrawProceduralIndirect(int topology, ComputeBufferID argsBuffer, uint32_t argsOffset)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasComputeShader || !caps.hasIndirectDraw)
    {
        ErrorString("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (argsBuffer == 0)
    {
        ErrorString("Graphics.DrawProceduralIndirect with invalid buffer");
        return;
    }
    // Quads cannot be turned into triangles here as in DrawProcedural: that needs the vertex
    // count, which lies in the argument buffer and is not read on this side.
    if (topology == kPrimitiveQuads && !caps.hasNativeQuad)
    {
        ErrorString("DrawProceduralIndirect can't draw quads if platform does not support quad topology");
        return;
    }
    device.DrawProceduralIndirect(topology, argsBuffer, argsOffset);
    // For the same reason the real amount of geometry is unknown, so the statistics grow by a
    // nominal 1.
    CountDraw(device, 1);
}
