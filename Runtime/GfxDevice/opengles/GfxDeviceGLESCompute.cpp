// Compute on the OpenGL ES device (ES 3.1 and up): compute programs, storage buffers and images
// bound for dispatches and draws, random-write targets, append counters and the buffer data paths
// the CPU uses. Every shader write stamps what it wrote, so that later uses issue the barriers
// they need (GfxDeviceGLESBarriers.cpp).

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>

ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const std::string& source, const char* name)
{
    // Without compute support the program reports that it needs ES 3.1 and is not made.
    GlslGpuProgramGLES* p = GlslGpuProgramGLES::CreateCompute(m_Api, source, name);
    if (!p->IsSupported())
    {
        delete p;
        return nullptr;
    }
    return new GfxComputeProgram{p};
}

void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle program)
{
    if (program == nullptr)
        return;
    if (m_ComputeProgram == program->program)
        m_ComputeProgram = nullptr;
    delete program->program;
    delete program;
}

void GfxDeviceGLES::SetComputeProgram(ComputeProgramHandle program)
{
    m_ComputeProgram = program != nullptr ? program->program : nullptr;
}

GfxBufferGLES* GfxDeviceGLES::FindComputeBuffer(ComputeBufferID id) const
{
    auto it = m_ComputeBuffers.find(id);
    return it == m_ComputeBuffers.end() ? nullptr : it->second;
}

ComputeBufferRecordGLES* GfxDeviceGLES::EnsureComputeRecord(GfxBufferGLES* buffer)
{
    if (buffer->compute == nullptr)
        buffer->compute = new ComputeBufferRecordGLES();
    return buffer->compute;
}

// ---------------------------------------------------------------------------------------------
// Random-write targets

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (index < 0 || index > 7)
    {
        ZOLVA_LOG_AT("Random write target index out of bounds", kLogModeAssert, 0);
        return;
    }
    GfxDevice::SetRandomWriteTargetTexture(index, texture);
    m_RandomWriteHighest = std::max(m_RandomWriteHighest, index);
    m_RandomWriteTextures[index] = texture;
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
    auto it = m_Textures.find(texture);
    if (it == m_Textures.end() || m_Api.gl.glBindImageTexture == nullptr)
        return;
    TextureRecordGLES& r = it->second;
    const GLFormatRecord f = GetGLFormatRecord(r.graphicsFormat);
    uint32_t name = r.name;
    uint32_t format = f.internalFormat;
    // sRGB formats cannot be images: a view of the texture with the linear format stands in.
    if (format == GL_SRGB8 || format == GL_SRGB8_ALPHA8)
    {
        const uint32_t linear = format == GL_SRGB8 ? GL_RGB8 : GL_RGBA8;
        if (r.linearView == 0)
        {
            auto textureView = m_Api.gl.glTextureViewOES != nullptr ? m_Api.gl.glTextureViewOES : m_Api.gl.glTextureViewEXT;
            if (!GetCaps().hasTextureView || textureView == nullptr)
                return;
            m_Api.gl.glGenTextures(1, &r.linearView);
            textureView(r.linearView, r.target, r.name, linear, 0, static_cast<GLuint>(std::max(1, r.mipCount)), 0,
                        static_cast<GLuint>(std::max(1, r.depth)));
        }
        name = r.linearView;
        format = linear;
    }
    MarkBarrierNeeded(kBarrierImageAccessGLES, r.writeStamp);
    r.writeStamp = GetWriteStamp();
    m_TextureWriteStamp = std::max(m_TextureWriteStamp, r.writeStamp);
    m_Api.gl.glBindImageTexture(static_cast<GLuint>(unit), name, 0, GL_TRUE, 0, GL_READ_WRITE, format);
}

void GfxDeviceGLES::BindComputeBuffer(GfxBufferGLES* buffer, int binding, int counterInfo, bool recordUse, bool written)
{
    if (buffer == nullptr || buffer->data == nullptr)
        return;
    ComputeBufferRecordGLES* record = EnsureComputeRecord(buffer);
    if (binding != kNoComputeBindingGLES && (static_cast<uint32_t>(binding) & 0xC0000000u) == 0)
        m_Api.BindBufferBase(kGLIndexedShaderStorage, binding, buffer->Name());
    if (recordUse)
        buffer->RecordUse();
    MarkBarrierNeeded(kBarrierShaderStorageGLES, record->writeStamp);
    if (buffer->desc.target & kGfxBufferTargetIndirectGLES)
        MarkBarrierNeeded(kBarrierCommandGLES, record->writeStamp);
    if (written)
    {
        record->writeStamp = GetWriteStamp();
        buffer->data->RecordWrite();
    }
    if (counterInfo < 0 || buffer->counter == nullptr)
        return;
    BindCounter(buffer, counterInfo);
}

