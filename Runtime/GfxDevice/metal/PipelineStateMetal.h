#pragma once

// Render pipeline states of the Metal device: the key a draw describes its combination with,
// the state built from it, and the tables that map engine values to Metal ones.

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"

#include <cstdint>
#include <cstring>
#include <memory>

class GpuProgramMetal;
// The depth and stencil tests of a draw, made once per DepthStencilKey.
using MTLDepthStencilState = mtl::DepthStencilState;
class VertexDeclarationMetal;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;

namespace metal
{
// Compared and hashed as raw bytes: the builder zero-fills it (the constructor does), and the
// trailing bytes are explicit so no padding is left undefined.
struct PipeKey
{
    PipeKey();

    const GpuProgramMetal* vertexProgram;
    const GpuProgramMetal* fragmentProgram;
    const VertexDeclarationMetal* vertexDeclaration;
    const DeviceBlendState* blendState;
    uint64_t attachmentRemap;
    uint16_t renderTargetLayout;
    uint16_t firstVertexBufferIndex;
    uint8_t tessellated;
    // Byte stride per vertex stream: 255 unused, 0 per-draw constant data.
    uint8_t streamStrides[4];
    uint8_t reserved[7];
};
static_assert(sizeof(PipeKey) == 56, "PipeKey has no padding");
} // namespace metal

// Metal blend factors and operations (the values of the API's enums).
enum MetalBlendFactor : uint32_t
{
    kMTLBlendFactorZero = 0,
    kMTLBlendFactorOne = 1,
    kMTLBlendFactorSourceColor = 2,
    kMTLBlendFactorOneMinusSourceColor = 3,
    kMTLBlendFactorSourceAlpha = 4,
    kMTLBlendFactorOneMinusSourceAlpha = 5,
    kMTLBlendFactorDestinationColor = 6,
    kMTLBlendFactorOneMinusDestinationColor = 7,
    kMTLBlendFactorDestinationAlpha = 8,
    kMTLBlendFactorOneMinusDestinationAlpha = 9,
    kMTLBlendFactorSourceAlphaSaturated = 10,
};
enum MetalBlendOperation : uint32_t
{
    kMTLBlendOperationAdd = 0,
    kMTLBlendOperationSubtract = 1,
    kMTLBlendOperationReverseSubtract = 2,
    kMTLBlendOperationMin = 3,
    kMTLBlendOperationMax = 4,
};

// Engine blend factor and operation (the values of GfxRenderTargetBlendState) to Metal's.
uint32_t MetalBlendFactorFor(uint8_t engineFactor);
uint32_t MetalBlendOperationFor(uint8_t engineOperation);
bool IsBlendablePixelFormat(uint32_t pixelFormat);

// The vertex format of a declaration channel ({stream, offset, format, dimension}); Invalid for
// combinations Metal has no format for.
uint32_t VertexFormatForChannel(const ChannelInfo& channel);
// The vertex format of a shader attribute's reflected type, for draws without a declaration.
uint32_t VertexFormatForDataType(uint32_t dataType);
// The stage-input attribute format of a reflected type and its size in a tessellation control
// point or patch record (0 for types that have none).
uint32_t StageInputAttributeSize(uint32_t dataType, uint32_t& attributeFormat);

// Depth-stencil tables (engine compare 0 disabled, 1 never, 2 less, 3 equal, 4 less-equal,
// 5 greater, 6 not-equal, 7 greater-equal, 8 always). Depth is stored reversed on Metal, so the
// depth table mirrors the comparison.
uint32_t MetalDepthCompareReversed(uint8_t engineCompare);
uint32_t MetalStencilCompare(uint8_t engineCompare);
uint32_t MetalStencilOperation(uint8_t engineOperation);

// Builds the pipeline state for the key on the Metal device in use; null when either program is
// missing or the device refuses the combination (logged).
std::shared_ptr<mtl::RenderPipelineState> CreateRenderPipelineState(const metal::PipeKey& key);

// What a depth-stencil state is made from: the state objects and what the target and the
// transform flags change about them. Zero-filled, compared as raw bytes.
struct DepthStencilKey
{
    DepthStencilKey() { memset(this, 0, sizeof(*this)); }
    const DeviceDepthState* depthState;
    const DeviceStencilState* stencilState;
    uint8_t invertProjection;
    uint8_t swapFaces;
    uint8_t hasDepth;
    uint8_t hasStencil;
    uint8_t reserved[4];
};
static_assert(sizeof(DepthStencilKey) == 24, "DepthStencilKey has no padding");

// The descriptor of the depth-stencil state for a key; stencilFaceSwap: the system wants the
// faces exchanged under an inverted projection.
mtl::DepthStencilDescriptor MetalDepthStencilDescriptorFor(const DepthStencilKey& key, bool stencilFaceSwap);

// Depth-stencil states by key, made once on the Metal device in use.
class MetalDepthStencilCache
{
public:
    ~MetalDepthStencilCache();
    std::shared_ptr<MTLDepthStencilState> Get(const DepthStencilKey& key);

private:
    using Slot = std::shared_ptr<MTLDepthStencilState>;
    GfxDoubleCache<DepthStencilKey, Slot*> m_Cache;
};
