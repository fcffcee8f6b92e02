#pragma once

// What the live OpenGL ES context offers, decided once at device creation. Every other part of
// the back end reads these flags and limits instead of querying GL. Tests may lower flags after
// detection (to reach fallback paths), never raise them.

#include <cstdint>
#include <string>

class GLInterfaceGLES;

// GL feature levels: 1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 with the extension pack (or ES 3.2).
enum GLLevel
{
    kGLLevelES2 = 1,
    kGLLevelES3 = 2,
    kGLLevelES31 = 3,
    kGLLevelES31AEP = 4,
};

// " <OpenGL ES 3.0>" (with " (no extensions)" inside the brackets when asked).
const char* GetGLLevelDisplayName(int level, bool noExtensions);

struct GraphicsCapsGLES
{
    int level = 0;
    bool forceClamped = false;
    std::string rendererString, vendorString, versionString;
    // The version text with "OpenGL " put in front when it lacks it, and the driver's part of an
    // "OpenGL ES <version> <driver>" text ("n/a" otherwise).
    std::string deviceVersionString, driverVersionString;
    int glMajorVersion = 0, glMinorVersion = 0;
    int esVersionFromString = 0;

    // Limits (clamped where the back end's shadow state has fixed sizes).
    int maxVertexAttribs = 0;           // at most 15
    int maxTextureUnits = 0;            // combined units, at most 32
    int maxVertexTextureUnits = 0;
    int maxTextureSize = 0;
    int maxCubemapSize = 0;
    int maxRenderbufferSize = 0;
    int maxTextureArraySlices = 1;
    int max3DTextureSize = 0;           // 0 below level 2
    int maxSamples = 1;
    int maxMRTs = 1;
    int maxUniformBufferBindings = 0;   // at most 64
    int maxUniformBlockSize = 0;
    int maxVertexUniformComponents = 0;
    int maxShaderStorageBufferBindings = 0; // at most 24
    int maxAtomicCounterBufferBindings = 0; // at most 8
    int maxTransformFeedbackBuffers = 0;    // at most 4
    int maxRandomWriteTargets = 0;
    int maxComputeWorkGroupInvocations = 0;
    float maxAnisotropy = 1.0f;

    // Features.
    bool hasSRGB = false;
    bool hasTextureStorage = false;
    bool hasTextureSwizzle = false;
    bool hasSamplerObjects = false;
    bool hasMapBufferRange = false;
    bool hasCopyBuffer = false;
    bool hasFenceSync = false;
    bool hasInvalidateFramebuffer = false;
    bool hasBlitFramebuffer = false;
    bool hasMultisampleResolve = false;
    bool hasMultisample = false;
    bool hasPackedDepthStencil = false;
    bool hasDepth24 = false;
    bool hasDrawBuffers = false;
    bool hasDrawElementsBaseVertex = false;
    bool hasInstancing = false;
    bool hasVertexArrayObject = false;
    bool hasUniformBuffers = false;
    bool hasTransformFeedback = false;
    bool hasCompute = false;
    bool hasRandomWrite = false;
    bool hasDrawIndirect = false;
    bool hasTextureBuffer = false;
    bool hasCopyImage = false;
    bool hasTextureView = false;
    bool hasDebugLabel = false;
    bool hasDebugKHR = false;
    bool hasTimerQuery = false;
    bool hasAdvancedBlend = false;
    bool hasAdvancedBlendCoherent = false;
    bool hasTextureSRGBDecode = false;
    bool hasMirrorOnce = false;
    bool hasClipCullDistance = false;
    bool hasGeometryShader = false;
    bool hasTessellation = false;
    bool hasTextureStorageMultisample = false;
    bool hasFloatRenderTargets = false;
    bool hasHalfRenderTargets = false;
    bool hasETC1 = false;               // ETC (format 118) alone, through GL_OES_compressed_ETC1_RGB8_texture
    bool hasETC2 = false;
    bool hasASTC = false;
    bool hasCubeArray = false;          // cube-map array textures (ES 3.2, or the extension at level 4)
    bool hasDisjointTimerQuery = false; // GPU timer queries with the disjoint check
    bool hasProgramBinary = false;      // the driver offers at least one program-binary format
    bool hasMultiview = false;          // GL_OVR_multiview
    bool hasViewportLayer = false;      // a vertex stage may choose the layer and viewport
    int singlePassStereoMode = 0;       // 3 multiview, 2 layered viewports, 0 only multi-pass
    bool hasS3TC = false;
    bool hasRGTC = false;
    bool hasAnisoFilter = false;
    bool has32BitIndexBuffer = false;
    bool hasES2Compatibility = true;    // glClearDepthf exists on every ES level
    bool hasTextureRG = false;
    bool hasTextureMaxLevel = false;
    bool hasRenderToMipmap = false;
    bool hasHighpFragment = false;
    bool isESLevel = true;
    bool isPowerVR = false, isMali = false, isAdreno = false, isVivante = false, isLLVMPipe = false;
    bool isVideoCore = false, isTegra = false, isIntel = false, isNvidia = false, isAMD = false, isLowEndES2 = false;

    // Vendor workarounds, decided once from the renderer and vendor strings (see
    // GetGLESWorkaroundTable) and read by the rest of the back end.
    bool vivanteWorkaround = false;      // no immutable storage for S3TC textures
    bool bindBuffersToOwnTarget = false; // buffer updates bind the buffer's own target, not the copy-write target
    bool disableStencilAdrenoES2 = false;// depth surfaces get no stencil
    bool stripExternalImageExtension = false; // vertex stages lose the GL_OES_EGL_image_external line
    bool clearOnDontCareLoad = true;     // a "don't care" load clears instead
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

struct GraphicsCaps;
// Copies what the rest of the engine reads (texts, renderer, level, driver version, limits and
// the features it asks about) into the shared record.
void FillSharedGraphicsCaps(const GraphicsCapsGLES& gles, int renderer, GraphicsCaps& caps);

// The detected caps of the current device (null before detection).
GraphicsCapsGLES* GetGraphicsCapsGLES();
void SetGraphicsCapsGLES(GraphicsCapsGLES* caps);

// Fills caps from the live context through api. level is the asked level in, the effective level
// out (lowered when the context's version cannot give it). switches: "force-clamped" skips
// almost every extension test.
void InitCapsGLES(GLInterfaceGLES& api, GraphicsCapsGLES& caps, int* level);
