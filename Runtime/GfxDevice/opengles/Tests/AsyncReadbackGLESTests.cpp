// Asynchronous readback on the driver: the bytes written are exactly the request's (its format,
// region, layers and kind), compared with texels the tests make themselves; a destination is
// followed by guard bytes that no readback may touch.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Testing/LogCapture.h"

#include <cstring>
#include <string>
#include <vector>

using namespace glestest;

namespace
{
// The whole destination starts out filled with this value, the requested part included, so pixels
// a readback leaves unwritten also tend to show up as mismatches in the callers' comparisons.
constexpr uint8_t kReadbackGuardGLES = 0xCD;
// Large enough to take an overrun at four bytes a pixel: a 16 x 16 one-byte request that wrote
// 1024 bytes would pass its 256 by 768, still inside the vector, so it is counted as a failure and
// does not corrupt the heap.
constexpr size_t kReadbackGuardBytesGLES = 1024;

// Runs a request into a destination of `bytes` bytes followed by guard bytes; the bytes written,
// or nothing when the readback did not finish.
std::vector<uint8_t> RunReadbackGLES(GfxDeviceGLES& d, GfxAsyncReadbackRequest request, size_t bytes)
{
    // The request keeps a raw pointer into this vector, so it must not be resized until the
    // polling below has ended.
    std::vector<uint8_t> destination(bytes + kReadbackGuardBytesGLES, kReadbackGuardGLES);
    request.destination = destination.data();
    GfxAsyncReadbackData* data = d.CreateAsyncReadbackData();
    d.AsyncReadback(data, request);
    // Bounded polling: a readback that never leaves the pending state ends as a failed expectation
    // after 100 updates and does not hang the test run.
    for (int i = 0; i < 100 && data->status == GfxAsyncReadbackData::kStatusPending; ++i)
        d.UpdateAsyncReadbackData(data, true);
    // The status is copied out because the data object is deleted before the checks.
    const int32_t status = data->status;
    d.DeleteAsyncReadbackData(data);
    // EXPECT and not ASSERT, as gtest's fatal assertions cannot be used in a function that returns
    // a value. The empty vector returned below is what lets the callers stop at their own size
    // checks.
    EXPECT_EQ(GfxAsyncReadbackData::kStatusDone, status);
    size_t smashed = 0;
    for (size_t i = bytes; i < destination.size(); ++i)
        smashed += destination[i] != kReadbackGuardGLES ? 1 : 0;
    EXPECT_EQ(0u, smashed) << "bytes written past the request's " << bytes;
    if (status != GfxAsyncReadbackData::kStatusDone)
        return {};
    // Cuts the guard bytes off, so callers can compare the size and the content with exactly what
    // they asked for.
    destination.resize(bytes);
    return destination;
}

// A texel of layer `layer` of mip `mip`, distinct in every channel across the textures used here.
std::array<uint8_t, 4> ReadbackTexelGLES(int x, int y, int layer, int mip)
{
    // The casts wrap modulo 256, so large coordinates are fine: x = 15 gives a red of 438, stored
    // as 182. Texel (3, 5) of layer 0, mip 0 is {90, 190, 10, 225}. Alpha does not depend on the
    // mip, so a read from the wrong mip shows in red and blue.
    return {static_cast<uint8_t>(x * 29 + layer * 7 + mip * 101 + 3), static_cast<uint8_t>(y * 37 + layer * 13 + 5),
            static_cast<uint8_t>(layer * 20 + mip * 50 + x + 7), static_cast<uint8_t>(255 - x * 5 - y * 3 - layer)};
}

// Clamps before scaling, so -2.5 gives 0 and 1.5 gives 255. std::lround rounds halves away from
// zero: 0.5 is 127.5 after scaling and becomes 128.
uint8_t UnormOfFloatGLES(float v) { return static_cast<uint8_t>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f)); }
}

