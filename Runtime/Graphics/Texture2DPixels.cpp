// Reading and writing a Texture2D's CPU pixels, and copying the active render target into them.

#include "Runtime/Graphics/Texture2D.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Format/TextureDecompressionEntry.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

// Gives scripts and engine code access to a texture's pixels in CPU memory, one pixel, one block
// or one whole mip level at a time. Reads check that the data exists, check the image and mip
// index where the call takes them, then locate the level inside m_TexData and hand it to the image
// helpers. Writes first call UnshareTextureData, so that other holders of the same block keep
// their pixels, and raise m_UpdateCount. ReadPixels fills the same memory from the active render
// target through the device. Apart from that readback, nothing here sends pixels to the GPU.
#define TEXTURE_ERROR(...) LogStringFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), __VA_ARGS__)

namespace
{
// What GetPixel and GetPixelBilinear return when they cannot read; a caller cannot tell it from a
// pixel that really is white.
const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);
}

// Calls function once per pixel of the block's width by height, row by row from the start of the
// data. A texture without data gets no calls.
void ForEachTexturePixel(Texture2D& texture, TexturePixelFunction function, TexturePixelStep step)
{
    // Must come before the block is fetched: function may write through its pointer, and unsharing
    // may give the texture another block.
    texture.UnshareTextureData();
    SharedTextureData* block = texture.GetSharedTextureData();
    if (block == nullptr || block->GetData() == nullptr)
        return;
    size_t advance = GetTextureFormatBlockBytes(block->GetFormat());
    // Rounds the step down to an even number of bytes: 4 stays 4, 3 becomes 2.
    if (step == kTexturePixelStep16)
        advance = advance / 2 * 2;
    const int width = block->GetWidth();
    const int height = block->GetHeight();
    uint8_t* pixel = block->GetData();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, pixel += advance)
            function(&texture, pixel, x, y, width, height);
}

// Gate for most of the accessors below. It logs the reason for a failure once per texture and then
// fails silently, so a loop over pixels does not flood the log.
bool Texture2D::CheckReadable() const
{
    if (m_TexData != nullptr && m_TexData->GetData() != nullptr && m_TexData->GetWidth() != 0 && m_TexData->GetHeight() != 0)
        return true;
    if (m_ReportedUnreadable)
        return false;
    m_ReportedUnreadable = true;
    // Zero dimensions are tested first, because such a block can exist whatever m_IsReadable says.
    // The flag then separates a readable texture that has no data from one whose data scripts may
    // not access.
    if (m_TexData != nullptr && (m_TexData->GetWidth() == 0 || m_TexData->GetHeight() == 0))
        TEXTURE_ERROR("Texture '%s' is degenerate (dimensions %dx%d)", GetName(), m_TexData->GetWidth(), m_TexData->GetHeight());
    else if (m_IsReadable)
        TEXTURE_ERROR("Texture '%s' has no data", GetName());
    else
        TEXTURE_ERROR("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the Texture Import Settings.", GetName());
    return false;
}

// Reads from the top level of one image; image is checked here, while x and y go on as given
// together with the wrap flags.
ColorRGBAf Texture2D::GetPixel(int image, int x, int y) const
{
    if (!CheckReadable())
        return kWhite;
    if (image < 0 || image >= m_TexData->GetImageCount())
    {
        TEXTURE_ERROR("GetPixel called on an undefined image (valid values are 0 - %d", m_TexData->GetImageCount() - 1);
        return kWhite;
    }
    const TextureSettings& s = m_TextureSettings;
    // The two flags are true for each wrap mode other than repeat, separately per axis.
    return GetImagePixel(m_TexData->GetImageData(image), m_Width, m_Height, m_TexData->GetFormat(), s.m_WrapU != kTexWrapRepeat, s.m_WrapV != kTexWrapRepeat, x, y);
}

ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v) const
{
    if (!CheckReadable())
        return kWhite;
    if (image < 0 || image >= m_TexData->GetImageCount())
    {
        TEXTURE_ERROR("GetPixelBilinear called on an undefined image (valid values are 0 - %d", m_TexData->GetImageCount() - 1);
        return kWhite;
    }
    const TextureSettings& s = m_TextureSettings;
    return GetImagePixelBilinear(m_TexData->GetImageData(image), m_Width, m_Height, m_TexData->GetFormat(), s.m_WrapU != kTexWrapRepeat, s.m_WrapV != kTexWrapRepeat, u, v);
}

