// How a Texture2D's pixels reach the device: the main and unscaled images, the skipped top mips,
// the upload record and the streamed path.

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureStreamingManager.h"
#include "Runtime/Graphics/TextureArrays.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureUploadMipSelection.h"
#include "Runtime/Graphics/Format/TextureDecompressionEntry.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Brings a texture's pixels to the graphics device, either from CPU memory or as a description of
// data to be streamed. UploadTexture obtains a main and an unscaled image from CreateUploadImages,
// and UploadImage packs each into a record for UploadTexture2DData, which skips top mips and sends
// the rest as they are or converted to RGBA32. For streamed textures FillAsyncUploadCommand works
// out offsets and sizes, UploadStreamedTexture2DLevels sends loaded levels, and
// AwaitStreamedUpload finishes on the texture's side. Both images come with a reference of their
// own, which UploadTexture must give back.
int GetDeviceUploadFormat(TextureFormat format)
{
    switch (format)
    {
        case TextureFormat::RGBA32: return kGfxFormatRGBA32;
        case TextureFormat::R8: return kGfxFormatR8;
        case TextureFormat::RGBAHalf: return kGfxFormatRGBAHalf;
        // The image layer has no 16-bit channel to convert from: R16 goes up as it is, which the
        // device can take whenever its caps let R16 be chosen (the attenuation ramp).
        case TextureFormat::R16: return kGfxFormatR16;
        // Tells the upload functions that the format has no direct counterpart here and that the
        // pixels need another route, usually conversion to RGBA32.
        default: return -1;
    }
}

namespace
{
// Device-limit step of an upload: the skip from the master texture limit, kept at 8 x 8 or more,
// one level less for padded images, raised while the top level exceeds the device's size.
int ComputeUploadSkip(int masterLimit, int mipCount, int width, int height, bool padded)
{
    // Leaves at least the last level: a limit of 3 on a chain of 2 mips skips 1. mipCount must be
    // 1 or more, which UploadTexture2DData checks beforehand.
    int skip = std::min(masterLimit, mipCount - 1);
    return ComputeFirstUploadMip(skip, mipCount, width, height, padded);
}

}

// Converts one image's tightly packed mip chain level by level. It takes no source size, so the
// caller must make sure that data covers all levels. After a false return, out may be partly
// filled.
bool ConvertMipChainToRGBA32(const uint8_t* data, int width, int height, TextureFormat format, int mipCount, std::vector<uint8_t>& out)
{
    out.assign((size_t)CalculateImageMipMapSize(width, height, TextureFormat::RGBA32, mipCount), 0);
    uint64_t srcOffset = 0, dstOffset = 0;
    for (int m = 0; m < mipCount; ++m)
    {
        const int w = std::max(1, width >> m), h = std::max(1, height >> m);
        ImageRef dst(w, h, w * 4, TextureFormat::RGBA32, out.data() + dstOffset);
        const uint8_t* src = data + srcOffset;
        if (IsCompressedTextureFormat(format))
        {
            // Compressed levels decode in whole blocks, so the target is rounded up and then
            // cropped: with g = 4, a 2x1 level is decoded as 4x4 and only its 2x1 corner is kept.
            const int g = std::max(GetTextureFormatMinimumMipSize(format), GetTextureFormatSizeGranularity(format));
            const int dw = (w + g - 1) / g * g, dh = (h + g - 1) / g * g;
            OwnedImage decoded(dw, dh, TextureFormat::RGBA32);
            if (DecompressTextureFormat == nullptr || !DecompressTextureFormat(format, TextureFormat::RGBA32, w, h, src, dw, dh, decoded.data))
                return false;
            dst.BlitFrom(decoded.GetSubImage(0, 0, w, h));
        }
        else
        {
            ImageRef source(w, h, w * (int)GetTextureFormatBlockBytes(format), format, const_cast<uint8_t*>(src));
            if (source.IsEmpty())
                return false;
            dst.BlitFrom(source);
        }
        // Source and destination advance separately because their level sizes differ. For a 4x2
        // chain the RGBA32 levels start at bytes 0, 32 and 40.
        srcOffset += CalculateImageSize(w, h, format);
        dstOffset += CalculateImageSize(w, h, TextureFormat::RGBA32);
    }
    return true;
}

