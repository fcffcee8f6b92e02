#pragma once

// Our own GPU-command layer in the shape of the calls the Metal back end makes. There is no GPU
// here: buffers and textures keep real bytes in CPU memory, data movement (load-action clears,
// blits, copies, replaceRegion, getBytes, resolves of sample 0, box-filtered mips) runs on the
// CPU when the "GPU" thread executes a command buffer, draws and dispatches are only recorded.
// Every call is written to the device's call log with its objects named by creation order
// ("Buffer#3"); misuse (two open encoders, calls after endEncoding, a second commit, binding
// slots out of range) is logged as an error through the engine log and counted.
// See README.md in this folder.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace mtl
{
// Where the layer's error messages go: the engine installs a function that enters them in its
// log; with none they are printed to standard error. file and line name where the message was
// raised. Any thread may report.
typedef void (*ErrorLogFunction)(const char* file, int line, const char* message);
// Answers the function it replaces.
ErrorLogFunction SetErrorLogFunction(ErrorLogFunction function);

// Foundation's string, as labels and names hold it.
using NSString = std::string;

// Pixel formats (the API's numbering for those the engine uses).
enum PixelFormat : uint32_t
{
    PixelFormatInvalid = 0,
    PixelFormatA8Unorm = 1,
    PixelFormatR8Unorm = 10,
    PixelFormatR8Unorm_sRGB = 11,
    PixelFormatR16Unorm = 20,
    PixelFormatR16Float = 25,
    PixelFormatRG8Unorm = 30,
    PixelFormatRG8Unorm_sRGB = 31,
    PixelFormatB5G6R5Unorm = 40,
    PixelFormatA1BGR5Unorm = 41,
    PixelFormatABGR4Unorm = 42,
    PixelFormatR32Uint = 53,
    PixelFormatR32Float = 55,
    PixelFormatRG16Unorm = 60,
    PixelFormatRG16Float = 65,
    PixelFormatRGBA8Unorm = 70,
    PixelFormatRGBA8Unorm_sRGB = 71,
    PixelFormatBGRA8Unorm = 80,
    PixelFormatBGRA8Unorm_sRGB = 81,
    PixelFormatRGB10A2Unorm = 90,
    PixelFormatRG11B10Float = 92,
    PixelFormatRGB9E5Float = 93,
    PixelFormatRG32Uint = 103,
    PixelFormatRG32Float = 105,
    PixelFormatRGBA16Unorm = 110,
    PixelFormatRGBA16Uint = 113,
    PixelFormatRGBA16Float = 115,
    PixelFormatRGBA32Uint = 123,
    PixelFormatRGBA32Float = 125,
    // Block-compressed formats: described, never stored by this layer.
    PixelFormatPVRTC_RGB_2BPP = 160, PixelFormatPVRTC_RGB_2BPP_sRGB = 161,
    PixelFormatPVRTC_RGB_4BPP = 162, PixelFormatPVRTC_RGB_4BPP_sRGB = 163,
    PixelFormatPVRTC_RGBA_2BPP = 164, PixelFormatPVRTC_RGBA_2BPP_sRGB = 165,
    PixelFormatPVRTC_RGBA_4BPP = 166, PixelFormatPVRTC_RGBA_4BPP_sRGB = 167,
    PixelFormatEAC_R11Unorm = 170, PixelFormatEAC_R11Snorm = 172,
    PixelFormatEAC_RG11Unorm = 174, PixelFormatEAC_RG11Snorm = 176,
    PixelFormatEAC_RGBA8 = 178, PixelFormatEAC_RGBA8_sRGB = 179,
    PixelFormatETC2_RGB8 = 180, PixelFormatETC2_RGB8_sRGB = 181,
    PixelFormatETC2_RGB8A1 = 182, PixelFormatETC2_RGB8A1_sRGB = 183,
    PixelFormatASTC_4x4_sRGB = 186, PixelFormatASTC_5x5_sRGB = 188, PixelFormatASTC_6x6_sRGB = 190,
    PixelFormatASTC_8x8_sRGB = 194, PixelFormatASTC_10x10_sRGB = 198, PixelFormatASTC_12x12_sRGB = 200,
    PixelFormatASTC_4x4_LDR = 204, PixelFormatASTC_5x5_LDR = 206, PixelFormatASTC_6x6_LDR = 208,
    PixelFormatASTC_8x8_LDR = 212, PixelFormatASTC_10x10_LDR = 216, PixelFormatASTC_12x12_LDR = 218,
    PixelFormatGBGR422 = 240,
    PixelFormatDepth16Unorm = 250,
    PixelFormatDepth32Float = 252,
    PixelFormatStencil8 = 253,
    PixelFormatDepth32Float_Stencil8 = 260,
    PixelFormatBGRA10_XR = 552,
    PixelFormatBGRA10_XR_sRGB = 553,
    PixelFormatBGR10_XR = 554,
    PixelFormatBGR10_XR_sRGB = 555,
};
// Bytes per pixel of a format (0: unknown or block-compressed, which this layer does not store).
uint32_t BytesPerPixel(uint32_t format);

enum TextureType : uint32_t
{
    TextureType1D = 0,
    TextureType1DArray = 1,
    TextureType2D = 2,
    TextureType2DArray = 3,
    TextureType2DMultisample = 4,
    TextureTypeCube = 5,
    TextureTypeCubeArray = 6,
    TextureType3D = 7,
};
enum TextureUsage : uint32_t
{
    TextureUsageShaderRead = 1,
    TextureUsageShaderWrite = 2,
    TextureUsageRenderTarget = 4,
    TextureUsagePixelFormatView = 0x10,
};
enum StorageMode : uint32_t { StorageModeShared = 0, StorageModeManaged = 1, StorageModePrivate = 2, StorageModeMemoryless = 3 };
enum LoadAction : uint32_t { LoadActionDontCare = 0, LoadActionLoad = 1, LoadActionClear = 2 };
enum StoreAction : uint32_t
{
    StoreActionDontCare = 0,
    StoreActionStore = 1,
    StoreActionMultisampleResolve = 2,
    StoreActionStoreAndMultisampleResolve = 3,
    StoreActionUnknown = 4,
};
enum CommandBufferStatus : uint32_t
{
    CommandBufferStatusNotEnqueued = 0,
    CommandBufferStatusEnqueued = 1,
    CommandBufferStatusCommitted = 2,
    CommandBufferStatusScheduled = 3,
    CommandBufferStatusCompleted = 4,
    CommandBufferStatusError = 5,
};
enum FunctionType : uint32_t { FunctionTypeVertex = 1, FunctionTypeFragment = 2, FunctionTypeKernel = 3 };
enum PatchType : uint32_t { PatchTypeNone = 0, PatchTypeTriangle = 1, PatchTypeQuad = 2 };
enum PrimitiveType : uint32_t { PrimitivePoint = 0, PrimitiveLine = 1, PrimitiveLineStrip = 2, PrimitiveTriangle = 3, PrimitiveTriangleStrip = 4 };
enum IndexType : uint32_t { IndexTypeUInt16 = 0, IndexTypeUInt32 = 1 };
// Types of function arguments and attributes as reflection reports them.
enum DataType : uint32_t
{
    DataTypeNone = 0,
    DataTypeFloat = 3, DataTypeFloat2 = 4, DataTypeFloat3 = 5, DataTypeFloat4 = 6,
    DataTypeFloat2x2 = 7, DataTypeFloat3x3 = 11, DataTypeFloat4x4 = 15,
    DataTypeHalf = 16, DataTypeHalf2 = 17, DataTypeHalf3 = 18, DataTypeHalf4 = 19,
    DataTypeInt = 29, DataTypeInt2 = 30, DataTypeInt3 = 31, DataTypeInt4 = 32,
    DataTypeUInt = 33, DataTypeUInt2 = 34, DataTypeUInt3 = 35, DataTypeUInt4 = 36,
    DataTypeShort = 37, DataTypeShort2 = 38, DataTypeShort3 = 39, DataTypeShort4 = 40,
    DataTypeUShort = 41, DataTypeUShort2 = 42, DataTypeUShort3 = 43, DataTypeUShort4 = 44,
    DataTypeChar = 45, DataTypeChar2 = 46, DataTypeChar3 = 47, DataTypeChar4 = 48,
    DataTypeUChar = 49, DataTypeUChar2 = 50, DataTypeUChar3 = 51, DataTypeUChar4 = 52,
    DataTypeBool = 53, DataTypeBool2 = 54, DataTypeBool3 = 55, DataTypeBool4 = 56,
};
// The reflection type of a shader type name ("float3", "half4", "uchar2" ...); None when unknown.
uint32_t DataTypeFromName(const std::string& typeName);
// Vertex (and stage-input attribute) formats.
enum VertexFormat : uint32_t
{
    VertexFormatInvalid = 0,
    VertexFormatUChar2 = 1, VertexFormatUChar3 = 2, VertexFormatUChar4 = 3,
    VertexFormatChar2 = 4, VertexFormatChar3 = 5, VertexFormatChar4 = 6,
    VertexFormatUChar2Normalized = 7, VertexFormatUChar3Normalized = 8, VertexFormatUChar4Normalized = 9,
    VertexFormatChar2Normalized = 10, VertexFormatChar3Normalized = 11, VertexFormatChar4Normalized = 12,
    VertexFormatUShort2 = 13, VertexFormatUShort3 = 14, VertexFormatUShort4 = 15,
    VertexFormatShort2 = 16, VertexFormatShort3 = 17, VertexFormatShort4 = 18,
    VertexFormatUShort2Normalized = 19, VertexFormatUShort3Normalized = 20, VertexFormatUShort4Normalized = 21,
    VertexFormatShort2Normalized = 22, VertexFormatShort3Normalized = 23, VertexFormatShort4Normalized = 24,
    VertexFormatHalf2 = 25, VertexFormatHalf3 = 26, VertexFormatHalf4 = 27,
    VertexFormatFloat = 28, VertexFormatFloat2 = 29, VertexFormatFloat3 = 30, VertexFormatFloat4 = 31,
    VertexFormatInt = 32, VertexFormatInt2 = 33, VertexFormatInt3 = 34, VertexFormatInt4 = 35,
    VertexFormatUInt = 36, VertexFormatUInt2 = 37, VertexFormatUInt3 = 38, VertexFormatUInt4 = 39,
    VertexFormatUChar4Normalized_BGRA = 42,
    VertexFormatUChar = 45, VertexFormatChar = 46, VertexFormatUShort = 49, VertexFormatShort = 50, VertexFormatHalf = 53,
};

// Binding limits per stage.
constexpr int kMaxBufferSlots = 31;
constexpr int kMaxTextureSlots = 128;
constexpr int kMaxSamplerSlots = 16;
constexpr int kMaxColorAttachments = 8;

struct Origin { uint32_t x = 0, y = 0, z = 0; };
struct Size { uint32_t width = 0, height = 0, depth = 0; };
struct Region { Origin origin; Size size; };
inline Region MakeRegion2D(uint32_t x, uint32_t y, uint32_t w, uint32_t h) { return Region{{x, y, 0}, {w, h, 1}}; }
struct ClearColor { double red = 0, green = 0, blue = 0, alpha = 1; };
struct Viewport { double originX = 0, originY = 0, width = 0, height = 0, znear = 0, zfar = 1; };
struct ScissorRect { uint32_t x = 0, y = 0, width = 0, height = 0; };

class Device;
class Texture;
class Buffer;
class Function;

// ---- The device configuration (there is no real device: tests describe one) ----------------

// What the configured device answers: its name, feature sets, sample counts, OS version, and
// the probes the engine makes ("Class selector" entries missing from the runtime).
struct FakeDeviceConfig
{
    std::string name = "Zolva Recording GPU";
    std::set<int> featureSets;
    std::set<int> sampleCounts = {1, 2, 4, 8};
    int osVersion = 110000;
    // Probes that answer "no": entries "MTLDevice supportsTextureSampleCount:",
    // "MTLTextureDescriptor usage", "MTLRenderCommandEncoder setVertexBufferOffset:atIndex:",
    // "MTLTexture newTextureViewWithPixelFormat:textureType:levels:slices:",
    // "MTLComputePipelineDescriptor setLabel:", or a class name alone for a missing class.
    std::set<std::string> missing;
    // nextDrawable answers nil while false.
    bool drawablesAvailable = true;

    // Presets: a device with none of the four feature sets, family 2 v1 (set 1), family 3 v1 and
    // v2 (sets 4 and 7), family 1 v3 (set 5).
    static FakeDeviceConfig None();
    static FakeDeviceConfig F1();
    static FakeDeviceConfig F4F7();
    static FakeDeviceConfig F5();
};

// Configures (or, with null, removes) the device that CreateSystemDefaultDevice returns. A
// normal run configures none, so the query finds no device.
void SetFakeDeviceConfig(const FakeDeviceConfig* config);
std::shared_ptr<Device> CreateSystemDefaultDevice();

// Class and protocol probes of the runtime (what the configured device's runtime has).
bool ClassExists(const std::string& className);
bool RespondsToSelector(const std::string& className, const std::string& selector);
// Adds a method to a class at run time (logged); later probes of it answer yes.
void AddMethod(const std::string& className, const std::string& selector, const std::string& typeEncoding);

// Autorelease pools, one stack per thread: an object handed to Autorelease lives until the
// innermost pool of its thread is popped (with no pool, it is released at once).
class AutoreleasePool
{
public:
    AutoreleasePool();
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;
    static void Autorelease(std::shared_ptr<void> object);
    // Pools open on this thread, and objects held by the innermost one.
    static int Depth();
    static size_t HeldObjects();
};

// ---- Call log --------------------------------------------------------------------------------

class CallLog
{
public:
    void Add(const std::string& line);
    std::vector<std::string> Lines() const;
    // Lines containing text, in order.
    std::vector<std::string> Matching(const std::string& text) const;
    void Clear();
    int MisuseCount() const { return m_Misuse.load(); }
    void Misuse(const std::string& what);

private:
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
    std::atomic<int> m_Misuse{0};
};

// ---- Objects ---------------------------------------------------------------------------------

class Object
{
public:
    Object(Device* device, const char* kind);
    virtual ~Object() = default;
    const std::string& Name() const { return m_Name; }
    const std::string& label() const { return m_Label; }
    void setLabel(const std::string& label);
    Device* device() const { return m_Device; }

protected:
    void Log(const std::string& call) const;
    Device* m_Device;
    std::string m_Name;
    std::string m_Label;
};

class Buffer : public Object
{
public:
    Buffer(Device* device, size_t length, uint32_t options);
    size_t length() const { return m_Bytes.size(); }
    uint8_t* contents() { return m_Bytes.empty() ? nullptr : m_Bytes.data(); }
    const uint8_t* contents() const { return m_Bytes.empty() ? nullptr : m_Bytes.data(); }
    void didModifyRange(size_t location, size_t length);
    uint32_t storageMode() const { return m_Options >> 4; }

private:
    std::vector<uint8_t> m_Bytes;
    uint32_t m_Options;
};

struct TextureDescriptor
{
    uint32_t textureType = TextureType2D;
    uint32_t pixelFormat = PixelFormatRGBA8Unorm;
    uint32_t width = 1, height = 1, depth = 1;
    uint32_t mipmapLevelCount = 1;
    uint32_t arrayLength = 1;
    uint32_t sampleCount = 1;
    uint32_t usage = TextureUsageShaderRead;
    uint32_t storageMode = StorageModeShared;
    static TextureDescriptor Texture2D(uint32_t format, uint32_t width, uint32_t height, bool mipmapped);
};

class Texture : public Object, public std::enable_shared_from_this<Texture>
{
public:
    Texture(Device* device, const TextureDescriptor& desc, bool framebufferOnly = false);
    uint32_t textureType() const { return m_Desc.textureType; }
    uint32_t pixelFormat() const { return m_Desc.pixelFormat; }
    uint32_t width() const { return m_Desc.width; }
    uint32_t height() const { return m_Desc.height; }
    uint32_t depth() const { return m_Desc.depth; }
    uint32_t mipmapLevelCount() const { return m_Desc.mipmapLevelCount; }
    uint32_t arrayLength() const { return m_Desc.arrayLength; }
    uint32_t sampleCount() const { return m_Desc.sampleCount; }
    uint32_t usage() const { return m_Desc.usage; }
    uint32_t storageMode() const { return m_Desc.storageMode; }
    bool isFramebufferOnly() const { return m_FramebufferOnly; }
    const TextureDescriptor& Descriptor() const { return m_Desc; }

    // Synchronous CPU access; false (and an error) for regions outside the level or slice, for
    // framebuffer-only and private textures.
    bool replaceRegion(const Region& region, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow, size_t bytesPerImage);
    bool replaceRegion(const Region& region, uint32_t level, const void* bytes, size_t bytesPerRow) { return replaceRegion(region, level, 0, bytes, bytesPerRow, 0); }
    bool getBytes(void* bytes, size_t bytesPerRow, size_t bytesPerImage, const Region& region, uint32_t level, uint32_t slice) const;
    bool getBytes(void* bytes, size_t bytesPerRow, const Region& region, uint32_t level) const { return getBytes(bytes, bytesPerRow, 0, region, level, 0); }

    // A view sharing this texture's bytes (levels and slices as first and count).
    std::shared_ptr<Texture> newTextureView(uint32_t pixelFormat, uint32_t textureType, uint32_t firstLevel, uint32_t levelCount, uint32_t firstSlice, uint32_t sliceCount);

    // Layout helpers (also used by the execution of blits): the slices (cube faces count as
    // slices), a level's size, and the bytes of one level of one slice, sample after sample.
    uint32_t SliceCount() const;
    uint32_t LevelWidth(uint32_t level) const { return std::max(1u, m_Desc.width >> level); }
    uint32_t LevelHeight(uint32_t level) const { return std::max(1u, m_Desc.height >> level); }
    uint32_t LevelDepth(uint32_t level) const { return m_Desc.textureType == TextureType3D ? std::max(1u, m_Desc.depth >> level) : 1u; }
    size_t LevelBytes(uint32_t level) const;
    // Null when out of range.
    uint8_t* LevelData(uint32_t level, uint32_t slice, uint32_t sample = 0);
    const uint8_t* LevelData(uint32_t level, uint32_t slice, uint32_t sample = 0) const;
    uint32_t Bpp() const { return BytesPerPixel(m_Desc.pixelFormat); }
    // Copies a region between a level of one slice and linear memory (rows bytesPerRow apart,
    // images bytesPerImage apart, 0: rows x height); false when the region does not fit.
    bool CopyLinear(const Region& region, uint32_t level, uint32_t slice, uint8_t* linear, size_t bytesPerRow, size_t bytesPerImage, bool toTexture) const;

private:
    bool CpuAccess(const char* call, const Region& region, uint32_t level, uint32_t slice, uint8_t* bytes, size_t bytesPerRow, size_t bytesPerImage,
                   bool write) const;
    struct Storage
    {
        std::vector<uint8_t> bytes;
    };
    size_t Offset(uint32_t level, uint32_t slice, uint32_t sample) const;
    TextureDescriptor m_Desc;
    bool m_FramebufferOnly;
    std::shared_ptr<Storage> m_Storage;
    // For a view: the parent's descriptor and where this view starts in it.
    TextureDescriptor m_StorageDesc;
    uint32_t m_BaseLevel = 0, m_BaseSlice = 0;
};

struct SamplerDescriptor
{
    uint32_t minFilter = 0, magFilter = 0, mipFilter = 0;
    uint32_t sAddressMode = 0, tAddressMode = 0, rAddressMode = 0;
    uint32_t maxAnisotropy = 1;
    uint32_t compareFunction = 0;
    float lodMinClamp = 0, lodMaxClamp = 1000.0f;
};
class SamplerState : public Object
{
public:
    SamplerState(Device* device, const SamplerDescriptor& desc) : Object(device, "SamplerState"), descriptor(desc) {}
    const SamplerDescriptor descriptor;
};

struct StencilDescriptor
{
    uint32_t stencilCompareFunction = 7;
    uint32_t stencilFailureOperation = 0, depthFailureOperation = 0, depthStencilPassOperation = 0;
    uint32_t readMask = 0xFF, writeMask = 0xFF;
};
struct DepthStencilDescriptor
{
    uint32_t depthCompareFunction = 7;
    bool depthWriteEnabled = false;
    StencilDescriptor frontFaceStencil, backFaceStencil;
    std::string label;
};
class DepthStencilState : public Object
{
public:
    DepthStencilState(Device* device, const DepthStencilDescriptor& desc) : Object(device, "DepthStencilState"), descriptor(desc) {}
    const DepthStencilDescriptor descriptor;
};

// Vertex layout (also the stage-input layout of compute pipelines).
struct VertexAttributeDescriptor { uint32_t format = 0; uint32_t offset = 0; uint32_t bufferIndex = 0; };
struct VertexBufferLayoutDescriptor { uint32_t stride = 0; uint32_t stepFunction = 1; uint32_t stepRate = 1; };
struct VertexDescriptor
{
    VertexAttributeDescriptor attributes[kMaxBufferSlots];
    VertexBufferLayoutDescriptor layouts[kMaxBufferSlots];
};
struct StageInputOutputDescriptor
{
    VertexAttributeDescriptor attributes[kMaxBufferSlots];
    VertexBufferLayoutDescriptor layouts[kMaxBufferSlots];
    uint32_t indexType = IndexTypeUInt16;
    uint32_t indexBufferIndex = 0;
    // The class's convenience constructor: an empty descriptor.
    static std::shared_ptr<StageInputOutputDescriptor> stageInputOutputDescriptor() { return std::make_shared<StageInputOutputDescriptor>(); }
};

struct RenderPipelineColorAttachmentDescriptor
{
    uint32_t pixelFormat = PixelFormatInvalid;
    bool blendingEnabled = false;
    uint32_t sourceRGBBlendFactor = 1, destinationRGBBlendFactor = 0, rgbBlendOperation = 0;
    uint32_t sourceAlphaBlendFactor = 1, destinationAlphaBlendFactor = 0, alphaBlendOperation = 0;
    uint32_t writeMask = 0xF;
};
struct RenderPipelineDescriptor
{
    std::shared_ptr<Function> vertexFunction, fragmentFunction;
    std::shared_ptr<VertexDescriptor> vertexDescriptor;
    RenderPipelineColorAttachmentDescriptor colorAttachments[kMaxColorAttachments];
    uint32_t depthAttachmentPixelFormat = PixelFormatInvalid;
    uint32_t stencilAttachmentPixelFormat = PixelFormatInvalid;
    uint32_t sampleCount = 1;
    bool alphaToCoverageEnabled = false;
    bool rasterizationEnabled = true;
    uint32_t maxTessellationFactor = 16;
    uint32_t tessellationPartitionMode = 0;
    uint32_t tessellationFactorStepFunction = 0;
    uint32_t tessellationOutputWindingOrder = 0;
    uint32_t tessellationControlPointIndexType = 0;
    uint32_t tessellationFactorFormat = 0;
    bool tessellationFactorScaleEnabled = false;
    std::string label;
};
class RenderPipelineState : public Object
{
public:
    RenderPipelineState(Device* device, const RenderPipelineDescriptor& desc) : Object(device, "RenderPipelineState"), descriptor(desc) {}
    const RenderPipelineDescriptor descriptor;
};

struct ComputePipelineDescriptor
{
    std::shared_ptr<Function> computeFunction;
    std::shared_ptr<StageInputOutputDescriptor> stageInputDescriptor;
    bool threadGroupSizeIsMultipleOfThreadExecutionWidth = false;
    std::string label;
};
class ComputePipelineState : public Object
{
public:
    ComputePipelineState(Device* device, const ComputePipelineDescriptor& desc) : Object(device, "ComputePipelineState"), descriptor(desc) {}
    uint32_t threadExecutionWidth() const { return 32; }
    uint32_t maxTotalThreadsPerThreadgroup() const { return 512; }
    const ComputePipelineDescriptor descriptor;
};

// ---- Libraries ---------------------------------------------------------------------------------

struct FunctionAttribute
{
    std::string name;
    uint32_t attributeIndex = 0;
    std::string type;
    uint32_t attributeType = DataTypeNone;
    bool active = true;
    // Of post-tessellation vertex functions: per-patch data, or per-control-point data (the
    // members of the patch_control_point<T> argument).
    bool isPatchData = false;
    bool isPatchControlPointData = false;
};

struct CompileOptions
{
    bool fastMathEnabled = true;
    std::map<std::string, std::string> preprocessorMacros;
};

class Function : public Object, public std::enable_shared_from_this<Function>
{
public:
    Function(Device* device) : Object(device, "Function") {}
    std::string name;
    uint32_t functionType = FunctionTypeVertex;
    // The [[attribute(n)]] members of the [[stage_in]] argument: for vertex functions
    // vertexAttributes, for kernels stageInputAttributes.
    std::vector<FunctionAttribute> vertexAttributes;
    std::vector<FunctionAttribute> stageInputAttributes;
    uint32_t patchType = PatchTypeNone;
    uint32_t patchControlPointCount = 0;
};

class Library : public Object
{
public:
    Library(Device* device) : Object(device, "Library") {}
    std::vector<std::string> functionNames() const;
    // Null (and logged) when no entry point has the name.
    std::shared_ptr<Function> newFunctionWithName(const std::string& name) const;
    std::vector<std::shared_ptr<Function>> functions;
};

// What the compiler stand-in finds in a source: entry points (vertex, fragment, kernel), the
// [[attribute(n)]] members of their [[stage_in]] structs, [[patch(triangle|quad, n)]]. A source
// containing "#error" fails to compile with the text after it as the message; so does a source
// with unbalanced braces or without any entry point.
struct CompileResult
{
    bool ok = false;
    std::string error;
    std::vector<std::shared_ptr<Function>> functions;
};
CompileResult CompileShaderSource(Device* device, const std::string& source);

// ---- Commands --------------------------------------------------------------------------------

class CommandBuffer;
class CommandQueue;

class CommandEncoder : public Object
{
public:
    CommandEncoder(CommandBuffer* owner, const char* kind);
    void endEncoding();
    bool IsEnded() const { return m_Ended; }
    void pushDebugGroup(const std::string& text) { if (Check("pushDebugGroup")) Log("pushDebugGroup \"" + text + "\""); }
    void popDebugGroup() { if (Check("popDebugGroup")) Log("popDebugGroup"); }

protected:
    // False (and misuse) after endEncoding.
    bool Check(const char* call) const;
    bool CheckSlot(const char* call, int index, int limit) const;
    virtual void OnEnd() {}
    CommandBuffer* m_Owner;
    bool m_Ended = false;
};

struct RenderPassColorAttachmentDescriptor
{
    std::shared_ptr<Texture> texture;
    uint32_t level = 0, slice = 0, depthPlane = 0;
    std::shared_ptr<Texture> resolveTexture;
    uint32_t resolveLevel = 0, resolveSlice = 0, resolveDepthPlane = 0;
    uint32_t loadAction = LoadActionDontCare;
    uint32_t storeAction = StoreActionStore;
    ClearColor clearColor;
};
struct RenderPassDepthAttachmentDescriptor
{
    std::shared_ptr<Texture> texture;
    uint32_t level = 0, slice = 0, depthPlane = 0;
    std::shared_ptr<Texture> resolveTexture;
    uint32_t resolveLevel = 0, resolveSlice = 0;
    uint32_t loadAction = LoadActionDontCare;
    uint32_t storeAction = StoreActionStore;
    double clearDepth = 1.0;
};
struct RenderPassStencilAttachmentDescriptor
{
    std::shared_ptr<Texture> texture;
    uint32_t level = 0, slice = 0, depthPlane = 0;
    std::shared_ptr<Texture> resolveTexture;
    uint32_t resolveLevel = 0, resolveSlice = 0;
    uint32_t loadAction = LoadActionDontCare;
    uint32_t storeAction = StoreActionStore;
    uint32_t clearStencil = 0;
};
struct RenderPassDescriptor
{
    RenderPassColorAttachmentDescriptor colorAttachments[kMaxColorAttachments];
    RenderPassDepthAttachmentDescriptor depthAttachment;
    RenderPassStencilAttachmentDescriptor stencilAttachment;
    std::shared_ptr<Buffer> visibilityResultBuffer;
    uint32_t renderTargetArrayLength = 0;
};

// One recorded draw or dispatch (what tests inspect besides the text log).
struct RecordedDraw
{
    std::string kind;          // "drawPrimitives", "drawIndexedPrimitives", "drawPatches", ...
    uint32_t primitiveType = 0;
    uint64_t start = 0, count = 0, instanceCount = 1, baseVertex = 0, baseInstance = 0;
    std::string pipeline;      // name of the pipeline state set at the time
    std::string indexBuffer;
    uint64_t indexOffset = 0;
};

class RenderCommandEncoder : public CommandEncoder
{
public:
    RenderCommandEncoder(CommandBuffer* owner, const RenderPassDescriptor& desc);
    const RenderPassDescriptor& PassDescriptor() const { return m_Pass; }

    void setRenderPipelineState(const std::shared_ptr<RenderPipelineState>& state);
    void setDepthStencilState(const std::shared_ptr<DepthStencilState>& state);
    void setStencilReferenceValue(uint32_t value);
    void setCullMode(uint32_t mode);
    void setFrontFacingWinding(uint32_t winding);
    void setDepthBias(float bias, float slopeScale, float clamp);
    void setDepthClipMode(uint32_t mode);
    void setTriangleFillMode(uint32_t mode);
    void setViewport(const Viewport& viewport);
    void setScissorRect(const ScissorRect& rect);

    void setVertexBuffer(const std::shared_ptr<Buffer>& buffer, uint64_t offset, int index);
    void setVertexBufferOffset(uint64_t offset, int index);
    void setVertexBuffers(const std::shared_ptr<Buffer>* buffers, const uint64_t* offsets, int first, int count);
    void setVertexBytes(const void* bytes, size_t length, int index);
    void setVertexTexture(const std::shared_ptr<Texture>& texture, int index);
    void setVertexSamplerState(const std::shared_ptr<SamplerState>& sampler, int index);
    void setVertexTextures(const std::shared_ptr<Texture>* textures, int first, int count);
    void setVertexSamplerStates(const std::shared_ptr<SamplerState>* samplers, int first, int count);
    void setFragmentBuffer(const std::shared_ptr<Buffer>& buffer, uint64_t offset, int index);
    void setFragmentBufferOffset(uint64_t offset, int index);
    void setFragmentBuffers(const std::shared_ptr<Buffer>* buffers, const uint64_t* offsets, int first, int count);
    void setFragmentBytes(const void* bytes, size_t length, int index);
    void setFragmentTexture(const std::shared_ptr<Texture>& texture, int index);
    void setFragmentSamplerState(const std::shared_ptr<SamplerState>& sampler, int index);
    void setFragmentTextures(const std::shared_ptr<Texture>* textures, int first, int count);
    void setFragmentSamplerStates(const std::shared_ptr<SamplerState>* samplers, int first, int count);
    void setTessellationFactorBuffer(const std::shared_ptr<Buffer>& buffer, uint64_t offset, uint64_t instanceStride);
    void setTessellationFactorScale(float scale);

    void drawPrimitives(uint32_t type, uint64_t start, uint64_t count, uint64_t instanceCount = 1, uint64_t baseInstance = 0);
    void drawIndexedPrimitives(uint32_t type, uint64_t indexCount, uint32_t indexType, const std::shared_ptr<Buffer>& indexBuffer, uint64_t indexOffset,
                               uint64_t instanceCount = 1, int64_t baseVertex = 0, uint64_t baseInstance = 0);
    void drawPrimitivesIndirect(uint32_t type, const std::shared_ptr<Buffer>& indirect, uint64_t offset);
    void drawIndexedPrimitivesIndirect(uint32_t type, uint32_t indexType, const std::shared_ptr<Buffer>& indexBuffer, uint64_t indexOffset,
                                       const std::shared_ptr<Buffer>& indirect, uint64_t indirectOffset);
    void drawPatches(uint32_t controlPoints, uint64_t patchStart, uint64_t patchCount, const std::shared_ptr<Buffer>& patchIndexBuffer,
                     uint64_t patchIndexOffset, uint64_t instanceCount, uint64_t baseInstance);

    // Store actions decided at the pass end (only legal when the descriptor said Unknown).
    void setColorStoreAction(uint32_t action, int index);
    void setDepthStoreAction(uint32_t action);
    void setStencilStoreAction(uint32_t action);

    const std::vector<RecordedDraw>& Draws() const { return m_Draws; }
    // Current bindings (names of what is bound; "" for none).
    std::string BoundVertexBuffer(int index) const { return index >= 0 && index < kMaxBufferSlots ? m_VertexBuffers[index] : ""; }
    std::string BoundFragmentBuffer(int index) const { return index >= 0 && index < kMaxBufferSlots ? m_FragmentBuffers[index] : ""; }

private:
    void OnEnd() override;
    void RecordDraw(RecordedDraw draw);
    RenderPassDescriptor m_Pass;
    std::shared_ptr<RenderPipelineState> m_Pipeline;
    std::string m_VertexBuffers[kMaxBufferSlots];
    std::string m_FragmentBuffers[kMaxBufferSlots];
    std::vector<RecordedDraw> m_Draws;
};

class ComputeCommandEncoder : public CommandEncoder
{
public:
    explicit ComputeCommandEncoder(CommandBuffer* owner);
    void setComputePipelineState(const std::shared_ptr<ComputePipelineState>& state);
    void setBuffer(const std::shared_ptr<Buffer>& buffer, uint64_t offset, int index);
    void setBufferOffset(uint64_t offset, int index);
    void setBuffers(const std::shared_ptr<Buffer>* buffers, const uint64_t* offsets, int first, int count);
    void setBytes(const void* bytes, size_t length, int index);
    void setTexture(const std::shared_ptr<Texture>& texture, int index);
    void setSamplerState(const std::shared_ptr<SamplerState>& sampler, int index);
    void setTextures(const std::shared_ptr<Texture>* textures, int first, int count);
    void setSamplerStates(const std::shared_ptr<SamplerState>* samplers, int first, int count);
    void setThreadgroupMemoryLength(uint64_t length, int index);
    void setStageInRegion(const Region& region);
    void dispatchThreadgroups(const Size& groups, const Size& threadsPerGroup);
    void dispatchThreadgroupsWithIndirectBuffer(const std::shared_ptr<Buffer>& indirect, uint64_t offset, const Size& threadsPerGroup);
    const std::vector<RecordedDraw>& Dispatches() const { return m_Dispatches; }

private:
    std::shared_ptr<ComputePipelineState> m_Pipeline;
    std::vector<RecordedDraw> m_Dispatches;
};

class BlitCommandEncoder : public CommandEncoder
{
public:
    explicit BlitCommandEncoder(CommandBuffer* owner);
    void copyFromBuffer(const std::shared_ptr<Buffer>& src, uint64_t srcOffset, const std::shared_ptr<Buffer>& dst, uint64_t dstOffset, uint64_t size);
    void copyFromTexture(const std::shared_ptr<Texture>& src, uint32_t srcSlice, uint32_t srcLevel, Origin srcOrigin, Size size,
                         const std::shared_ptr<Texture>& dst, uint32_t dstSlice, uint32_t dstLevel, Origin dstOrigin);
    void copyFromBufferToTexture(const std::shared_ptr<Buffer>& src, uint64_t srcOffset, uint64_t bytesPerRow, uint64_t bytesPerImage, Size size,
                                 const std::shared_ptr<Texture>& dst, uint32_t dstSlice, uint32_t dstLevel, Origin dstOrigin);
    void copyFromTextureToBuffer(const std::shared_ptr<Texture>& src, uint32_t srcSlice, uint32_t srcLevel, Origin srcOrigin, Size size,
                                 const std::shared_ptr<Buffer>& dst, uint64_t dstOffset, uint64_t bytesPerRow, uint64_t bytesPerImage);
    void generateMipmapsForTexture(const std::shared_ptr<Texture>& texture);
    void fillBuffer(const std::shared_ptr<Buffer>& buffer, uint64_t offset, uint64_t length, uint8_t value);
    void synchronizeResource(const std::shared_ptr<Texture>& texture);
};

class Drawable;

class CommandBuffer : public Object, public std::enable_shared_from_this<CommandBuffer>
{
public:
    CommandBuffer(CommandQueue* queue);
    ~CommandBuffer() override;
    uint32_t status() const { return m_Status.load(std::memory_order_acquire); }
    void enqueue();
    void commit();
    void waitUntilScheduled();
    // Returns after the completed handlers have run.
    void waitUntilCompleted();
    using Handler = std::function<void(CommandBuffer&)>;
    void addScheduledHandler(Handler handler);
    void addCompletedHandler(Handler handler);
    void presentDrawable(const std::shared_ptr<Drawable>& drawable);

    // Null (and misuse) while another encoder of this buffer is open or after commit.
    std::shared_ptr<RenderCommandEncoder> renderCommandEncoderWithDescriptor(const RenderPassDescriptor& desc);
    std::shared_ptr<ComputeCommandEncoder> computeCommandEncoder();
    std::shared_ptr<BlitCommandEncoder> blitCommandEncoder();

    // Internal: encoders add the CPU work the "GPU" runs, in order.
    void AddWork(std::function<void()> work) { m_Work.push_back(std::move(work)); }
    void EncoderEnded(CommandEncoder* encoder);
    CommandQueue* Queue() const { return m_Queue; }
    void Execute();

private:
    bool CanOpenEncoder(const char* call);
    CommandQueue* m_Queue;
    std::atomic<uint32_t> m_Status{CommandBufferStatusNotEnqueued};
    std::vector<std::function<void()>> m_Work;
    std::vector<Handler> m_Scheduled, m_Completed;
    CommandEncoder* m_OpenEncoder = nullptr;
    std::vector<std::shared_ptr<CommandEncoder>> m_Encoders;
    std::mutex m_WaitMutex;
    std::condition_variable m_WaitCv;
    bool m_HandlersDone = false;
};

class CommandQueue : public Object
{
public:
    CommandQueue(Device* device) : Object(device, "CommandQueue") {}
    std::shared_ptr<CommandBuffer> commandBuffer();
    std::shared_ptr<CommandBuffer> commandBufferWithUnretainedReferences();
};

// ---- The "GPU" ----------------------------------------------------------------------------------

// Runs committed command buffers in enqueue order on its own thread. Tests hold it to keep
// buffers from completing (pacing, readback that ends only when the GPU lets go).
class GpuTimeline
{
public:
    GpuTimeline();
    ~GpuTimeline();
    void Hold();
    void Release();
    // Blocks until every enqueued buffer that is committed has completed.
    void Drain();
    void Enqueue(std::shared_ptr<CommandBuffer> buffer);
    void Committed();
    uint64_t CompletedCount() const { return m_CompletedCount.load(); }

private:
    void Run();
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    std::deque<std::shared_ptr<CommandBuffer>> m_Pending;
    bool m_Held = false;
    bool m_Quit = false;
    bool m_Busy = false;
    std::atomic<uint64_t> m_CompletedCount{0};
    std::thread m_Thread;
};

// ---- Layer and drawables -------------------------------------------------------------------------

class MetalLayer;
class Drawable : public Object
{
public:
    Drawable(Device* device, MetalLayer* layer, std::shared_ptr<Texture> texture);
    const std::shared_ptr<Texture>& texture() const { return m_Texture; }
    void present();
    bool Presented() const { return m_Presented.load(); }

private:
    friend class CommandBuffer;
    MetalLayer* m_Layer;
    std::shared_ptr<Texture> m_Texture;
    std::atomic<bool> m_Presented{false};
};

class MetalLayer : public Object
{
public:
    explicit MetalLayer(Device* device);
    void setDevice(const std::shared_ptr<Device>& device);
    uint32_t pixelFormat = PixelFormatBGRA8Unorm;
    bool framebufferOnly = true;
    bool presentsWithTransaction = false;
    bool drawsAsynchronously = false;
    uint32_t drawableWidth = 0, drawableHeight = 0;
    // Nil (null) when the device's configuration has no drawables available.
    std::shared_ptr<Drawable> nextDrawable();
    // Presented drawables' textures, in order of presentation.
    std::vector<std::shared_ptr<Texture>> PresentedTextures() const;
    int NextDrawableCount() const { return m_NextCount; }
    void OnPresented(const std::shared_ptr<Texture>& texture);
    std::mutex& Lock() { return m_LayerLock; }

private:
    std::shared_ptr<Device> m_LayerDevice;
    mutable std::mutex m_Mutex;
    std::mutex m_LayerLock;
    std::vector<std::shared_ptr<Texture>> m_Presented;
    int m_NextCount = 0;
};

// ---- Device ---------------------------------------------------------------------------------------

class Device : public std::enable_shared_from_this<Device>
{
public:
    explicit Device(const FakeDeviceConfig& config);
    ~Device();
    const std::string& name() const { return m_Config.name; }
    bool supportsFeatureSet(int set) const;
    // Only when the runtime has the method (or the shim added it): see RespondsToSelector.
    bool supportsTextureSampleCount(uint32_t count) const;
    const FakeDeviceConfig& Config() const { return m_Config; }

    std::shared_ptr<CommandQueue> newCommandQueue();
    // Null (logged) for a zero length.
    std::shared_ptr<Buffer> newBufferWithLength(size_t length, uint32_t options);
    std::shared_ptr<Buffer> newBufferWithBytes(const void* bytes, size_t length, uint32_t options);
    // Null (logged) for zero sizes, unknown formats or bad sample counts.
    std::shared_ptr<Texture> newTextureWithDescriptor(const TextureDescriptor& desc);
    std::shared_ptr<SamplerState> newSamplerStateWithDescriptor(const SamplerDescriptor& desc);
    std::shared_ptr<DepthStencilState> newDepthStencilStateWithDescriptor(const DepthStencilDescriptor& desc);
    // Null with error set when the source does not compile.
    std::shared_ptr<Library> newLibraryWithSource(const std::string& source, const CompileOptions& options, std::string* error);
    std::shared_ptr<Library> newLibraryWithSource(const std::string& source, std::string* error) { return newLibraryWithSource(source, CompileOptions(), error); }
    std::shared_ptr<ComputePipelineState> newComputePipelineStateWithFunction(const std::shared_ptr<Function>& function, std::string* error);
    std::shared_ptr<RenderPipelineState> newRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor& desc, std::string* error);
    std::shared_ptr<ComputePipelineState> newComputePipelineStateWithDescriptor(const ComputePipelineDescriptor& desc, std::string* error);

    CallLog& Log() { return m_Log; }
    GpuTimeline& Gpu() { return *m_Gpu; }
    std::string NextName(const char* kind);

private:
    FakeDeviceConfig m_Config;
    CallLog m_Log;
    std::atomic<int> m_NextId{1};
    std::unique_ptr<GpuTimeline> m_Gpu;
};

// A message built once for a class and sent many times with new targets and arguments: the way
// to call methods only some systems have. The layer can send the optional render-encoder
// messages ("setDepthClipMode:").
class NSInvocation
{
public:
    // Null when instances of the class do not respond to the selector or the layer cannot send it.
    static std::shared_ptr<NSInvocation> invocationForSelector(const std::string& className, const std::string& selector);
    const std::string& selector() const { return m_Selector; }
    void setTarget(RenderCommandEncoder* target) { m_Target = target; }
    // Arguments count from 2 (0 and 1 are the target and the selector).
    void setArgument(uint32_t value, int index);
    void invoke();

private:
    std::string m_Selector;
    RenderCommandEncoder* m_Target = nullptr;
    uint32_t m_Argument = 0;
};
} // namespace mtl
