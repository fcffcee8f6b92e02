#pragma once

// The table of OpenGL ES entry points every GL call of the back end goes through.
//
// libGLESv2 is opened explicitly (a link flag alone can be dropped by --as-needed) and every core
// OpenGL ES 3.2 name is resolved from it once. Suffixed names (EXT, OES, KHR ...) are not exported
// by the library and eglGetProcAddress answers a stub even for invented names, so a suffixed name
// is looked up only when its extension is advertised: through the name-to-extension table
// (GetGLESFallbackTable), which also fills a still-empty core slot from its extension form.
//
// The slots are typed from the Khronos prototypes (used in decltype only: nothing links to them).

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>

#include <cstddef>
#include <cstdint>

// Core OpenGL ES 3.2 functions, in load order.
#define ZOLVA_GLES_CORE_FUNCTIONS(X) \
    X(glActiveTexture) X(glAttachShader) X(glBindAttribLocation) X(glBindBuffer) X(glBindFramebuffer) \
    X(glBindRenderbuffer) X(glBindTexture) X(glBlendEquation) X(glBlendEquationSeparate) X(glBlendFuncSeparate) \
    X(glBufferData) X(glBufferSubData) X(glCheckFramebufferStatus) X(glClear) X(glClearColor) X(glClearDepthf) \
    X(glClearStencil) X(glColorMask) X(glCompileShader) X(glCompressedTexImage2D) X(glCompressedTexSubImage2D) \
    X(glCopyTexImage2D) X(glCopyTexSubImage2D) X(glCreateProgram) X(glCreateShader) X(glCullFace) \
    X(glDeleteBuffers) X(glDeleteFramebuffers) X(glDeleteProgram) X(glDeleteRenderbuffers) X(glDeleteShader) \
    X(glDeleteTextures) X(glDepthFunc) X(glDepthMask) X(glDetachShader) X(glDisable) \
    X(glDisableVertexAttribArray) X(glDrawArrays) X(glDrawElements) X(glIsEnabled) X(glEnable) \
    X(glEnableVertexAttribArray) X(glFinish) X(glFlush) X(glFramebufferRenderbuffer) \
    X(glGetRenderbufferParameteriv) X(glFramebufferTexture2D) X(glFrontFace) X(glGenBuffers) \
    X(glGenerateMipmap) X(glGenFramebuffers) X(glGenRenderbuffers) X(glGenTextures) X(glGetActiveAttrib) \
    X(glGetActiveUniform) X(glGetAttribLocation) X(glGetError) X(glGetFramebufferAttachmentParameteriv) \
    X(glGetIntegerv) X(glGetProgramiv) X(glGetProgramInfoLog) X(glValidateProgram) X(glGetShaderiv) \
    X(glGetShaderSource) X(glGetShaderInfoLog) X(glGetShaderPrecisionFormat) X(glGetString) \
    X(glGetTexParameteriv) X(glGetUniformiv) X(glGetUniformLocation) X(glGetVertexAttribiv) X(glLinkProgram) \
    X(glPixelStorei) X(glPolygonOffset) X(glReadPixels) X(glRenderbufferStorage) X(glScissor) \
    X(glShaderSource) X(glStencilFuncSeparate) X(glStencilMask) X(glStencilOpSeparate) X(glTexImage2D) \
    X(glTexParameterf) X(glTexParameteri) X(glTexParameteriv) X(glTexSubImage2D) X(glUniform1fv) \
    X(glUniform1i) X(glUniform1iv) X(glUniform1uiv) X(glUniform2fv) X(glUniform2iv) X(glUniform2uiv) \
    X(glUniform3fv) X(glUniform3iv) X(glUniform3uiv) X(glUniform4fv) X(glUniform4iv) X(glUniform4uiv) \
    X(glUniformMatrix3fv) X(glUniformMatrix4fv) X(glUseProgram) X(glVertexAttrib4f) X(glVertexAttrib4fv) \
    X(glUniformMatrix2fv) X(glUniformMatrix2x3fv) X(glUniformMatrix2x4fv) X(glUniformMatrix3x2fv) X(glUniformMatrix3x4fv) \
    X(glUniformMatrix4x2fv) X(glUniformMatrix4x3fv) \
    X(glVertexAttribPointer) X(glViewport) X(glGenQueries) X(glDeleteQueries) X(glBeginQuery) X(glEndQuery) \
    X(glGetQueryObjectuiv) X(glBindVertexArray) X(glIsVertexArray) X(glDeleteVertexArrays) \
    X(glGenVertexArrays) X(glBeginTransformFeedback) X(glEndTransformFeedback) \
    X(glTransformFeedbackVaryings) X(glBindTransformFeedback) X(glDeleteTransformFeedbacks) \
    X(glGenTransformFeedbacks) X(glTexImage3D) X(glTexSubImage3D) X(glCompressedTexImage3D) \
    X(glCompressedTexSubImage3D) X(glTexStorage2D) X(glTexStorage3D) X(glBlitFramebuffer) \
    X(glRenderbufferStorageMultisample) X(glGetStringi) X(glGetIntegeri_v) X(glMapBufferRange) \
    X(glUnmapBuffer) X(glFlushMappedBufferRange) X(glInvalidateFramebuffer) X(glDrawArraysInstanced) \
    X(glDrawElementsInstanced) X(glCopyBufferSubData) X(glDrawBuffers) X(glReadBuffer) \
    X(glFramebufferTextureLayer) X(glFramebufferTexture) X(glBindBufferBase) X(glBindBufferRange) \
    X(glGetActiveUniformsiv) X(glGetUniformBlockIndex) X(glGetUniformIndices) X(glGetActiveUniformBlockiv) \
    X(glGetActiveUniformBlockName) X(glUniformBlockBinding) X(glVertexAttribIPointer) X(glVertexAttribDivisor) \
    X(glGetProgramBinary) X(glProgramBinary) X(glProgramParameteri) X(glGenSamplers) X(glDeleteSamplers) \
    X(glBindSampler) X(glSamplerParameteri) X(glSamplerParameterf) X(glGetInternalformativ) X(glFenceSync) \
    X(glClientWaitSync) X(glDeleteSync) X(glBindImageTexture) X(glDispatchCompute) X(glDispatchComputeIndirect) \
    X(glGetProgramInterfaceiv) X(glGetProgramResourceName) X(glGetProgramResourceiv) X(glDrawArraysIndirect) \
    X(glDrawElementsIndirect) X(glMemoryBarrier) X(glPatchParameteri) X(glCopyImageSubData) \
    X(glTexStorage2DMultisample) X(glTexStorage3DMultisample) X(glDrawElementsBaseVertex) \
    X(glDrawElementsInstancedBaseVertex) X(glBlendFuncSeparatei) X(glBlendEquationi) \
    X(glBlendEquationSeparatei) X(glColorMaski) X(glTexBuffer) X(glBlendBarrier) X(glDebugMessageControl) \
    X(glDebugMessageCallback) X(glDebugMessageInsert) X(glObjectLabel) X(glGetObjectLabel) \
    X(glPushDebugGroup) X(glPopDebugGroup) X(glGetBufferParameteriv) X(glGetTexLevelParameteriv) \
    X(glClearBufferfv) X(glClearBufferiv) X(glClearBufferuiv) X(glClearBufferfi) X(glIsProgram) \
    X(glIsShader) X(glIsTexture) X(glIsBuffer) X(glIsFramebuffer) X(glIsRenderbuffer) X(glGetFloatv) \
    X(glGetBooleanv) X(glDepthRangef) X(glLineWidth) X(glStencilFunc) X(glStencilOp) X(glBlendFunc) \
    X(glBlendColor) X(glHint) X(glSampleCoverage) X(glGetUniformfv) X(glVertexAttribI4ui) X(glUniform1f) \
    X(glProgramUniform1fv) X(glProgramUniform1iv) X(glProgramUniform2fv) X(glProgramUniform2iv) X(glProgramUniform3fv) \
    X(glProgramUniform3iv) X(glProgramUniform4fv) X(glProgramUniform4iv) X(glProgramUniformMatrix2fv) \
    X(glProgramUniformMatrix3fv) X(glProgramUniformMatrix4fv) X(glProgramUniformMatrix2x3fv) X(glProgramUniformMatrix3x2fv) \
    X(glProgramUniformMatrix2x4fv) X(glProgramUniformMatrix4x2fv) X(glProgramUniformMatrix3x4fv) X(glProgramUniformMatrix4x3fv) \
    X(glProgramUniform1uiv) X(glProgramUniform2uiv) X(glProgramUniform3uiv) X(glProgramUniform4uiv) \
    X(glGetVertexAttribfv) X(glGetAttachedShaders) X(glGetSamplerParameteriv)