void GfxDeviceGLES::EnsureCounterBuffer()
{
    if (m_CounterBuffer == nullptr)
    {
        m_CounterBuffer = m_BufferPool->Acquire(1024, kDataBufferCompute, true);
        m_CounterBuffer->EnsureStorage(1024);
    }
}

void GfxDeviceGLES::CopyCounter(DataBufferGLES* from, uint64_t fromOffset, DataBufferGLES* to, uint64_t toOffset, uint64_t stamp)
{
    IssueBarrierNow(kBarrierAtomicCounterGLES, stamp);
    m_Api.BindBuffer(kGLBufferCopyRead, from->GetName());
    m_Api.BindBuffer(kGLBufferCopyWrite, to->GetName());
    m_Api.gl.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(fromOffset), static_cast<GLintptr>(toOffset), 4);
}

void GfxDeviceGLES::ReleaseCounterSlot(GfxBufferGLES* buffer)
{
    if (buffer->compute == nullptr || buffer->compute->counterSlot < 0)
        return;
    const int slot = buffer->compute->counterSlot;
    if (m_CounterSlots[slot] == buffer)
        m_CounterSlots[slot] = nullptr;
    buffer->compute->counterSlot = -1;
}

void GfxDeviceGLES::BindCounter(GfxBufferGLES* buffer, int counterInfo)
{
    // The high 16 bits give the byte offset in the counter buffer (slot = offset / 4), the low ones
    // the atomic-counter binding.
    const int offset = (counterInfo >> 16) & 0x3FF;
    const int slot = offset / 4;
    const int binding = counterInfo & 0xFFFF;
    EnsureCounterBuffer();
    ComputeBufferRecordGLES* record = buffer->compute;
    GfxBufferGLES* owner = m_CounterSlots[slot];
    if (owner != nullptr && owner != buffer)
    {
        // Another buffer's counter lives there: it goes back into its own counter first.
        CopyCounter(m_CounterBuffer, uint64_t(slot) * 4, owner->counter, 0, owner->compute->writeStamp);
        owner->compute->counterSlot = -1;
        m_CounterSlots[slot] = nullptr;
    }
    if (m_CounterSlots[slot] != buffer)
    {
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
    m_Api.BindBufferBase(kGLIndexedAtomicCounter, binding, m_CounterBuffer->GetName());
}

void GfxDeviceGLES::SetGlobalBuffer(int bindingIndex, GfxBuffer* buffer)
{
    if (bindingIndex < 0 || bindingIndex >= 24)
        return;
    m_StorageBindings[bindingIndex] = static_cast<GfxBufferGLES*>(buffer);
}

void GfxDeviceGLES::BindStorageBuffers()
{
    // Storage buffers may be written by the shader: each one counts as written by the command.
    for (int i = 0; i < GetCaps().maxShaderStorageBufferBindings && i < 24; ++i)
        if (m_StorageBindings[i] != nullptr)
            BindComputeBuffer(m_StorageBindings[i], i, -1, true, true);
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

void GfxDeviceGLES::SetComputeResources(std::span<const GfxComputeTextureBinding> textures, std::span<const GfxComputeBufferBinding> buffers,
                                        std::span<const GfxComputeTextureBinding> randomWrites)
{
    for (const GfxComputeTextureBinding& t : textures)
    {
        if (t.texture == 0)
            continue;
        auto it = m_Textures.find(t.texture);
        if (it == m_Textures.end())
            continue;
        MarkBarrierNeeded(kBarrierTextureFetchGLES, it->second.writeStamp);
        m_Api.BindTexture(t.bindPoint, it->second.name, it->second.target);
        if (GetCaps().hasSamplerObjects)
            m_Api.BindSampler(t.bindPoint, it->second.sampler);
    }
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
    SetBarrierMask(kBarrierMaskDispatchGLES);
    m_Api.UseProgram(p->GetProgram());
    for (GlslUniformGLES& u : p->GetUniforms())
    {
        if (u.propertyId < 0 || static_cast<size_t>(u.propertyId) >= m_Properties.size() || u.floatCount == 0)
            continue;
        const PropertyValue& v = m_Properties[static_cast<size_t>(u.propertyId)];
        if (v.count > 0 && v.stamp > u.appliedStamp)
        {
            u.appliedStamp = v.stamp;
            p->UploadUniform(u, v.values, v.count);
        }
    }
    BindStorageBuffers();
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
    AdvanceBarrierEpoch();
}

void GfxDeviceGLES::DispatchComputeIndirect(ComputeProgramHandle program, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    GfxBufferGLES* args = arguments != 0 ? FindComputeBuffer(arguments) : nullptr;
    if (program == nullptr || program->program == nullptr || args == nullptr || args->data == nullptr || !GetCaps().hasCompute)
        return;
    if (argumentsOffset % 4 != 0 || uint64_t(argumentsOffset) + 12 > args->desc.size)
    {
        ErrorStringFormat("DispatchComputeProgramIndirect: 12 argument bytes at offset %u do not fit buffer %u", argumentsOffset, arguments);
        return;
    }
    // Arguments a shader wrote are read by the command only after a command barrier.
    if (args->compute != nullptr)
        MarkBarrierNeeded(kBarrierCommandGLES, args->compute->writeStamp);
    PrepareDispatch(program->program);
    if (args->compute != nullptr && args->compute->writeStamp > m_BarrierStamps[kBarrierCommandGLES])
        IssueBarrierNow(kBarrierCommandGLES, args->compute->writeStamp);
    args->RecordUse();
    m_Api.BindBuffer(kGLBufferDispatchIndirect, args->Name());
    m_Api.gl.glDispatchComputeIndirect(static_cast<GLintptr>(argumentsOffset));
    AdvanceBarrierEpoch();
}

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
    if (b == nullptr || b->data == nullptr || data.data == nullptr)
        return;
    const size_t size = data.size != 0 ? data.size : b->desc.size;
    if (offset > b->desc.size || size > b->desc.size - offset)
    {
        ErrorStringFormat("SetComputeBufferData: %zu bytes at offset %zu do not fit buffer %u", size, offset, id);
        return;
    }
    ComputeBufferRecordGLES* record = EnsureComputeRecord(b);
    IssueBarrierNow(kBarrierBufferUpdateGLES, record->writeStamp);
    b->data->Upload(offset, size, data.data);
    record->writeStamp = m_BarrierCounter;
    if (record->writeStamp > m_BarrierStamps[kBarrierBufferUpdateGLES])
        m_PendingBarrierBits |= kBarrierBitsGLES[kBarrierBufferUpdateGLES];
}

void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size, size_t offset)
{
    GfxBufferGLES* b = FindComputeBuffer(id);
    if (b == nullptr || destination == nullptr || !ReadbackBuffer(b, destination, size != 0 ? size : b->desc.size - std::min<size_t>(offset, b->desc.size), offset))
        return;
}

