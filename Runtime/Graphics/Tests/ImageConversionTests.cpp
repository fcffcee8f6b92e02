// PNG, JPEG and OpenEXR coding. PNG fixtures are written at test time (with libpng for the colour
// types, interlacing and bit depths, and one by hand from the chunk layout); every decoded pixel is
// compared with the value the fixture's own pixels give, never with bytes saved from a run.

#include "Runtime/Graphics/ImageConversion.h"

#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <png.h>
#include <tinyexr.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Describes one test image. The same samples feed both the encoder and ExpectedPngRGBA, so the
    // expected pixels never depend on the decoder being tested.
    struct PngFixtureSpec
    {
        int width, height;
        int colorType;      // PNG_COLOR_TYPE_*
        int bitDepth;
        bool interlaced;
        // Samples row by row, top row first, as the file stores them (16-bit samples as values up
        // to 65535; palette images: indices).
        std::vector<int> samples;
        // For palette images each sample has to be below this size, because ExpectedPngRGBA uses
        // it as an index directly.
        std::vector<png_color> palette;
        // May be shorter than the palette; entries past its end count as opaque.
        std::vector<uint8_t> paletteAlpha;   // tRNS
        double gamma = 0.0;                  // gAMA when non-zero
    };

    // libpng calls this many times with pieces of the file. The I/O pointer is the output vector
    // that PngFixtureEncode registered, so each piece is appended in order.
    void PngFixtureWrite(png_structp png, png_bytep data, size_t length)
    {
        std::vector<uint8_t>* out = (std::vector<uint8_t>*)png_get_io_ptr(png);
        out->insert(out->end(), data, data + length);
    }

    // Bytes go straight into the vector, so there is nothing to flush. The function still has to
    // exist: given null, libpng falls back to its own flush, which takes the I/O pointer for a
    // FILE.
    void PngFixtureFlush(png_structp) {}

    // Plain C frame around libpng; rows are prepared by the caller.
    bool PngFixtureEncode(const PngFixtureSpec* spec, png_bytep* rows, std::vector<uint8_t>* out)
    {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports errors by jumping back here. The frame keeps only plain pointers because
        // a longjmp must not skip C++ destructors; for this reason MakePngFixture owns the row
        // vectors.
        if (setjmp(png_jmpbuf(png)))
        {
            png_destroy_write_struct(&png, &info);
            return false;
        }
        png_set_write_fn(png, out, PngFixtureWrite, PngFixtureFlush);
        png_set_IHDR(png, info, spec->width, spec->height, spec->bitDepth, spec->colorType,
            spec->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Palette, transparency and gamma have to be set before png_write_info, which writes the
        // chunks that precede the image data.
        if (!spec->palette.empty())
            png_set_PLTE(png, info, spec->palette.data(), (int)spec->palette.size());
        if (!spec->paletteAlpha.empty())
            png_set_tRNS(png, info, spec->paletteAlpha.data(), (int)spec->paletteAlpha.size(), nullptr);
        if (spec->gamma != 0.0)
            png_set_gAMA(png, info, spec->gamma);
        png_write_info(png, info);
        // This call takes complete rows and runs the seven Adam7 passes itself when the image is
        // interlaced, so both kinds share one path.
        png_write_image(png, rows);
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        return true;
    }

    int PngChannels(int colorType)
    {
        switch (colorType)
        {
            case PNG_COLOR_TYPE_GRAY: return 1;
            case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
            case PNG_COLOR_TYPE_RGB: return 3;
            case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
            default: return 1;   // palette
        }
    }

    std::vector<uint8_t> MakePngFixture(const PngFixtureSpec& spec)
    {
        const int channels = PngChannels(spec.colorType);
        // Rows are padded to whole bytes. Seven grey pixels at 2 bits make 14 bits, hence 2 bytes.
        const size_t rowBits = (size_t)spec.width * channels * spec.bitDepth;
        std::vector<std::vector<uint8_t>> rowData(spec.height, std::vector<uint8_t>((rowBits + 7) / 8, 0));
        for (int y = 0; y < spec.height; ++y)
            for (int i = 0; i < spec.width * channels; ++i)
            {
                const int v = spec.samples[(size_t)y * spec.width * channels + i];
                std::vector<uint8_t>& row = rowData[y];
                if (spec.bitDepth == 16)
                {
                    // PNG stores 16-bit samples high byte first.
                    row[i * 2] = (uint8_t)(v >> 8);
                    row[i * 2 + 1] = (uint8_t)v;
                }
                else if (spec.bitDepth == 8)
                    row[i] = (uint8_t)v;
                else
                {
                    const size_t bit = (size_t)i * spec.bitDepth;
                    // Small samples are packed from the top bit down. At 2 bits, sample 1 starts
                    // at bit 2 and is shifted left by 8 - 2 - 2 = 4. The OR relies on the row
                    // starting as zeros.
                    row[bit / 8] |= (uint8_t)(v << (8 - spec.bitDepth - bit % 8));
                }
            }
        // These pointers refer to the buffers inside rowData, which must not be resized until
        // encoding is done.
        std::vector<png_bytep> rows;
        for (auto& r : rowData)
            rows.push_back(r.data());
        std::vector<uint8_t> out;
        // A failed encode is recorded, but the function still returns the bytes it has, so the
        // calling test goes on and may report further failures.
        EXPECT_TRUE(PngFixtureEncode(&spec, rows.data(), &out));
        return out;
    }

    // The result of DecodeWith. Width and height are filled once the header has been read, so they
    // can be non-zero while ok is false.
    struct DecodedImage
    {
        bool ok = false;
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> pixels;
    };

    // Runs a decoder in its required order: source, header, then pixels. Along the way it checks
    // what PNG and JPEG decoders share: the failure flag agrees with the return value, and a
    // failed decoder reports no size. pixelBytes has to match the format, since it sets both
    // buffer size and row stride.
    template<class Decoder>
    DecodedImage DecodeWith(const std::vector<uint8_t>& bytes, TextureFormat format, int pixelBytes, bool flip = true)
    {
        DecodedImage result;
        Decoder decoder;
        decoder.SetMemorySource(bytes.data(), bytes.size());
        if (!decoder.ReadHeader())
        {
            EXPECT_EQ(decoder.GetWidth(), 0u);
            return result;
        }
        result.width = decoder.GetWidth();
        result.height = decoder.GetHeight();
        // The buffer can only be sized after the header is known. Filling it with 0xCD makes
        // pixels that the decoder skips differ from zeroed ones.
        result.pixels.assign((size_t)result.width * result.height * pixelBytes, 0xCD);
        result.ok = decoder.ReadImage(result.pixels.data(), (int)result.width * pixelBytes, flip, format);
        EXPECT_EQ(result.ok, !decoder.HasFailed());
        if (!result.ok)
        {
            // A failure during the pixels also clears the decoder's size, although result keeps
            // the one taken from the header.
            EXPECT_EQ(decoder.GetWidth(), 0u);
            EXPECT_EQ(decoder.GetHeight(), 0u);
        }
        return result;
    }

    // Expected RGBA of pixel (x, y) (top row 0) of a fixture, from its own samples.
    std::array<int, 4> ExpectedPngRGBA(const PngFixtureSpec& spec, int x, int y)
    {
        const int channels = PngChannels(spec.colorType);
        const int* s = &spec.samples[((size_t)y * spec.width + x) * channels];
        // Follows the conversion expected of the decoder. 16-bit samples keep their high byte, so
        // 0x1234 gives 0x12. Grey below 8 bits is stretched to the full range: 2 at 2 bits gives 2
        // * 255 / 3 = 170. Palette indices never pass through here.
        auto to8 = [&](int v) {
            if (spec.bitDepth == 16)
                return v >> 8;
            if (spec.bitDepth < 8 && spec.colorType == PNG_COLOR_TYPE_GRAY)
                return v * 255 / ((1 << spec.bitDepth) - 1);
            return v;
        };
        switch (spec.colorType)
        {
            case PNG_COLOR_TYPE_GRAY: return {to8(s[0]), to8(s[0]), to8(s[0]), 255};
            case PNG_COLOR_TYPE_GRAY_ALPHA: return {to8(s[0]), to8(s[0]), to8(s[0]), to8(s[1])};
            case PNG_COLOR_TYPE_RGB: return {to8(s[0]), to8(s[1]), to8(s[2]), 255};
            case PNG_COLOR_TYPE_RGB_ALPHA: return {to8(s[0]), to8(s[1]), to8(s[2]), to8(s[3])};
            default:
            {
                const png_color c = spec.palette[s[0]];
                // An index beyond the transparency table is opaque, as for index 4 in the palette
                // made by PngSpec.
                const int a = s[0] < (int)spec.paletteAlpha.size() ? spec.paletteAlpha[s[0]] : 255;
                return {c.red, c.green, c.blue, a};
            }
        }
    }

    // Deterministic values below modulo. With seed 1 and modulo 256, sample 4 is 148 + 11 + 5 =
    // 164. The i / 3 term breaks up the regular step, so swapped pixels or channels are likely to
    // show.
    std::vector<int> PatternSamples(int count, int modulo, int seed)
    {
        std::vector<int> samples(count);
        for (int i = 0; i < count; ++i)
            samples[i] = (i * 37 + seed * 11 + (i / 3) * 5) % modulo;
        return samples;
    }

    PngFixtureSpec PngSpec(int w, int h, int colorType, int bitDepth, bool interlaced, int seed)
    {
        PngFixtureSpec spec;
        spec.width = w;
        spec.height = h;
        spec.colorType = colorType;
        spec.bitDepth = bitDepth;
        spec.interlaced = interlaced;
        const int count = w * h * PngChannels(colorType);
        // Palette samples stay below 5, the number of entries set below. Other types use the whole
        // range of the bit depth, up to 65535 at 16 bits.
        spec.samples = PatternSamples(count, colorType == PNG_COLOR_TYPE_PALETTE ? 5 : (1 << bitDepth), seed);
        if (colorType == PNG_COLOR_TYPE_PALETTE)
        {
            spec.palette = {{10, 20, 30}, {200, 0, 0}, {0, 210, 0}, {1, 2, 250}, {99, 98, 97}};
            spec.paletteAlpha = {255, 0, 128, 7};   // index 4 has no entry: opaque
        }
        return spec;
    }

    uint32_t PngCrc(const uint8_t* type, const std::vector<uint8_t>& data)
    {
        // The checksum starts with the four type bytes and continues over the data. The length
        // field is not part of it.
        uLong crc = crc32(0, type, 4);
        return (uint32_t)crc32(crc, data.data(), (uInt)data.size());
    }

    void AppendBE32(std::vector<uint8_t>& out, uint32_t v)
    {
        // Most significant byte first, as PNG stores its integers: 13 becomes 0, 0, 0, 13.
        for (int i = 3; i >= 0; --i)
            out.push_back((uint8_t)(v >> (8 * i)));
    }

    // Writes length, type, data and checksum. The length counts the data alone, and type must
    // point to at least four characters.
    void AppendPngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
    {
        AppendBE32(out, (uint32_t)data.size());
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        AppendBE32(out, PngCrc((const uint8_t*)type, data));
    }

    // Finds the first chunk of a type; returns the offset of its length field.
    size_t FindPngChunk(const std::vector<uint8_t>& png, const char* type)
    {
        // Chunks begin after the 8-byte signature.
        size_t at = 8;
        while (at + 12 <= png.size())
        {
            const uint32_t length = (uint32_t)png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
            if (std::memcmp(&png[at + 4], type, 4) == 0)
                return at;
            // A chunk takes 12 bytes besides its data: 4 each for length, type and checksum. The
            // loop condition keeps the reads of length and type inside the file.
            at += 12 + length;
        }
        return std::string::npos;
    }
}

