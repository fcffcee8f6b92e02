/*
 * Decodes block-compressed images on the CPU into plain pixels. DecompressTextureFormat picks the
 * decoder by format number: PVRTC is decoded here pixel by pixel, ASTC goes through the astcenc
 * library, and ETC and EAC go to the functions of ETCDecompression.h. A PvrtcDecoder lives for one
 * call, whereas the ASTC contexts are global, made on first use, and guarded by one lock for
 * creation and one per context for decoding. The remaining functions tell whether the device lacks
 * a format and print messages.
 */
#include "Runtime/Graphics/TextureDecompression.h"

#include "Runtime/Graphics/ETCDecompression.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"

// The packaged codec is a shared library; its header exports its C entry points only when told so.
#define ASTCENC_DYNAMIC_LIBRARY
#include <astcenc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace
{
    inline int FormatNumber(TextureFormat format) { return (int)format; }

    // ---- PVRTC ----

    // A block colour widened to 5 bits per colour channel and 4 bits of alpha.
    struct PvrtcColor
    {
        int r, g, b, a;
    };

    // Repeats the top bit at the bottom so that the range ends map exactly: 0 stays 0, 8 becomes
    // 17 and 15 becomes 31. A plain shift would stop at 30.
    inline int Widen4To5(int c) { return (c << 1) | (c >> 3); }
    // The same with the two top bits: 4 becomes 16 | 2 = 18 and 7 becomes 28 | 3 = 31.
    inline int Widen3To5(int c) { return (c << 2) | (c >> 1); }

    // Colour A: the low half of the colour word; its bit 0 is the block's mode bit.
    PvrtcColor UnpackPvrtcColorA(uint32_t word)
    {
        const uint32_t c = word & 0xFFFF;
        // Bit 15 marks an opaque colour with 5, 5 and 4 bits. Without it three bits go to alpha
        // and the channels shrink to 4, 4 and 3 bits. That alpha is doubled, so it reaches 14 at
        // most, and 15 comes only from the opaque form.
        if (c & 0x8000)
            return {(int)(c >> 10) & 31, (int)(c >> 5) & 31, Widen4To5((int)(c >> 1) & 15), 15};
        return {Widen4To5((int)(c >> 8) & 15), Widen4To5((int)(c >> 4) & 15), Widen3To5((int)(c >> 1) & 7), (int)((c >> 12) & 7) << 1};
    }

    // The high half holds no mode bit, so blue keeps one bit more than in colour A: 5 when opaque,
    // 4 otherwise.
    PvrtcColor UnpackPvrtcColorB(uint32_t word)
    {
        const uint32_t c = word >> 16;
        if (c & 0x8000)
            return {(int)(c >> 10) & 31, (int)(c >> 5) & 31, (int)c & 31, 15};
        return {Widen4To5((int)(c >> 8) & 15), Widen4To5((int)(c >> 4) & 15), Widen4To5((int)c & 15), (int)((c >> 12) & 7) << 1};
    }

    // Built byte by byte, so neither the host's byte order nor the alignment of the source
    // matters.
    inline uint32_t LoadU32LE(const uint8_t* p)
    {
        return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    }

    // Blocks are stored in Morton order: y bits in the even positions, x bits in the odd ones, over
    // the smaller of the two block counts; the larger side's remaining bits follow above.
    uint32_t PvrtcBlockIndex(uint32_t blocksX, uint32_t blocksY, uint32_t x, uint32_t y)
    {
        const uint32_t minBlocks = std::min(blocksX, blocksY);
        uint32_t index = 0;
        int shift = 0;
        for (uint32_t bit = 1; bit < minBlocks; bit <<= 1, ++shift)
        {
            if (y & bit)
                index |= 1u << (2 * shift);
            if (x & bit)
                index |= 1u << (2 * shift + 1);
        }
        // With 4x2 blocks, block (3, 1) interleaves one bit of each side to 3, and the rest of x,
        // 3 >> 1 = 1, lands above it: 3 | 1 << 2 = 7, the last of the 8 blocks. For equal counts
        // the rest is 0.
        const uint32_t rest = (blocksX > blocksY ? x : y) >> shift;
        return index | rest << (2 * shift);
    }

    // Decodes one image. Both block counts must be powers of two, which DecompressPVRTC checks
    // before it makes a decoder, and the source must hold 8 bytes for each block, including those
    // added by the minimum of two per side.
    class PvrtcDecoder
    {
    public:
        PvrtcDecoder(const uint8_t* src, int width, int height, bool twoBit)
            : m_Src(src), m_TwoBit(twoBit), m_BlockWidth(twoBit ? 8 : 4)
        {
            // At least two blocks per side are assumed even for tiny images: a 4x4 image at 4 bits
            // per pixel is read as 2x2 blocks, so m_Width and m_Height become 8 and 32 bytes are
            // read.
            m_BlocksX = std::max(2, width / m_BlockWidth);
            m_BlocksY = std::max(2, height / 4);
            m_Width = m_BlocksX * m_BlockWidth;
            m_Height = m_BlocksY * 4;
        }

        void Decode(uint8_t* dst, int copyWidth, int copyHeight, int dstWidth)
        {
            for (int y = 0; y < copyHeight; ++y)
            {
                uint8_t* row = dst + (ptrdiff_t)y * dstWidth * 4;
                // Walking along rows keeps neighbouring pixels in the same group of four blocks,
                // which is what makes the cache in LoadNeighbourhood pay off.
                for (int x = 0; x < copyWidth; ++x)
                    DecodePixel(x, y, row + x * 4);
            }
        }

    private:
        const uint8_t* Block(int bx, int by) const
        {
            return m_Src + (size_t)PvrtcBlockIndex((uint32_t)m_BlocksX, (uint32_t)m_BlocksY, (uint32_t)bx, (uint32_t)by) * 8;
        }

        // A block is 8 bytes: four of modulation bits, then this word with both colours. Its
        // lowest bit is the one tested elsewhere as block[4] & 1.
        uint32_t ColorWord(int bx, int by) const { return LoadU32LE(Block(bx, by) + 4); }

        // Weight of a stored 2-bit-per-pixel modulation value, or of the single bit of a block
        // without the mode bit, at pixel (x, y) (wrapped around the image).
        int TwoBitStoredWeight(int x, int y) const
        {
            static const int kWeights[4] = {0, 3, 5, 8};
            // Neighbour lookups ask for positions one step outside the image. Adding the size
            // first keeps the remainder non-negative: -1 in a width of 16 becomes 15.
            x = (x + m_Width) % m_Width;
            y = (y + m_Height) % m_Height;
            const int bx = x / 8, by = y / 4, lx = x % 8, ly = y % 4;
            const uint8_t* block = Block(bx, by);
            uint32_t bits = LoadU32LE(block);
            if ((block[4] & 1) == 0)
                return (bits >> (ly * 8 + lx)) & 1 ? 8 : 0;
            // With the mode bit the least significant bits of texels (0, 0) and (4, 2) carry the
            // interpolation flags; their values take a copy of their upper bit instead.
            if (bits & 1)
                bits = (bits & ~(1u << 20)) | ((bits >> 1) & (1u << 20));
            bits = (bits & ~1u) | ((bits >> 1) & 1u);
            // In this mode a block stores every other texel, two per pair of rows' columns being
            // one value: texel (4, 2) has index 2 * 4 + 4 / 2 = 10 and so uses bits 20 and 21.
            return kWeights[(bits >> (2 * (ly * 4 + lx / 2))) & 3];
        }

        // Modulation weight of pixel (x, y) out of 8; punchThrough is set for the 4-bit-per-pixel
        // value that clears alpha.
        int Weight(int x, int y, bool& punchThrough) const
        {
            punchThrough = false;
            const int bx = x / m_BlockWidth, by = y / 4, lx = x % m_BlockWidth, ly = y % 4;
            const uint8_t* block = Block(bx, by);
            const uint32_t bits = LoadU32LE(block);
            const bool mode = block[4] & 1;
            if (!m_TwoBit)
            {
                const int value = (bits >> (2 * (ly * 4 + lx))) & 3;
                static const int kDirect[4] = {0, 3, 5, 8};
                static const int kPunchThrough[4] = {0, 4, 4, 8};
                // In the mode table values 1 and 2 both blend halfway; only value 2 also clears
                // alpha.
                punchThrough = mode && value == 2;
                return mode ? kPunchThrough[value] : kDirect[value];
            }
            // Texels whose x and y are both even or both odd are stored. Block sides are even, so
            // the four direct neighbours of any other texel are stored ones, even across block
            // borders and the image edge.
            if (!mode || ((lx ^ ly) & 1) == 0)
                return TwoBitStoredWeight(x, y);
            // A texel between stored ones: average of its neighbours, as the block's flags say.
            if ((bits & 1) == 0)
                return (TwoBitStoredWeight(x - 1, y) + TwoBitStoredWeight(x + 1, y) + TwoBitStoredWeight(x, y - 1) +
                    TwoBitStoredWeight(x, y + 1) + 2) / 4;
            if (bits & (1u << 20))
                return (TwoBitStoredWeight(x, y - 1) + TwoBitStoredWeight(x, y + 1) + 1) / 2;
            return (TwoBitStoredWeight(x - 1, y) + TwoBitStoredWeight(x + 1, y) + 1) / 2;
        }

        void LoadNeighbourhood(int bx0, int by0)
        {
            // The cached position starts at -1, which no block has, so the first pixel always
            // loads.
            if (bx0 == m_CachedX && by0 == m_CachedY)
                return;
            m_CachedX = bx0;
            m_CachedY = by0;
            const int bx1 = (bx0 + 1) % m_BlocksX, by1 = (by0 + 1) % m_BlocksY;
            // The order is left, right, then the same pair one row down; the factors in
            // Interpolate rely on it. Indices wrap at the far edges.
            const int xs[4] = {bx0, bx1, bx0, bx1}, ys[4] = {by0, by0, by1, by1};
            for (int i = 0; i < 4; ++i)
            {
                const uint32_t word = ColorWord(xs[i], ys[i]);
                m_A[i] = UnpackPvrtcColorA(word);
                m_B[i] = UnpackPvrtcColorB(word);
            }
        }

        // Bilinear interpolation between the four block colours around the pixel, widened to 8 bits.
        void Interpolate(const PvrtcColor* c, int lx, int ly, int out[4]) const
        {
            const int w = m_BlockWidth;
            const int k[4] = {(w - lx) * (4 - ly), lx * (4 - ly), (w - lx) * ly, lx * ly};
            int sum[4] = {0, 0, 0, 0};
            for (int i = 0; i < 4; ++i)
            {
                sum[0] += k[i] * c[i].r;
                sum[1] += k[i] * c[i].g;
                sum[2] += k[i] * c[i].b;
                sum[3] += k[i] * c[i].a;
            }
            // The sums carry a factor of 4 x block width (16 or 32) over 5- and 4-bit channels.
            if (m_TwoBit)
            {
                for (int i = 0; i < 3; ++i)
                    out[i] = (sum[i] >> 7) + (sum[i] >> 2);
                out[3] = (sum[3] >> 5) + (sum[3] >> 1);
            }
            else
            {
                for (int i = 0; i < 3; ++i)
                    out[i] = (sum[i] >> 6) + (sum[i] >> 1);
                out[3] = (sum[3] >> 4) + sum[3];
            }
        }

        void DecodePixel(int x, int y, uint8_t* out)
        {
            // Block colours sit at block centres: the pixel lies between the blocks whose centres
            // surround it.
            const int gx = x + m_Width - m_BlockWidth / 2;
            const int gy = y + m_Height - 2;
            const int bx0 = (gx / m_BlockWidth) % m_BlocksX, by0 = (gy / 4) % m_BlocksY;
            LoadNeighbourhood(bx0, by0);
            int a[4], b[4];
            Interpolate(m_A, gx % m_BlockWidth, gy % 4, a);
            Interpolate(m_B, gx % m_BlockWidth, gy % 4, b);
            bool punchThrough;
            const int w = Weight(x, y, punchThrough);
            for (int i = 0; i < 4; ++i)
                out[i] = (uint8_t)(((b[i] - a[i]) * w + a[i] * 8) >> 3);
            // Must follow the blend, which has just written alpha; the colour channels keep their
            // blended values.
            if (punchThrough)
                out[3] = 0;
        }

        const uint8_t* m_Src;
        bool m_TwoBit;
        int m_BlockWidth;
        int m_BlocksX = 0, m_BlocksY = 0, m_Width = 0, m_Height = 0;
        int m_CachedX = -1, m_CachedY = -1;
        PvrtcColor m_A[4] = {}, m_B[4] = {};
    };

    inline bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

    // Writes 4 bytes per pixel. Where the sizes differ the image is cropped, not scaled, and
    // destination pixels beyond the common rectangle stay as they were.
    void DecompressPVRTC(const uint8_t* src, int width, int height, bool twoBit, uint8_t* dst, int dstWidth, int dstHeight)
    {
        const int copyWidth = std::min(width, dstWidth), copyHeight = std::min(height, dstHeight);
        // Uses the same formula as the decoder's constructor and has to stay in step with it, or
        // the test below would judge another layout than the one decoded.
        const int blocksX = std::max(2, width / (twoBit ? 8 : 4)), blocksY = std::max(2, height / 4);
        // Block addressing interleaves the bits of both block counts: with a count that is not a
        // power of two it points past the image's blocks. Such an image has no valid layout;
        // it comes out transparent black instead of being read out of bounds.
        if (!IsPowerOfTwo(blocksX) || !IsPowerOfTwo(blocksY))
        {
            ErrorStringFormat("PVRTC image of %dx%d pixels has no power-of-two block layout; it is not decoded.", width, height);
            for (int y = 0; y < copyHeight; ++y)
                std::memset(dst + (size_t)y * dstWidth * 4, 0, (size_t)copyWidth * 4);
            return;
        }
        PvrtcDecoder decoder(src, width, height, twoBit);
        decoder.Decode(dst, copyWidth, copyHeight, dstWidth);
    }

    // ---- ASTC ----

    const int kASTCBlockSizes[6] = {4, 5, 6, 8, 10, 12};

    // One decompress-only context per block size, made once; a decode holds the context's lock
    // because a context decodes one image at a time.
    struct ASTCDecodeContext
    {
        std::atomic<astcenc_context*> context{nullptr};
        std::mutex decodeLock;
    };
    // Indexed like kASTCBlockSizes, so slot 3 serves 8x8 blocks.
    ASTCDecodeContext gASTCContexts[6];
    std::mutex gASTCCreateLock;

    astcenc_context* GetASTCContext(int sizeIndex)
    {
        ASTCDecodeContext& slot = gASTCContexts[sizeIndex];
        // Fast path without a lock. The acquire pairs with the release store below, so a thread
        // that sees the pointer also sees a fully built context.
        astcenc_context* context = slot.context.load(std::memory_order_acquire);
        if (context != nullptr)
            return context;
        std::lock_guard<std::mutex> lock(gASTCCreateLock);
        // Another thread may have made the context while this one waited. Relaxed order is enough,
        // because the store was made under the same lock.
        context = slot.context.load(std::memory_order_relaxed);
        if (context != nullptr)
            return context;
        const unsigned size = (unsigned)kASTCBlockSizes[sizeIndex];
        astcenc_config config;
        if (astcenc_config_init(ASTCENC_PRF_LDR, size, size, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config) != ASTCENC_SUCCESS ||
            astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
        {
            // The slot stays null after a failure, so the next call tries again.
            ReportASTCInternalError(__FILE__, __LINE__);
            return nullptr;
        }
        slot.context.store(context, std::memory_order_release);
        return context;
    }

    void DecompressASTC(TextureFormat format, const uint8_t* src, int width, int height, int sizeIndex, uint8_t* dst,
        int dstWidth, int dstHeight)
    {
        astcenc_context* context = GetASTCContext(sizeIndex);
        if (context == nullptr)
            return;
        const size_t srcBytes = (size_t)CalculateImageSize(width, height, format);
        const size_t imageBytes = (size_t)width * height * 4;
        // The library fills an image of exactly width x height, while the destination may have
        // other sides; so it decodes here first. If the allocation fails, the destination is left
        // untouched.
        uint8_t* pixels = (uint8_t*)ZOLVA_MALLOC_NULL(kMemTempAlloc, imageBytes);
        if (pixels == nullptr)
            return;
        void* slices[1] = {pixels};
        astcenc_image image;
        image.dim_x = (unsigned)width;
        image.dim_y = (unsigned)height;
        image.dim_z = 1;
        image.data_type = ASTCENC_TYPE_U8;
        image.data = slices;
        const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        astcenc_error status;
        {
            std::lock_guard<std::mutex> lock(gASTCContexts[sizeIndex].decodeLock);
            // The last argument is the thread index: the context was allocated for one thread,
            // which leaves index 0.
            status = astcenc_decompress_image(context, src, srcBytes, &image, &identity, 0);
            // astcenc needs this reset before a context can decode another image, so it happens
            // while the lock is still held.
            astcenc_decompress_reset(context);
        }
        if (status != ASTCENC_SUCCESS)
            ReportASTCInternalError(__FILE__, __LINE__);
        else
        {
            const int rows = std::min(dstHeight, height);
            const size_t rowBytes = (size_t)std::min(width, dstWidth) * 4;
            // The two row lengths differ: with a width of 10 and a destination width of 8, each
            // step copies 32 bytes and moves 40 bytes on in the source.
            for (int y = 0; y < rows; ++y)
                std::memcpy(dst + (size_t)y * dstWidth * 4, pixels + (size_t)y * width * 4, rowBytes);
        }
        ZOLVA_FREE(kMemTempAlloc, pixels);
    }

    bool IsASTCFormat(int f) { return f >= 48 && f <= 59; }
    // Two runs of six numbers share the block sizes: 51 and 57 both give index 3.
    int ASTCSizeIndex(int f) { return (f - 48) % 6; }
}

// Uncompressed formats are never reported as unsupported here, whatever the device says about
// them.
bool IsCompressedFormatUnsupported(TextureFormat format, int colorSpace)
{
    if (!IsCompressedTextureFormat(format))
        return false;
    GraphicsFormat graphicsFormat = GetGraphicsFormatForTextureFormat(format, colorSpace == 1);
    // A format without an sRGB counterpart is judged by its linear one.
    if (graphicsFormat == GraphicsFormat::None)
        graphicsFormat = GetGraphicsFormatForTextureFormat(format, false);
    return !GetGraphicsCaps().IsFormatSupported(graphicsFormat, 0, 0);
}

// Only prints. A family name does not mean that DecompressTextureFormat can decode the format: it
// returns false for 10 and 24, for example.
void PrintUnsupportedFormatWarning(TextureFormat format)
{
    const int f = FormatNumber(format);
    const char* family = nullptr;
    if (f >= 10 && f <= 12)
        family = "DXT";
    else if (f >= 30 && f <= 33)
        family = "PVRTC";
    else if (f == 34 || f == 64)
        family = "ETC";
    else if (f >= 41 && f <= 44)
        family = "EAC";
    else if (f == 45 || f == 46 || f == 47 || f == 65)
        family = "ETC2";
    else if (f >= 48 && f <= 59)
        family = "ASTC";
    else if (f == 24 || f == 25)
        family = "BC6H/BC7";
    else if (f == 26 || f == 27)
        family = "BC4/BC5";
    else if (f == 28 || f == 29)
        family = "Crunch";
    if (family != nullptr)
        PrintfConsole("WARNING: %s texture format is not supported, decompressing texture\n", family);
    else
        PrintfConsole("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", f);
}

// A true result means that the source format is handled, not that pixels were written: null
// pointers and empty sizes also return true. PVRTC and ASTC ignore dstFormat and write 4 bytes per
// pixel, so the destination must have room for that.
bool DecompressTextureFormat(TextureFormat srcFormat, TextureFormat dstFormat, int width, int height, const void* src,
    int dstWidth, int dstHeight, void* dst)
{
    const int f = FormatNumber(srcFormat);
    const int d = FormatNumber(dstFormat);
    const uint8_t* in = (const uint8_t*)src;
    uint8_t* out = (uint8_t*)dst;
    // Lets through 30 to 34, 41, 43 and 45 to 59.
    if (f < 30 || f > 59 || (f >= 35 && f <= 40) || f == 42 || f == 44)
        return false;
    if (src == nullptr || dst == nullptr || width <= 0 || height <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return true;

    switch (f)
    {
        case 30:
        case 31:
            DecompressPVRTC(in, width, height, true, out, dstWidth, dstHeight);
            return true;
        case 32:
        case 33:
            DecompressPVRTC(in, width, height, false, out, dstWidth, dstHeight);
            return true;
        case 34:
        case 45:
            // Destination numbers other than these two write nothing. The EAC cases below differ:
            // there, any number without a match gets RGBA32.
            if (d == 7)
                DecompressETCToRGB565(out, in, width, height, dstWidth, dstHeight);
            else if (d == 4)
                DecompressETCToRGBA32(out, in, width, height, dstWidth, dstHeight);
            return true;
        case 46:
            if (d == 13)
                DecompressETC2A1ToRGBA4444(out, in, width, height, dstWidth, dstHeight);
            else if (d == 4)
                DecompressETC2A1ToRGBA32(out, in, width, height, dstWidth, dstHeight);
            return true;
        case 47:
            if (d == 13)
                DecompressETC2A8ToRGBA4444(out, in, width, height, dstWidth, dstHeight);
            else if (d == 4)
                DecompressETC2A8ToRGBA32(out, in, width, height, dstWidth, dstHeight);
            return true;
        case 41:
            if (d == 63)
                DecompressEACRToR8(out, in, width, height, dstWidth, dstHeight);
            else
                DecompressEACRToRGBA32(out, in, width, height, dstWidth, dstHeight);
            return true;
        case 43:
            if (d == 62)
                DecompressEACRGToRG16(out, in, width, height, dstWidth, dstHeight);
            else
                DecompressEACRGToRGBA32(out, in, width, height, dstWidth, dstHeight);
            return true;
        default:
            break;
    }
    if (IsASTCFormat(f))
    {
        DecompressASTC(srcFormat, in, width, height, ASTCSizeIndex(f), out, dstWidth, dstHeight);
        return true;
    }
    return false;
}

// The last argument is ignored, so the sizes and the source pointer must already describe the
// wanted mip.
bool DecompressTextureFormatMip(TextureFormat srcFormat, TextureFormat dstFormat, int width, int height,
    const void* src, int dstWidth, int dstHeight, void* dst, int)
{
    return DecompressTextureFormat(srcFormat, dstFormat, width, height, src, dstWidth, dstHeight, dst);
}

bool DecompressImage(TextureFormat srcFormat, TextureFormat dstFormat, int width, int height, const void* src,
    int dstWidth, int dstHeight, void* dst)
{
    return DecompressTextureFormat(srcFormat, dstFormat, width, height, src, dstWidth, dstHeight, dst);
}

// Prints and returns, leaving recovery to the caller; DecompressASTC then leaves its destination
// unwritten.
void ReportASTCInternalError(const char* file, int line)
{
    PrintfConsole("ASTCenc: Internal error: File=%s Line=%d\n", file, line);
}
