#include "Runtime/Graphics/RenderTexture.h"

#include "Runtime/Camera/Camera.h"

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/RenderSurfaceScaleManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

ZOLVA_IMPLEMENT_CLASS(RenderTexture, 84, kClassNoFlags)

namespace
{
// Most recently awoken first.
RenderTexture* g_RenderTextureListHead = nullptr;
int g_RenderTextureListCount = 0;
int64_t g_RenderTextureMemoryTotal = 0;

// Device surface -> owning texture (colour and depth surfaces; resolved surfaces are not kept).
std::unordered_map<const RenderSurfaceBase*, RenderTexture*>& SurfaceRegistry()
{
    static std::unordered_map<const RenderSurfaceBase*, RenderTexture*> registry;
    return registry;
}

bool IsPow2Side(int v) { return v > 0 && std::has_single_bit(static_cast<unsigned>(v)); }

// Bytes per pixel by render-texture format 0..27.
const int kRenderTextureBytesPerPixel[28] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4, 4, 4, 8, 2, 8, 4};

bool IsNativeDepthFormat(int colorFormat, const GraphicsCaps& caps)
{
    return (colorFormat == 1 && caps.hasDepthTexture) || (colorFormat == 3 && caps.hasNativeShadowCompare);
}

int ResolveDefaultFormat(int format)
{
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    if (format == 7)
        return device != nullptr ? device->GetDefaultRTFormat() : 0;
    if (format == 9)
        return device != nullptr ? device->GetDefaultHDRRTFormat() : 2;
    return format;
}

GraphicsFormat LinearGraphicsFormat(int renderTextureFormat)
{
    return GetGraphicsFormatForRenderTextureFormat(static_cast<RenderTextureFormat>(renderTextureFormat), false);
}
}

// ---- construction and lifecycle ----

RenderTexture::RenderTexture(MemLabelId label, ObjectCreationMode mode) : Super(label, mode)
{
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = 1;
    m_SecondaryTexID = CreateTextureID();
}

RenderTexture::~RenderTexture()
{
    if (m_SecondaryTexID != 0)
        FreeTextureID(m_SecondaryTexID);
}

void RenderTexture::MainThreadCleanup()
{
    if (m_TempBufferEntry != nullptr)
        RenderBufferManagerForgetTexture(*this);
    // Cameras drawing into this texture fall back to the screen.
    Camera::OnTargetTextureReleased(this);
    Release();
    UnlinkFromGlobalList();
    if (m_SecondaryTexID != 0)
        UnregisterTextureID(m_SecondaryTexID);
    Super::MainThreadCleanup();
}

void RenderTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SanitizeDescriptor(m_Descriptor);
    DeriveResolvedColorFormat();
    if (IsDepthRenderTextureFormat(static_cast<RenderTextureFormat>(m_Descriptor.colorFormat)))
        m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = 1;
    UnlinkFromGlobalList();
    LinkIntoGlobalList();
    UpdateTexelSizeAndMipCount((m_Descriptor.flags & RenderTextureCreationFlags::MipMap) != 0);
}

void RenderTexture::LinkIntoGlobalList()
{
    m_ListPrevious = nullptr;
    m_ListNext = g_RenderTextureListHead;
    if (g_RenderTextureListHead != nullptr)
        g_RenderTextureListHead->m_ListPrevious = this;
    g_RenderTextureListHead = this;
    m_Linked = true;
    ++g_RenderTextureListCount;
}

void RenderTexture::UnlinkFromGlobalList()
{
    if (!m_Linked)
        return;
    if (m_ListPrevious != nullptr)
        m_ListPrevious->m_ListNext = m_ListNext;
    else
        g_RenderTextureListHead = m_ListNext;
    if (m_ListNext != nullptr)
        m_ListNext->m_ListPrevious = m_ListPrevious;
    m_ListNext = m_ListPrevious = nullptr;
    m_Linked = false;
    --g_RenderTextureListCount;
}

int RenderTexture::GetLiveRenderTextureCount() { return g_RenderTextureListCount; }
int64_t RenderTexture::GetTotalRenderTextureMemory() { return g_RenderTextureMemoryTotal; }

void RenderTexture::DeriveResolvedColorFormat() { m_ResolvedColorFormat = ResolveDefaultFormat(m_Descriptor.colorFormat); }

// ---- serialized form ----

// The five flags the record carries one byte each; the other flag bits are not stored.
template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Descriptor.width, "m_Width");
    transfer.Transfer(m_Descriptor.height, "m_Height");
    transfer.Transfer(m_Descriptor.antiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_Descriptor.depthBufferFormat, "m_DepthFormat");
    transfer.Transfer(m_Descriptor.colorFormat, "m_ColorFormat");
    static const struct
    {
        uint32_t bit;
        const char* name;
    } kFlags[] = {{RenderTextureCreationFlags::MipMap, "m_MipMap"},
                  {RenderTextureCreationFlags::AutoGenerateMips, "m_GenerateMips"},
                  {RenderTextureCreationFlags::SRGB, "m_SRGB"},
                  {RenderTextureCreationFlags::DynamicallyScalable, "m_UseDynamicScale"},
                  {RenderTextureCreationFlags::BindMS, "m_BindMS"}};
    for (const auto& flag : kFlags)
    {
        bool on = (m_Descriptor.flags & flag.bit) != 0;
        transfer.Transfer(on, flag.name);
        m_Descriptor.flags = on ? (m_Descriptor.flags | flag.bit) : (m_Descriptor.flags & ~flag.bit);
    }
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_Descriptor.dimension, "m_Dimension");
    transfer.Transfer(m_Descriptor.volumeDepth, "m_VolumeDepth");
}

IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)
INSTANTIATE_TEMPLATE_TRANSFER(RenderTexture)

// ---- virtual queries ----

size_t RenderTexture::GetRuntimeMemorySize() const
{
    const RenderTextureDescriptor& d = m_Descriptor;
    const int64_t size = ComputeRenderTextureMemorySize(d.width, d.height, d.volumeDepth, d.colorFormat, d.depthBufferFormat, d.dimension,
                                                        (d.flags & RenderTextureCreationFlags::MipMap) != 0);
    return static_cast<size_t>(size * std::max(1, d.antiAliasing));
}

bool RenderTexture::IsDepthRenderTexture() const { return IsDepthRenderTextureFormat(static_cast<RenderTextureFormat>(m_Descriptor.colorFormat)); }

bool RenderTexture::IsMemoryless() const
{
    return (m_Descriptor.memoryless & (IsDepthRenderTexture() ? kRTMemorylessDepth : kRTMemorylessColor)) != 0;
}

int RenderTexture::GetSliceCount() const
{
    switch (m_Descriptor.dimension)
    {
        case 3:
        case 5:
        case 6:
            return m_Descriptor.volumeDepth;
        case 4:
            return 6;
        default:
            return 1;
    }
}

void RenderTexture::ApplySettings()
{
    if (IsDepthRenderTexture() || m_DepthHasOwnTexture || (m_Descriptor.flags & RenderTextureCreationFlags::NoAnisotropy))
        m_TextureSettings.m_Aniso = 0;
    m_TextureSettings.ClearRenderFilteringIfUnsupported(static_cast<RenderTextureFormat>(m_ResolvedColorFormat));
    if (!IsCreated())
        return;
    const bool npot = !IsPow2Side(m_Descriptor.width) || !IsPow2Side(m_Descriptor.height);
    const int colorSpace = GetActiveColorSpace() == 1 ? GetStoredColorSpace() : 0;
    m_TextureSettings.ApplyToCurrentDevice(m_TexID, m_Descriptor.dimension, HasMipMap(), colorSpace, m_Descriptor.shadowSamplingMode, npot);
    if (m_DepthHasOwnTexture)
        m_TextureSettings.ApplyToCurrentDevice(m_SecondaryTexID, m_Descriptor.dimension, HasMipMap(), colorSpace, m_Descriptor.shadowSamplingMode, npot);
}

void RenderTexture::UpdateTexelSizeAndMipCount(bool mipMap)
{
    m_MipCount = 1;
    if (m_Descriptor.width == 0 || m_Descriptor.height == 0)
        return;
    SetTexelSize(1.0f / m_Descriptor.width, 1.0f / m_Descriptor.height);
    if (mipMap)
        m_MipCount = CalculateMipMapCount3D(m_Descriptor.width, m_Descriptor.height, 1);
}

// ---- descriptor ----

void RenderTexture::SanitizeDescriptor(RenderTextureDescriptor& d)
{
    d.width = std::max(1, d.width);
    d.height = std::max(1, d.height);
    d.volumeDepth = std::max(1, d.volumeDepth);
    d.antiAliasing = std::clamp(d.antiAliasing, 1, 32);
    if (IsDepthRenderTextureFormat(static_cast<RenderTextureFormat>(d.colorFormat)))
        d.flags &= ~RenderTextureCreationFlags::MipMap;
    if (d.dimension == 4)
        d.height = d.width;
}

bool RenderTexture::RefuseIfCreated(const char* message) const
{
    if (!IsCreated())
        return false;
    ErrorStringInstance(message, GetInstanceID());
    return true;
}

void RenderTexture::SetWidth(int width)
{
    if (RefuseIfCreated("Setting width of already created render texture is not supported!"))
        return;
    m_Descriptor.width = width;
    UpdateTexelSizeAndMipCount((m_Descriptor.flags & RenderTextureCreationFlags::MipMap) != 0);
}

void RenderTexture::SetHeight(int height)
{
    if (RefuseIfCreated("Setting height of already created render texture is not supported!"))
        return;
    m_Descriptor.height = height;
    UpdateTexelSizeAndMipCount((m_Descriptor.flags & RenderTextureCreationFlags::MipMap) != 0);
}