// The fault: the readback wrote width x height x 4 bytes whatever the destination format, so a
// 16 x 16 Alpha8 request wrote 768 bytes past its 256-byte buffer. Every format writes its own
// pixel size, converted from the texture's texels.
TEST(AsyncReadbackGLES, WritesExactlyTheRequestsPixelsInItsFormat)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    const int w = 16, h = 16;
    std::vector<uint8_t> texels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto t = ReadbackTexelGLES(x, y, 0, 0);
            texels.insert(texels.end(), t.begin(), t.end());
        }
    // Both textures get the same bytes and differ only in format. The sRGB one must give those
    // bytes back unchanged; a conversion to linear on the way would alter them.
    const TextureID rgba = CreateTextureID(), srgb = CreateTextureID();
    ASSERT_TRUE(d->UploadTextureGLES(rgba, texels.data(), texels.size(), w, h, kGraphicsFormatRGBA8, 1));
    ASSERT_TRUE(d->UploadTextureGLES(srgb, texels.data(), texels.size(), w, h, kGraphicsFormatSRGBA8, 1));
    struct Case
    {
        const char* what;
        TextureID texture;
        GraphicsFormat format;
        // Written by hand in the table and not taken from the format description, so the expected
        // size does not depend on the code that describes formats.
        size_t pixelBytes;
    };
    const Case cases[] = {
        {"Alpha8", rgba, GraphicsFormat::Alpha8_UNorm, 1}, {"R8", rgba, GraphicsFormat::R8_UNorm, 1},
        {"RGB8", rgba, GraphicsFormat::RGB8_UNorm, 3},     {"RGBA8", rgba, GraphicsFormat::RGBA8_UNorm, 4},
        {"BGRA8", rgba, GraphicsFormat::BGRA8_UNorm, 4},   {"RGBA32F", rgba, GraphicsFormat::RGBA32_SFloat, 16},
        {"RGBA16F", rgba, GraphicsFormat::RGBA16_SFloat, 8}, {"sRGB texels as stored", srgb, GraphicsFormat::RGBA8_SRGB, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Field order is texture, mip, x, y, z, width, height, layers, format. The kind is left
        // out, so the request's default applies; the destination is filled in by RunReadbackGLES.
        GfxAsyncReadbackRequest request{c.texture, 0, 0, 0, 0, w, h, 1, static_cast<int32_t>(c.format)};
        const std::vector<uint8_t> out = RunReadbackGLES(*d, request, static_cast<size_t>(w * h) * c.pixelBytes);
        // Must be fatal: a failed readback returns an empty vector, and the loop below indexes it
        // without further checks.
        ASSERT_EQ(static_cast<size_t>(w * h) * c.pixelBytes, out.size());
        // Mismatches are counted and checked once per format, so a broken conversion gives one
        // failure and not 256.
        size_t mismatches = 0;
        for (int i = 0; i < w * h; ++i)
        {
            const uint8_t* t = &texels[static_cast<size_t>(i) * 4];
            const uint8_t* o = &out[static_cast<size_t>(i) * c.pixelBytes];
            bool same = true;
            switch (c.format)
            {
                // A one-byte destination still depends on the format for its source channel:
                // Alpha8 takes the texel's alpha, R8 its red. For texel (3, 5) that is 225 against
                // 90.
                case GraphicsFormat::Alpha8_UNorm: same = o[0] == t[3]; break;
                case GraphicsFormat::R8_UNorm: same = o[0] == t[0]; break;
                case GraphicsFormat::RGB8_UNorm: same = std::memcmp(o, t, 3) == 0; break;
                case GraphicsFormat::BGRA8_UNorm: same = o[0] == t[2] && o[1] == t[1] && o[2] == t[0] && o[3] == t[3]; break;
                case GraphicsFormat::RGBA32_SFloat:
                    for (int k = 0; k < 4; ++k)
                    {
                        float f;
                        // Copied out with memcpy because the output is a plain byte array, which
                        // may not be read through a float pointer.
                        std::memcpy(&f, o + k * 4, 4);
                        same = same && std::fabs(f - t[k] / 255.0f) < 1e-6f;
                    }
                    break;
                case GraphicsFormat::RGBA16_SFloat:
                    for (int k = 0; k < 4; ++k)
                    {
                        uint16_t half;
                        std::memcpy(&half, o + k * 2, 2);
                        // A half has 11 significant bits, so between 0.5 and 1 its steps are
                        // 1/2048. The tolerance of 1/1024 therefore accepts a conversion that
                        // rounds as well as one that truncates.
                        same = same && std::fabs(HalfToFloat(half) - t[k] / 255.0f) <= 1.0f / 1024.0f;
                    }
                    break;
                // RGBA8 and the sRGB case come here: all four stored bytes must match.
                default: same = std::memcmp(o, t, 4) == 0; break;
            }
            mismatches += same ? 0 : 1;
        }
        EXPECT_EQ(0u, mismatches);
    }
    // A sub-rectangle: rows bottom first, each width pixels long.
    GfxAsyncReadbackRequest part{rgba, 0, 3, 5, 0, 7, 2, 1, static_cast<int32_t>(GraphicsFormat::Alpha8_UNorm)};
    // 14 bytes is 7 x 2 with no padding. Seven one-byte pixels are not a multiple of four, so rows
    // packed at GL's default alignment of 4 would put the second row at byte 8; it has to start at
    // byte 7, with the alpha of texel (3, 6), 222.
    const std::vector<uint8_t> out = RunReadbackGLES(*d, part, 14);
    ASSERT_EQ(14u, out.size());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(ReadbackTexelGLES(x + 3, y + 5, 0, 0)[3], out[static_cast<size_t>(y * 7 + x)]) << x << ", " << y;
    for (TextureID t : {rgba, srgb})
    {
        d->DeleteTexture(t);
        FreeTextureID(t);
    }
    EXPECT_TRUE(d->CheckErrors("readback formats"));
}