// Compares each fixture with values derived from its own samples, over colour types, bit depths
// and interlacing. Odd widths such as 7 pixels at 2 bits make rows end in the middle of a byte,
// and 9 x 7 leaves partial Adam7 blocks.
TEST(PngDecoder, EveryColourTypeDecodesToRGBA32BottomUp)
{
    struct Case
    {
        const char* name;
        PngFixtureSpec spec;
    } cases[] = {
        {"RGB", PngSpec(5, 3, PNG_COLOR_TYPE_RGB, 8, false, 1)},
        {"RGBA", PngSpec(4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 2)},
        {"palette with tRNS", PngSpec(6, 3, PNG_COLOR_TYPE_PALETTE, 8, false, 3)},
        {"grey", PngSpec(3, 5, PNG_COLOR_TYPE_GRAY, 8, false, 4)},
        {"grey 2-bit", PngSpec(7, 2, PNG_COLOR_TYPE_GRAY, 2, false, 5)},
        {"grey with alpha", PngSpec(4, 3, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 6)},
        {"16-bit RGB", PngSpec(3, 3, PNG_COLOR_TYPE_RGB, 16, false, 7)},
        {"16-bit RGBA", PngSpec(2, 3, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 8)},
        {"interlaced RGBA", PngSpec(8, 8, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, 9)},
        {"interlaced palette", PngSpec(9, 7, PNG_COLOR_TYPE_PALETTE, 8, true, 10)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // A fixture that decodes correctly must do so without a log message.
        log.ForbidAll();
        const auto bytes = MakePngFixture(c.spec);
        const DecodedImage image = DecodeWith<PngDecoder>(bytes, TextureFormat::RGBA32, 4);
        // These are ASSERTs because the loops below index the pixel buffer by the fixture's size;
        // a failed or smaller decode would be read out of range.
        ASSERT_TRUE(image.ok);
        ASSERT_EQ(image.width, (uint32_t)c.spec.width);
        ASSERT_EQ(image.height, (uint32_t)c.spec.height);
        for (int y = 0; y < c.spec.height; ++y)
            for (int x = 0; x < c.spec.width; ++x)
            {
                // File row y lands in destination row height - 1 - y.
                const uint8_t* p = &image.pixels[((size_t)(c.spec.height - 1 - y) * c.spec.width + x) * 4];
                const auto e = ExpectedPngRGBA(c.spec, x, y);
                ASSERT_EQ((int)p[0], e[0]) << x << "," << y;
                ASSERT_EQ((int)p[1], e[1]) << x << "," << y;
                ASSERT_EQ((int)p[2], e[2]) << x << "," << y;
                ASSERT_EQ((int)p[3], e[3]) << x << "," << y;
            }
    }
}

TEST(PngDecoder, TargetFormatsOrderChannelsAndFillAlpha)
{
    // RGB has no alpha and needs 255 filled in, while RGB_ALPHA has to carry its own value to the
    // right byte.
    for (int colorType : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA})
    {
        SCOPED_TRACE(colorType);
        const PngFixtureSpec spec = PngSpec(3, 2, colorType, 8, false, 12);
        const auto bytes = MakePngFixture(spec);
        const DecodedImage argb = DecodeWith<PngDecoder>(bytes, TextureFormat::ARGB32, 4, false);
        const DecodedImage bgra = DecodeWith<PngDecoder>(bytes, TextureFormat::BGRA32, 4, false);
        ASSERT_TRUE(argb.ok);
        ASSERT_TRUE(bgra.ok);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
            {
                const auto e = ExpectedPngRGBA(spec, x, y);
                const uint8_t* a = &argb.pixels[(y * 3 + x) * 4];   // no flip: file row order
                const uint8_t* b = &bgra.pixels[(y * 3 + x) * 4];
                // ARGB32 moves alpha to the front and keeps the colour order. BGRA32 swaps red and
                // blue and leaves alpha last.
                EXPECT_EQ(a[0], e[3]);
                EXPECT_EQ(a[1], e[0]);
                EXPECT_EQ(a[2], e[1]);
                EXPECT_EQ(a[3], e[2]);
                EXPECT_EQ(b[0], e[2]);
                EXPECT_EQ(b[1], e[1]);
                EXPECT_EQ(b[2], e[0]);
                EXPECT_EQ(b[3], e[3]);
            }
    }
    // Formats a PNG cannot be decoded into fail and leave the size 0 x 0.
    const auto bytes = MakePngFixture(PngSpec(2, 2, PNG_COLOR_TYPE_RGB, 8, false, 1));
    // DecodeWith itself checks that the size is cleared, so only the result is tested here.
    EXPECT_FALSE(DecodeWith<PngDecoder>(bytes, TextureFormat::RGB24, 3).ok);
    EXPECT_FALSE(DecodeWith<PngDecoder>(bytes, TextureFormat::RGBAFloat, 16).ok);
}