void RenderTexture::SetColorFormat(int format)
{
    if (format < 0 || format > 27)
    {
        ErrorStringInstance("Invalid RenderTextureFormat!", GetInstanceID());
        return;
    }
    if (RefuseIfCreated("Setting color format of already created render texture is not supported!"))
        return;
    m_Descriptor.colorFormat = format;
    DeriveResolvedColorFormat();
    if (IsDepthRenderTexture() || (m_Descriptor.flags & RenderTextureCreationFlags::NoAnisotropy))
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDepthFormat(int format)
{
    if (format < 0 || format > 2)
    {
        ErrorStringInstance("Invalid DepthBufferFormat!", GetInstanceID());
        return;
    }
    if (format == m_Descriptor.depthBufferFormat)
        return;
    if (RefuseIfCreated("Setting depth format of already created render texture is not supported!"))
        return;
    m_Descriptor.depthBufferFormat = format;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    if (RefuseIfCreated("Setting mipmap mode of already created render texture is not supported!"))
        return;
    const bool on = mipMap && GetGraphicsCaps().hasMipMappedRenderTextures;
    m_Descriptor.flags = on ? (m_Descriptor.flags | RenderTextureCreationFlags::MipMap) : (m_Descriptor.flags & ~RenderTextureCreationFlags::MipMap);
    UpdateTexelSizeAndMipCount(on);
}

void RenderTexture::SetCreationFlag(uint32_t flag, bool on) { m_Descriptor.flags = on ? (m_Descriptor.flags | flag) : (m_Descriptor.flags & ~flag); }

void RenderTexture::SetMemorylessMode(uint32_t memoryless)
{
    if (RefuseIfCreated("Setting memoryless mode of already created render texture is not supported!"))
        return;
    m_Descriptor.memoryless = memoryless & 7u;
}

namespace
{
// Setters of one flag that are silent when nothing changes.
void SetFlagUnlessCreated(RenderTexture& texture, RenderTextureDescriptor& d, uint32_t flag, bool on, const char* refused)
{
    if (((d.flags & flag) != 0) == on)
        return;
    if (texture.IsCreated())
    {
        ErrorStringInstance(refused, texture.GetInstanceID());
        return;
    }
    d.flags = on ? (d.flags | flag) : (d.flags & ~flag);
}
}

void RenderTexture::SetAutoGenerateMips(bool on)
{
    SetFlagUnlessCreated(*this, m_Descriptor, RenderTextureCreationFlags::AutoGenerateMips, on, "Setting mipmap generation of already created render texture is not supported!");
}

void RenderTexture::SetSRGBReadWrite(bool on)
{
    SetFlagUnlessCreated(*this, m_Descriptor, RenderTextureCreationFlags::SRGB, on, "Setting sRGB mode of already created render texture is not supported!");
}

void RenderTexture::SetUseDynamicScale(bool on)
{
    SetFlagUnlessCreated(*this, m_Descriptor, RenderTextureCreationFlags::DynamicallyScalable, on,
                         "Setting dynamic scaling of already created render texture is not supported!");
}

void RenderTexture::SetAntiAliasing(int samples)
{
    if (samples < 1)
    {
        ErrorStringInstance("Invalid antiAliasing value (must be at least 1)", GetInstanceID());
        return;
    }
    if (samples == m_Descriptor.antiAliasing)
        return;
    if (RefuseIfCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_Descriptor.antiAliasing = samples;
}

void RenderTexture::SetBindTextureMS(bool on)
{
    if (on && m_Descriptor.dimension != 2 && m_Descriptor.dimension != 5)
    {
        ErrorStringInstance("Invalid operation for this texture type", GetInstanceID());
        return;
    }
    SetFlagUnlessCreated(*this, m_Descriptor, RenderTextureCreationFlags::BindMS, on, "Setting bind as Texture2DMS of already created render texture is not supported!");
}

void RenderTexture::SetDimension(int dimension)
{
    if (dimension < 2 || dimension > 6)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(),
                        "Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are supported)", dimension);
        return;
    }
    if (dimension == m_Descriptor.dimension)
        return;
    if (RefuseIfCreated("Setting dimension of already created render texture is not supported!"))
        return;
    m_Descriptor.dimension = dimension;
}

void RenderTexture::SetVolumeDepth(int depth)
{
    if (depth == m_Descriptor.volumeDepth)
        return;
    if (RefuseIfCreated("Setting volume depth of already created render texture is not supported!"))
        return;
    m_Descriptor.volumeDepth = depth;
}

void RenderTexture::SetShadowSamplingMode(int mode)
{
    if (m_Descriptor.colorFormat != 3 || mode == m_Descriptor.shadowSamplingMode)
        return;
    m_Descriptor.shadowSamplingMode = mode;
    ApplySettings();
}

void RenderTexture::SetRenderTextureDescriptor(const RenderTextureDescriptor& desc)
{
    if (RefuseIfCreated("Setting render texture desc of already created render texture is not supported!"))
        return;
    // Values a setter refuses are not kept: the texture keeps what it had.
    const RenderTextureDescriptor before = m_Descriptor;
    m_Descriptor = desc;
    m_Descriptor.colorFormat = before.colorFormat;
    m_Descriptor.depthBufferFormat = before.depthBufferFormat;
    m_Descriptor.antiAliasing = before.antiAliasing;
    m_Descriptor.dimension = before.dimension;
    m_Descriptor.shadowSamplingMode = before.shadowSamplingMode;
    m_Descriptor.flags = (desc.flags & ~(RenderTextureCreationFlags::MipMap | RenderTextureCreationFlags::SRGB | RenderTextureCreationFlags::SampleMSAADepth | RenderTextureCreationFlags::BindMS)) |
                         (before.flags & (RenderTextureCreationFlags::MipMap | RenderTextureCreationFlags::SRGB | RenderTextureCreationFlags::SampleMSAADepth | RenderTextureCreationFlags::BindMS));
    SetWidth(desc.width);
    SetHeight(desc.height);
    SetColorFormat(desc.colorFormat);
    SetDepthFormat(desc.depthBufferFormat);
    SetMipMap((desc.flags & RenderTextureCreationFlags::MipMap) != 0);
    SetSRGBReadWrite((desc.flags & RenderTextureCreationFlags::SRGB) != 0);
    SetCreationFlag(RenderTextureCreationFlags::SampleMSAADepth, (desc.flags & RenderTextureCreationFlags::SampleMSAADepth) != 0);
    SetAntiAliasing(desc.antiAliasing);
    SetDimension(desc.dimension);
    SetBindTextureMS((desc.flags & RenderTextureCreationFlags::BindMS) != 0);
    if (desc.shadowSamplingMode != m_Descriptor.shadowSamplingMode)
    {
        m_Descriptor.shadowSamplingMode = desc.shadowSamplingMode;
        if (m_Descriptor.colorFormat == 3)
            ApplySettings();
    }
}

