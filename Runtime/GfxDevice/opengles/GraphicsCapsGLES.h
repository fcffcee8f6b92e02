#pragma once

// What the live OpenGL ES context offers, decided once at device creation. Every other part of
// the back end reads these flags and limits instead of querying GL. Tests may lower flags after
// detection (to reach fallback paths), never raise them.

#include "Runtime/Shaders/GraphicsCaps.h"

#include <cstdint>
#include <string>

class GLInterfaceGLES;

// GL feature levels: 1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 with the extension pack (or ES 3.2),
// then desktop OpenGL 3.2, 3.3, 4.0, 4.1, 4.2, 4.3, 4.4 and 4.5 (5 to 12).
enum GLLevel
{
    kGLLevelES2 = 1,
    kGLLevelES3 = 2,
    kGLLevelES31 = 3,
    kGLLevelES31AEP = 4,
    kGLLevelGL32 = 5,
    kGLLevelGL33 = 6,
    kGLLevelGL40 = 7,
    kGLLevelGL41 = 8,
    kGLLevelGL42 = 9,
    kGLLevelGL43 = 10,
    kGLLevelGL44 = 11,
    kGLLevelGL45 = 12,
    kGLLevelCount = 13
};

// What a level stands for: the GL version and the shader capability bits it starts from.
struct GLLevelInfo
{
    const char* name;        // "OpenGL ES 3.0"
    int major, minor;
    uint32_t shaderCaps;
};
// The row of a level 1..12 (null outside).
const GLLevelInfo* GetGLLevelInfo(int level);
inline bool IsGLESLevel(int level) { return level >= kGLLevelES2 && level <= kGLLevelES31AEP; }
inline bool IsDesktopGLLevel(int level) { return level >= kGLLevelGL32 && level <= kGLLevelGL45; }

// " <OpenGL ES 3.0>" (with " (no extensions)" inside the brackets when asked).
const char* GetGLLevelDisplayName(int level, bool noExtensions);

// GPU program types the shader system knows (the order of GraphicsCapsGLES::programTypes is the
// device's preference).
enum { kGLProgramTypeCount = 10 };

struct GraphicsCapsGLES
{
    int level = 0;
    bool forceClamped = false;
    int maxVertexAttribs = 0;           // at most 15
    int maxSamples = 1;
    int hasVertexTextures = 0;
    int maxUniformBufferBindings = 0;   // at most 64
    int maxTransformFeedbackBuffers = 0;    // at most 4
    int maxShaderStorageBufferBindings = 0; // at most 24
    int maxAtomicCounterBufferBindings = 0; // at most 8
    int maxUniformBlockSize = 0;
    int maxVertexUniformComponents = 0;
    int64_t minDataBufferSize = 64;     // smallest pooled data buffer, bytes
    int esVersionFromString = 0;
    int programTypes[kGLProgramTypeCount] = {};
    int programTypeCount = 0;
    int bufferUpdateTarget = 1;         // GLBufferTarget used to bind data buffers for updates
    bool isVideoCore = false, isPowerVR = false, isMali = false, isAdreno = false, isTegra = false, isIntel = false,
         isNvidia = false, isAMD = false, isVivante = false, isLowEndES2 = false;
    bool clearOnDontCareLoad = true;    // a "don't care" load of every colour clears instead
    bool hasTextureSRGBDecode = false;
    bool hasTextureView = false;
    bool hasES3Compatibility = false;
    bool hasES31Compatibility = false;
    bool hasUniformBuffers = false;
    bool hasDebugLabel = false;
    bool hasBlitFramebuffer = false;
    bool hasMultisampleResolve = false;
    uint32_t drawFramebufferTarget = 0x8D40; // GL_FRAMEBUFFER
    bool hasBlitScaled = false;
    bool hasInvalidateFramebuffer = false;
    bool hasDrawBuffers = false;
    bool depthOnlyDrawBufferNone = false;
    bool hasDepth24 = false;
    bool hasTextureSwizzle = false;
    bool hasTextureStorage = false;
    bool hasTextureBuffer = false;
    bool isESLevel = true;
    bool hasTextureRG = false;
    bool hasTextureBaseLevel = false;
    bool hasDirectStateAccess = false;
    bool isDesktopContext = false;
    bool hasTextureStorageES2 = false;
    bool hasSamplerObjects = false;
    bool hasMapBuffer = false;
    bool hasMapBufferRange = false;
    bool hasCopyBuffer = false;
    bool hasVertexArrayObject = false;
    bool hasDrawIndirect = false;
    bool hasDrawElementsBaseVertex = false;
    bool hasPackedDepthStencil = false;
    bool hasFenceSync = false;
    bool needsProgramPointSize = false;
    bool hasMultiview = false;          // GL_OVR_multiview
    bool hasClipCullDistance = false;
    bool hasDepthClamp = false;
    bool isES31OrDesktop = false;
    bool hasTextureStorageMultisample = false;
    bool hasHighpFragment = false;
    bool hasShaderTextureLod = false;
    bool disableUniformBuffers = false; // set by the device before detection
    bool vivanteWorkaround = false;     // no immutable storage for S3TC textures
    bool hasTextureMaxLevel = false;
    bool disableStencilAdrenoES2 = false;// depth surfaces get no stencil
    bool bindBuffersToOwnTarget = false; // buffer updates bind the buffer's own target, not the shared update target
    bool hasPolygonMode = false;
    bool hasES2Compatibility = false;
    bool hasDisjointTimerQuery = false; // GPU timer queries with the disjoint check
    bool es2CompatNotIntel = false;
    bool hasInternalFormatQuery2 = false;
    bool hasDepthNonlinear = false;
    bool hasCoverageSample = false;
    bool hasRenderToMipmap = false;
    int glMajorVersion = 0, glMinorVersion = 0;

