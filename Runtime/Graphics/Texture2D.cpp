/*
 * Holds a texture's CPU pixels in a shared block and keeps size, format and GPU state consistent
 * with it. A texture is filled either by InitTexture, which checks its arguments and hands over to
 * InitTextureInternal, or by Transfer, which reads a record and lets TransferPixelData check it
 * and build the block. Uploads then follow from AwakeFromLoad, Apply or UploadToGfxDevice. Code
 * that writes pixels calls UnshareTextureData first, because other holders may share the block.
 * GPU textures and pixel block are released separately, so one can outlive the other. The class
 * also installs the hooks that drive texture streaming.
 */
#include "Runtime/Graphics/Texture2D.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureUploadMipSelection.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Graphics/Format/TextureDecompressionEntry.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/CopyOnWriteBlock.h"

#include "Runtime/Graphics/TextureStreamingManager.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Misc/QualitySettings.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

ZOLVA_IMPLEMENT_CLASS(Texture2D, 28, kClassNoFlags)

namespace
{
// Installed as a quality-settings hook by InitializeClass. The budget arrives in bytes and is
// passed on in units of 1024 * 1024, so 536870912 becomes 512.
void ApplyTextureStreamingQuality(bool active, double memoryBudgetBytes, int renderersPerFrame)
{
    TextureStreamingManager* manager = GetTextureStreamingManager();
    if (manager == nullptr)
        return;
    manager->SetActive(active);
    manager->SetMemoryBudget((float)(memoryBudgetBytes / (1024.0 * 1024.0)));
    // Calls the setter only on a real change, so reapplying the same quality settings does not set
    // the count again.
    if (renderersPerFrame != manager->GetResults().renderersPerFrame)
        manager->SetRenderersPerFrame(renderersPerFrame);
}

void UpdateTextureStreaming()
{
    if (TextureStreamingManager* manager = GetTextureStreamingManager())
        manager->Update();
}
}

void Texture2D::InitializeClass()
{
    // The manager exists before the hooks that look it up are installed; CleanupClass goes the
    // other way round and removes the hooks before destroying it.
    CreateTextureStreamingManager();
    GetQualityApplyServices().setTextureStreaming = &ApplyTextureStreamingQuality;
    GetPlayerGraphicsServices().updateTextureStreaming = &UpdateTextureStreaming;
}

void Texture2D::CleanupClass()
{
    // Clears the hook only while it still points here, so a function installed later by other code
    // stays in place.
    if (GetQualityApplyServices().setTextureStreaming == &ApplyTextureStreamingQuality)
        GetQualityApplyServices().setTextureStreaming = nullptr;
    if (GetPlayerGraphicsServices().updateTextureStreaming == &UpdateTextureStreaming)
        GetPlayerGraphicsServices().updateTextureStreaming = nullptr;
    DestroyTextureStreamingManager();
}

// Leaves texture streaming (whether recorded as streamed or not).
static void LeaveTextureStreaming(Texture2D& texture)
{
    if (TextureStreamingManager* manager = GetTextureStreamingManager())
        manager->RemoveTexture(texture);
}