// Desktop OpenGL names (and slots of their own that an extension name may fill), typed by hand or
// from an extension prototype of the same signature. The ES library exports none of the desktop
// names: their slots stay null on ES unless a fallback fills them.
typedef void (*GLESProcTexImage2DMultisample)(GLenum, GLsizei, GLenum, GLsizei, GLsizei, GLboolean);
typedef void (*GLESProcDrawBuffer)(GLenum);
typedef void (*GLESProcClearDepth)(double);
typedef void (*GLESProcGetTextureParameteriv)(GLuint, GLenum, GLint*);
typedef void (*GLESProcGetTextureLevelParameteriv)(GLuint, GLint, GLenum, GLint*);
#define ZOLVA_GLES_TYPED_FUNCTIONS(T) \
    T(glFramebufferTexture3D, decltype(&::glFramebufferTexture3DOES)) \
    T(glTexImage2DMultisample, GLESProcTexImage2DMultisample) \
    T(glGetQueryObjectui64v, decltype(&::glGetQueryObjectui64vEXT)) \
    T(glDrawBuffer, GLESProcDrawBuffer) \
    T(glPolygonMode, decltype(&::glPolygonModeNV)) \
    T(glClearDepth, GLESProcClearDepth) \
    T(glGetTextureParameteriv, GLESProcGetTextureParameteriv) \
    T(glGetTextureLevelParameteriv, GLESProcGetTextureLevelParameteriv) \
    T(glFramebufferTexture2DMultisample, decltype(&::glFramebufferTexture2DMultisampleEXT)) \
    T(glMapBuffer, decltype(&::glMapBufferOES)) \
    T(glTextureView, decltype(&::glTextureViewOES)) \
    T(glTexPageCommitment, decltype(&::glTexPageCommitmentEXT))

