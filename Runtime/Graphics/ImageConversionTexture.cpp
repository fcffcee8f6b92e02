// Image files to and from Texture2D pixels: encoding mip 0 as PNG, JPEG or OpenEXR, and loading
// PNG or JPEG bytes into a texture (the placeholder image when they cannot be decoded).

#include "Runtime/Graphics/ImageConversion.h"

#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

namespace
{
    const char* EncodeKindName(int kind)
    {
        return kind == ImageConversion::kEncodePNG ? "PNG" : (kind == ImageConversion::kEncodeEXR ? "EXR" : "JPG");
    }

    bool IsDXTFormat(TextureFormat format)
    {
        return format == TextureFormat::DXT1 || format == TextureFormat::DXT3 || format == TextureFormat::DXT5;
    }

    // The texture's pixels ready for a decoded width x height image of the format: the block is
    // reused when it already has that layout, else the texture is initialised again (keeping its
    // mip chain). False when the initialisation refuses.
    bool PrepareLoadTarget(Texture2D& texture, int width, int height, TextureFormat format, ImageRef& target)
    {
        const bool mipmapped = (texture.GetTextureFlags() & kTexFlagMipChain) != 0 || texture.HasMipMap();
        const SharedTextureData* block = texture.GetSharedTextureData();
        const bool reuse = block != nullptr && block->GetData() != nullptr && texture.GetDataWidth() == width &&
                           texture.GetDataHeight() == height && block->GetFormat() == format;
        if (!reuse &&
            !texture.InitTexture(width, height, format, (mipmapped ? kTexFlagMipChain : 0) | kTexFlagDontInitializePixels, 1, -1, nullptr, 2))
            return false;
        return texture.GetWriteImageReference(&target, 0, 0);
    }

    bool DecodeIntoTexture(ImageDecoder& decoder, Texture2D& texture, const void* data, size_t size, TextureFormat format)
    {
        decoder.SetMemorySource(data, size);
        if (!decoder.ReadHeader())
            return false;
        ImageRef target;
        if (!PrepareLoadTarget(texture, (int)decoder.GetWidth(), (int)decoder.GetHeight(), format, target))
            return false;
        return decoder.ReadImage(target.data, target.rowBytes, true, static_cast<TextureFormat>(target.format));
    }
}

namespace ImageConversion
{
bool EncodeTexture(Texture2D& texture, dynamic_array<uint8_t>& output, int kind, int options)
{
    const InstanceID id = texture.GetInstanceID();
    const SharedTextureData* block = texture.GetSharedTextureData();
    TextureFormat format = block != nullptr ? block->GetFormat() : texture.GetTextureFormat();
    if (ToInt(format) == -1)
        format = TextureFormat::ARGB32;
    if (IsCompressedTextureFormat(format))
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id,
                        "Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats.");
        return false;
    }
    // A private copy of the pixels: encoding reads them but must not share a block someone writes.
    ImageRef image;
    if (!texture.GetWriteImageReference(&image, 0, 0))
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Unable to retrieve image reference");
        return false;
    }
    bool written = false;
    if (kind == kEncodePNG)
        written = EncodeImageToPNG(image, output);
    else if (kind == kEncodeJPG)
        written = EncodeImageToJPG(image, output, options);
    else if (kind == kEncodeEXR)
    {
        if (!IsHDRTextureFormat(format))
        {
            LogStringFormat(__FILE__, __LINE__, kLogModeError, id,
                            "Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture format.");
            return false;
        }
        written = EncodeImageToEXR(image, output, options);
    }
    if (!written)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, id, "Failed to encode to %s", EncodeKindName(kind));
        return false;
    }
    return true;
}

bool EncodeTextureToPNG(Texture2D& texture, dynamic_array<uint8_t>& output)
{
    output.clear();
    if (EncodeTexture(texture, output, kEncodePNG, 0))
        return true;
    output.clear();
    return false;
}

bool LoadImageIntoTexture(Texture2D& texture, const void* data, size_t size, bool compress, bool markNonReadable)
{
    // A compress request changes nothing: the decoded pixels always reach the texture, which keeps
    // the uncompressed format of its file.
    (void)compress;
    texture.UnshareTextureData();

    bool decoded = false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (bytes != nullptr && size != 0)
    {
        if (bytes[0] == 0xFF)
        {
            JpegDecoder decoder;
            decoded = DecodeIntoTexture(decoder, texture, data, size, TextureFormat::RGB24);
        }
        else if (bytes[0] == 0x89)
        {
            PngDecoder decoder;
            decoded = DecodeIntoTexture(decoder, texture, data, size, TextureFormat::ARGB32);
        }
    }
    if (!decoded)
    {
        if (!texture.InitTexture(kPlaceholderImageSize, kPlaceholderImageSize, TextureFormat::RGB24, 0, 1, -1, nullptr, 2))
            return false;
        ImageRef target;
        if (!texture.GetWriteImageReference(&target, 0, 0))
            return false;
        std::memcpy(target.data, GetPlaceholderImagePixels(), kPlaceholderImageBytes);
    }
    if (markNonReadable)
        texture.MakeNoLongerReadable();
    texture.UpdateImageData();
    return true;
}

bool LoadImage(Texture2D* texture, const void* data, size_t size, bool markNonReadable)
{
    if (texture == nullptr)
        return false;
    return LoadImageIntoTexture(*texture, data, size, IsDXTFormat(texture->GetTextureFormat()), markNonReadable);
}
}
