#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/CommandLine.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <cstdio>
#include <cstring>

namespace
{
GraphicsCapsGLES* s_GraphicsCapsGLES = nullptr;

int ClampCapsLimit(int value, int limit) { return value < limit ? value : limit; }
}

GraphicsCapsGLES* GetGraphicsCapsGLES() { return s_GraphicsCapsGLES; }
void SetGraphicsCapsGLES(GraphicsCapsGLES* caps) { s_GraphicsCapsGLES = caps; }

const char* GetGLLevelDisplayName(int level, bool noExtensions)
{
    static const char* const kNames[] = {" <OpenGL ES 2.0>", " <OpenGL ES 3.0>", " <OpenGL ES 3.1>", " <OpenGL ES 3.1 AEP>"};
    static const char* const kNoExt[] = {" <OpenGL ES 2.0 (no extensions)>", " <OpenGL ES 3.0 (no extensions)>",
                                         " <OpenGL ES 3.1 (no extensions)>", " <OpenGL ES 3.1 AEP (no extensions)>"};
    if (level < 1 || level > 4)
        return "";
    return noExtensions ? kNoExt[level - 1] : kNames[level - 1];
}

void ParseGLVersionString(const std::string& version, int* esVersion, std::string* driverVersion, std::string* deviceVersion)
{
    // At most four parts split at spaces (empty ones skipped); the fourth keeps the rest.
    std::vector<std::string> parts;
    size_t at = 0;
    while (parts.size() < 4)
    {
        at = version.find_first_not_of(' ', at);
        if (at == std::string::npos)
            break;
        const size_t end = parts.size() == 3 ? version.size() : std::min(version.find(' ', at), version.size());
        parts.push_back(version.substr(at, end - at));
        at = end;
    }
    *esVersion = 0;
    *driverVersion = "n/a";
    if (parts.size() >= 3 && parts[0] == "OpenGL" && parts[1] == "ES")
    {
        *esVersion = std::atoi(parts[2].c_str());
        if (parts.size() == 4)
            *driverVersion = parts[3];
    }
    *deviceVersion = !parts.empty() && parts[0] == "OpenGL" ? version : "OpenGL " + version;
}

void FillSharedGraphicsCaps(const GraphicsCapsGLES& gles, int renderer, GraphicsCaps& caps)
{
    caps.rendererString = core::string(gles.rendererString.c_str());
    caps.vendorString = core::string(gles.vendorString.c_str());
    caps.versionString = core::string(gles.versionString.c_str());
    caps.deviceVersionString = core::string(gles.deviceVersionString.c_str());
    caps.driverVersionString = core::string(gles.driverVersionString.c_str());
    caps.rendererId = renderer;
    caps.gles.featureLevel = gles.level;
    caps.driverVersionMajor = gles.glMajorVersion;
    caps.driverVersionMinor = gles.glMinorVersion;
    // Linear rendering needs sRGB textures and framebuffers.
    caps.hasLinearRendering = gles.hasSRGB;
    caps.hasComputeShader = gles.hasCompute;
    caps.maxTextureSize = gles.maxTextureSize;
    caps.maxCubemapSize = gles.maxCubemapSize;
    caps.maxRenderbufferSize = gles.maxRenderbufferSize;
    caps.maxTextureArraySlices = gles.maxTextureArraySlices;
    caps.maxMRTs = gles.maxMRTs;
    caps.maxAnisotropy = gles.maxAnisotropy;
    caps.maxTextureUnits = gles.maxTextureUnits;
}

