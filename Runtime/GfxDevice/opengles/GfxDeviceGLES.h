#pragma once

// The OpenGL ES graphics device: renders through Mesa's OpenGL ES (or any ES 2.0 to 3.2 driver)
// on an EGL context of its own, at a chosen feature level. Every GL call goes through its
// GLInterfaceGLES; state objects are applied with the fewest GL calls; framebuffers for render
// target sets are cached; textures are addressed by engine texture ids.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/opengles/ConstantBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"
#include "Runtime/GfxDevice/opengles/TextureUploadGLES.h"
#include "Runtime/Graphics/Format/FormatEnums.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zplatform { class EGLContextGLES; }
class GpuSkinningGLES;
struct GPUSkinPoseBuffer;

struct GfxDeviceGLESDesc
{
    int level = kGLLevelES3;
    int width = 0;      // the pbuffer; 0 renders only into framebuffer objects
    int height = 0;
    int samples = 0;
    bool srgb = false;
    bool offscreen = false; // no pbuffer: the back buffer is a framebuffer object of width x height
    // A context to run on instead of one of the device's own (the shell's): the device makes it
    // current but neither creates nor destroys it.
    zplatform::EGLContextGLES* context = nullptr;
};

// Deletes a device's context only when the device made it.
struct EGLContextReleaseGLES
{
    bool owned = true;
    void operator()(zplatform::EGLContextGLES* context) const;
};

// Graphics formats the back end uploads, as the ints its records keep (the engine's numbering).
enum GraphicsFormatGLES
{
    kGraphicsFormatNone = static_cast<int>(GraphicsFormat::None),
    kGraphicsFormatSRGBA8 = static_cast<int>(GraphicsFormat::RGBA8_SRGB),
    kGraphicsFormatR8 = static_cast<int>(GraphicsFormat::R8_UNorm),
    kGraphicsFormatR16 = static_cast<int>(GraphicsFormat::R16_UNorm),
    kGraphicsFormatRGBA8 = static_cast<int>(GraphicsFormat::RGBA8_UNorm),
    kGraphicsFormatRG16F = static_cast<int>(GraphicsFormat::RG16_SFloat),
    kGraphicsFormatRGBA16F = static_cast<int>(GraphicsFormat::RGBA16_SFloat),
    kGraphicsFormatRGBA32F = static_cast<int>(GraphicsFormat::RGBA32_SFloat),
    kGraphicsFormatR16F = static_cast<int>(GraphicsFormat::R16_SFloat),
    kGraphicsFormatR32F = static_cast<int>(GraphicsFormat::R32_SFloat),
    kGraphicsFormatRG32F = static_cast<int>(GraphicsFormat::RG32_SFloat),
    kGraphicsFormatRGB10A2 = static_cast<int>(GraphicsFormat::RGB10A2_UNormPack32),
    kGraphicsFormatBGRA8 = static_cast<int>(GraphicsFormat::BGRA8_UNorm), // bytes B, G, R, A: RGBA storage read through a channel swizzle
    kGraphicsFormatD16 = static_cast<int>(GraphicsFormat::D16_UNorm),
    kGraphicsFormatD24S8 = static_cast<int>(GraphicsFormat::D24_UNorm_S8_UInt),
    kGraphicsFormatD32S8 = static_cast<int>(GraphicsFormat::D32_SFloat_S8_UInt),
    // Compressed families: ETC (118), ETC2 and EAC (119-128), ASTC 4x4 to 12x12 (129-140; sRGB
    // then linear for each block size).
    kGraphicsFormatETC_RGB = static_cast<int>(GraphicsFormat::RGB_ETC_UNorm),
    kGraphicsFormatETC2_SRGB = static_cast<int>(GraphicsFormat::RGB_ETC2_SRGB),
    kGraphicsFormatETC2_RGB = static_cast<int>(GraphicsFormat::RGB_ETC2_UNorm),
    kGraphicsFormatETC2_SRGB_A1 = static_cast<int>(GraphicsFormat::RGB_A1_ETC2_SRGB),
    kGraphicsFormatETC2_RGB_A1 = static_cast<int>(GraphicsFormat::RGB_A1_ETC2_UNorm),
    kGraphicsFormatETC2_SRGBA8 = static_cast<int>(GraphicsFormat::RGBA_ETC2_SRGB),
    kGraphicsFormatETC2_RGBA8 = static_cast<int>(GraphicsFormat::RGBA_ETC2_UNorm),
    kGraphicsFormatEAC_R = static_cast<int>(GraphicsFormat::R_EAC_UNorm),
    kGraphicsFormatEAC_R_Signed = static_cast<int>(GraphicsFormat::R_EAC_SNorm),
    kGraphicsFormatEAC_RG = static_cast<int>(GraphicsFormat::RG_EAC_UNorm),
    kGraphicsFormatEAC_RG_Signed = static_cast<int>(GraphicsFormat::RG_EAC_SNorm),
    kGraphicsFormatASTC4x4_SRGB = static_cast<int>(GraphicsFormat::RGBA_ASTC4X4_SRGB),
    kGraphicsFormatASTC4x4 = static_cast<int>(GraphicsFormat::RGBA_ASTC4X4_UNorm),
    kGraphicsFormatASTC12x12 = static_cast<int>(GraphicsFormat::RGBA_ASTC12X12_UNorm),
};


// The GL enums of a graphics format with the sizes of its descriptor.
struct GLFormatRecord
{
    uint32_t internalFormat = 0, format = 0, type = 0;
    int bytesPerPixel = 0;  // uncompressed formats
    int blockBytes = 0;     // compressed formats: bytes of one block of blockWidth x blockHeight
    int blockWidth = 1, blockHeight = 1;
    bool IsCompressed() const { return blockBytes > 0; }
    // Bytes of one w x h image (whole blocks for compressed formats).
    uint64_t ImageSize(int w, int h) const
    {
        if (!IsCompressed())
            return static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * static_cast<uint64_t>(bytesPerPixel);
        return static_cast<uint64_t>((w + blockWidth - 1) / blockWidth) * static_cast<uint64_t>((h + blockHeight - 1) / blockHeight) *
               static_cast<uint64_t>(blockBytes);
    }
};
// The GL formats of a graphics format; internalFormat 0 when GL cannot hold it.
GLFormatRecord GetGLFormatRecord(int graphicsFormat);
// The descriptor's channel swizzle of a format (sampled channel i reads swizzle[i]: 0 red ...
// 3 alpha, 4 zero, 5 one); false when GL's own reading of the storage gives the same channels.
bool GetGraphicsFormatSwizzleGLES(int graphicsFormat, int swizzle[4]);
// The GLSL program types (2 to 8) are the shader system's; a level accepts those its caps list.
enum
{
    kGpuProgramTypeFirstGLSL = 2,
    kGpuProgramTypeLastGLSL = 8,
};
// One bit per program type the caps accept (bit n: type n).
uint32_t GetSupportedProgramTypeMaskGLES(const GraphicsCapsGLES& caps);
// Whether the caps let a graphics format be sampled (compressed families need their flag).
bool IsGraphicsFormatSampledGLES(const GraphicsCapsGLES& caps, int graphicsFormat);

