#pragma once

// Plain records that device operations take and that the threaded stream copies byte for byte.
// Every record here is standard-layout and free of padding; its size is part of the stream
// format and is checked below.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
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
    bool IsValid() const { return (dimension & 7) != 0; }
};

enum { kShaderChannelCount = 14, kMaxVertexStreams = 4 };

struct VertexChannelsInfo
{
    ChannelInfo channels[kShaderChannelCount];
    bool operator==(const VertexChannelsInfo& o) const { return memcmp(this, &o, sizeof(*this)) == 0; }
};

// The record behind every colour or depth render surface; back ends append their own fields
// (GfxDevice::GetRenderSurfaceRecordSize gives the full size).
enum RenderSurfaceFlags
{
    kSurfaceCreateMipmap = 1 << 1,
    kSurfaceCreateSRGB = 1 << 2,
    kSurfaceCreateRandomWrite = 1 << 4,
    kSurfaceCreateNoTextures = 1 << 6,
    kSurfaceCreateDynamicScale = 1 << 8,
    kSurfaceCreateNoDepth = 1 << 12,
    kSurfaceCreateMemoryless = 1 << 13,
    kSurfaceCreateNoResolve = 1 << 14,
    kSurfaceCreateFlipped = 1 << 15,
};

enum RenderTargetLoadAction { kLoadActionLoad = 0, kLoadActionClear = 1, kLoadActionDontCare = 2 };
enum RenderTargetStoreAction { kStoreActionStore = 0, kStoreActionResolve = 1, kStoreActionStoreAndResolve = 2, kStoreActionDontCare = 3 };

struct RenderSurfaceBase
{
    TextureID textureID;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t samples;
    uint32_t flags;
    int32_t dimension;
    uint8_t loadAction;
    uint8_t storeAction;
    uint8_t colorSurface;
    uint8_t backBuffer;
    uint8_t proxy;
    uint8_t reserved[3];
    RenderSurfaceBase* resolveSurface;
};

// Render-target binding as the stream copies it whole; surfaces are client records on the
// main thread.
struct RenderTargetSetup
{
    RenderSurfaceBase* color[8];
    RenderSurfaceBase* depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t cubemapFace;
    int32_t depthSlice;
    uint32_t flags; // 0x40: depth is read-only in this subpass
    uint8_t colorLoadAction[8];
    uint8_t colorStoreAction[8];
    uint8_t depthLoadAction;
    uint8_t depthStoreAction;
    uint8_t reserved[2];
};

// One attachment of a render pass. For the depth attachment the clear value holds a float
// depth followed by a uint32 stencil.
struct RenderPassAttachment
{
    RenderSurfaceBase* surface;
    int32_t loadAction;
    int32_t storeAction;
    float clearColor[4];
    uint32_t packedTarget; // bits 28-31 cube face, 20-27 mip, 0-19 slice; all ones mean -1
    uint32_t reserved;
};

// A GPU buffer's description and the device object behind it.
enum GfxBufferTarget { kGfxBufferTargetVertex = 1, kGfxBufferTargetIndex = 2 };
struct GfxBufferDesc
{
    uint32_t size;
    uint32_t target;
    uint32_t usage;
    uint32_t unused;
    uint32_t stride;
    uint32_t computeBufferID;
};

// A device buffer. Once it has storage the device links it into its buffer list (after the
// description, so a buffer is still written {desc}); unlinked, both links are null.
struct GfxBuffer
{
    GfxBufferDesc desc;
    GfxBuffer* listPrevious = nullptr;
    GfxBuffer* listNext = nullptr;
};

// Geometry jobs write straight into mapped buffer ranges. The device fills the leading part of
// the caller's job record before the job runs.
struct GeometryJobData
{
    void* vertices;
    void* indices;
    uint32_t vertexSize;
    uint32_t indexSize;
};

