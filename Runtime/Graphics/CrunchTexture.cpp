/*
 * Turns crunched texture bytes into one buffer of block-compressed pixels, laid out face after
 * face with each face's mip levels back to back. DecompressCrunchedTexture works in a fixed order:
 * open a kit context, check the stream's info, settle the format, size the buffer, unpack level by
 * level, close the context. Its size and format parameters go in describing the source and come
 * out describing the result. The DecrunchTextureData overloads wrap it: one repackages a shared
 * pixel block as a description, the other unpacks into temporary memory, hands the pixels to the
 * destination and frees them.
 */
#include "Runtime/Graphics/CrunchTexture.h"
#include <cstring>

#include "Platform/Crunch/CrunchDecompressor.h"
#include "Runtime/GfxDevice/TextureUploadInstruction.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>

namespace
{
    // Stream format codes with an engine format of their own; the others keep the caller's.
    bool MapCrunchFormat(uint32_t code, TextureFormat& format)
    {
        switch (code)
        {
            case 0: format = TextureFormat::DXT1; return true;
            case 1: format = TextureFormat::DXT3; return true;
            case 2: format = TextureFormat::DXT5; return true;
            case 10: format = TextureFormat::ETC_RGB4; return true;
            case 12: format = TextureFormat::ETC2_RGBA8; return true;
            default: return false;
        }
    }

    void LogCrunchError(const char* message)
    {
        LogString(message, 0, "", -1, kLogModeError, 0, 0);
    }
}

void* DecompressCrunchedTexture(const void* data, size_t& size, TextureFormat& format, int mipCount, int width,
    int height, int imageCount, MemLabelId memoryLabel, int firstMip)
{
    // The context is opened before anything is checked, so each exit below has to close it. At
    // this point size is still the length of the crunched input.
    CrunchUnpackContext* context = CrunchBeginUnpacking(data, size);

    CrunchTextureInfo info = {};
    // The struct carries its own size, which has to be filled in before the kit is given the
    // struct.
    info.structSize = sizeof(CrunchTextureInfo);
    if (!CrunchGetTextureInfo(data, size, &info))
    {
        LogCrunchError("Failed getting crunch texture info.");
        CrunchEndUnpacking(context);
        return nullptr;
    }
    if (info.userData0 != 1)
    {
        LogCrunchError("The texture could not be loaded because it has been encoded with an older version of Crunch. "
            "This can happen when loading AssetBundles containing Crunch-compressed textures built with Zolva "
            "version prior to 2017.3");
        CrunchEndUnpacking(context);
        return nullptr;
    }
    // Nothing to unpack would hand back an uninitialised buffer as texture data: refuse instead.
    if (firstMip >= mipCount || firstMip < 0 || imageCount <= 0 || imageCount > 6 || width <= 0 || height <= 0)
    {
        LogStringFormat("", -1, kLogModeError, 0,
            "Crunch texture has no level to unpack (first mip %d, mip count %d, %d images of %dx%d).", firstMip,
            mipCount, imageCount, width, height);
        CrunchEndUnpacking(context);
        return nullptr;
    }

    // This must come before the size calculations, which depend on the format. The result is not
    // checked: for an unlisted code the sizes are computed from the format the caller passed in.
    MapCrunchFormat(info.format, format);

    const int level0 = std::max(0, std::min(mipCount - 1, firstMip));
    // A shift can reach zero on the shorter side, hence the floor of 1: 256x64 at first mip 7
    // gives 2x1.
    int w = std::max(width >> level0, 1);
    int h = std::max(height >> level0, 1);
    const uint64_t faceSize = ComputeMipChainSize(w, h, format);
    const uint64_t total = faceSize * (uint64_t)imageCount;
    // From here on size is the output length, and it stays changed even if a later step fails and
    // null is returned.
    size = (size_t)total;
    uint8_t* buffer = (uint8_t*)ZOLVA_MALLOC_ALIGNED(memoryLabel, total > 0 ? total : 1, 16);
    // Levels the stream does not carry stay zero, never whatever the heap held.
    if (buffer != nullptr)
        memset(buffer, 0, total > 0 ? (size_t)total : 1);

    const uint32_t blockBytes = GetCrunchFormatBlockBytes(info.format);
    uint64_t levelStart = 0;
    void* faces[6];
    for (int level = firstMip; level < mipCount; ++level)
    {
        const uint64_t imageSize = ComputeImageSize(w, h, format);
        // Faces are faceSize apart and levels follow each other inside a face. For DXT1 at 8x8 the
        // levels take 32, 8, 8 and 8 bytes, so a face takes 56 and level 1 of face 2 starts at 32
        // + 2 * 56 = 144.
        for (int i = 0; i < imageCount; ++i)
            faces[i] = buffer + levelStart + (uint64_t)i * faceSize;
        // The pitch counts rows of 4x4 blocks, with a partial block rounded up: a width of 10
        // gives 3 blocks, which is 24 bytes at 8 bytes a block.
        const uint32_t rowPitch = (uint32_t)((w + 3) / 4) * blockBytes;
        // Each face's room for this level bounds what the kit may write, so a stream whose sizes
        // disagree with the texture's cannot write past the buffer.
        const uint32_t room = (uint32_t)std::min<uint64_t>(imageSize, UINT32_MAX - 1);
        // The kit writes one face per stream face: a stream with another face count than the
        // texture's would write through pointers that are not there.
        if (info.faces != (uint32_t)imageCount || levelStart + imageSize > faceSize || !CrunchUnpackLevel(context, faces, room, rowPitch, (uint32_t)level))
        {
            ZOLVA_FREE(memoryLabel, buffer);
            LogCrunchError("Failed unpacking crunch mip level.");
            CrunchEndUnpacking(context);
            return nullptr;
        }
        levelStart += imageSize;
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }

    // Closing can itself report failure, and then the buffer is discarded although every level was
    // unpacked.
    if (!CrunchEndUnpacking(context))
    {
        ZOLVA_FREE(memoryLabel, buffer);
        LogCrunchError("Failed crunch end.");
        return nullptr;
    }
    return buffer;
}

bool DecrunchTextureData(SharedTextureData& destination, const TextureDecodeTarget& source)
{
    // An image count of zero or less is treated as a single image.
    const int images = std::max(source.imageCount, 1);
    size_t size = (size_t)(source.bytesPerImage * (uint64_t)images);
    TextureFormat format = static_cast<TextureFormat>(source.format);
    void* data = source.data != nullptr ? DecompressCrunchedTexture(source.data, size, format, source.mipCount, source.width, source.height, images, kMemTempJobAlloc, 0)
                                        : nullptr;
    if (data == nullptr)
    {
        ErrorString("Decrunching failed.");
        return false;
    }
    // size and format were passed by reference, so here they describe the unpacked pixels and no
    // longer the crunched source.
    destination.AssignPixels(source.width, source.height, format, images, source.mipCount, static_cast<const uint8_t*>(data), size);
    ZOLVA_FREE(kMemTempJobAlloc, data);
    return true;
}

bool DecrunchTextureData(SharedTextureData& destination, const SharedTextureData& source)
{
    TextureDecodeTarget description;
    // The cast only satisfies the description's pointer type; the decompressor takes the bytes as
    // const.
    description.data = const_cast<uint8_t*>(source.GetData());
    description.bytesPerImage = source.GetImageSize();
    description.width = source.GetWidth();
    description.height = source.GetHeight();
    description.imageCount = source.GetImageCount();
    description.format = static_cast<int>(source.GetFormat());
    description.mipCount = source.GetMipCount();
    return DecrunchTextureData(destination, description);
}