namespace
{
// Smallest power of two that is not below v: 5 gives 8, 8 stays 8, and zero or negative input
// gives 1. The cap at 1 << 30 keeps the shift from overflowing a signed int.
int NextPowerOfTwo(int v)
{
    int p = 1;
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}

// A power of two has a single bit set, so v & (v - 1) clears it to zero: 64 & 63 is 0, while 96 &
// 95 is 64. Zero would pass that test too, hence v > 0.
bool IsPow2(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// Rounds down: 9 gives 3. Input below 2 gives 0.
int Log2Int(int v)
{
    int r = 0;
    while ((1 << (r + 1)) <= v)
        ++r;
    return r;
}

bool IsCompressed(TextureFormat f)
{
    return IsCompressedTextureFormat(f);
}

// Pixel blocks follow the label of the object that owns them, so the pixels of a texture labelled
// as texture cache are counted there too.
MemLabelId PixelLabelFor(const Object& object)
{
    return object.GetMemoryLabel().identifier == kMemTextureCacheId ? kMemTextureCache : kMemTexture;
}

// Gives up this holder's reference and nulls the pointer through the reference parameter, so a
// second call does nothing. Other holders keep the block alive.
void DropBlock(SharedTextureData*& block)
{
    if (block != nullptr)
        block->Release();
    block = nullptr;
}
}

// ---------------------------------------------------------------------------------------------
// Sizes

bool HasNpotSupport(bool mipmapped)
{
    const int support = GetGraphicsCaps().npotSupport;
    // Level 2 is needed for mipmapped textures; level 1 covers only those without mips.
    return mipmapped ? support == 2 : support > 0;
}

// Rounds up to whole format blocks first, then to a power of two where the device needs one. With
// a granularity of 4, size 5 becomes (5 + 3) / 4 * 4 = 8. Without NPOT support, size 100 becomes
// 128. The result can exceed the data size, which is why m_Width and m_GLWidth are kept apart.
int ComputeGLTextureSize(int size, bool mipmapped, TextureFormat format)
{
    const int granularity = GetTextureFormatSizeGranularity(format);
    if (granularity > 1)
        size = (size + granularity - 1) / granularity * granularity;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (IsCompressed(format) && caps.npotSupport < 2 && caps.needsPowerOfTwoCompressedTextures)
        size = NextPowerOfTwo(size);
    if (!HasNpotSupport(mipmapped))
        size = NextPowerOfTwo(size);
    return size;
}

// Number of halvings from source to target, taken from the axis that needs more of them. For
// 1000x512 into 256x256 the sizes round to 1024 and 512, giving 10 - 8 = 2 and 9 - 8 = 1, so the
// result is 2. A target larger than the source gives 0, not a negative level.
int ComputeMipLevelOffset(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight)
{
    const int dw = Log2Int(NextPowerOfTwo(sourceWidth)) - Log2Int(NextPowerOfTwo(targetWidth));
    const int dh = Log2Int(NextPowerOfTwo(sourceHeight)) - Log2Int(NextPowerOfTwo(targetHeight));
    return std::max(0, std::max(dw, dh));
}

void SwapTextureDataEndianness(TextureFormat format, uint8_t* data, size_t byteCount)
{
    // These formats pack a pixel into one 16-bit unit, so byte pairs are swapped. ARGBFloat below
    // is reversed per 4-byte channel. Other formats are left as they are, and the loop bounds
    // leave an incomplete trailing unit untouched.
    if (format == TextureFormat::ARGB4444 || format == TextureFormat::RGB565 || format == TextureFormat::RGBA4444)
    {
        for (size_t i = 0; i + 1 < byteCount; i += 2)
            std::swap(data[i], data[i + 1]);
    }
    else if (format == TextureFormat::ARGBFloat)
    {
        for (size_t i = 0; i + 3 < byteCount; i += 4)
        {
            std::swap(data[i], data[i + 3]);
            std::swap(data[i + 1], data[i + 2]);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Life cycle

Texture2D::Texture2D(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
{
    // The second id is reserved up front, even if no unscaled texture is ever made;
    // m_HasUnscaledTexture tells whether it is in use.
    m_UnscaledTexID = CreateTextureID();
}

Texture2D::~Texture2D()
{
    ReleaseAll();
    // MainThreadCleanup may already have freed the id and set it to 0; this test prevents a second
    // free.
    if (m_UnscaledTexID != 0)
    {
        UnregisterTextureID(m_UnscaledTexID);
        FreeTextureID(m_UnscaledTexID);
        m_UnscaledTexID = 0;
    }
}

void Texture2D::MainThreadCleanup()
{
    LeaveTextureStreaming(*this);
    DestroyGpuTextures();
    if (m_UnscaledTexID != 0)
    {
        UnregisterTextureID(m_UnscaledTexID);
        FreeTextureID(m_UnscaledTexID);
        m_UnscaledTexID = 0;
    }
    Super::MainThreadCleanup();
}

void Texture2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A mode with bit 0x20 set ends here, after the base class has done its part, so no upload is
    // started.
    if ((mode & 0x20) != 0)
        return;
    // Pixels from the block are uploaded only when AwaitStreamedUpload reports false; a
    // layout-only or refused record may leave nothing to upload.
    if (!AwaitStreamedUpload() && m_TexData != nullptr)
        UploadTexture();
}

void Texture2D::PrepareAfterRead()
{
    // Streamed textures start at reduced resolution when streaming is on.
    int mipSkip = 0;
    TextureStreamingManager* manager = GetTextureStreamingManager();
    // Without a manager, with streaming disabled or without the texture's own flag, the skip stays
    // 0 and every level is requested.
    if (m_StreamingMipmaps && manager != nullptr && manager->IsStreamingEnabled())
        mipSkip = std::min(GetMipmapCount(), manager->GetInitialMipSkip());
    QueueStreamedUpload(mipSkip);
}

// Returns settings and streaming fields to their defaults, but leaves the pixel block and the GPU
// textures alone. The texture leaves the manager while m_StreamingIndex still holds its old value.
void Texture2D::Reset()
{
    LeaveTextureStreaming(*this);
    Super::Reset();
    m_TextureSettings = TextureSettings();
    m_StreamingMipmaps = false;
    m_StreamingMipmapsPriority = 0;
    m_StreamingIndex = -1;
}

Vector2f Texture2D::GetNpotTexelSize() const
{
    // With an unscaled texture the texel size follows the data size: a width of 100 gives 0.01,
    // even if the main GPU texture is 128 wide and m_TexelSizeX is 1/128.
    if (m_HasUnscaledTexture && m_Width > 0 && m_Height > 0)
        return Vector2f(1.0f / (float)m_Width, 1.0f / (float)m_Height);
    return Vector2f(m_TexelSizeX, m_TexelSizeY);
}

bool Texture2D::IsNpotAllowed() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.npotSupport == 0)
        return false;
    // Level 1 support does not extend to compressed formats on devices that want those in
    // power-of-two sizes.
    if (caps.npotSupport == 1 && caps.needsPowerOfTwoCompressedTextures && IsCompressed(m_TextureFormat))
        return false;
    return HasNpotSupport(HasMipMap());
}

bool Texture2D::IsReloadable() const
{
    // Neither kind can be rebuilt from here: a native texture was made elsewhere, and one made
    // unreadable gives up its CPU copy. Otherwise a pixel block or the readable flag is enough,
    // and the disk is the last resort.
    if (m_MadeUnreadable || (m_TextureFlags & kTexFlagNativeTexture) != 0)
        return false;
    if (m_TexData != nullptr || m_IsReadable)
        return true;
    return CanReloadFromDisk();
}

void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    // UploadToGfxDevice refuses to restore such a texture, so its GPU copy is dropped only when
    // forced.
    if (m_MadeUnreadable && !forceUnloadAll)
        return;
    DestroyGpuTextures();
}

void Texture2D::UploadToGfxDevice()
{
    if (m_MadeUnreadable)
        return;
    // The disk copy is tried first; the block is uploaded only if that is refused, at the level
    // the streaming manager has for this texture, or 0 without a manager.
    if (!TryReloadFromDisk(m_TexData != nullptr, m_IsReadable))
    {
        TextureStreamingManager* manager = GetTextureStreamingManager();
        UploadTexture(manager != nullptr ? manager->GetLoadedMipLevel(*this) : 0);
    }
}

// Copies one level of one image into the caller's image. Compressed pixels take a detour through a
// temporary RGBA32 image, others are blitted straight from the block. Missing pixels are logged; a
// bad target or image index only returns false.
bool Texture2D::ExtractImage(ImageRef* image, int blitMode, bool fitMipToImage, int imageIndex) const
{
    if (m_TexData == nullptr || m_TexData->GetData() == nullptr)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Texture is not accessible.");
        return false;
    }
    if (image == nullptr || image->IsEmpty() || imageIndex < 0 || imageIndex >= m_TexData->GetImageCount())
        return false;
    int mip = 0;
    // Picks the level nearest the target size and limits it to the levels stored. A 256x64 texture
    // fitted to 64x64 gives level 2, which is 64x16. Without fitting, level 0 is used.
    if (fitMipToImage)
        mip = std::min(ComputeMipLevelOffset(m_Width, m_Height, image->width, image->height), std::max(m_TexData->GetMipCount(), 1) - 1);
    // A long thin texture reaches 0 on its short side before the chain ends, so each side is held
    // at 1 or more.
    const int w = std::max(1, m_Width >> mip);
    const int h = std::max(1, m_Height >> mip);
    const TextureFormat format = m_TexData->GetFormat();
    // Images lie one after another, each with its full mip chain, so the address is the image's
    // start plus the level's offset within it.
    const uint8_t* src = m_TexData->GetData() + (size_t)imageIndex * m_TexData->GetImageSize() + m_TexData->GetMipOffset(mip);
    if (IsCompressed(format))
    {
        const int g = std::max(GetTextureFormatMinimumMipSize(format), GetTextureFormatSizeGranularity(format));
        // The decoder writes whole blocks, so the buffer is rounded up: with g = 4, a 6x3 level
        // decodes into 8x4. The blit below then takes only the 6x3 part that holds real pixels.
        const int dw = (w + g - 1) / g * g, dh = (h + g - 1) / g * g;
        OwnedImage decoded(dw, dh, TextureFormat::RGBA32);
        if (DecompressTextureFormat == nullptr || !DecompressTextureFormat(format, TextureFormat::RGBA32, w, h, src, dw, dh, decoded.data))
            return false;
        image->BlitFrom(decoded.GetSubImage(0, 0, w, h), (uint32_t)blitMode);
        return true;
    }
    ImageRef source;
    if (!m_TexData->GetImageReference(&source, imageIndex, mip))
        return false;
    image->BlitFrom(source, (uint32_t)blitMode);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Pixel blocks

void Texture2D::UnshareTextureData()
{
    CopyOnWriteBlock<SharedTextureData>::Unshare(m_TexData);
}

// Replaces the pixel block, taking a reference of its own. A new block must match the layout of
// the current one, because the size and format fields here are not updated. Null drops the current
// block and succeeds.
bool Texture2D::SetSharedTextureData(SharedTextureData* block)
{
    if (m_TexData != nullptr && block != nullptr && !m_TexData->IsSameLayout(*block))
        return false;
    // Retain comes before the drop: if the same block is passed in and this texture holds the last
    // reference, dropping first would free it.
    if (block != nullptr)
        block->Retain();
    DropBlock(m_TexData);
    m_TexData = block;
    return true;
}

// Length of a full chain for the data size, which can differ from m_MipCount and from the chain of
// a padded GPU texture.
int Texture2D::CountDataMipmaps() const
{
    if (!HasMipMap() && (m_TextureFlags & kTexFlagMipChain) == 0)
        return 1;
    return CalculateMipMapCount3D(m_Width, m_Height, 1);
}

// Removes the GPU side only; the CPU pixels stay. The flags are cleared even when there is no
// device, so a later call does not delete the same textures again.
void Texture2D::DestroyGpuTextures()
{
    GfxDevice* device = GetGfxDeviceForResources();
    if ((m_TextureFlags & kTexFlagNativeTexture) != 0 && device != nullptr)
        device->UnregisterNativeTexture(m_TexID);
    if (m_IsUploaded)
    {
        if (device != nullptr)
            device->DeleteTexture(m_TexID);
        m_IsUploaded = false;
    }
    if (m_HasUnscaledTexture)
    {
        if (device != nullptr)
            device->DeleteTexture(m_UnscaledTexID);
        m_HasUnscaledTexture = false;
    }
}

void Texture2D::ReleaseAll()
{
    DropBlock(m_TexData);
    DestroyGpuTextures();
}

bool Texture2D::QueueStreamedUploadForMip(int mipSkip)
{
    return QueueStreamedUpload(std::clamp(mipSkip, 0, GetMipmapCount()));
}

// Validates everything before touching the current contents, so a refused call leaves the old
// texture intact. Accepted values go to InitTextureInternal, which releases the old data and
// builds the new.
bool Texture2D::InitTexture(int width, int height, TextureFormat format, uint32_t flags, int imageCount, int mipCount, void* nativeTexture, int nativeDimension)
{
    const InstanceID id = GetInstanceID();
    if (width < 0 || height < 0 || width > kMaxTextureDimension || height > kMaxTextureDimension)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Texture has out of range width / height");
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Invalid texture format (%d) for Texture2D", ToInt(format));
        return false;
    }
    const int f = ToInt(format);
    if ((f >= 15 && f <= 22) && !GetGraphicsCaps().IsFormatSupported(GetGraphicsFormatForTextureFormat(format, false), 0, 0))
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "TextureFormat %d is not supported on this platform", f);
        return false;
    }
    if (imageCount < 1)
        imageCount = 1;
    // -1 asks for a full chain, counted on the GPU size rather than the data size, since padding
    // can add a level.
    if (mipCount == -1)
    {
        mipCount = (flags & kTexFlagMipChain) != 0
                       ? CalculateMipMapCount3D(ComputeGLTextureSize(width, true, format), ComputeGLTextureSize(height, true, format), 1)
                       : 1;
    }
    uint64_t imageSize = 0;
    // The size of crunched data does not follow from its dimensions, so imageSize stays 0 and the
    // size limits below have nothing to multiply.
    if (IsCrunchedTextureFormat(format) || (flags & kTexFlagCrunched) != 0)
        flags |= kTexFlagCrunched;
    else
    {
        imageSize = (flags & kTexFlagMipChain) != 0 ? CalculateImageMipMapSize(width, height, format, std::max(mipCount, 1))
                                                     : CalculateImageSize(width, height, format);
        // Total bytes must fit 32 bits. For 16384x16384 RGBA32 without mips, one image takes
        // 0x40000000 bytes: three fit, four reach 0x100000000 and are refused.
        if (imageSize * (uint64_t)imageCount > 0xFFFFFFFFull)
            return false;
    }
    if (imageSize * (uint64_t)imageCount + GetTextureFormatBlockBytes(format) > 0xFFFFFFFFull)
        return false;
    if (nativeTexture != nullptr)
    {
        if (GfxDevice* device = GetGfxDeviceForResources())
            device->RegisterNativeTexture(m_TexID, nativeTexture, nativeDimension);
        flags |= kTexFlagNativeTexture;
    }
    // The flag and the format must agree, so a plain format with a crunched counterpart is
    // switched to it; other formats keep their value.
    if ((flags & kTexFlagCrunched) != 0)
    {
        if (format == TextureFormat::DXT1)
            format = TextureFormat::DXT1Crunched;
        else if (format == TextureFormat::DXT5)
            format = TextureFormat::DXT5Crunched;
        else if (format == TextureFormat::ETC_RGB4)
            format = TextureFormat::ETC_RGB4Crunched;
        else if (format == TextureFormat::ETC2_RGBA8)
            format = TextureFormat::ETC2_RGBA8Crunched;
    }
    InitTextureInternal(width, height, format, imageSize, flags, imageCount, mipCount);
    return true;
}

