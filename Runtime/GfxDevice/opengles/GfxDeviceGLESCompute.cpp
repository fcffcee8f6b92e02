// Compute on the OpenGL ES device (ES 3.1 and up): compute programs, storage buffers and images
// bound for dispatches and draws, random-write targets, append counters and the buffer data paths
// the CPU uses. Every shader write stamps what it wrote, so that later uses issue the barriers
// they need (GfxDeviceGLESBarriers.cpp).

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/GlslReflectionGLES.h"
#include "Runtime/GfxDevice/opengles/TextureUploadGLES.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <string>

// Turns compute work into GL calls in which binding a resource does two jobs: it attaches the
// resource and uses the stamp of its last write to ask for the barrier that must come first. A
// dispatch binds everything, issues the pending barriers, runs the command and then advances the
// barrier epoch. Storage buffers carry a record, made on first need, with their write stamp,
// texture view and counter slot. Append counters move between a buffer's own counter and one
// shared counter buffer, so code that sets or copies a count has to know where the live value is.
ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const std::string& source, const char* name)
{
    // Without compute support the program reports that it needs ES 3.1 and is not made.
    GlslGpuProgramGLES* p = GlslGpuProgramGLES::CreateCompute(m_Api, source, name);
    if (!p->IsSupported())
    {
        // The wrapper object is deleted here because no handle will own it; callers see a null
        // handle, which the dispatch, uniform and destroy methods accept.
        delete p;
        return nullptr;
    }
    return new GfxComputeProgram{p};
}

ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(GfxBytes code, const char* name)
{
    // Constructing a std::string from a null pointer is undefined, so null code ends here. The
    // size is passed explicitly, so the bytes need no terminating zero.
    if (code.data == nullptr)
        return nullptr;
    return CreateComputeProgram(std::string(static_cast<const char*>(code.data), code.size), name);
}

// Takes the handle by reference and nulls it, so a second call through the same variable does
// nothing. Other copies of the handle are left dangling.
void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (program == nullptr)
        return;
    // The device keeps a bare pointer to the current program; it is dropped before the delete so
    // that it cannot outlive the object.
    if (m_ComputeProgram == program->program)
        m_ComputeProgram = nullptr;
    delete program->program;
    delete program;
    program = nullptr;
}

// Stores the inner program, not the handle, and a null handle clears the selection. The dispatch
// methods take their program as an argument and do not read this one.
void GfxDeviceGLES::SetComputeProgram(ComputeProgramHandle program)
{
    m_ComputeProgram = program != nullptr ? program->program : nullptr;
}

// Gives null for an unknown id. BindComputeBuffer accepts that null, so the results can be passed
// straight on to it.
GfxBufferGLES* GfxDeviceGLES::FindComputeBuffer(ComputeBufferID id) const
{
    auto it = m_ComputeBuffers.find(id);
    return it == m_ComputeBuffers.end() ? nullptr : it->second;
}

// Makes the record on first use, so a buffer that has no part in compute work carries none. Code
// that does not come through here has to test computeRecord for null.
ComputeBufferRecordGLES* GfxDeviceGLES::EnsureComputeRecord(GfxBufferGLES* buffer)
{
    if (buffer->computeRecord == nullptr)
        buffer->computeRecord = new ComputeBufferRecordGLES();
    return buffer->computeRecord;
}

// ---------------------------------------------------------------------------------------------
// Random-write targets

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    // The arrays are indexed directly with this value, so anything outside 0 to 7 is logged and
    // dropped before the base class or the arrays see it.
    if (index < 0 || index > 7)
    {
        ZOLVA_LOG_AT("Random write target index out of bounds", kLogModeAssert, 0);
        return;
    }
    GfxDevice::SetRandomWriteTargetTexture(index, texture);
    // The highest index used bounds the loops that bind and clear the targets. Setting index 5
    // alone makes them run over 0 to 5, and the unset entries hold 0 and are skipped.
    m_RandomWriteHighest = std::max(m_RandomWriteHighest, index);
    m_RandomWriteTextures[index] = texture;
    // An index holds a texture or a buffer, not both. BindStorageBuffers tests the texture first,
    // so the setter for buffers has to zero the texture entry or the old image would win.
    m_RandomWriteBuffers[index] = 0;
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (index < 0 || index > 7)
    {
        ZOLVA_LOG_AT("Random write target index out of bounds", kLogModeAssert, 0);
        return;
    }
    GfxDevice::SetRandomWriteTargetBuffer(index, buffer);
    m_RandomWriteHighest = std::max(m_RandomWriteHighest, index);
    m_RandomWriteBuffers[index] = buffer;
    m_RandomWriteTextures[index] = 0;
}

// Zeroes the entries up to the highest one used and sets that mark to -1, with which the loop in
// BindStorageBuffers runs zero times.
void GfxDeviceGLES::ClearRandomWriteTargets()
{
    GfxDevice::ClearRandomWriteTargets();
    for (int i = 0; i <= m_RandomWriteHighest; ++i)
    {
        m_RandomWriteTextures[i] = 0;
        m_RandomWriteBuffers[i] = 0;
    }
    m_RandomWriteHighest = -1;
}

// ---------------------------------------------------------------------------------------------
// Binding images and buffers

