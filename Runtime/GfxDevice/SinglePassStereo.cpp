/*
 * Keeps per-eye matrices, viewports and scissors and pushes them to a back end that draws the
 * eyes. Two byte blocks mirror the back end's constant buffers: block 0 serves eye 2 (stereo off),
 * block 1 serves eyes 0 and 1. A value is written to its block and then uploaded from there, so a
 * buffer can be refilled from the block later, which AfterDrawCall relies on. Initialize comes
 * before mode changes and draws, since these read the device pointer. BeforeDrawCall and
 * AfterDrawCall go around DrawBuffers as a pair.
 */
#include "Runtime/GfxDevice/SinglePassStereo.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

namespace
{
    // Byte offsets into a block. Each matrix entry holds two 64-byte matrices, eye e at offset +
    // 64 * e, so the right eye's view is at 128 + 64 = 192. The last two entries hold two 16-byte
    // vectors each, which ends the block at 1056 + 32 = 1088, kStereoGlobalsSize.
    const uint32_t kProjectionOffset = 0;
    const uint32_t kViewOffset = 128;
    const uint32_t kInverseViewOffset = 256;
    const uint32_t kViewProjectionOffset = 384;
    const uint32_t kKind16Offset = 512;
    const uint32_t kKind17Offset = 640;
    const uint32_t kKind4Offset = 768;
    const uint32_t kKind5Offset = 896;
    const uint32_t kCameraPositionOffset = 1024;
    const uint32_t kScaleOffsetOffset = 1056;

    const char* const kGlobalsNames[2] = {"ZolvaStereoGlobals", "ZolvaStereoGlobals_LeftRight"};

    Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        Matrix4x4f r;
        MultiplyMatrices4x4(a, b, r);
        return r;
    }

    // A matrix that cannot be inverted gives zeros, so the block still receives defined values.
    Matrix4x4f AffineInverse(const Matrix4x4f& m)
    {
        Matrix4x4f r;
        if (!InvertMatrix4x4General3D(m, r))
            r.SetZero();
        return r;
    }

    Matrix4x4f Zero()
    {
        Matrix4x4f m;
        m.SetZero();
        return m;
    }
}

// The constructor points m_Impl here and Initialize ignores a null back end, so calls through
// m_Impl need no null check.
DefaultGfxDeviceImpl& DefaultGfxDeviceImpl::Instance()
{
    static DefaultGfxDeviceImpl instance;
    return instance;
}

SinglePassStereoSupport::SinglePassStereoSupport() : m_Impl(&DefaultGfxDeviceImpl::Instance())
{
    // The blocks start as zeros but the matrix members as identity: before anything is stored
    // GetStereoMatrix answers identity, while a block entry stays zero until it is written.
    memset(m_Blocks, 0, sizeof(m_Blocks));
    memset(m_SavedBlock, 0, sizeof(m_SavedBlock));
    memset(m_Viewports, 0, sizeof(m_Viewports));
    memset(m_Scissors, 0, sizeof(m_Scissors));
    for (int e = 0; e < 2; ++e)
    {
        m_DeviceProjection[e].SetIdentity();
        m_View[e].SetIdentity();
        m_ViewProjection[e].SetIdentity();
        m_Kind16[e].SetIdentity();
        m_Kind17[e].SetIdentity();
        m_Kind4[e].SetIdentity();
        m_Kind5[e].SetIdentity();
        m_Unconverted[e].SetIdentity();
    }
}

Matrix4x4f SinglePassStereoSupport::ReadBlockMatrix(int block, uint32_t offset) const
{
    Matrix4x4f m;
    memcpy(m.m_Data, m_Blocks[block] + offset, 64);
    return m;
}

void SinglePassStereoSupport::WriteBlockMatrix(int block, uint32_t offset, const Matrix4x4f& m)
{
    memcpy(m_Blocks[block] + offset, m.m_Data, 64);
}

void SinglePassStereoSupport::UploadBlockMatrix(int block, uint32_t offset)
{
    m_Impl->UpdateStereoMatrix(block, offset, ReadBlockMatrix(block, offset));
}