TEST(PngDecoder, HandWrittenFileFromTheChunkLayoutDecodes)
{
    // 2 x 2 RGB, 8 bits, no interlace; two scanlines with filter 0 in one stored deflate block.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    AppendBE32(ihdr, 2);
    AppendBE32(ihdr, 2);
    // Bit depth 8 and colour type 2 (RGB), followed by compression, filter and interlace methods,
    // all 0.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    AppendPngChunk(png, "IHDR", ihdr);
    // Each scanline begins with its filter byte, so a row of two RGB pixels takes 7 bytes and the
    // whole image 14.
    const std::vector<uint8_t> raw = {0, 255, 0, 0, 0, 255, 0,     // top row: red, green
                                      0, 0, 0, 255, 10, 20, 30};   // bottom row: blue, (10,20,30)
    // A two-byte zlib header, then 0x01 for a final stored block. Its length follows low byte
    // first, 14 and 0, and then the complement, 0xF1 and 0xFF. The constant high bytes are right
    // only while raw is shorter than 256 bytes.
    std::vector<uint8_t> idat = {0x78, 0x01, 0x01, (uint8_t)raw.size(), 0, (uint8_t)~raw.size(), 0xFF};
    idat.insert(idat.end(), raw.begin(), raw.end());
    // The zlib stream ends with the Adler-32 of the uncompressed bytes, high byte first. The inner
    // call with a null buffer returns the starting value, 1.
    AppendBE32(idat, (uint32_t)adler32(adler32(0, nullptr, 0), raw.data(), (uInt)raw.size()));
    AppendPngChunk(png, "IDAT", idat);
    AppendPngChunk(png, "IEND", {});

    const DecodedImage image = DecodeWith<PngDecoder>(png, TextureFormat::RGBA32, 4);
    ASSERT_TRUE(image.ok);
    // The decode flips by default, so the file's bottom row comes first, with alpha filled as 255.
    const uint8_t expected[16] = {0, 0, 255, 255, 10, 20, 30, 255,   // first stored row: the bottom
                                  255, 0, 0, 255, 0, 255, 0, 255};
    EXPECT_EQ(0, std::memcmp(image.pixels.data(), expected, 16));
}