// A texture whose storage holds its channels in another order is read through the format's
// swizzle, as sampling reads it: BGRA8 bytes live in RGBA storage.
TEST(AsyncReadbackGLES, SwizzledStorageIsReadInTheFormatsOwnChannels)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    // The test relies on the swizzle, so a device without that capability fails here and not with
    // confusing texel differences later.
    ASSERT_TRUE(d->GetCaps().hasTextureSwizzle);
    std::vector<uint8_t> bgra;
    for (int i = 0; i < 8; ++i)
    {
        const auto t = ReadbackTexelGLES(i % 4, i / 4, 0, 0);
        // Stores each texel as blue, green, red, alpha. Texel (1, 0) is {32, 5, 8, 250} and is
        // uploaded as 8, 5, 32, 250.
        bgra.insert(bgra.end(), {t[2], t[1], t[0], t[3]});
    }
    const TextureID tex = CreateTextureID();
    ASSERT_TRUE(d->UploadTextureGLES(tex, bgra.data(), bgra.size(), 4, 2, kGraphicsFormatBGRA8, 1));
    // This request shows whether the swizzle is applied: a plain copy of the storage would return
    // 8, 5, 32, 250 for texel (1, 0), where 32, 5, 8, 250 is expected.
    GfxAsyncReadbackRequest asRGBA{tex, 0, 0, 0, 0, 4, 2, 1, kGraphicsFormatRGBA8};
    const std::vector<uint8_t> out = RunReadbackGLES(*d, asRGBA, 32);
    ASSERT_EQ(32u, out.size());
    for (int i = 0; i < 8; ++i)
    {
        const auto t = ReadbackTexelGLES(i % 4, i / 4, 0, 0);
        EXPECT_EQ(0, std::memcmp(&out[static_cast<size_t>(i) * 4], t.data(), 4)) << "texel " << i;
    }
    // Source and destination order agree here, so the bytes must come back as uploaded. A plain
    // copy would pass this check too, which is why the RGBA request above is needed as well.
    GfxAsyncReadbackRequest asBGRA{tex, 0, 0, 0, 0, 4, 2, 1, kGraphicsFormatBGRA8};
    EXPECT_EQ(bgra, RunReadbackGLES(*d, asBGRA, 32)) << "the bytes as uploaded";
    d->DeleteTexture(tex);
    FreeTextureID(tex);
    EXPECT_TRUE(d->CheckErrors("swizzled readback"));
}

