#include "Runtime/Graphics/TextureArrays.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <cstring>

ZOLVA_IMPLEMENT_CLASS(Texture3D, 117, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(Texture2DArray, 187, kClassNoFlags)

namespace
{
    const uint64_t kTwoGigabytes = 2147483648ull;

    bool IsPowerOfTwoOrZero(int v) { return v >= 0 && (v & (v - 1)) == 0; }

    uint8_t* AllocatePixels(uint64_t size)
    {
        return static_cast<uint8_t*>(MallocWithLabel(static_cast<size_t>(std::max<uint64_t>(size, 1)), 32, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory));
    }

    bool Supports2DArrays() { return (GetGraphicsCaps().shaderCaps & kShaderCapTextureArrays) != 0; }

    int GraphicsFormatOf(TextureFormat format, bool sRGB) { return static_cast<int>(GetGraphicsFormatForTextureFormat(format, sRGB)); }
}

uint64_t CalculateVolumeSize(int width, int height, int depth, TextureFormat format, int mipCount)
{
    uint64_t total = 0;
    int w = std::max(width, 1), h = std::max(height, 1), d = std::max(depth, 1);
    for (int mip = 0; mip < std::max(mipCount, 1); ++mip)
    {
        total += CalculateImageSize(w, h, format) * static_cast<uint64_t>(d);
        w = std::max(w >> 1, 1);
        h = std::max(h >> 1, 1);
        d = std::max(d >> 1, 1);
    }
    return total;
}

// ---------------------------------------------------------------------------------------------
// Shared behaviour, written once for both classes.

#define ZOLVA_TEXTURE_VOLUME_COMMON(C, RebuildMessage)                                                                 \
    C::~C()                                                                                                            \
    {                                                                                                                  \
        FreeData();                                                                                                    \
        DestroyGpuTexture();                                                                                           \
    }                                                                                                                  \
    void C::FreeData()                                                                                                 \
    {                                                                                                                  \
        if (m_Data != nullptr)                                                                                         \
            FreeWithLabel(m_Data, kMemTexture);                                                                        \
        m_Data = nullptr;                                                                                              \
        m_DataSize = 0;                                                                                                \
    }                                                                                                                  \
    void C::MainThreadCleanup()                                                                                        \
    {                                                                                                                  \
        DestroyGpuTexture();                                                                                           \
        Super::MainThreadCleanup();                                                                                    \
    }                                                                                                                  \
    void C::DestroyGpuTexture()                                                                                        \
    {                                                                                                                  \
        if (!m_IsUploaded)                                                                                             \
            return;                                                                                                    \
        if (IsGfxDevice())                                                                                             \
            GetGfxDevice().DeleteTexture(m_TexID);                                                                     \
        m_IsUploaded = false;                                                                                          \
    }                                                                                                                  \
    void C::AwakeFromLoad(AwakeFromLoadMode mode)                                                                      \
    {                                                                                                                  \
        Super::AwakeFromLoad(mode);                                                                                    \
        if ((static_cast<int>(mode) == 0 || static_cast<int>(mode) == 4) && m_Data == nullptr)                         \
            return;                                                                                                    \
        if (!AwaitStreamedUpload())                                                                                    \
            UploadTexture();                                                                                           \
    }                                                                                                                  \
    void C::PrepareAfterRead() { QueueStreamedUpload(GetMipmapCount()); }                                              \
    void C::UploadToGfxDevice()                                                                                        \
    {                                                                                                                  \
        if (!TryReloadFromDisk(m_Data != nullptr, m_IsReadable))                                                       \
            UploadTexture();                                                                                           \
    }                                                                                                                  \
    void C::Apply(bool updateMipmaps)                                                                                  \
    {                                                                                                                  \
        if (updateMipmaps)                                                                                             \
            RebuildMipMap();                                                                                           \
        UploadTexture();                                                                                               \
    }                                                                                                                  \
    bool C::ExtractImage(ImageRef* image, int blitMode, bool, int) const                                               \
    {                                                                                                                  \
        if (m_Data == nullptr || image == nullptr)                                                                     \
            return false;                                                                                              \
        ImageRef source(m_Width, m_Height, m_Width * static_cast<int>(GetTextureFormatBlockBytes(m_Format)), m_Format, m_Data); \
        image->BlitFrom(source, blitMode);                                                                             \
        return true;                                                                                                   \
    }

ZOLVA_TEXTURE_VOLUME_COMMON(Texture2DArray, "")
ZOLVA_TEXTURE_VOLUME_COMMON(Texture3D, "")
#undef ZOLVA_TEXTURE_VOLUME_COMMON

// ---------------------------------------------------------------------------------------------
// Texture2DArray

bool Texture2DArray::InitTexture(int width, int height, int depth, TextureFormat format, bool mipChain)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int id = GetInstanceID();
    if (!Supports2DArrays())
    {
        ErrorStringInstance("Texture2DArray is not supported on this platform/GPU", id);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Invalid texture format (%i) for Texture2DArray", static_cast<int>(format));
        return false;
    }
    if (width < 1 || width > caps.maxTextureSize)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Texture2DArray has out of range width (got %i max supported %i)", width, caps.maxTextureSize);
        return false;
    }
    if (height < 1 || height > caps.maxTextureSize)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Texture2DArray has out of range height (got %i max supported %i)", height, caps.maxTextureSize);
        return false;
    }
    if (depth < 1 || depth > caps.maxTextureArraySlices)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Texture2DArray has out of range depth (got %i max supported %i)", depth, caps.maxTextureArraySlices);
        return false;
    }
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipChain ? CalculateMipMapCount3D(width, height, 1) : 1;
    const uint64_t slice = CalculateImageMipMapSize(width, height, format, m_MipCount);
    const uint64_t total = slice * static_cast<uint64_t>(depth);
    if (total >= kTwoGigabytes)
    {
        ErrorStringInstance("Texture2DArray is too large; only support up to 2GB sizes", id);
        return false;
    }
    uint8_t* buffer = AllocatePixels(total);
    if (buffer == nullptr)
        return false;
    std::memset(buffer, 0xFF, total);
    FreeData();
    m_SliceSize = 0;
    DestroyGpuTexture();
    m_Data = buffer;
    m_DataSize = static_cast<uint32_t>(total);
    m_SliceSize = static_cast<uint32_t>(slice);
    SetTexelSize(1.0f / width, 1.0f / height);
    return true;
}