void Texture2D::InitTextureInternal(int width, int height, TextureFormat format, uint64_t imageSize, uint32_t flags, int imageCount, int mipCount)
{
    // With this flag only the pixels are dropped, so the existing GPU textures stay in place while
    // the CPU side is rebuilt.
    if ((flags & kTexFlagKeepGpuTextures) != 0)
        DropBlock(m_TexData);
    else
        ReleaseAll();
    // The old flags must last until the release above has run, because DestroyGpuTextures reads
    // them to decide whether a native texture has to be unregistered.
    m_TextureFlags = flags;
    m_TextureDimension = kTexDim2D;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_CompleteImageSize = (int)imageSize;
    m_ImageCount = imageCount;
    const bool mipmapped = (flags & kTexFlagMipChain) != 0;
    m_GLWidth = ComputeGLTextureSize(width, mipmapped, format);
    m_GLHeight = ComputeGLTextureSize(height, mipmapped, format);
    m_MipCount = 1;
    // A count below 1 or longer than the GPU size allows falls back to a single level.
    if (mipCount >= 1 && mipCount <= CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1))
        m_MipCount = mipCount;
    // A native texture gets no CPU block, so m_TexData stays null and code using it must allow for
    // that.
    if ((flags & kTexFlagNativeTexture) == 0)
    {
        // Pixels are filled unless the caller asked to skip that; with
        // kTexFlagDontInitializePixels their contents are undefined until written.
        const uint16_t alloc = SharedTextureData::kAllocateBytes | ((flags & kTexFlagDontInitializePixels) != 0 ? 0 : SharedTextureData::kFillBytes);
        m_TexData = ZOLVA_NEW(SharedTextureData, PixelLabelFor(*this))(PixelLabelFor(*this), width, height, format, imageSize, imageCount, m_MipCount, alloc);
    }
    // Based on the GPU size, so padding is included; a zero-sized texture uses 1 to avoid dividing
    // by zero.
    m_TexelSizeX = m_GLWidth > 0 ? 1.0f / (float)m_GLWidth : 1.0f;
    m_TexelSizeY = m_GLHeight > 0 ? 1.0f / (float)m_GLHeight : 1.0f;
    m_PowerOfTwo = IsPow2(GetDataWidth()) && IsPow2(GetDataHeight());
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    // The flags are set before the upload, as it is the next upload that lets the CPU copy go.
    if (makeNoLongerReadable)
        MakeNoLongerReadable();
    // Compressed formats take the second path even when mips are requested, because RebuildMipMap
    // rejects them; their stored levels are uploaded as they are.
    if (!IsCompressed(m_TextureFormat) && updateMipmaps)
        UpdateImageData();
    else
        UpdateImageDataDontTouchMipmap();
}

