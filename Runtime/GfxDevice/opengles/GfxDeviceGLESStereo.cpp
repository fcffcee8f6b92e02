// Transforms, viewport, scissor and stereo on the OpenGL ES device: the matrix operations mark
// what the next draw must upload, viewport and scissor live in the state cache, and the stereo
// primitives the device layer's stereo support drives (eye viewports and scissors, the stereo
// constant buffers, the per-eye draw).

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"

// ---------------------------------------------------------------------------------------------
// Matrices

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    m_State.programDirty = true;
}

// The mono matrices also go into the stereo globals block that shaders read outside stereo
// rendering; until the stereo buffers exist the block is only kept, and they are made from it.
void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    m_State.programDirty = true;
    m_Stereo.PushMonoView();
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    m_State.programDirty = true;
    m_Stereo.PushMonoProjection();
}

void GfxDeviceGLES::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    m_State.programDirty = true;
    m_Stereo.PushMonoViewProjection();
}

void GfxDeviceGLES::RecalculateStereoMatrices(const Matrix4x4f& matrix)
{
    const Matrix4x4f& p = m_BuiltinParamValues.matrices[kShaderMatProj];
    const Matrix4x4f& v = m_BuiltinParamValues.matrices[kShaderMatView];
    Matrix4x4f& vp = m_BuiltinParamValues.matrices[kShaderMatViewProj];
    // Column j of P x V is P applied to column j of V, summed column by column of P.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            vp.Get(i, j) = p.Get(i, 0) * v.Get(0, j) + p.Get(i, 1) * v.Get(1, j) + p.Get(i, 2) * v.Get(2, j) + p.Get(i, 3) * v.Get(3, j);
    m_BuiltinParamValues.dirty = true;
    m_State.programDirty = true;
    m_Stereo.StoreStereoMatrix(m_Stereo.GetActiveEye(), kStereoMatrixView, v);
    m_Stereo.StoreStereoMatrix(m_Stereo.GetActiveEye(), kStereoMatrixViewProjection, matrix);
}

// ---------------------------------------------------------------------------------------------
// Viewport and scissor

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    GfxDevice::SetViewport(rect);
    m_State.viewport = rect;
    // Multi-pass stereo sets the viewport of each eye itself.
    if (GetSinglePassStereo() != 1)
        CurrentFramebuffers().RequestViewport(rect);
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    GfxDevice::SetScissorRect(rect);
    if (!m_State.scissorEnabled)
    {
        m_Api.Enable(kGLCapScissorTest);
        m_State.scissorEnabled = true;
    }
    m_State.scissorRect = rect;
    CurrentFramebuffers().RequestScissor(rect);
}

void GfxDeviceGLES::DisableScissor()
{
    GfxDevice::DisableScissor();
    if (!m_State.scissorEnabled)
        return;
    m_Api.Disable(kGLCapScissorTest);
    m_State.scissorEnabled = false;
}

// ---------------------------------------------------------------------------------------------
// Stereo primitives

void GfxDeviceGLES::SetStereoViewport(const RectInt& rect)
{
    // Through the framebuffer manager, so that its record of the applied viewport stays true.
    CurrentFramebuffers().RequestViewport(rect);
}

void GfxDeviceGLES::StereoSetRenderTargets()
{
    // A new target starts with its full viewport and scissor: multi-pass stereo puts the active
    // eye's back (the scissor only while the test is on, as an eye switch does).
    const int eye = m_Stereo.GetActiveEye();
    if (GetSinglePassStereo() != 1 || (eye != 0 && eye != 1))
        return;
    SetStereoViewport(m_Stereo.GetStereoViewport(eye));
    if (m_State.scissorEnabled)
        SetStereoScissorRect(m_Stereo.GetStereoScissorRect(eye));
}

void GfxDeviceGLES::EnableStereoScissor()
{
    // The eye's scissor rectangle only means something with the test on (as SetScissorRect does).
    if (m_State.scissorEnabled)
        return;
    m_Api.Enable(kGLCapScissorTest);
    m_State.scissorEnabled = true;
}

void GfxDeviceGLES::SetStereoScissorRect(const RectInt& rect)
{
    CurrentFramebuffers().RequestScissor(rect);
}

void GfxDeviceGLES::UpdateAndBindStereoConstantBuffers(int eye, bool eyeIndexOnly)
{
    // Dirty buffers are uploaded and bound; linked ones with the given eye's contents (with
    // eyeIndexOnly, when an eye switches between the passes of one draw, only the linked ones).
    if (m_ConstantBufferCache)
        m_ConstantBufferCache->Apply(eye, eyeIndexOnly);
}

void GfxDeviceGLES::CreateStereoConstantBuffer(int slot, const char* name, uint32_t size, const void* data)
{
    if (slot < 0 || slot >= kBuiltinConstantBufferSlotsGLES || name == nullptr || size == 0 || !GetCaps().hasUniformBuffers)
        return;
    const uint64_t key = ConstantBufferCache::MakeKey(size, static_cast<uint32_t>(PropertyNameToID(name)));
    m_BuiltinConstantBuffers[slot] = GetConstantBufferCache().FindOrCreate(key, data, data != nullptr ? size : 0);
}