// Common entry for writers that need an ImageRef. It does not call CheckReadable, so callers that
// want its log message must do so themselves.
bool Texture2D::GetWriteImageReference(ImageRef* image, int imageIndex, int mip)
{
    if (m_TexData == nullptr)
        return false;
    UnshareTextureData();
    // Counted before the reference is known to be valid, so a failed request raises the counter
    // too.
    ++m_UpdateCount;
    return m_TexData->GetImageReference(image, imageIndex, mip);
}

void Texture2D::SetPixel(int image, int x, int y, const ColorRGBAf& color)
{
    if (!CheckReadable())
        return;
    if (image < 0 || image >= m_TexData->GetImageCount())
    {
        TEXTURE_ERROR("SetPixel called on an undefined image (valid values are 0 - %d", m_TexData->GetImageCount() - 1);
        return;
    }
    ImageRef ref;
    if (GetWriteImageReference(&ref, image, 0))
        ref.SetPixel(x, y, m_TextureSettings.m_WrapU != kTexWrapRepeat, m_TextureSettings.m_WrapV != kTexWrapRepeat, color);
    else if (IsCompressedTextureFormat(m_TextureFormat))
        TEXTURE_ERROR("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats");
    else
        TEXTURE_ERROR("Unable to retrieve image reference");
    // Adds to the increment already made in GetWriteImageReference, so one call raises the counter
    // by two; its value is not a number of writes.
    ++m_UpdateCount;
}

// An empty block succeeds before anything else is checked and leaves out untouched, even on an
// unreadable texture.
bool Texture2D::GetPixels(int x, int y, int blockWidth, int blockHeight, int mip, ColorRGBAf* out, int image) const
{
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    if (!CheckReadable())
        return false;
    if (mip < 0 || mip >= m_TexData->GetMipCount())
    {
        TEXTURE_ERROR("Invalid mip level");
        return false;
    }
    if (image < 0 || image >= m_TexData->GetImageCount())
    {
        TEXTURE_ERROR("GetPixels called on an undefined image (valid values are 0 - %d", m_TexData->GetImageCount() - 1);
        return false;
    }
    // Images lie one after another, each with its full mip chain, hence image times image size
    // plus the mip's offset within one image.
    const uint8_t* data = m_TexData->GetData() + (size_t)image * m_TexData->GetImageSize() + m_TexData->GetMipOffset(mip);
    // The shift can reach zero on the short side: a 256x64 texture at mip 7 gives 2 and 0, and the
    // 0 is raised to 1.
    return GetImagePixels(data, std::max(1, m_Width >> mip), std::max(1, m_Height >> mip), m_TexData->GetFormat(), x, y, blockWidth, blockHeight, out);
}

// Same checks and addressing as GetPixels, with 8-bit RGBA output instead of float colours.
bool Texture2D::GetPixels32Block(int x, int y, int blockWidth, int blockHeight, int mip, ColorRGBA32* out, int image) const
{
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    if (!CheckReadable())
        return false;
    if (mip < 0 || mip >= m_TexData->GetMipCount())
    {
        TEXTURE_ERROR("Invalid mip level");
        return false;
    }
    if (image < 0 || image >= m_TexData->GetImageCount())
    {
        TEXTURE_ERROR("GetPixels called on an undefined image (valid values are 0 - %d", m_TexData->GetImageCount() - 1);
        return false;
    }
    const uint8_t* data = m_TexData->GetData() + (size_t)image * m_TexData->GetImageSize() + m_TexData->GetMipOffset(mip);
    return GetImagePixels32(data, std::max(1, m_Width >> mip), std::max(1, m_Height >> mip), m_TexData->GetFormat(), x, y, blockWidth, blockHeight, out);
}