// Functions that exist only as extension names on OpenGL ES.
#define ZOLVA_GLES_EXTENSION_FUNCTIONS(X) \
    X(glGetQueryObjectui64vEXT) X(glQueryCounterEXT) X(glLabelObjectEXT) X(glGetObjectLabelEXT) \
    X(glPushGroupMarkerEXT) X(glPopGroupMarkerEXT) X(glTextureViewOES) X(glTextureViewEXT) \
    X(glFramebufferTexture2DMultisampleEXT) X(glRenderbufferStorageMultisampleEXT) \
    X(glDiscardFramebufferEXT) X(glTexPageCommitmentEXT) X(glFramebufferTextureMultiviewOVR) \
    X(glFramebufferTextureMultisampleMultiviewOVR) X(glResolveMultisampleFramebufferAPPLE)

enum GLESEntryIndex : int
{
#define ZOLVA_GLES_ENUM(name) kGLESEntry_##name,
#define ZOLVA_GLES_TYPED_ENUM(name, type) kGLESEntry_##name,
    ZOLVA_GLES_CORE_FUNCTIONS(ZOLVA_GLES_ENUM)
    ZOLVA_GLES_TYPED_FUNCTIONS(ZOLVA_GLES_TYPED_ENUM)
    kGLESFirstExtensionEntry,
    kGLESEntry_ExtensionsBegin_ = kGLESFirstExtensionEntry - 1,
    ZOLVA_GLES_EXTENSION_FUNCTIONS(ZOLVA_GLES_ENUM)
    kGLESEntryCount
#undef ZOLVA_GLES_ENUM
#undef ZOLVA_GLES_TYPED_ENUM
};

// One pointer per function; null when neither the library nor an advertised extension has it.
struct GLESEntryPoints
{
#define ZOLVA_GLES_SLOT(name) decltype(&::name) name = nullptr;
#define ZOLVA_GLES_TYPED_SLOT(name, type) type name = nullptr;
    ZOLVA_GLES_CORE_FUNCTIONS(ZOLVA_GLES_SLOT)
    ZOLVA_GLES_TYPED_FUNCTIONS(ZOLVA_GLES_TYPED_SLOT)
    ZOLVA_GLES_EXTENSION_FUNCTIONS(ZOLVA_GLES_SLOT)
#undef ZOLVA_GLES_SLOT
#undef ZOLVA_GLES_TYPED_SLOT

    // Slot access by index (the table holds only function pointers, in index order).
    void*& Slot(int index) { return reinterpret_cast<void**>(this)[index]; }
    void* Slot(int index) const { return reinterpret_cast<void* const*>(this)[index]; }
};
static_assert(sizeof(GLESEntryPoints) == sizeof(void*) * kGLESEntryCount, "the table is an array of slots");

// Name of the function behind a slot index ("glClear").
const char* GetGLESEntryName(int index);
int FindGLESEntryIndex(const char* name); // -1 when unknown

// One fallback rule of the loader's second pass. A row with an extension is a suffixed name: it is
// looked up (through EGL) only when that extension is advertised, because EGL answers a stub for
// any name. A row without an extension is a core or desktop name looked up in the library. A row
// applies only at levels minLevel to maxLevel; it fills only a slot that is still empty, except a
// replacing row, which takes the slot whenever its name is found.
struct GLESFallbackEntry
{
    int slot;
    const char* name;
    const char* extension;
    int minLevel;
    int maxLevel;
    bool replaces;
};
const GLESFallbackEntry* GetGLESFallbackTable(size_t* count);
// The extension that must be advertised before a suffixed name is looked up; null for names
// without a suffix and for names the table does not know (those are never looked up).
const char* GetGLESExtensionOfName(const char* name);

// Opens libGLESv2 once (thread-safe); false with a message when the library is missing.
bool OpenGLESLibrary(const char** error);

// Fills table in two passes: every core and desktop name from the library, then the fallback rows
// for the level, in order. Returns false when the library cannot be opened.
typedef bool (*GLESExtensionQuery)(void* userData, const char* extension);
bool LoadGLESEntryPoints(GLESEntryPoints& table, GLESExtensionQuery hasExtension, void* userData, int level = 2);
