/*
 * Prepares rendered GI images and hashes GI inputs. Each image step is written once as a template
 * over a texel format, and the 8-bit and half-float entry points pick the format. Post-processing
 * copies the source to a scratch buffer, dilates back and forth between two such buffers, then
 * halves the newest one in place and copies it out, so the source stays unchanged. Dilation comes
 * first because the chart mask has one entry per full-size texel. The hash helpers quantise floats
 * before hashing them.
 */
#include "Runtime/GI/GIImageProcessing.h"

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Utilities/SpookyHash.h"

#include <cstring>

namespace
{
    // Texel channel arithmetic of the two formats. Dilation sums in the channel's own units:
    // whole bytes for 8-bit (so C / A and A / k truncate exactly, without float rounding) and
    // floats for half.
    struct GIImageTexel8
    {
        typedef uint8_t Channel;
        // At most eight neighbours contribute, so a colour sum reaches at most 8 * 255 * 255 =
        // 520200, well inside 32 bits.
        typedef uint32_t Sum;
        static Sum Get(Channel c) { return c; }
        static Channel Put(Sum v) { return (Channel)(v > 255 ? 255 : v); }
        // The operands widen before adding, so a sum of up to 1020 does not wrap. The shift rounds
        // down: (1 + 2 + 2 + 2) >> 2 = 1.
        static Channel Average(Channel a, Channel b, Channel c, Channel d) { return (Channel)(((unsigned)a + b + c + d) >> 2); }
    };

    struct GIImageTexelHalf
    {
        typedef uint16_t Channel;
        typedef float Sum;
        static Sum Get(Channel c) { return HalfToFloat(c); }
        static Channel Put(Sum v) { return FloatToHalf(v); }
        static Channel Average(Channel a, Channel b, Channel c, Channel d)
        {
            return FloatToHalf((HalfToFloat(a) + HalfToFloat(b) + HalfToFloat(c) + HalfToFloat(d)) * 0.25f);
        }
    };

    // Source and destination must be different buffers: a texel filled in place would count as
    // covered for the texels after it, and one pass would spread colour further than one texel.
    template<typename Format>
    void DilateGIImage(const typename Format::Channel* source, typename Format::Channel* destination, int width, int height, const uint32_t* mask)
    {
        typedef typename Format::Channel Channel;
        typedef typename Format::Sum Sum;
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const size_t index = (size_t)y * width + x;
                const Channel* texel = source + index * 4;
                Channel* out = destination + index * 4;
                if (Format::Get(texel[3]) > Sum(0))
                {
                    std::memcpy(out, texel, 4 * sizeof(Channel));
                    continue;
                }
                int k = 0;
                Sum alpha = 0, r = 0, g = 0, b = 0;
                // The window is cut at the image border: in a 4 x 4 image the texel at x = 0 looks
                // at columns 0 and 1.
                const int y0 = y > 0 ? y - 1 : 0, y1 = y + 1 < height ? y + 1 : height - 1;
                const int x0 = x > 0 ? x - 1 : 0, x1 = x + 1 < width ? x + 1 : width - 1;
                for (int ny = y0; ny <= y1; ++ny)
                {
                    for (int nx = x0; nx <= x1; ++nx)
                    {
                        const size_t n = (size_t)ny * width + nx;
                        // Neighbours of another chart are skipped, so colour does not bleed
                        // between charts packed side by side.
                        if (mask != nullptr && mask[n] != mask[index])
                            continue;
                        const Channel* neighbour = source + n * 4;
                        const Sum a = Format::Get(neighbour[3]);
                        // Negated so that a NaN alpha in a half image is skipped too. The centre
                        // texel drops out here as well, since it was found uncovered above.
                        if (!(a > Sum(0)))
                            continue;
                        ++k;
                        alpha += a;
                        r += Format::Get(neighbour[0]) * a;
                        g += Format::Get(neighbour[1]) * a;
                        b += Format::Get(neighbour[2]) * a;
                    }
                }
                // With no covered neighbour alpha is still 0, and the divisions below would divide
                // by it.
                if (k < 1)
                    continue;
                // 8-bit example: red 200 with alpha 255 and red 100 with alpha 85 give (51000 +
                // 8500) / 340 = 175, and alpha becomes 340 / 2 = 170.
                out[0] = Format::Put(r / alpha);
                out[1] = Format::Put(g / alpha);
                out[2] = Format::Put(b / alpha);
                // Each counted 8-bit alpha is at least 1, so the mean is too, and the filled texel
                // counts as covered in the next pass.
                out[3] = Format::Put(alpha / (Sum)k);
            }
        }
    }

    template<typename Format>
    void HalveGIImage(typename Format::Channel* pixels, int width, int height, int rowStride)
    {
        typedef typename Format::Channel Channel;
        if (width <= 0 || height <= 0)
            return;
        const int outWidth = (width + 1) / 2;
        const int outRows = (height - 1) / 2 + 1;
        // A stride of 1 stays 1; at 0 the rows of a one-texel-wide image would all land on the
        // same texel.
        const int outStride = rowStride / 2 > 0 ? rowStride / 2 : 1;
        for (int y = 0; y < outRows; ++y)
        {
            // The second row and column are clamped to the image: an odd edge averages with itself.
            const int row0 = 2 * y;
            const int row1 = 2 * y + 1 < height ? 2 * y + 1 : row0;
            for (int x = 0; x < outWidth; ++x)
            {
                const int col0 = 2 * x;
                const int col1 = 2 * x + 1 < width ? 2 * x + 1 : col0;
                const Channel* a = pixels + ((size_t)row0 * rowStride + col0) * 4;
                const Channel* b = pixels + ((size_t)row0 * rowStride + col1) * 4;
                const Channel* c = pixels + ((size_t)row1 * rowStride + col0) * 4;
                const Channel* d = pixels + ((size_t)row1 * rowStride + col1) * 4;
                Channel result[4];
                for (int ch = 0; ch < 4; ++ch)
                    result[ch] = Format::Average(a[ch], b[ch], c[ch], d[ch]);
                // Output texel (x, y) is never past the source texels of a later output texel.
                std::memcpy(pixels + ((size_t)y * outStride + x) * 4, result, sizeof(result));
            }
        }
    }

    // Bounded so that width * height * 4 channels of 8 bytes stays far inside size_t.
    constexpr int kGIImageMaxSide = 1 << 14;

    template<typename Format>
    bool PostProcessGIImage(const typename Format::Channel* source, int width, int height, int halvings, int dilations, typename Format::Channel* output,
                            const uint32_t* mask)
    {
        typedef typename Format::Channel Channel;
        // The sides are bounded before the buffer size is computed from them. Zero halvings and
        // zero dilations are valid and give a plain copy.
        if (width <= 0 || height <= 0 || width > kGIImageMaxSide || height > kGIImageMaxSide || halvings < 0 || dilations < 0 || halvings > 30)
            return false;
        const size_t channels = (size_t)width * height * 4;
        dynamic_array<Channel> first(channels, Channel(0), kMemTempAlloc);
        dynamic_array<Channel> second(channels, Channel(0), kMemTempAlloc);
        std::memcpy(first.data(), source, channels * sizeof(Channel));
        Channel* current = first.data();
        Channel* other = second.data();
        // After each swap current is the newest image. A texel that a pass cannot fill keeps what
        // the other buffer held, which was uncovered as well, because coverage only grows from
        // pass to pass.
        for (int i = 0; i < dilations; ++i)
        {
            DilateGIImage<Format>(current, other, width, height, mask);
            std::swap(current, other);
        }
        int w = width, h = height;
        for (int i = 0; i < halvings && w > 0 && h > 0; ++i)
        {
            // Passing w as the stride makes the output stride w / 2, which is the next w, so rows
            // stay packed for the next round and the final copy.
            HalveGIImage<Format>(current, w, h, w);
            w /= 2;
            h /= 2;
        }
        // A side can reach 0: a 4 x 1 image halved once counts as 2 x 0, so nothing is copied and
        // the result is still true.
        if (w > 0 && h > 0)
            std::memcpy(output, current, (size_t)w * h * 4 * sizeof(Channel));
        return true;
    }

    // count must not exceed 16, the size of the local array; the callers pass 16 and 3.
    Hash128 HashQuantizedFloats(const float* values, int count)
    {
        int32_t quantized[16];
        for (int i = 0; i < count; ++i)
        {
            // 1.2346 becomes 1235.1 and then 1235. The cast truncates toward zero, so -1.2 becomes
            // -1199.5 and then -1199. As a float the upper limit below is 2147483648, so its >=
            // catches the first value that does not fit.
            const float scaled = values[i] * 1000.0f + 0.5f;
            // Out-of-range values saturate instead of converting with undefined behaviour.
            quantized[i] = scaled >= 2147483647.0f ? 2147483647 : scaled <= -2147483648.0f ? (-2147483647 - 1) : (int32_t)scaled;
        }
        return ComputeHash128(quantized, sizeof(int32_t) * count);
    }
}

