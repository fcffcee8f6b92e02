/*
 * Runs capability detection against scripted answers instead of a driver. Detect publishes a
 * profile through one shared pointer, puts five query functions into an otherwise empty
 * entry-point table and calls InitCapsGLES. GL entry points carry no user argument, so the
 * functions reach the profile only through that pointer, which is set for the length of one
 * detection. The results are copied into a Detection that outlives the temporary interface.
 */
#pragma once

// A scripted GL for capability detection: a profile (strings, extensions, integer answers)
// answers the queries detection makes through the entry-point table, so drivers we do not have
// (ES 2 Mali, Adreno 3xx, Vivante, Radeon, desktop Intel ...) can be detected anywhere.

#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fakegles
{
// The defaults describe an ES 3.2 driver, so a test sets only what differs. The version string and
// the major and minor numbers are independent fields; a profile for another version has to change
// both.
struct Profile
{
    std::string renderer = "Fake Renderer";
    std::string vendor = "Fake Vendor";
    std::string version = "OpenGL ES 3.2 Fake 1.0";
    int major = 3, minor = 2;
    std::vector<std::string> extensions;
    // Looked up before the built-in answers, so an entry here also replaces the version numbers,
    // colour bits and extension count.
    std::map<GLenum, GLint> integers; // answers beyond the defaults below
    float anisotropy = 16.0f;
    // Base-2 logarithms, as GL reports them: magnitudes up to 2^127 with 23 bits of precision, the
    // figures of a 32-bit float.
    GLint highpRange[2] = {127, 127};
    GLint highpPrecision = 23;
    int colorBits[3] = {8, 8, 8};

    // Overwritten by Detect from the extensions list. It lives in the profile because GetString
    // hands out a pointer into it, which must stay valid during detection.
    std::string joined; // GL_EXTENSIONS as one string
    // Counts how often detection asks for GL_MAJOR_VERSION. It is mutable because GetIntegerv sees
    // the profile as const.
    mutable int majorQueries = 0;
};

// A static inside an inline function is one pointer for the whole program, and returning a
// reference lets Detect assign it. It is null outside Detect and the query functions dereference
// it unchecked, so they may run only during a detection, one profile at a time.
inline Profile*& Current()
{
    static Profile* profile = nullptr;
    return profile;
}

inline const GLubyte* GetString(GLenum name)
{
    const Profile& p = *Current();
    switch (name)
    {
        case GL_RENDERER: return reinterpret_cast<const GLubyte*>(p.renderer.c_str());
        case GL_VENDOR: return reinterpret_cast<const GLubyte*>(p.vendor.c_str());
        case GL_VERSION: return reinterpret_cast<const GLubyte*>(p.version.c_str());
        case GL_EXTENSIONS: return reinterpret_cast<const GLubyte*>(p.joined.c_str());
        default: return nullptr;
    }
}

// Serves the same list as the joined string, one name per index. With three extensions, index 2 is
// the last and 3 gives null.
inline const GLubyte* GetStringi(GLenum name, GLuint index)
{
    const Profile& p = *Current();
    if (name != GL_EXTENSIONS || index >= p.extensions.size())
        return nullptr;
    return reinterpret_cast<const GLubyte*>(p.extensions[index].c_str());
}

inline void GetIntegerv(GLenum name, GLint* value)
{
    const Profile& p = *Current();
    auto it = p.integers.find(name);
    if (it != p.integers.end())
    {
        *value = it->second;
        // Leaves before the switch, so an override for GL_MAJOR_VERSION does not raise
        // majorQueries.
        return;
    }
    switch (name)
    {
        case GL_MAJOR_VERSION: ++p.majorQueries; *value = p.major; break;
        case GL_MINOR_VERSION: *value = p.minor; break;
        case GL_NUM_EXTENSIONS: *value = static_cast<GLint>(p.extensions.size()); break;
        case GL_RED_BITS: *value = p.colorBits[0]; break;
        case GL_GREEN_BITS: *value = p.colorBits[1]; break;
        case GL_BLUE_BITS: *value = p.colorBits[2]; break;
        case GL_MAX_VERTEX_ATTRIBS: *value = 16; break;
        case GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS: *value = 96; break;
        case GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS: *value = 16; break;
        case GL_MAX_TEXTURE_SIZE: *value = 8192; break;
        case GL_MAX_CUBE_MAP_TEXTURE_SIZE: *value = 4096; break;
        case GL_MAX_RENDERBUFFER_SIZE: *value = 8192; break;
        case GL_MAX_ARRAY_TEXTURE_LAYERS: *value = 256; break;
        case GL_MAX_3D_TEXTURE_SIZE: *value = 2048; break;
        case GL_MAX_SAMPLES: *value = 4; break;
        // Differs from the 4 of GL_MAX_SAMPLES, so the detected count shows which of the two names
        // was asked.
        case GL_MAX_SAMPLES_IMG: *value = 2; break;
        case GL_MAX_COLOR_ATTACHMENTS: *value = 8; break;
        case GL_MAX_UNIFORM_BUFFER_BINDINGS: *value = 72; break;
        case GL_MAX_UNIFORM_BLOCK_SIZE: *value = 16384; break;
        case GL_MAX_VERTEX_UNIFORM_VECTORS: *value = 256; break;
        case GL_MAX_VERTEX_UNIFORM_COMPONENTS: *value = 4096; break;
        case GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS: *value = 32; break;
        case GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS: *value = 12; break;
        case GL_MAX_IMAGE_UNITS: *value = 16; break;
        case 0x8E70 /* GL_MAX_TRANSFORM_FEEDBACK_BUFFERS */: *value = 6; break;
        // A name without an answer reads as 0, so the caller's variable is written on every path.
        default: *value = 0; break;
    }
}

inline void GetFloatv(GLenum name, GLfloat* value)
{
    *value = name == GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT ? Current()->anisotropy : 0.0f;
}

// Shader type and precision type are ignored: vertex and fragment, high and low precision all get
// the same answer.
inline void GetShaderPrecisionFormat(GLenum, GLenum, GLint* range, GLint* precision)
{
    range[0] = Current()->highpRange[0];
    range[1] = Current()->highpRange[1];
    *precision = Current()->highpPrecision;
}

// Detection of profile at the requested level on an interface whose table holds only the fake
// query functions. The GLES section published during detection is restored afterwards.
// disableUniformBuffers: as the device sets it before detection.
struct Detection
{
    GraphicsCapsGLES gles;
    GraphicsCaps caps;
    // Holds the requested level on the way into detection and whatever detection leaves there on
    // the way out.
    int level = 0;
};

inline void Detect(Profile& profile, int requested, Detection& out, bool disableUniformBuffers = false)
{
    std::ostringstream joined;
    // A space goes before each name but the first: two names A and B give "A B", with none at
    // either end.
    for (size_t i = 0; i < profile.extensions.size(); ++i)
        joined << (i ? " " : "") << profile.extensions[i];
    profile.joined = joined.str();
    Current() = &profile;
    GLInterfaceGLES api;
    // Starts from an empty table, so nothing of a real driver can answer in place of the profile.
    api.gl = GLESEntryPoints();
    api.gl.glGetString = &GetString;
    api.gl.glGetStringi = &GetStringi;
    api.gl.glGetIntegerv = &GetIntegerv;
    api.gl.glGetFloatv = &GetFloatv;
    api.gl.glGetShaderPrecisionFormat = &GetShaderPrecisionFormat;
    // The extension test reads the level the interface was asked for.
    api.GetCaps().level = requested;
    api.GetCaps().disableUniformBuffers = disableUniformBuffers;
    // Saved before detection publishes its own section. That section belongs to the local
    // interface, so leaving it published would keep a dangling pointer once this function returns.
    GraphicsCapsGLES* const published = GetGraphicsCapsGLES();
    out.level = requested;
    InitCapsGLES(api, api.GetCaps(), &out.level, out.caps);
    // Copied while the interface still exists; it is destroyed at the end of this function.
    out.gles = api.GetCaps();
    SetGraphicsCapsGLES(published);
    Current() = nullptr;
}

// Every extension name detection tests, for profiles that offer "everything". At level 1 the
// extension test takes the first occurrence of a name in the one extension string, so a name
// comes before the longer names it begins.
inline std::vector<std::string> AllKnownExtensions()
{
    // Keep that order when adding names. GL_OES_depth_texture stands before
    // GL_OES_depth_texture_cube_map; the other way round, a search for the shorter name would stop
    // inside the longer one.
    return {"GL_ARB_copy_buffer", "GL_EXT_texture_sRGB_decode", "GL_ARB_texture_view", "GL_OES_texture_view", "GL_EXT_texture_view",
            "GL_ARB_ES3_compatibility", "GL_ARB_ES3_1_compatibility", "GL_EXT_debug_label", "GL_NV_framebuffer_blit",
            "GL_NV_read_buffer", "GL_ARB_framebuffer_blit", "GL_APPLE_framebuffer_multisample",
            "GL_EXT_framebuffer_multisample_blit_scaled", "GL_ARB_ES2_compatibility", "GL_OES_depth24", "GL_ARB_texture_swizzle",
            "GL_EXT_texture_swizzle", "GL_EXT_texture_buffer", "GL_EXT_texture_rg", "GL_EXT_direct_state_access",
            "GL_ARB_direct_state_access", "GL_ARB_sampler_objects", "GL_OES_mapbuffer", "GL_ARB_vertex_buffer_object",
            "GL_EXT_map_buffer_range", "GL_ARB_map_buffer_range", "GL_ARB_draw_indirect", "GL_EXT_draw_elements_base_vertex",
            "GL_OES_draw_elements_base_vertex", "GL_ARB_draw_elements_base_vertex", "GL_OES_packed_depth_stencil",
            "GL_EXT_packed_depth_stencil", "GL_OVR_multiview", "GL_EXT_clip_cull_distance", "GL_ARB_depth_clamp",
            "GL_EXT_shader_texture_lod", "GL_APPLE_texture_max_level", "GL_OES_depth_texture", "GL_OES_depth_texture_cube_map",
            "GL_ARB_internalformat_query2", "GL_NV_depth_nonlinear", "GL_NV_coverage_sample", "GL_OES_fbo_render_mipmap",
            "GL_EXT_texture_filter_anisotropic", "GL_ARB_framebuffer_object", "GL_NV_framebuffer_multisample",
            "GL_EXT_multisampled_render_to_texture", "GL_IMG_multisampled_render_to_texture", "GL_ARB_texture_storage",
            "GL_EXT_texture_storage", "GL_WEBGL_draw_buffers", "GL_NV_draw_buffers", "GL_NV_fbo_color_attachments",
            "GL_EXT_disjoint_timer_query", "GL_ARB_invalidate_subdata", "GL_EXT_discard_framebuffer", "GL_ARB_draw_buffers_blend",
            "GL_EXT_blend_minmax", "GL_KHR_blend_equation_advanced", "GL_KHR_blend_equation_advanced_coherent",
            "GL_OES_element_index_uint", "GL_ARB_timer_query", "GL_NV_timer_query", "GL_EXT_texture_mirror_clamp_to_edge",
            "GL_OES_texture_3D", "GL_OES_texture_npot", "GL_EXT_sRGB", "GL_EXT_pvrtc_sRGB", "GL_EXT_shadow_samplers",
            "GL_NV_viewport_array2", "GL_ARB_sparse_texture", "GL_ARB_copy_image", "GL_OES_copy_image",
            "GL_EXT_copy_image", "GL_ARB_compute_shader", "GL_ARB_shader_image_load_store",
            "GL_ARB_shader_storage_buffer_object", "GL_ARB_uniform_buffer_object", "GL_EXT_geometry_shader",
            "GL_ARB_texture_cube_map_array", "GL_EXT_tessellation_shader", "GL_EXT_draw_instanced",
            "GL_OES_vertex_half_float", "GL_EXT_texture_sRGB_R8", "GL_EXT_texture_sRGB_RG8", "GL_EXT_render_snorm",
            "GL_EXT_texture_norm16", "GL_OES_texture_half_float", "GL_OES_texture_float", "GL_APPLE_texture_packed_float",
            "GL_OES_texture_half_float_linear", "GL_OES_texture_float_linear", "GL_EXT_color_buffer_float",
            "GL_EXT_color_buffer_half_float", "GL_EXT_float_blend", "GL_APPLE_texture_format_BGRA8888",
            "GL_EXT_texture_type_2_10_10_10_REV", "GL_APPLE_color_buffer_packed_float", "GL_EXT_texture_compression_s3tc",
            "GL_NV_sRGB_formats", "GL_EXT_texture_compression_rgtc", "GL_ARB_texture_compression_bptc",
            "GL_IMG_texture_compression_pvrtc", "GL_KHR_texture_compression_astc_ldr", "GL_OES_compressed_ETC1_RGB8_texture"};
}
}