void GfxDeviceGLES::WriteStereoConstantBuffer(int slot, uint32_t offset, const void* data, uint32_t size)
{
    // A slot that was never created, or a write past its end, is ignored; SetData marks the
    // buffer dirty only when the bytes differ.
    if (slot < 0 || slot >= kBuiltinConstantBufferSlotsGLES || m_BuiltinConstantBuffers[slot] == ConstantBufferCache::kNotFound || !m_ConstantBufferCache)
        return;
    const uint32_t index = m_BuiltinConstantBuffers[slot];
    if (uint64_t(offset) + size > (m_ConstantBufferCache->GetKey(index) >> 32))
        return;
    m_ConstantBufferCache->SetData(index, offset, data, size);
}

void GfxDeviceGLES::SetStereoConstantBufferData(int slot, const void* data)
{
    WriteStereoConstantBuffer(slot, 0, data, kStereoGlobalsSize);
}

void GfxDeviceGLES::SetStereoConstantBufferMatrix(int slot, uint32_t offset, const Matrix4x4f& m)
{
    WriteStereoConstantBuffer(slot, offset, m.GetPtr(), 64);
}

void GfxDeviceGLES::SetStereoConstantBufferVector(int slot, uint32_t offset, const Vector4f& v)
{
    const float f[4] = {v.x, v.y, v.z, v.w};
    WriteStereoConstantBuffer(slot, offset, f, 16);
}

// The device layer's names of the stereo primitives, forwarded to the device.
void StereoImplGLES::SetViewport(const RectInt& rect) { m_Device.SetStereoViewport(rect); }
void StereoImplGLES::EnableScissor() { m_Device.EnableStereoScissor(); }
void StereoImplGLES::SetScissorRect(const RectInt& rect) { m_Device.SetStereoScissorRect(rect); }
void StereoImplGLES::SetActiveEye(int eye, bool eyeIndexOnly) { m_Device.UpdateAndBindStereoConstantBuffers(eye, eyeIndexOnly); }
void StereoImplGLES::CreateStereoConstantBuffer(int slot, const char* name, uint32_t size, const void* data)
{
    m_Device.CreateStereoConstantBuffer(slot, name, size, data);
}
void StereoImplGLES::UpdateStereoConstantBuffer(int slot, const void* data) { m_Device.SetStereoConstantBufferData(slot, data); }
void StereoImplGLES::UpdateStereoMatrix(int slot, uint32_t offset, const Matrix4x4f& m) { m_Device.SetStereoConstantBufferMatrix(slot, offset, m); }
void StereoImplGLES::UpdateStereoVector(int slot, uint32_t offset, const Vector4f& v) { m_Device.SetStereoConstantBufferVector(slot, offset, v); }

void StereoImplGLES::DrawBuffersStereo(const StereoDrawArgs& args, bool drawBothEyes)
{
    uint32_t maxVertexCount = 0;
    for (int r = 0; r < args.rangeCount; ++r)
        maxVertexCount = std::max(maxVertexCount, args.ranges[r].vertexCount);
    // Single-pass modes (instance doubling) are refused on this device, so every call draws one eye.
    m_Device.DrawStereoInstanced(args.indexBuffer, args.indexSize, args.streams, args.streamCount, args.ranges, args.rangeCount, args.declaration,
                                 maxVertexCount, false);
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
    LinkStereoConstantBuffers(left, right, target, size);
}

void GfxDeviceGLES::LinkStereoConstantBuffers(const char* left, const char* right, const char* target, uint32_t size)
{
    // Without the target buffer nothing is linked; a missing eye buffer links nothing either.
    if (left == nullptr || right == nullptr || target == nullptr || size == 0 || !GetCaps().hasUniformBuffers)
        return;
    // The three blocks are made (zeroed) when absent so that linking does not depend on the order
    // in which programs and eye buffers appear.
    ConstantBufferCache& cache = GetConstantBufferCache();
    const uint32_t ids[3] = {static_cast<uint32_t>(PropertyNameToID(left)), static_cast<uint32_t>(PropertyNameToID(right)),
                             static_cast<uint32_t>(PropertyNameToID(target))};
    for (uint32_t id : ids)
        cache.FindOrCreate(ConstantBufferCache::MakeKey(size, id), nullptr, 0);
    cache.LinkEyeVariants(ids[0], ids[1], ids[2], size);
}

const std::vector<uint8_t>* GfxDeviceGLES::GetConstantBufferBytes(const std::string& name) const
{
    const uint32_t index = FindConstantBufferByNameGLES(name);
    return index == ConstantBufferCache::kNotFound ? nullptr : &m_ConstantBufferCache->GetRecord(index).shadow;
}
