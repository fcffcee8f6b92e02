// Stereo on the OpenGL ES device: the primitives the device layer's stereo support drives, eye-
// linked constant buffers and the choice of stereo mode.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Logging/LogAssert.h"

void StereoImplGLES::SetViewport(const RectInt& rect)
{
    m_Device.GetApi().Viewport(rect.x, rect.y, rect.width, rect.height);
}

void StereoImplGLES::EnableScissor()
{
    // The eye's scissor rectangle only means something with the test on.
    m_Device.GetApi().Enable(kGLCapScissorTest);
}

void StereoImplGLES::SetScissorRect(const RectInt& rect)
{
    m_Device.GetApi().Scissor(rect.x, rect.y, rect.width, rect.height);
}

void StereoImplGLES::CreateStereoConstantBuffer(int slot, const char* name, uint32_t size, const void* data)
{
    if (slot < 0 || slot >= 4 || name == nullptr || size == 0)
        return;
    m_SlotNames[slot] = name;
    m_SlotSizes[slot] = size;
    const std::vector<uint8_t> zeros(size, 0);
    m_Device.UpdateConstantBuffer(name, GfxBytes(data != nullptr ? data : zeros.data(), size));
}

void StereoImplGLES::Write(int slot, uint32_t offset, const void* data, uint32_t size)
{
    // A slot that was never created, or a write past its end, is ignored.
    if (slot < 0 || slot >= 4 || m_SlotNames[slot].empty() || uint64_t(offset) + size > m_SlotSizes[slot])
        return;
    const std::vector<uint8_t>* current = m_Device.GetConstantBufferBytes(m_SlotNames[slot]);
    std::vector<uint8_t> bytes = current != nullptr && current->size() == m_SlotSizes[slot] ? *current : std::vector<uint8_t>(m_SlotSizes[slot], 0);
    std::memcpy(bytes.data() + offset, data, size);
    // Unchanged bytes are not uploaded again (the constant-buffer update compares them).
    m_Device.UpdateConstantBuffer(m_SlotNames[slot].c_str(), GfxBytes(bytes.data(), bytes.size()));
}

void StereoImplGLES::UpdateStereoConstantBuffer(int slot, const void* data)
{
    if (slot >= 0 && slot < 4)
        Write(slot, 0, data, m_SlotSizes[slot]);
}

void StereoImplGLES::UpdateStereoMatrix(int slot, uint32_t offset, const Matrix4x4f& m)
{
    Write(slot, offset, m.GetPtr(), 64);
}

void StereoImplGLES::UpdateStereoVector(int slot, uint32_t offset, const Vector4f& v)
{
    const float f[4] = {v.x, v.y, v.z, v.w};
    Write(slot, offset, f, 16);
}

void StereoImplGLES::DrawBuffersStereo(const StereoDrawArgs& args, bool drawBothEyes)
{
    // Single-pass modes are refused on this device, so every call draws one eye.
    m_Device.DrawBuffersOnce(args.indexBuffer, args.indexSize, std::span<const VertexStreamSource>(args.streams, static_cast<size_t>(args.streamCount)),
                             std::span<const DrawBuffersRange>(args.ranges, static_cast<size_t>(args.rangeCount)), args.declaration);
}

void GfxDeviceGLES::SetSinglePassStereo(int mode)
{
    if (mode < 0 || mode > 3 || (mode >= 2 && mode != GetCaps().singlePassStereoMode))
    {
        ErrorStringFormat("Stereo mode %d is not supported by this OpenGL ES device (single-pass mode %d available)", mode,
                          GetCaps().singlePassStereoMode);
        return;
    }
    if (mode != 0 && !m_StereoReady)
    {
        // The stereo buffers are made on first use, not with every device.
        m_StereoReady = true;
        m_Stereo.Initialize(&m_StereoImpl, this);
    }
    GfxDevice::SetSinglePassStereo(mode);
}

void GfxDeviceGLES::BindStereoConstantBuffers(const char* left, const char* right, const char* target, uint32_t size)
{
    if (left == nullptr || right == nullptr || target == nullptr || size == 0 || !GetCaps().hasUniformBuffers)
        return;
    // The three blocks are made (zeroed) when absent so that linking does not depend on the order
    // in which programs and eye buffers appear.
    ConstantBufferCache& cache = GetConstantBufferCache();
    const uint32_t ids[3] = {static_cast<uint32_t>(GetShaderPropertyIdGLES(left)), static_cast<uint32_t>(GetShaderPropertyIdGLES(right)),
                             static_cast<uint32_t>(GetShaderPropertyIdGLES(target))};
    for (uint32_t id : ids)
        cache.FindOrCreate(ConstantBufferCache::MakeKey(size, id), nullptr, 0);
    cache.LinkEyeVariants(ids[0], ids[1], ids[2], size);
}

const std::vector<uint8_t>* GfxDeviceGLES::GetConstantBufferBytes(const std::string& name) const
{
    const uint32_t index = FindConstantBufferByNameGLES(name);
    return index == ConstantBufferCache::kNotFound ? nullptr : &m_ConstantBufferCache->GetRecord(index).shadow;
}