// The record of a texture id that reached GL, kept in the process-wide resource-id table.
struct TextureRecordGLES
{
    uint32_t name = 0;               // 0: no GL texture yet
    uint64_t writeStamp = 0;         // barrier counter + 1 at the last shader write (0: never written by a shader)
    uint32_t target = GL_TEXTURE_2D;
    int graphicsFormat = kGraphicsFormatRGBA8;
    int width = 1, height = 1;
    int depth = 1;                   // 3D depth, array slices, 6 for a cube
    int mipCount = 1;
    uint32_t internalFormat = 0;     // GL internal format (image binding)
    uint32_t secondName = 0;         // an extra texture for image binding; deleted with the record
    int samples = 1;
    bool immutable = false;          // storage allocated once for every level
    uint32_t linearView = 0;         // sRGB textures bound as images: a view with the linear format
    uint32_t bufferStorage = 0;      // buffer textures: the GL buffer the texture reads
};

// Buffer target bits of this back end beside the compute kinds of the buffer code: 0x10 the
// append usage, 0x40 buffers that can hold indirect arguments.
enum : uint32_t
{
    kGfxBufferTargetAppendGLES = 0x10,
    kGfxBufferTargetIndirectGLES = 0x40,
};
// A compute buffer bound without a binding point (only its counter, or only its use).
enum { kNoComputeBindingGLES = 0x7FFFFFFF };
// Slots of the built-in constant buffers (created by the stereo support).
enum { kBuiltinConstantBufferSlotsGLES = 4 };
// The graphics format of buffer textures (one 32-bit float per texel).
enum { kGraphicsFormatBufferTextureGLES = 49 };

typedef BufferGLES GfxBufferGLES;

struct GfxComputeProgram
{
    GlslGpuProgramGLES* program;
};

// A constant buffer made for compute shaders: its id in the device's compute constant-buffer map.
struct GfxComputeConstantBuffer
{
    uint32_t id;
    uint32_t size;
};

// A loose uniform of a compute program: base type 0 float, 1 int, anything else unsigned int.
struct ComputeUniformGLES
{
    int baseType;
    int location;
    int arraySize;
    int rows;
    int columns;
};

// What ResolveComputeProgramResources fills for a compute kernel (the device interface hands it
// over untyped). Texture entries: name, unit, sampler index and the value after it in the
// parameter; random-write entries: name, binding, then -1 twice after an update.
struct ComputeResourceEntryGLES
{
    int nameId = -1;
    int binding = -1;
    int samplerIndex = -1;
    int samplerExtra = -1;
};
struct ComputeConstantBufferMemberGLES
{
    int nameId, offset, arraySize, baseType, rows, columns;
};
struct ComputeConstantBufferLayoutGLES
{
    int nameId = -1;
    std::vector<ComputeConstantBufferMemberGLES> members;
};
struct ComputeLooseUniformGLES
{
    int nameId;
    ComputeUniformGLES uniform;
};
struct ComputeProgramResourcesGLES
{
    std::vector<std::pair<int, int>> constantBufferBindings; // block name, block binding
    std::vector<ComputeResourceEntryGLES> buffers;
    std::vector<int> bufferBindings;                          // parallel to buffers
    std::vector<ComputeResourceEntryGLES> textures;
    std::vector<ComputeResourceEntryGLES> randomWrites;
    int threadGroupSize[3] = {0, 0, 0};
    std::vector<ComputeConstantBufferLayoutGLES> constantBufferLayouts;
    std::vector<ComputeLooseUniformGLES> looseUniforms;
};
// Flag bit 0 of ResolveComputeProgramResources: update a kernel after a re-link.
enum { kComputeResolveUpdateGLES = 1 };

// One vertex stream of a draw.
struct VertexStreamGLES
{
    GfxBuffer* buffer;
    uint32_t stride;
    uint32_t offset;
};

// An asynchronous readback: pixels (or a buffer's bytes) go into a pixel-pack buffer behind a
// fence; once the fence has passed they are copied out, pixels converted into the request's format.
struct AsyncReadbackGLES : GfxAsyncReadbackData
{
    uint32_t packBuffer = 0;
    void* fence = nullptr;
    uint64_t byteCount = 0;      // bytes in the pack buffer
    void* destination = nullptr; // receives the bytes when set
    std::vector<uint8_t> bytes;  // else they land here once done: rows bottom row first, slice after slice
    // Pixels: depth slices of width x height, read as readFormat (RGBA8 or RGBA32F; 0: buffer
    // bytes, copied as they are) through the texture's channel swizzle, written as format.
    int readFormat = 0, format = 0;
    int width = 0, height = 0, depth = 0;
    int swizzle[4] = {0, 1, 2, 3};
    bool swizzled = false;
};

// The vertex declaration of this back end: the channel layout itself (attributes are set per draw
// from the bound program's locations).
class VertexDeclarationGLES : public VertexDeclaration
{
public:
    explicit VertexDeclarationGLES(const VertexChannelsInfo& key) : VertexDeclaration(key), channels(key) {}
    VertexChannelsInfo channels;
};

// The device's declarations: one per channel layout, destroyed with the cache.
class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
public:
    VertexDeclarationCacheGLES() : VertexDeclarationCache(false) {}
    ~VertexDeclarationCacheGLES() override;
    void DestroyAll();

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& key) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;

private:
    std::vector<VertexDeclaration*> m_Created;
};

// Primitives of n indices (or vertices) of a topology, as the frame statistics count them.
uint64_t GetPrimitiveCountGLES(unsigned topology, uint64_t n);

// Buffer uploads of one kind: how many and how many bytes.
struct BufferUploadStatsGLES
{
    uint64_t count = 0;
    uint64_t bytes = 0;
};

// The values set on the device itself (SetGlobalFloats, SetGlobalTexture), answered to programs
// as a property sheet: any number of floats per name, padded to whole matrices.
class GlobalPropertySheetGLES : public GpuProgramValueSource
{
public:
    // Whether the stored floats changed.
    bool SetFloats(int nameId, const float* values, int count);
    bool SetTexture(int nameId, TextureID texture);
    GpuValueLookup FindValue(int group, int nameId) const override;
    GpuValueLookup FindTexture(int nameId, int dimension) const override;
    GpuValueLookup FindBuffer(int nameId) const override { return {}; }
    bool Empty() const { return m_Floats.empty() && m_Textures.empty(); }

private:
    struct Floats
    {
        std::vector<float> values; // count rounded up to 16
        int count = 0;
    };
    std::unordered_map<int, Floats> m_Floats;
    std::unordered_map<int, TextureID> m_Textures;
};