int RenderTexture::GetScaledWidth() const
{
    if (!IsDynamicallyScaled())
        return m_Descriptor.width;
    return int(std::ceil(float(m_Descriptor.width) * GetDynamicResolutionManager().GetWidthScale()));
}

int RenderTexture::GetScaledHeight() const
{
    if (!IsDynamicallyScaled())
        return m_Descriptor.height;
    return int(std::ceil(float(m_Descriptor.height) * GetDynamicResolutionManager().GetHeightScale()));
}

bool RenderTexture::IsDynamicallyScaled() const
{
    return (m_Descriptor.flags & RenderTextureCreationFlags::DynamicallyScalable) != 0 && GetGraphicsCaps().hasDynamicResolution;
}

RectInt RectfToRectInt(const Rectf& rect)
{
    const int x = int(std::floor(rect.x + 0.5f)), y = int(std::floor(rect.y + 0.5f));
    const int xMax = int(std::floor(rect.x + rect.width + 0.5f)), yMax = int(std::floor(rect.y + rect.height + 0.5f));
    return RectInt{x, y, xMax - x, yMax - y};
}

bool RenderTexture::ShouldInvertProjection() const
{
    return (m_Descriptor.flags & RenderTextureCreationFlags::AllowVerticalFlip) != 0 && !GetGraphicsCaps().textureOriginMatchesScreen;
}

bool RenderTexture::GetSRGBReadWrite() const
{
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    const int hdr = device != nullptr ? device->GetDefaultHDRRTFormat() : 2;
    return (m_Descriptor.flags & RenderTextureCreationFlags::SRGB) != 0 && GetActiveColorSpace() == 1 && m_Descriptor.colorFormat != hdr;
}

// ---- validation and creation ----

bool RenderTexture::ValidateDescriptor(RenderTextureDescriptor& d, GfxDevice& device, const GraphicsCaps& caps, const RenderTexture* texture)
{
    const int id = texture != nullptr ? texture->GetInstanceID() : 0;
    auto fail = [id](const char* message)
    {
        ErrorStringInstance(message, id);
        return false;
    };
    if (d.width < 1 || d.height < 1)
        return fail("RenderTexture.Create failed: width & height must be larger than 0");
    if (d.dimension == 4 && (!IsPow2Side(d.width) || !IsPow2Side(d.height) || d.width != d.height))
        return fail("RenderTexture.Create failed: cube maps must be power of two and width must match height");
    if (!device.IsRenderTargetSizeSupported(d.width, d.height))
    {
        if (!IsPow2Side(d.width) || !IsPow2Side(d.height))
            return fail("RenderTexture.Create failed: requested size is too large.");
        const int maxSize = device.GetMaxRenderTextureSize();
        if (maxSize < 4)
        {
            LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "RenderTexture.Create failed: maxRenderTextureSize(%d) is too small", maxSize);
            return false;
        }
        while (!device.IsRenderTargetSizeSupported(d.width, d.height))
        {
            d.width = std::max(4, d.width / 2);
            d.height = std::max(4, d.height / 2);
        }
    }
    const GraphicsFormat format = LinearGraphicsFormat(ResolveDefaultFormat(d.colorFormat));
    if (!caps.IsFormatSupported(format, 3, 0))
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "RenderTexture.Create failed: format unsupported - %s (%d).",
                        GetFormatString(format).c_str(), d.colorFormat);
        return false;
    }
    if ((d.flags & RenderTextureCreationFlags::EnableRandomWrite) && !caps.IsFormatSupported(format, 8, 0))
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "RenderTexture.Create failed: format unsupported for random writes - %s (%d).",
                        GetFormatString(format).c_str(), d.colorFormat);
        return false;
    }
    if ((!IsPow2Side(d.width) || !IsPow2Side(d.height)) && caps.npotRenderTextureSupport == 0)
        return fail("RenderTexture.Create failed: non-power-of-two sizes not supported.");
    const bool depthColor = IsDepthRenderTextureFormat(static_cast<RenderTextureFormat>(d.colorFormat));
    if (d.dimension == 4 && (!caps.hasRenderToCubemap || (depthColor && !caps.hasRenderToCubemapDepth)))
        return fail("RenderTexture.Create failed: cubemap not supported.");
    if (d.dimension == 6 && !(caps.shaderCaps & kShaderCapCubeArrays))
        return fail("RenderTexture.Create failed: CubeArray textures are not supported.");
    if (d.dimension == 5 && !(caps.shaderCaps & kShaderCapTextureArrays))
        return fail("RenderTexture.Create failed: 2DArray textures are not supported.");
    if (d.dimension == 3 && (!caps.has3DTexture || (!caps.hasRenderTo3D && !(d.flags & RenderTextureCreationFlags::EnableRandomWrite))))
        return fail("RenderTexture.Create failed: volume texture not supported.");
    if ((d.flags & RenderTextureCreationFlags::EnableRandomWrite) && (d.memoryless & kRTMemorylessColor))
    {
        WarningStringInstance("RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not compatible, excluding "
                              "RenderTextureMemoryles.Color.",
                              id);
        d.memoryless &= ~kRTMemorylessColor;
    }
    if (d.antiAliasing > 1)
        d.memoryless &= ~kRTMemorylessColor;
    if (d.antiAliasing < 2 || !device.SupportsMemorylessSurfaces())
        d.memoryless &= ~kRTMemorylessMSAA;
    if (IsNativeDepthFormat(d.colorFormat, caps))
    {
        if (d.dimension == 3)
            return fail("RenderTexture.Create failed: 3D textures with depth are not supported.");
        if (d.depthBufferFormat == 0)
        {
            WarningStringInstance("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit depth buffer.",
                                  id);
            d.depthBufferFormat = 1;
        }
    }
    else if (d.dimension == 3 && d.depthBufferFormat != 0)
        return fail("RenderTexture.Create failed: 3D textures with depth are not supported.");
    if (d.colorFormat == 3)
        d.shadowSamplingMode = 0;
    return true;
}

