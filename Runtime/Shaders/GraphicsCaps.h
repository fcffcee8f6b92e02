#pragma once

// The process-wide record of what the GPU can do, filled by the graphics back end when its device
// is created. Only the fields the engine reads so far are here.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Graphics/Format/FormatEnums.h"

#include <cstdint>

enum { kVertexFormatCount = 13 };

// Usage bits of GraphicsCaps::formatUsage.
enum FormatUsageBits : uint32_t
{
    kFormatUsageSample = 0x1,
    kFormatUsageLinear = 0x2,
    kFormatUsageRender = 0x8,
    kFormatUsageBlend = 0x10,
    kFormatUsageRenderAndBlend = 0x80,
    kFormatUsageLoadStore = 0x100,
    kFormatUsageMSAA = 0x1E00,
};

// Shader capability bits of GraphicsCaps::shaderCaps (shared with the shader requirement checks).
enum ShaderCapsBits : uint32_t
{
    kShaderCapMRT4 = 0x8,
    kShaderCapMRT8 = 0x10,
    kShaderCapTextureArrays = 0x400,
    kShaderCapInstancing = 0x800,
    kShaderCapGeometry = 0x1000,
    kShaderCapCubeArrays = 0x2000,
    kShaderCapCompute = 0x4000,
    kShaderCapRandomWrite = 0x8000,
    kShaderCapTessellation = 0x30000,
    kShaderCapES31 = 0x100000,
};

struct GraphicsCaps
{
    // The five texts, as the back end read them from the driver: the renderer's name (shown as
    // the device name), the vendor, the driver's version text, the device version shown to
    // scripts, and the driver's own version ("n/a" when the version text names none).
    core::string rendererString;
    core::string vendorString;
    core::string versionString;
    core::string deviceVersionString;
    core::string driverVersionString;

    struct GLESCaps
    {
        // 1 OpenGL ES 2.0, 2 ES 3.0, 3 and 4 ES 3.1 levels, 5 to 12 desktop OpenGL; 0 unknown.
        int featureLevel = 0;
    };

    GLESCaps gles;

    // What only the Metal device reports (its feature sets and run-time probes).
    struct MetalCaps
    {
        bool os10OrLater = false;              // also the memoryless-storage test
        bool os10WithFeatureSet7 = false;
        bool storeAndResolve = false;          // store and multisample resolve in one pass
        bool deferredStoreActions = false;     // store actions decided at the pass end
        bool oldGPU = false;                   // neither of the two resolve features
        bool multisampleDepthResolve = false;
        bool stageInputDescriptors = false;
        bool tessellation = false;
        bool stencilFaceSwap = false;
        bool bufferOffsetSetters = false;
        bool textureViewsWithSlicesAndLevels = false;
        bool objectLabels = false;
        bool wideColor = false;                // Display P3 output
        bool halfFloatVertexData = false;
        bool vendorAMD = false, vendorApple = false, vendorIntel = false, vendorNVIDIA = false;
        bool gpuFamily2 = false;
        // Per vertex channel (fourteen channels), the format the channel is fed as.
        uint8_t vertexChannelFormats[14] = {};
    };
    MetalCaps metal;
    bool hasComputeShader = false;

    // The device's renderer id (4: the null device, until a back end fills the record) and its
    // driver version.
    int rendererId = 4;
    int driverVersionMajor = 0;
    int driverVersionMinor = 0;
    bool hasLinearRendering = false;
    // Render textures are addressed top-down on this device: textures copied from the frame are
    // sampled with a negative vertical texel step.
    bool flipsRenderTexturesVertically = false;

    // Limits, with the values of a device that reported none.
    int maxTextureSize = 256;
    int maxCubemapSize = 64;
    int maxRenderbufferSize = 128;
    int maxTextureArraySlices = 1;
    int maxMRTs = 1;
    float maxAnisotropy = 1.0f;
    int maxTextureUnits = 8;

