#pragma once

// Plain records that device operations take and that the threaded stream copies byte for byte.
// Every record here is standard-layout and free of padding; its size is part of the stream
// format and is checked below.

#include <cstdint>
#include <cstring>
#include <type_traits>

typedef uint32_t TextureID;
typedef uint32_t ComputeBufferID;

struct RectInt
{
    int32_t x, y, width, height;
    bool operator==(const RectInt& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

enum GfxPrimitiveType
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// One draw range of DrawBuffers; each range carries its own topology.
struct DrawBuffersRange
{
    uint32_t topology;
    uint32_t firstIndexByte;
    uint32_t indexCount;
    uint32_t baseVertex;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t instanceCount;
    uint32_t baseInstance;
};

// Device-independent state descriptions; the device hands out one state object per distinct
// description. They are hashed and compared as raw bytes, so every byte belongs to a member
// (explicit reserved bytes stay zero).
struct GfxRenderTargetBlendState
{
    uint8_t srcBlend, dstBlend, srcBlendAlpha, dstBlendAlpha;
    uint8_t blendOp, blendOpAlpha, writeMask, reserved;
};

struct GfxBlendState
{
    GfxRenderTargetBlendState renderTargets[8];
    uint8_t separateMRTBlend;
    uint8_t alphaToMask;
    uint8_t reserved[2];
};

struct GfxDepthState
{
    uint8_t depthWrite;
    uint8_t depthFunc;
};

struct GfxStencilState
{
    uint8_t stencilEnable, readMask, writeMask, reserved;
    uint8_t stencilFuncFront, stencilPassOpFront, stencilFailOpFront, stencilZFailOpFront;
    uint8_t stencilFuncBack, stencilPassOpBack, stencilFailOpBack, stencilZFailOpBack;
};

struct GfxRasterState
{
    int32_t cullMode;
    int32_t depthBias;
    float slopeScaledDepthBias;
    uint8_t depthClip, conservative, reserved[2];
};

// A device's state objects start with the description they were made from.
struct DeviceBlendState { GfxBlendState sourceState; };
struct DeviceDepthState { GfxDepthState sourceState; };
struct DeviceStencilState { GfxStencilState sourceState; };
struct DeviceRasterState { GfxRasterState sourceState; };

// The key of a vertex layout: 14 channels of {stream, offset, format, dimension}; the low 3 bits
// of the fourth byte are the component count (0: channel absent).
struct ChannelInfo
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension;
    int GetDimension() const { return dimension & 7; }
};

enum { kShaderChannelCount = 14, kMaxVertexStreams = 4 };

struct VertexChannelsInfo
{
    ChannelInfo channels[kShaderChannelCount];
    bool operator==(const VertexChannelsInfo& o) const { return memcmp(this, &o, sizeof(*this)) == 0; }
};

// Render-target binding (colour attachments, depth, mip, face, slice, flags) as the stream
// copies it whole; surfaces are client records on the main thread.
struct RenderSurfaceBase;
struct RenderTargetSetup
{
    RenderSurfaceBase* color[8];
    RenderSurfaceBase* depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t cubemapFace;
    int32_t depthSlice;
    uint32_t flags;
    uint32_t colorLoadAction;
    uint32_t colorStoreAction;
    uint32_t depthLoadAction;
    uint32_t depthStoreAction;
    uint32_t reserved;
};

// One attachment of a render pass.
struct RenderPassAttachment
{
    RenderSurfaceBase* surface;
    RenderSurfaceBase* resolveSurface;
    float clearColor[4];
    uint32_t loadAction;
    uint32_t storeAction;
};

// One geometry job: where a job writes its vertices and indices.
struct GfxBuffer;
struct GeometryJobInstruction
{
    GfxBuffer* vertexBuffer;
    GfxBuffer* indexBuffer;
    uint64_t vertexOffset;
    uint64_t indexOffset;
    uint32_t vertexBytes;
    uint32_t indexBytes;
    void* userData;
};

#define ZOLVA_GFX_BYTE_RECORD(T, size) \
    static_assert(std::is_standard_layout_v<T> && std::is_trivially_copyable_v<T>, #T " is copied as bytes"); \
    static_assert(sizeof(T) == (size), #T " has the size the stream format fixes")

ZOLVA_GFX_BYTE_RECORD(RectInt, 16);
ZOLVA_GFX_BYTE_RECORD(DrawBuffersRange, 32);
ZOLVA_GFX_BYTE_RECORD(GfxBlendState, 68);
ZOLVA_GFX_BYTE_RECORD(GfxDepthState, 2);
ZOLVA_GFX_BYTE_RECORD(GfxStencilState, 12);
ZOLVA_GFX_BYTE_RECORD(GfxRasterState, 16);
ZOLVA_GFX_BYTE_RECORD(VertexChannelsInfo, 56);
ZOLVA_GFX_BYTE_RECORD(RenderTargetSetup, 112);
ZOLVA_GFX_BYTE_RECORD(RenderPassAttachment, 40);
ZOLVA_GFX_BYTE_RECORD(GeometryJobInstruction, 48);