void GfxDeviceGLES::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    GfxBufferGLES* b = static_cast<GfxBufferGLES*>(buffer);
    if (b == nullptr || b->compute == nullptr)
        return;
    if (b->counter != nullptr)
        b->counter->Upload(0, 4, &value);
    if (b->compute->counterSlot >= 0 && m_CounterBuffer != nullptr)
        m_CounterBuffer->Upload(uint64_t(b->compute->counterSlot) * 4, 4, &value);
}

void GfxDeviceGLES::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset)
{
    GfxBufferGLES* s = static_cast<GfxBufferGLES*>(source);
    GfxBufferGLES* d = static_cast<GfxBufferGLES*>(destination);
    if (s == nullptr || d == nullptr || s->compute == nullptr || d->compute == nullptr || s->counter == nullptr || d->data == nullptr ||
        uint64_t(destinationOffset) + 4 > d->desc.size)
        return;
    IssueBarrierNow(kBarrierBufferUpdateGLES, std::max(s->compute->writeStamp, d->compute->writeStamp));
    if (s->compute->counterSlot >= 0 && m_CounterBuffer != nullptr)
        CopyCounter(m_CounterBuffer, uint64_t(s->compute->counterSlot) * 4, d->data, destinationOffset, s->compute->writeStamp);
    else
        CopyCounter(s->counter, 0, d->data, destinationOffset, s->compute->writeStamp);
}