void GfxDeviceGLES::BindImageTexture(TextureID texture, int unit)
{
    // An unknown texture, or a context without image support, leaves the unit as it was and takes
    // no write stamp.
    auto it = m_Textures.find(texture);
    if (it == m_Textures.end() || m_Api.gl.glBindImageTexture == nullptr)
        return;
    TextureRecordGLES& r = it->second;
    const GLFormatRecord f = GetGLFormatRecord(r.graphicsFormat);
    uint32_t name = r.name;
    // Formats outside the fixed list (buffer textures) keep theirs in the record.
    uint32_t format = f.internalFormat != 0 ? f.internalFormat : r.internalFormat;
    // sRGB formats cannot be images: a view of the texture with the linear format stands in.
    if (format == GL_SRGB8 || format == GL_SRGB8_ALPHA8)
    {
        const uint32_t linear = format == GL_SRGB8 ? GL_RGB8 : GL_RGBA8;
        // The view is made once and kept in the record, so later binds reuse it. It shares the
        // texture's storage, so what a shader writes through it lands in the texture itself.
        if (r.linearView == 0)
        {
            auto textureView = m_Api.gl.glTextureViewOES != nullptr ? m_Api.gl.glTextureViewOES : m_Api.gl.glTextureViewEXT;
            if (!GetCaps().hasTextureView || textureView == nullptr)
                return;
            m_Api.gl.glGenTextures(1, &r.linearView);
            // The view spans the whole mip chain and all layers from 0. Counts of zero are raised
            // to 1, since a view must have at least one level and one layer.
            textureView(r.linearView, r.target, r.name, linear, 0, static_cast<GLuint>(std::max(1, r.mipCount)), 0,
                        static_cast<GLuint>(std::max(1, r.depth)));
        }
        name = r.linearView;
        format = linear;
    }
    // The barrier is asked for with the stamp of the earlier write, before the next line replaces
    // it. In the other order the earlier write would be forgotten and the image would be compared
    // with its own coming write.
    MarkBarrierNeeded(kBarrierImageAccessGLES, r.writeStamp);
    // The bind is GL_READ_WRITE, so it counts as a write whether or not the shader stores
    // anything. The device-wide stamp keeps the newest write to any texture bound this way.
    r.writeStamp = GetWriteStamp();
    m_TextureWriteStamp = std::max(m_TextureWriteStamp, r.writeStamp);
    // Binds mip level 0 with all its layers; the layer argument has no effect when the layered
    // flag is GL_TRUE.
    m_Api.gl.glBindImageTexture(static_cast<GLuint>(unit), name, 0, GL_TRUE, 0, GL_READ_WRITE, format);
}

// Attaches the buffer, then asks for barriers against its last write, and only then stamps the new
// write if there is one. The counter is handled last and separately, so a buffer with no binding
// of its own can still have its counter bound.
void GfxDeviceGLES::BindComputeBuffer(GfxBufferGLES* buffer, int binding, int counterInfo, bool recordUse, bool written)
{
    if (buffer == nullptr || buffer->main == nullptr)
        return;
    ComputeBufferRecordGLES* record = EnsureComputeRecord(buffer);
    if (binding != kNoComputeBindingGLES)
    {
        // The two top bits select the kind of binding. 3 is storage binding 3, 0x80000003 is a
        // buffer sampler on unit 3, and 0x40000003 is a buffer image on unit 3.
        const uint32_t bits = static_cast<uint32_t>(binding);
        if ((bits & 0xC0000000u) == 0)
            m_Api.BindBufferBase(kGLIndexedShaderStorage, binding, buffer->Name());
        else
            BindComputeBufferAsTexture(buffer, bits);
    }
    if (recordUse)
        buffer->RecordUse();
    // Asked for on reads too: a shader that only reads the buffer still needs the results of an
    // earlier shader write.
    MarkBarrierNeeded(kBarrierShaderStorageGLES, record->writeStamp);
    // A buffer that can also supply indirect arguments needs its earlier writes made visible to
    // the command reader, which the storage barrier does not cover.
    if (buffer->desc.target & kGfxBufferTargetIndirectGLES)
        MarkBarrierNeeded(kBarrierCommandGLES, record->writeStamp);
    if (written)
    {
        // Stamped after the barrier requests above, which have to see the previous write.
        // RecordWrite also tells the data buffer itself about the write.
        record->writeStamp = GetWriteStamp();
        buffer->main->RecordWrite();
    }
    // A negative counterInfo means that no counter is wanted. A buffer without a counter of its
    // own stops here as well, since BindCounter copies from and to that counter.
    if (counterInfo < 0 || buffer->counter == nullptr)
        return;
    BindCounter(buffer, counterInfo);
}

