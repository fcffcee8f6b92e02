#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include "Platform/EGL/EGLContextGLES.h"

#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace
{
const char* const kGLESEntryNames[kGLESEntryCount] = {
#define ZOLVA_GLES_NAME(name) #name,
    ZOLVA_GLES_CORE_FUNCTIONS(ZOLVA_GLES_NAME)
    ZOLVA_GLES_EXTENSION_FUNCTIONS(ZOLVA_GLES_NAME)
#undef ZOLVA_GLES_NAME
};

#define ZOLVA_GLES_FALLBACK(slot, name, ext) {kGLESEntry_##slot, name, ext}
const GLESFallbackEntry kGLESFallbacks[] = {
    // Functions that have only extension names on ES.
    ZOLVA_GLES_FALLBACK(glGetQueryObjectui64vEXT, "glGetQueryObjectui64vEXT", "GL_EXT_disjoint_timer_query"),
    ZOLVA_GLES_FALLBACK(glQueryCounterEXT, "glQueryCounterEXT", "GL_EXT_disjoint_timer_query"),
    ZOLVA_GLES_FALLBACK(glLabelObjectEXT, "glLabelObjectEXT", "GL_EXT_debug_label"),
    ZOLVA_GLES_FALLBACK(glGetObjectLabelEXT, "glGetObjectLabelEXT", "GL_EXT_debug_label"),
    ZOLVA_GLES_FALLBACK(glPushGroupMarkerEXT, "glPushGroupMarkerEXT", "GL_EXT_debug_marker"),
    ZOLVA_GLES_FALLBACK(glPopGroupMarkerEXT, "glPopGroupMarkerEXT", "GL_EXT_debug_marker"),
    ZOLVA_GLES_FALLBACK(glTextureViewOES, "glTextureViewOES", "GL_OES_texture_view"),
    ZOLVA_GLES_FALLBACK(glTextureViewEXT, "glTextureViewEXT", "GL_EXT_texture_view"),
    ZOLVA_GLES_FALLBACK(glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleEXT", "GL_EXT_multisampled_render_to_texture"),
    ZOLVA_GLES_FALLBACK(glRenderbufferStorageMultisampleEXT, "glRenderbufferStorageMultisampleEXT", "GL_EXT_multisampled_render_to_texture"),
    ZOLVA_GLES_FALLBACK(glDiscardFramebufferEXT, "glDiscardFramebufferEXT", "GL_EXT_discard_framebuffer"),
    ZOLVA_GLES_FALLBACK(glTexPageCommitmentEXT, "glTexPageCommitmentEXT", "GL_EXT_sparse_texture"),
    ZOLVA_GLES_FALLBACK(glFramebufferTextureMultiviewOVR, "glFramebufferTextureMultiviewOVR", "GL_OVR_multiview"),
    // Core slots a driver below ES 3.2 may only have through an extension.
    ZOLVA_GLES_FALLBACK(glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES", "GL_OES_draw_elements_base_vertex"),
    ZOLVA_GLES_FALLBACK(glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT", "GL_EXT_draw_elements_base_vertex"),
    ZOLVA_GLES_FALLBACK(glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES", "GL_OES_draw_elements_base_vertex"),
    ZOLVA_GLES_FALLBACK(glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT", "GL_EXT_draw_elements_base_vertex"),
    ZOLVA_GLES_FALLBACK(glCopyImageSubData, "glCopyImageSubDataOES", "GL_OES_copy_image"),
    ZOLVA_GLES_FALLBACK(glCopyImageSubData, "glCopyImageSubDataEXT", "GL_EXT_copy_image"),
    ZOLVA_GLES_FALLBACK(glPatchParameteri, "glPatchParameteriOES", "GL_OES_tessellation_shader"),
    ZOLVA_GLES_FALLBACK(glPatchParameteri, "glPatchParameteriEXT", "GL_EXT_tessellation_shader"),
    ZOLVA_GLES_FALLBACK(glTexBuffer, "glTexBufferOES", "GL_OES_texture_buffer"),
    ZOLVA_GLES_FALLBACK(glTexBuffer, "glTexBufferEXT", "GL_EXT_texture_buffer"),
    ZOLVA_GLES_FALLBACK(glBlendBarrier, "glBlendBarrierKHR", "GL_KHR_blend_equation_advanced"),
    ZOLVA_GLES_FALLBACK(glObjectLabel, "glObjectLabelKHR", "GL_KHR_debug"),
    ZOLVA_GLES_FALLBACK(glGetObjectLabel, "glGetObjectLabelKHR", "GL_KHR_debug"),
    ZOLVA_GLES_FALLBACK(glDebugMessageCallback, "glDebugMessageCallbackKHR", "GL_KHR_debug"),
    ZOLVA_GLES_FALLBACK(glDebugMessageControl, "glDebugMessageControlKHR", "GL_KHR_debug"),
    ZOLVA_GLES_FALLBACK(glDebugMessageInsert, "glDebugMessageInsertKHR", "GL_KHR_debug"),
    ZOLVA_GLES_FALLBACK(glPushDebugGroup, "glPushDebugGroupKHR", "GL_KHR_debug"),
    ZOLVA_GLES_FALLBACK(glPopDebugGroup, "glPopDebugGroupKHR", "GL_KHR_debug"),
    ZOLVA_GLES_FALLBACK(glBindVertexArray, "glBindVertexArrayOES", "GL_OES_vertex_array_object"),
    ZOLVA_GLES_FALLBACK(glGenVertexArrays, "glGenVertexArraysOES", "GL_OES_vertex_array_object"),
    ZOLVA_GLES_FALLBACK(glDeleteVertexArrays, "glDeleteVertexArraysOES", "GL_OES_vertex_array_object"),
    ZOLVA_GLES_FALLBACK(glMapBufferRange, "glMapBufferRangeEXT", "GL_EXT_map_buffer_range"),
    ZOLVA_GLES_FALLBACK(glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT", "GL_EXT_map_buffer_range"),
    ZOLVA_GLES_FALLBACK(glUnmapBuffer, "glUnmapBufferOES", "GL_OES_mapbuffer"),
    ZOLVA_GLES_FALLBACK(glTexStorage2D, "glTexStorage2DEXT", "GL_EXT_texture_storage"),
    ZOLVA_GLES_FALLBACK(glTexStorage3D, "glTexStorage3DEXT", "GL_EXT_texture_storage"),
    ZOLVA_GLES_FALLBACK(glDrawBuffers, "glDrawBuffersEXT", "GL_EXT_draw_buffers"),
    ZOLVA_GLES_FALLBACK(glTexImage3D, "glTexImage3DOES", "GL_OES_texture_3D"),
    ZOLVA_GLES_FALLBACK(glTexSubImage3D, "glTexSubImage3DOES", "GL_OES_texture_3D"),
    ZOLVA_GLES_FALLBACK(glBlendFuncSeparatei, "glBlendFuncSeparateiOES", "GL_OES_draw_buffers_indexed"),
    ZOLVA_GLES_FALLBACK(glBlendEquationi, "glBlendEquationiOES", "GL_OES_draw_buffers_indexed"),
    ZOLVA_GLES_FALLBACK(glBlendEquationSeparatei, "glBlendEquationSeparateiOES", "GL_OES_draw_buffers_indexed"),
    ZOLVA_GLES_FALLBACK(glColorMaski, "glColorMaskiOES", "GL_OES_draw_buffers_indexed"),
    ZOLVA_GLES_FALLBACK(glGetProgramBinary, "glGetProgramBinaryOES", "GL_OES_get_program_binary"),
    ZOLVA_GLES_FALLBACK(glProgramBinary, "glProgramBinaryOES", "GL_OES_get_program_binary"),
};
#undef ZOLVA_GLES_FALLBACK

std::once_flag s_GLESLibraryOnce;
void* s_GLESLibrary = nullptr;
const char* s_GLESLibraryError = nullptr;
}

const char* GetGLESEntryName(int index)
{
    return index >= 0 && index < kGLESEntryCount ? kGLESEntryNames[index] : "";
}

int FindGLESEntryIndex(const char* name)
{
    for (int i = 0; i < kGLESEntryCount; ++i)
        if (std::strcmp(kGLESEntryNames[i], name) == 0)
            return i;
    return -1;
}

const GLESFallbackEntry* GetGLESFallbackTable(size_t* count)
{
    *count = sizeof(kGLESFallbacks) / sizeof(kGLESFallbacks[0]);
    return kGLESFallbacks;
}

bool OpenGLESLibrary(const char** error)
{
    std::call_once(s_GLESLibraryOnce, []() {
        s_GLESLibrary = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_LOCAL);
        if (s_GLESLibrary == nullptr)
            s_GLESLibrary = dlopen("libGLESv2.so", RTLD_NOW | RTLD_LOCAL);
        if (s_GLESLibrary == nullptr)
            s_GLESLibraryError = "The OpenGL ES library libGLESv2.so.2 cannot be opened";
    });
    if (error != nullptr)
        *error = s_GLESLibraryError;
    return s_GLESLibrary != nullptr;
}

bool LoadGLESEntryPoints(GLESEntryPoints& table, GLESExtensionQuery hasExtension, void* userData)
{
    table = GLESEntryPoints();
    if (!OpenGLESLibrary(nullptr))
        return false;
    for (int i = 0; i < kGLESFirstExtensionEntry; ++i)
        table.Slot(i) = dlsym(s_GLESLibrary, kGLESEntryNames[i]);

    // The extension test needs glGetString, glGetIntegerv and glGetStringi, loaded above.
    size_t count = 0;
    const GLESFallbackEntry* rows = GetGLESFallbackTable(&count);
    for (size_t i = 0; i < count; ++i)
    {
        const GLESFallbackEntry& row = rows[i];
        if (table.Slot(row.slot) != nullptr || hasExtension == nullptr || !hasExtension(userData, row.extension))
            continue;
        table.Slot(row.slot) = zplatform::EGLContextGLES::GetProcAddress(row.name);
    }
    return true;
}
