#pragma once

// Drawing runs of mesh-renderer nodes that share a material pass: instanced, merged sub-mesh
// ranges of static batches, small meshes copied into one dynamic-VBO chunk, or one node at a
// time. Also the device's dynamic-batch state and the index and vertex copies it uses.

#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshRenderingData.h"

#include <cstdint>

class GfxDevice;
class SharedMeshData;
class VertexData;
class VertexDeclaration;

// Limits that keep batches cheap and within 16-bit indices.
constexpr int kDynamicBatchingMaxVertices = 300;          // per dynamically batched sub-mesh
constexpr int kDynamicBatchingMaxVertexChannels = 900;    // vertices x channels per sub-mesh
constexpr int kDynamicBatchMaxVertexTotal = 65535;        // per dynamic batch
constexpr int kDynamicBatchMaxIndexTotal = 32000;         // per dynamic batch
constexpr int kStaticBatchMaxIndexTotal = 0x60000;        // per merged static batch (393,216)

// What a mesh renderer's node keeps in its custom data: the mesh (and the additional vertex
// streams mesh) with counted references to their data, and the static batch it belongs to.
struct MeshRenderNodeData
{
    MeshRenderSnapshot snapshot;
    Mesh* mesh;
    Mesh* additionalMesh;
    int32_t staticBatchIndex; // 0: not statically batched
    uint32_t reserved;
};

// The renderer kinds that draw a mesh through their node: 1 (mesh renderer; additional streams
// allowed) and 12 and above.
constexpr uint32_t kRendererTypeMeshBasedFirst = 12;

// Builds the draw buffers of a mesh for a channel mask on the main device; false when it
// cannot be drawn.
using MeshBuffersBuilder = bool (*)(Mesh& mesh, Mesh* additional, uint32_t channelMask, MeshBuffers& buffers);
// The instanced draw of a whole run (set by the instancing code; null: runs with instancing data
// are drawn one node at a time).
using InstancedMeshBatchDrawer = void (*)(const RenderNodeQueue& queue, const RenderNodeBatch& batch, uint32_t channelMask,
                                          MeshBuffersBuilder buildBuffers);
void SetInstancedMeshBatchDrawer(InstancedMeshBatchDrawer drawer);
InstancedMeshBatchDrawer GetInstancedMeshBatchDrawer();
namespace Instancing
{
// The instanced draw of mesh-renderer nodes (installed as the drawer at start-up): the batch's
// instancing layout, one block of instance data per run, one draw per run of one mesh and
// sub-mesh.
void DrawMeshRenderNodesInstanced(const RenderNodeQueue& queue, const RenderNodeBatch& batch, uint32_t channelMask, MeshBuffersBuilder build);
}

// The batch callback of mesh renderers' nodes.
void RenderMeshBatch(const RenderNodeQueue& queue, const RenderNodeBatch& batch, uint32_t channelMask);

// The node callbacks of mesh renderers: draws one sub-mesh of the node's mesh with the device's
// current state; releases the node's mesh snapshot.
void DrawMeshRenderNode(const RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channelMask, int subMesh);
void CleanupMeshRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex);
// Fills the node's mesh fields: custom data from the queue's pages (counted snapshot of mesh
// and additional mesh), mesh id and the mesh callbacks. False when the pages are exhausted.
bool FillMeshRenderNodeData(RenderNodeQueue& queue, uint32_t nodeIndex, Mesh& mesh, Mesh* additional, int rendererInstanceID,
                            int32_t staticBatchIndex);

// The channel mask a dynamic batch writes: the requested mask with every bit between the lowest
// and the highest requested bit among bits 3 to 11 added.
uint32_t ComputeBatchChannelMask(uint32_t requested);

// The dynamic-batching test of one sub-mesh.
bool CanDynamicBatchMesh(const Mesh& mesh, uint32_t channelMask, int vertexCount, int baseVertex);
// The same test on a node's snapshot of the mesh data (the mesh object may be gone by draw time).
bool CanDynamicBatchMeshData(const SharedMeshData& shared, uint32_t channelMask, int vertexCount, int baseVertex);

// The sub-meshes of the items drawn with as few ranges as possible under the given matrix.
struct SubMeshArray
{
    const SubMesh* subMeshes;
    uint32_t count;
};
void DrawSubMeshRangesMerged(GfxDevice& device, const Matrix4x4f& world, const SubMeshArray& subMeshes, const MeshBuffers& buffers,
                             const RenderNodeBatchItem* items, int count);
// The ranges DrawSubMeshRangesMerged draws (ranges must hold `count` entries); returns the count.
// Adjacent ranges join when the later starts where the earlier ends (indexSize bytes per index).
int BuildMergedSubMeshRanges(const SubMeshArray& subMeshes, const RenderNodeBatchItem* items, int count, bool tessellation,
                             DrawBuffersRange* ranges, uint32_t indexSize = 2);

// Rebased index copy: every index + (vertexBase - firstVertex) in 16-bit arithmetic; a strip that
// is not the first (vertexBase != 0) is joined by repeating the previous last index and the first
// new one; an odd strip repeats its last index. Returns the indices written.
uint32_t CopyBatchIndices(uint16_t* dst, const uint16_t* src, uint32_t byteOffset, uint32_t count, uint32_t firstVertex,
                          uint32_t vertexBase, bool strip);
// Copies the channels of `channelMask` of vertices [firstVertex, firstVertex + vertexCount) into
// the batch layout at dst (channels packed in channel order, stride = the layout's); returns
// vertexCount. With a transform, float positions are moved into its space and float normals and
// tangent directions rotated (and renormalised): a batch is drawn with the identity matrix.
uint32_t CopyBatchVertices(uint8_t* dst, const VertexData& vertexData, uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask,
                           const Matrix4x4f* transform = nullptr);
// The packed layout of a dynamic batch for a channel mask, with its stride.
VertexChannelsInfo BuildBatchVertexLayout(const VertexData& vertexData, uint32_t channelMask, uint32_t* stride);

DynamicBatchState& GetDynamicBatchState(GfxDevice& device);

void ImmediateBeginBatch(GfxDevice& device, uint32_t requestedMask, uint32_t batchMask, uint32_t stride, VertexDeclaration* declaration,
                         int maxVertices, int indexCount, int topology);
void ImmediateAddBatchGeometry(GfxDevice& device, const RenderNode& node, const VertexData& vertexData, uint32_t firstVertex,
                               uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);
void ImmediateEndBatch(GfxDevice& device, int transformType);

// DrawBuffers with the index buffer's element stride as index size (2 without an index buffer).
void DrawBuffersSimple(GfxDevice& device, GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                       const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration);

// Positions, normals and tangents (float3, float3, float4) packed from offset 0 of stream 0,
// and channels 3 to 11 packed after each other in stream 0 to a multiple of 4 bytes.
bool IsStandardVertexLayout(const VertexData& vertexData);