TEST(PngDecoder, HeadersWiderOrTallerThanTheTextureLimitAreRefusedByTheDecoder)
{
    struct Case
    {
        uint32_t width, height;
        bool accepted;
    };
    // 16384 is the largest texture side.
    const Case cases[] = {{16384, 1, true}, {16385, 1, false}, {1, 16384, true}, {1, 16385, false}, {0x7FFFFFFF, 0x7FFFFFFF, false}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        std::vector<uint8_t> ihdr;
        AppendBE32(ihdr, c.width);
        AppendBE32(ihdr, c.height);
        ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0}); // 8-bit grey
        AppendPngChunk(png, "IHDR", ihdr);
        // The header read stops at the first image data; its bytes are not read.
        AppendPngChunk(png, "IDAT", {0x78, 0x01});
        AppendPngChunk(png, "IEND", {});
        LogCapture log;
        PngDecoder decoder;
        // Only the header is read here, without DecodeWith, which would go on to the pixels that
        // these files do not contain.
        decoder.SetMemorySource(png.data(), png.size());
        EXPECT_EQ(c.accepted, decoder.ReadHeader()) << c.width << "x" << c.height;
        // A refused header must leave both sides at 0, so a caller never sees a size over the
        // limit.
        EXPECT_EQ(c.accepted ? c.width : 0u, decoder.GetWidth()) << c.width << "x" << c.height;
        EXPECT_EQ(c.accepted ? c.height : 0u, decoder.GetHeight()) << c.width << "x" << c.height;
        EXPECT_EQ(c.accepted ? 0u : 1u, log.Count(LogExpectation().Type(kLogTypeError).Message("Could not decode PNG data: Invalid IHDR data")));
        // Together with the line above, this requires the refusal to log that one error and no
        // other, and an accepted header to log none.
        EXPECT_EQ(c.accepted ? 0u : 1u, log.Count(kLogTypeError));
    }
}