void SinglePassStereoSupport::Initialize(ISinglePassStereoImpl* impl, GfxDevice* device)
{
    if (impl != nullptr)
        m_Impl = impl;
    m_Device = device;
    for (int b = 0; b < 2; ++b)
    {
        for (int e = 0; e < 2; ++e)
        {
            // Block 0 gets (1, 1, 0, 0) in both slots, the full width. Block 1 gets (0.5, 1, 0, 0)
            // for the left eye and (0.5, 1, 0.5, 0) for the right; applied as scale, then offset,
            // x in 0..1 lands in 0..0.5 or 0.5..1.
            const float so[4] = {b == 0 ? 1.0f : 0.5f, 1.0f, b == 0 ? 0.0f : 0.5f * e, 0.0f};
            memcpy(m_Blocks[b] + kScaleOffsetOffset + 16 * e, so, 16);
        }
        m_Impl->CreateStereoConstantBuffer(b, kGlobalsNames[b], kStereoGlobalsSize, m_Blocks[b]);
    }
    device->BindStereoConstantBuffers("ZolvaStereoGlobals_LeftRight", "ZolvaStereoGlobals_LeftRight", "ZolvaStereoGlobals", kStereoGlobalsSize);
    // Instanced indices put both eyes in one 32-byte buffer, four zeros and then four ones, so
    // left and right bind the same buffer. Otherwise each eye has its own 16-byte buffer with the
    // index in the first component.
    if (m_Impl->instancedEyeIndices)
    {
        const float zeros[8] = {};
        const float leftRight[8] = {0, 0, 0, 0, 1, 1, 1, 1};
        device->UpdateConstantBuffer("ZolvaStereoEyeIndices", GfxBytes(zeros, 32));
        device->UpdateConstantBuffer("ZolvaStereoEyeIndices_LeftRight", GfxBytes(leftRight, 32));
        device->BindStereoConstantBuffers("ZolvaStereoEyeIndices_LeftRight", "ZolvaStereoEyeIndices_LeftRight", "ZolvaStereoEyeIndices", 32);
    }
    else
    {
        const uint32_t none[4] = {0, 0, 0, 0}, left[4] = {0, 0, 0, 0}, right[4] = {1, 0, 0, 0};
        device->UpdateConstantBuffer("ZolvaStereoEyeIndex", GfxBytes(none, 16));
        device->UpdateConstantBuffer("ZolvaEyeIndex_Left", GfxBytes(left, 16));
        device->UpdateConstantBuffer("ZolvaEyeIndex_Right", GfxBytes(right, 16));
        device->BindStereoConstantBuffers("ZolvaEyeIndex_Left", "ZolvaEyeIndex_Right", "ZolvaStereoEyeIndex", 16);
    }
    device->SetSinglePassStereo(0);
    m_ActiveEye = 2;
    device->SetStereoActiveEye(3);
    m_MatricesSaved = false;
}

void SinglePassStereoSupport::SetSinglePassStereo(int mode)
{
    switch (mode)
    {
    case 0:
        // Reads the mode being left, so StoreSinglePassStereoMode has to stay at the end. After
        // mode 1 the back end may still have one eye's viewport, hence the device's own is set
        // again.
        if (m_Device->GetSinglePassStereo() == 1)
            m_Impl->SetViewport(m_Device->GetViewport());
        m_ActiveEye = 2;
        break;
    case 1:
        m_Impl->SetViewport(m_Viewports[0]);
        m_ActiveEye = 0;
        break;
    default:
        m_ActiveEye = 0;
        break;
    }
    m_Device->StoreSinglePassStereoMode(mode);
}

// The rectangle is stored in every case. It goes to the back end at once only in mode 1 and for
// the eye being drawn; SwitchEye applies the other eye's later.
void SinglePassStereoSupport::SetStereoViewport(int eye, const RectInt& rect, bool storeOnly)
{
    m_Viewports[eye & 1] = rect;
    if (!storeOnly && m_Device != nullptr && m_Device->GetSinglePassStereo() == 1 && eye == m_ActiveEye)
        m_Impl->SetViewport(rect);
}