// One job writing into ranges of existing buffers (either buffer may be null).
struct GfxBuffer;
struct GeometryJobInstruction
{
    uint32_t handle;
    uint32_t padding;
    void* jobData; // a GeometryJobData-led record; the job function's argument
    GfxBuffer* vertexBuffer;
    uint32_t vertexOffset;
    uint32_t vertexSize;
    GfxBuffer* indexBuffer;
    uint32_t indexOffset;
    uint32_t indexSize;
};

// One job writing temporary memory that is uploaded into a compute buffer when the job ends; the
// memory's address goes into the job record's first pointer.
struct GeometryJobUploadInstruction
{
    uint32_t handle;
    uint32_t padding;
    void* jobData;
    GfxBuffer* target; // compute buffer (desc.computeBufferID, desc.stride), may be null
    uint32_t size;
    uint32_t unused;
};

// One job of a set sharing one dynamic-VBO chunk; the device writes the two pointers.
struct DynamicVBOGeometryJobInstruction
{
    void* vertices;
    void* indices;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t vertexStride;
    uint32_t indexSize;
};

// The two per-eye scissor rectangles of stereo rendering, one block in the stream.
struct StereoScissorRects
{
    RectInt rects[2];
};

struct AsyncUploadRequest;
// Names one queued asynchronous upload: done once the request's version differs from the one
// recorded here, so a handle stays valid after its record has been reused.
struct AsyncUploadHandle
{
    AsyncUploadRequest* request = nullptr;
    uint32_t version = 0;
};

// Bytes an operation reads during the call only: the threaded stream copies them, so the caller
// may reuse its memory as soon as the call returns.
struct GfxBytes
{
    const void* data = nullptr;
    size_t size = 0;
    GfxBytes() = default;
    GfxBytes(const void* d, size_t s) : data(d), size(s) {}
};

// One texture binding of a shader stage (16 bytes, also the value buffer's texture record).
struct GfxTextureParam
{
    uint32_t bindIndex;
    uint32_t samplerIndex;
    uint8_t multisampled;
    uint8_t unused[3];
    uint32_t textureID;
};

// One entry of SetShaderBuffers: a binding point and the object bound there (sampler word or
// buffer handle).
struct GfxShaderBufferEntry
{
    int32_t bindPoint;
    uint32_t value;
};

// Sampler state of one texture.
struct GfxTextureSamplingParams
{
    int32_t filterMode;
    int32_t wrapU, wrapV, wrapW;
    int32_t anisoLevel;
    float mipBias;
    int32_t compareMode; // 0: no depth comparison
    float minLod, maxLod;
    uint32_t reserved;
};

// One vertex stream of DrawBuffers.
struct VertexStreamSource
{
    GfxBuffer* buffer;
    uint32_t offset;
    uint32_t stride;
};

// A compiled program's per-stage object, made by the shader system and destroyed by the device
// that owns it (DestroyGpuShader).
struct GfxGpuShader
{
    virtual ~GfxGpuShader() = default;
};

// Opaque objects of the real device.
struct GPUSkinPoseBuffer;
struct GPUFence;

// One back-end skinning request: source vertices, bones and the destination buffer.
struct GfxSkinOnGPURequest
{
    GfxBuffer* sourceVertices;
    GfxBuffer* destination;
    GfxBuffer* bones;
    uint32_t vertexCount;
    uint32_t bonesPerVertex;
    uint32_t sourceStride;
    uint32_t flags;
};

class VertexDeclaration;

// One draw of a buffer batch: an index buffer (its element size is the index size) and up to
// four vertex streams.
struct GfxBatchDrawRecord
{
    GfxBuffer* indexBuffer;
    uint32_t streamCount;
    uint32_t padding;
    VertexStreamSource streams[4];
    VertexDeclaration* declaration;
};