// Uploads the one chain that the record describes. True means that something was handed to the
// device, which includes the single replacement pixel for oversized textures.
bool UploadTexture2DData(Texture2DUploadRecord& record)
{
    TextureFormat format = static_cast<TextureFormat>(record.format);
    if (IsCrunchedTextureFormat(format) || (record.uploadFlags & kUploadFlagCrunched) != 0)
    {
        if (record.data == nullptr)
            return false;
        // No crunch decoder is linked into the upload path yet.
        ErrorStringFormat("Failed to decompress Crunch texture data (size %dx%d format %d mips %d)", record.width, record.height, record.format, record.mipCount);
        return false;
    }
    // The record's device takes precedence; the real device serves only records that name none.
    GfxDevice* device = record.device != nullptr ? record.device : GetRealGfxDeviceUnchecked();
    if (device == nullptr || record.mipCount < 1)
        return false;

    const int maxSize = GetGraphicsCaps().maxTextureSize;
    int width = record.width, height = record.height;
    const int skip = ComputeUploadSkip(record.masterTextureLimit, record.mipCount, width, height, record.padded);
    uint64_t offset = 0;
    // Walks past the skipped levels, adding up their bytes and halving the size. A 1024x1024 chain
    // with skip = 2 passes the 1024 and 512 levels and starts at 256x256.
    for (int level = 0; level < skip; ++level)
    {
        offset += CalculateImageSize(width, height, format);
        width = std::max(width >> 1, 1);
        height = std::max(height >> 1, 1);
    }
    int mips = record.mipCount - skip;
    // Null stays null instead of becoming a small bogus address, because the tests below use it to
    // recognise an upload without pixels.
    const uint8_t* data = record.data != nullptr ? record.data + offset : nullptr;
    // The sizes are unsigned: 100 bytes with an offset of 400 must give 0, not a huge number that
    // would pass the size check.
    uint64_t size = record.dataSize > offset ? record.dataSize - offset : 0;

    static const uint8_t kTooLarge[4] = {0xFF, 0x80, 0x80, 0xFF}; // ARGB32: alpha 255, red 128, green 128, blue 255
    uint8_t fallbackPixel[4];
    // Reached when even the chosen level exceeds the limit, for instance when it is still 8192
    // wide and the device takes 4096. The texture becomes one coloured pixel with one mip, so the
    // id still has contents.
    if (width > maxSize || height > maxSize)
    {
        // RGBA order of the same colour.
        fallbackPixel[0] = kTooLarge[1];
        fallbackPixel[1] = kTooLarge[2];
        fallbackPixel[2] = kTooLarge[3];
        fallbackPixel[3] = kTooLarge[0];
        device->UploadTexture2D(record.textureId, fallbackPixel, 4, 1, 1, kGfxFormatRGBA32, 1);
        return true;
    }
    // Checked before any conversion, since ConvertMipChainToRGBA32 reads without knowing where the
    // data ends.
    const uint64_t needed = CalculateImageMipMapSize(width, height, format, mips);
    if (data != nullptr && size < needed)
    {
        ErrorStringFormat("Texture %u: %llu bytes of pixel data do not cover %dx%d in format %d with %d mips", record.textureId, (unsigned long long)size, width, height,
                          record.format, mips);
        return false;
    }
    const int uploadFormat = GetDeviceUploadFormat(format);
    // Without pixels there is nothing to convert, so a format with no direct counterpart is simply
    // created as RGBA32.
    if (uploadFormat >= 0 || data == nullptr)
    {
        device->UploadTexture2D(record.textureId, data, (size_t)size, width, height, uploadFormat >= 0 ? uploadFormat : kGfxFormatRGBA32, mips);
        return true;
    }
    // Local to this call: the device must have finished with the bytes, or hold its own copy, when
    // UploadTexture2D returns.
    std::vector<uint8_t> converted;
    if (!ConvertMipChainToRGBA32(data, width, height, format, mips, converted))
    {
        ErrorStringFormat("Texture %u: format %d cannot be converted for upload", record.textureId, record.format);
        return false;
    }
    device->UploadTexture2D(record.textureId, converted.data(), converted.size(), width, height, kGfxFormatRGBA32, mips);
    return true;
}