    // What a back end's detection settles beyond the limits above (shaderCaps: ShaderCapsBits).
    int vendorID = 0;
    int rendererID = 0;
    uint32_t shaderCaps = 0;
    int isNewerDeviceGeneration = 0;
    float videoMemoryMB = 0.0f;
    bool hasRenderTargetStencil = false;
    int minimumBlendMode = 0;
    int maxConstantBufferSize = 0;
    int maxRandomWriteTargets = 0;
    bool hasAnisoFilter = false;
    bool hasLodBias = false;
    bool hasMipMaxLevel = false;
    // Textures can load and drop mip levels at run time (texture streaming).
    bool hasMipStreaming = false;
    bool hasStereoBuffer = false;
    bool hasMultisample = false;
    bool hasMultisampleAutoResolve = false;
    bool hasMultisampleArrays = false;
    bool hasMultiviewMultisample = false;
    bool hasIndependentBlend = false;
    bool hasBlendMinMax = false;
    bool hasAdvancedBlend = false;
    bool hasAdvancedBlendCoherent = false;
    bool has32BitIndexBuffer = false;
    // Vertex buffers of skinned meshes carry a skinning id the device's skinning reads them by.
    bool hasGpuSkinningBuffers = false;
    // Quads as a primitive of the device's own (else drawn as two triangles through a shared index
    // buffer).
    bool hasNativeQuad = false;
    // Draws whose arguments come from a GPU buffer; procedural indirect draws also need compute.
    bool hasIndirectDraw = false;
    bool hasTimerQuery = false;
    bool isES31OrDesktopGeneral = false;
    // One mask of kFormatUsage* bits per GraphicsFormat.
    uint32_t formatUsage[kGraphicsFormatCount] = {};
    int defaultColorFormat = 0;
    int defaultBackbufferFormat = 0;
    int defaultHDRFormat = 0;
    bool hasMirrorOnce = false;
    bool isESContext = false;
    int singleChannel16TextureFormat = 0; // a TextureFormat
    bool has3DTexture = false;
    bool isES3OrLater = false;
    int npotSupport = 0;                  // 0 none, 1 restricted, 2 full
    int npotRenderTextureSupport = 0;
    // Compressed textures must have power-of-two sides (with restricted or no npot support).
    bool needsPowerOfTwoCompressedTextures = false;
    // Textures get immutable storage (their level count is fixed at creation).
    bool hasImmutableTextureStorage = false;
    bool hasSRGB = false;
    bool hasRenderTargetArrayIndexFromAnyShader = false;
    bool has3DTextureArrays = false;
    bool hasNativeShadowCompare = false;
    bool hasNativeShadowCompareCopy = false;
    bool hasViewportLayer = false;
    bool hasDepthTexture = false;
    bool hasPackedDepthTexture = false;
    bool hasShadowSamplers = false;
    bool hasRenderTargetResolve = false;
    bool hasRawDepthSampling = false;
    bool isDesktopGeneral = false;
    // Per vertex format, a mask of the allowed component counts (bit 0 one ... bit 3 four).
    int vertexFormatComponents[kVertexFormatCount] = {};
    bool hasCullOnBackFaces = false;
    bool hasClearBufferDepthStencil = false;
    int singlePassStereoMode = 0;
    int hasSparseTextures = 0;
    int copyTextureSupport = 0;
    bool isES2 = false;
    bool hasConservativeRaster = false;
    bool hasFramebufferFetch = false;
    // Render-texture support (the defaults are those of an OpenGL ES 3 device). Rendering into a
    // texture keeps the screen's origin: no projection flip is needed.
    bool textureOriginMatchesScreen = false;
    bool hasMipMappedRenderTextures = true;
    bool hasRenderToCubemap = true;
    bool hasRenderToCubemapDepth = false;
    bool hasRenderTo3D = false;
    bool hasSampleDepthOfColorTargets = true;
    bool hasSampleMultisampledTargets = false;
    bool hasConvertTexture = true;
    // Render targets can be drawn at a fraction of their size (dynamic resolution).
    bool hasDynamicResolution = false;
    // Clears honour the scissor rectangle; some drivers need every clear drawn as a quad.
    bool hasScissoredClear = true;
    bool forceDrawnClears = false;

    // Whether format can serve every usage bit of usage.
    bool IsFormatSupported(int format, uint32_t usage) const
    {
        return format >= 0 && format < kGraphicsFormatCount && (formatUsage[format] & usage) == usage && usage != 0;
    }

    // Every format word starts with usage bits 1, 4 and 8.
    GraphicsCaps()
    {
        for (uint32_t& word : formatUsage)
            word = kDefaultFormatUsage;
    }
    static constexpr uint32_t kDefaultFormatUsage = 0x112;

    // Whether the format's word has usageBit (a bit number); with mode 1 also when a format along
    // its fallback chain has it.
    bool IsFormatSupported(GraphicsFormat format, int usageBit, int mode) const;

    // The Metal back end's capability tables as format words: every word becomes baseBits | 0x112,
    // then metalFormatBytes (66 entries, one per Metal pixel-format slot) are ORed into the words
    // of their formats and renderTextureFormatBytes (28 entries) grant render usage (bit 3).
    void SetFormatCapsFromMetal(uint32_t baseBits, const uint8_t* metalFormatBytes, const uint8_t* renderTextureFormatBytes);

    // The values that follow from the device once it exists: the rendering paths 2 and 3 need
    // both deferred prerequisites and 450 MB of physical memory (0: unknown, counts as enough);
    // path 3 also more than 3 render targets and, on Metal, metalSupportsDeferred.
    void UpdateDerivedCaps();
    void UpdateDerivedCaps(int physicalMemoryMB);

    // Set by the back ends.
    bool hasDeferredPrerequisiteA = false;
    bool hasDeferredPrerequisiteB = false;
    bool metalSupportsDeferred = false;
    // Derived.
    bool supportsRenderingPath2 = false;
    bool supportsRenderingPath3 = false;
};

// The per-graphics-format usage words from a back end's tables: every word becomes mask | 0x112;
// each texture format's support byte (66 entries, indexed by TextureFormat) is ORed into its
// linear and sRGB graphics formats; each supported render-texture format (28 entries) grants bit 3
// (renderable) to its graphics format, and render-texture formats 0, 20, 26 and 27 to their sRGB
// format too.
void InitFormatCaps(GraphicsCaps& caps, uint32_t mask, const uint8_t* textureFormatBytes, const uint8_t* renderTextureFormatBytes);

// The answer given to scripts: format 0 is never supported; render usages (3, 4, 7..12) also need
// a render-texture format, sample usages (0, 1) a texture format.
bool IsGraphicsFormatSupported(GraphicsFormat format, int usage);

// Copies of the device name and the device version shown to scripts.
core::string GetGraphicsDeviceName();
core::string GetGraphicsDeviceVersion();

// Physical memory in MB as the operating system reports it (0 when unknown), read once.
int GetPhysicalMemoryMB();

// Frees the five texts (the device that filled them is going away).
void ReleaseCapsStrings(GraphicsCaps& caps);

// Why the device cannot run this player ("" when it can): linear colour space (colorSpace 1)
// without linear rendering, or an OpenGL ES / OpenGL driver older than its feature level needs.
core::string GetGPURequirementError(const GraphicsCaps& caps, int colorSpace);

// The process-wide record (created on first use).
GraphicsCaps& GetGraphicsCaps();
// Whether the device draws instanced (the instancing shader capability).
bool IsInstancingSupported();