void InitCapsGLES(GLInterfaceGLES& api, GraphicsCapsGLES& caps, int* level)
{
    const GLESEntryPoints& gl = api.gl;
    caps.forceClamped = CommandLineHasArgument("force-clamped");
    const bool unclamped = !caps.forceClamped;
    auto ext = [&api](const char* name) { return api.HasExtension(name); };

    caps.rendererString = api.GetDriverString(1);
    caps.vendorString = api.GetDriverString(0);
    caps.versionString = api.GetDriverString(2);

    ParseGLVersionString(caps.versionString, &caps.esVersionFromString, &caps.driverVersionString, &caps.deviceVersionString);
    // "OpenGL ES 3.2 Mesa ...": the context's real version bounds the level.
    int major = 0, minor = 0;
    std::sscanf(caps.versionString.c_str(), "OpenGL ES %d.%d", &major, &minor);
    int L = *level < 1 ? 1 : (*level > 4 ? 4 : *level);
    const int contextLevel = major >= 3 ? (minor >= 2 ? 4 : (minor == 1 ? 3 : 2)) : 1;
    if (L > contextLevel)
        L = contextLevel;
    if (L == 4 && minor < 2 && !ext("GL_ANDROID_extension_pack_es31a"))
        L = 3;
    caps.level = L;
    *level = L;
    if (L == 1)
    {
        caps.glMajorVersion = 2;
        caps.glMinorVersion = 0;
    }
    else
    {
        caps.glMajorVersion = api.GetInteger(GL_MAJOR_VERSION);
        caps.glMinorVersion = api.GetInteger(GL_MINOR_VERSION);
    }

    caps.isESLevel = true;

    caps.maxVertexAttribs = ClampCapsLimit(api.GetInteger(GL_MAX_VERTEX_ATTRIBS), kGLMaxVertexAttribs);
    caps.maxTextureUnits = ClampCapsLimit(api.GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), kGLMaxTextureUnits);
    caps.maxVertexTextureUnits = api.GetInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS);
    caps.maxTextureSize = api.GetInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxCubemapSize = api.GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.maxRenderbufferSize = api.GetInteger(GL_MAX_RENDERBUFFER_SIZE);
    caps.maxVertexUniformComponents = L == 1 ? 4 * api.GetInteger(GL_MAX_VERTEX_UNIFORM_VECTORS)
                                             : api.GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);

    const bool es3 = L >= 2;
    const bool es31 = L >= 3;
    caps.hasSRGB = es3 || (unclamped && ext("GL_EXT_sRGB"));
    caps.hasTextureStorage = es3 || (unclamped && ext("GL_EXT_texture_storage"));
    caps.hasTextureSwizzle = es3;
    caps.hasSamplerObjects = es3;
    caps.hasMapBufferRange = es3 || (unclamped && ext("GL_EXT_map_buffer_range"));
    caps.hasCopyBuffer = es3;
    caps.hasFenceSync = es3;
    caps.hasInvalidateFramebuffer = es3 || (unclamped && ext("GL_EXT_discard_framebuffer"));
    caps.hasBlitFramebuffer = es3;
    caps.hasMultisampleResolve = caps.hasBlitFramebuffer;
    caps.hasPackedDepthStencil = es3 || ext("GL_OES_packed_depth_stencil");
    caps.hasDepth24 = es3 || ext("GL_OES_depth24");
    caps.hasDrawBuffers = es3 || (unclamped && ext("GL_EXT_draw_buffers"));
    caps.hasDrawElementsBaseVertex = unclamped && (L == 4 || ext("GL_EXT_draw_elements_base_vertex") ||
                                                   ext("GL_OES_draw_elements_base_vertex"));
    caps.hasInstancing = es3;
    caps.hasVertexArrayObject = es31;
    caps.hasUniformBuffers = es3;
    caps.hasTransformFeedback = es3;
    caps.hasCompute = es31;
    caps.hasRandomWrite = es31;
    caps.hasDrawIndirect = es31;
    caps.hasTextureBuffer = L >= 3 && unclamped && (L == 4 || ext("GL_EXT_texture_buffer") || ext("GL_OES_texture_buffer"));
    caps.hasCopyImage = unclamped && (L == 4 || ext("GL_OES_copy_image") || ext("GL_EXT_copy_image"));
    caps.hasTextureView = unclamped && (ext("GL_OES_texture_view") || ext("GL_EXT_texture_view"));
    caps.hasDebugLabel = ext("GL_EXT_debug_label");
    caps.hasDebugKHR = L == 4 || ext("GL_KHR_debug");
    caps.hasAdvancedBlend = (L == 4 || unclamped) && (ext("GL_KHR_blend_equation_advanced") || ext("GL_NV_blend_equation_advanced"));
    caps.hasAdvancedBlendCoherent = unclamped && ext("GL_KHR_blend_equation_advanced_coherent");
    caps.hasTextureSRGBDecode = unclamped && ext("GL_EXT_texture_sRGB_decode");
    caps.hasMirrorOnce = unclamped && ext("GL_EXT_texture_mirror_clamp_to_edge");
    caps.hasClipCullDistance = unclamped && ext("GL_EXT_clip_cull_distance");
    caps.hasGeometryShader = L == 4 || (es31 && unclamped && ext("GL_EXT_geometry_shader"));
    caps.hasTessellation = L == 4 || (es31 && unclamped && ext("GL_EXT_tessellation_shader"));
    caps.hasTextureStorageMultisample = es31;
    caps.hasFloatRenderTargets = es3 && unclamped && ext("GL_EXT_color_buffer_float");
    caps.hasHalfRenderTargets = caps.hasFloatRenderTargets || (unclamped && ext("GL_EXT_color_buffer_half_float"));
    caps.hasETC2 = es3;
    caps.hasASTC = (unclamped || L == 4) && ext("GL_KHR_texture_compression_astc_ldr");
    // Cube-map arrays are core in ES 3.2; on 3.1 they come with the extension pack.
    caps.hasCubeArray = L == 4 && ((caps.glMajorVersion == 3 && caps.glMinorVersion >= 2) || ext("GL_EXT_texture_cube_map_array") ||
                                   ext("GL_OES_texture_cube_map_array"));
    caps.hasDisjointTimerQuery = !caps.forceClamped && ext("GL_EXT_disjoint_timer_query");
    caps.hasProgramBinary = es3 && api.GetInteger(GL_NUM_PROGRAM_BINARY_FORMATS) > 0;
    caps.hasMultiview = es3 && unclamped && ext("GL_OVR_multiview");
    caps.hasViewportLayer = ext("GL_NV_viewport_array2") || ext("GL_AMD_vertex_shader_layer") || ext("GL_ARB_shader_viewport_layer_array");
    caps.singlePassStereoMode = caps.hasMultiview ? 3 : caps.hasViewportLayer ? 2 : 0;
    caps.hasS3TC = unclamped && (ext("GL_EXT_texture_compression_s3tc") || ext("GL_EXT_texture_compression_dxt1"));
    caps.hasRGTC = unclamped && ext("GL_EXT_texture_compression_rgtc");
    caps.has32BitIndexBuffer = es3 || (unclamped && ext("GL_OES_element_index_uint"));
    caps.hasTextureRG = unclamped && (es3 || ext("GL_EXT_texture_rg"));
    caps.hasTextureMaxLevel = es3;
    caps.hasRenderToMipmap = es3 || ext("GL_OES_fbo_render_mipmap");
    caps.hasES2Compatibility = true;
    if (L == 1)
    {
        GLint range[2] = {0, 0}, precision = 0;
        gl.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        caps.hasHighpFragment = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    else
        caps.hasHighpFragment = true;

    if (unclamped && ext("GL_EXT_texture_filter_anisotropic"))
    {
        GLfloat a = 1.0f;
        gl.glGetFloatv(0x84FF /* GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT */, &a);
        caps.maxAnisotropy = a;
    }
    caps.hasAnisoFilter = caps.maxAnisotropy > 1.0f;

    caps.hasMultisample = es3;
    caps.maxSamples = es3 ? api.GetInteger(GL_MAX_SAMPLES) : 1;
    if (caps.maxSamples < 1)
        caps.maxSamples = 1;
    caps.maxMRTs = caps.hasDrawBuffers ? ClampCapsLimit(api.GetInteger(GL_MAX_COLOR_ATTACHMENTS), 8) : 1;
    caps.maxTextureArraySlices = es3 ? api.GetInteger(GL_MAX_ARRAY_TEXTURE_LAYERS) : 1;
    caps.max3DTextureSize = es3 ? api.GetInteger(GL_MAX_3D_TEXTURE_SIZE) : 0;
    if (caps.hasUniformBuffers)
    {
        caps.maxUniformBufferBindings = ClampCapsLimit(api.GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), kGLMaxUniformBindings);
        caps.maxUniformBlockSize = api.GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE);
    }
    caps.maxTransformFeedbackBuffers = L == 1 ? 0 : 1;
    if (caps.hasCompute)
    {
        caps.maxShaderStorageBufferBindings = ClampCapsLimit(api.GetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), kGLMaxSSBOBindings);
        caps.maxAtomicCounterBufferBindings = ClampCapsLimit(api.GetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), kGLMaxAtomicBindings);
        caps.maxComputeWorkGroupInvocations = api.GetInteger(GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS);
        const int images = api.GetInteger(GL_MAX_FRAGMENT_IMAGE_UNIFORMS);
        caps.maxRandomWriteTargets = ClampCapsLimit(images > 0 ? images : api.GetInteger(GL_MAX_IMAGE_UNITS), 8);
    }

    ApplyGLESWorkarounds(caps);
    caps.hasETC1 = caps.hasETC2 || (unclamped && ext("GL_OES_compressed_ETC1_RGB8_texture"));
    caps.hasTimerQuery = unclamped && (ext("GL_NV_timer_query") || caps.hasDisjointTimerQuery);
    caps.disableStencilAdrenoES2 = L == 1 && caps.isAdreno && !ext("GL_OES_depth_texture_cube_map");
}