// Float textures are read as floats: nothing is lost on the way to a float destination, and an
// 8-bit destination gets the rounded values.
TEST(AsyncReadbackGLES, FloatTexturesKeepTheirValues)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    std::vector<float> texels;
    // The values are chosen to be damaged by any 8-bit step in between: red moves by 0.001, less
    // than 1/255, and blue runs from -2.5 to 4.5, far outside 0 to 1.
    for (int i = 0; i < 4 * 2; ++i)
        texels.insert(texels.end(), {0.001f * float(i), 0.3f + 0.07f * float(i), -2.5f + float(i), 0.125f * float(i)});
    const TextureID tex = CreateTextureID();
    ASSERT_TRUE(d->UploadTextureGLES(tex, texels.data(), texels.size() * 4, 4, 2, kGraphicsFormatRGBA32F, 1));
    GfxAsyncReadbackRequest exact{tex, 0, 0, 0, 0, 4, 2, 1, kGraphicsFormatRGBA32F};
    std::vector<uint8_t> out = RunReadbackGLES(*d, exact, texels.size() * 4);
    ASSERT_EQ(texels.size() * 4, out.size());
    // Compared bit for bit, with no tolerance, since source and destination have the same format.
    EXPECT_EQ(0, std::memcmp(out.data(), texels.data(), out.size()));
    GfxAsyncReadbackRequest red{tex, 0, 0, 0, 0, 4, 2, 1, kGraphicsFormatR32F};
    out = RunReadbackGLES(*d, red, 8 * 4);
    ASSERT_EQ(32u, out.size());
    for (int i = 0; i < 8; ++i)
    {
        float f;
        std::memcpy(&f, &out[static_cast<size_t>(i) * 4], 4);
        // The destination holds one float per texel and the source four, so texel i is compared
        // with source element i * 4, its red.
        EXPECT_EQ(texels[static_cast<size_t>(i) * 4], f) << "texel " << i;
    }
    GfxAsyncReadbackRequest bytes{tex, 0, 0, 0, 0, 4, 2, 1, kGraphicsFormatRGBA8};
    out = RunReadbackGLES(*d, bytes, 8 * 4);
    ASSERT_EQ(32u, out.size());
    // Both arrays have 32 elements in the same order, one per channel, so a single index serves
    // both. The tolerance of 1 covers rounding at a half: 0.3 scales to about 76.5, which may
    // become 76 or 77.
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(UnormOfFloatGLES(texels[i]), out[i], 1) << "channel " << i;
    d->DeleteTexture(tex);
    FreeTextureID(tex);
    EXPECT_TRUE(d->CheckErrors("float readback"));
}

