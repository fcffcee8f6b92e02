// Render-state translation, the fixed-function state the interface owns (stencil, cull, polygon
// mode, clip distances, patch size) and every draw and dispatch call of the back end.

#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

namespace
{
// Translates engine render state into GL values, applies the stencil, cull, polygon, clip and
// patch state, and issues draws and dispatches. Table lookups go through LookupStateGLES, which
// returns the caller's fallback for an index past the table instead of reading beyond it. The
// setters for cull, polygon mode, clip distances and patch size compare with a shadow member and
// skip the GL call on a match while m_Caching is set. Direct draws take their primitive from
// GetDrawMode, which depends on the flag stored by UseProgram, so the program must be selected
// before the draw.
template <size_t N>
uint32_t LookupStateGLES(const uint32_t (&table)[N], unsigned index, uint32_t fallback)
{
    return index < N ? table[index] : fallback;
}

bool IsAdvancedBlendOpGLES(unsigned op)
{
    // An inclusive range test, which relies on the advanced operations being numbered without gaps
    // between the two constants.
    return op >= kGLBlendOpFirstAdvanced && op <= kGLBlendOpLastAdvanced;
}
}

void GLInterfaceGLES::TranslateBlendState(GLBlendState& out, const GfxBlendState& source) const
{
    std::memset(&out, 0, sizeof(out));
    out.source = source;
    out.blendingEnabled = source.separateMRTBlend != 0 ? 1 : 0;
    for (int i = 0; i < 8; ++i)
    {
        const GfxRenderTargetBlendState& rt = source.renderTargets[i];
        uint16_t* t = out.targets[i];
        // A row holds the colour source and destination factors, the alpha source and destination
        // factors, the colour and alpha operations, then the flags. An unknown factor falls back
        // to ONE for a source and ZERO for a destination, which is pass-through.
        t[0] = static_cast<uint16_t>(LookupStateGLES(gltables::kBlendFactor, rt.srcBlend, GL_ONE));
        t[1] = static_cast<uint16_t>(LookupStateGLES(gltables::kBlendFactor, rt.dstBlend, GL_ZERO));
        t[2] = static_cast<uint16_t>(LookupStateGLES(gltables::kBlendFactor, rt.srcBlendAlpha, GL_ONE));
        t[3] = static_cast<uint16_t>(LookupStateGLES(gltables::kBlendFactor, rt.dstBlendAlpha, GL_ZERO));
        t[4] = static_cast<uint16_t>(LookupStateGLES(gltables::kBlendOp, rt.blendOp, GL_FUNC_ADD));
        t[5] = static_cast<uint16_t>(LookupStateGLES(gltables::kBlendOp, rt.blendOpAlpha, GL_FUNC_ADD));
        uint16_t flags = 0;
        // One flag covers both operations of the target, so min or max in colour or alpha alone
        // sets it. GL ignores the blend factors for these two equations.
        if (rt.blendOp == kGLBlendOpMin || rt.blendOp == kGLBlendOpMax || rt.blendOpAlpha == kGLBlendOpMin ||
            rt.blendOpAlpha == kGLBlendOpMax)
            flags |= GLBlendState::kFlagMinMax;
        if (IsAdvancedBlendOpGLES(rt.blendOp) || IsAdvancedBlendOpGLES(rt.blendOpAlpha))
            flags |= GLBlendState::kFlagAdvanced;
        t[6] = flags;
        // ONE, ZERO and ADD write the source unchanged, the same as no blending. A single
        // deviating value turns blending on for the whole state: if only target 3 has a
        // destination factor of GL_ONE, blendingEnabled still becomes 1.
        if (t[0] != GL_ONE || t[1] != GL_ZERO || t[2] != GL_ONE || t[3] != GL_ZERO || t[4] != GL_FUNC_ADD || t[5] != GL_FUNC_ADD)
            out.blendingEnabled = 1;
    }
}

void GLInterfaceGLES::TranslateStencilState(GLStencilState& out, const GfxStencilState& source) const
{
    out.source = source;
    // Each face fills four slots: compare, pass, stencil fail, depth fail; front starts at 0 and
    // back at 4. glStencilOpSeparate takes its operations in another order: stencil fail, depth
    // fail, pass.
    out.glValues[0] = static_cast<uint16_t>(LookupStateGLES(gltables::kCompareFunction, source.stencilFuncFront, GL_ALWAYS));
    out.glValues[1] = static_cast<uint16_t>(LookupStateGLES(gltables::kStencilOp, source.stencilPassOpFront, GL_KEEP));
    out.glValues[2] = static_cast<uint16_t>(LookupStateGLES(gltables::kStencilOp, source.stencilFailOpFront, GL_KEEP));
    out.glValues[3] = static_cast<uint16_t>(LookupStateGLES(gltables::kStencilOp, source.stencilZFailOpFront, GL_KEEP));
    out.glValues[4] = static_cast<uint16_t>(LookupStateGLES(gltables::kCompareFunction, source.stencilFuncBack, GL_ALWAYS));
    out.glValues[5] = static_cast<uint16_t>(LookupStateGLES(gltables::kStencilOp, source.stencilPassOpBack, GL_KEEP));
    out.glValues[6] = static_cast<uint16_t>(LookupStateGLES(gltables::kStencilOp, source.stencilFailOpBack, GL_KEEP));
    out.glValues[7] = static_cast<uint16_t>(LookupStateGLES(gltables::kStencilOp, source.stencilZFailOpBack, GL_KEEP));
}

