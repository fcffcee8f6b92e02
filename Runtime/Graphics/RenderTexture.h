#pragma once

// RenderTexture: a texture that cameras, effects and scripts render into. It keeps a descriptor
// of what it should be and creates its device surfaces from it lazily (validated against the
// device), refusing descriptor changes once they exist. The same unit keeps the registry from
// device surfaces back to their textures, the list of every render texture (released together
// when the device drops its resources), and the active-target operations every renderer uses to
// switch the device's targets.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>

struct GraphicsCaps;
class GfxDevice;
struct RenderBufferTextureEntry;

// The creation flags of a render texture (RenderTextureDescriptor::flags).
namespace RenderTextureCreationFlags
{
    enum : uint32_t
    {
        MipMap = 0x1,
        AutoGenerateMips = 0x2,
        SRGB = 0x4,
        NoAnisotropy = 0x8,
        EnableRandomWrite = 0x10,
        CreatedFromScript = 0x20,
        ForwardToDepthSurface = 0x40,
        AllowVerticalFlip = 0x80,
        NoResolvedColorSurface = 0x100,
        SampleMSAADepth = 0x200,
        DynamicallyScalable = 0x400,
        BindMS = 0x800,
        SampleableDepth = 0x1000,
    };
}

// Which buffers of a render texture need no memory behind them.
enum RenderTextureMemoryless : uint32_t
{
    kRTMemorylessColor = 1,
    kRTMemorylessDepth = 2,
    kRTMemorylessMSAA = 4,
};

// What a render texture should be: eleven 32-bit fields, also the layout of the script struct.
struct RenderTextureDescriptor
{
    int32_t width = 256;
    int32_t height = 256;
    int32_t antiAliasing = 1;
    int32_t volumeDepth = 1;
    int32_t colorFormat = 0;       // RenderTextureFormat 0..27
    int32_t depthBufferFormat = 2; // 0 none, 1 16-bit, 2 24-bit
    int32_t dimension = 2;         // 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array
    int32_t shadowSamplingMode = 2;
    int32_t vrUsage = 0;
    uint32_t flags = RenderTextureCreationFlags::AutoGenerateMips | RenderTextureCreationFlags::AllowVerticalFlip;
    uint32_t memoryless = 0;
};
static_assert(sizeof(RenderTextureDescriptor) == 44, "eleven 32-bit fields");

// The set of render targets a SetActive call hands to the device.
typedef RenderTargetSetup RenderSurfaceSetup;

class RenderTexture : public Texture
{
    ZOLVA_DECLARE_CLASS(RenderTexture, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    RenderTexture(MemLabelId label, ObjectCreationMode mode);
    ~RenderTexture() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    size_t GetRuntimeMemorySize() const override;

    void ApplySettings() override;
    int GetSamplingMode() const override { return m_Descriptor.shadowSamplingMode; }
    bool IsDepthRenderTexture() const override;
    bool IsMemoryless() const override;
    bool IsBoundAsMultisampled() const override { return (m_Descriptor.flags & RenderTextureCreationFlags::BindMS) != 0; }
    bool IsRandomWriteEnabled() const override { return (m_Descriptor.flags & RenderTextureCreationFlags::EnableRandomWrite) != 0; }
    int GetDataWidth() const override { return m_Descriptor.width; }
    int GetDataHeight() const override { return m_Descriptor.height; }
    int GetSliceCount() const override;
    int GetDimension() const override { return m_Descriptor.dimension; }
    int GetVRUsage() const override { return m_Descriptor.vrUsage; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageRef*, int, bool, int) const override { return false; }
    bool IsDepthBindableAsMultisampled() const { return m_DepthBindableAsMultisampled; }

    // Creation and release. Flag bit 0 of Create skips the descriptor validation.
    bool Create(uint32_t flags = 0);
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }
    static RenderTexture* CreateIfNeeded(RenderTexture* texture);
    static void SanitizeDescriptor(RenderTextureDescriptor& desc);
    // Checks desc against the device and caps (may adjust it in place); the first failed check
    // is logged with texture's instance id (0 without a texture).
    static bool ValidateDescriptor(RenderTextureDescriptor& desc, GfxDevice& device, const GraphicsCaps& caps, const RenderTexture* texture);
    void Release();
    void DestroySurfaces();
    static void ReleaseAll();

    // Descriptor. Every setter that would change a created texture logs its error instead.
    const RenderTextureDescriptor& GetDescriptor() const { return m_Descriptor; }
    void SetWidth(int width);
    void SetHeight(int height);
    void SetColorFormat(int format);
    int GetColorFormat() const { return m_Descriptor.colorFormat; }
    int GetResolvedColorFormat() const { return m_ResolvedColorFormat; }
    void SetDepthFormat(int format);
    int GetDepthFormat() const { return m_Descriptor.depthBufferFormat; }
    void SetMipMap(bool mipMap);
    void SetAutoGenerateMips(bool autoGenerate);
    void SetSRGBReadWrite(bool sRGB);
    void SetUseDynamicScale(bool scale);
    void SetAntiAliasing(int samples);
    void SetBindTextureMS(bool bindMS);
    void SetDimension(int dimension);
    void SetVolumeDepth(int depth);
    void SetShadowSamplingMode(int mode);
    void SetRenderTextureDescriptor(const RenderTextureDescriptor& desc);
    void SetRenderTextureDesc(const RenderTextureDescriptor& desc) { SetRenderTextureDescriptor(desc); }
    // Dynamic scaling on or off whether or not the texture exists (the pool decides it at creation).
    void SetDynamicScaling(bool on) { SetCreationFlag(RenderTextureCreationFlags::DynamicallyScalable, on); }
    void SetCreationFlag(uint32_t flag, bool on);
    void SetMemorylessMode(uint32_t memoryless);

