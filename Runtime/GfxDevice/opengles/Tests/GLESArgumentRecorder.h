/*
 * The static replacement functions reach the recorder through one static pointer, since a GL entry
 * point has no parameter that could carry an object. The constructor copies the table first, then
 * sets that pointer and patches the slots, so a call made straight afterwards already finds both.
 * The table is held by reference, so it must outlive the recorder. Values pile up in call order in
 * the public vectors until they are cleared.
 */
#pragma once

// Records the arguments of a few GL calls (the call counter counts calls only): the recorder puts
// its own functions in the device's entry-point table, each recording and then calling the real
// function, and restores the table when it goes. One recorder at a time.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <array>
#include <vector>

namespace glestest
{
class GLArgumentRecorder
{
public:
    std::vector<GLbitfield> barriers;
    std::vector<std::array<int, 4>> viewports, scissors;
    std::vector<GLenum> enables, disables, frontFaces;
    std::vector<std::array<float, 2>> polygonOffsets;
    std::vector<uint64_t> attribOffsets; // byte offsets given to glVertexAttribPointer
    std::vector<std::vector<GLenum>> drawBuffers; // the lists given to glDrawBuffers

    // m_Real is copied before any slot is overwritten, so it holds whatever was installed at that
    // moment, including hooks placed there earlier.
    explicit GLArgumentRecorder(GLESEntryPoints& table) : m_Table(table), m_Real(table)
    {
        s_Active = this;
        table.glMemoryBarrier = &MemoryBarrier;
        table.glViewport = &Viewport;
        table.glScissor = &Scissor;
        table.glEnable = &Enable;
        table.glDisable = &Disable;
        table.glFrontFace = &FrontFace;
        table.glPolygonOffset = &PolygonOffset;
        table.glVertexAttribPointer = &VertexAttribPointer;
        table.glDrawBuffers = &DrawBuffers;
    }
    ~GLArgumentRecorder()
    {
        // This writes back the whole table, not just the nine patched slots, so a change made to
        // any other slot in the meantime is undone too. Hooks that overlap in time must therefore
        // go in the reverse order of their creation.
        m_Table = m_Real;
        s_Active = nullptr;
    }
    // Drops the values but leaves the hooks in place, so a test can discard its setup calls and
    // look only at what follows.
    void Clear()
    {
        barriers.clear();
        viewports.clear();
        scissors.clear();
        enables.clear();
        disables.clear();
        frontFaces.clear();
        polygonOffsets.clear();
        attribOffsets.clear();
        drawBuffers.clear();
    }
    size_t CountEnables(GLenum cap) const { return Count(enables, cap); }
    size_t CountDisables(GLenum cap) const { return Count(disables, cap); }

private:
    static size_t Count(const std::vector<GLenum>& v, GLenum cap)
    {
        size_t n = 0;
        for (GLenum e : v)
            n += e == cap ? 1 : 0;
        return n;
    }
    static GLArgumentRecorder& R() { return *s_Active; }
    // The saved slot can be null where the context has no such entry point; the call is then
    // recorded and goes no further.
    static void GL_APIENTRY MemoryBarrier(GLbitfield bits) { R().barriers.push_back(bits); if (R().m_Real.glMemoryBarrier) R().m_Real.glMemoryBarrier(bits); }
    static void GL_APIENTRY Viewport(GLint x, GLint y, GLsizei w, GLsizei h) { R().viewports.push_back({x, y, w, h}); R().m_Real.glViewport(x, y, w, h); }
    static void GL_APIENTRY Scissor(GLint x, GLint y, GLsizei w, GLsizei h) { R().scissors.push_back({x, y, w, h}); R().m_Real.glScissor(x, y, w, h); }
    static void GL_APIENTRY Enable(GLenum cap) { R().enables.push_back(cap); R().m_Real.glEnable(cap); }
    static void GL_APIENTRY Disable(GLenum cap) { R().disables.push_back(cap); R().m_Real.glDisable(cap); }
    static void GL_APIENTRY FrontFace(GLenum mode) { R().frontFaces.push_back(mode); R().m_Real.glFrontFace(mode); }
    static void GL_APIENTRY PolygonOffset(GLfloat factor, GLfloat units) { R().polygonOffsets.push_back({factor, units}); R().m_Real.glPolygonOffset(factor, units); }
    static void GL_APIENTRY VertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer)
    {
        // With a vertex buffer bound, GL reads this pointer as a byte offset, so an argument of
        // (void*)16 is stored as the number 16.
        R().attribOffsets.push_back(reinterpret_cast<uintptr_t>(pointer));
        R().m_Real.glVertexAttribPointer(index, size, type, normalized, stride, pointer);
    }

    static void GL_APIENTRY DrawBuffers(GLsizei n, const GLenum* buffers)
    {
        // The list is copied because the caller's array need only last for the call; n = 0 records
        // an empty list.
        R().drawBuffers.emplace_back(buffers, buffers + n);
        if (R().m_Real.glDrawBuffers)
            R().m_Real.glDrawBuffers(n, buffers);
    }

    static inline GLArgumentRecorder* s_Active = nullptr;
    GLESEntryPoints& m_Table;
    GLESEntryPoints m_Real;
};
}