void GLInterfaceGLES::ApplyStencilState(const GLStencilState& state, int reference)
{
    // Compared by value: a record at the address of an older one must not be taken for it.
    if (m_LastStencilState != nullptr && reference == m_LastStencilReference &&
        std::memcmp(&m_LastStencilCopy, &state, sizeof(state)) == 0)
        return;
    m_LastStencilCopy = state;
    // The pointer refers to the interface's own copy, so it serves as a mark that some state was
    // applied, and the caller's record need not outlive this call.
    m_LastStencilState = &m_LastStencilCopy;
    m_LastStencilReference = reference;
    const GfxStencilState& s = state.source;
    if (s.stencilEnable)
        Enable(kGLCapStencilTest);
    else
        Disable(kGLCapStencilTest);
    gl.glStencilFuncSeparate(GL_FRONT, LookupStateGLES(gltables::kCompareFunction, s.stencilFuncFront, GL_ALWAYS), reference, s.readMask);
    gl.glStencilOpSeparate(GL_FRONT, LookupStateGLES(gltables::kStencilOp, s.stencilFailOpFront, GL_KEEP),
                           LookupStateGLES(gltables::kStencilOp, s.stencilZFailOpFront, GL_KEEP),
                           LookupStateGLES(gltables::kStencilOp, s.stencilPassOpFront, GL_KEEP));
    // Both faces share the reference value and the read mask; only the function and operations
    // differ. The write mask below is set once for both, as glStencilMask covers front and back.
    gl.glStencilFuncSeparate(GL_BACK, LookupStateGLES(gltables::kCompareFunction, s.stencilFuncBack, GL_ALWAYS), reference, s.readMask);
    gl.glStencilOpSeparate(GL_BACK, LookupStateGLES(gltables::kStencilOp, s.stencilFailOpBack, GL_KEEP),
                           LookupStateGLES(gltables::kStencilOp, s.stencilZFailOpBack, GL_KEEP),
                           LookupStateGLES(gltables::kStencilOp, s.stencilPassOpBack, GL_KEEP));
    gl.glStencilMask(s.writeMask);
}

void GLInterfaceGLES::SetCullMode(int mode)
{
    if (m_Caching && m_CullMode == mode)
        return;
    m_CullMode = mode;
    // 0 turns culling off, 1 culls front faces and 2 culls back faces.
    if (mode == 0)
        Disable(kGLCapCullFace);
    else if (mode == 1 || mode == 2)
    {
        gl.glCullFace(mode == 1 ? GL_FRONT : GL_BACK);
        Enable(kGLCapCullFace);
    }
}

void GLInterfaceGLES::SetPolygonMode(bool wireframe)
{
    // OpenGL ES has no glPolygonMode in its core, so both the capability and the entry point must
    // be there before anything is changed.
    if (!m_Caps.hasPolygonMode || gl.glPolygonMode == nullptr)
        return;
    const int wire = wireframe ? 1 : 0;
    if (m_Caching && m_PolygonModeWire == wire)
        return;
    m_PolygonModeWire = wire;
    if (wireframe)
    {
        // GL enables polygon offset separately for lines and for filled triangles. Without this
        // capability a depth offset would have no effect in wireframe.
        Enable(kGLCapPolygonOffsetLine);
        gl.glPolygonMode(GL_FRONT_AND_BACK, glext::kGL_LINE);
    }
    else
    {
        Disable(kGLCapPolygonOffsetLine);
        gl.glPolygonMode(GL_FRONT_AND_BACK, glext::kGL_FILL);
    }
}

void GLInterfaceGLES::SetClipDistances(uint32_t mask)
{
    if (!m_Caps.hasClipCullDistance)
        return;
    if (m_Caching && m_ClipDistanceMask == mask)
        return;
    const uint32_t old = m_ClipDistanceMask;
    // Stops after the highest bit set in either mask, and touches only bits that differ. From old
    // 0b0001 to mask 0b0110, plane 0 is disabled, planes 1 and 2 are enabled, and the loop ends at
    // i = 3. The i < 32 test keeps the shift within the width of the type.
    for (uint32_t i = 0; i < 32 && ((mask | old) >> i) != 0; ++i)
    {
        const uint32_t bit = 1u << i;
        if ((mask & bit) == (old & bit))
            continue;
        if (mask & bit)
            gl.glEnable(glext::kGL_CLIP_DISTANCE0 + i);
        else
            gl.glDisable(glext::kGL_CLIP_DISTANCE0 + i);
    }
    m_ClipDistanceMask = mask;
}