void GfxDeviceGLES::BindComputeBufferAsTexture(GfxBufferGLES* buffer, uint32_t binding)
{
    // Bit 31: a buffer sampler on unit (binding & 0xFFFF); bit 30 alone: a buffer image at the
    // binding without the two bits. Either reads the buffer through a texture over its storage.
    if (!GetCaps().hasTextureBuffer || m_Api.gl.glTexBuffer == nullptr)
        return;
    // Relies on the caller having made the record; BindComputeBuffer does so before it comes here.
    ComputeBufferRecordGLES* record = buffer->computeRecord;
    if (record->viewTexture == 0)
        record->viewTexture = CreateTextureID();
    TextureRecordGLES* texture = GetOrCreateTextureRecordWithTarget(*this, GL_TEXTURE_BUFFER, record->viewTexture);
    if (texture == nullptr)
        return;
    // The pool may have given the buffer other storage since the texture was made over it.
    const uint32_t storage = buffer->Name();
    // Attaching storage is needed once for each new GL buffer name. While the name stays the same,
    // the texture already shows the buffer's current contents and the calls are skipped.
    if (texture->bufferStorage != storage)
    {
        const uint32_t internalFormat = m_Api.GetTables().GetFormatRecord(static_cast<GraphicsFormat>(kGraphicsFormatBufferTextureGLES)).internalFormat;
        texture->graphicsFormat = kGraphicsFormatBufferTextureGLES;
        texture->internalFormat = internalFormat;
        // glTexBuffer acts on the texture bound to the active unit, so the texture is bound on
        // unit 0 first, whatever unit the shader will read it from.
        BindTextureUnitState(*this, m_State, texture->name, GL_TEXTURE_BUFFER, 0, -1);
        m_Api.gl.glTexBuffer(GL_TEXTURE_BUFFER, internalFormat, storage);
        texture->bufferStorage = storage;
    }
    if (binding & 0x80000000u)
    {
        // A sampler reads through texture fetches, so it needs its own kind of barrier against the
        // buffer's last write, besides the storage barrier that BindComputeBuffer asks for.
        MarkBarrierNeeded(kBarrierTextureFetchGLES, record->writeStamp);
        BindTextureUnitState(*this, m_State, texture->name, GL_TEXTURE_BUFFER, static_cast<int>(binding & 0xFFFFu), -1);
    }
    else
    {
        // The image shares the buffer's writes: its stamp follows the buffer's.
        texture->writeStamp = record->writeStamp;
        BindImageTexture(record->viewTexture, static_cast<int>(binding & 0x3FFFFFFFu));
        record->writeStamp = texture->writeStamp;
    }
}

// Drops the texture over the buffer's storage, if there is one. The id is used to delete the
// record before it is freed for reuse, and zeroing it last lets a later bind make a new texture.
void GfxDeviceGLES::ReleaseComputeBufferTexture(GfxBufferGLES* buffer)
{
    if (buffer->computeRecord == nullptr || buffer->computeRecord->viewTexture == 0)
        return;
    DeleteTextureRecord(buffer->computeRecord->viewTexture);
    FreeTextureID(buffer->computeRecord->viewTexture);
    buffer->computeRecord->viewTexture = 0;
}

// Makes the shared counter buffer on first use. Its 1024 bytes hold 256 counters of 4 bytes, which
// matches the 10-bit byte offset that BindCounter takes from counterInfo.
void GfxDeviceGLES::EnsureCounterBuffer()
{
    if (m_CounterBuffer == nullptr)
    {
        m_CounterBuffer = m_BufferPool->Acquire(1024, kDataBufferCompute, true);
        m_CounterBuffer->EnsureStorage(1024);
    }
}

// Copies one 4-byte count between buffers on the GPU, so the CPU does not have to read it. The
// offsets are in bytes, and the stamp belongs to the buffer whose count moves, so that its shader
// writes are in place before the copy.
void GfxDeviceGLES::CopyCounter(DataBufferGLES* from, uint64_t fromOffset, DataBufferGLES* to, uint64_t toOffset, uint64_t stamp)
{
    IssueBarrierNow(kBarrierAtomicCounterGLES, stamp);
    m_Api.BindBuffer(kGLBufferCopyRead, from->GetName());
    m_Api.BindBuffer(kGLBufferCopyWrite, to->GetName());
    m_Api.gl.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(fromOffset), static_cast<GLintptr>(toOffset), 4);
}

// Gives up the buffer's slot without copying the count back to its own counter. A caller that
// still needs the count has to save it first.
void GfxDeviceGLES::ReleaseCounterSlot(GfxBufferGLES* buffer)
{
    if (buffer->computeRecord == nullptr || buffer->computeRecord->counterSlot < 0)
        return;
    const int slot = buffer->computeRecord->counterSlot;
    // Cleared only while the table still names this buffer, so a slot that another buffer holds is
    // left alone.
    if (m_CounterSlots[slot] == buffer)
        m_CounterSlots[slot] = nullptr;
    buffer->computeRecord->counterSlot = -1;
}