class GfxDeviceGLES;

// Memory-barrier kinds in index order and their GL bits.
enum BarrierKindGLES
{
    kBarrierVertexAttribGLES = 0,
    kBarrierElementArrayGLES,
    kBarrierUniformGLES,
    kBarrierTextureFetchGLES,
    kBarrierImageAccessGLES,
    kBarrierCommandGLES,
    kBarrierPixelBufferGLES,
    kBarrierTextureUpdateGLES,
    kBarrierBufferUpdateGLES,
    kBarrierFramebufferGLES,
    kBarrierTransformFeedbackGLES,
    kBarrierAtomicCounterGLES,
    kBarrierShaderStorageGLES,
    kBarrierKindCountGLES
};
inline constexpr uint32_t kBarrierBitsGLES[kBarrierKindCountGLES] = {0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};
// The kinds a batch may issue: after every batch, before indirect draws, before dispatches.
enum : uint32_t
{
    kBarrierMaskDefaultGLES = 15407,
    kBarrierMaskDrawIndirectGLES = 15471,
    kBarrierMaskDispatchGLES = 14380,
};

// The stereo primitives the device layer's stereo support drives (a separate object: its viewport
// and scissor operations must not be the device's own SetViewport and SetScissorRect).
class StereoImplGLES : public ISinglePassStereoImpl
{
public:
    explicit StereoImplGLES(GfxDeviceGLES& device) : m_Device(device) {}
    void SetViewport(const RectInt& rect) override;
    void EnableScissor() override;
    void SetScissorRect(const RectInt& rect) override;
    void SetActiveEye(int eye, bool eyeIndexOnly) override;
    void CreateStereoConstantBuffer(int slot, const char* name, uint32_t size, const void* data) override;
    void UpdateStereoConstantBuffer(int slot, const void* data) override;
    void UpdateStereoMatrix(int slot, uint32_t offset, const Matrix4x4f& m) override;
    void UpdateStereoVector(int slot, uint32_t offset, const Vector4f& v) override;
    void DrawBuffersStereo(const StereoDrawArgs& args, bool drawBothEyes) override;

private:
    GfxDeviceGLES& m_Device;
};

class GfxDeviceGLES : public GfxThreadableDevice
{
public:
    // Creates the context and the device; null with *error filled (never a crash) when the
    // platform has no OpenGL ES.
    static GfxDeviceGLES* Create(const GfxDeviceGLESDesc& desc, std::string* error);
    ~GfxDeviceGLES() override;

    GLInterfaceGLES& GetApi() { return m_Api; }
    const GraphicsCapsGLES& GetCaps() const { return m_Api.GetCaps(); }
    GraphicsCapsGLES& GetWritableCaps() { return m_Api.GetCaps(); }
    zplatform::EGLContextGLES* GetContext() { return m_Context.get(); }
    int GetLevel() const { return m_Api.GetLevel(); }

    // Device core: second-phase set-up (also after anything changed GL behind the device's back),
    // plug-in event brackets, frames, context ownership and the small fixed answers.
    void OnCreate();
    void InvalidateState() override;
    void BeforePluginEvent() override;
    void AfterPluginEvent() override;
    bool IsValidState() const override { return true; }
    bool HandleInvalidState() override;
    void SetActiveContext(void* context) override;
    int GetDeviceLevel() const override { return GetCaps().level; }
    void BlendBarrier() override;
    void SetInvertProjectionMatrix(bool invert) override {}
    void Flush() { m_Api.Submit(0); }
    void Finish() { m_Api.Submit(1); }
    // The state cache every slot family reads and writes.
    DeviceStateGLES& GetState() { return m_State; }
    const DeviceStateGLES& GetState() const { return m_State; }

    void Clear(uint32_t clearFlags, ColorRGBAf color, float depth, int stencil) override;

    // Render state objects: one per distinct description, kept for the device's life.
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() const override;
    bool GetSRGBWriteRequested() const { return m_SRGBWriteRequested; }
    void SetUserBackfaceMode(bool enable) override;
    void SetInvertWindingOrder(bool invert) override;
    // Forced cull mode (-1: none): re-applies the current raster state with it.
    void SetForcedCullMode(int mode);
    void SetForceCullMode(int mode) override;
    // The front face that the winding flags give: GL_CW when invert winding equals the user flip.
    uint32_t GetFrontFaceGLES() const;
    // The applied state objects are forgotten (the next set of each reaches GL).
    void ForgetAppliedStateObjects();