// Reads one whole level of image 0 as RGBA32. bufferSize counts pixels, not bytes. Missing data
// returns false without a message, since CheckReadable is not used here.
bool Texture2D::GetPixels32(int mip, ColorRGBA32* buffer, int bufferSize) const
{
    if (m_TexData == nullptr || m_TexData->GetData() == nullptr)
        return false;
    if (m_TexData->GetWidth() == 0 || m_TexData->GetHeight() == 0)
    {
        TEXTURE_ERROR("GetPixels32 called on a degenerate image (dimensions %dx%d)", m_TexData->GetWidth(), m_TexData->GetHeight());
        return false;
    }
    // Mip 0 stays valid even if the block reports a mip count of zero.
    if (mip < 0 || mip >= std::max(1, m_TexData->GetMipCount()))
    {
        TEXTURE_ERROR("Invalid mip level");
        return false;
    }
    const TextureFormat format = m_TexData->GetFormat();
    ImageRef level;
    // Formats that an ImageRef can describe are converted by the blit; the rest continue to the
    // decompressor below.
    if (m_TexData->GetImageReference(&level, 0, mip))
    {
        if (bufferSize < level.width * level.height)
        {
            TEXTURE_ERROR("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", bufferSize, level.width, level.height);
            return false;
        }
        ImageRef dst(level.width, level.height, level.width * 4, TextureFormat::RGBA32, buffer);
        dst.BlitFrom(level);
        return true;
    }
    if (!IsCompressedTextureFormat(format) || IsCrunchedTextureFormat(format))
        return false; // no crunch decoder in this path: the pixels cannot be produced
    const int m = GetTextureFormatMinimumMipSize(format);
    // Small levels are decoded at the format's minimum size, and the buffer must hold that. With a
    // minimum of 4, mip 3 of a 16x16 texture is nominally 2x2 but needs 16 pixels.
    const int w = std::max(m_Width >> mip, m), h = std::max(m_Height >> mip, m);
    if (bufferSize < w * h)
    {
        TEXTURE_ERROR("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", bufferSize, w, h);
        return false;
    }
    if (DecompressTextureFormat == nullptr)
        return false;
    const uint8_t* src = m_TexData->GetData() + m_TexData->GetMipOffset(mip);
    const int g = std::max(m, GetTextureFormatSizeGranularity(format));
    // When both sides are whole multiples of the granularity, the decoder can write straight into
    // the caller's buffer.
    if (w % g == 0 && h % g == 0)
        return DecompressTextureFormat(format, TextureFormat::RGBA32, w, h, src, w, h, buffer);
    // Rounds up to whole blocks: with g = 4, a width of 6 gives (6 + 3) / 4 * 4 = 8. The decoded
    // image is then cropped back to w by h, because the caller's buffer has no room for the extra
    // columns and rows.
    const int dw = (w + g - 1) / g * g, dh = (h + g - 1) / g * g;
    OwnedImage temp(dw, dh, TextureFormat::RGBA32);
    if (!DecompressTextureFormat(format, TextureFormat::RGBA32, w, h, src, dw, dh, temp.data))
        return false;
    ImageRef dst(w, h, w * 4, TextureFormat::RGBA32, buffer);
    dst.BlitFrom(temp.GetSubImage(0, 0, w, h));
    return true;
}

void Texture2D::SetPixels(int x, int y, int blockWidth, int blockHeight, const ColorRGBAf* colors, int count, int mip, int image)
{
    if (blockWidth == 0 || blockHeight == 0 || !CheckReadable())
        return;
    if (mip < 0 || mip >= m_TexData->GetMipCount())
    {
        TEXTURE_ERROR("Invalid mip level");
        return;
    }
    if (image < 0 || image >= m_TexData->GetImageCount())
    {
        TEXTURE_ERROR("SetPixels called on an undefined image (valid values are 0 - %d", m_TexData->GetImageCount() - 1);
        return;
    }
    // The data pointer has to be taken after this call, as unsharing may move the texture to
    // another block.
    UnshareTextureData();
    uint8_t* data = m_TexData->GetImageData(image) + m_TexData->GetMipOffset(mip);
    SetImagePixels(data, std::max(1, m_Width >> mip), std::max(1, m_Height >> mip), m_TexData->GetFormat(), x, y, blockWidth, blockHeight, count, colors);
    ++m_UpdateCount;
}

namespace
{
// Formats that the two 32-bit setters accept. They test this before requesting a reference, so a
// refused texture is neither unshared nor counted as changed.
bool AcceptsPixels32(TextureFormat f)
{
    return f == TextureFormat::Alpha8 || f == TextureFormat::RGB24 || f == TextureFormat::RGBA32 || f == TextureFormat::ARGB32 || f == TextureFormat::BGR24;
}
}

void Texture2D::SetPixels32(int mip, const ColorRGBA32* colors, int count)
{
    if (!AcceptsPixels32(m_TextureFormat))
    {
        TEXTURE_ERROR("SetPixels32 can only be called on a RGBA32 or BGRA32 texture but is being called on TextureFormat(%d)", ToInt(m_TextureFormat));
        return;
    }
    ImageRef level;
    if (!GetWriteImageReference(&level, 0, mip))
    {
        TEXTURE_ERROR("Invalid texture format (%d) for Texture2D::SetPixels32", ToInt(m_TextureFormat));
        return;
    }
    // Can only be tested once the level's size is known, so a wrong count has already unshared the
    // data. The match must be exact: mip 1 of a 64x32 texture takes 32 * 16 = 512 colours.
    if (colors == nullptr || count != level.width * level.height)
    {
        TEXTURE_ERROR("SetPixels32 called with invalid number of pixels in the array");
        return;
    }
    // The const_cast is there because ImageRef takes a mutable pointer; colors serves only as the
    // blit's source.
    level.BlitFrom(ImageRef(level.width, level.height, level.width * 4, TextureFormat::RGBA32, const_cast<ColorRGBA32*>(colors)));
}