bool RenderTexture::Create(uint32_t flags)
{
    if (IsCreated())
        return true;
    GfxDevice* devicePtr = GetGfxDevicePtr();
    if (devicePtr == nullptr)
    {
        ErrorStringInstance("RenderTexture.Create failed: no graphics device", GetInstanceID());
        return false;
    }
    GfxDevice& device = *devicePtr;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!(flags & 1) && !ValidateDescriptor(m_Descriptor, device, caps, this))
        return false;
    DeriveResolvedColorFormat();
    RenderTextureDescriptor& d = m_Descriptor;
    const bool nativeDepth = IsNativeDepthFormat(d.colorFormat, caps);
    bool mipMapped = (d.flags & RenderTextureCreationFlags::MipMap) && caps.hasMipMappedRenderTextures &&
                     ((IsPow2Side(d.width) && IsPow2Side(d.height)) || caps.npotRenderTextureSupport == 2);
    const bool sRGB = GetSRGBReadWrite();
    int samples = std::clamp(d.antiAliasing, 1, 32);
    if (d.depthBufferFormat != 0)
    {
        if (!caps.hasMultisample || (d.dimension != 2 && d.dimension != 5) || (d.dimension == 5 && !caps.hasMultisampleArrays))
            samples = 1;
        const GraphicsFormat colorFormat = GetGraphicsFormatForRenderTextureFormat(static_cast<RenderTextureFormat>(m_ResolvedColorFormat), sRGB);
        const GraphicsFormat depthFormat = static_cast<GraphicsFormat>(device.GetDepthStencilGraphicsFormat(d.depthBufferFormat));
        while (samples > 1)
        {
            const int index = FindSampleCountIndex(samples);
            if (index >= 0)
            {
                const uint32_t bit = GetSampleCountUsage(index).usageBit;
                const bool colorOk = caps.IsFormatSupported(colorFormat != GraphicsFormat::None ? colorFormat : LinearGraphicsFormat(m_ResolvedColorFormat), bit, 0);
                const bool depthOk = caps.IsFormatSupported(depthFormat, bit, 0);
                if (colorOk && depthOk)
                    break;
            }
            samples /= 2;
        }
    }
    const bool multisampled = samples > 1;
    bool sampledDirectly = false;
    if (multisampled)
    {
        mipMapped = false;
        sampledDirectly = (d.flags & RenderTextureCreationFlags::BindMS) || caps.hasSampleMultisampledTargets;
    }

    TextureID colorId = m_TexID, resolveId = 0, depthId = 0;
    if (nativeDepth)
    {
        colorId = 0;
        depthId = (multisampled && !(d.flags & (RenderTextureCreationFlags::BindMS | RenderTextureCreationFlags::SampleMSAADepth))) ? 0 : m_TexID;
        m_DepthHasOwnTexture = false;
    }
    else
    {
        if (multisampled && !sampledDirectly)
        {
            colorId = 0;
            resolveId = m_TexID;
        }
        bool own = (d.flags & RenderTextureCreationFlags::SampleableDepth) != 0;
        if (!own && d.depthBufferFormat != 0 && caps.hasSampleDepthOfColorTargets)
            own = (d.dimension == 2 && !multisampled) || (d.dimension == 5 && (!multisampled || (sampledDirectly && d.vrUsage != 0)));
        m_DepthHasOwnTexture = own;
        depthId = own ? m_SecondaryTexID : 0;
    }

    const bool dynamicScale = IsDynamicallyScaled();
    uint32_t colorFlags = 0;
    if (mipMapped)
        colorFlags |= kSurfaceCreateMipmap;
    if (d.flags & RenderTextureCreationFlags::AutoGenerateMips)
        colorFlags |= 0x80;
    if (sRGB)
        colorFlags |= kSurfaceCreateSRGB;
    if (d.flags & RenderTextureCreationFlags::EnableRandomWrite)
        colorFlags |= kSurfaceCreateRandomWrite;
    if (!(d.flags & RenderTextureCreationFlags::AllowVerticalFlip))
        colorFlags |= kSurfaceCreateFlipped;
    if (d.memoryless & (kRTMemorylessColor | kRTMemorylessMSAA))
        colorFlags |= kSurfaceCreateMemoryless;
    if (dynamicScale)
        colorFlags |= kSurfaceCreateDynamicScale;
    if (nativeDepth || (colorId == 0 && !multisampled))
        colorFlags |= kSurfaceCreateNoTextures;
    if (d.vrUsage != 0)
        colorFlags |= 0x200;
    if (d.flags & RenderTextureCreationFlags::BindMS)
        colorFlags |= kSurfaceCreateNoResolve;

    // The device takes the graphics format of the colour surface (it picks the sRGB row itself).
    const int deviceColorFormat = static_cast<int>(LinearGraphicsFormat(m_ResolvedColorFormat));
    m_ColorSurface = device.CreateRenderColorSurface(colorId, d.width, d.height, samples, d.volumeDepth, d.dimension, deviceColorFormat, colorFlags);
    if (multisampled && !sampledDirectly && !(d.flags & RenderTextureCreationFlags::NoResolvedColorSurface))
        m_ResolvedColorSurface =
            device.CreateRenderColorSurface(resolveId, d.width, d.height, 1, d.volumeDepth, d.dimension, deviceColorFormat, colorFlags & ~kSurfaceCreateNoTextures);

    uint32_t depthFlags = 0;
    if (!(d.flags & RenderTextureCreationFlags::AllowVerticalFlip))
        depthFlags |= kSurfaceCreateFlipped;
    if (d.flags & RenderTextureCreationFlags::ForwardToDepthSurface)
        depthFlags |= 0x20;
    if (d.colorFormat == 3)
        depthFlags |= 0x8;
    if (d.memoryless & kRTMemorylessDepth)
        depthFlags |= kSurfaceCreateMemoryless;
    if (dynamicScale)
        depthFlags |= kSurfaceCreateDynamicScale;
    if (d.depthBufferFormat == 0)
    {
        depthFlags |= kSurfaceCreateNoDepth;
        if (depthId == 0)
            depthFlags |= kSurfaceCreateNoTextures;
    }
    if (d.vrUsage != 0)
        depthFlags |= 0x200;
    m_DepthBindableAsMultisampled = (d.flags & RenderTextureCreationFlags::BindMS) || (multisampled && (d.flags & RenderTextureCreationFlags::SampleableDepth));
    if (m_DepthBindableAsMultisampled)
        depthFlags |= kSurfaceCreateNoResolve;
    m_DepthSurface = device.CreateRenderDepthSurface(depthId, d.width, d.height, samples, d.volumeDepth, d.dimension, d.depthBufferFormat, depthFlags);

    // A colour surface the device could not back with a texture (when one was asked) is a failure.
    const bool colorFailed = m_ColorSurface == nullptr || (!(colorFlags & kSurfaceCreateNoTextures) && (m_ColorSurface->flags & kSurfaceCreateNoTextures));
    if (colorFailed || m_DepthSurface == nullptr)
    {
        ErrorStringInstance("RenderTexture.Create failed", GetInstanceID());
        DestroySurfaces();
        return false;
    }
    m_RuntimeMemorySize = static_cast<int64_t>(GetRuntimeMemorySize());
    g_RenderTextureMemoryTotal += m_RuntimeMemorySize;
    RegisterTextureID(m_TexID, this);
    if (m_DepthHasOwnTexture)
        RegisterTextureID(m_SecondaryTexID, this);
    device.SetRenderSurfaceName(m_ColorSurface, GetName());
    device.SetRenderSurfaceName(m_DepthSurface, GetName());
    SurfaceRegistry()[m_ColorSurface] = this;
    SurfaceRegistry()[m_DepthSurface] = this;
    SetStoredColorSpaceNoDirty(sRGB ? 1 : 0);
    UpdateTexelSizeAndMipCount(mipMapped);
    ApplySettings();
    return true;
}