TEST(PngDecoder, TextAndProfileChunksAreSkippedAndThePixelsStillDecode)
{
    // A 3 x 1 RGB image with a text, a compressed text (1 MiB inflated), an international text
    // and a profile chunk before its data: the decoder reads past them all.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    AppendBE32(ihdr, 3);
    AppendBE32(ihdr, 1);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    AppendPngChunk(png, "IHDR", ihdr);
    const std::string keyword = "Comment";
    std::vector<uint8_t> text(keyword.begin(), keyword.end());
    // A tEXt chunk is a keyword, a zero byte and then plain text up to the end of the chunk.
    text.push_back(0);
    text.insert(text.end(), 3000, 'x');
    AppendPngChunk(png, "tEXt", text);
    // One repeated letter compresses extremely well, so a small chunk stands for a full mebibyte
    // if a reader inflates it.
    const std::vector<uint8_t> inflated(1 << 20, 'a');
    std::vector<uint8_t> deflated(compressBound((uLong)inflated.size()));
    // compress2 takes the capacity in this variable and returns the real size in it, which is why
    // the vector is resized afterwards.
    uLongf deflatedSize = (uLongf)deflated.size();
    ASSERT_EQ(Z_OK, compress2(deflated.data(), &deflatedSize, inflated.data(), (uLong)inflated.size(), 9));
    deflated.resize(deflatedSize);
    std::vector<uint8_t> ztxt(keyword.begin(), keyword.end());
    // The first zero ends the keyword, and the second selects the deflate method.
    ztxt.insert(ztxt.end(), {0, 0});
    ztxt.insert(ztxt.end(), deflated.begin(), deflated.end());
    AppendPngChunk(png, "zTXt", ztxt);
    std::vector<uint8_t> itxt(keyword.begin(), keyword.end());
    // Five zeros: the end of the keyword, compression flag, compression method, an empty language
    // tag and an empty translated keyword. The text follows uncompressed.
    itxt.insert(itxt.end(), {0, 0, 0, 0, 0, 'h', 'i'});
    AppendPngChunk(png, "iTXt", itxt);
    // A one-letter profile name, its terminator and the compression method. The inflated data is
    // not a real profile, so a decoder that tried to interpret it would have something to complain
    // about.
    std::vector<uint8_t> iccp = {'p', 0, 0};
    iccp.insert(iccp.end(), deflated.begin(), deflated.end());
    AppendPngChunk(png, "iCCP", iccp);
    // One scanline: filter byte 0, then three RGB pixels.
    const std::vector<uint8_t> raw = {0, 1, 2, 3, 40, 50, 60, 200, 210, 220};
    std::vector<uint8_t> idat(compressBound((uLong)raw.size()));
    uLongf idatSize = (uLongf)idat.size();
    ASSERT_EQ(Z_OK, compress2(idat.data(), &idatSize, raw.data(), (uLong)raw.size(), 9));
    idat.resize(idatSize);
    AppendPngChunk(png, "IDAT", idat);
    AppendPngChunk(png, "IEND", {});

    LogCapture log;
    // Unread metadata is no reason for a warning either.
    log.ForbidAll();
    const DecodedImage image = DecodeWith<PngDecoder>(png, TextureFormat::RGBA32, 4);
    ASSERT_TRUE(image.ok);
    ASSERT_EQ(3u, image.width);
    // The 1 steps over the filter byte: pixel 2, channel 1 is raw[8] = 210.
    for (int x = 0; x < 3; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(raw[1 + x * 3 + c], image.pixels[x * 4 + c]) << x << " " << c;
    EXPECT_EQ(255, image.pixels[3]);
}

TEST(PngDecoder, TruncatedFilesFailWithAnErrorButCrcErrorsAreAccepted)
{
    const PngFixtureSpec spec = PngSpec(16, 16, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 3);
    const auto bytes = MakePngFixture(spec);

    {
        // Cut inside the image data: the header reads, the pixels do not.
        LogCapture log;
        // Counted from the chunk's length field, 20 bytes leave its length, its type and 12 bytes
        // of compressed data.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + FindPngChunk(bytes, "IDAT") + 20);
        const DecodedImage image = DecodeWith<PngDecoder>(cut, TextureFormat::RGBA32, 4);
        EXPECT_FALSE(image.ok);
        // The header was complete, so the width that DecodeWith saved before the pixels failed is
        // still there.
        EXPECT_EQ(image.width, 16u);
        log.Expect(kLogTypeError, "Could not decode PNG data: Read Error");
    }
    {
        // Cut inside the header.
        LogCapture log;
        // 8 bytes of signature, 8 of length and type, and the 4-byte width: the file ends before
        // the height.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 20);
        EXPECT_FALSE(DecodeWith<PngDecoder>(cut, TextureFormat::RGBA32, 4).ok);
        log.Expect(kLogTypeError, "Could not decode PNG data: Read Error");
    }
    {
        // Not a PNG at all, and no bytes.
        LogCapture log;
        EXPECT_FALSE(DecodeWith<PngDecoder>(std::vector<uint8_t>(40, 0x42), TextureFormat::RGBA32, 4).ok);
        EXPECT_FALSE(DecodeWith<PngDecoder>(std::vector<uint8_t>(), TextureFormat::RGBA32, 4).ok);
        // One error for each file, so neither failure is silent and neither is reported twice.
        EXPECT_EQ(log.Count(kLogTypeError), 2u);
    }
    {
        // A wrong CRC on the image data changes nothing.
        std::vector<uint8_t> bad = bytes;
        const size_t idat = FindPngChunk(bad, "IDAT");
        const uint32_t length = (uint32_t)bad[idat] << 24 | bad[idat + 1] << 16 | bad[idat + 2] << 8 | bad[idat + 3];
        // The checksum follows the 8 bytes of length and type and the data. XOR with a non-zero
        // value is certain to change it.
        bad[idat + 8 + length] ^= 0x5A;
        LogCapture log;
        log.ForbidAll();
        const DecodedImage image = DecodeWith<PngDecoder>(bad, TextureFormat::RGBA32, 4);
        ASSERT_TRUE(image.ok);
        const auto e = ExpectedPngRGBA(spec, 5, 0);
        // File row 0 is stored last in a flipped decode of 16 rows, at row 15.
        const uint8_t* p = &image.pixels[((size_t)15 * 16 + 5) * 4];
        EXPECT_EQ(p[0], e[0]);
        EXPECT_EQ(p[3], e[3]);
    }
}

TEST(PngDecoder, FileGammaIsCorrectedForAScreenGammaOfTwo)
{
    PngFixtureSpec spec = PngSpec(4, 1, PNG_COLOR_TYPE_GRAY, 8, false, 0);
    // Replaces the pattern with both end points, which no gamma changes, and two values between
    // them.
    spec.samples = {0, 64, 128, 255};
    // gAMA 0.5 against screen gamma 2: the correction exponent is 1, values stay.
    spec.gamma = 0.5;
    const DecodedImage same = DecodeWith<PngDecoder>(MakePngFixture(spec), TextureFormat::RGBA32, 4);
    ASSERT_TRUE(same.ok);
    // One step of tolerance allows for the rounding of a gamma table.
    for (int x = 0; x < 4; ++x)
        EXPECT_NEAR(same.pixels[x * 4], spec.samples[x], 1);
    // gAMA 1.0: out = 255 (v / 255)^(1 / 2).
    spec.gamma = 1.0;
    const DecodedImage corrected = DecodeWith<PngDecoder>(MakePngFixture(spec), TextureFormat::RGBA32, 4);
    ASSERT_TRUE(corrected.ok);
    // For example, 64 becomes 255 * sqrt(64 / 255), about 128, while 0 and 255 stay as they are.
    for (int x = 0; x < 4; ++x)
        EXPECT_NEAR(corrected.pixels[x * 4], 255.0 * std::sqrt(spec.samples[x] / 255.0), 1.0) << x;
}

TEST(ImageEncoding, PNGOutputDecodesBackWithTheTopRowFirst)
{
    for (TextureFormat format : {TextureFormat::RGB24, TextureFormat::RGBA32})
    {
        const int bpp = format == TextureFormat::RGB24 ? 3 : 4;
        const int w = 7, h = 5;
        std::vector<uint8_t> pixels((size_t)w * h * bpp);
        // The step of 13 gives neighbouring bytes different values, so swapped channels or rows
        // are noticed. It wraps at 256, which does no harm in a lossless format.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = (uint8_t)(i * 13 + 7);
        ImageRef image(w, h, w * bpp, format, pixels.data());
        dynamic_array<uint8_t> png(kMemTempAlloc);
        ASSERT_TRUE(EncodeImageToPNG(image, png));
        // IHDR's colour type: 2 for RGB, 6 for RGBA.
        ASSERT_GT(png.size(), 26u);
        // Offset 25 is 8 bytes of signature, 8 of chunk length and type, 4 each of width and
        // height, and 1 of bit depth.
        EXPECT_EQ(png[25], format == TextureFormat::RGB24 ? 2 : 6);

        std::vector<uint8_t> bytes(png.begin(), png.end());
        // Decoded without flipping, so decoded row 0 is the first row in the file and the writer's
        // own row order is what gets tested.
        const DecodedImage decoded = DecodeWith<PngDecoder>(bytes, TextureFormat::RGBA32, 4, false);
        ASSERT_TRUE(decoded.ok);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // The file's first row is the image's last row.
                const uint8_t* src = &pixels[((size_t)(h - 1 - y) * w + x) * bpp];
                const uint8_t* out = &decoded.pixels[((size_t)y * w + x) * 4];
                EXPECT_EQ(out[0], src[0]);
                EXPECT_EQ(out[1], src[1]);
                EXPECT_EQ(out[2], src[2]);
                // RGB24 input has no alpha to return, so the decoder's fill value is expected.
                EXPECT_EQ(out[3], bpp == 4 ? src[3] : 255);
            }
    }
    dynamic_array<uint8_t> none(kMemTempAlloc);
    uint8_t pixel[4] = {};
    // The low-level writer does not convert: it refuses ARGB32 and must not append a byte.
    // EncodeImageToPNG accepts the same format because it converts first.
    EXPECT_FALSE(WritePNGImage(pixel, 1, 1, 4, TextureFormat::ARGB32, none, AppendImageOutput));
    EXPECT_TRUE(none.empty());
}