namespace
{
// Family names, then the level-1 parts too weak for the full renderer, then single workarounds.
const GLESWorkaroundRow kGLESWorkaroundTable[] = {
    {"llvmpipe", false, false, &GraphicsCapsGLES::isLLVMPipe, true},
    {"VideoCore", false, false, &GraphicsCapsGLES::isVideoCore, true},
    {"PowerVR", false, false, &GraphicsCapsGLES::isPowerVR, true},
    {"Mali", false, false, &GraphicsCapsGLES::isMali, true},
    {"Adreno", false, false, &GraphicsCapsGLES::isAdreno, true},
    {"Tegra", false, false, &GraphicsCapsGLES::isTegra, true},
    {"Intel", false, false, &GraphicsCapsGLES::isIntel, true},
    {"NVIDIA", false, false, &GraphicsCapsGLES::isNvidia, true},
    {"AMD", false, false, &GraphicsCapsGLES::isAMD, true},
    {"ATI", false, false, &GraphicsCapsGLES::isAMD, true},
    {"Vivante", true, false, &GraphicsCapsGLES::isVivante, true},
    {"Mali-200", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"Mali-300", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"Mali-400", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"Mali-450", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"Mali-470", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"PowerVR SGX", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"Adreno (TM) 2", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"Tegra 3", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"Tegra 4", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"Vivante GC1000", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"GC1000 core", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"VideoCore IV", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    {"Bluestacks", false, true, &GraphicsCapsGLES::isLowEndES2, true},
    // These Radeon generations report swizzles they do not perform.
    {"Radeon HD 2", false, false, &GraphicsCapsGLES::hasTextureSwizzle, false},
    {"Radeon HD 3", false, false, &GraphicsCapsGLES::hasTextureSwizzle, false},
    {"Radeon HD 4", false, false, &GraphicsCapsGLES::hasTextureSwizzle, false},
};
}

const GLESWorkaroundRow* GetGLESWorkaroundTable(size_t* count)
{
    *count = sizeof(kGLESWorkaroundTable) / sizeof(kGLESWorkaroundTable[0]);
    return kGLESWorkaroundTable;
}

void ApplyGLESWorkarounds(GraphicsCapsGLES& caps)
{
    // Detection may run again on the same record: every family flag starts false.
    for (bool GraphicsCapsGLES::*f : {&GraphicsCapsGLES::isLLVMPipe, &GraphicsCapsGLES::isVideoCore, &GraphicsCapsGLES::isPowerVR,
                                      &GraphicsCapsGLES::isMali, &GraphicsCapsGLES::isAdreno, &GraphicsCapsGLES::isTegra,
                                      &GraphicsCapsGLES::isIntel, &GraphicsCapsGLES::isNvidia, &GraphicsCapsGLES::isAMD,
                                      &GraphicsCapsGLES::isVivante, &GraphicsCapsGLES::isLowEndES2})
        caps.*f = false;
    for (const GLESWorkaroundRow& row : kGLESWorkaroundTable)
    {
        if (row.onlyLevel1 && caps.level != kGLLevelES2)
            continue;
        const std::string& subject = row.matchVendor ? caps.vendorString : caps.rendererString;
        if (subject.find(row.text) != std::string::npos)
            caps.*(row.flag) = row.value;
    }
    caps.vivanteWorkaround = caps.isVivante;
    caps.bindBuffersToOwnTarget = caps.isMali;
    caps.stripExternalImageExtension = caps.isNvidia && caps.maxVertexTextureUnits == 0;
    caps.clearOnDontCareLoad = true;
    // AMD drivers sample ETC2 and EAC wrongly: only ETC through its own extension remains.
    if (caps.isAMD)
        caps.hasETC2 = false;
    // These families report disjoint timer queries that give no usable figures.
    if (caps.isNvidia || caps.isTegra || caps.isAdreno)
        caps.hasDisjointTimerQuery = false;
}