RenderTexture* RenderTexture::CreateIfNeeded(RenderTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    texture->Create(0);
    return texture->IsCreated() ? texture : nullptr;
}

void RenderTexture::DestroySurfaces()
{
    SurfaceRegistry().erase(m_ColorSurface);
    SurfaceRegistry().erase(m_DepthSurface);
    g_RenderTextureMemoryTotal -= m_RuntimeMemorySize;
    m_RuntimeMemorySize = 0;
    GfxDevice* device = GetGfxDevicePtr();
    for (RenderSurfaceBase** surface : {&m_ColorSurface, &m_ResolvedColorSurface, &m_DepthSurface})
    {
        if (*surface == nullptr)
            continue;
        if (device != nullptr)
            device->DestroyRenderSurface(*surface);
        *surface = nullptr;
    }
}

void RenderTexture::Release()
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device != nullptr && IsCreated())
    {
        bool switchToBackBuffer = false;
        if (GetActive(0) == this)
        {
            WarningStringInstance("Releasing render texture that is set to be RenderTexture.active!", GetInstanceID());
            switchToBackBuffer = true;
        }
        else
        {
            for (int i = 0; i < 8 && !switchToBackBuffer; ++i)
            {
                RenderSurfaceBase* active = device->GetActiveRenderColorSurface(i);
                if (active != nullptr && (active == m_ColorSurface || active == m_ResolvedColorSurface || active == m_DepthSurface))
                {
                    WarningStringInstance("Releasing render texture that has a target bound as an active color surface!", GetInstanceID());
                    switchToBackBuffer = true;
                }
            }
            if (!switchToBackBuffer && m_DepthSurface != nullptr && device->GetActiveRenderDepthSurface() == m_DepthSurface)
            {
                WarningStringInstance("Releasing render texture that has a target bound as an active depth surface!", GetInstanceID());
                switchToBackBuffer = true;
            }
        }
        if (switchToBackBuffer)
            SetActive(nullptr);
    }
    if (IsCreated())
        for (RenderSurfaceBase* surface : {m_ColorSurface, m_DepthSurface})
            Camera::OnRenderSurfacesReleased(surface, this);
    DestroySurfaces();
}

void RenderTexture::ReleaseAll()
{
    SetActive(nullptr);
    for (RenderTexture* t = g_RenderTextureListHead; t != nullptr; t = t->m_ListNext)
        t->Release();
}

