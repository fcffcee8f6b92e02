#pragma once

// A mesh's device buffers: one index buffer and one vertex buffer per vertex stream. Counted
// like the shared data; the last holder frees the record (the buffers are deleted only by
// ReleaseBuffers, from the mesh that owns them).

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/SharedObject.h"

class GfxDevice;
class MeshVertexFormat;
class VertexDeclaration;

struct MeshVertexStreamBuffer
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

class SharedMeshRenderingData : public ThreadSharedObject<SharedMeshRenderingData>
{
public:
    explicit SharedMeshRenderingData(MemLabelId label) : ThreadSharedObject<SharedMeshRenderingData>(label) {}

    // Deletes the index buffer and the four vertex buffers.
    void ReleaseBuffers(GfxDevice& device);
    // Updates the existing buffer when its description is unchanged and it is dynamic, else
    // replaces it.
    void SetIndexBuffer(GfxDevice& device, const GfxBufferDesc& desc, const void* data, bool dataStaysValid);
    static void DeleteBuffer(GfxDevice& device, GfxBuffer*& buffer);

    GfxBuffer* m_IndexBuffer = nullptr;
    MeshVertexStreamBuffer m_VertexStreams[kMaxVertexStreams];
    MeshVertexFormat* m_VertexFormat = nullptr;     // null until the first vertex upload
};

// What a draw needs: the index buffer, the vertex streams and the declaration reading them.
struct MeshBuffers
{
    GfxBuffer* indexBuffer = nullptr;
    uint32_t streamCount = 0;
    MeshVertexStreamBuffer streams[kMaxVertexStreams];
    VertexDeclaration* vertexDeclaration = nullptr;
};

// One sub-mesh's draw.
struct MeshDrawRange
{
    int32_t topology = 0;
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t reserved = 0;
};

inline bool operator==(const GfxBufferDesc& a, const GfxBufferDesc& b)
{
    return a.size == b.size && a.target == b.target && a.usage == b.usage && a.unused == b.unused && a.stride == b.stride
        && a.computeBufferID == b.computeBufferID;
}