// Sends levels that are already loaded. No mips are skipped here, so data, width and height must
// already describe the first level wanted.
bool UploadStreamedTexture2DLevels(GfxDevice& device, TextureID id, const uint8_t* data, size_t size, int width, int height, TextureFormat format, int mipCount)
{
    const int uploadFormat = GetDeviceUploadFormat(format);
    // Compressed levels are passed on undecoded under their own format number, unlike in
    // UploadTexture2DData, which converts them to RGBA32. Null data takes this route whatever the
    // format.
    if (IsCompressedTextureFormat(format) || data == nullptr)
    {
        device.UploadTexture2D(id, data, size, width, height, ToInt(format), mipCount);
        return true;
    }
    if (uploadFormat >= 0)
    {
        device.UploadTexture2D(id, data, size, width, height, uploadFormat, mipCount);
        return true;
    }
    std::vector<uint8_t> converted;
    // The size test has to stand first, because the conversion trusts that the whole chain is
    // present.
    if (size < CalculateImageMipMapSize(width, height, format, mipCount) || !ConvertMipChainToRGBA32(data, width, height, format, mipCount, converted))
    {
        ErrorStringFormat("Texture %u: format %d cannot be converted for upload", id, ToInt(format));
        return false;
    }
    device.UploadTexture2D(id, converted.data(), converted.size(), width, height, kGfxFormatRGBA32, mipCount);
    return true;
}

// Allocates a block at the size the device needs for the given format, with room for all
// m_ImageCount images. The caller owns the returned reference.
SharedTextureData* Texture2D::AllocateConvertedImage(TextureFormat format) const
{
    const bool mips = HasMipMap();
    const int w = ComputeGLTextureSize(m_Width, mips, format);
    const int h = ComputeGLTextureSize(m_Height, mips, format);
    // Counted from the new size and not from the source, so the block can have more levels than
    // m_TexData.
    const int mipCount = mips ? CalculateMipMapCount3D(w, h, 1) : 1;
    const uint64_t imageSize = CalculateImageMipMapSize(w, h, format, mipCount);
    return ZOLVA_NEW(SharedTextureData, kMemTexture)(kMemTexture, w, h, format, imageSize, m_ImageCount, mipCount,
                                                    SharedTextureData::kAllocateBytes | SharedTextureData::kFillBytes);
}