// There is no count parameter: the caller must guarantee that colors holds blockWidth *
// blockHeight entries.
void Texture2D::SetBlockOfPixels32(int x, int y, int blockWidth, int blockHeight, int mip, const ColorRGBA32* colors)
{
    if (!AcceptsPixels32(m_TextureFormat))
    {
        TEXTURE_ERROR("SetPixels32 can only be called on a RGBA32 or BGRA32 texture but is being called on TextureFormat(%d)", ToInt(m_TextureFormat));
        return;
    }
    if (blockWidth <= 0 || blockHeight <= 0)
        return;
    ImageRef level;
    if (!GetWriteImageReference(&level, 0, mip))
    {
        TEXTURE_ERROR("Invalid texture format (%d) for Texture2D::SetPixels32", ToInt(m_TextureFormat));
        return;
    }
    // A block that sticks out is refused, not clipped: x = 60 with a width of 8 ends at 68 and
    // fails on a level 64 wide.
    if (colors == nullptr || x < 0 || y < 0 || x + blockWidth > level.width || y + blockHeight > level.height)
    {
        TEXTURE_ERROR("SetPixels32 called with invalid number of pixels in the array");
        return;
    }
    level.BlitFromAt(ImageRef(blockWidth, blockHeight, blockWidth * 4, TextureFormat::RGBA32, const_cast<ColorRGBA32*>(colors)), x, y);
}

// Copies a rectangle of the active target into the top level of one image. The destination corner
// must lie inside the texture, while the rectangle itself is clipped.
void Texture2D::ReadPixels(int image, int left, int bottom, int width, int height, int destX, int destY, uint32_t flags)
{
    if (destX < 0 || destY < 0 || destX >= GetDataWidth() || destY >= GetDataHeight())
    {
        TEXTURE_ERROR("Trying to read pixels out of bounds");
        return;
    }
    if (width < 0 || height < 0)
    {
        TEXTURE_ERROR("Negative read pixels rectangle width|height");
        return;
    }
    // Through the main-thread device: a threaded one answers the read on its own thread after the
    // commands already written (the frame being read), where calling the real device from here
    // would race them.
    GfxDevice* device = GetGfxDeviceForResources();
    if (device == nullptr)
        return;
    if (!device->IsInsideFrame() && device->IsActiveTargetBackBuffer())
        TEXTURE_ERROR("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.");
    // Without data the count is 0, so each index is refused here and the code below can rely on
    // m_TexData.
    const int imageCount = m_TexData != nullptr ? m_TexData->GetImageCount() : 0;
    if (image < 0 || image >= imageCount)
    {
        TEXTURE_ERROR("ReadPixels called on undefined image %d (valid values are 0 - %d", image, imageCount - 1);
        return;
    }
    if (!CanReadPixelsToTextureFormat(m_TextureFormat, device->GetRenderer()))
    {
        TEXTURE_ERROR("Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf");
        return;
    }
    ImageRef target;
    if (!GetWriteImageReference(&target, image, 0))
    {
        TEXTURE_ERROR("Unable to retrieve image reference");
        return;
    }
    // Cuts off the part left of the target: left = -10 with width = 100 becomes left = 0 with
    // width = 90, and destX stays as it was.
    if (left < 0)
    {
        width += left;
        left = 0;
    }
    if (bottom < 0)
    {
        height += bottom;
        bottom = 0;
    }
    // Keeps the copy inside the texture: destX = 200 and width = 100 on 256 columns leaves 56.
    if (width + destX > GetDataWidth())
        width = GetDataWidth() - destX;
    if (height + destY > GetDataHeight())
        height = GetDataHeight() - destY;
    // Clipping can use up the rectangle, as left = -100 with width = 50 gives -50.
    if (width <= 0 || height <= 0)
        return;
    device->ReadbackImage(target, left, bottom, width, height, destX, destY);
    // The flags hold two independent switches: a nonzero low byte flips the rows, a nonzero second
    // byte rebuilds the mips, and 0x0101 does both. The flip covers just the rectangle that was
    // read, so surrounding pixels keep their place.
    if ((flags & 0xFF) != 0)
    {
        ImageRef region = target.GetSubImage(destX, destY, width, height);
        region.FlipY();
    }
    // Runs after the flip, so that the smaller levels are built from the final top level.
    if ((flags & 0xFF00) != 0 && ((m_TextureFlags & kTexFlagMipChain) != 0 || HasMipMap()))
        RebuildMipMap();
}