// Brings the buffer's count into the slot the shader expects and binds the shared counter buffer.
// The slot table and each record's counterSlot mirror each other, so every move here updates both.
void GfxDeviceGLES::BindCounter(GfxBufferGLES* buffer, int counterInfo)
{
    // The high 16 bits give the byte offset in the counter buffer (slot = offset / 4), the low ones
    // the atomic-counter binding.
    const int offset = (counterInfo >> 16) & 0x3FF;
    // With counterInfo 0x00080002 the offset is 8, the slot is 2 and the binding is 2. Offsets
    // stay below 1024, so the slot stays below 256.
    const int slot = offset / 4;
    const int binding = counterInfo & 0xFFFF;
    EnsureCounterBuffer();
    ComputeBufferRecordGLES* record = buffer->computeRecord;
    // The previous owner must be saved before this buffer's count is copied in, as that copy
    // overwrites the 4 bytes where the owner's live count is.
    GfxBufferGLES* owner = m_CounterSlots[slot];
    if (owner != nullptr && owner != buffer)
    {
        // Another buffer's counter lives there: it goes back into its own counter first.
        CopyCounter(m_CounterBuffer, uint64_t(slot) * 4, owner->counter, 0, owner->computeRecord->writeStamp);
        owner->computeRecord->counterSlot = -1;
        m_CounterSlots[slot] = nullptr;
    }
    if (m_CounterSlots[slot] != buffer)
    {
        // The live count may already be in another slot, because another program put it there. It
        // then moves from slot to slot, as the buffer's own counter may hold an older value.
        if (record->counterSlot >= 0)
        {
            CopyCounter(m_CounterBuffer, uint64_t(record->counterSlot) * 4, m_CounterBuffer, uint64_t(slot) * 4, record->writeStamp);
            m_CounterSlots[record->counterSlot] = nullptr;
        }
        else
            CopyCounter(buffer->counter, 0, m_CounterBuffer, uint64_t(slot) * 4, record->writeStamp);
        record->counterStamp = m_BarrierCounter;
    }
    else
        MarkBarrierNeeded(kBarrierAtomicCounterGLES, record->counterStamp);
    record->counterSlot = slot;
    record->counterBinding = binding;
    record->counterOffset = offset;
    m_CounterSlots[slot] = buffer;
    // The whole counter buffer is bound, not a range at the slot; the offset is kept in the record
    // and is not passed to GL here.
    m_Api.BindBufferBase(kGLIndexedAtomicCounter, binding, m_CounterBuffer->GetName());
}

// Sets or, with null, clears a storage binding that later draws and dispatches pick up. The buffer
// is held by bare pointer, so it must stay alive while it is set. Indices outside 0 to 23 are
// ignored.
void GfxDeviceGLES::SetGlobalBuffer(int bindingIndex, GfxBuffer* buffer)
{
    if (bindingIndex < 0 || bindingIndex >= 24)
        return;
    m_StorageBindings[bindingIndex] = static_cast<GfxBufferGLES*>(buffer);
    // Resets the counter info to none, so a counter that belonged to the buffer previously set
    // here is not applied to the new one.
    m_StorageCounterInfo[bindingIndex] = -1;
}

// Binds the global buffers first and the random-write targets after them, so a random-write buffer
// at index 2 replaces a global buffer at storage binding 2.
void GfxDeviceGLES::BindStorageBuffers(bool storageWritten)
{
    // A dispatch may write every storage buffer it binds; a draw writes only its random-write
    // targets (so that buffers a draw only reads do not ask for a barrier before every draw).
    for (int i = 0; i < GetCaps().maxShaderStorageBufferBindings && i < 24; ++i)
        if (m_StorageBindings[i] != nullptr)
            BindComputeBuffer(m_StorageBindings[i], i, m_StorageCounterInfo[i], true, storageWritten);
    // Random-write targets: images on unit k, buffers at binding k.
    for (int k = 0; k <= m_RandomWriteHighest; ++k)
    {
        if (m_RandomWriteTextures[k] != 0)
            BindImageTexture(m_RandomWriteTextures[k], k);
        else if (m_RandomWriteBuffers[k] != 0)
            BindComputeBuffer(FindComputeBuffer(m_RandomWriteBuffers[k]), k, -1, false, true);
    }
}

void GfxDeviceGLES::UpdateComputeResources(std::span<const GfxComputeTextureBinding> textures, std::span<const GfxComputeBufferBinding> buffers,
                                           std::span<const GfxComputeSamplerBinding> samplers, std::span<const GfxComputeTextureBinding> randomWriteTextures)
{
    SetComputeResources(textures, buffers, randomWriteTextures);
}

// Binds the resources at once instead of storing them for the dispatch. Buffers in the second list
// are bound as reads and those in the third as writes, which decides whether they get a new write
// stamp.
void GfxDeviceGLES::SetComputeResources(std::span<const GfxComputeTextureBinding> textures, std::span<const GfxComputeBufferBinding> buffers,
                                        std::span<const GfxComputeTextureBinding> randomWrites)
{
    for (const GfxComputeTextureBinding& t : textures)
    {
        // Textures that have no record are passed over, and the unit keeps what it had.
        if (t.texture == 0 || LookupTextureRecord(t.texture) == nullptr)
            continue;
        GfxTextureParam binding{};
        binding.bindIndex = static_cast<uint32_t>(t.bindPoint);
        binding.textureID = t.texture;
        SetTextures(kShaderLinked, std::span<const GfxTextureParam>(&binding, 1));
    }
    // Ids that name no buffer come back as null and are ignored by BindComputeBuffer.
    for (const GfxComputeBufferBinding& b : buffers)
        BindComputeBuffer(FindComputeBuffer(b.buffer), b.bindPoint, b.counterBindPoint, true, false);
    for (const GfxComputeTextureBinding& r : randomWrites)
    {
        // The top bit marks an image binding; otherwise the id names a compute buffer.
        if (static_cast<uint32_t>(r.bindPoint) & 0x80000000u)
            BindImageTexture(r.texture, static_cast<int>(static_cast<uint32_t>(r.bindPoint) & 0x7FFFFFFFu));
        else
            BindComputeBuffer(FindComputeBuffer(r.texture), r.bindPoint, static_cast<int>(r.flags), false, true);
    }
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void GfxDeviceGLES::PrepareDispatch(GlslGpuProgramGLES* p)
{
    // The mask is set before anything is bound, and the barriers are issued last: each bind
    // between may add to the pending set, and the command must not start before all of them are
    // covered.
    SetBarrierMask(kBarrierMaskDispatchGLES);
    ApplyGlobalPropertiesGLES(p, p->GetParameters(), false);
    FramebufferManagerGLES::BindProgram(m_Api, nullptr, p->GetProgram(), false, 0, 0);
    p->PrepareDraw(m_ProgramApplyCounter, p->GetParameters(), 0);
    // Passing true stamps each global storage buffer as written, since the device does not look at
    // which ones the shader really stores to.
    BindStorageBuffers(true);
    IssuePendingBarriers();
}

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z)
{
    if (program == nullptr || program->program == nullptr || !GetCaps().hasCompute)
    {
        ErrorString("DispatchComputeProgram: no compute program (compute needs OpenGL ES 3.1)");
        return;
    }
    PrepareDispatch(program->program);
    m_Api.gl.glDispatchCompute(x, y, z);
    // Runs after the command, not before it, so that the stamps taken while binding belong to this
    // dispatch and later uses can tell that its writes need a barrier.
    AdvanceBarrierEpoch();
}