void SinglePassStereoSupport::SetStereoScissorRects(const RectInt rects[2])
{
    m_Impl->EnableScissor();
    m_Scissors[0] = rects[0];
    m_Scissors[1] = rects[1];
    // Stereo off (eye 2): the left rectangle.
    m_Impl->SetScissorRect(m_Scissors[m_ActiveEye == 1 ? 1 : 0]);
}

void SinglePassStereoSupport::StoreStereoMatrix(int eye, int kind, const Matrix4x4f& m)
{
    const int e = eye == 2 ? 0 : (eye & 1);
    switch (kind)
    {
    case kStereoMatrixProjection:
    {
        m_Unconverted[e] = m;
        // GetStereoMatrix hands back the unconverted matrix, while the converted one feeds the
        // view-projection. The clip-depth convention is the real device's when there is one, but
        // the invert flag is m_Device's.
        m_DeviceProjection[e] = m;
        const GfxDevice* real = GetRealGfxDeviceUnchecked() != nullptr ? GetRealGfxDeviceUnchecked() : m_Device;
        real->CalculateDeviceProjectionMatrix(m_DeviceProjection[e], real->UsesClipDepthMinusOneToOne(), m_Device->GetInvertProjectionMatrix());
        break;
    }
    case kStereoMatrixView:
        m_View[e] = m;
        // Storing a view recomputes the product and storing a projection does not, so the
        // projection goes first when both change.
        UpdateStereoViewProjection(eye, false);
        break;
    case kStereoMatrixWorldToCamera: m_Kind4[e] = m; break;
    case kStereoMatrixCameraToWorld: m_Kind5[e] = m; break;
    case kStereoMatrixUnconvertedProjection: m_Kind16[e] = m; break;
    case kStereoMatrixInverseProjection: m_Kind17[e] = m; break;
    default:
        ErrorString("Trying to set an unsupported stereo matrix.");
        break;
    }
    if (eye == 2 && m_MirrorMonoMatrices)
    {
        m_View[0] = m;
        UpdateStereoViewProjection(0, false);
        m_View[1] = m;
        UpdateStereoViewProjection(1, false);
    }
}

// Writes the constant-buffer blocks and leaves the matrices GetStereoMatrix returns alone, apart
// from the view-projection. Eye 2 goes to block 0, slot 0; eyes 0 and 1 go to their slots in block
// 1.
void SinglePassStereoSupport::UploadStereoMatrix(int eye, int kind, const Matrix4x4f& m)
{
    const int b = eye == 2 ? 0 : 1;
    const int e = eye == 2 ? 0 : (eye & 1);
    switch (kind)
    {
    case kStereoMatrixProjection:
    {
        Matrix4x4f converted = m;
        m_Device->CalculateDeviceProjectionMatrix(converted, m_Device->UsesClipDepthMinusOneToOne(), m_Device->GetInvertProjectionMatrix());
        WriteBlockMatrix(b, kProjectionOffset + 64 * e, converted);
        UploadBlockMatrix(b, kProjectionOffset + 64 * e);
        break;
    }
    case kStereoMatrixView:
        WriteBlockMatrix(b, kViewOffset + 64 * e, m);
        WriteBlockMatrix(b, kInverseViewOffset + 64 * e, AffineInverse(m));
        UploadBlockMatrix(b, kViewOffset + 64 * e);
        UploadBlockMatrix(b, kInverseViewOffset + 64 * e);
        UploadBlockMatrix(b, kViewProjectionOffset + 64 * e);
        // Multiplies the matrices found in the block, so it has to follow the write of the new
        // view.
        UpdateStereoViewProjection(eye, false);
        break;
    case kStereoMatrixWorldToCamera:
        WriteBlockMatrix(b, kKind4Offset + 64 * e, m);
        UploadBlockMatrix(b, kKind4Offset + 64 * e);
        break;
    case kStereoMatrixUnconvertedProjection:
        WriteBlockMatrix(b, kKind16Offset + 64 * e, m);
        UploadBlockMatrix(b, kKind16Offset + 64 * e);
        break;
    case kStereoMatrixInverseProjection:
        WriteBlockMatrix(b, kKind17Offset + 64 * e, m);
        UploadBlockMatrix(b, kKind17Offset + 64 * e);
        break;
    case kStereoMatrixCameraToWorld:
    {
        WriteBlockMatrix(b, kKind5Offset + 64 * e, m);
        // Elements 12 to 14 are the translation column, which in a camera-to-world matrix is the
        // camera's position. For eye 1 the matrix goes to 896 + 64 = 960 and the position to 1024
        // + 16 = 1040.
        const Vector4f position(m.m_Data[12], m.m_Data[13], m.m_Data[14], 1.0f);
        memcpy(m_Blocks[b] + kCameraPositionOffset + 16 * e, &position, 16);
        UploadBlockMatrix(b, kKind5Offset + 64 * e);
        m_Impl->UpdateStereoVector(b, kCameraPositionOffset + 16 * e, position);
        break;
    }
    default:
        ErrorString("Invalid param to SetStereoMatrix()");
        break;
    }
}