// Chooses or builds the two images to upload and hands the caller one reference to each, even when
// both are the same block. m_TexData must not be null.
void Texture2D::CreateUploadImages(SharedTextureData** mainImage, SharedTextureData** unscaledImage)
{
    if (m_TextureDimension == 1)
        m_TextureDimension = kTexDim2D;
    const int g = GetTextureFormatSizeGranularity(m_TextureFormat);
    // The texture can go up unchanged only if both sides are multiples of the granularity and its
    // size is a power of two or other sizes are allowed. With a granularity of 4, a width of 6
    // leaves 2 and needs the slower path.
    if (m_Width % g == 0 && m_Height % g == 0 && (m_PowerOfTwo || IsNpotAllowed()))
    {
        // Retained twice because the block is returned through two pointers, and UploadTexture
        // releases each of them separately.
        m_TexData->Retain();
        m_TexData->Retain();
        *mainImage = m_TexData;
        *unscaledImage = m_TexData;
        m_TexelSizeX = m_Width > 0 ? 1.0f / (float)m_Width : 1.0f;
        m_TexelSizeY = m_Height > 0 ? 1.0f / (float)m_Height : 1.0f;
        return;
    }
    const bool compressed = IsCompressedTextureFormat(m_TextureFormat);
    SharedTextureData* converted = nullptr;
    // Usage mode 6 uses the padded image as its main one, so the scaled copy is not built.
    // Compressed sources are scaled in RGBA32, because filtering needs single pixels and not
    // blocks.
    if (m_UsageMode != 6)
        converted = AllocateConvertedImage(compressed ? TextureFormat::RGBA32 : m_TextureFormat);
    // Keeps the source format, since its pixels are copied one to one and not resampled.
    SharedTextureData* padded = AllocateConvertedImage(m_TextureFormat);

    const int sourceMips = std::max(1, m_TexData->GetMipCount());
    for (int image = 0; image < m_ImageCount; ++image)
    {
        if (converted != nullptr)
        {
            for (int m = 0; m < converted->GetMipCount(); ++m)
            {
                ImageRef dst;
                if (!converted->GetImageReference(&dst, image, m))
                    continue;
                // Picks the source level to scale from, limited to those that exist. A source with
                // a single mip gives min(..., 0) = 0, so each destination level is then scaled
                // from the top one.
                const int srcMip = std::min(ComputeMipLevelOffset(m_Width, m_Height, dst.width, dst.height), sourceMips - 1);
                const int sw = std::max(1, m_Width >> srcMip), sh = std::max(1, m_Height >> srcMip);
                const uint8_t* src = m_TexData->GetData() + (size_t)image * m_TexData->GetImageSize() + m_TexData->GetMipOffset(srcMip);
                if (compressed)
                {
                    const int gg = std::max(GetTextureFormatMinimumMipSize(m_TextureFormat), g);
                    // Rounds up to whole blocks, so a width of 10 decodes as 12 with gg = 4. The
                    // blit below takes only sw by sh of it, which keeps the extra columns out of
                    // the filtering.
                    const int dw = (sw + gg - 1) / gg * gg, dh = (sh + gg - 1) / gg * gg;
                    OwnedImage decoded(dw, dh, TextureFormat::RGBA32);
                    if (DecompressTextureFormat != nullptr && DecompressTextureFormat(m_TextureFormat, TextureFormat::RGBA32, sw, sh, src, dw, dh, decoded.data))
                        dst.BlitFrom(decoded.GetSubImage(0, 0, sw, sh), kImageBlitBilinearScale);
                }
                else
                {
                    ImageRef source(sw, sh, sw * (int)GetTextureFormatBlockBytes(m_TextureFormat), m_TextureFormat, const_cast<uint8_t*>(src));
                    dst.BlitFrom(source, kImageBlitBilinearScale);
                }
            }
        }
        // Stops at the shorter of the two chains; levels beyond the source's last one keep what
        // the allocation put there.
        for (int m = 0; m < padded->GetMipCount() && m < sourceMips; ++m)
        {
            const int sw = std::max(1, m_Width >> m), sh = std::max(1, m_Height >> m);
            const uint8_t* src = m_TexData->GetData() + (size_t)image * m_TexData->GetImageSize() + m_TexData->GetMipOffset(m);
            uint8_t* dstData = padded->GetImageData(image) + padded->GetMipOffset(m);
            const int pw = std::max(1, padded->GetWidth() >> m), ph = std::max(1, padded->GetHeight() >> m);
            if (compressed)
                CopyCompressedLevel(*m_TexData, dstData, pw, ph, image);
            else
            {
                const int bpp = (int)GetTextureFormatBlockBytes(m_TextureFormat);
                ImageRef dst(pw, ph, pw * bpp, m_TextureFormat, dstData);
                // The source goes in at 0, 0 unscaled: a 100x50 level covers that much of a 128x64
                // one. ExtendImageEdges then receives the covered size to deal with the remainder.
                dst.BlitFromAt(ImageRef(sw, sh, sw * bpp, m_TextureFormat, const_cast<uint8_t*>(src)), 0, 0);
                ExtendImageEdges(dst, sw, sh);
            }
        }
    }
    // Ownership differs per branch: the new blocks already carry the caller's reference, whereas
    // m_TexData needs an extra one before it can be handed out.
    if (m_UsageMode == 6)
    {
        *mainImage = padded;
        m_TexData->Retain();
        *unscaledImage = m_TexData;
    }
    else
    {
        *mainImage = converted;
        *unscaledImage = padded;
    }
}