void GfxDeviceGLES::DispatchComputeIndirect(ComputeProgramHandle program, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    GfxBufferGLES* args = arguments != 0 ? FindComputeBuffer(arguments) : nullptr;
    if (program == nullptr || program->program == nullptr || args == nullptr || args->main == nullptr || !GetCaps().hasCompute)
        return;
    // GL requires the offset to be a multiple of 4, and the command reads three 32-bit group
    // counts. In a 16-byte buffer offset 4 fits (4 + 12 = 16) and offset 8 does not (20). The
    // 64-bit sum keeps a huge offset from wrapping round to a small value.
    if (argumentsOffset % 4 != 0 || uint64_t(argumentsOffset) + 12 > args->desc.size)
    {
        ErrorStringFormat("DispatchComputeProgramIndirect: 12 argument bytes at offset %u do not fit buffer %u", argumentsOffset, arguments);
        return;
    }
    // Arguments a shader wrote are read by the command only after a command barrier.
    if (args->computeRecord != nullptr)
        MarkBarrierNeeded(kBarrierCommandGLES, args->computeRecord->writeStamp);
    PrepareDispatch(program->program);
    // Checked again because PrepareDispatch can give the argument buffer a newer stamp when it is
    // also bound for storage. A stamp newer than the last command barrier means the arguments are
    // not yet covered.
    if (args->computeRecord != nullptr && args->computeRecord->writeStamp > m_BarrierStamps[kBarrierCommandGLES])
        IssueBarrierNow(kBarrierCommandGLES, args->computeRecord->writeStamp);
    args->RecordUse();
    m_Api.BindBuffer(kGLBufferDispatchIndirect, args->Name());
    m_Api.gl.glDispatchComputeIndirect(static_cast<GLintptr>(argumentsOffset));
    AdvanceBarrierEpoch();
}

// Reports an unusable program and passes the rest on. An unknown argument buffer is not reported:
// DispatchComputeIndirect just returns.
void GfxDeviceGLES::DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    if (program == nullptr || program->program == nullptr || !GetCaps().hasCompute)
    {
        ErrorString("DispatchComputeProgramIndirect: no compute program (compute needs OpenGL ES 3.1)");
        return;
    }
    DispatchComputeIndirect(program, arguments, argumentsOffset);
}

// ---------------------------------------------------------------------------------------------
// Buffer data the CPU reads and writes

void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID id, GfxBytes data, size_t offset)
{
    GfxBufferGLES* b = FindComputeBuffer(id);
    if (b == nullptr || b->main == nullptr || data.data == nullptr)
        return;
    // A size of 0 stands for the whole buffer. The caller's memory must then hold that many bytes,
    // and the range check lets it through only at offset 0.
    const size_t size = data.size != 0 ? data.size : b->desc.size;
    // The offset is tested first so that the subtraction cannot wrap below zero. For a 64-byte
    // buffer, offset 48 leaves room for 16 bytes.
    if (offset > b->desc.size || size > b->desc.size - offset)
    {
        ErrorStringFormat("SetComputeBufferData: %zu bytes at offset %zu do not fit buffer %u", size, offset, id);
        return;
    }
    ComputeBufferRecordGLES* record = EnsureComputeRecord(b);
    // Earlier shader writes must be finished before the upload, or they could land on top of the
    // new data.
    IssueBarrierNow(kBarrierBufferUpdateGLES, record->writeStamp);
    b->main->Upload(offset, size, data.data);
    // The upload is stamped like a shader write, so later binds of the buffer compare against it.
    record->writeStamp = m_BarrierCounter;
    if (record->writeStamp > m_BarrierStamps[kBarrierBufferUpdateGLES])
        m_PendingBarrierBits |= kBarrierBitsGLES[kBarrierBufferUpdateGLES];
}

