#pragma once

// Compute on the Metal device: the compute pipeline cache key, compute programs made from kernel
// blobs, and the resource record a dispatch binds. Pipelines are cached by the device
// (GfxDeviceMetal::GetComputePipeline) for plain kernels and for the patch kernels of tessellated
// draws, whose stage input reads the mesh's vertex streams by thread position.

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class GpuProgramMetal;
class VertexDeclarationMetal;

using MTLComputePipelineState = mtl::ComputePipelineState;

// Zero-filled, then set; ordered and compared as raw bytes (no padding).
struct MetalComputePipelineKey
{
    mtl::Function* function;
    const GpuProgramMetal* vertexProgram;               // null: a plain kernel
    const VertexDeclarationMetal* vertexDeclaration;
    uint32_t indexSize;                                 // 0 none, 2 or 4 bytes
    uint16_t stageInputBase;                            // first stage-input buffer index
    uint8_t streamStrides[4];                           // 255: stream absent
    uint8_t reserved[2];

    MetalComputePipelineKey() { std::memset(this, 0, sizeof(*this)); }
    bool operator<(const MetalComputePipelineKey& o) const { return std::memcmp(this, &o, sizeof(*this)) < 0; }
    bool operator==(const MetalComputePipelineKey& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};
static_assert(sizeof(MetalComputePipelineKey) == 40, "MetalComputePipelineKey has no padding");

// What the pipeline map keeps per key: the state (null when creation failed; not retried) and
// the function the key names, held while the entry lives.
struct MetalComputePipelineEntry
{
    std::shared_ptr<mtl::Function> function;
    std::shared_ptr<MTLComputePipelineState> state;
};

// The stage-input layout of a patch kernel for the key: the vertex program's channels, at the
// program's attribute indices, from the declaration's channel records; the used streams' layouts
// at base + stream; the index buffer just below the base when the key is indexed.
std::shared_ptr<mtl::StageInputOutputDescriptor> BuildComputeStageInputDescriptor(const MetalComputePipelineKey& key);

// A kernel blob: Metal source of (size - 12) bytes, then the threadgroup size as three
// little-endian uint32. Every kernel's entry point is "computeMain".
constexpr size_t kMetalComputeBlobTrailerSize = 12;
constexpr const char* kMetalComputeEntryPoint = "computeMain";

struct ComputeProgramMetal
{
    std::shared_ptr<MTLComputePipelineState> pipelineState;
    uint32_t threadGroupSize[3] = {1, 1, 1};
};

// The resources of the next dispatch, each list a count of parallel entries.
struct ComputeResources
{
    struct Texture
    {
        TextureID id;
        int32_t bindIndex;
        int32_t samplerIndex;                           // -1: no sampler
    };
    struct Buffer
    {
        ComputeBufferID id;
        int32_t bindIndex;
    };
    // bindIndex with bit 31 set: the texture at bits 0-30; otherwise the buffer at bindIndex.
    struct RandomWrite
    {
        ComputeBufferID buffer;
        TextureID texture;
        uint32_t bindIndex;
    };
    std::vector<Texture> textures;
    std::vector<Buffer> buffers;
    std::vector<RandomWrite> randomWrites;
};
constexpr uint32_t kComputeRandomWriteTextureBit = 0x80000000u;