// An unsupported kind logs an error, returns false and leaves out untouched.
bool SinglePassStereoSupport::GetStereoMatrix(int eye, int kind, Matrix4x4f* out) const
{
    const int e = eye == 2 ? 0 : (eye & 1);
    switch (kind)
    {
    case kStereoMatrixProjection: *out = m_Unconverted[e]; return true;
    case kStereoMatrixView: *out = m_View[e]; return true;
    case kStereoMatrixViewProjection: *out = m_ViewProjection[e]; return true;
    case kStereoMatrixWorldToCamera: *out = m_Kind4[e]; return true;
    case kStereoMatrixCameraToWorld: *out = m_Kind5[e]; return true;
    case kStereoMatrixUnconvertedProjection: *out = m_Kind16[e]; return true;
    case kStereoMatrixInverseProjection: *out = m_Kind17[e]; return true;
    default:
        ErrorString("Trying to get an unsupported stereo matrix.");
        return false;
    }
}

// Makes two products: the stored one from the StoreStereoMatrix matrices, which is returned, and
// the block's from the projection and view already in the block. computeOnly stops after the
// first, so nothing is uploaded.
Matrix4x4f SinglePassStereoSupport::UpdateStereoViewProjection(int eye, bool computeOnly)
{
    const int e = eye == 2 ? 0 : (eye & 1);
    m_ViewProjection[e] = Multiply(m_DeviceProjection[e], m_View[e]);
    if (computeOnly)
        return m_ViewProjection[e];
    const int b = eye == 2 ? 0 : 1;
    WriteBlockMatrix(b, kViewProjectionOffset + 64 * e,
                     Multiply(ReadBlockMatrix(b, kProjectionOffset + 64 * e), ReadBlockMatrix(b, kViewOffset + 64 * e)));
    UploadBlockMatrix(b, kViewProjectionOffset + 64 * e);
    return m_ViewProjection[e];
}

// Saves block 1 alone and holds one copy, so a second save replaces the first.
void SinglePassStereoSupport::SaveStereoMatrices()
{
    memcpy(m_SavedBlock, m_Blocks[1], kStereoGlobalsSize);
    m_MatricesSaved = true;
}

// Expects an earlier SaveStereoMatrices, as the saved copy starts out as zeros.
void SinglePassStereoSupport::RestoreStereoMatrices()
{
    memcpy(m_Blocks[1], m_SavedBlock, kStereoGlobalsSize);
    m_Impl->UpdateStereoConstantBuffer(1, m_SavedBlock);
    m_MatricesSaved = false;
}

void SinglePassStereoSupport::PushMonoProjection()
{
    // The device's projection is already converted, so it is copied as it is.
    WriteBlockMatrix(0, kProjectionOffset, m_Device->GetDeviceProjectionMatrix());
    UploadBlockMatrix(0, kProjectionOffset);
}

void SinglePassStereoSupport::PushMonoView()
{
    const BuiltinShaderParamValues& v = m_Device->GetBuiltinParamValues();
    WriteBlockMatrix(0, kViewOffset, v.matrices[kShaderMatView]);
    WriteBlockMatrix(0, kInverseViewOffset, v.matrices[kShaderMatInvView]);
    WriteBlockMatrix(0, kViewProjectionOffset, v.matrices[kShaderMatViewProj]);
    UploadBlockMatrix(0, kViewOffset);
    UploadBlockMatrix(0, kInverseViewOffset);
    UploadBlockMatrix(0, kViewProjectionOffset);
}