void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size, size_t offset)
{
    GfxBufferGLES* b = FindComputeBuffer(id);
    // A size of 0 means from the offset to the end: 192 bytes for offset 64 in a 256-byte buffer.
    // Clamping the offset gives 0 instead of a wrapped size when it lies past the end. A failed
    // readback is not reported to the caller.
    if (b == nullptr || destination == nullptr || !ReadbackBuffer(b, destination, size != 0 ? size : b->desc.size - std::min<size_t>(offset, b->desc.size), offset))
        return;
}

// Writes the value to the buffer's own counter and, if it holds a slot, to the shared counter
// buffer too. With slot 3 that is byte 12. Updating just the first would leave shaders counting
// from the old value.
void GfxDeviceGLES::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    GfxBufferGLES* b = static_cast<GfxBufferGLES*>(buffer);
    if (b == nullptr || b->computeRecord == nullptr)
        return;
    if (b->counter != nullptr)
        b->counter->Upload(0, 4, &value);
    if (b->computeRecord->counterSlot >= 0 && m_CounterBuffer != nullptr)
        m_CounterBuffer->Upload(uint64_t(b->computeRecord->counterSlot) * 4, 4, &value);
}

// Copies the count into the destination's data as 4 bytes at a byte offset. The shared slot is the
// source while the buffer holds one, because its own counter is not updated until the slot is
// given to another buffer.
void GfxDeviceGLES::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset)
{
    GfxBufferGLES* s = static_cast<GfxBufferGLES*>(source);
    GfxBufferGLES* d = static_cast<GfxBufferGLES*>(destination);
    if (s == nullptr || d == nullptr || s->computeRecord == nullptr || d->computeRecord == nullptr || s->counter == nullptr || d->main == nullptr ||
        uint64_t(destinationOffset) + 4 > d->desc.size)
        return;
    // The newer of the two stamps is used, so that one barrier covers shader writes to the source
    // and to the destination.
    IssueBarrierNow(kBarrierBufferUpdateGLES, std::max(s->computeRecord->writeStamp, d->computeRecord->writeStamp));
    if (s->computeRecord->counterSlot >= 0 && m_CounterBuffer != nullptr)
        CopyCounter(m_CounterBuffer, uint64_t(s->computeRecord->counterSlot) * 4, d->main, destinationOffset, s->computeRecord->writeStamp);
    else
        CopyCounter(s->counter, 0, d->main, destinationOffset, s->computeRecord->writeStamp);
}

// ---------------------------------------------------------------------------------------------
// Constant buffers and loose uniforms of compute programs

void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferHandle* out)
{
    if (out == nullptr || count <= 0)
        return;
    for (int i = 0; i < count; ++i)
    {
        // Cleared before the checks, so an entry that gets no buffer is null. The destroy and
        // update methods skip such entries.
        out[i] = nullptr;
        // Without compute there is nothing to hold their contents.
        if (!GetCaps().hasCompute || sizes == nullptr || sizes[i] == 0)
            continue;
        const uint32_t id = CreateUniqueId();
        DataBufferGLES* data = m_BufferPool->Acquire(sizes[i], kDataBufferConstant, true);
        data->EnsureStorage(sizes[i]);
        // The handle holds an id and a size, not the data buffer. The map can therefore swap the
        // data buffer behind an id while the caller's handle stays valid.
        m_ComputeConstantBuffers[id] = data;
        out[i] = new GfxComputeConstantBuffer{id, sizes[i]};
    }
}

// Returns the data buffers to the pool, deletes the handles and nulls the caller's array, so a
// repeated call finds nothing to do.
void GfxDeviceGLES::DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* buffers)
{
    if (buffers == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        if (buffers[i] == nullptr)
            continue;
        auto it = m_ComputeConstantBuffers.find(buffers[i]->id);
        if (it != m_ComputeConstantBuffers.end())
        {
            m_BufferPool->Release(it->second);
            m_ComputeConstantBuffers.erase(it);
        }
        delete buffers[i];
        buffers[i] = nullptr;
    }
}

void GfxDeviceGLES::UpdateComputeConstantBuffers(std::span<const GfxConstantBufferUpdate> buffers, uint32_t dirtyMask, GfxBytes data)
{
    SetComputeConstantBuffers(buffers, dirtyMask, data);
}

// Uploads the buffers whose dirty bit is set and binds the others with the contents they have.
// Entries with a null buffer, a negative binding or an unknown id are skipped.
void GfxDeviceGLES::SetComputeConstantBuffers(std::span<const GfxConstantBufferUpdate> buffers, uint32_t dirtyMask, GfxBytes data)
{
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        const GfxConstantBufferUpdate& u = buffers[i];
        if (u.buffer == nullptr || static_cast<int32_t>(u.bindPoint) < 0)
            continue;
        auto it = m_ComputeConstantBuffers.find(u.buffer->id);
        if (it == m_ComputeConstantBuffers.end())
            continue;
        // A reference into the map, so when the data buffer is replaced below, the map holds the
        // new one at once.
        DataBufferGLES*& slot = it->second;
        // Bit i belongs to entry i, so mask 0x5 uploads entries 0 and 2. The index test comes
        // first because shifting a 32-bit value by 32 or more is undefined; entries from 32 on are
        // bound without an upload.
        if (i < 32 && (dirtyMask & (1u << i)) != 0)
        {
            // The offset counts into the shared data block, while the upload starts at byte 0 of
            // the buffer, so the size is checked against both. An entry that fails is not bound
            // either.
            if (data.data == nullptr || uint64_t(u.offset) + u.size > data.size || u.size > u.buffer->size)
            {
                ErrorStringFormat("SetComputeConstantBuffers: %u bytes at offset %u are outside the %zu bytes given", u.size, u.offset, data.size);
                continue;
            }
            // A buffer the GPU may still read is not overwritten: it goes back to the pool.
            if (slot->IsInFlight())
            {
                m_BufferPool->Release(slot);
                slot = m_BufferPool->Acquire(u.buffer->size, kDataBufferConstant, true);
                slot->EnsureStorage(u.buffer->size);
            }
            slot->Upload(0, u.size, static_cast<const uint8_t*>(data.data) + u.offset);
        }
        // Recorded for clean buffers as well, so that the next update can tell from IsInFlight
        // whether the GPU may still be reading this one.
        slot->RecordUse();
        m_Api.BindBufferBase(kGLIndexedUniform, static_cast<int>(u.bindPoint), slot->GetName());
    }
}