    // Transforms, viewport and scissor.
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    // The view-projection of the kept projection and view, handed with matrix to the stereo support.
    void RecalculateStereoMatrices(const Matrix4x4f& matrix);
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_State.viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_State.scissorEnabled; }
    RectInt GetScissorRect() const override { return m_State.scissorRect; }

    // The single-pass stereo primitives (StereoImplGLES forwards the device layer's calls here).
    void SetStereoViewport(const RectInt& rect);
    void EnableStereoScissor();
    void SetStereoScissorRect(const RectInt& rect);
    void UpdateAndBindStereoConstantBuffers(int eye, bool eyeIndexOnly);
    // After a render-target change: the stereo mode's per-eye setup of the new target.
    void StereoSetRenderTargets();
    // The constant-buffer cache index of a built-in slot, ConstantBufferCache::kNotFound when none.
    uint32_t GetBuiltinConstantBufferIndex(int slot) const
    {
        return slot >= 0 && slot < kBuiltinConstantBufferSlotsGLES ? m_BuiltinConstantBuffers[slot] : ConstantBufferCache::kNotFound;
    }
    void CreateStereoConstantBuffer(int slot, const char* name, uint32_t size, const void* data);
    void SetStereoConstantBufferData(int slot, const void* data);
    void SetStereoConstantBufferMatrix(int slot, uint32_t offset, const Matrix4x4f& m);
    void SetStereoConstantBufferVector(int slot, uint32_t offset, const Vector4f& v);
    // Writes size bytes at offset of a slot's buffer; bytes equal to the buffer's leave it clean.
    void WriteStereoConstantBuffer(int slot, uint32_t offset, const void* data, uint32_t size);
    void DrawStereoInstanced(GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount,
                             const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, uint32_t maxVertexCount,
                             bool instanceDoubling);

    void BeginFrame() override;
    void EndFrame() override;
    void FlushRendering() override;
    void FinishRendering() override;
    void PresentFrame() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    bool UsesClipDepthMinusOneToOne() const override { return true; }
    bool UsesReversedDepth() const override { return false; }

    void UploadTexture2D(TextureID texture, const void* data, size_t dataSize, int width, int height, int format, int mipCount) override;
    void UploadTextureSubData2D(TextureID texture, const void* data, size_t dataSize, int mip, int x, int y, int width, int height, int format) override;
    void DeleteTexture(TextureID texture) override;
    // Cube faces (+X, -X, +Y, -Y, +Z, -Z), each faceDataSize bytes holding its mips in order.
    void UploadTextureCube(TextureID texture, GfxBytes data, int faceDataSize, int size, int format, int mipCount, uint32_t flags) override;
    // Mips in order, each holding every slice (3D textures and arrays need level 2 or higher).
    void UploadTexture3D(TextureID texture, GfxBytes data, int width, int height, int depth, int format, int mipCount, uint32_t flags) override;
    void UploadTexture2DArray(TextureID texture, GfxBytes data, int width, int height, int sliceCount, int format, int mipCount, uint32_t flags) override;
    // Cube arrays (level 4 with cube-map arrays): mips in order, each holding cubeCount x 6
    // faces (cube-major, faces +X, -X, +Y, -Y, +Z, -Z).
    void UploadTextureCubeArray(TextureID texture, GfxBytes data, int size, int cubeCount, int format, int mipCount, uint32_t flags) override;
    // Layered textures of any graphics format (compressed ones included) for target
    // GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D, GL_TEXTURE_2D_ARRAY or GL_TEXTURE_CUBE_MAP_ARRAY. depth
    // counts slices (cube arrays: cubes); cube faces are faceDataSize bytes each.
    bool UploadTextureLayeredGLES(TextureID texture, uint32_t target, GfxBytes data, int width, int height, int depth, int graphicsFormat,
                                  int mipCount, size_t faceDataSize = 0);
    // Replaces a region of layers [layer, layer + layerCount) of one mip of a layered texture
    // (cube: faces; cube array: cube * 6 + face; 3D: z slices) in the texture's own format.
    // Compressed regions start on block boundaries.
    bool UploadTextureSubDataLayeredGLES(TextureID texture, GfxBytes data, int mip, int x, int y, int layer, int width, int height, int layerCount);
    // Filtering, wrapping, LOD range and depth comparison as a sampler object (one per distinct
    // set of values, shared by textures); below level 2 the texture's own parameters are set.
    void SetTextureParams(TextureID texture, const GfxTextureSamplingParams& params) override;
    // Texture-to-texture copies (GL image copies; 2D without them through a read framebuffer).
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, int sourceMipCount, TextureID destination, int destinationElement,
                            int destinationMip, int destinationMipCount) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width, int height,
                           TextureID destination, int destinationElement, int destinationMip, int destinationX, int destinationY) override;
    void SetTextureName(TextureID texture, const char* name) override;

    // Render surfaces and targets (GfxDeviceGLESRenderTargets.cpp). The device layer's names are
    // the overrides; the back end's own names are the functions they call.
    size_t GetRenderSurfaceRecordSize(bool color) const override { return sizeof(RenderSurfaceGLES); }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format) override { return CreateRenderColorSurface(surface, format); }
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override { return CreateRenderDepthSurface(surface, depthFormat); }
    // DestroyRenderSurface of the back end (the device layer's DestroyRenderSurface calls it).
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    using GfxDevice::CreateRenderColorSurface;
    using GfxDevice::CreateRenderDepthSurface;
    bool CreateRenderColorSurface(RenderSurfaceBase* surface, int format);
    bool CreateRenderDepthSurface(RenderSurfaceBase* surface, int depthFormat);
    void SetRenderSurfaceTexture(RenderSurfaceBase* surface, TextureID previous) override { AliasRenderSurface(surface, previous); }
    void AliasRenderSurface(RenderSurfaceBase* surface, TextureID previous);
    void EnsureRenderSurfaceTextureID(RenderSurfaceBase* surface) override { CreateTextureIdForSurface(surface); }
    void CreateTextureIdForSurface(RenderSurfaceBase* surface);
    // SetRenderTargets of the back end: the device layer validates, then calls this.
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override { SetBackBufferSurfaces(color, depth); }
    void SetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    void DiscardActiveTargetContents() override { InvalidateRenderTarget(); }
    void InvalidateRenderTarget();
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height) override;
    void SetStereoTarget(int eye) override;
    void GenerateMips(RenderSurfaceBase* surface) override;
    // Reads the current target: x, y to the far corner x2, y2, as RGBA8 rows (bottom row first).
    bool ReadbackImage(int x, int y, int x2, int y2, void* rgba8);
    bool ReadbackImage(const ImageRef& image, int left, int bottom, int width, int height, int destX, int destY) override
    {
        return ReadbackImageInto(image, left, bottom, width, height, destX, destY);
    }
    bool ReadbackImageInto(const ImageRef& image, int x, int y, int width, int height, int destX, int destY);
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;

    // The framebuffer manager and the current context's framebuffers.
    FramebufferManagerGLES& GetFramebufferManager() { return *m_FramebufferManager; }
    ContextFramebuffersGLES& CurrentFramebuffers() { return m_FramebufferManager->CurrentFramebuffers(); }
    // The current context's record (null before the manager exists); the platform's surface
    // code reads its target and back-buffer setup.
    ContextFramebuffersGLES* GetContextFramebuffers() { return m_FramebufferManager ? &CurrentFramebuffers() : nullptr; }
    // Render textures whose mips are generated when the framebuffer manager finishes pending work.
    void QueueMipGeneration(RenderSurfaceBase* surface);
    void RemovePendingMips(RenderSurfaceBase* surface);
    void GenerateQueuedMips();
    const std::vector<RenderSurfaceBase*>& GetPendingMipmaps() const { return m_PendingMipmaps; }
    // The current blend, depth and stencil states give way to their variants that write what a
    // clear writes (all channels, depth, all stencil bits); the variants stay current.
    void ApplyClearStateVariants(uint32_t glClearMask);
    void ProcessPendingTextureBarriers();

    // Texture slots of the device interface (GfxDeviceGLESTextures.cpp).
    void SetTextures(int stage, std::span<const GfxTextureParam> textures) override;
    void RegisterNativeTexture(TextureID texture, void* nativeTexture, int dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    using GfxDevice::GenerateMips;
    void GenerateMips(TextureID texture);
    void InvokePluginTextureUpdate(GfxPluginEventDataCallback callback, void* parameters) override { UpdateTextureFromPlugin(callback, parameters); }
    // Calls back with event 7, uploads what the callback left as mip 0, calls back with event 8.
    void UpdateTextureFromPlugin(GfxPluginEventDataCallback callback, void* parameters);
    GfxSparseTileSize CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, GfxBytes data, int rowPitch) override;
    // The texture-unit part of the state cache.
    DeviceStateGLES& GetTextureUnits() { return m_State; }

    // Texture records by id, through the process-wide resource-id table (an id above 0xFFFFF is
    // reported and has no record).
    TextureRecordGLES* LookupTextureRecord(TextureID texture) const;
    TextureRecordGLES* GetOrCreateTextureRecord(TextureID texture);
    // Removes the record without touching GL (aliases, native textures).
    void RemoveTextureRecord(TextureID texture);
    // Removes the record and deletes its GL textures.
    void DeleteTextureRecord(TextureID texture);

    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    // Replaces the whole contents (data holds the buffer's size); the device layer's UpdateBuffer.
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void ReplaceBufferData(GfxBuffer* buffer, const void* data);
    const BufferUploadStatsGLES& GetVertexUploadStats() const { return m_VertexUploads; }
    const BufferUploadStatsGLES& GetIndexUploadStats() const { return m_IndexUploads; }
    void DeleteBuffer(GfxBuffer* buffer) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    bool Supports32BitIndices() const override { return GetCaps().has32BitIndexBuffer; }

    void SetComputeProgram(ComputeProgramHandle program) override;
    void DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID arguments, uint32_t argumentsOffset) override;
    // Draws vertex streams with counts from an argument buffer (a compute buffer id) at an offset.
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, std::span<const VertexStreamSource> streams, VertexDeclaration* declaration, int topology,
                             ComputeBufferID arguments, uint32_t argumentsOffset) override;
    void DrawProcedural(int topology, int vertexCount, int instanceCount) override;
    void DrawProceduralIndirect(int topology, ComputeBufferID arguments, uint32_t argumentsOffset) override;
    void DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int baseVertex) override;
    void DrawProceduralIndexedIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID arguments, uint32_t argumentsOffset) override;
    // The buffer created with this compute-buffer id (null when none).
    GfxBufferGLES* FindComputeBuffer(ComputeBufferID id) const;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override { return m_RandomWriteHighest != -1; }
    void SetComputeBufferData(ComputeBufferID buffer, GfxBytes data, size_t offset) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset) override;
    void UpdateComputeResources(std::span<const GfxComputeTextureBinding> textures, std::span<const GfxComputeBufferBinding> buffers,
                                std::span<const GfxComputeSamplerBinding> samplers, std::span<const GfxComputeTextureBinding> randomWriteTextures) override;
    // The binding lists of a dispatch: textures sampled, buffers read, random-write targets (a
    // binding point with the top bit set binds the id as an image, otherwise as a compute buffer).
    void SetComputeResources(std::span<const GfxComputeTextureBinding> textures, std::span<const GfxComputeBufferBinding> buffers,
                             std::span<const GfxComputeTextureBinding> randomWrites);
    void DispatchComputeIndirect(ComputeProgramHandle program, ComputeBufferID arguments, uint32_t argumentsOffset);
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferHandle* out) override;
    void DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* buffers) override;
    void UpdateComputeConstantBuffers(std::span<const GfxConstantBufferUpdate> buffers, uint32_t dirtyMask, GfxBytes data) override;
    // Uploads the dirty buffers' bytes (at their offsets in data; a buffer the GPU may still read is
    // replaced first) and binds every buffer with a binding point as a uniform buffer.
    void SetComputeConstantBuffers(std::span<const GfxConstantBufferUpdate> buffers, uint32_t dirtyMask, GfxBytes data);
    size_t GetComputeConstantBufferCount() const { return m_ComputeConstantBuffers.size(); }
    // Sets a loose uniform of a compute program from byteCount bytes: more than it holds is cut
    // (with an assertion-class message), fewer set nothing (error).
    void SetComputeUniform(ComputeProgramHandle program, const ComputeUniformGLES& uniform, int byteCount, const void* data);
    // Reflects a compute program into a kernel's resource lists (resources: a
    // ComputeProgramResourcesGLES); flag kComputeResolveUpdateGLES updates existing lists.
    void ResolveComputeProgramResources(ComputeProgramHandle program, void* resources, uint32_t flags) override;
    // Binds a texture as an image on unit (an sRGB one through a linear view); a shader write.
    void BindImageTexture(TextureID texture, int unit);
    // Binds a buffer as shader storage at binding (kNoComputeBindingGLES: none), its append counter
    // from counterInfo (high 16 bits: byte offset in the counter buffer, low: binding; negative:
    // none); written: the command writes it.
    void BindComputeBuffer(GfxBufferGLES* buffer, int binding, int counterInfo, bool recordUse, bool written);
    // Bindings with bit 31 (buffer sampler) or bit 30 (buffer image): a GL_TEXTURE_BUFFER texture
    // over the buffer's storage, made on first use and kept in the buffer's compute record.
    void BindComputeBufferAsTexture(GfxBufferGLES* buffer, uint32_t binding);
    void ReleaseComputeBufferTexture(GfxBufferGLES* buffer);
    ComputeBufferRecordGLES* EnsureComputeRecord(GfxBufferGLES* buffer);
    // The buffer whose counter occupies a slot of the counter buffer (null: none).
    const GfxBufferGLES* GetCounterSlotOwner(int slot) const { return slot >= 0 && slot < 256 ? m_CounterSlots[slot] : nullptr; }
    DataBufferGLES* GetCounterBuffer() const { return m_CounterBuffer; }
    GfxAsyncReadbackData* CreateAsyncReadbackData() override { return new AsyncReadbackGLES(); }
    void DeleteAsyncReadbackData(GfxAsyncReadbackData* data) override;
    void AsyncReadback(GfxAsyncReadbackData* data, const GfxAsyncReadbackRequest& request) override;
    void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) override;
    void AsyncReadbackBufferGLES(AsyncReadbackGLES& readback, const GfxAsyncReadbackRequest& request);

    // Stereo. Multi-pass stereo (mode 1) draws every DrawBuffers once per eye, with that eye's
    // viewport and with linked constant buffers (BindStereoConstantBuffers) reading the eye's
    // contents. Single-pass modes need multiview or layered viewports, which the caps report;
    // asking for one this device lacks is refused with an error.
    void SetSinglePassStereo(int mode) override;
    void BindStereoConstantBuffers(const char* left, const char* right, const char* target, uint32_t size) override;
    // The third named buffer draws with the first's contents for the left eye and the second's for
    // the right one (eye variants of the constant-buffer cache).
    void LinkStereoConstantBuffers(const char* left, const char* right, const char* target, uint32_t size);
    // The CPU copy of a named constant buffer (null when unknown; with several sizes of one name,
    // the first made).
    const std::vector<uint8_t>* GetConstantBufferBytes(const std::string& name) const;

    // Constant buffers (GfxDeviceGLESPrograms.cpp), kept in the device's ConstantBufferCache under
    // (size << 32 | name id): the bytes a program's uniform block of that name and size reads.
    // Writes touch the CPU copy; the pre-draw step uploads what changed, replacing a buffer the
    // GPU may still read instead of overwriting it.
    void UpdateConstantBuffer(const char* name, GfxBytes bytes) override;
    ConstantBufferCache& GetConstantBufferCache();
    // The cache index of the first entry of a block name, ConstantBufferCache::kNotFound when none.
    uint32_t FindConstantBufferByNameGLES(const std::string& name) const;

    // Textures with a graphics format (the interface's upload formats map onto these). A size or
    // format the caps refuse fails with an error, or falls back (half floats decoded to RGBA8
    // where half-float textures cannot be sampled).
    bool UploadTextureGLES(TextureID texture, const void* data, size_t dataSize, int width, int height, int graphicsFormat, int mipCount);
    const TextureRecordGLES* GetTextureRecord(TextureID texture) const;
    void SetTextureSampling(TextureID texture, bool linear, bool repeat);

    // Programs (GfxDeviceGLESPrograms.cpp). The interface's path: code is one GLSL text with stage
    // sections (any program type of this back end); info receives the parameters. Null, with the
    // driver's log reported, when it does not compile or link.
    GpuProgram* CreateGpuProgram(int programType, GfxBytes source, GpuProgramCreationRecord& info) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void DestroyGpuProgramParameters(GpuProgramParameters* parameters);
    // Makes the linked (or vertex) program of the stages current with its parameters and applies
    // the prepared values. A malformed value buffer is reported with an error.
    void SetShadersThreadable(const GfxShaderStages& shaders, const GfxShaderValueBuffers& values) override;
    // A program (GLSL kind) becomes current with its parameters and prepared values; anything
    // else clears the current program.
    void SetShaders(GpuProgram* program, const GpuProgramParameters* parameters, const uint8_t* values, size_t valuesSize);
    // Applies the values a sheet holds for the current program's parameters (an empty sheet, or
    // no current program, does nothing and leaves the apply counter alone).
    void ApplyGpuProgramParameters(const GpuProgramValueSource& sheet);
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override;
    bool IsShaderActive(int stage) const;
    // Moves the binding of each constant buffer of keysFrom to the one of keysTo where the two
    // differ, and stores the instancing array size the next draws use.
    void RemapConstantBuffersForInstancing(const uint64_t* keysFrom, const uint64_t* keysTo, int count, int instancingArraySize);
    // The engine's instancing asks through this: buffer keys[i] is served by boundKeys[i], and
    // the bound instance count picks the program variant (0, with the lists swapped, undoes it).
    void ResizeInstancingBuffers(const uint64_t* keys, const uint64_t* boundKeys, int count, uint32_t boundInstances) override
    {
        RemapConstantBuffersForInstancing(keys, boundKeys, count, static_cast<int>(boundInstances));
    }
    int GetInstancingArraySize() const { return m_InstancingArraySize; }
    uint32_t GetProgramApplyCounter() const { return m_ProgramApplyCounter; }
    GlslGpuProgramGLES* GetCurrentProgram() const { return m_Program; }

    // What GlslGpuProgramGLES::ApplyParameters hands the device besides the constant-buffer cache:
    // texture records, buffers for buffer parameters and the last block.
    void SetProgramTexturesGLES(const uint8_t* records, int count);
    void BindProgramBufferGLES(const GpuBufferParam& param, uint32_t bufferId);
    void SetTrailingParameterBlock(const uint8_t* data, const uint8_t* end);
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;
    // The device's dynamic vertex buffer: generic buffers, buffer mode 1, no minimum sizes.
    DynamicVBO* CreateDynamicVBO() override;
    VertexDeclarationCacheGLES& GetVertexDeclarationCache() { return m_VertexDeclarationCache; }
    // Draws through DrawGLES; the declaration must be one of this device's.
    void DrawBuffers(GfxBuffer* indexBuffer, int indexSize, std::span<const VertexStreamSource> streams,
                     std::span<const DrawBuffersRange> ranges, VertexDeclaration* declaration) override;

    // Programs made and set directly, fed from the device's own property sheet.
    GlslGpuProgramGLES* CreateGpuProgram(const std::string& source, const char* name);
    ComputeProgramHandle CreateComputeProgram(const std::string& source, const char* name);
    // The interface's forms: the code is GLSL ES 3.10 text.
    ComputeProgramHandle CreateComputeProgram(GfxBytes code, const char* name) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void SetShaders(GlslGpuProgramGLES* program);
    // Values every program reads by name (any number of floats: arrays are kept whole).
    void SetGlobalFloats(int propertyId, const float* values, int count);
    void SetGlobalTexture(int propertyId, TextureID texture);
    void SetGlobalBuffer(int bindingIndex, GfxBuffer* buffer); // shader-storage binding

    // Draws from vertex streams laid out by channels (attribute per channel), with an optional
    // index buffer (indexSize 2 or 4).
    void DrawGLES(const VertexStreamGLES* streams, int streamCount, const VertexChannelsInfo& layout,
                  GfxBuffer* indexBuffer, int indexSize, const DrawBuffersRange* ranges, int rangeCount);

    // Reads RGBA8 pixels of the active colour target (GL's bottom-left origin).
    bool ReadbackImage(const RectInt& rect, void* rgba8) { return ReadbackImage(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, rgba8); }
    // Reads a buffer back (compute results).
    bool ReadbackBuffer(GfxBuffer* buffer, void* out, size_t size, size_t offset);

    DataBufferPoolGLES& GetBufferPool() { return *m_BufferPool; }

    // Memory barriers: shader writes are made visible before the next use that needs them. Each
    // barrier kind (kBarrier*GLES) remembers the counter value when it was last issued; a resource
    // written by a shader keeps counter + 1 from the time of the writing command.
    // A use of a resource with writeStamp needs the barrier of kind: marks it pending.
    void MarkBarrierNeeded(int kind, uint64_t writeStamp)
    {
        if (writeStamp > m_BarrierStamps[kind])
            m_PendingBarrierBits |= kBarrierBitsGLES[kind];
    }
    // Issues the pending bits the enabled mask lets through (one glMemoryBarrier), then enables
    // the default mask again. Called right before a draw or dispatch.
    void IssuePendingBarriers();
    // Issues a barrier of kind at once when resourceStamp is newer than its last issue (the CPU or
    // a copy touches the data right after).
    void IssueBarrierNow(int kind, uint64_t resourceStamp);
    // The kinds the next IssuePendingBarriers may issue (kBarrierMask*GLES).
    void SetBarrierMask(uint32_t mask) { m_EnabledBarrierMask = mask; }
    uint32_t GetPendingBarrierBits() const { return m_PendingBarrierBits; }
    uint64_t GetBarrierCounter() const { return m_BarrierCounter; }
    // The stamp a resource written by the command being prepared gets.
    uint64_t GetWriteStamp() { return m_LastWriteStamp = m_BarrierCounter + 1; }
    // After a command that wrote resources: later barriers count as issued after those writes.
    void AdvanceBarrierEpoch();
    // glMemoryBarrier calls made so far.
    uint32_t GetBarrierCount() const { return m_IssuedBarrierCount; }
    // A buffer the draw or dispatch reads as vertices, indices or uniforms (kind) waits for
    // shader writes to it.
    void MarkBufferBarrierNeeded(const GfxBuffer* buffer, int kind);

    // The back-buffer surfaces: the pbuffer's own framebuffer, or the device's framebuffer object.
    RenderSurfaceBase* GetBackBufferColor() { return CurrentFramebuffers().backBufferColour; }
    uint32_t GetDefaultFramebuffer() const { return m_DefaultFramebuffer; }
    // Gives the back buffer a new size: the pbuffer is resized, or, on a context without a
    // surface, the device's own framebuffer (RGBA8 with depth and stencil) is made at that size.
    bool ResizeBackBuffer(int width, int height);
    // Renders the back buffer into a framebuffer someone else owns (a display surface of the
    // shell, on the device's context); the device's own back-buffer framebuffer goes.
    void SetExternalBackBuffer(uint32_t framebuffer, int width, int height, int samples);
    // Makes the back buffer (colour and depth) the active target.
    void SetBackBufferTarget();
    int GetFramebufferCacheSize() { return static_cast<int>(CurrentFramebuffers().framebuffers.size()); }

    // The blitter copying a texture onto the current target, plain or sRGB-encoding (built on
    // first use).
    TextureBlitterGLES& GetBlitter(bool srgbConvert = false);
    // Presents a texture on the back buffer through the blitter, sRGB-encoded when asked.
    void PresentTexture(TextureID texture, bool srgbConvert);

    // GPU timer queries (GL_EXT_disjoint_timer_query): the GPU time between Begin and End. One
    // query runs at a time. Begin gives 0, with an error and no GL call, when the device has no
    // usable timer queries or another query is running.
    uint32_t BeginTimerQueryGLES();
    void EndTimerQueryGLES(uint32_t query);
    enum TimerQueryStatusGLES { kTimerQueryPending, kTimerQueryReady, kTimerQueryDisjoint, kTimerQueryInvalid };
    // Ready with the nanoseconds; disjoint when the GPU's timing was interrupted (the figure is
    // unusable); pending while the GPU has not finished (wait: up to waitSeconds, never longer).
    TimerQueryStatusGLES GetTimerQueryResultGLES(uint32_t query, uint64_t* nanoseconds, double waitSeconds = 0.0);
    void DeleteTimerQueryGLES(uint32_t query);

    // Transform-feedback skinning (made on first use).
    GpuSkinningGLES& GetSkinning();
    // GPU skinning slots: pose buffers exist only where transform feedback does.
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, std::span<const Matrix4x4f> poses) override;
    using GfxThreadableDevice::SkinOnGPU;
    // Skins a mesh into destination through transform feedback; flagsAndFlush holds the skinning
    // flags in its low 32 bits and the flush flag in bits 32 to 39.
    bool SkinOnGPU(const VertexStreamGLES* streams, int streamCount, GPUSkinPoseBuffer* pose, GfxBuffer* destination, int vertexCount,
                   int bonesPerVertex, const VertexChannelsInfo& layout, uint64_t flagsAndFlush);

    bool CheckErrors(const char* prefix) { return m_Api.CheckGLErrors(prefix, __FILE__, __LINE__); }

    // Creation hooks: the shell's rendering API (2 to 5: ES 2.0 to ES 3.2) for renderer 11.
    static void SetSelectedRenderingAPIQuery(int (*query)());
    static int GetSelectedRenderingAPI();
    // The platform layer's ReleasePresentBlitter, called by the destructor with the context current.
    static void SetPresentBlitterRelease(void (*release)());