// Every kind reads its own layers: array layers, 3D slices of a mip (which has fewer slices than
// mip 0), cube faces and cube-array layer-faces, each slice after the other in the destination.
TEST(AsyncReadbackGLES, ReadsTheRequestedLayersOfEveryTextureKind)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().hasCubeArray);
    struct Case
    {
        const char* what;
        uint32_t target;
        // The kind has to agree with the target: 1 is 2D, 2 is 3D, 3 is cube, 4 is 2D array and 5
        // is cube array.
        int kind, width, height, depth, mips; // depth: slices, or cubes for cube arrays
        // The region to read, in texels of the chosen mip. z is the first layer: a slice, an array
        // layer, a cube face, or cube * 6 + face for cube arrays.
        int mip, x, y, z, w, h, layers;
        GraphicsFormat format;
    };
    // In the cube-array case z = 7 is 1 * 6 + 1, the -X face of cube 1, and three layers from
    // there are -X, +Y and -Y in GL's face order. Most regions leave out part of the image, so
    // that a lost offset or a full-width row stride is noticed.
    const Case cases[] = {
        {"2D, mip 1", GL_TEXTURE_2D, 1, 8, 8, 1, 2, 1, 1, 0, 0, 3, 4, 1, GraphicsFormat::RGBA8_UNorm},
        {"2D array, layers 1 and 2", GL_TEXTURE_2D_ARRAY, 4, 4, 4, 3, 1, 0, 1, 0, 1, 3, 4, 2, GraphicsFormat::RGBA8_UNorm},
        {"3D, mip 1, both of its slices", GL_TEXTURE_3D, 2, 8, 8, 4, 2, 1, 1, 1, 0, 2, 3, 2, GraphicsFormat::RGBA8_UNorm},
        {"3D, mip 0, slice 3 as R8", GL_TEXTURE_3D, 2, 8, 8, 4, 2, 0, 2, 3, 3, 4, 2, 1, GraphicsFormat::R8_UNorm},
        {"cube, faces +Y, -Y and +Z", GL_TEXTURE_CUBE_MAP, 3, 4, 4, 1, 1, 0, 0, 1, 2, 4, 3, 3, GraphicsFormat::BGRA8_UNorm},
        {"cube array, cube 1 faces -X to -Y", GL_TEXTURE_CUBE_MAP_ARRAY, 5, 4, 4, 2, 1, 0, 1, 1, 7, 2, 2, 3, GraphicsFormat::RGBA8_UNorm},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Texels of every mip and layer, in the upload's order: cubes face by face with their
        // mips, the others mip by mip with every layer.
        auto layersOf = [&](int m) {
            // Only 3D textures lose depth from mip to mip: a depth of 4 has 4 >> 1 = 2 slices in
            // mip 1. Array layers and faces stay the same in number; a cube array of 2 cubes has
            // 12.
            return c.target == GL_TEXTURE_3D ? std::max(1, c.depth >> m) : c.target == GL_TEXTURE_CUBE_MAP ? 6
                   : c.target == GL_TEXTURE_CUBE_MAP_ARRAY                                                ? c.depth * 6
                                                                                                           : c.depth;
        };
        auto appendImage = [&](std::vector<uint8_t>& out, int layer, int m) {
            for (int y = 0; y < std::max(1, c.height >> m); ++y)
                for (int x = 0; x < std::max(1, c.width >> m); ++x)
                {
                    const auto t = ReadbackTexelGLES(x, y, layer, m);
                    out.insert(out.end(), t.begin(), t.end());
                }
        };
        std::vector<uint8_t> data;
        size_t faceBytes = 0;
        // Cube data is laid out face by face, and the upload is given the size of one face with
        // all its mips: here 4 x 4 x 4 = 64 of 384 bytes. For the other kinds faceBytes stays 0.
        if (c.target == GL_TEXTURE_CUBE_MAP)
        {
            for (int face = 0; face < 6; ++face)
                for (int m = 0; m < c.mips; ++m)
                    appendImage(data, face, m);
            faceBytes = data.size() / 6;
        }
        else
            for (int m = 0; m < c.mips; ++m)
                for (int layer = 0; layer < layersOf(m); ++layer)
                    appendImage(data, layer, m);
        const TextureID tex = CreateTextureID();
        if (c.target == GL_TEXTURE_2D)
            ASSERT_TRUE(d->UploadTextureGLES(tex, data.data(), data.size(), c.width, c.height, kGraphicsFormatRGBA8, c.mips));
        else
            ASSERT_TRUE(d->UploadTextureLayeredGLES(tex, c.target, GfxBytes(data.data(), data.size()), c.width, c.height, c.depth,
                                                    kGraphicsFormatRGBA8, c.mips, faceBytes));
        // Makes sure the texture has the mips the case counts on before one of them is read.
        ASSERT_EQ(c.mips, d->GetTextureRecord(tex)->mipCount);
        const size_t pixelBytes = GetGraphicsFormatDesc(c.format).blockSize;
        GfxAsyncReadbackRequest request{tex, c.mip, c.x, c.y, c.z, c.w, c.h, c.layers, static_cast<int32_t>(c.format), c.kind};
        // The size covers all layers tightly packed: the 3D case at mip 1 reads 2 x 3 texels of 2
        // slices at 4 bytes, 48 bytes.
        const std::vector<uint8_t> out = RunReadbackGLES(*d, request, static_cast<size_t>(c.w * c.h * c.layers) * pixelBytes);
        ASSERT_FALSE(out.empty());
        size_t mismatches = 0;
        for (int s = 0; s < c.layers; ++s)
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                {
                    // The expected texel is computed from absolute coordinates, region offset plus
                    // position, while the output below is indexed from the start of the region.
                    const auto t = ReadbackTexelGLES(c.x + x, c.y + y, c.z + s, c.mip);
                    // Slices follow each other without gaps. In the array case, with regions 3
                    // wide and 4 high, slice 1 at (1, 2) is pixel (1 * 4 + 2) * 3 + 1 = 19, at
                    // byte 76.
                    const uint8_t* o = &out[(static_cast<size_t>((s * c.h + y) * c.w + x)) * pixelBytes];
                    bool same = false;
                    if (c.format == GraphicsFormat::R8_UNorm)
                        same = o[0] == t[0];
                    else if (c.format == GraphicsFormat::BGRA8_UNorm)
                        same = o[0] == t[2] && o[1] == t[1] && o[2] == t[0] && o[3] == t[3];
                    else
                        same = std::memcmp(o, t.data(), 4) == 0;
                    // The counter rises for each mismatch, but only the first one is reported with
                    // its place, so a bad layer does not flood the log.
                    if (!same && mismatches++ == 0)
                        ADD_FAILURE() << "first mismatch at slice " << s << " (" << x << ", " << y << ")";
                }
        EXPECT_EQ(0u, mismatches);
        d->DeleteTexture(tex);
        FreeTextureID(tex);
    }
    EXPECT_TRUE(d->CheckErrors("layered readback"));
}

