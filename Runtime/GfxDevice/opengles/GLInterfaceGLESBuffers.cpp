// Buffer bindings (per target and indexed), buffer storage calls, vertex attributes and vertex
// array objects: every GL buffer binding of the back end goes through here.

#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"

#include <algorithm>
#include <cstring>

namespace
{
// The indexed target indices of the buffer-target table.
enum
{
    // These values index gltables::kBufferTarget and must stay consecutive in this order, because
    // BindBufferBase forms them by adding its enum value to the first one.
    kTargetIndexUniform = 6,
    kTargetIndexTransformFeedback = 7,
    kTargetIndexShaderStorage = 8,
    kTargetIndexAtomicCounter = 9,
};
}

// Binds through the shadow in m_Buffers, using the slot exactly as given, without the redirection
// that BindBuffer applies. With m_Caching off the GL call is made every time, but the shadow is
// still written, so it is current when caching is on again. A slot outside the table is ignored.
void GLInterfaceGLES::BindBufferSlot(int slot, uint32_t name)
{
    if (slot < 0 || slot >= kGLBufferTargetCount)
        return;
    if (m_Caching && m_Buffers[slot] == name)
        return;
    m_Buffers[slot] = name;
    gl.glBindBuffer(gltables::kBufferTarget[slot], name);
}

// Returns the GL target that was really bound. Without bindBuffersToOwnTarget each request is
// redirected to the one update target, so a caller must pass the returned enum, not its own
// target, to the GL call that follows.
uint32_t GLInterfaceGLES::BindBuffer(uint32_t name, int targetIndex)
{
    if (!m_Caps.bindBuffersToOwnTarget)
        targetIndex = m_Caps.bufferUpdateTarget;
    // Table entries at or past kGLBufferTargetCount have no shadow slot, so they are bound
    // directly on each call.
    if (targetIndex < kGLBufferTargetCount)
        BindBufferSlot(targetIndex, name);
    else
        gl.glBindBuffer(gltables::kBufferTarget[targetIndex], name);
    return gltables::kBufferTarget[targetIndex];
}

// Applies the same redirection as BindBuffer, so it clears the target which that method would have
// used. The GL call is made even if the shadow already holds 0.
void GLInterfaceGLES::UnbindBuffer(int targetIndex)
{
    if (!m_Caps.bindBuffersToOwnTarget)
        targetIndex = m_Caps.bufferUpdateTarget;
    if (targetIndex < kGLBufferTargetCount)
        m_Buffers[targetIndex] = 0;
    gl.glBindBuffer(gltables::kBufferTarget[targetIndex], 0);
}

// Kept apart from BindBufferSlot because a changed index buffer must also mark the device state
// dirty. A repeated bind of the same name returns before that and leaves the state as it was.
void GLInterfaceGLES::BindIndexBuffer(uint32_t name)
{
    if (m_Caching && m_Buffers[kGLBufferElementArray] == name)
        return;
    m_Buffers[kGLBufferElementArray] = name;
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    MarkDeviceStateDirty();
}

// Each indexed target has its own shadow array with its own length, and the switch picks both
// together so that the bounds test below matches the array. Any other target index, or a binding
// index outside the limit, is dropped without a GL call.
void GLInterfaceGLES::BindIndexedBuffer(int targetIndex, int index, uint32_t name)
{
    uint32_t* shadow = nullptr;
    int limit = 0;
    switch (targetIndex)
    {
        case kTargetIndexUniform: shadow = m_UniformBuffers; limit = kGLMaxUniformBindings; break;
        case kTargetIndexTransformFeedback: shadow = m_TransformFeedbackBuffers; limit = kGLMaxTFBindings; break;
        case kTargetIndexShaderStorage: shadow = m_ShaderStorageBuffers; limit = kGLMaxSSBOBindings; break;
        case kTargetIndexAtomicCounter: shadow = m_AtomicCounterBuffers; limit = kGLMaxAtomicBindings; break;
        default: return;
    }
    if (index < 0 || index >= limit)
        return;
    if (m_Caching && shadow[index] == name)
        return;
    shadow[index] = name;
    gl.glBindBufferBase(gltables::kBufferTarget[targetIndex], static_cast<GLuint>(index), name);
}