bool Texture2DArray::SetSliceData(int slice, const void* data, uint64_t size)
{
    if (m_Data == nullptr || data == nullptr || slice < 0 || slice >= m_Depth)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Texture2DArray: slice %d is outside the array of %d slices or has no data", slice, m_Depth);
        return false;
    }
    if (size != m_SliceSize)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Texture2DArray: slice data of %llu bytes does not match the slice size of %u bytes",
                                  static_cast<unsigned long long>(size), m_SliceSize);
        return false;
    }
    std::memcpy(m_Data + static_cast<uint64_t>(slice) * m_SliceSize, data, size);
    return true;
}

void Texture2DArray::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringInstance("Rebuilding mipmaps of compressed 2DArray textures is not supported", GetInstanceID());
        return;
    }
    for (int slice = 0; slice < m_Depth; ++slice)
        CreateMipMaps(m_Data + static_cast<uint64_t>(slice) * m_SliceSize, m_Width, m_Height, 1, m_Format);
}

void Texture2DArray::UploadTexture()
{
    if (!Supports2DArrays() || m_Data == nullptr || m_SliceSize == 0 || !IsGfxDevice())
        return;
    const bool sRGB = GetActiveColorSpace() == 1 && GetStoredColorSpace() == 1;
    GetGfxDevice().UploadTexture2DArray(m_TexID, GfxBytes(m_Data, m_DataSize), m_Width, m_Height, m_Depth, GraphicsFormatOf(m_Format, sRGB), m_MipCount, 0);
    RegisterTextureID(m_TexID, this);
    ApplySettings();
    GetGfxDevice().SetTextureName(m_TexID, GetName());
    m_IsUploaded = true;
    if (!m_IsReadable)
        FreeData();
}