void Texture2D::MakeNoLongerReadable()
{
    m_IsReadable = false;
    m_MadeUnreadable = true;
}

void Texture2D::UpdateImageData()
{
    RebuildMipMap();
    UploadTexture();
}

void Texture2D::UpdateImageDataDontTouchMipmap()
{
    UploadTexture();
}

void Texture2D::RebuildMipMap()
{
    // Nothing to do without a mip chain or without CPU pixels; this is not treated as an error.
    if (((m_TextureFlags & kTexFlagMipChain) == 0 && !HasMipMap()) || m_TexData == nullptr || m_TexData->GetData() == nullptr)
        return;
    if (IsCompressed(m_TextureFormat))
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    // The levels are written in place, so the block must be private first or other holders would
    // see the change.
    UnshareTextureData();
    for (int i = 0; i < m_TexData->GetImageCount(); ++i)
        CreateMipMaps(m_TexData->GetImageData(i), m_Width, m_Height, 1, m_TexData->GetFormat());
}

// ---------------------------------------------------------------------------------------------
// Serialization

template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    UnshareTextureData();

    constexpr bool kReading = std::is_same_v<TransferFunction, BinaryReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>;
    int width = m_TexData ? m_TexData->GetWidth() : 0;
    int height = m_TexData ? m_TexData->GetHeight() : 0;
    int completeImageSize = m_TexData ? (int)m_TexData->GetImageSize() : 0;
    int format = m_TexData ? ToInt(m_TexData->GetFormat()) : 0;
    int mipCount = m_TexData ? m_TexData->GetMipCount() : 1;
    int imageCount = m_TexData ? m_TexData->GetImageCount() : 0;
    // Reading starts from the members instead of the block, so a field the transfer leaves
    // untouched keeps its current value.
    if constexpr (kReading)
    {
        width = m_Width;
        height = m_Height;
        completeImageSize = m_CompleteImageSize;
        format = ToInt(m_TextureFormat);
        mipCount = m_MipCount;
        imageCount = m_ImageCount;
    }
    bool mipMapFlag = false;

    transfer.Transfer(width, "m_Width", 0x10);
    transfer.Transfer(height, "m_Height", 0x10);
    transfer.Transfer(completeImageSize, "m_CompleteImageSize", 0x10);
    transfer.Transfer(format, "m_TextureFormat", 1);
    // Version 1 stored only whether there were mips; TransferPixelData turns that flag into a
    // count. Later versions store the count itself.
    if (transfer.IsVersionSmallerOrEqual(1))
        transfer.Transfer(mipMapFlag, "m_MipMap");
    else
        transfer.Transfer(mipCount, "m_MipCount", 0x10);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_StreamingMipmaps, "m_StreamingMipmaps");
    transfer.Align();
    transfer.Transfer(m_StreamingMipmapsPriority, "m_StreamingMipmapsPriority");
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", 0x10);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", 1);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    // The stored name differs from the member name and has to stay, since it identifies the field
    // in existing records.
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");

    if constexpr (kReading)
    {
        // Must happen before TransferPixelData, which checks and uses these members. The mip count
        // is passed as an argument because it may still have to be derived.
        m_Width = width;
        m_Height = height;
        m_TextureFormat = static_cast<TextureFormat>(format);
        m_CompleteImageSize = completeImageSize;
        m_ImageCount = imageCount;
    }
    TransferPixelData(transfer, mipCount, mipMapFlag);
    transfer.Transfer(m_StreamData, "m_StreamData");
    if constexpr (kReading)
    {
        // A refused record has no image layout: its stream is dropped so no upload is queued
        // for sizes the checks above did not accept.
        if (m_TexData == nullptr)
            m_StreamData = StreamingInfo();
    }
}

