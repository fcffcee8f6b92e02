#pragma once

// PNG, JPEG and OpenEXR files in memory: decoders that read PNG or JPEG bytes into pixel rows
// (bottom-up when flipping, as textures keep them) and writers that turn images into PNG, JPEG
// or OpenEXR bytes. libpng, libjpeg-turbo and tinyexr do the coding.
//
// libpng and libjpeg report errors by jumping back to where they were entered (longjmp), which
// skips destructors: every call into them sits in a plain C-style function of the .cpp with no
// object that needs destroying, and the objects here only hold what those functions leave behind.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/Image.h"

#include <cstddef>
#include <cstdint>

// The reader a decoder pulls its bytes from: (user data, destination, byte count) -> bytes
// delivered.
typedef size_t (*ImageReadFunction)(void* userData, void* destination, size_t byteCount);

// The reader over bytes in memory: each read copies min(requested, remaining) bytes.
struct ImageMemoryReader
{
    const uint8_t* data;
    uint64_t remaining;
};
size_t ReadImageMemory(void* memoryReader, void* destination, size_t byteCount);

class ImageDecoder
{
public:
    virtual ~ImageDecoder() {}

    // Stores the reader, then reads the header. False when the header could not be read.
    bool Open(ImageReadFunction readFunction, void* userData);
    // Reads the header into width and height; on any error: failed, size 0 x 0, state released.
    virtual bool ReadHeader() = 0;
    // Decodes every pixel into destination (rows rowBytes apart) in format; with flip the first
    // decoded row goes to the last destination row. On error: failed, size 0 x 0. The library
    // state is released when it ends.
    virtual bool ReadImage(void* destination, int rowBytes, bool flip, TextureFormat format) = 0;

    bool HasFailed() const { return failed; }
    uint32_t GetWidth() const { return width; }
    uint32_t GetHeight() const { return height; }

    // The reader for bytes in memory: sets the memory reader as the user data.
    void SetMemorySource(const void* data, uint64_t size);

protected:
    void Fail();

public:
    bool failed = false;
    uint32_t width = 0;
    uint32_t height = 0;
    const void* source = nullptr;
    ImageReadFunction readFunction = nullptr;
    void* userData = nullptr;
    ImageMemoryReader memoryReader = {nullptr, 0};
    // libpng: read and info structures; libjpeg: decompression structure and its error manager.
    void* libraryState[2] = {nullptr, nullptr};
};

class PngDecoder : public ImageDecoder
{
public:
    ~PngDecoder() override;
    bool ReadHeader() override;
    // Formats RGBA32, ARGB32 and BGRA32; alpha 255 where the file has none.
    bool ReadImage(void* destination, int rowBytes, bool flip, TextureFormat format) override;
};

class JpegDecoder : public ImageDecoder
{
public:
    ~JpegDecoder() override;
    bool ReadHeader() override;
    // Formats RGB24, RGBA32, ARGB32, BGR24 and BGRA32.
    bool ReadImage(void* destination, int rowBytes, bool flip, TextureFormat format) override;

    // Set by the source when the data ended before the image did.
    bool truncated = false;
};

// Appends bytes to an encoder's output; when they do not fit, the capacity grows to the larger of
// the needed size and 1.5 times the current capacity.
typedef void (*ImageOutputAppendFunction)(dynamic_array<uint8_t>& output, const void* data, size_t size);
void AppendImageOutput(dynamic_array<uint8_t>& output, const void* data, size_t size);

// PNG of 8-bit RGB (format RGB24) or RGBA (RGBA32) pixels; rows are written from the last row of
// the buffer up.
bool WritePNGImage(const void* pixels, int width, int height, int rowBytes, TextureFormat format,
    dynamic_array<uint8_t>& output, ImageOutputAppendFunction append);
// Baseline-or-progressive JPEG of RGB24 pixels at quality (1-100), last row first.
bool WriteJPEGImage(const void* pixels, int width, int height, int rowBytes, int quality,
    dynamic_array<uint8_t>& output, ImageOutputAppendFunction append);

// The image's pixels as a PNG (RGBA when the format has alpha, else RGB), JPEG (RGB) or OpenEXR
// file appended to output. Other formats are converted first. True when output holds a file.
bool EncodeImageToPNG(const ImageRef& image, dynamic_array<uint8_t>& output);
bool EncodeImageToJPG(const ImageRef& image, dynamic_array<uint8_t>& output, int quality);

// OpenEXR option flags, tested in this order for the compression: ZIP, RLE, PIZ; none of them
// means no compression.
enum
{
    kEXRFlagOutputAsFloat = 1,
    kEXRFlagCompressZIP = 2,
    kEXRFlagCompressRLE = 4,
    kEXRFlagCompressPIZ = 8,
};
// Channels "A" (with alpha), "B", "G", "R" of 32-bit floats (flag 1) or half floats.
bool EncodeImageToEXR(const ImageRef& image, dynamic_array<uint8_t>& output, int flags);

// The 8 x 8 RGB24 image that stands in for undecodable data: a red question mark on white,
// rows bottom-up (192 bytes).
enum { kPlaceholderImageSize = 8, kPlaceholderImageBytes = 8 * 8 * 3 };
const uint8_t* GetPlaceholderImagePixels();

// ---- textures ----

class Texture2D;

namespace ImageConversion
{
    // Kinds of EncodeTexture output.
    enum EncodeKind
    {
        kEncodePNG = 0,
        kEncodeJPG = 1,
        kEncodeEXR = 2,
    };

    // Appends mip 0 of image 0 as a file of the kind (options: JPEG quality or the kEXRFlag bits).
    // A compressed format, pixels that cannot be viewed, EXR of a non-HDR format or a failed
    // writer log their error with the texture's instance id and give false. The texture's pixels
    // are not changed.
    bool EncodeTexture(Texture2D& texture, dynamic_array<uint8_t>& output, int kind, int options);
    // EncodeTexture as PNG into output (emptied first); false with output empty on failure.
    bool EncodeTextureToPNG(Texture2D& texture, dynamic_array<uint8_t>& output);

    // Loads PNG (first byte 0x89) or JPEG (0xFF) bytes into the texture: ARGB32 for PNG, RGB24
    // for JPEG, keeping the texture's mip chain; undecodable, empty or cut data gives the 8 x 8
    // placeholder. The texture then uploads. False only when the texture cannot be initialised.
    // A compress request is not acted on: the decoded pixels always reach the texture.
    bool LoadImageIntoTexture(Texture2D& texture, const void* data, size_t size, bool compress, bool markNonReadable);
    // LoadImageIntoTexture with the compress request a DXT1/3/5 texture makes; false for null.
    bool LoadImage(Texture2D* texture, const void* data, size_t size, bool markNonReadable);
}

namespace ImageConversionModule
{
    // Registers the module with the engine's module registry: no classes, three empty phases.
    void Register();
}