    int GetScaledWidth() const;
    int GetScaledHeight() const;
    bool IsDynamicallyScaled() const;
    bool ShouldInvertProjection() const;
    bool GetSRGBReadWrite() const;
    void UpdateTexelSizeAndMipCount(bool mipMap);

    // Surfaces (null until created).
    RenderSurfaceBase* GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceBase* GetResolvedColorSurface() const { return m_ResolvedColorSurface; }
    RenderSurfaceBase* GetDepthSurface() const { return m_DepthSurface; }
    TextureID GetSecondaryTextureID() const { return m_SecondaryTexID; }
    int64_t GetStoredRuntimeMemorySize() const { return m_RuntimeMemorySize; }
    bool DepthHasOwnTexture() const { return m_DepthHasOwnTexture; }

    // Active render targets. SetActive with a null texture (or one that cannot be created)
    // selects the back buffer. Flag bit 0 keeps the viewport, bit 1 resolves a target that
    // stays bound, bits 2 and 3 mark colour and depth contents as not needed.
    static bool SetActive(RenderTexture* texture, int mipLevel = 0, int cubeFace = -1, int depthSlice = 0, uint32_t flags = 0);
    static bool SetActiveMRT(int colorCount, RenderSurfaceBase* const* colorSurfaces, RenderSurfaceBase* depthSurface, RenderTexture* rulesFrom,
                             int mipLevel, int cubeFace, int depthSlice, uint32_t flags);
    static RenderTexture* GetActive(int colorIndex = 0);
    void ResolveAntiAliasedSurface();
    static RenderTexture* FindBySurface(const RenderSurfaceBase* surface);

    void GenerateMips();
    void DiscardContents(bool color, bool depth);
    // Copies the rectangle of the current target into this texture (clamped to it).
    void GrabPixels(int x, int y, int width, int height);
    void CorrectVerticalTexelSize(bool upright);

    // The render textures alive, most recently awoken first (tests and the release of all).
    static int GetLiveRenderTextureCount();
    // The device's total of runtime memory of created render textures.
    static int64_t GetTotalRenderTextureMemory();

    // The temporary-texture pool's entry of a texture it made (null for every other texture);
    // set at creation and kept for the texture's life.
    RenderBufferTextureEntry* GetTempBufferEntry() const { return m_TempBufferEntry; }
    void SetTempBufferEntry(RenderBufferTextureEntry* entry) { m_TempBufferEntry = entry; }
    bool IsTemporary() const { return m_TempBufferEntry != nullptr; }

private:
    void LinkIntoGlobalList();
    void UnlinkFromGlobalList();
    bool RefuseIfCreated(const char* message) const;
    void DeriveResolvedColorFormat();

    RenderTextureDescriptor m_Descriptor;
    int m_ResolvedColorFormat = 0;
    TextureID m_SecondaryTexID = 0;
    RenderSurfaceBase* m_ColorSurface = nullptr;
    RenderSurfaceBase* m_ResolvedColorSurface = nullptr;
    RenderSurfaceBase* m_DepthSurface = nullptr;
    int64_t m_RuntimeMemorySize = 0;
    RenderTexture* m_ListNext = nullptr;
    RenderTexture* m_ListPrevious = nullptr;
    bool m_Linked = false;
    bool m_DepthHasOwnTexture = false;
    bool m_DepthBindableAsMultisampled = false;
    RenderBufferTextureEntry* m_TempBufferEntry = nullptr;
};

// Surfaces as render targets: each surface's pending load and store actions go into the setup
// and are cleared on the surface.
void SetRenderTargetsForSurfaces(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colorSurfaces, RenderSurfaceBase* depthSurface,
                                 int mipLevel, int cubeFace, int depthSlice, uint32_t flags);
// Copies a rectangle of the current target into the colour surface (no clamping).
void GrabIntoRenderSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height);
// Clamps a rectangle to the texture: a negative origin shortens the side, the sides are limited
// to the texture's size.
void ClampRectToRenderTexture(const RenderTexture& texture, int& x, int& y, int& width, int& height);
int64_t ComputeRenderTextureMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat, int dimension, bool mipMap);
RenderSurfaceBase* GetResolveSurface(RenderSurfaceBase* surface);
// Pixel rectangle of a float one: the origin rounded to nearest (floor of value + 0.5), the size
// from the rounded far edges, so neighbouring rectangles share their edges.
RectInt RectfToRectInt(const Rectf& rect);