private:
    static void (*s_ReleasePresentBlitter)();
    GfxDeviceGLES();
    bool Init(const GfxDeviceGLESDesc& desc, std::string* error);
    void ApplyBlendState(const BlendStateGLES* state, int activeTargets);
    void ApplyDepthState(const DepthStateGLES* state);
    void ApplyBlendEquation(int target, const BlendTargetGLES& t, bool indexed);
    void BeforeDrawCall();
    void AfterDrawCall();
    void UploadBuiltinMatrices();
    void ApplyGlobalPropertiesGLES(GlslGpuProgramGLES* program, const GpuProgramParameters& params, bool bindConstantBuffers);
    void AnnounceConstantBuffersGLES(const GpuProgramParameters& params);
    // Uploads the changed constant buffers and binds the bound ones, each stereo-linked block with
    // the variant of the eye being drawn; every bound buffer records the draw's use.
    void BindConstantBuffersForDrawGLES();
    // Drops every texture record of this device from the resource-id table (deleting the GL
    // textures when its context is current).
    void ReleaseTextureRecords(bool deleteGLObjects);
    // Deletes a record's GL textures and forgets them in every texture unit.
    void ForgetTextureName(TextureRecordGLES& record);
    // The copy check: both records with GL names, formats of one block size; errors otherwise.
    bool CheckTextureCopy(const TextureRecordGLES* source, const TextureRecordGLES* destination) const;
    void CopyImage(const TextureRecordGLES& src, int srcMip, int srcLayer, int srcX, int srcY, const TextureRecordGLES& dst, int dstMip,
                   int dstLayer, int dstX, int dstY, int width, int height, int depth);
    bool UploadTextureLayersGLES(const char* what, TextureID texture, uint32_t target, const uint8_t* data, size_t dataSize, int width, int height,
                                 int depth, int graphicsFormat, int mipCount, size_t faceDataSize);
    void EnsureDataBuffer(GfxBufferGLES* b);
    void CountBufferUpload(const GfxBufferGLES* b, uint64_t bytes);
    void BindStorageBuffers(bool storageWritten = false);
    void BindVertexStreams(const VertexStreamSource* streams, int streamCount, const VertexChannelsInfo& layout, uint32_t firstVertex);
    void BindDrawVertexArray();
    // The vertex input last set by BindVertexStreams and the interface's vertex-input generation
    // right after: a draw with the same input and no change in between sets nothing.
    struct BoundVertexInputGLES
    {
        VertexChannelsInfo layout;
        uint32_t names[kMaxVertexStreams], strides[kMaxVertexStreams], offsets[kMaxVertexStreams];
        uint32_t channelMask, firstVertex, generation;
        int streamCount;
        bool valid;
    };
    BoundVertexInputGLES m_BoundVertexInput = {};
    // One draw: vertex input, the pre-draw step, then the stereo support's dispatch of
    // DrawStereoInstanced (once, or once per eye), then the use records.
    void SubmitDraw(GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                    int rangeCount, VertexDeclaration* declaration);
    // Reports (once) a draw topology the current program's geometry stage does not take.
    void CheckGeometryTopologyGLES(uint32_t topology);
    bool BeginProceduralDraw(int topology, uint32_t* mode, GfxBufferGLES* indexBuffer);
    void PrepareDispatch(GlslGpuProgramGLES* program);
    void EnsureCounterBuffer();
    void BindCounter(GfxBufferGLES* buffer, int counterInfo);
    void ReleaseCounterSlot(GfxBufferGLES* buffer);
    void CopyCounter(DataBufferGLES* from, uint64_t fromOffset, DataBufferGLES* to, uint64_t toOffset, uint64_t stamp);
    GfxBufferGLES* IndirectArguments(ComputeBufferID id, uint32_t offset, uint32_t size, const char* what);

    // Owned unless the desc handed a context over.
    std::unique_ptr<zplatform::EGLContextGLES, EGLContextReleaseGLES> m_Context;
    bool m_ExternalBackBuffer = false;
    GLInterfaceGLES m_Api;
    uint32_t m_DefaultFramebuffer = 0;
    std::unique_ptr<FramebufferManagerGLES> m_FramebufferManager;
    std::vector<RenderSurfaceBase*> m_PendingMipmaps;
    // Texture ids the device gave to surfaces that came without one: freed with the surface.
    std::vector<TextureID> m_SurfaceTextureIDs;
    uint32_t m_BackColorRB = 0, m_BackDepthRB = 0;

    DeviceStateGLES m_State;
    // The raster state as last given (before global bias and forced cull mode).
    const RasterStateGLES* m_AppliedRasterSource = nullptr;
    bool m_SRGBWriteRequested = false;
    bool m_PluginEventsSent = false;

    std::unordered_map<TextureID, TextureRecordGLES> m_Textures;

    // The current program with its parameters; the apply counter stamps every parameter apply.
    GlslGpuProgramGLES* m_Program = nullptr;
    const GpuProgramParameters* m_ProgramParameters = nullptr;
    uint32_t m_ProgramApplyCounter = 1;
    int m_InstancingArraySize = 0;
    int m_DrawInstancingArraySize = 0;  // of the draw being made (its instance count)
    std::vector<uint8_t> m_OverridingValues;
    struct BuiltinMatrixEntryGLES
    {
        const GpuBuiltinMatrixParam* param = nullptr;
        bool used = false;
    };
    BuiltinMatrixEntryGLES m_BuiltinMatrices[6];
    Matrix4x4f m_BuiltinUploaded[6];     // what the program below last received
    uint32_t m_BuiltinUploadedProgram = 0;
    GlobalPropertySheetGLES m_GlobalProperties;
    uint32_t m_GlobalPropertiesVersion = 0, m_GlobalPropertiesApplied = 0;
    TextureID m_ProgramTextures[32] = {};
    GfxBufferGLES* m_StorageBindings[24] = {};
    int m_StorageCounterInfo[24] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::unordered_map<ComputeBufferID, GfxBufferGLES*> m_ComputeBuffers;
    // Made on first use, after the buffer pool it draws from; released before the pool.
    std::unique_ptr<ConstantBufferCache> m_ConstantBufferCache;
    StereoImplGLES m_StereoImpl{*this};
    bool m_StereoReady = false;

    // The stereo constant buffers by slot (names and sizes of the buffers made for each).
    // The built-in constant buffers (the stereo support's slots): the cache index of each.
    uint32_t m_BuiltinConstantBuffers[kBuiltinConstantBufferSlotsGLES] = {ConstantBufferCache::kNotFound, ConstantBufferCache::kNotFound,
                                                                          ConstantBufferCache::kNotFound, ConstantBufferCache::kNotFound};

    GlslGpuProgramGLES* m_ComputeProgram = nullptr;
    // Random-write targets of the next draw or dispatch: per index a texture or a buffer.
    int m_RandomWriteHighest = -1;
    TextureID m_RandomWriteTextures[8] = {};
    ComputeBufferID m_RandomWriteBuffers[8] = {};
    // Append counters of bound buffers, 4 bytes per slot, and which buffer owns each slot.
    DataBufferGLES* m_CounterBuffer = nullptr;
    std::map<uint32_t, DataBufferGLES*> m_ComputeConstantBuffers;
    GfxBufferGLES* m_CounterSlots[256] = {};
    BufferUploadStatsGLES m_VertexUploads, m_IndexUploads;
    VertexDeclarationCacheGLES m_VertexDeclarationCache;

    uint64_t m_BarrierStamps[kBarrierKindCountGLES] = {};
    uint64_t m_BarrierCounter = 1;
    uint32_t m_PendingBarrierBits = 0;
    uint32_t m_EnabledBarrierMask = 0;
    uint32_t m_IssuedBarrierCount = 0;
    uint64_t m_LastWriteStamp = 0;
    // The newest shader write to any texture (reads through a framebuffer or a copy wait for it).
    uint64_t m_TextureWriteStamp = 0;

    uint32_t m_RunningTimerQuery = 0;
    std::vector<uint32_t> m_TimerQueries;

    TextureBlitterGLES m_Blitters[2];
    std::unique_ptr<GpuSkinningGLES> m_Skinning;
    std::unique_ptr<DataBufferPoolGLES> m_BufferPool;
};

// The device for a renderer: 8 gives level 1, 17 level 12 (desktop GL, which this ES device
// refuses), 11 the level of the shell's rendering API (2 to 5 give 1 to 4, anything else 4);
// other renderers level 0. Null when Init fails. The other fields of desc (back-buffer size,
// samples, sRGB) are used as given.
GfxDevice* CreateGfxDeviceGLES(int renderer, const GfxDeviceGLESDesc& desc = GfxDeviceGLESDesc());
int GetGLLevelForRendererGLES(int renderer);
// The level of the device created last (set first thing by Init).
int GetCurrentGLLevelGLES();

// Makes the device factory create this device for the OpenGL ES renderers (8 and 11) through
// CreateGfxDeviceGLES; the other fields of desc apply to every device the factory makes.
void InstallGfxDeviceGLESFactory(const GfxDeviceGLESDesc& desc = GfxDeviceGLESDesc());