void GLInterfaceGLES::BindUniformBuffer(int index, uint32_t name) { BindIndexedBuffer(kTargetIndexUniform, index, name); }
void GLInterfaceGLES::BindTransformFeedbackBuffer(int index, uint32_t name) { BindIndexedBuffer(kTargetIndexTransformFeedback, index, name); }
void GLInterfaceGLES::BindShaderStorageBuffer(int index, uint32_t name) { BindIndexedBuffer(kTargetIndexShaderStorage, index, name); }
void GLInterfaceGLES::BindAtomicCounterBuffer(int index, uint32_t name) { BindIndexedBuffer(kTargetIndexAtomicCounter, index, name); }

void GLInterfaceGLES::BindBufferBase(GLIndexedBufferTarget target, int index, uint32_t name)
{
    // The enum value is an offset from the uniform entry: 0 gives 6 (uniform), 1 gives 7
    // (transform feedback), 2 gives 8 (shader storage) and 3 gives 9 (atomic counter). Other
    // values end in the default case of BindIndexedBuffer and do nothing.
    BindIndexedBuffer(kTargetIndexUniform + static_cast<int>(target), index, name);
}

// The new buffer stays bound to the chosen target on return, and the caller owns the name until it
// hands it to DeleteBufferName. Null data allocates storage with undefined contents.
uint32_t GLInterfaceGLES::GenAndFillBuffer(int targetIndex, size_t size, const void* data, uint32_t usage)
{
    GLuint name = 0;
    gl.glGenBuffers(1, &name);
    const GLenum target = BindBuffer(name, targetIndex);
    gl.glBufferData(target, static_cast<GLsizeiptr>(size), data, usage);
    return name;
}

// Replaces the whole data store of an existing buffer, so its size may change; the name stays the
// same and is returned unchanged.
uint32_t GLInterfaceGLES::BufferData(uint32_t name, int targetIndex, size_t size, const void* data, uint32_t usage)
{
    const GLenum target = BindBuffer(name, targetIndex);
    gl.glBufferData(target, static_cast<GLsizeiptr>(size), data, usage);
    return name;
}

// Writes into storage that must already exist: GL rejects a range that reaches past the size given
// to the last glBufferData.
void GLInterfaceGLES::BufferSubData(uint32_t name, int targetIndex, size_t offset, size_t size, const void* data)
{
    const GLenum target = BindBuffer(name, targetIndex);
    gl.glBufferSubData(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
}

// The pointer covers length bytes starting at offset, so its first byte is the buffer's byte at
// offset. GL returns null if the mapping fails, which callers must test as ClearBuffer does.
void* GLInterfaceGLES::MapBufferRange(uint32_t name, int targetIndex, size_t offset, size_t length, uint32_t access)
{
    const GLenum target = BindBuffer(name, targetIndex);
    return gl.glMapBufferRange(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length), access);
}

void GLInterfaceGLES::UnmapBuffer(uint32_t name, int targetIndex)
{
    const GLenum target = BindBuffer(name, targetIndex);
    gl.glUnmapBuffer(target);
}

// GL counts this offset from the start of the mapped range, not of the buffer: after mapping at
// 256, a flush at offset 16 begins at buffer byte 272. The mapping must have been made with
// GL_MAP_FLUSH_EXPLICIT_BIT.
void GLInterfaceGLES::FlushMappedBufferRange(uint32_t name, int targetIndex, size_t offset, size_t length)
{
    const GLenum target = BindBuffer(name, targetIndex);
    gl.glFlushMappedBufferRange(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length));
}

void GLInterfaceGLES::CopyBufferSubData(uint32_t source, uint32_t destination, size_t sourceOffset, size_t destinationOffset, size_t size)
{
    // The destination goes through BindBuffer and may land on the update target, while the source
    // goes straight to the copy-read slot. The write target is therefore worked out again below
    // instead of being assumed to be GL_COPY_WRITE_BUFFER.
    BindBuffer(destination, kGLBufferCopyWrite);
    BindBufferSlot(kGLBufferCopyRead, source);
    // BindBuffer may have used the update target: the copy reads the write target it chose.
    const GLenum writeTarget = m_Caps.bindBuffersToOwnTarget ? GL_COPY_WRITE_BUFFER : gltables::kBufferTarget[m_Caps.bufferUpdateTarget];
    gl.glCopyBufferSubData(GL_COPY_READ_BUFFER, writeTarget, static_cast<GLintptr>(sourceOffset),
                           static_cast<GLintptr>(destinationOffset), static_cast<GLsizeiptr>(size));
}