void GLInterfaceGLES::SetPatchVertices(int count)
{
    if (m_Caching && m_PatchVertices == count)
        return;
    m_PatchVertices = count;
    // Where the entry point is null, the count is only recorded.
    if (gl.glPatchParameteri != nullptr)
        gl.glPatchParameteri(GL_PATCH_VERTICES, count);
}

uint32_t GLInterfaceGLES::GetDrawMode(int topology) const
{
    // With tessellation stages in the program GL accepts no primitive but GL_PATCHES, so the
    // topology is ignored.
    if (m_ProgramHasTessellation)
        return GL_PATCHES;
    // The cast turns a negative topology into a huge index, which then takes the triangle
    // fallback.
    return LookupStateGLES(gltables::kPrimitiveTopology, static_cast<unsigned>(topology), GL_TRIANGLES);
}

void GLInterfaceGLES::DrawArrays(int topology, int first, int count, int instances)
{
    const GLenum mode = GetDrawMode(topology);
    // Counts of 0 and 1 both take the plain call, which draws once.
    if (instances >= 2 && m_Caps.hasInstancing)
        gl.glDrawArraysInstanced(mode, first, count, instances);
    else
        gl.glDrawArrays(mode, first, count);
}

void GLInterfaceGLES::DrawElements(int topology, uintptr_t indexOffset, int indexCount, int baseVertex, int instances, int indexFormat)
{
    // An indexFormat of 4 means 32-bit indices; any other value is treated as 16-bit below.
    if (indexFormat == 4 && !m_Caps.has32BitIndexBuffer)
    {
        WarningString("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call");
        return;
    }
    const GLenum mode = GetDrawMode(topology);
    const GLenum type = indexFormat == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    // With an element buffer bound, GL reads this pointer as a byte offset into it. For 16-bit
    // indices an offset of 600 starts at index 300.
    const void* offset = reinterpret_cast<const void*>(indexOffset);
    const bool instanced = instances >= 2 && m_Caps.hasInstancing;
    if (baseVertex != 0 && m_Caps.hasDrawElementsBaseVertex)
    {
        if (instanced)
            gl.glDrawElementsInstancedBaseVertex(mode, indexCount, type, offset, instances, baseVertex);
        else
            gl.glDrawElementsBaseVertex(mode, indexCount, type, offset, baseVertex);
        return;
    }
    // Without base-vertex support the caller has folded the base vertex into the attribute offsets.
    if (instanced)
        gl.glDrawElementsInstanced(mode, indexCount, type, offset, instances);
    else
        gl.glDrawElements(mode, indexCount, type, offset);
}

void GLInterfaceGLES::DrawTransformFeedback(int topology, int vertexCount)
{
    const GLenum primitive = LookupStateGLES(gltables::kPrimitiveTopology, static_cast<unsigned>(topology), GL_POINTS);
    // GL captures into the buffers bound at this point, so they must be bound beforehand. It
    // accepts only points, lines or triangles here.
    gl.glBeginTransformFeedback(primitive);
    gl.glDrawArrays(GetDrawMode(topology), 0, vertexCount);
    gl.glEndTransformFeedback();
}

void GLInterfaceGLES::DrawArraysIndirect(int topology, uint32_t argumentBuffer, uintptr_t byteOffset)
{
    // GL reads the draw arguments from the buffer bound to this slot, which makes byteOffset an
    // offset into it and not an address.
    BindBufferSlot(kGLBufferDrawIndirect, argumentBuffer);
    gl.glDrawArraysIndirect(LookupStateGLES(gltables::kPrimitiveTopology, static_cast<unsigned>(topology), GL_TRIANGLES),
                            reinterpret_cast<const void*>(byteOffset));
}

void GLInterfaceGLES::DrawElementsIndirect(int topology, uint32_t argumentBuffer, uintptr_t byteOffset, int indexFormat)
{
    // The index buffer must be bound already. The start of the index range comes from the argument
    // record, counted in indices, so no index offset is passed.
    BindBufferSlot(kGLBufferDrawIndirect, argumentBuffer);
    gl.glDrawElementsIndirect(LookupStateGLES(gltables::kPrimitiveTopology, static_cast<unsigned>(topology), GL_TRIANGLES),
                              indexFormat == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(byteOffset));
}

void GLInterfaceGLES::IssueDispatch(uint32_t x, uint32_t y, uint32_t z)
{
    // Runs the current compute program, so UseProgram has to come first. A zero in any dimension
    // launches no work.
    gl.glDispatchCompute(x, y, z);
}

void GLInterfaceGLES::IssueDispatchIndirect(uint32_t argumentBuffer, uintptr_t byteOffset)
{
    // Dispatch arguments have a binding of their own, apart from the one for indirect draws. GL
    // reads three unsigned group counts at byteOffset, which must be a multiple of 4.
    BindBufferSlot(kGLBufferDispatchIndirect, argumentBuffer);
    gl.glDispatchComputeIndirect(static_cast<GLintptr>(byteOffset));
}