// Checks the amount of data against the uniform's declared shape, then picks the GL call from base
// type, rows and columns. The glProgramUniform calls name their program, so it need not be the
// current one.
void GfxDeviceGLES::SetComputeUniform(ComputeProgramHandle program, const ComputeUniformGLES& uniform, int byteCount, const void* data)
{
    if (program == nullptr || program->program == nullptr || data == nullptr || uniform.location < 0)
        return;
    const int arraySize = std::max(1, uniform.arraySize);
    // For an array of 2 four-component vectors 8 values are expected. 48 bytes give 12, which is
    // logged and the first 8 are used; 16 bytes give 4, which is refused, because GL would read
    // past the caller's data.
    const int expected = arraySize * uniform.rows * uniform.columns;
    const int given = byteCount / 4;
    int count = arraySize;
    if (given > expected)
        LogStringFormat("", 0, kLogModeAssert, 0,
                        "ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The excess data is being discarded.", given,
                        expected);
    else if (given < expected)
    {
        LogStringFormat("", 0, kLogModeError, 0, "ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set uniform.",
                        given, expected);
        return;
    }
    // glProgramUniform* (ES 3.1 core) from the entry-point table, chosen by base type and shape.
    const GLESEntryPoints& gl = m_Api.gl;
    using VectorFloat = decltype(gl.glProgramUniform1fv);
    using VectorInt = decltype(gl.glProgramUniform1iv);
    using VectorUint = decltype(gl.glProgramUniform1uiv);
    using Matrix = decltype(gl.glProgramUniformMatrix2fv);
    // A vector has one column and its component count in rows, so rows - 1 selects the call: 3
    // rows take the 3fv entry.
    const VectorFloat fv[4] = {gl.glProgramUniform1fv, gl.glProgramUniform2fv, gl.glProgramUniform3fv, gl.glProgramUniform4fv};
    const VectorInt iv[4] = {gl.glProgramUniform1iv, gl.glProgramUniform2iv, gl.glProgramUniform3iv, gl.glProgramUniform4iv};
    const VectorUint uiv[4] = {gl.glProgramUniform1uiv, gl.glProgramUniform2uiv, gl.glProgramUniform3uiv, gl.glProgramUniform4uiv};
    // [columns - 2][rows - 2]
    const Matrix matrix[3][3] = {{gl.glProgramUniformMatrix2fv, gl.glProgramUniformMatrix2x3fv, gl.glProgramUniformMatrix2x4fv},
                                 {gl.glProgramUniformMatrix3x2fv, gl.glProgramUniformMatrix3fv, gl.glProgramUniformMatrix3x4fv},
                                 {gl.glProgramUniformMatrix4x2fv, gl.glProgramUniformMatrix4x3fv, gl.glProgramUniformMatrix4fv}};
    const GLuint p = program->program->GetProgram();
    const int rows = uniform.rows, columns = uniform.columns;
    // These bounds protect the table lookups below, which index with rows - 1 and columns - 2.
    if (rows < 1 || rows > 4 || columns < 1 || columns > 4)
        return;
    if (uniform.baseType == 0)
    {
        if (columns == 1)
        {
            if (fv[rows - 1] != nullptr)
                fv[rows - 1](p, uniform.location, count, static_cast<const GLfloat*>(data));
        }
        else if (rows >= 2 && matrix[columns - 2][rows - 2] != nullptr)
            matrix[columns - 2][rows - 2](p, uniform.location, count, GL_FALSE, static_cast<const GLfloat*>(data));
        // One row of several columns has no GL form: nothing is set.
    }
    else if (uniform.baseType == 1)
    {
        if (iv[rows - 1] != nullptr)
            iv[rows - 1](p, uniform.location, count, static_cast<const GLint*>(data));
    }
    else if (uiv[rows - 1] != nullptr)
        uiv[rows - 1](p, uniform.location, count, static_cast<const GLuint*>(data));
}

