/*
 * Sizes, fills, copies and addresses the byte block behind a texture. The allocating constructor
 * and AssignPixels both add the tail after the images, so the block is longer than image size
 * times image count for formats that have one. The layout fields are stored beside the bytes, and
 * GetImageReference checks its indices against them before GetUploadImageReference turns them into
 * an address.
 */
#include "Runtime/Graphics/SharedTextureData.h"

#include "Runtime/Graphics/Format/TextureFormat.h"

#include <algorithm>
#include <cstring>

SharedTextureData::SharedTextureData(MemLabelId label)
    : ThreadSharedObject<SharedTextureData>(label), m_Data(label)
{
}

SharedTextureData::SharedTextureData(MemLabelId label, int width, int height, TextureFormat format, uint64_t imageSize, int imageCount, int mipCount, uint16_t allocationFlags)
    : ThreadSharedObject<SharedTextureData>(label), m_Data(label), m_Width(width), m_Height(height), m_Format(format), m_ImageSize(imageSize),
      m_ImageCount(imageCount), m_MipCount(mipCount)
{
    // The layout fields are already set here, so a block can describe its images while holding no
    // bytes; Clone relies on that by passing 0.
    if (allocationFlags < kAllocateBytes)
        return;
    // One pixel more than the images so bilinear reads of the last pixel stay inside.
    const size_t total = (size_t)(imageSize * (uint64_t)std::max(imageCount, 0)) + GetTextureFormatBlockBytes(format);
    m_Data.resize_uninitialized(total);
    if ((allocationFlags & 0xFF) != 0 && total != 0)
        memset(m_Data.data(), 0xCD, total);
}

void SharedTextureData::AssignPixels(int width, int height, TextureFormat format, int imageCount, int mipCount, const uint8_t* bytes, size_t size)
{
    m_Width = width;
    m_Height = height;
    m_Format = format;
    // At least one image, which keeps the division below from dividing by zero. It rounds down:
    // 100 bytes in 3 images give 33 each, and the last byte belongs to none.
    m_ImageCount = std::max(imageCount, 1);
    m_MipCount = mipCount;
    m_ImageSize = size / (size_t)m_ImageCount;
    const size_t tail = GetTextureFormatBlockBytes(format);
    m_Data.resize_uninitialized(size + tail);
    // With null bytes the images stay uninitialised; just the tail is zeroed.
    if (size != 0 && bytes != nullptr)
        memcpy(m_Data.data(), bytes, size);
    if (tail != 0)
        memset(m_Data.data() + size, 0, tail);
}

// Compares the description alone, not the pixels or the buffer length.
bool SharedTextureData::IsSameLayout(const SharedTextureData& other) const
{
    return m_Width == other.m_Width && m_Height == other.m_Height && m_Format == other.m_Format && m_ImageSize == other.m_ImageSize &&
           m_ImageCount == other.m_ImageCount && m_MipCount == other.m_MipCount;
}

uint64_t SharedTextureData::GetMipOffset(int mip) const
{
    return CalculateImageMipMapSize(m_Width, m_Height, m_Format, mip);
}

bool GetUploadImageReference(ImageRef* out, uint8_t* data, uint64_t imageSize, int width, int height, TextureFormat format, int imageIndex, int mip)
{
    // The image index and mip are not checked here, so callers must pass valid ones.
    if (data == nullptr || IsCompressedTextureFormat(format) || !IsUncompressedImageFormat(format))
        return false;
    // Small levels stop at one pixel: 8 x 2 at mip 2 gives 2 x 1, not 2 x 0.
    const int w = std::max(1, width >> mip);
    const int h = std::max(1, height >> mip);
    uint8_t* p = data + (size_t)imageIndex * imageSize + CalculateImageMipMapSize(width, height, format, mip);
    *out = ImageRef(w, h, w * (int)GetTextureFormatBlockBytes(format), format, p);
    return true;
}

bool SharedTextureData::GetImageReference(ImageRef* out, int imageIndex, int mip) const
{
    // Mip 0 stays reachable even when the mip count is 0.
    if (m_Data.empty() || imageIndex < 0 || imageIndex >= m_ImageCount || mip < 0 || mip >= std::max(m_MipCount, 1))
        return false;
    // The view is writable although the method is const: writing through it changes the pixels
    // that other holders share.
    return GetUploadImageReference(out, const_cast<uint8_t*>(m_Data.data()), m_ImageSize, m_Width, m_Height, m_Format, imageIndex, mip);
}

SharedTextureData* SharedTextureData::Clone() const
{
    SharedTextureData* copy = ZOLVA_NEW(SharedTextureData, GetMemoryLabel())(GetMemoryLabel(), m_Width, m_Height, m_Format, m_ImageSize, m_ImageCount, m_MipCount, 0);
    // Copies the whole buffer, tail included, so the clone needs no sizing of its own.
    copy->m_Data.assign(m_Data.begin(), m_Data.end());
    return copy;
}
