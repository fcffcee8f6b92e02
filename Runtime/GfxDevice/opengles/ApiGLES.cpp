/*
 * Fills a table of OpenGL ES function pointers at run time. The library is opened once per process
 * and its handle is shared by every load; a load then takes plain names straight from the library
 * and walks an ordered rule table for names that depend on an extension or a level. Slots are
 * addressed by index, so the name array, the enum and the table struct must expand the same macro
 * lists in the same order. The remaining functions answer lookups on the names and rules without
 * loading anything.
 */
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include "Platform/EGL/EGLContextGLES.h"

#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace
{
// Index i here names slot i of GLESEntryPoints. The three lists must stay in the enum's order
// (core, typed, extension), or the first pass would store a function's address in another
// function's slot.
const char* const kGLESEntryNames[kGLESEntryCount] = {
#define ZOLVA_GLES_NAME(name) #name,
#define ZOLVA_GLES_TYPED_NAME(name, type) #name,
    ZOLVA_GLES_CORE_FUNCTIONS(ZOLVA_GLES_NAME)
    ZOLVA_GLES_TYPED_FUNCTIONS(ZOLVA_GLES_TYPED_NAME)
    ZOLVA_GLES_EXTENSION_FUNCTIONS(ZOLVA_GLES_NAME)
#undef ZOLVA_GLES_NAME
#undef ZOLVA_GLES_TYPED_NAME
};

// Rows in load order. Levels: 1-4 ES 2.0 to ES 3.1 AEP, 5-12 desktop 3.2 to 4.5.
#define ROW(slot, name, ext) {kGLESEntry_##slot, name, ext, 1, 12, false}
// Like ROW, but limited to levels lo to hi, both inclusive. Neither macro sets the replacing flag,
// so a row that must override a filled slot is written out in full.
#define ROWL(slot, name, ext, lo, hi) {kGLESEntry_##slot, name, ext, lo, hi, false}
// Order is priority: among rows for one slot, the first that yields a pointer wins, unless a later
// row replaces. With both GL_OES_texture_view and GL_EXT_texture_view advertised at level 4, and
// nothing found under the plain name, glTextureView gets the OES function and the EXT row is
// passed over. The separate glTextureViewEXT slot is still filled by its own row. Functions in the
// extension list get their pointer only from here, so a new one needs a row as well as a list
// entry.
const GLESFallbackEntry kGLESFallbacks[] = {
    // Indexed blending.
    ROW(glBlendFuncSeparatei, "glBlendFuncSeparateiARB", "GL_ARB_draw_buffers_blend"),
    ROW(glBlendEquationi, "glBlendEquationiARB", "GL_ARB_draw_buffers_blend"),
    ROW(glBlendEquationSeparatei, "glBlendEquationSeparateiARB", "GL_ARB_draw_buffers_blend"),
    ROW(glBlendFuncSeparatei, "glBlendFuncSeparateiOES", "GL_OES_draw_buffers_indexed"),
    ROW(glBlendEquationi, "glBlendEquationiOES", "GL_OES_draw_buffers_indexed"),
    ROW(glBlendEquationSeparatei, "glBlendEquationSeparateiOES", "GL_OES_draw_buffers_indexed"),
    ROW(glColorMaski, "glColorMaskiOES", "GL_OES_draw_buffers_indexed"),
    // Multisampled renderbuffers: the render-to-texture form takes the slot even over the core one.
    {kGLESEntry_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT", "GL_EXT_multisampled_render_to_texture", 1, 12, true},
    ROW(glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleEXT", "GL_EXT_multisampled_render_to_texture"),
    ROW(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG", "GL_IMG_multisampled_render_to_texture"),
    ROW(glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleIMG", "GL_IMG_multisampled_render_to_texture"),
    ROW(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE", "GL_APPLE_framebuffer_multisample"),
    ROW(glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE", "GL_APPLE_framebuffer_multisample"),
    ROW(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV", "GL_NV_framebuffer_multisample"),
    ROW(glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleEXT", "GL_EXT_multisampled_render_to_texture"),
    ROW(glRenderbufferStorageMultisampleEXT, "glRenderbufferStorageMultisampleEXT", "GL_EXT_multisampled_render_to_texture"),
    // Debug output: KHR names on ES, core names on desktop.
    ROWL(glDebugMessageControl, "glDebugMessageControlKHR", "GL_KHR_debug", 1, 4),
    ROWL(glDebugMessageCallback, "glDebugMessageCallbackKHR", "GL_KHR_debug", 1, 4),
    ROWL(glDebugMessageInsert, "glDebugMessageInsertKHR", "GL_KHR_debug", 1, 4),
    ROWL(glObjectLabel, "glObjectLabelKHR", "GL_KHR_debug", 1, 4),
    ROWL(glGetObjectLabel, "glGetObjectLabelKHR", "GL_KHR_debug", 1, 4),
    ROWL(glPushDebugGroup, "glPushDebugGroupKHR", "GL_KHR_debug", 1, 4),
    ROWL(glPopDebugGroup, "glPopDebugGroupKHR", "GL_KHR_debug", 1, 4),
    ROWL(glDebugMessageControl, "glDebugMessageControl", nullptr, 5, 12),
    ROWL(glDebugMessageCallback, "glDebugMessageCallback", nullptr, 5, 12),
    ROWL(glDebugMessageInsert, "glDebugMessageInsert", nullptr, 5, 12),
    ROWL(glObjectLabel, "glObjectLabel", nullptr, 5, 12),
    ROWL(glGetObjectLabel, "glGetObjectLabel", nullptr, 5, 12),
    ROWL(glPushDebugGroup, "glPushDebugGroup", nullptr, 5, 12),
    ROWL(glPopDebugGroup, "glPopDebugGroup", nullptr, 5, 12),
    ROW(glPushGroupMarkerEXT, "glPushGroupMarkerEXT", "GL_EXT_debug_marker"),
    ROW(glPopGroupMarkerEXT, "glPopGroupMarkerEXT", "GL_EXT_debug_marker"),
    ROW(glLabelObjectEXT, "glLabelObjectEXT", "GL_EXT_debug_label"),
    ROW(glGetObjectLabelEXT, "glGetObjectLabelEXT", "GL_EXT_debug_label"),
    // Timer queries.
    ROW(glGenQueries, "glGenQueriesEXT", "GL_EXT_disjoint_timer_query"),
    ROW(glDeleteQueries, "glDeleteQueriesEXT", "GL_EXT_disjoint_timer_query"),
    ROW(glBeginQuery, "glBeginQueryEXT", "GL_EXT_disjoint_timer_query"),
    ROW(glEndQuery, "glEndQueryEXT", "GL_EXT_disjoint_timer_query"),
    ROW(glGetQueryObjectui64v, "glGetQueryObjectui64vEXT", "GL_EXT_disjoint_timer_query"),
    ROW(glGetQueryObjectui64vEXT, "glGetQueryObjectui64vEXT", "GL_EXT_disjoint_timer_query"),
    ROW(glQueryCounterEXT, "glQueryCounterEXT", "GL_EXT_disjoint_timer_query"),
    ROW(glGetQueryObjectui64v, "glGetQueryObjectui64vNV", "GL_NV_timer_query"),
    // Texture buffers.
    ROWL(glTexBuffer, "glTexBufferEXT", "GL_EXT_texture_buffer", 3, 4),
    ROWL(glTexBuffer, "glTexBufferOES", "GL_OES_texture_buffer", 3, 4),
    ROWL(glTexBuffer, "glTexBuffer", nullptr, 10, 12),
    // Texture views: the first name found takes the slot.
    ROWL(glTextureView, "glTextureView", nullptr, 10, 12),
    ROW(glTextureView, "glTextureView", "GL_ARB_texture_view"),
    ROW(glTextureView, "glTextureViewOES", "GL_OES_texture_view"),
    ROW(glTextureView, "glTextureViewEXT", "GL_EXT_texture_view"),
    ROW(glTextureViewOES, "glTextureViewOES", "GL_OES_texture_view"),
    ROW(glTextureViewEXT, "glTextureViewEXT", "GL_EXT_texture_view"),
    ROW(glTexImage3D, "glTexImage3DOES", "GL_OES_texture_3D"),
    ROW(glTexSubImage3D, "glTexSubImage3DOES", "GL_OES_texture_3D"),
    ROW(glFramebufferTexture3D, "glFramebufferTexture3DOES", "GL_OES_texture_3D"),
    ROW(glBindVertexArray, "glBindVertexArrayOES", "GL_OES_vertex_array_object"),
    ROW(glDeleteVertexArrays, "glDeleteVertexArraysOES", "GL_OES_vertex_array_object"),
    ROW(glGenVertexArrays, "glGenVertexArraysOES", "GL_OES_vertex_array_object"),
    ROW(glDrawBuffers, "glDrawBuffersEXT", "GL_EXT_draw_buffers"),
    ROW(glDrawBuffers, "glDrawBuffersNV", "GL_NV_draw_buffers"),
    ROW(glReadBuffer, "glReadBufferNV", "GL_NV_read_buffer"),
    ROW(glBlitFramebuffer, "glBlitFramebufferNV", "GL_NV_framebuffer_blit"),
    // Discarding is invalidation under its ES 2.0 name (same arguments).
    ROW(glInvalidateFramebuffer, "glDiscardFramebufferEXT", "GL_EXT_discard_framebuffer"),
    ROW(glDiscardFramebufferEXT, "glDiscardFramebufferEXT", "GL_EXT_discard_framebuffer"),
    ROW(glMapBufferRange, "glMapBufferRangeEXT", "GL_EXT_map_buffer_range"),
    ROW(glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT", "GL_EXT_map_buffer_range"),
    ROW(glUnmapBuffer, "glUnmapBufferOES", "GL_OES_mapbuffer"),
    ROW(glMapBuffer, "glMapBufferOES", "GL_OES_mapbuffer"),
    ROW(glGetProgramBinary, "glGetProgramBinaryOES", "GL_OES_get_program_binary"),
    ROW(glProgramBinary, "glProgramBinaryOES", "GL_OES_get_program_binary"),
    ROW(glCopyImageSubData, "glCopyImageSubDataOES", "GL_OES_copy_image"),
    ROW(glCopyImageSubData, "glCopyImageSubDataEXT", "GL_EXT_copy_image"),
    ROW(glPatchParameteri, "glPatchParameteriOES", "GL_OES_tessellation_shader"),
    ROW(glPatchParameteri, "glPatchParameteriEXT", "GL_EXT_tessellation_shader"),
    ROW(glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES", "GL_OES_draw_elements_base_vertex"),
    ROW(glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES", "GL_OES_draw_elements_base_vertex"),
    ROW(glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT", "GL_EXT_draw_elements_base_vertex"),
    ROW(glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT", "GL_EXT_draw_elements_base_vertex"),
    ROW(glTexPageCommitment, "glTexPageCommitmentARB", "GL_ARB_sparse_texture"),
    ROW(glTexPageCommitment, "glTexPageCommitmentEXT", "GL_EXT_sparse_texture"),
    ROW(glTexPageCommitmentEXT, "glTexPageCommitmentEXT", "GL_EXT_sparse_texture"),
    ROW(glTexStorage2D, "glTexStorage2DEXT", "GL_EXT_texture_storage"),
    ROW(glTexStorage3D, "glTexStorage3DEXT", "GL_EXT_texture_storage"),
    ROW(glBlendBarrier, "glBlendBarrierKHR", "GL_KHR_blend_equation_advanced"),
    ROW(glBlendBarrier, "glBlendBarrierNV", "GL_NV_blend_equation_advanced"),
    ROWL(glFramebufferTextureMultiviewOVR, "glFramebufferTextureMultiviewOVR", "GL_OVR_multiview", 2, 4),
    ROWL(glFramebufferTextureMultisampleMultiviewOVR, "glFramebufferTextureMultisampleMultiviewOVR",
         "GL_OVR_multiview_multisampled_render_to_texture", 2, 4),
    ROW(glTexImage2DMultisample, "glTexImage2DMultisample", nullptr),
    ROW(glTexStorage2DMultisample, "glTexStorage2DMultisample", nullptr),
    ROW(glGetTextureParameteriv, "glGetTextureParameteriv", "GL_ARB_direct_state_access"),
};
#undef ROW
#undef ROWL


// These three are written only inside the call_once in OpenGLESLibrary and read after it has
// returned, so they need no further lock. The handle is never closed here, which keeps the
// addresses taken from it valid for tables already filled.
std::once_flag s_GLESLibraryOnce;
void* s_GLESLibrary = nullptr;
const char* s_GLESLibraryError = nullptr;
}

// Accepts any int, including the -1 that FindGLESEntryIndex returns for an unknown name, and never
// returns null.
const char* GetGLESEntryName(int index)
{
    return index >= 0 && index < kGLESEntryCount ? kGLESEntryNames[index] : "";
}

// Linear scan with an exact, case-sensitive match; name must not be null. Only slot names are
// known: glTextureViewOES has a slot of its own and is found, while glTexBufferEXT appears only as
// a fallback for glTexBuffer and gives -1.
int FindGLESEntryIndex(const char* name)
{
    for (int i = 0; i < kGLESEntryCount; ++i)
        if (std::strcmp(kGLESEntryNames[i], name) == 0)
            return i;
    return -1;
}

// Hands out the static table itself, so the caller must not free it. The count pointer is written
// unconditionally and must not be null.
const GLESFallbackEntry* GetGLESFallbackTable(size_t* count)
{
    *count = sizeof(kGLESFallbacks) / sizeof(kGLESFallbacks[0]);
    return kGLESFallbacks;
}

// Later calls repeat the first outcome: a failed open is not retried, because the lambda returns
// normally and call_once then counts as done. Threads arriving during the first call wait until it
// has finished.
bool OpenGLESLibrary(const char** error)
{
    std::call_once(s_GLESLibraryOnce, []() {
        // RTLD_NOW makes unresolved symbols fail here rather than at a later GL call, and
        // RTLD_LOCAL keeps the library's symbols out of the lookup scope of other libraries. The
        // unversioned name is tried only when the versioned one cannot be opened.
        s_GLESLibrary = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_LOCAL);
        if (s_GLESLibrary == nullptr)
            s_GLESLibrary = dlopen("libGLESv2.so", RTLD_NOW | RTLD_LOCAL);
        if (s_GLESLibrary == nullptr)
            s_GLESLibraryError = "The OpenGL ES library libGLESv2.so.2 cannot be opened";
    });
    // The message is optional. On success the caller's pointer is set to null, so an old message
    // does not survive.
    if (error != nullptr)
        *error = s_GLESLibraryError;
    return s_GLESLibrary != nullptr;
}

// The first row with this name decides. glTextureViewOES gives GL_OES_texture_view, while
// glTextureView gives null because its earliest row has no extension. A null result therefore does
// not tell an unknown name from one that needs no extension.
const char* GetGLESExtensionOfName(const char* name)
{
    for (const GLESFallbackEntry& row : kGLESFallbacks)
        if (std::strcmp(row.name, name) == 0)
            return row.extension;
    return nullptr;
}

// The level selects rows of the second pass only; the first pass is the same for every level.
// userData is passed untouched to hasExtension.
bool LoadGLESEntryPoints(GLESEntryPoints& table, GLESExtensionQuery hasExtension, void* userData, int level)
{
    // Empties every slot first, so a reused table keeps no pointers from an earlier load and the
    // second pass can take null to mean not found. If the library cannot be opened, the table is
    // left entirely null.
    table = GLESEntryPoints();
    if (!OpenGLESLibrary(nullptr))
        return false;
    // Pass 1: every core and desktop name; a missing one leaves its slot null.
    for (int i = 0; i < kGLESFirstExtensionEntry; ++i)
        table.Slot(i) = dlsym(s_GLESLibrary, kGLESEntryNames[i]);

    // Pass 2. The extension test needs glGetString, glGetIntegerv and glGetStringi, loaded above.
    for (const GLESFallbackEntry& row : kGLESFallbacks)
    {
        // Both bounds are inclusive. At level 2 the glTexBufferEXT row (3 to 4) is skipped even if
        // its extension is advertised; at level 3 it is considered.
        if (level < row.minLevel || level > row.maxLevel)
            continue;
        // Example: the first pass found glRenderbufferStorageMultisample. If
        // GL_EXT_multisampled_render_to_texture is advertised, its replacing row swaps in the EXT
        // function; the later IMG, APPLE and NV rows then see a filled slot and are skipped.
        if (table.Slot(row.slot) != nullptr && !row.replaces)
            continue;
        void* found = nullptr;
        // With a null hasExtension, rows that name an extension find nothing and only the plain
        // library names remain. The extension test must come before GetProcAddress, since a
        // non-null address alone does not prove that the function is supported.
        if (row.extension == nullptr)
            found = dlsym(s_GLESLibrary, row.name);
        else if (hasExtension != nullptr && hasExtension(userData, row.extension))
            found = zplatform::EGLContextGLES::GetProcAddress(row.name);
        // A failed lookup must not be stored: for a replacing row it would wipe out the core
        // pointer that the first pass had found.
        if (found != nullptr)
            table.Slot(row.slot) = found;
    }
    // True means only that the library was opened and both passes ran. Single slots can still be
    // null, so callers must test a function that is optional at their level before using it.
    return true;
}