// Reads a linked program's resources into the kernel's tables. Without the update flag the lists
// are built afresh; with it, existing entries are matched by name and get the new program's
// bindings, so their order and the rest of their state survive.
void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgramHandle program, void* resources, uint32_t flags)
{
    if (program == nullptr || program->program == nullptr || resources == nullptr)
        return;
    // The pointer is cast without a check, so the caller must pass a ComputeProgramResourcesGLES.
    ComputeProgramResourcesGLES& kernel = *static_cast<ComputeProgramResourcesGLES*>(resources);
    const bool update = (flags & kComputeResolveUpdateGLES) != 0;
    kernel.constantBufferBindings.clear();
    if (!update)
    {
        kernel.buffers.clear();
        kernel.bufferBindings.clear();
        kernel.textures.clear();
        kernel.randomWrites.clear();
    }
    const uint32_t name = program->program->GetProgram();
    FramebufferManagerGLES::BindProgram(m_Api, nullptr, name, false, 0, 0);
    GpuProgramParameters params;
    ReflectGlslProgram(m_Api, name, params, nullptr, nullptr, 0);
    GLint size[3] = {0, 0, 0};
    m_Api.gl.glGetProgramiv(name, GL_COMPUTE_WORK_GROUP_SIZE, size);
    for (int i = 0; i < 3; ++i)
        kernel.threadGroupSize[i] = size[i];

    for (const GpuValueParam& v : params.GetValueParams())
        kernel.looseUniforms.push_back({v.nameId, {v.type, v.index, v.arraySize, v.rows, v.columns}});

    for (const GpuConstantBuffer& cb : params.GetConstantBuffers())
    {
        auto layout = std::find_if(kernel.constantBufferLayouts.begin(), kernel.constantBufferLayouts.end(),
                                   [&](const ComputeConstantBufferLayoutGLES& l) { return l.nameId == cb.nameId; });
        if (layout == kernel.constantBufferLayouts.end())
        {
            kernel.constantBufferLayouts.push_back({cb.nameId, {}});
            // push_back may move the vector's storage, so the iterator is taken anew instead of
            // being reused.
            layout = kernel.constantBufferLayouts.end() - 1;
        }
        // Members are filled once per layout. A constant buffer already known by name keeps its
        // member list, and just its binding is listed again.
        if (layout->members.empty())
            for (const GpuValueParam& v : cb.valueParams)
                layout->members.push_back({v.nameId, v.index, v.arraySize, v.type, v.rows, v.columns});
        kernel.constantBufferBindings.emplace_back(cb.nameId, cb.bindIndex);
    }

    for (const GpuTextureParam& t : params.GetTextureParams())
    {
        if (!update)
        {
            kernel.textures.push_back({t.nameId, t.index, t.samplerIndex, t.multisampled});
            continue;
        }
        // The entry of the same name among the textures, else among the random-write targets.
        ComputeResourceEntryGLES* entry = nullptr;
        // The null test on entry makes the first match win, so the list order gives textures
        // precedence over random-write targets.
        for (std::vector<ComputeResourceEntryGLES>* list : {&kernel.textures, &kernel.randomWrites})
            for (ComputeResourceEntryGLES& e : *list)
                if (entry == nullptr && e.nameId == t.nameId)
                    entry = &e;
        if (entry == nullptr)
            continue;
        entry->binding = t.index;
        // A texture without a sampler gets -1 in both sampler fields, so no values of the earlier
        // program remain.
        entry->samplerIndex = t.samplerIndex >= 0 ? t.samplerIndex : -1;
        entry->samplerExtra = t.samplerIndex >= 0 ? t.multisampled : -1;
    }

    const std::vector<GpuBufferParam>& bufferParams = params.GetBufferParams();
    if (!update)
        for (const GpuBufferParam& b : bufferParams)
        {
            kernel.buffers.push_back({b.nameId, b.index, -1, -1});
            kernel.bufferBindings.push_back(-1);
        }
    else
        for (size_t i = kernel.buffers.size(); i-- > 0;)
        {
            // Walks from the end so that erasing entry i shifts only entries that have already
            // been visited. Buffers the new program does not use are removed, together with the
            // parallel entry in bufferBindings.
            auto param = std::find_if(bufferParams.begin(), bufferParams.end(), [&](const GpuBufferParam& b) { return b.nameId == kernel.buffers[i].nameId; });
            if (param == bufferParams.end())
            {
                kernel.buffers.erase(kernel.buffers.begin() + static_cast<std::ptrdiff_t>(i));
                if (i < kernel.bufferBindings.size())
                    kernel.bufferBindings.erase(kernel.bufferBindings.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            // Replaces the low 16 bits and keeps the high ones, which include the bits that mark a
            // texture binding. An old binding of 0x80000003 with a new index of 5 becomes
            // 0x80000005, still a buffer sampler.
            kernel.buffers[i].binding = static_cast<int>((static_cast<uint32_t>(kernel.buffers[i].binding) & 0xFFFF0000u) |
                                                         (static_cast<uint32_t>(param->index) & 0xFFFFu));
            if (i < kernel.bufferBindings.size())
                kernel.bufferBindings[i] = param->index;
        }

    for (const GpuProgramParameters::ImageParam& image : params.GetImageParams())
    {
        if (!update)
        {
            kernel.randomWrites.push_back({image.nameId, image.binding, -1, -1});
            continue;
        }
        // On an update the whole entry is replaced, and images whose name is not in the list are
        // not added.
        for (ComputeResourceEntryGLES& e : kernel.randomWrites)
            if (e.nameId == image.nameId)
                e = {image.nameId, image.binding, -1, -1};
    }
}