// Buffers (kind 0) are compute buffers found by their id; x is the byte offset, width the byte
// count. The fault: the id was looked up as a texture, so no buffer was ever read.
TEST(AsyncReadbackGLES, BufferReadbackWithAnOffsetCopiesThoseBytes)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    const uint32_t id = 611;
    // The last value is the id that the requests below pass where a texture request has its
    // texture id.
    GfxBuffer* buffer = d->CreateBuffer({256, kGfxBufferTargetComputeMask, 1, 0, 4, id});
    std::vector<uint8_t> bytes(256);
    // As 7 is odd, the 256 bytes modulo 256 are all different, so a readback starting at a wrong
    // offset cannot match by chance. Byte 40 is 281 - 256 = 25.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    d->InitializeBuffer(buffer, bytes.data(), 0);
    // A copy, not a reference: the cases change the device's capabilities and put these back.
    const GraphicsCapsGLES detected = d->GetCaps();
    struct Case
    {
        const char* what;
        int offset, size;
        bool copyBuffer;
    };
    const Case cases[] = {
        {"an offset", 40, 100, true},
        {"up to the last byte", 156, 100, true},
        {"the whole buffer", 0, 256, true},
        {"without buffer copies (read at once)", 13, 50, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Turns buffer copies off for the last case, so the path without them is tested even on a
        // driver that has them.
        d->GetWritableCaps().hasCopyBuffer = c.copyBuffer;
        GfxAsyncReadbackRequest request{id, 0, c.offset, 0, 0, c.size, 1, 1, 0, 0};
        const std::vector<uint8_t> out = RunReadbackGLES(*d, request, static_cast<size_t>(c.size));
        // Restored right after the readback, before the next case and before the pending test
        // below, which needs a readback that is not finished at once.
        d->GetWritableCaps() = detected;
        // A failed readback returns an empty vector, which differs from the expected range, so no
        // separate size check is needed. The second case ends exactly at the buffer's end: 156 +
        // 100 = 256.
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + c.offset, bytes.begin() + c.offset + c.size), out);
    }
    // The bytes are the buffer's at the request: a write right after it does not reach them.
    GfxAsyncReadbackData* data = d->CreateAsyncReadbackData();
    std::vector<uint8_t> first(16, 0);
    GfxAsyncReadbackRequest request{id, 0, 0, 0, 0, 16, 1, 1, 0, 0};
    request.destination = first.data();
    d->AsyncReadback(data, request);
    // The write below proves something only if it comes while the readback is still under way, so
    // a request that is already finished stops the test here.
    ASSERT_EQ(GfxAsyncReadbackData::kStatusPending, data->status);
    void* p = d->BeginBufferWrite(buffer, 0, 16);
    ASSERT_NE(nullptr, p);
    // Overwrites the very range that was requested. The original 16 bytes run from 1 to 106, so
    // 0xAB (171) is none of them and any leak of the new data would show.
    std::memset(p, 0xAB, 16);
    d->EndBufferWrite(buffer, 16);
    for (int i = 0; i < 100 && data->status == GfxAsyncReadbackData::kStatusPending; ++i)
        d->UpdateAsyncReadbackData(data, true);
    ASSERT_EQ(GfxAsyncReadbackData::kStatusDone, data->status);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16), first);
    d->DeleteAsyncReadbackData(data);
    d->DeleteBuffer(buffer);
    EXPECT_TRUE(d->CheckErrors("buffer readback"));
}