void SinglePassStereoSupport::PushMonoViewProjection()
{
    WriteBlockMatrix(0, kViewProjectionOffset, m_Device->GetBuiltinParamValues().matrices[kShaderMatViewProj]);
    UploadBlockMatrix(0, kViewProjectionOffset);
}

void SinglePassStereoSupport::PushMonoProjectionAndViewProjection()
{
    PushMonoProjection();
    PushMonoViewProjection();
}

void SinglePassStereoSupport::BeforeDrawCall()
{
    const int mask = m_Device->GetStereoActiveEye();
    const int mode = m_Device->GetSinglePassStereo();
    if (mask != 3 && (mode == 2 || mode == 3))
    {
        m_DrawBothEyes = mask != 1;
        // The slot of the eye not drawn: mask 1 (left) gives 64, the right eye's matrices, and
        // mask 2 gives 0, the left eye's. The zeros go to the back end only; the block keeps the
        // real matrices for AfterDrawCall to upload again.
        const uint32_t hidden = 64 * (uint32_t)(mask & 1);
        m_Impl->UpdateStereoMatrix(1, kProjectionOffset + hidden, Zero());
        m_Impl->UpdateStereoMatrix(1, kViewProjectionOffset + hidden, Zero());
        if (mask == 2)
        {
            m_Impl->SetViewport(m_Viewports[1]);
            if (m_Device->IsScissorEnabled())
                m_Impl->SetScissorRect(m_Scissors[1]);
        }
    }
    m_Impl->SetActiveEye(m_ActiveEye, false);
}

void SinglePassStereoSupport::AfterDrawCall()
{
    const int mask = m_Device->GetStereoActiveEye();
    const int mode = m_Device->GetSinglePassStereo();
    if (mask != 3 && (mode == 2 || mode == 3))
    {
        m_DrawBothEyes = true;
        const uint32_t hidden = 64 * (uint32_t)(mask & 1);
        UploadBlockMatrix(1, kProjectionOffset + hidden);
        UploadBlockMatrix(1, kViewProjectionOffset + hidden);
        if (mask == 2)
        {
            m_Impl->SetViewport(m_Viewports[0]);
            if (m_Device->IsScissorEnabled())
                m_Impl->SetScissorRect(m_Scissors[0]);
        }
    }
}

void SinglePassStereoSupport::DrawBuffers(const StereoDrawArgs& args)
{
    const int mode = m_Device->GetSinglePassStereo();
    const int mask = m_Device->GetStereoActiveEye();
    switch (mode)
    {
    case 0:
    case 3:
        m_Impl->DrawBuffersStereo(args, false);
        break;
    case 2:
        m_Impl->DrawBuffersStereo(args, m_DrawBothEyes);
        break;
    case 1:
    {
        // No rendering-extension plug-in answers the stereo draw query here: draw per eye.
        const int activeBit = m_ActiveEye == 1 ? 2 : 1;
        // Draws the current eye first and switches at most once. With mask 3 and eye 0 the order
        // is left, right, and eye 1 stays current, so the next draw goes right, left.
        if (mask & activeBit)
            m_Impl->DrawBuffersStereo(args, false);
        if (mask & (3 - activeBit))
        {
            SwitchEye();
            m_Impl->DrawBuffersStereo(args, false);
        }
        break;
    }
    default:
        break;
    }
}

void SinglePassStereoSupport::SwitchEye()
{
    // Swaps 0 and 1, so it expects stereo to be on; mode 1 starts with eye 0.
    m_ActiveEye = 1 - m_ActiveEye;
    m_Impl->SetViewport(m_Viewports[m_ActiveEye]);
    if (m_Device->IsScissorEnabled())
        m_Impl->SetScissorRect(m_Scissors[m_ActiveEye]);
    m_Impl->SetActiveEye(m_ActiveEye, true);
}