    // Copies of the shared record's texts and flags, and the back end's own conveniences derived
    // from the decisions above (set at the end of detection; lowering them in tests reaches the
    // fallback paths).
    std::string rendererString, vendorString, versionString;
    std::string deviceVersionString, driverVersionString;
    int maxTextureUnits = 0;            // combined units, at most 32
    int maxVertexTextureUnits = 0;
    int maxTextureSize = 0;
    int maxCubemapSize = 0;
    int maxRenderbufferSize = 0;
    int maxTextureArraySlices = 1;
    int max3DTextureSize = 0;           // 0 below level 2
    int maxMRTs = 1;
    int maxRandomWriteTargets = 0;
    int maxComputeWorkGroupInvocations = 0;
    float maxAnisotropy = 1.0f;
    bool hasSRGB = false;
    bool hasMultisample = false;
    bool hasInstancing = false;         // shader capability 0x800
    bool hasTransformFeedback = false;
    bool hasCompute = false;            // shader capability 0x4000
    bool hasRandomWrite = false;        // shader capability 0x8000
    bool hasCopyImage = false;          // copyTextureSupport != 0
    bool hasDebugKHR = false;
    bool hasTimerQuery = false;
    bool hasAdvancedBlend = false;
    bool hasAdvancedBlendCoherent = false;
    bool hasMirrorOnce = false;
    bool hasGeometryShader = false;     // shader capability 0x1000
    bool hasTessellation = false;       // shader capability 0x30000
    bool hasFloatRenderTargets = false; // RGBA32F renders
    bool hasHalfRenderTargets = false;  // RGBA16F renders
    bool hasETC1 = false;               // ETC (format 118) samples
    bool hasETC2 = false;               // ETC2 and EAC sample
    bool hasASTC = false;
    bool hasCubeArray = false;          // cube-map array textures (ES 3.2, or the extension at level 4)
    bool hasProgramBinary = false;      // the driver offers at least one program-binary format
    bool hasViewportLayer = false;      // a vertex stage may choose the layer and viewport
    int singlePassStereoMode = 0;       // 1 desktop, 3 multiview, 2 layered viewports, 0 only multi-pass
    bool hasS3TC = false;
    bool hasRGTC = false;
    bool hasAnisoFilter = false;
    bool has32BitIndexBuffer = false;
    bool isLLVMPipe = false;
    bool stripExternalImageExtension = false; // vertex stages lose the GL_OES_EGL_image_external line
};

// One row of the vendor table: when the renderer (or, for the vendor row, the vendor string)
// contains text, the row's effect applies. Rows are tried in order; several may apply.
struct GLESWorkaroundRow
{
    const char* text;
    bool matchVendor;  // match the vendor string instead of the renderer
    bool onlyLevel1;   // the row applies only at level 1
    bool GraphicsCapsGLES::*flag; // the caps flag the row sets
    bool value;
};
const GLESWorkaroundRow* GetGLESWorkaroundTable(size_t* count);
// Applies the vendor table to caps (family flags, then the workarounds that follow from them).
void ApplyGLESWorkarounds(GraphicsCapsGLES& caps);

// Reads a GL_VERSION text: an "OpenGL ES <version> <driver...>" text gives the major ES version
// (0 otherwise) and the driver's part ("n/a" when there is none); the device version is the text
// itself when it starts with the word "OpenGL", else "OpenGL " and the text.
void ParseGLVersionString(const std::string& version, int* esVersion, std::string* driverVersion, std::string* deviceVersion);

// Copies what the rest of the engine reads that detection does not write itself (the renderer
// kind, the level, the GL version, linear rendering, compute) into the shared record.
void FillSharedGraphicsCaps(const GraphicsCapsGLES& gles, int renderer, GraphicsCaps& caps);

// The GLES section of the caps of the current device (null before detection).
GraphicsCapsGLES* GetGraphicsCapsGLES();
void SetGraphicsCapsGLES(GraphicsCapsGLES* caps);

// The whole detection: fills gles and the shared record caps from the live context through api.
// level is the asked level in, the effective level out. gles is published (SetGraphicsCapsGLES)
// first. Switches: "force-clamped" keeps only the core features of the level.
void InitCapsGLES(GLInterfaceGLES& api, GraphicsCapsGLES& gles, int* level, GraphicsCaps& caps = GetGraphicsCaps());

// Feature tests shared with other parts of the back end.
bool HasInvalidateFramebuffer(GLInterfaceGLES& api, int level, bool clamped);
bool HasMultisampledRenderToTexture(GLInterfaceGLES& api, bool clamped);
bool HasTextureStorage(GLInterfaceGLES& api, const GraphicsCapsGLES& gles, int level, bool clamped);
bool HasDrawBuffers(GLInterfaceGLES& api, int level);
bool HasDisjointTimerQuery(GLInterfaceGLES& api, const GraphicsCapsGLES& gles, bool clamped);