// Requests that cannot be read are refused with one error each and a failed status; ranges are
// tested at their end and one past it.
TEST(AsyncReadbackGLES, RequestsOutsideTheResourceOrItsFormatsAreRefused)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    const TextureID tex2D = CreateTextureID(), tex3D = CreateTextureID();
    // One block serves all three resources. The 3D texture needs 1024 bytes for mip 0 and 4 x 4 x
    // 2 x 4 = 128 for mip 1, which fit in these 2048; the 2D texture and the buffer use 64 each.
    const std::vector<uint8_t> texels(8 * 8 * 4 * 4 * 2, 90);
    ASSERT_TRUE(d->UploadTextureGLES(tex2D, texels.data(), 4 * 4 * 4, 4, 4, kGraphicsFormatRGBA8, 1));
    ASSERT_TRUE(d->UploadTextureLayeredGLES(tex3D, GL_TEXTURE_3D, GfxBytes(texels.data(), texels.size()), 8, 8, 4, kGraphicsFormatRGBA8, 2));
    const uint32_t bufferId = 612;
    GfxBuffer* buffer = d->CreateBuffer({64, kGfxBufferTargetComputeMask, 1, 0, 4, bufferId});
    d->InitializeBuffer(buffer, texels.data(), 0);
    const TextureID depthId = CreateTextureID();
    GfxDevice& device = *d;
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(depthId, 4, 4, 1, 1, 2, 2, 0);
    // Fatal because the table below reads this record's format to build an expected message.
    ASSERT_NE(nullptr, d->GetTextureRecord(depthId)) << "a depth texture at level 2 and above";
    const int rgba8 = kGraphicsFormatRGBA8;
    // Texture ids are handed out at run time, so the expected messages are put together from them.
    const std::string t2 = std::to_string(tex2D), t3 = std::to_string(tex3D);
    struct Case
    {
        const char* what;
        GfxAsyncReadbackRequest request;
        std::string error; // empty: accepted
    };
    // Accepted and refused requests sit side by side at the limits. Mip 1 of the 3D texture has 2
    // slices: 0 + 2 is allowed, 1 + 2 is not. In the 64-byte buffer 32 + 32 is allowed and 33 + 32
    // = 65 is not.
    const Case cases[] = {
        {"3D mip 1 up to its last slice", {tex3D, 1, 0, 0, 0, 4, 4, 2, rgba8, 2}, ""},
        {"3D mip 1, one slice past it", {tex3D, 1, 0, 0, 1, 4, 4, 2, rgba8, 2},
         "AsyncReadback: region (0, 0, 1) size (4, 4, 2) of mip 1 is outside texture " + t3},
        {"2D, one row past", {tex2D, 0, 0, 1, 0, 4, 4, 1, rgba8, 1}, "AsyncReadback: region (0, 1, 0) size (4, 4, 1) of mip 0 is outside texture " + t2},
        {"2D, a second layer", {tex2D, 0, 0, 0, 0, 4, 4, 2, rgba8, 1}, "AsyncReadback: region (0, 0, 0) size (4, 4, 2) of mip 0 is outside texture " + t2},
        {"a mip the texture lacks", {tex2D, 1, 0, 0, 0, 1, 1, 1, rgba8, 1}, "AsyncReadback: region (0, 0, 0) size (1, 1, 1) of mip 1 is outside texture " + t2},
        {"a 2D texture read as an array", {tex2D, 0, 0, 0, 0, 4, 4, 1, rgba8, 4}, "AsyncReadback: texture " + t2 + " has no storage of kind 4"},
        {"a compressed destination", {tex2D, 0, 0, 0, 0, 4, 4, 1, kGraphicsFormatETC2_RGBA8, 1},
         "AsyncReadback: pixels cannot be written in format " + std::to_string(kGraphicsFormatETC2_RGBA8)},
        {"a depth destination", {tex2D, 0, 0, 0, 0, 4, 4, 1, kGraphicsFormatD16, 1},
         "AsyncReadback: pixels cannot be written in format " + std::to_string(kGraphicsFormatD16)},
        {"a depth texture", {depthId, 0, 0, 0, 0, 4, 4, 1, rgba8, 1},
         "AsyncReadback: texture " + std::to_string(depthId) + " of format " + std::to_string(d->GetTextureRecord(depthId)->graphicsFormat) +
             " cannot be read back"},
        {"buffer bytes up to the end", {bufferId, 0, 32, 0, 0, 32, 1, 1, 0, 0}, ""},
        {"buffer bytes one past the end", {bufferId, 0, 33, 0, 0, 32, 1, 1, 0, 0},
         "AsyncReadback: 32 bytes at offset 33 are outside compute buffer " + std::to_string(bufferId) + " of 64 bytes"},
        {"an unknown buffer", {bufferId + 1, 0, 0, 0, 0, 4, 1, 1, 0, 0}, "AsyncReadback: compute buffer " + std::to_string(bufferId + 1) + " does not exist"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case has its own capture, opened before the request, so its messages are not mixed
        // with those of another case.
        LogCapture log;
        // 128 bytes, the size of the largest accepted request: 4 x 4 texels of 2 slices at 4
        // bytes.
        std::vector<uint8_t> destination(4 * 4 * 4 * 2, 0);
        GfxAsyncReadbackRequest request = c.request;
        request.destination = destination.data();
        GfxAsyncReadbackData* data = d->CreateAsyncReadbackData();
        d->AsyncReadback(data, request);
        // A refused request is expected not to be pending, so for those cases the loop body does
        // not run and the status is checked as AsyncReadback left it.
        for (int i = 0; i < 100 && data->status == GfxAsyncReadbackData::kStatusPending; ++i)
            d->UpdateAsyncReadbackData(data, true);
        if (c.error.empty())
        {
            EXPECT_EQ(GfxAsyncReadbackData::kStatusDone, data->status);
            log.ForbidAll();
        }
        else
        {
            // Refusal is seen as kStatusNone, neither done nor pending, so a caller that polls
            // while pending stops at once.
            EXPECT_EQ(GfxAsyncReadbackData::kStatusNone, data->status);
            log.Expect(kLogTypeError, c.error);
            // Together with the expected message this makes the error the only one allowed: a
            // second report for the same request fails the case.
            log.ForbidUnexpected();
        }
        EXPECT_TRUE(log.Verify());
        d->DeleteAsyncReadbackData(data);
    }
    // The depth texture belongs to its surface, so it goes with the surface and gets no
    // DeleteTexture call; its id is freed only afterwards.
    device.DestroyRenderSurface(depth);
    FreeTextureID(depthId);
    for (TextureID t : {tex2D, tex3D})
    {
        d->DeleteTexture(t);
        FreeTextureID(t);
    }
    d->DeleteBuffer(buffer);
    EXPECT_TRUE(d->CheckErrors("refused readbacks"));
}