TEST(ImageEncoding, JPEGOutputDecodesBackWithinCodecError)
{
    const int w = 32, h = 24;
    std::vector<uint8_t> pixels((size_t)w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = &pixels[((size_t)y * w + x) * 3];
            // The gradients stay within a byte, at most 248 and 230, with blue falling from 200 to
            // 62. A wrap from 255 to 0 would be a hard edge, which JPEG reproduces badly, and
            // would spoil the error bound below.
            p[0] = (uint8_t)(x * 8);
            p[1] = (uint8_t)(y * 10);
            p[2] = (uint8_t)(200 - y * 6);   // bottom rows (stored first) the bluest
        }
    dynamic_array<uint8_t> jpeg(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToJPG(ImageRef(w, h, w * 3, TextureFormat::RGB24, pixels.data()), jpeg, 95));
    ASSERT_GT(jpeg.size(), 2u);
    // 0xFF 0xD8 is the start-of-image marker that opens a JPEG file.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    std::vector<uint8_t> bytes(jpeg.begin(), jpeg.end());

    struct Case
    {
        TextureFormat format;
        int bpp;
        // The columns say where each channel sits in a decoded pixel, so one loop can check all
        // five layouts against the RGB source.
        int r, g, b, a;   // byte positions; a < 0: none
    } cases[] = {
        {TextureFormat::RGB24, 3, 0, 1, 2, -1},
        {TextureFormat::RGBA32, 4, 0, 1, 2, 3},
        {TextureFormat::ARGB32, 4, 1, 2, 3, 0},
        {TextureFormat::BGR24, 3, 2, 1, 0, -1},
        {TextureFormat::BGRA32, 4, 2, 1, 0, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE((int)c.format);
        LogCapture log;
        log.ForbidAll();
        const DecodedImage decoded = DecodeWith<JpegDecoder>(bytes, c.format, c.bpp);
        ASSERT_TRUE(decoded.ok);
        ASSERT_EQ(decoded.width, (uint32_t)w);
        ASSERT_EQ(decoded.height, (uint32_t)h);
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // Encoded from the last row up and decoded with flip: rows come back in place.
                const uint8_t* src = &pixels[((size_t)y * w + x) * 3];
                const uint8_t* out = &decoded.pixels[((size_t)y * w + x) * c.bpp];
                // Keeps the largest difference over the whole image, so one badly decoded pixel is
                // enough to fail and is not hidden in an average.
                worst = std::max({worst, std::abs(out[c.r] - src[0]), std::abs(out[c.g] - src[1]), std::abs(out[c.b] - src[2])});
                if (c.a >= 0)
                {
                    // JPEG stores no alpha, so layouts that have the channel must get exactly 255;
                    // the codec tolerance does not apply to it.
                    ASSERT_EQ(out[c.a], 255);
                }
            }
        EXPECT_LE(worst, 12);
    }
    // As with PNG, 8-bit data is not decoded straight into a float format.
    EXPECT_FALSE(DecodeWith<JpegDecoder>(bytes, TextureFormat::RGBAFloat, 16).ok);
}

TEST(JpegDecoder, TruncatedAndForeignDataFailWithAnError)
{
    // Noise, so that most of the file is entropy-coded data.
    const int w = 64, h = 64;
    std::vector<uint8_t> pixels((size_t)w * h * 3);
    // Multiplying by a large odd constant and taking middle bits scatters neighbouring values
    // without a random generator.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (uint8_t)((i * 2654435761u) >> 13);
    dynamic_array<uint8_t> jpeg(kMemTempAlloc);
    ASSERT_TRUE(WriteJPEGImage(pixels.data(), w, h, w * 3, 90, jpeg, AppendImageOutput));
    std::vector<uint8_t> bytes(jpeg.begin(), jpeg.end());
    // Makes sure that the file is long enough for a cut at half its size to fall after the
    // headers.
    ASSERT_GT(bytes.size(), 2000u);
    {
        // Cut in the entropy-coded data: it still reaches the end, and reports the loss.
        LogCapture log;
        // Without the reported loss, a partly decoded picture would be returned as a success.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
        EXPECT_FALSE(DecodeWith<JpegDecoder>(cut, TextureFormat::RGB24, 3).ok);
        log.Expect(kLogTypeError, "Could not decode JPEG data: the data ends before the image does.");
    }
    {
        LogCapture log;
        EXPECT_FALSE(DecodeWith<JpegDecoder>(std::vector<uint8_t>(), TextureFormat::RGB24, 3).ok);
        EXPECT_FALSE(DecodeWith<JpegDecoder>(std::vector<uint8_t>(64, 0x11), TextureFormat::RGB24, 3).ok);
        // An empty source and 64 bytes without a JPEG marker each have to log an error. The text
        // is matched in part because the reason after it may differ.
        EXPECT_EQ(log.Count(LogExpectation().Type(kLogTypeError).MessageContains("Could not decode JPEG data")), 2u);
    }
}