// Describes one block in a record and uploads it at once. The record only borrows the pixel
// pointer, so the caller must hold its reference until this returns.
void Texture2D::UploadImage(SharedTextureData* image, TextureID id, int uploadFlags, int mipCount, bool padded)
{
    Texture2DUploadRecord record;
    record.textureId = id;
    record.data = image->GetData();
    // Covers all images, while width, height and mipCount describe a single one.
    record.dataSize = image->GetImageSize() * (uint64_t)image->GetImageCount();
    record.width = image->GetWidth();
    record.height = image->GetHeight();
    record.mipCount = mipCount;
    record.format = ToInt(image->GetFormat());
    record.forcedFallbackFormat = m_ForcedFallbackFormat;
    record.uploadFlags = uploadFlags;
    record.usageMode = m_UsageMode;
    record.colorSpace = GetActiveTextureColorSpace();
    record.masterTextureLimit = GetMasterTextureLimit();
    record.device = GetGfxDeviceForResources();
    record.padded = padded;
    record.downscaleFallback = m_DownscaleFallback;
    UploadTexture2DData(record);
}

// Uploads from CPU memory, applies the sampler settings, and at the end drops the CPU copy of a
// texture that is not readable. A second call on such a texture finds no data and ends in the
// error below.
void Texture2D::UploadTexture(int)
{
    const InstanceID id = GetInstanceID();
    if (m_TexData == nullptr || m_TexData->GetData() == nullptr)
    {
        // A texture made from an external pointer has no pixels of its own to send, so this is
        // logged as a script warning and not as an error.
        if ((m_TextureFlags & kTexFlagNativeTexture) != 0)
            LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, id, "You are trying to upload data for texture created with external texture pointer");
        else
            LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "No texture data available to upload");
        return;
    }
    if (m_TexData->GetWidth() == 0 || m_TexData->GetHeight() == 0)
        return;
    GfxDevice* device = GetGfxDeviceForResources();
    if (device == nullptr)
        return;

    SharedTextureData* mainImage = nullptr;
    SharedTextureData* unscaledImage = nullptr;
    CreateUploadImages(&mainImage, &unscaledImage);
    // In this mode the sampled texture includes the padding, so the texel size must follow the
    // padded size: a width of 100 padded to 128 gives 1/128.
    if (m_UsageMode == 6)
    {
        m_GLWidth = mainImage->GetWidth();
        m_GLHeight = mainImage->GetHeight();
        m_TexelSizeX = 1.0f / (float)m_GLWidth;
        m_TexelSizeY = 1.0f / (float)m_GLHeight;
    }
    int mipCount = mainImage->GetMipCount();
    const int renderer = device->GetRenderer();
    if ((renderer == 8 || renderer == 11 || renderer == 17) && !GetGraphicsCaps().hasImmutableTextureStorage)
        mipCount = HasMipMap() ? CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1) : 1;
    // The count computed from the GL size can exceed what the block holds; asking for 9 levels
    // from a block with 1 must give 1, or the upload would look for bytes that are not there.
    mipCount = std::min(mipCount, std::max(1, mainImage->GetMipCount()));

    int flags = kUploadFlagAlways;
    if (m_IsReadable)
        flags |= kUploadFlagReadable;
    if (IsCrunchedTextureFormat(m_TextureFormat) || (m_TextureFlags & kTexFlagCrunched) != 0)
        flags |= kUploadFlagCrunched;
    if ((m_TextureFlags & kTexFlagDeviceUploadFlag) != 0)
        flags |= kUploadFlagDevice8;
    // Only mode 6 puts the padded image in the main slot. In the other modes the main image is
    // scaled to fill its whole area or is the source itself.
    const bool paddedMain = m_UsageMode == 6 && (m_TexData->GetWidth() < mainImage->GetWidth() || m_TexData->GetHeight() < mainImage->GetHeight());
    UploadImage(mainImage, m_TexID, flags, mipCount, paddedMain);

    // A power of two shares no bits with the number below it: 128 & 127 is 0, whereas 96 & 95 is
    // 64 and marks the size as not a power of two.
    auto npot = [](const SharedTextureData* b) { return (b->GetWidth() & (b->GetWidth() - 1)) != 0 || (b->GetHeight() & (b->GetHeight() - 1)) != 0; };
    RegisterTextureID(m_TexID, this);
    m_TextureSettings.ApplyToCurrentDevice(m_TexID, GetDimension(), mainImage->GetMipCount() > 1, GetActiveTextureColorSpace(), GetSamplingMode(), npot(mainImage));
    m_IsUploaded = true;
    // Gives back the reference from CreateUploadImages; mainImage must not be read below this
    // point.
    device->ReleaseSharedTextureData(mainImage);

    // A second texture is needed only if the GL size differs from the data and the main image is
    // not already the unscaled one. Otherwise the reference to unscaledImage still has to be
    // released, which the else branch does.
    if ((m_TexData->GetWidth() != m_GLWidth || m_TexData->GetHeight() != m_GLHeight) && m_UsageMode != 6)
    {
        m_HasUnscaledTexture = true;
        const bool paddedUnscaled = m_TexData->GetWidth() < unscaledImage->GetWidth() || m_TexData->GetHeight() < unscaledImage->GetHeight();
        // Limited by the unscaled block's own level count as well, because its chain may be
        // shorter than the main image's.
        UploadImage(unscaledImage, GetUnscaledTextureID(), kUploadFlagAlways, std::min(mipCount, std::max(1, unscaledImage->GetMipCount())), paddedUnscaled);
        RegisterTextureID(m_UnscaledTexID, this);
        m_TextureSettings.ApplyToCurrentDevice(m_UnscaledTexID, GetDimension(), unscaledImage->GetMipCount() > 1, GetActiveTextureColorSpace(), GetSamplingMode(),
                                               npot(unscaledImage));
        device->ReleaseSharedTextureData(unscaledImage);
    }
    else
        unscaledImage->Release();

    device->SetTextureName(m_TexID, GetName());
    // Has to stay last: the padding and size comparisons above still read m_TexData. From here on
    // CheckReadable fails for this texture.
    if (!m_IsReadable)
    {
        m_TexData->Release();
        m_TexData = nullptr;
    }
}