RenderTexture* RenderTexture::FindBySurface(const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return nullptr;
    auto& registry = SurfaceRegistry();
    auto it = registry.find(surface);
    return it != registry.end() ? it->second : nullptr;
}

// ---- other operations ----

void RenderTexture::GenerateMips()
{
    if (m_ColorSurface == nullptr)
    {
        ErrorStringInstance("RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a color surface.", GetInstanceID());
        return;
    }
    if (!(m_Descriptor.flags & RenderTextureCreationFlags::MipMap))
    {
        ErrorStringInstance("RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true).", GetInstanceID());
        return;
    }
    if (m_Descriptor.flags & RenderTextureCreationFlags::AutoGenerateMips)
    {
        ErrorStringInstance("RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically (set autoGenerateMips to false "
                            "to disable that behavior).",
                            GetInstanceID());
        return;
    }
    GetGfxDevice().GenerateMips(m_ColorSurface);
}

void RenderTexture::DiscardContents(bool color, bool depth)
{
    if (!IsCreated() || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (color)
    {
        if (m_ColorSurface != nullptr)
            device.DiscardContents(m_ColorSurface);
        if (m_ResolvedColorSurface != nullptr)
            device.DiscardContents(m_ResolvedColorSurface);
    }
    if (depth && m_DepthSurface != nullptr)
        device.DiscardContents(m_DepthSurface);
}

void ClampRectToRenderTexture(const RenderTexture& texture, int& x, int& y, int& width, int& height)
{
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, texture.GetDataWidth());
    height = std::min(height, texture.GetDataHeight());
}

void GrabIntoRenderSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height)
{
    if (color == nullptr || !IsGfxDevice())
        return;
    GetGfxDevice().GrabIntoRenderTexture(color, depth, x, y, width, height);
    // The grabbed pixels are contents to keep: a surface never bound yet would otherwise be
    // bound with its "don't care" load action and lose them.
    color->loadAction = kLoadActionLoad;
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    if (CreateIfNeeded(this) == nullptr)
        return;
    RenderSurfaceBase* target = m_Descriptor.antiAliasing > 1 ? m_ResolvedColorSurface : m_ColorSurface;
    if (target == nullptr)
        return;
    ClampRectToRenderTexture(*this, x, y, width, height);
    GrabIntoRenderSurface(target, m_DepthSurface, x, y, width, height);
    ++m_UpdateCount;
}

void RenderTexture::CorrectVerticalTexelSize(bool upright)
{
    if (GetGraphicsCaps().textureOriginMatchesScreen)
        return;
    const float h = std::fabs(m_TexelSizeY);
    m_TexelSizeY = upright ? h : -h;
}

int64_t ComputeRenderTextureMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat, int dimension, bool mipMap)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    int64_t bpp = colorFormat >= 0 && colorFormat < 28 ? kRenderTextureBytesPerPixel[colorFormat] : 0;
    if (IsNativeDepthFormat(colorFormat, caps))
        bpp = 0;
    int64_t color = int64_t(width) * height * bpp;
    if (dimension == 3 || dimension == 5 || dimension == 6)
        color *= volumeDepth;
    else if (dimension == 4)
        color *= 6;
    if (mipMap && caps.hasMipMappedRenderTextures)
        color += color / 3;
    const int depthBytes = depthFormat == 1 ? 2 : depthFormat == 2 ? 4 : 0;
    return color + int64_t(width) * height * depthBytes;
}

RenderSurfaceBase* GetResolveSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return nullptr;
    return surface->proxy && surface->resolveSurface != nullptr ? surface->resolveSurface : surface;
}

// ---- active render targets ----

RenderTexture* RenderTexture::GetActive(int colorIndex)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return nullptr;
    if (RenderSurfaceBase* color = device->GetActiveRenderColorSurface(colorIndex))
        return FindBySurface(color);
    return FindBySurface(device->GetActiveRenderDepthSurface());
}

void RenderTexture::ResolveAntiAliasedSurface()
{
    if (m_ResolvedColorSurface != nullptr && m_ColorSurface != nullptr && IsGfxDevice())
        GetGfxDevice().ResolveColorSurface(m_ColorSurface, m_ResolvedColorSurface);
}

void SetRenderTargetsForSurfaces(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colorSurfaces, RenderSurfaceBase* depthSurface,
                                 int mipLevel, int cubeFace, int depthSlice, uint32_t flags)
{
    RenderTargetSetup setup{};
    setup.colorCount = std::clamp(colorCount, 0, 8);
    for (int i = 0; i < setup.colorCount; ++i)
    {
        RenderSurfaceBase* s = colorSurfaces[i];
        setup.color[i] = s;
        if (s != nullptr)
        {
            setup.colorLoadAction[i] = s->loadAction;
            setup.colorStoreAction[i] = s->storeAction;
            s->loadAction = s->storeAction = 0;
        }
    }
    setup.depth = depthSurface;
    if (depthSurface != nullptr)
    {
        setup.depthLoadAction = depthSurface->loadAction;
        setup.depthStoreAction = depthSurface->storeAction;
        depthSurface->loadAction = depthSurface->storeAction = 0;
    }
    setup.mipLevel = mipLevel;
    setup.cubemapFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = flags;
    device.SetRenderTargets(setup);
}