void ReorderARGBToRGBA(uint8_t* pixels, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const size_t count = (size_t)width * height;
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t* t = pixels + i * 4;
        // Kept aside because the shift below overwrites the first byte before it is needed at the
        // end.
        const uint8_t first = t[0];
        t[0] = t[1];
        t[1] = t[2];
        t[2] = t[3];
        t[3] = first;
    }
}

void DilateGIImage8(const uint8_t* source, uint8_t* destination, int width, int height, const uint32_t* chartMask)
{
    DilateGIImage<GIImageTexel8>(source, destination, width, height, chartMask);
}

void DilateGIImageHalf(const uint16_t* source, uint16_t* destination, int width, int height, const uint32_t* chartMask)
{
    DilateGIImage<GIImageTexelHalf>(source, destination, width, height, chartMask);
}

void HalveGIImage8(uint8_t* pixels, int width, int height, int rowStride) { HalveGIImage<GIImageTexel8>(pixels, width, height, rowStride); }

void HalveGIImageHalf(uint16_t* pixels, int width, int height, int rowStride) { HalveGIImage<GIImageTexelHalf>(pixels, width, height, rowStride); }

bool PostProcessGIImage8(const uint8_t* source, int width, int height, int halvings, int dilations, uint8_t* output, const uint32_t* chartMask)
{
    return PostProcessGIImage<GIImageTexel8>(source, width, height, halvings, dilations, output, chartMask);
}

bool PostProcessGIImageHalf(const uint16_t* source, int width, int height, int halvings, int dilations, uint16_t* output, const uint32_t* chartMask)
{
    return PostProcessGIImage<GIImageTexelHalf>(source, width, height, halvings, dilations, output, chartMask);
}

// Works on a copy, so the caller's seed keeps its value. The order of a and b matters to the
// result.
Hash128 HashTwoHash128(const Hash128& seed, const Hash128& a, const Hash128& b)
{
    Hash128 result = seed;
    result.Append(&a, sizeof(a));
    result.Append(&b, sizeof(b));
    return result;
}

Hash128 HashMatrixQuantized(const float matrix[16]) { return HashQuantizedFloats(matrix, 16); }

Hash128 HashVector3Quantized(const float vector[3]) { return HashQuantizedFloats(vector, 3); }
