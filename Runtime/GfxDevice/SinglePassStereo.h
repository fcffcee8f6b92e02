#pragma once

// Stereo rendering of both eyes: multi-pass (mode 1, every draw issued per eye with the
// viewport, scissor and eye index switched) and single-pass (modes 2 and 3, the back end draws
// both eyes from per-eye matrices in a constant buffer). The support record keeps the per-eye
// matrices, viewports and scissors and the contents of the stereo constant buffers, and drives
// the back end through ISinglePassStereoImpl.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class GfxDevice;
class VertexDeclaration;
struct VertexStreamSource;

enum StereoMatrixKind
{
    kStereoMatrixProjection = 0,
    kStereoMatrixView = 1,
    kStereoMatrixViewProjection = 3,
    kStereoMatrixWorldToCamera = 4,
    kStereoMatrixCameraToWorld = 5,
    kStereoMatrixUnconvertedProjection = 16,
    kStereoMatrixInverseProjection = 17,
};

enum { kStereoGlobalsSize = 1088 };

// The arguments of a DrawBuffers call, passed through to the back end's stereo draw.
struct StereoDrawArgs
{
    GfxBuffer* indexBuffer;
    int indexSize;
    const VertexStreamSource* streams;
    int streamCount;
    const DrawBuffersRange* ranges;
    int rangeCount;
    VertexDeclaration* declaration;
};

class ISinglePassStereoImpl
{
public:
    virtual ~ISinglePassStereoImpl() {}
    virtual void SetViewport(const RectInt& rect) = 0;
    virtual void EnableScissor() = 0;
    virtual void SetScissorRect(const RectInt& rect) = 0;
    virtual void SetActiveEye(int eye, bool eyeIndexOnly) = 0;
    virtual void CreateStereoConstantBuffer(int slot, const char* name, uint32_t size, const void* data) = 0;
    virtual void UpdateStereoConstantBuffer(int slot, const void* data) = 0;
    virtual void UpdateStereoMatrix(int slot, uint32_t offset, const Matrix4x4f& m) = 0;
    virtual void UpdateStereoVector(int slot, uint32_t offset, const Vector4f& v) = 0;
    virtual void DrawBuffersStereo(const StereoDrawArgs& args, bool drawBothEyes) = 0;

    bool instancedEyeIndices = false;
};

// Does nothing; the implementation of a device until its back end installs its own.
class DefaultGfxDeviceImpl : public ISinglePassStereoImpl
{
public:
    void SetViewport(const RectInt&) override {}
    void EnableScissor() override {}
    void SetScissorRect(const RectInt&) override {}
    void SetActiveEye(int, bool) override {}
    void CreateStereoConstantBuffer(int, const char*, uint32_t, const void*) override {}
    void UpdateStereoConstantBuffer(int, const void*) override {}
    void UpdateStereoMatrix(int, uint32_t, const Matrix4x4f&) override {}
    void UpdateStereoVector(int, uint32_t, const Vector4f&) override {}
    void DrawBuffersStereo(const StereoDrawArgs&, bool) override {}
    static DefaultGfxDeviceImpl& Instance();
};

class SinglePassStereoSupport
{
public:
    SinglePassStereoSupport();

    void Initialize(ISinglePassStereoImpl* impl, GfxDevice* device);
    // Binds the owner without creating buffers (stereo off until Initialize).
    void BindDevice(GfxDevice* device) { m_Device = device; }
    void SetSinglePassStereo(int mode);
    void SetMirrorMonoMatrices(bool mirror) { m_MirrorMonoMatrices = mirror; }
    bool GetMirrorMonoMatrices() const { return m_MirrorMonoMatrices; }
    int GetActiveEye() const { return m_ActiveEye; }
    void SetStereoViewport(int eye, const RectInt& rect, bool storeOnly);
    const RectInt& GetStereoViewport(int eye) const { return m_Viewports[eye & 1]; }
    void SetStereoScissorRects(const RectInt rects[2]);
    const RectInt& GetStereoScissorRect(int eye) const { return m_Scissors[eye & 1]; }
    void StoreStereoMatrix(int eye, int kind, const Matrix4x4f& m);
    void UploadStereoMatrix(int eye, int kind, const Matrix4x4f& m);
    bool GetStereoMatrix(int eye, int kind, Matrix4x4f* out) const;
    Matrix4x4f UpdateStereoViewProjection(int eye, bool computeOnly);
    uint8_t* GetStereoBlock(int eye) { return m_Blocks[eye == 2 ? 0 : 1]; }
    void SaveStereoMatrices();
    void RestoreStereoMatrices();
    void PushMonoProjection();
    void PushMonoView();
    void PushMonoViewProjection();
    void PushMonoProjectionAndViewProjection();
    void BeforeDrawCall();
    void AfterDrawCall();
    void DrawBuffers(const StereoDrawArgs& args);
    void SwitchEye();
    bool GetDrawBothEyes() const { return m_DrawBothEyes; }

private:
    Matrix4x4f ReadBlockMatrix(int block, uint32_t offset) const;
    void WriteBlockMatrix(int block, uint32_t offset, const Matrix4x4f& m);
    void UploadBlockMatrix(int block, uint32_t offset);

    uint8_t m_Blocks[2][kStereoGlobalsSize];
    uint8_t m_SavedBlock[kStereoGlobalsSize];
    RectInt m_Viewports[2];
    RectInt m_Scissors[2];
    Matrix4x4f m_DeviceProjection[2], m_View[2], m_ViewProjection[2], m_Kind16[2], m_Kind17[2], m_Kind4[2], m_Kind5[2], m_Unconverted[2];
    int m_ActiveEye = 2;
    ISinglePassStereoImpl* m_Impl;
    GfxDevice* m_Device = nullptr;
    bool m_MirrorMonoMatrices = false;
    bool m_MatricesSaved = false;
    bool m_DrawBothEyes = true;
};