void GLInterfaceGLES::ClearBuffer(uint32_t name, int targetIndex, size_t offset, size_t length)
{
    // Invalidating the range tells the driver that the old bytes need not be kept, which is fine
    // here because the whole range is overwritten with zeros.
    void* p = MapBufferRange(name, targetIndex, offset, length, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (p != nullptr)
        std::memset(p, 0, length);
    UnmapBuffer(name, targetIndex);
}

void GLInterfaceGLES::DeleteBufferName(uint32_t& name)
{
    // 0 means no buffer, and 0xFFFFFFFF is the mark this method leaves in the caller's variable
    // after deleting, so a second call with the same variable does nothing.
    if (name == 0 || name == 0xFFFFFFFFu)
        return;
    // Bindings are released before the name is deleted, with shadow and GL changed together. A
    // shadow left with the old name would make a later buffer that gets the same number look
    // already bound, and its bind would be skipped.
    if (m_Buffers[kGLBufferArray] == name)
    {
        m_Buffers[kGLBufferArray] = 0;
        gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    if (m_Buffers[kGLBufferElementArray] == name)
    {
        m_Buffers[kGLBufferElementArray] = 0;
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        MarkDeviceStateDirty();
    }
    // These targets exist only with the matching capability, so each is tested before GL is given
    // its enum.
    if (m_Caps.hasCopyBuffer)
        for (int slot : {int(kGLBufferCopyRead), int(kGLBufferCopyWrite)})
            if (m_Buffers[slot] == name)
            {
                m_Buffers[slot] = 0;
                gl.glBindBuffer(gltables::kBufferTarget[slot], 0);
            }
    if (m_Caps.hasCompute && m_Buffers[kGLBufferDispatchIndirect] == name)
    {
        m_Buffers[kGLBufferDispatchIndirect] = 0;
        gl.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    }
    if (m_Caps.hasDrawIndirect && m_Buffers[kGLBufferDrawIndirect] == name)
    {
        m_Buffers[kGLBufferDrawIndirect] = 0;
        gl.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    }
    struct IndexedShadow
    {
        uint32_t* names;
        int count;
        GLenum target;
    };
    // Each row ties a shadow array to its length and GL target, so one loop can clear every
    // binding point holding the name. The same buffer may sit at several indices, hence no early
    // exit.
    const IndexedShadow indexed[4] = {
        {m_UniformBuffers, kGLMaxUniformBindings, GL_UNIFORM_BUFFER},
        {m_TransformFeedbackBuffers, kGLMaxTFBindings, GL_TRANSFORM_FEEDBACK_BUFFER},
        {m_ShaderStorageBuffers, kGLMaxSSBOBindings, GL_SHADER_STORAGE_BUFFER},
        {m_AtomicCounterBuffers, kGLMaxAtomicBindings, GL_ATOMIC_COUNTER_BUFFER},
    };
    for (const IndexedShadow& row : indexed)
        for (int i = 0; i < row.count; ++i)
            if (row.names[i] == name)
            {
                row.names[i] = 0;
                gl.glBindBufferBase(row.target, static_cast<GLuint>(i), 0);
            }
    // A later buffer may get the same name: attribute records of this one must not match it.
    for (AttribRecord& a : m_Attribs)
        if ((a.key & 0xFFFFFFFFu) == name)
            a = {0, 0xFFFFFFFFu, 0};
    GLuint n = name;
    gl.glDeleteBuffers(1, &n);
    name = 0xFFFFFFFFu;
}

// Only the shadows are updated here; no GL call is made. The generation counter is raised even if
// nothing matched, so anything derived from the earlier vertex input counts as out of date.
void GLInterfaceGLES::OnBufferDeleted(uint32_t name)
{
    // GL unbinds a deleted buffer from the current bindings: the shadow follows.
    for (uint32_t& b : m_Buffers)
        if (b == name)
            b = 0;
    for (uint32_t* row : {m_UniformBuffers, m_TransformFeedbackBuffers, m_ShaderStorageBuffers, m_AtomicCounterBuffers})
    {
        const int count = row == m_UniformBuffers ? kGLMaxUniformBindings
                          : row == m_TransformFeedbackBuffers ? kGLMaxTFBindings
                          : row == m_ShaderStorageBuffers ? kGLMaxSSBOBindings : kGLMaxAtomicBindings;
        for (int i = 0; i < count; ++i)
            if (row[i] == name)
                row[i] = 0;
    }
    for (AttribRecord& a : m_Attribs)
        if ((a.key & 0xFFFFFFFFu) == name)
            a = {0, 0xFFFFFFFFu, 0};
    ++m_VertexInputGeneration;
}

// ---------------------------------------------------------------------------------------------
// Vertex input.

void GLInterfaceGLES::SetVertexAttribute(int attribute, uint32_t buffer, int format, int dimension, uint32_t stride, uint64_t offset)
{
    if (attribute < 0 || attribute >= kGLMaxVertexAttribs)
        return;
    // One bit per attribute in a 32-bit mask, which requires kGLMaxVertexAttribs to be at most 32.
    const uint32_t bit = 1u << attribute;
    if (stride != 0)
    {
        if (!m_Caching || !(m_EnabledAttribs & bit))
        {
            m_EnabledAttribs |= bit;
            ++m_VertexInputGeneration;
            gl.glEnableVertexAttribArray(static_cast<GLuint>(attribute));
        }
    }
    else
        DisableVertexAttribute(attribute);

    // Packs the buffer name into bits 0 to 31, the format into 32 to 47 and the dimension into 48
    // to 55. Buffer 7, format 2, dimension 3 gives 0x0003000200000007. The name must stay in the
    // low 32 bits, because the deletion methods mask it out from there.
    const uint64_t key = uint64_t(buffer) | (uint64_t(format & 0xFFFF) << 32) | (uint64_t(dimension & 0xFF) << 48);
    AttribRecord& record = m_Attribs[attribute];
    if (m_Caching && record.key == key && record.stride == stride && record.offset == offset)
        return;
    // This must come after the DisableVertexAttribute call above, which resets the record. On the
    // next identical call with stride 0 the attribute is already disabled, so the record survives
    // and the call ends at the comparison.
    record = {key, stride, offset};
    ++m_VertexInputGeneration;
    // glVertexAttribPointer and its integer form capture whichever buffer is bound to
    // GL_ARRAY_BUFFER at the time of the call, so this bind has to precede them.
    BindBufferSlot(kGLBufferArray, buffer);
    if (stride != 0)
    {
        const GLVertexFormatEntry& f = m_Tables->GetVertexFormat(format);
        const void* pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
        if (f.IsInteger())
            gl.glVertexAttribIPointer(static_cast<GLuint>(attribute), dimension, f.type, static_cast<GLsizei>(stride), pointer);
        else
            gl.glVertexAttribPointer(static_cast<GLuint>(attribute), dimension, f.type, f.IsNormalized() ? GL_TRUE : GL_FALSE,
                                     static_cast<GLsizei>(stride), pointer);
        return;
    }
    // A stream of stride 0 gives every vertex one constant value.
    float v[4] = {0, 0, 0, 0};
    // The offset selects the constant instead of a position in the buffer. For a nonzero format, 0
    // gives (0,0,1,0), 4 gives (1,0,0,1), 8 gives (1,1,1,1) and any other offset gives all zeros.
    // For format 0, offset 0 gives (0,0,-1,0) and any other gives (1,0,0,-1).
    if (format == 0)
    {
        if (offset == 0)
            v[2] = -1.0f;
        else
            v[0] = 1.0f, v[3] = -1.0f;
    }
    else if (offset == 0)
        v[2] = 1.0f;
    else if (offset == 4)
        v[0] = 1.0f, v[3] = 1.0f;
    else if (offset == 8)
        v[0] = v[1] = v[2] = v[3] = 1.0f;
    gl.glVertexAttrib4fv(static_cast<GLuint>(attribute), v);
}

void GLInterfaceGLES::DisableVertexAttribute(int attribute)
{
    if (attribute < 0 || attribute >= kGLMaxVertexAttribs)
        return;
    const uint32_t bit = 1u << attribute;
    if (m_Caching && !(m_EnabledAttribs & bit))
        return;
    m_EnabledAttribs &= ~bit;
    // The stride of 0xFFFFFFFF keeps the empty record from matching an ordinary request, so the
    // next pointer setup for this attribute reaches GL.
    m_Attribs[attribute] = {0, 0xFFFFFFFFu, 0};
    ++m_VertexInputGeneration;
    gl.glDisableVertexAttribArray(static_cast<GLuint>(attribute));
}

// Vertex array objects are not shared between contexts, so the name is returned with the context
// that created it.
GLNameWithOwner GLInterfaceGLES::GenVertexArray()
{
    GLuint name = 0;
    gl.glGenVertexArrays(1, &name);
    return {name, m_CurrentContext};
}

void GLInterfaceGLES::BindVertexArray(uint32_t name, GLContextHandle owner)
{
    // Name 0 matches whatever the owner, while any other name must match in owner too, since the
    // same number in another context is a different object.
    if (m_Caching && ((name == 0 && m_VertexArray.name == 0) || (m_VertexArray.name == name && m_VertexArray.owner == owner)))
        return;
    m_VertexArray = {name, owner};
    ++m_VertexInputGeneration;
    // A nonzero name owned by another context is replaced by 0xFFFFFFFF, so it cannot select an
    // unrelated array that has the same number in the current context.
    gl.glBindVertexArray(name != 0 && owner != m_CurrentContext ? 0xFFFFFFFFu : name);
}

bool GLInterfaceGLES::IsVertexArray(uint32_t name, GLContextHandle owner)
{
    return gl.glIsVertexArray(name != 0 && owner != m_CurrentContext ? 0xFFFFFFFFu : name) != 0;
}

// Makes the enabled set equal to the mask: set bits are enabled and clear bits disabled. With mask
// 0x5, attributes 0 and 2 end up enabled and the rest disabled, up to the smaller of the device
// limit and the table size.
void GLInterfaceGLES::EnableVertexAttribs(uint32_t mask)
{
    const int count = std::min<int>(m_Caps.maxVertexAttribs, kGLMaxVertexAttribs);
    for (int i = 0; i < count; ++i)
    {
        const uint32_t bit = 1u << i;
        if (mask & bit)
        {
            if (!m_Caching || !(m_EnabledAttribs & bit))
            {
                m_EnabledAttribs |= bit;
                ++m_VertexInputGeneration;
                gl.glEnableVertexAttribArray(static_cast<GLuint>(i));
            }
        }
        else
            DisableVertexAttribute(i);
    }
}

// Sets the pointer but does not enable the array; EnableVertexAttribs or SetVertexAttribute does
// that. A stride of 0 is passed on to GL, where it means tightly packed data, unlike the constant
// value it selects in SetVertexAttribute.
void GLInterfaceGLES::VertexAttribPointer(int location, uint32_t buffer, int components, uint32_t type, bool normalized,
                                          uint32_t stride, uint64_t offset)
{
    if (location < 0 || location >= kGLMaxVertexAttribs)
        return;
    // A distinct key space from SetVertexAttribute's (bit 63): the two never match each other.
    const uint64_t key = uint64_t(buffer) | (uint64_t(type & 0xFFFF) << 32) | (uint64_t(components & 0xFF) << 48) |
                         (uint64_t(normalized ? 1 : 0) << 56) | (uint64_t(1) << 63);
    AttribRecord& a = m_Attribs[location];
    if (m_Caching && a.key == key && a.stride == stride && a.offset == offset)
        return;
    a = {key, stride, offset};
    ++m_VertexInputGeneration;
    BindBufferSlot(kGLBufferArray, buffer);
    gl.glVertexAttribPointer(static_cast<GLuint>(location), components, type, normalized ? GL_TRUE : GL_FALSE,
                             static_cast<GLsizei>(stride), reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
}