// A batch of buffer draws for back ends that draw whole batches. The batch owns its items: the
// device that receives it frees them (temporary job memory) once drawn; the other arrays belong
// to the caller and must stay valid until the frame has been rendered. A constant-buffer mask
// holds, for stages 1 to 3, an enable bit (bits 25 to 27) and a 4-bit bind index (bits 4-7,
// 8-11, 12-15).
struct GfxBufferBatch
{
    uint32_t itemCount;
    uint32_t padding;
    void* items;
    const DrawBuffersRange* ranges;
    const GfxTextureParam* textureParams;
    const GfxBatchDrawRecord* draws;
    const void* itemConstants;
    uint32_t recordConstantMask;
    uint32_t itemConstantMask;
    uint32_t itemConstantSize;
    uint32_t secondConstantSize;
};

// Compute resources of the next dispatch.
struct GfxComputeTextureBinding
{
    TextureID texture;
    int32_t bindPoint;
    int32_t mipLevel;
    uint32_t flags;
};
struct GfxComputeBufferBinding
{
    ComputeBufferID buffer;
    int32_t bindPoint;
    int32_t counterBindPoint; // -1: none
    uint32_t flags;
};
struct GfxComputeSamplerBinding
{
    uint32_t sampler;
    int32_t bindPoint;
};

// The two tile sizes of a sparse texture.
struct GfxSparseTileSize
{
    uint32_t width = 1, height = 1;
};

#define ZOLVA_GFX_BYTE_RECORD(T, size) \
    static_assert(std::is_standard_layout_v<T> && std::is_trivially_copyable_v<T>, #T " is copied as bytes"); \
    static_assert(sizeof(T) == (size), #T " has the size the stream format fixes")

ZOLVA_GFX_BYTE_RECORD(RectInt, 16);
ZOLVA_GFX_BYTE_RECORD(StereoScissorRects, 32);
ZOLVA_GFX_BYTE_RECORD(DrawBuffersRange, 32);
ZOLVA_GFX_BYTE_RECORD(GfxBlendState, 68);
ZOLVA_GFX_BYTE_RECORD(GfxDepthState, 2);
ZOLVA_GFX_BYTE_RECORD(GfxStencilState, 12);
ZOLVA_GFX_BYTE_RECORD(GfxRasterState, 16);
ZOLVA_GFX_BYTE_RECORD(VertexChannelsInfo, 56);
ZOLVA_GFX_BYTE_RECORD(RenderSurfaceBase, 48);
ZOLVA_GFX_BYTE_RECORD(RenderTargetSetup, 112);
ZOLVA_GFX_BYTE_RECORD(RenderPassAttachment, 40);
ZOLVA_GFX_BYTE_RECORD(GeometryJobInstruction, 48);
ZOLVA_GFX_BYTE_RECORD(GeometryJobUploadInstruction, 32);
ZOLVA_GFX_BYTE_RECORD(DynamicVBOGeometryJobInstruction, 32);
ZOLVA_GFX_BYTE_RECORD(GeometryJobData, 24);
ZOLVA_GFX_BYTE_RECORD(GfxTextureParam, 16);
ZOLVA_GFX_BYTE_RECORD(GfxShaderBufferEntry, 8);
ZOLVA_GFX_BYTE_RECORD(GfxTextureSamplingParams, 40);
ZOLVA_GFX_BYTE_RECORD(VertexStreamSource, 16);
ZOLVA_GFX_BYTE_RECORD(GfxSkinOnGPURequest, 40);
ZOLVA_GFX_BYTE_RECORD(GfxBatchDrawRecord, 88);
ZOLVA_GFX_BYTE_RECORD(GfxBufferBatch, 64);
ZOLVA_GFX_BYTE_RECORD(GfxComputeTextureBinding, 16);
ZOLVA_GFX_BYTE_RECORD(GfxComputeBufferBinding, 16);
ZOLVA_GFX_BYTE_RECORD(GfxComputeSamplerBinding, 8);
ZOLVA_GFX_BYTE_RECORD(GfxSparseTileSize, 8);