namespace
{
// The steps after the targets are chosen: resolve the previous targets, bind, set the viewport
// and the projection flip.
bool ApplyRenderSurfaceSetup(GfxDevice& device, RenderSurfaceSetup& setup, RenderTexture* rulesFrom, uint32_t flags)
{
    if (!(setup.flags & 0x20))
    {
        const int activeCount = device.GetActiveRenderTargetCount();
        for (int i = 0; i < activeCount && i < 8; ++i)
        {
            RenderSurfaceBase* active = device.GetActiveRenderColorSurface(i);
            if (active == nullptr)
                continue;
            bool among = false;
            for (int j = 0; j < setup.colorCount; ++j)
                among = among || setup.color[j] == active;
            if (among && !(setup.flags & 0x8))
                continue;
            RenderTexture* owner = RenderTexture::GetActive(i);
            if (owner != nullptr && owner->GetDescriptor().antiAliasing >= 2 &&
                !(owner->GetDescriptor().flags & (RenderTextureCreationFlags::NoResolvedColorSurface | RenderTextureCreationFlags::BindMS)))
                owner->ResolveAntiAliasedSurface();
        }
    }
    device.SetRenderTargets(setup);
    RenderSurfaceBase* first = setup.color[0];
    const int mip = setup.mipLevel;
    int w = first != nullptr ? std::max(1, first->width >> mip) : 1;
    int h = first != nullptr ? std::max(1, first->height >> mip) : 1;
    if (first != nullptr && (first->flags & kSurfaceCreateDynamicScale) != 0)
    {
        const RenderSurfaceScaleManager& scales = GetDynamicResolutionManager();
        w = int(std::ceil(float(w) * scales.GetWidthScale()));
        h = int(std::ceil(float(h) * scales.GetHeightScale()));
    }
    if (!(flags & 1))
    {
        const bool backBuffer = first == nullptr || first->backBuffer;
        RenderManager* renderManager = GetRenderManagerPtr();
        Camera* camera = renderManager != nullptr ? renderManager->GetCurrentCamera() : nullptr;
        RectInt viewport;
        if (!backBuffer)
            viewport = {0, 0, w, h};
        else if (camera != nullptr && camera->IsRendering())
            viewport = RectfToRectInt(camera->GetPixelRect());
        else if (ScreenManager* screen = GetScreenManagerPtr())
            viewport = {0, 0, screen->GetWidth(), screen->GetHeight()};
        else
            viewport = {0, 0, w, h};
        device.SetViewport(viewport);
    }
    const bool invert = first != nullptr && !first->backBuffer && rulesFrom != nullptr && rulesFrom->ShouldInvertProjection();
    device.SetInvertProjectionMatrix(invert);
    return true;
}

void FillSurfaceActions(RenderSurfaceSetup& setup, int index, RenderSurfaceBase* s, bool notNeeded)
{
    uint8_t& load = index >= 0 ? setup.colorLoadAction[index] : setup.depthLoadAction;
    uint8_t& store = index >= 0 ? setup.colorStoreAction[index] : setup.depthStoreAction;
    load = notNeeded ? uint8_t(kLoadActionDontCare) : s->loadAction;
    store = s->storeAction;
    if (!(s->flags & kSurfaceCreateMemoryless))
        s->loadAction = s->storeAction = 0;
}

uint32_t SetupFlagsFrom(uint32_t flags)
{
    return ((flags >> 2) & 1) | (((flags >> 3) & 1) << 1) | (((flags >> 1) & 1) << 3) | (flags & 0x30);
}
}

bool RenderTexture::SetActiveMRT(int colorCount, RenderSurfaceBase* const* colorSurfaces, RenderSurfaceBase* depthSurface, RenderTexture* rulesFrom,
                                 int mipLevel, int cubeFace, int depthSlice, uint32_t flags)
{
    GfxDevice* devicePtr = GetGfxDevicePtr();
    if (devicePtr == nullptr)
        return true;
    GfxDevice& device = *devicePtr;
    RenderSurfaceSetup setup{};
    setup.colorCount = std::clamp(colorCount, 1, 8);
    for (int i = 0; i < setup.colorCount; ++i)
    {
        RenderSurfaceBase* s = colorSurfaces != nullptr && i < colorCount ? colorSurfaces[i] : nullptr;
        if (s == nullptr)
            s = device.GetBackBufferColorSurface();
        setup.color[i] = s;
        if (s != nullptr)
            FillSurfaceActions(setup, i, s, (flags & 4) != 0);
    }
    setup.depth = depthSurface != nullptr ? depthSurface : device.GetBackBufferDepthSurface();
    if (setup.depth != nullptr)
        FillSurfaceActions(setup, -1, setup.depth, (flags & 8) != 0);
    RenderSurfaceBase* first = setup.color[0];
    const int maxMip = first != nullptr && !first->backBuffer ? CalculateMipMapCount3D(first->width, first->height, 1) - 1 : 0;
    setup.mipLevel = std::clamp(mipLevel, 0, std::max(0, maxMip));
    setup.cubemapFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = SetupFlagsFrom(flags);
    return ApplyRenderSurfaceSetup(device, setup, rulesFrom, flags);
}

bool RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int cubeFace, int depthSlice, uint32_t flags)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return true;
    RenderTexture* created = CreateIfNeeded(texture);
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    int mip = 0;
    if (created != nullptr)
    {
        color = created->m_ColorSurface;
        depth = created->m_DepthSurface;
        mip = created->HasMipMap() ? std::clamp(mipLevel, 0, created->GetMipmapCount() - 1) : 0;
    }
    return SetActiveMRT(1, &color, depth, created, mip, cubeFace, depthSlice, flags);
}