TEST(ImageEncoding, EXRHoldsFloatOrHalfChannelsABGRWithTheRequestedCompression)
{
    const int w = 3, h = 2;
    // Values run from 0.5 to 2.0 in steps of 0.25, and those of rgb from 1.0 to 1.5 in steps of
    // 0.125. A half float represents them exactly, so one comparison serves both pixel types.
    std::vector<float> rgba((size_t)w * h * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = 0.25f * (float)(i % 7) + 0.5f;
    std::vector<float> rgb((size_t)w * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = 1.5f - 0.125f * (float)(i % 5);

    // Each case pairs an input and its flags with the channel count, stored pixel type and
    // compression expected in the file. Without the float flag the output is half, and without a
    // compression flag it is uncompressed.
    struct Case
    {
        TextureFormat format;
        const float* pixels;
        int flags;
        int channels;
        int pixelType;
        int compression;
    } cases[] = {
        {TextureFormat::RGBAFloat, rgba.data(), kEXRFlagOutputAsFloat | kEXRFlagCompressZIP, 4, TINYEXR_PIXELTYPE_FLOAT, TINYEXR_COMPRESSIONTYPE_ZIP},
        {TextureFormat::RGBAFloat, rgba.data(), 0, 4, TINYEXR_PIXELTYPE_HALF, TINYEXR_COMPRESSIONTYPE_NONE},
        {TextureFormat::RGBFloat, rgb.data(), kEXRFlagCompressRLE, 3, TINYEXR_PIXELTYPE_HALF, TINYEXR_COMPRESSIONTYPE_RLE},
        {TextureFormat::RGBFloat, rgb.data(), kEXRFlagCompressPIZ | kEXRFlagOutputAsFloat, 3, TINYEXR_PIXELTYPE_FLOAT, TINYEXR_COMPRESSIONTYPE_PIZ},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        dynamic_array<uint8_t> exr(kMemTempAlloc);
        // The stride counts bytes: 4 for each float, so 48 for a row of three RGBA pixels.
        ImageRef image(w, h, w * c.channels * 4, c.format, (void*)c.pixels);
        ASSERT_TRUE(EncodeImageToEXR(image, exr, c.flags));

        EXRVersion version;
        // tinyexr needs the version to parse the header and the header to load the image, so these
        // calls cannot be reordered.
        ASSERT_EQ(ParseEXRVersionFromMemory(&version, exr.data(), exr.size()), TINYEXR_SUCCESS);
        EXRHeader header;
        InitEXRHeader(&header);
        const char* err = nullptr;
        ASSERT_EQ(ParseEXRHeaderFromMemory(&header, &version, exr.data(), exr.size(), &err), TINYEXR_SUCCESS);
        ASSERT_EQ(header.num_channels, c.channels);
        // OpenEXR keeps its channels sorted by name, which places alpha first and red last.
        const char* names = c.channels == 4 ? "ABGR" : "BGR";
        for (int i = 0; i < c.channels; ++i)
        {
            EXPECT_EQ(std::string(header.channels[i].name), std::string(1, names[i]));
            EXPECT_EQ(header.pixel_types[i], c.pixelType);
            // Asks tinyexr to widen half data to float while loading. It has to be set before the
            // image is loaded, because the planes are read as float arrays below.
            header.requested_pixel_types[i] = TINYEXR_PIXELTYPE_FLOAT;
        }
        EXPECT_EQ(header.compression_type, c.compression);

        EXRImage loaded;
        InitEXRImage(&loaded);
        ASSERT_EQ(LoadEXRImageFromMemory(&loaded, &header, exr.data(), exr.size(), &err), TINYEXR_SUCCESS);
        ASSERT_EQ(loaded.width, w);
        ASSERT_EQ(loaded.height, h);
        // Channel arrays run from the image's last row up; values are exact in half floats too.
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const int component = c.channels - 1 - ch;   // A B G R -> 3 2 1 0 (B G R -> 2 1 0)
            const float* plane = (const float*)loaded.images[ch];
            for (int fileRow = 0; fileRow < h; ++fileRow)
                for (int x = 0; x < w; ++x)
                {
                    // With two rows, file row 0 holds image row 1 and the other way round.
                    const int imageRow = h - 1 - fileRow;
                    EXPECT_FLOAT_EQ(plane[fileRow * w + x], c.pixels[((size_t)imageRow * w + x) * c.channels + component]);
                }
        }
        // The planes and the header's channel arrays are allocated by tinyexr, so each case has to
        // release both.
        FreeEXRImage(&loaded);
        FreeEXRHeader(&header);
    }
}

// Capacity becomes the larger of the needed size and one and a half times the old capacity. The
// checks are exact, so a different growth rule fails here even when the contents are right.
TEST(ImageEncoding, OutputGrowsToTheNeededSizeOrHalfAgainItsCapacity)
{
    dynamic_array<uint8_t> out(kMemTempAlloc);
    out.reserve(100);
    std::vector<uint8_t> bytes(300, 9);
    // 60 bytes fit into the reserved 100, so no growth is allowed yet.
    AppendImageOutput(out, bytes.data(), 60);
    EXPECT_EQ(out.capacity(), 100u);
    AppendImageOutput(out, bytes.data(), 60);   // 120 needed, 150 by growth
    EXPECT_EQ(out.capacity(), 150u);
    AppendImageOutput(out, bytes.data(), 300);  // 420 needed, more than 225
    EXPECT_EQ(out.capacity(), 420u);
    EXPECT_EQ(out.size(), 420u);
}

TEST(ImageEncoding, PlaceholderIsARedQuestionMarkOnWhite)
{
    // The picture is 8 x 8 with three bytes per pixel, so pixel (x, y) starts at (y * 8 + x) * 3.
    const uint8_t* p = GetPlaceholderImagePixels();
    int red = 0;
    for (int i = 0; i < 64; ++i)
    {
        const uint8_t* px = p + i * 3;
        EXPECT_EQ(px[0], 255);
        // With red at 255, equal green and blue that are either 0 or 255 leave just two possible
        // colours, pure red and pure white.
        EXPECT_EQ(px[1], px[2]);
        EXPECT_TRUE(px[1] == 0 || px[1] == 255);
        red += px[1] == 0;
    }
    EXPECT_EQ(red, 20);
    // The dot (first stored rows) and the top arc (last row).
    EXPECT_EQ(p[(0 * 8 + 3) * 3 + 1], 0);
    // Row 2 is the gap between the dot and the hook, so it has to be white in the same column.
    EXPECT_EQ(p[(2 * 8 + 3) * 3 + 1], 255);
    EXPECT_EQ(p[(7 * 8 + 2) * 3 + 1], 0);
    EXPECT_EQ(p[(7 * 8 + 1) * 3 + 1], 255);
}

TEST(ImageEncoding, OtherFormatsAreConvertedBeforeWriting)
{
    // ARGB32 (alpha first) and RGBAHalf go out as RGBA PNGs, RGB565 as RGB.
    const uint8_t argb[2 * 4] = {200, 10, 20, 30, 255, 250, 5, 0};   // (A, R, G, B) x 2
    // As half floats 0x3C00 is 1.0 and 0x3800 is 0.5, so the first pixel is 1, 0, 0.5, 1 and is
    // expected as 255, 0, 128, 255.
    const uint16_t half[2 * 4] = {0x3C00, 0x0000, 0x3800, 0x3C00, 0x0000, 0x3C00, 0x3C00, 0x3800};
    // Pure red in the top five bits, then full green and blue together, which is cyan.
    const uint16_t rgb565[2] = {(uint16_t)(31 << 11), (uint16_t)(63 << 5 | 31)};
    struct Case
    {
        const char* name;
        ImageRef image;
        int colorType;
        int expected[2][4];
    } cases[] = {
        {"ARGB32", ImageRef(2, 1, 8, TextureFormat::ARGB32, (void*)argb), 6, {{10, 20, 30, 200}, {250, 5, 0, 255}}},
        {"RGBAHalf", ImageRef(2, 1, 16, TextureFormat::RGBAHalf, (void*)half), 6, {{255, 0, 128, 255}, {0, 255, 255, 128}}},
        {"RGB565", ImageRef(2, 1, 4, TextureFormat::RGB565, (void*)rgb565), 2, {{255, 0, 0, 255}, {0, 255, 255, 255}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Guards the table itself: an empty view would make the encoder fail for the wrong reason.
        ASSERT_FALSE(c.image.IsEmpty());
        dynamic_array<uint8_t> png(kMemTempAlloc);
        ASSERT_TRUE(EncodeImageToPNG(c.image, png));
        // The colour type shows whether alpha was kept: 6 for the two sources that have it, 2 for
        // RGB565.
        EXPECT_EQ(png[25], c.colorType);
        const DecodedImage decoded = DecodeWith<PngDecoder>(std::vector<uint8_t>(png.begin(), png.end()), TextureFormat::RGBA32, 4);
        ASSERT_TRUE(decoded.ok);
        for (int x = 0; x < 2; ++x)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(decoded.pixels[x * 4 + k], c.expected[x][k], 1) << x << " channel " << k;
    }

    // OpenEXR from 8-bit RGBA: float channels of value / 255.
    const uint8_t rgba[4] = {255, 51, 0, 102};
    dynamic_array<uint8_t> exr(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToEXR(ImageRef(1, 1, 4, TextureFormat::RGBA32, (void*)rgba), exr, kEXRFlagOutputAsFloat));
    float* out = nullptr;
    int width = 0, height = 0;
    const char* err = nullptr;
    // This tinyexr helper returns interleaved RGBA floats whatever the channel order in the file.
    // It allocates them with malloc, so they are freed by hand below.
    ASSERT_EQ(LoadEXRFromMemory(&out, &width, &height, exr.data(), exr.size(), &err), TINYEXR_SUCCESS);
    ASSERT_EQ(width, 1);
    EXPECT_NEAR(out[0], 1.0f, 1e-6f);
    EXPECT_NEAR(out[1], 0.2f, 1e-6f);
    EXPECT_NEAR(out[2], 0.0f, 1e-6f);
    EXPECT_NEAR(out[3], 0.4f, 1e-6f);
    free(out);

    // JPEG from RGBA32 drops alpha and keeps the colour.
    std::vector<uint8_t> square(8 * 8 * 4);
    // One flat colour leaves little for JPEG to lose, so a tolerance of 3 is enough. The low alpha
    // of 7 would darken the result visibly if it were multiplied in.
    for (size_t i = 0; i < square.size(); i += 4)
    {
        square[i] = 30;
        square[i + 1] = 160;
        square[i + 2] = 90;
        square[i + 3] = 7;
    }
    dynamic_array<uint8_t> jpeg(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToJPG(ImageRef(8, 8, 32, TextureFormat::RGBA32, square.data()), jpeg, 90));
    const DecodedImage decoded = DecodeWith<JpegDecoder>(std::vector<uint8_t>(jpeg.begin(), jpeg.end()), TextureFormat::RGB24, 3);
    ASSERT_TRUE(decoded.ok);
    // Pixel 27 is column 3 of row 3 in the 8-pixel-wide image, near its middle.
    EXPECT_NEAR(decoded.pixels[27 * 3 + 0], 30, 3);
    EXPECT_NEAR(decoded.pixels[27 * 3 + 1], 160, 3);
    EXPECT_NEAR(decoded.pixels[27 * 3 + 2], 90, 3);
}

TEST(ImageEncoding, AFailedWriterReportsFailureAndLeavesTheOutputAsItWas)
{
    // Wider than libpng writes (its limit is a million pixels per row): the writer fails with an
    // error, and output written before the call stays as it was.
    const int width = 1000001;
    // The buffer holds the full row, so the view is valid and it is the width alone that makes the
    // writer fail.
    std::vector<uint8_t> row((size_t)width * 4, 77);
    dynamic_array<uint8_t> output(kMemTempAlloc);
    const uint8_t earlier[3] = {'a', 'b', 'c'};
    // Bytes from earlier output must survive: the encoder appends, so a failure may remove only
    // what the failed call added.
    output.insert(output.end(), earlier, earlier + 3);
    LogCapture log;
    EXPECT_FALSE(EncodeImageToPNG(ImageRef(width, 1, width * 4, TextureFormat::RGBA32, row.data()), output));
    // Both the length and the last old byte are checked, as partial PNG data could otherwise
    // remain after them or replace them. The ASSERT protects the index that follows.
    ASSERT_EQ(output.size(), 3u);
    EXPECT_EQ(output[2], 'c');
    // At least one error is required and not exactly one, so further matching messages are
    // tolerated.
    EXPECT_GE(log.Count(LogExpectation().Type(kLogTypeError).MessageContains("Could not encode PNG data")), 1u);
}