void Texture2DArray::FillAsyncUploadCommand(TextureUploadCommand& command, int)
{
    command.format = static_cast<int>(m_Format);
    command.path = m_StreamData.path;
    command.offset = m_StreamData.offset;
    command.sliceSize = m_SliceSize;
    command.depth = m_Depth;
    command.mipCount = m_MipCount;
    command.dataSize = IsCrunchedTextureFormat(m_Format) ? m_StreamData.size : CalculateImageMipMapSize(m_Width, m_Height, m_Format, m_MipCount) * m_Depth;
    command.hasMipMaps = HasMipMap();
    command.needsConversion = false;
    command.needsUnscaledTexture = false;
    m_IsUploaded = true;
}

// ---------------------------------------------------------------------------------------------
// Texture3D

bool Texture3D::InitTexture(int width, int height, int depth, TextureFormat format, bool mipChain)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int id = GetInstanceID();
    if (!IsPowerOfTwoOrZero(width) || !IsPowerOfTwoOrZero(height) || !IsPowerOfTwoOrZero(depth))
    {
        if (caps.npotSupport < (mipChain ? 2 : 1))
        {
            LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "NPOT Texture3D is not supported (%dx%dx%d)", width, height, depth);
            return false;
        }
    }
    if (!IsValidTextureFormat(format))
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Invalid texture format (%d) for Texture3D", static_cast<int>(format));
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Texture3D does not support compressed formats (format %d)", static_cast<int>(format));
        return false;
    }
    if (static_cast<unsigned>(width) > kMaxVolumeSize || static_cast<unsigned>(height) > kMaxVolumeSize || static_cast<unsigned>(depth) > kMaxVolumeSize)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width, height, depth, static_cast<int>(kMaxVolumeSize));
        return false;
    }
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipChain ? CalculateMipMapCount3D(width, height, depth) : 1;
    const uint64_t size = CalculateVolumeSize(width, height, depth, format, m_MipCount);
    if (size >= kTwoGigabytes)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width, height, depth);
        return false;
    }
    const uint64_t padded = size + GetTextureFormatBlockBytes(format);
    uint8_t* buffer = AllocatePixels(padded);
    if (buffer == nullptr)
        return false;
    std::memset(buffer, 0xCD, padded);
    FreeData();
    DestroyGpuTexture();
    m_Data = buffer;
    m_DataSize = static_cast<uint32_t>(size);
    SetTexelSize(1.0f / std::max(width, 1), 1.0f / std::max(height, 1));
    return true;
}

bool Texture3D::SetVolumeData(const void* data, uint64_t size)
{
    if (data == nullptr)
    {
        ErrorStringInstance("Texture3D: the volume data buffer is null", GetInstanceID());
        return false;
    }
    if (m_Data == nullptr || size != m_DataSize)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Texture3D: volume data of %llu bytes does not match the texture's %u bytes", static_cast<unsigned long long>(size), m_DataSize);
        return false;
    }
    std::memcpy(m_Data, data, size);
    return true;
}

void Texture3D::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringInstance("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    CreateMipMaps(m_Data, m_Width, m_Height, m_Depth, m_Format);
}

void Texture3D::UploadTexture()
{
    if (!GetGraphicsCaps().has3DTexture || !IsGfxDevice())
        return;
    // A non-readable volume uploaded once has no buffer left: the device gets an empty one.
    GetGfxDevice().UploadTexture3D(m_TexID, GfxBytes(m_Data, m_Data != nullptr ? m_DataSize : 0), m_Width, m_Height, m_Depth, GraphicsFormatOf(m_Format, false),
                                   GetMipmapCount(), 0);
    RegisterTextureID(m_TexID, this);
    ApplySettings();
    GetGfxDevice().SetTextureName(m_TexID, GetName());
    m_IsUploaded = true;
    if (!m_IsReadable)
        FreeData();
}

void Texture3D::FillAsyncUploadCommand(TextureUploadCommand& command, int)
{
    command.format = static_cast<int>(m_Format);
    command.path = m_StreamData.path;
    command.offset = m_StreamData.offset;
    command.depth = m_Depth;
    command.mipCount = m_MipCount;
    command.dataSize = IsCrunchedTextureFormat(m_Format) ? m_StreamData.size : CalculateVolumeSize(m_Width, m_Height, m_Depth, m_Format, m_MipCount);
    command.hasMipMaps = HasMipMap();
    command.needsConversion = false;
    command.needsUnscaledTexture = false;
    m_IsUploaded = true;
}