template<class TransferFunction>
void Texture2D::TransferPixelData(TransferFunction& transfer, int mipCount, bool mipMapFlag)
{
    constexpr bool kReading = std::is_same_v<TransferFunction, BinaryReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>;
    if constexpr (!kReading)
    {
        // The written size covers all images with their mips. It becomes 0 when there are no
        // pixels or when they live in the stream.
        uint32_t size = m_TexData ? (uint32_t)(m_TexData->GetImageSize() * (uint64_t)m_TexData->GetImageCount()) : 0;
        // Streamed pixels live in the resource stream, not in the record.
        if (m_TexData == nullptr || m_TexData->GetData() == nullptr || !m_StreamData.path.empty())
            size = 0;
        transfer.TransferTypelessSize(size, "image data", 1);
        transfer.TransferTypelessData(size, m_TexData ? m_TexData->GetData() : nullptr);
        (void)mipCount;
        (void)mipMapFlag;
    }
    else
    {
        const int id = GetInstanceID();
        bool valid = true;
        // A texture written before it had pixels (no size, no format) reads back empty.
        const bool empty = m_Width == 0 && m_Height == 0 && m_TextureFormat == TextureFormat::None;
        // An empty texture is a normal case, so it is refused without an error message.
        if (empty)
            valid = false;
        else if (!IsValidTextureFormat(m_TextureFormat))
        {
            LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Invalid texture format (%d) for Texture2D", ToInt(m_TextureFormat));
            valid = false;
        }
        if (m_Width < 0 || m_Height < 0 || m_Width > kMaxTextureDimension || m_Height > kMaxTextureDimension)
        {
            LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Texture has out of range width / height");
            valid = false;
        }
        if (m_ImageCount < 0 || m_CompleteImageSize < 0)
            valid = false;
        if (IsCrunchedTextureFormat(m_TextureFormat))
            m_TextureFlags |= kTexFlagCrunched;
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // Old records with the flag set get a full chain for the GPU size; otherwise there is
            // one level.
            mipCount = mipMapFlag ? CalculateMipMapCount3D(ComputeGLTextureSize(m_Width, true, m_TextureFormat), ComputeGLTextureSize(m_Height, true, m_TextureFormat), 1) : 1;
        }
        if (valid)
        {
            m_GLWidth = ComputeGLTextureSize(m_Width, mipCount > 1, m_TextureFormat);
            m_GLHeight = ComputeGLTextureSize(m_Height, mipCount > 1, m_TextureFormat);
        }
        m_MipCount = std::max(1, mipCount);
        // Old pixels and GPU textures go before the new block is made. If the record is refused,
        // m_TexData stays null, and Transfer relies on that to drop the stream.
        ReleaseAll();

        uint32_t size = 0;
        transfer.TransferTypelessSize(size, "image data", 1);
        // When converting from a type tree the property may be missing from the record; then there
        // are no bytes to consume.
        const bool present = !transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty();
        const uint64_t layoutBytes = (uint64_t)(uint32_t)m_CompleteImageSize * (uint64_t)(uint32_t)std::max(m_ImageCount, 0);
        // Crunched data is exempt because its size cannot be worked out from the dimensions. An
        // excessive mip count is kept out of the calculation and reported by the next check.
        if (valid && !IsCrunchedTextureFormat(m_TextureFormat) && m_MipCount <= CalculateMipMapCount3D(std::max(m_Width, 1), std::max(m_Height, 1), 1))
        {
            // The stored size must cover what the layout says one image and its mips take.
            const uint64_t needed = CalculateImageMipMapSize(m_Width, m_Height, m_TextureFormat, m_MipCount);
            if ((uint64_t)(uint32_t)m_CompleteImageSize < needed)
            {
                LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Texture '%s': image size %d is smaller than the %llu bytes of a %dx%d texture of format %d with %d mips",
                                GetName(), m_CompleteImageSize, (unsigned long long)needed, m_Width, m_Height, ToInt(m_TextureFormat), m_MipCount);
                valid = false;
            }
        }
        if (valid && m_MipCount > CalculateMipMapCount3D(std::max(m_Width, 1), std::max(m_Height, 1), 1))
        {
            LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Texture '%s': %d mips are more than a %dx%d texture has", GetName(), m_MipCount, m_Width, m_Height);
            valid = false;
        }
        // The limit is that of a signed 32-bit int: two images of 0x40000000 bytes make 0x80000000
        // and are refused.
        if (valid && layoutBytes > 0x7FFFFFFFull)
        {
            LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Texture '%s': %d images of %d bytes exceed the texture limits", GetName(), m_ImageCount, m_CompleteImageSize);
            valid = false;
        }
        // A streamed, unreadable texture has size 0 here and gets a block that describes the
        // layout but holds no bytes.
        const bool allocate = valid && (m_IsReadable || size != 0);
        if (valid)
        {
            const MemLabelId label = PixelLabelFor(*this);
            m_TexData = ZOLVA_NEW(SharedTextureData, label)(label, m_Width, m_Height, m_TextureFormat, (uint64_t)(uint32_t)m_CompleteImageSize,
                                                           m_ImageCount, m_MipCount, allocate ? SharedTextureData::kAllocateBytes : 0);
            m_TexelSizeX = m_GLWidth > 0 ? 1.0f / (float)m_GLWidth : 1.0f;
            m_TexelSizeY = m_GLHeight > 0 ? 1.0f / (float)m_GLHeight : 1.0f;
            m_PowerOfTwo = IsPow2(m_Width) && IsPow2(m_Height);
        }
        if (present)
        {
            uint8_t* bytes = m_TexData ? m_TexData->GetData() : nullptr;
            // The sizes must match exactly, because the read fills the block directly.
            if (bytes != nullptr && size == layoutBytes)
            {
                transfer.TransferTypelessData(size, bytes);
                if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
                {
                    // Only type tree reads can come from data of the other byte order; the pixels
                    // arrive as raw bytes, so they are swapped here by format.
                    if (transfer.ConvertEndianess())
                        SwapTextureDataEndianness(m_TextureFormat, bytes, size);
                }
            }
            else
            {
                // Bytes that do not match the layout are read past and not used.
                std::vector<uint8_t> skipped(size);
                // The bytes must still be consumed, or the fields after them, such as
                // m_StreamData, would be read from the wrong position.
                transfer.TransferTypelessData(size, skipped.data());
                // Size 0 is the normal streamed case and keeps the block. Any other mismatch drops
                // it, which also makes Transfer clear the stream information.
                if (size != 0 && m_TexData != nullptr)
                {
                    LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Texture '%s': image data holds %u bytes but its layout needs %llu; the pixels are not used",
                                    GetName(), size, (unsigned long long)layoutBytes);
                    DropBlock(m_TexData);
                }
            }
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Texture2D)
INSTANTIATE_TEMPLATE_TRANSFER(Texture2D)