void Texture2D::ApplySettings()
{
    // Done even before the first upload, so that UploadTexture later applies settings which
    // already suit the format.
    m_TextureSettings.ClearFilteringIfUnsupported(m_TextureFormat);
    // Without a GPU texture there is nothing to set yet: the upload applies the settings.
    if (!m_IsUploaded)
        return;
    const bool npot = (m_GLWidth & (m_GLWidth - 1)) != 0 || (m_GLHeight & (m_GLHeight - 1)) != 0;
    m_TextureSettings.ApplyToCurrentDevice(m_TexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), GetSamplingMode(), npot);
    if (m_HasUnscaledTexture)
        m_TextureSettings.ApplyToCurrentDevice(m_UnscaledTexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), GetSamplingMode(), npot);
}

// Describes the streamed data for the upload manager without reading any pixels. It also updates
// the texture itself: texel size, the uploaded and unscaled flags and, in usage mode 6, the GL
// size.
void Texture2D::FillAsyncUploadCommand(TextureUploadCommand& command, int mipSkip)
{
    command.format = ToInt(m_TextureFormat);
    command.path = m_StreamData.path; // made absolute by the upload manager, which owns the file system access
    const bool crunched = IsCrunchedTextureFormat(m_TextureFormat) || (m_TextureFlags & kTexFlagCrunched) != 0;
    uint64_t offset = 0;
    int width = m_Width, height = m_Height, first = 0;
    // The start of a level inside crunched data cannot be computed from its dimensions, so such
    // data is requested whole. Cube textures keep all their levels too.
    if (!crunched && m_TextureDimension != kTexDimCUBE)
    {
        first = ComputeFirstUploadMip(std::min(mipSkip, m_MipCount - 1), m_MipCount, width, height, false);
        // Moves the read position past the skipped levels. Skipping one level of a 512x512 RGBA32
        // texture adds 512 * 512 * 4 = 1048576 bytes and leaves 256x256.
        for (int level = 0; level < first; ++level)
        {
            offset += CalculateImageSize(width, height, m_TextureFormat);
            width = std::max(width >> 1, 1);
            height = std::max(height >> 1, 1);
        }
    }
    command.offset = m_StreamData.offset + offset;
    command.width = width;
    command.height = height;
    command.mipCount = m_MipCount - first;
    // Crunched data takes its stored size, as the size formula describes only the unpacked levels.
    command.dataSize = crunched ? m_StreamData.size : CalculateImageMipMapSize(width, height, m_TextureFormat, command.mipCount) * (uint64_t)std::max(m_ImageCount, 1);
    command.imageCount = std::max(m_ImageCount, 1);
    command.hasMipMaps = command.mipCount > 1;
    const int g = GetTextureFormatSizeGranularity(m_TextureFormat);
    // Same test as in CreateUploadImages, made on the full size and not on the size left after
    // skipping; the two should be changed together.
    const bool direct = m_Width % g == 0 && m_Height % g == 0 && (m_PowerOfTwo || IsNpotAllowed());
    command.needsConversion = !direct;
    // Fills in the sizes of both possible results, the scaled one in convertedFormat and the
    // padded one in the texture's own format. They start from the reduced width and height, so
    // skipped levels take no space.
    if (!direct)
    {
        const TextureFormat convertedFormat = IsCompressedTextureFormat(m_TextureFormat) ? TextureFormat::RGBA32 : m_TextureFormat;
        command.convertedFormat = ToInt(convertedFormat);
        command.convertedWidth = ComputeGLTextureSize(width, command.hasMipMaps, convertedFormat);
        command.convertedHeight = ComputeGLTextureSize(height, command.hasMipMaps, convertedFormat);
        command.convertedSize = CalculateImageMipMapSize(command.convertedWidth, command.convertedHeight, convertedFormat, command.mipCount);
        command.paddedWidth = ComputeGLTextureSize(width, command.hasMipMaps, m_TextureFormat);
        command.paddedHeight = ComputeGLTextureSize(height, command.hasMipMaps, m_TextureFormat);
        command.paddedSize = CalculateImageMipMapSize(command.paddedWidth, command.paddedHeight, m_TextureFormat, command.mipCount);
        if (m_UsageMode == 6)
        {
            m_GLWidth = command.convertedWidth;
            m_GLHeight = command.convertedHeight;
            m_TexelSizeX = 1.0f / (float)m_GLWidth;
            m_TexelSizeY = 1.0f / (float)m_GLHeight;
        }
    }
    else
    {
        m_TexelSizeX = m_Width > 0 ? 1.0f / (float)m_Width : 1.0f;
        m_TexelSizeY = m_Height > 0 ? 1.0f / (float)m_Height : 1.0f;
    }
    const int glW = ComputeGLTextureSize(width, command.hasMipMaps, m_TextureFormat), glH = ComputeGLTextureSize(height, command.hasMipMaps, m_TextureFormat);
    // A second texture is requested when the device size differs from the first streamed level,
    // except in mode 6, matching the rule in UploadTexture.
    command.needsUnscaledTexture = (glW != width || glH != height) && m_UsageMode != 6;
    if (command.needsUnscaledTexture)
        m_HasUnscaledTexture = true;
    // Set when the command is filled, before any pixels have arrived, so from now on ApplySettings
    // passes changes to the device.
    m_IsUploaded = true;
    if (TextureStreamingManager* manager = GetTextureStreamingManager())
        manager->AddTexture(*this);
}

// Completes a streamed upload and returns the base class's result. A texture without a stream path
// has nothing to wait for and returns false.
bool Texture2D::AwaitStreamedUpload()
{
    if (m_StreamData.path.empty())
        return false;
    // The unscaled id is registered before the base class waits, under the same size and mode
    // condition that calls for a second texture.
    if ((m_GLWidth != m_Width || m_GLHeight != m_Height) && m_UsageMode != 6)
        RegisterTextureID(m_UnscaledTexID, this);
    const bool result = Texture::AwaitStreamedUpload();
    if (TextureStreamingManager* manager = GetTextureStreamingManager())
        manager->AddTexture(*this);
    // The CPU copy is dropped whatever the result and whatever m_IsReadable says, so the pixel
    // accessors find no data afterwards.
    if (m_TexData != nullptr)
    {
        m_TexData->Release();
        m_TexData = nullptr;
    }
    return result;
}
