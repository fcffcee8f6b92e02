#pragma once

// A texture's pixel block shared with the render thread: the texture, upload records and the
// graphics device each hold a counted reference; the last holder (often the device, on its own
// thread) destroys it and frees it under the label it was allocated with.
//
// Layout: image i starts at i x image size; inside an image the mip levels follow each other,
// level m being max(1, width >> m) x max(1, height >> m). The bytes carry one pixel more than the
// images (nothing for block formats) so bilinear reads of the last pixel stay inside.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Utilities/SharedObject.h"

#include <cstdint>

class SharedTextureData : public ThreadSharedObject<SharedTextureData>
{
public:
    // Allocation flags: a value below 256 allocates nothing; otherwise the bytes are sized, and
    // filled with 0xCD when the low byte is non-zero.
    enum { kAllocateBytes = 0x100, kFillBytes = 0x01 };

    explicit SharedTextureData(MemLabelId label);
    SharedTextureData(MemLabelId label, int width, int height, TextureFormat format, uint64_t imageSize, int imageCount, int mipCount, uint16_t allocationFlags);

    bool IsSameLayout(const SharedTextureData& other) const;
    // A view of one mip of one image; false for an empty block or a block format.
    bool GetImageReference(ImageRef* out, int imageIndex, int mip) const;
    // Offset of a mip level inside one image.
    uint64_t GetMipOffset(int mip) const;

    // Takes a new layout and its bytes (copied, plus the tail pixel): imageCount images of
    // size / imageCount bytes each.
    void AssignPixels(int width, int height, TextureFormat format, int imageCount, int mipCount, const uint8_t* bytes, size_t size);
    // A private copy (same label field, bytes and layout) under memory label Texture.
    SharedTextureData* Clone() const;

    uint8_t* GetData() { return m_Data.empty() ? nullptr : m_Data.data(); }
    const uint8_t* GetData() const { return m_Data.empty() ? nullptr : m_Data.data(); }
    size_t GetDataSize() const { return m_Data.size(); }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    uint64_t GetImageSize() const { return m_ImageSize; }
    int GetImageCount() const { return m_ImageCount; }
    int GetMipCount() const { return m_MipCount; }
    uint8_t* GetImageData(int imageIndex) { return GetData() == nullptr ? nullptr : GetData() + (size_t)imageIndex * m_ImageSize; }

private:
    dynamic_array<uint8_t> m_Data;
    int m_Width = 0;
    int m_Height = 0;
    TextureFormat m_Format = TextureFormat::None;
    uint64_t m_ImageSize = 0;
    int m_ImageCount = 0;
    int m_MipCount = 0;
};

// A view of one mip of an upload record's pixels {data, image size, width, height, format}.
bool GetUploadImageReference(ImageRef* out, uint8_t* data, uint64_t imageSize, int width, int height, TextureFormat format, int imageIndex, int mip);
