/*
 * Resizes an image with a separable filter: each input row is decoded to floats, filtered
 * horizontally, combined vertically and encoded to the component type. ResizeImageRegion checks
 * the arguments, sets up one Axis per direction, carves its buffers from a single allocation and
 * computes the weights before a vertical pass starts. The vertical pass drives the rest, pulling
 * rows through DecodeRow and HorizontalPass and handing finished ones to EncodeRow. An enlarged
 * axis gathers, with weights stored per output pixel; a shrunk axis, scale 1 included, scatters,
 * with weights stored per input pixel and margin pixel. A Job carries the state of one call.
 */
#include "Runtime/Graphics/ImageResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Math/FloatConversion.h"

namespace
{
constexpr int kMaxChannels = 64;

// ---------------------------------------------------------------------------------------------
// Filters: kernel k(x, s) and support (half-width in pixels) as functions of the scale s.

float FilterKernel(int filter, float x, float s)
{
    // The kernels are symmetric, so callers may pass the distance with either sign.
    const float a = std::fabs(x);
    switch (filter)
    {
    case kResizeFilterBox:
        // The box is a trapezoid whose sloping sides are s wide, so pixels partly under its edge
        // get a partial weight. With s = 0.5 it is 1 up to 0.25, 0.5 at 0.5 and 0 from 0.75 on.
        if (a <= 0.5f - s / 2)
            return 1.0f;
        if (a >= 0.5f + s / 2)
            return 0.0f;
        return ((0.5f + s / 2) - a) / s;
    case kResizeFilterTriangle:
        return a <= 1.0f ? 1.0f - a : 0.0f;
    case kResizeFilterCubicBSpline:
        if (a < 1.0f)
            return (a * a * (3 * a - 6) + 4) / 6;
        if (a < 2.0f)
            return (a * (a * (6 - a) - 12) + 8) / 6;
        return 0.0f;
    // The value is 1 at distance 0 and 0 at distance 1, so samples on the grid keep their value.
    // Between 1 and 2 it is negative, so results can leave the range of the input.
    case kResizeFilterCatmullRom:
        if (a < 1.0f)
            return 1 - a * a * (2.5f - 1.5f * a);
        if (a < 2.0f)
            return 2 - a * (a * (0.5f * a - 2.5f) + 4);
        return 0.0f;
    case kResizeFilterMitchell:
    case kResizeFilterRescaledMitchell:
    {
        float m;
        if (a < 1.0f)
            m = (a * a * (21 * a - 36) + 16) / 18;
        else if (a < 2.0f)
            m = (a * (a * (-7 * a + 36) - 60) + 32) / 18;
        else
            return 0.0f;
        // The rescaled form lifts the negative lobe above zero, so no weight is negative. Four
        // taps one pixel apart sum to 1 + 4 * 2/27 = 35/27, and the factor 27/35 brings that back
        // to 1.
        return filter == kResizeFilterMitchell ? m : (m + 0.074074075f) * 27 / 35;
    }
    default:
        return 0.0f;
    }
}

// Half-width outside which FilterKernel is 0. The two must agree: SetupAxis sizes the coefficient
// storage from this value, and pixels beyond it are never evaluated.
float FilterSupport(int filter, float s)
{
    switch (filter)
    {
    case kResizeFilterBox: return 0.5f + s / 2;
    case kResizeFilterTriangle: return 1.0f;
    default: return 2.0f;
    }
}

// sRGB decoding of 8-bit values, to six decimal places.
struct SRGBToLinearTable
{
    float values[256];
    SRGBToLinearTable()
    {
        // Value 10 is 0.0392, on the straight part, and gives 0.0392 / 12.92 = 0.003035 after
        // rounding; 11 is the first value on the power curve.
        for (int v = 0; v < 256; ++v)
        {
            const double c = v / 255.0;
            const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            values[v] = (float)(std::round(linear * 1e6) / 1e6);
        }
    }
};
// Filled by a constructor, so the entries exist only once this file's static initialisers have
// run.
const SRGBToLinearTable kSRGBToLinear;

// sRGB encoding to 8 bits: bias in the upper 16 bits, slope in the lower 16, indexed by the top
// bits of the float.
constexpr uint32_t E(uint32_t bias, uint32_t slope) { return (bias << 16) | slope; }
// Thirteen powers of two, from 2^-13 up to 1, with eight segments each make the 104 entries; the
// clamp in LinearToSRGB8 must keep to the same range.
const uint32_t kLinearToSRGB8[104] = {
    E(115, 13), E(122, 13), E(128, 13), E(135, 13), E(141, 13), E(148, 13), E(154, 13), E(161, 13),
    E(167, 26), E(180, 26), E(193, 26), E(206, 26), E(218, 26), E(231, 26), E(244, 26), E(257, 26),
    E(270, 51), E(296, 51), E(321, 51), E(347, 51), E(373, 51), E(399, 51), E(424, 51), E(450, 51),
    E(476, 103), E(527, 103), E(579, 103), E(630, 103), E(682, 103), E(733, 103), E(785, 103), E(836, 103),
    E(888, 206), E(991, 206), E(1094, 206), E(1197, 206), E(1300, 206), E(1403, 197), E(1501, 188), E(1595, 181),
    E(1687, 344), E(1858, 322), E(2019, 304), E(2171, 288), E(2315, 274), E(2452, 262), E(2583, 252), E(2709, 242),
    E(2831, 459), E(3060, 430), E(3275, 405), E(3477, 384), E(3670, 366), E(3853, 350), E(4028, 336), E(4195, 323),
    E(4359, 612), E(4664, 574), E(4951, 541), E(5222, 513), E(5478, 489), E(5722, 467), E(5956, 448), E(6180, 431),
    E(6398, 817), E(6806, 766), E(7189, 722), E(7550, 685), E(7892, 653), E(8218, 624), E(8530, 598), E(8829, 576),
    E(9119, 1091), E(9664, 1022), E(10175, 964), E(10657, 914), E(11114, 871), E(11549, 833), E(11966, 799), E(12365, 768),
    E(12753, 1456), E(13480, 1365), E(14162, 1287), E(14805, 1221), E(15415, 1163), E(15996, 1112), E(16552, 1066), E(17085, 1025),
    E(17602, 1944), E(18574, 1822), E(19484, 1718), E(20342, 1629), E(21157, 1552), E(21932, 1484), E(22674, 1423), E(23385, 1369),
    E(24076, 2595), E(25372, 2432), E(26587, 2294), E(27733, 2175), E(28820, 2072), E(29856, 1981), E(30845, 1900), E(31795, 1827),
};

// Encodes by linear interpolation in a table instead of calling pow. For 0.5 the bits are
// 0x3F000000, the index is 96 and the interpolation part is 0, so the result is (24076 << 9) >> 16
// = 188.
uint8_t LinearToSRGB8(float v)
{
    const float lowest = 1.0f / 8192.0f; // 2^-13
    const float highest = UInt32AsFloat(0x3F7FFFFFu);
    // The clamp keeps the index within 0 to 103; values at or below 2^-13 encode to 0 and those at
    // or above 1 to 255.
    v = std::max(v, lowest);
    v = std::min(v, highest);
    const uint32_t b = FloatAsUInt32(v);
    // Exponent and top three mantissa bits select the segment; the next eight mantissa bits, taken
    // below, are the position inside it.
    const uint32_t t = kLinearToSRGB8[(b - 0x39000000u) >> 20];
    return (uint8_t)((((t >> 16) << 9) + (t & 0xFFFFu) * ((b >> 12) & 0xFFu)) >> 16);
}

// Used for the component types wider than 8 bits. In both directions a negative value takes the
// straight branch, so pow never sees a negative base.
float SRGBToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float LinearToSRGB(float v) { return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 0.41666666f) - 0.055f; }

// The inclusive range of pixels one entry is connected to, with one weight for each. On an
// enlarged axis these are input pixels, on a shrunk axis output pixels. An empty range has last =
// first - 1. The weights lie in the block ResizeImageRegion allocates and are not owned here.
struct Contributor
{
    int first;
    int last;
    float* coefficients;
};

// Geometry and weights of one direction. Positions map as output = input * scale - shift, both
// measured from the image edge with pixel centres at .5.
struct Axis
{
    int inSize;
    int outSize;
    float scale;
    // In output pixels, not input pixels.
    float shift;
    int filter;
    int edge;
    bool enlarged;
    int filterPixelWidth;
    int coefficientWidth;
    // Extra pixels on each side of the input that the filter can reach; DecodeRow fills them by
    // the edge mode.
    int margin;
    int contributorCount;
    int coefficientStride;
    Contributor* contributors;
};

// Derives the sizes only; the contributors pointer is set later, once the block has been allocated
// from these sizes.
void SetupAxis(Axis& axis, int inSize, int outSize, float scale, float shift, int filter, int edge)
{
    axis.inSize = inSize;
    axis.outSize = outSize;
    axis.scale = scale;
    axis.shift = shift;
    axis.enlarged = scale > 1.0f;
    // Scale 1 is not enlarged, so the default filter there is Mitchell, which smooths slightly
    // even at unchanged size.
    axis.filter = filter == kResizeFilterDefault ? (axis.enlarged ? kResizeFilterCatmullRom : kResizeFilterMitchell) : filter;
    axis.edge = edge;
    if (axis.enlarged)
    {
        axis.filterPixelWidth = (int)std::ceil(2 * FilterSupport(axis.filter, 1 / scale));
        axis.coefficientWidth = axis.filterPixelWidth;
    }
    else
    {
        // A shrinking filter is stretched over the input by 1 / scale. Mitchell at scale 0.5
        // covers ceil(4 / 0.5) = 8 input pixels, giving a margin of 4, while one input pixel
        // reaches ceil(4) = 4 output pixels.
        axis.filterPixelWidth = (int)std::ceil(2 * FilterSupport(axis.filter, scale) / scale);
        axis.coefficientWidth = (int)std::ceil(2 * FilterSupport(axis.filter, scale));
    }
    axis.margin = axis.filterPixelWidth / 2;
    // When shrinking, margin pixels need entries of their own because they contribute to outputs
    // near the border.
    axis.contributorCount = axis.enlarged ? outSize : inSize + 2 * axis.margin;
    // Room for the rounding of first and last on both sides.
    axis.coefficientStride = axis.coefficientWidth + 3;
}

// For each output pixel, finds the input pixels whose centres fall under the filter and weighs
// them by distance, in input pixels.
void ComputeEnlarged(Axis& axis)
{
    const float inv = 1 / axis.scale;
    const float radius = FilterSupport(axis.filter, inv) * axis.scale;
    for (int n = 0; n < axis.outSize; ++n)
    {
        Contributor& c = axis.contributors[n];
        const float centre = n + 0.5f;
        // Rounds to the first pixel whose centre is inside the support. Doubling with Catmull-Rom
        // and no shift, output 0 sits at x = 0.25 and reads inputs -2 to 1; the negative ones are
        // found in the margin.
        int first = (int)std::floor((centre - radius + axis.shift) / axis.scale + 0.5f);
        const int last = (int)std::floor((centre + radius + axis.shift) / axis.scale - 0.5f);
        const float x = (centre + axis.shift) / axis.scale;
        int count = 0;
        float sum = 0;
        for (;;)
        {
            count = std::min(last - first + 1, axis.coefficientStride);
            if (count <= 0)
            {
                count = 0;
                break;
            }
            sum = 0;
            for (int i = 0; i < count; ++i)
            {
                c.coefficients[i] = FilterKernel(axis.filter, x - (first + i + 0.5f), inv);
                sum += c.coefficients[i];
            }
            if (c.coefficients[0] != 0.0f)
                break;
            // A leading zero weight is dropped by starting one pixel later and computing again, so
            // the stored range begins with a weight that counts. The loop ends with an empty range
            // if none is left.
            ++first;
        }
        // Scaling the weights to sum 1 keeps flat areas at their value; a zero sum is left alone
        // to avoid a division by zero.
        if (sum != 0.0f)
        {
            const float norm = 1 / sum;
            for (int i = 0; i < count; ++i)
                c.coefficients[i] *= norm;
        }
        while (count > 0 && c.coefficients[count - 1] == 0.0f)
            --count;
        c.first = first;
        c.last = first + count - 1;
    }
}

// Works in three steps: weights from each input pixel to the outputs it reaches, normalisation per
// output, then trimming to outputs that exist. The passes write through these ranges unchecked, so
// the trimming is what keeps them inside the output.
void ComputeShrunk(Axis& axis)
{
    const float radius = FilterSupport(axis.filter, axis.scale) / axis.scale;
    for (int k = 0; k < axis.contributorCount; ++k)
    {
        Contributor& c = axis.contributors[k];
        // The first entries stand for the margin left of the image, so n runs from -margin to
        // inSize + margin - 1.
        const int n = k - axis.margin;
        const float centre = n + 0.5f;
        const int first = (int)std::floor((centre - radius) * axis.scale - axis.shift + 0.5f);
        const int last = (int)std::floor((centre + radius) * axis.scale - axis.shift - 0.5f);
        const float x = centre * axis.scale - axis.shift;
        int count = std::min(std::max(last - first + 1, 0), axis.coefficientStride);
        // Triangle at scale 0.5 and no shift: input 0 lies at output position 0.25, so output -1
        // gets 0.25 * 0.5 = 0.125 and output 0 gets 0.75 * 0.5 = 0.375.
        for (int j = 0; j < count; ++j)
            c.coefficients[j] = FilterKernel(axis.filter, first + j + 0.5f - x, axis.scale) * axis.scale;
        while (count > 0 && c.coefficients[count - 1] == 0.0f)
            --count;
        c.first = first;
        c.last = first + count - 1;
    }
    // Each output pixel's weights sum to 1.
    for (int o = 0; o < axis.outSize; ++o)
    {
        float sum = 0;
        // Stopping at the first entry that starts beyond o relies on first never decreasing with
        // k.
        for (int k = 0; k < axis.contributorCount && axis.contributors[k].first <= o; ++k)
            if (o <= axis.contributors[k].last)
                sum += axis.contributors[k].coefficients[o - axis.contributors[k].first];
        if (sum == 0.0f)
            continue;
        const float norm = 1 / sum;
        for (int k = 0; k < axis.contributorCount && axis.contributors[k].first <= o; ++k)
            if (o <= axis.contributors[k].last)
                axis.contributors[k].coefficients[o - axis.contributors[k].first] *= norm;
    }
    for (int k = 0; k < axis.contributorCount; ++k)
    {
        Contributor& c = axis.contributors[k];
        int skip = 0;
        const int count = c.last - c.first + 1;
        // Drops leading weights that are zero or belong to outputs before 0. In the triangle
        // example the range -1 to 0 becomes 0 to 0 with the weight 0.375 moved to the front.
        while (skip < count && (c.coefficients[skip] == 0.0f || c.first + skip < 0))
            ++skip;
        const int kept = std::min(count - skip, axis.coefficientWidth);
        if (skip > 0 && kept > 0)
            memmove(c.coefficients, c.coefficients + skip, (size_t)kept * sizeof(float));
        c.first += skip;
        c.last = c.first + std::max(kept, 0) - 1;
        // An entry lying wholly past the end gets last below first here and so counts as empty.
        c.last = std::min(c.last, axis.outSize - 1);
    }
}

// Maps a row or column outside the image to one inside it; the result is a valid index for every
// mode.
int MapEdge(int n, int size, int edge)
{
    if (n >= 0 && n < size)
        return n;
    switch (edge)
    {
    case kResizeEdgeReflect:
    {
        // With size 4, -1 gives 1 and 4 gives 3; further out, -9 is clamped to 3 and anything from
        // 8 on gives 0.
        int r = n < 0 ? -n : (n < 2 * size ? 2 * size - n - 1 : 0);
        return std::clamp(r, 0, size - 1);
    }
    case kResizeEdgeWrap:
    {
        if (n >= size)
            return n % size;
        // With size 4, -1 gives 3 and -4 gives 0; the zero case is separate because size - 0 would
        // be out of range.
        const int m = (-n) % size;
        return m == 0 ? 0 : size - m;
    }
    // Gives a readable index only; DecodeRow itself puts the zeros in place.
    case kResizeEdgeZero:
        return 0;
    default:
        return n < 0 ? 0 : size - 1;
    }
}

// Everything one resize needs. The buffers all point into one block and are not owned separately.
struct Job
{
    const uint8_t* input;
    int inputRowBytes;
    uint8_t* output;
    int outputRowBytes;
    int channels;
    // Negative when there is no alpha; the premultiplied flag is then set, which keeps it from
    // being used as an index.
    int alpha;
    int flags;
    int type;
    int colorSpace;
    Axis h;
    Axis v;
    float* decodeBuffer; // (input width + 2 margins) pixels
    float* horizontalBuffer;
    // Rows of output width: horizontally filtered input rows when enlarging vertically, output
    // rows still being summed when shrinking.
    float* ring;
    int ringRows;
    float* encodeBuffer;
};

// Integers become 0 to 1 and floats pass unchanged. Copying the bytes lets rows start at addresses
// that are not aligned for the type.
float ReadComponent(const uint8_t* p, int type)
{
    switch (type)
    {
    case kResizeUInt8: return p[0] / 255.0f;
    case kResizeUInt16: { uint16_t v; memcpy(&v, p, 2); return v / 65535.0f; }
    case kResizeUInt32: { uint32_t v; memcpy(&v, p, 4); return (float)(v / 4294967295.0); }
    default: { float v; memcpy(&v, p, 4); return v; }
    }
}

int ComponentSize(int type) { return type == kResizeUInt8 ? 1 : type == kResizeUInt16 ? 2 : 4; }

// Produces one row of floats including both margins; y may lie above or below the image.
void DecodeRow(const Job& job, int y, float* out)
{
    const int ch = job.channels;
    const int width = job.h.inSize + 2 * job.h.margin;
    if (job.v.edge == kResizeEdgeZero && (y < 0 || y >= job.v.inSize))
    {
        memset(out, 0, sizeof(float) * (size_t)width * ch);
        return;
    }
    const int row = MapEdge(y, job.v.inSize, job.v.edge);
    // The product is signed, so a negative row stride walks upwards from the input pointer.
    const uint8_t* src = job.input + (intptr_t)row * job.inputRowBytes;
    const int size = ComponentSize(job.type);
    for (int i = 0; i < width; ++i)
    {
        const int x = MapEdge(i - job.h.margin, job.h.inSize, job.h.edge);
        const uint8_t* p = src + (size_t)x * ch * size;
        float* o = out + (size_t)i * ch;
        for (int c = 0; c < ch; ++c)
        {
            const bool isAlpha = c == job.alpha;
            if (job.colorSpace == kResizeSRGB && (!isAlpha || (job.flags & kResizeAlphaUsesColorSpace)))
                o[c] = job.type == kResizeUInt8 ? kSRGBToLinear.values[p[c]] : SRGBToLinear(ReadComponent(p + c * size, job.type));
            else
                o[c] = ReadComponent(p + c * size, job.type);
        }
        if (!(job.flags & kResizeAlphaPremultiplied))
        {
            // Keeps the colour of fully transparent pixels: with alpha 0 a red of 1 is stored as
            // 2^-80 and EncodeRow's division returns it to 1. At any nonzero integer alpha the
            // addition disappears in rounding.
            if (job.type != kResizeFloat)
                o[job.alpha] += 8.27180613e-25f; // 2^-80: alpha is never exactly 0
            for (int c = 0; c < ch; ++c)
                if (c != job.alpha)
                    o[c] *= o[job.alpha];
        }
    }
    if (job.h.edge == kResizeEdgeZero)
    {
        // The margins hold copies of the first pixel at this point, since MapEdge gave index 0 for
        // them.
        memset(out, 0, sizeof(float) * (size_t)job.h.margin * ch);
        memset(out + (size_t)(job.h.margin + job.h.inSize) * ch, 0, sizeof(float) * (size_t)job.h.margin * ch);
    }
}

void HorizontalPass(const Job& job, const float* decoded, float* out)
{
    const int ch = job.channels;
    const Axis& h = job.h;
    // Both branches add into the row, so it has to start at zero.
    memset(out, 0, sizeof(float) * (size_t)h.outSize * ch);
    if (h.enlarged)
    {
        for (int o = 0; o < h.outSize; ++o)
        {
            const Contributor& c = h.contributors[o];
            float* dst = out + (size_t)o * ch;
            for (int i = 0; i <= c.last - c.first; ++i)
            {
                // A shift can place taps beyond the margin; they then read the outermost decoded
                // pixel.
                const int src = std::clamp(c.first + i + h.margin, 0, h.inSize + 2 * h.margin - 1);
                const float w = c.coefficients[i];
                for (int k = 0; k < ch; ++k)
                    dst[k] += w * decoded[(size_t)src * ch + k];
            }
        }
        return;
    }
    for (int n = 0; n < h.contributorCount; ++n)
    {
        const Contributor& c = h.contributors[n];
        // Decoded pixel n and contributor n are the same input pixel, as both counts include the
        // margins.
        const float* src = decoded + (size_t)n * ch;
        for (int j = 0; j <= c.last - c.first; ++j)
        {
            float* dst = out + (size_t)(c.first + j) * ch;
            const float w = c.coefficients[j];
            for (int k = 0; k < ch; ++k)
                dst[k] += src[k] * w;
        }
    }
}

// Undoes the alpha weighting and converts to the component type. It changes the row in place, so a
// row can be encoded only once.
void EncodeRow(const Job& job, float* row, int y)
{
    const int ch = job.channels;
    const int width = job.v.outSize == 0 ? 0 : job.h.outSize;
    uint8_t* out = job.output + (intptr_t)y * job.outputRowBytes;
    const int size = ComponentSize(job.type);
    for (int i = 0; i < width; ++i)
    {
        float* p = row + (size_t)i * ch;
        if (!(job.flags & kResizeAlphaPremultiplied))
        {
            const float a = p[job.alpha];
            // Alpha can be exactly 0 here, for instance with float input or zero-filled rows; the
            // colours then become 0 rather than infinite.
            const float inv = a == 0.0f ? 0.0f : 1.0f / a;
            for (int c = 0; c < ch; ++c)
                if (c != job.alpha)
                    p[c] *= inv;
        }
        uint8_t* o = out + (size_t)i * ch * size;
        for (int c = 0; c < ch; ++c)
        {
            const bool convert = job.colorSpace == kResizeSRGB && (c != job.alpha || (job.flags & kResizeAlphaUsesColorSpace));
            float v = p[c];
            switch (job.type)
            {
            case kResizeUInt8:
                // The sRGB path clamps on its own; the plain path clamps and rounds to nearest, so
                // 0.5 gives 128.
                o[c] = convert ? LinearToSRGB8(v) : (uint8_t)(int)(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
                break;
            case kResizeUInt16:
            {
                if (convert)
                    v = LinearToSRGB(std::clamp(v, 0.0f, 1.0f));
                const uint16_t w = (uint16_t)(int)(std::clamp(v, 0.0f, 1.0f) * 65535.0f + 0.5f);
                memcpy(o + c * 2, &w, 2);
                break;
            }
            case kResizeUInt32:
            {
                if (convert)
                    v = LinearToSRGB(std::clamp(v, 0.0f, 1.0f));
                // Done in double because a float's 24-bit mantissa cannot hold the 32-bit range.
                const uint32_t w = (uint32_t)std::min(std::clamp((double)v, 0.0, 1.0) * 4294967295.0 + 0.5, 4294967295.0);
                memcpy(o + c * 4, &w, 4);
                break;
            }
            default:
            {
                if (convert)
                    v = LinearToSRGB(v);
                // Floats are not clamped, so values below 0 or above 1 reach the output.
                memcpy(o + c * 4, &v, 4);
                break;
            }
            }
        }
    }
}

// Builds each output row from the filtered input rows it needs, keeping those in the ring so
// neighbouring outputs share them. Doubling with Catmull-Rom, output 0 reads rows -2 to 1 and
// output 1 reads -1 to 2, so only row 2 is new.
void VerticalEnlarged(Job& job)
{
    const int ch = job.channels;
    const size_t rowFloats = (size_t)job.h.outSize * ch;
    int ringHeld[256];
    const int ringRows = std::min(job.ringRows, 256);
    // Marks every slot as empty; -1 would not do, since margin rows have negative numbers.
    for (int i = 0; i < ringRows; ++i)
        ringHeld[i] = INT32_MIN;
    for (int y = 0; y < job.v.outSize; ++y)
    {
        const Contributor& c = job.v.contributors[y];
        for (int r = c.first; r <= c.last; ++r)
        {
            // The second modulo brings negative rows into range: with 6 slots, row -1 goes to slot
            // 5.
            const int slot = ((r % ringRows) + ringRows) % ringRows;
            if (ringHeld[slot] != r)
            {
                DecodeRow(job, r, job.decodeBuffer);
                HorizontalPass(job, job.decodeBuffer, job.ring + rowFloats * slot);
                ringHeld[slot] = r;
            }
        }
        memset(job.encodeBuffer, 0, sizeof(float) * rowFloats);
        for (int i = 0; i <= c.last - c.first; ++i)
        {
            const int slot = (((c.first + i) % ringRows) + ringRows) % ringRows;
            const float w = c.coefficients[i];
            const float* src = job.ring + rowFloats * slot;
            for (size_t k = 0; k < rowFloats; ++k)
                job.encodeBuffer[k] += w * src[k];
        }
        EncodeRow(job, job.encodeBuffer, y);
    }
}

// Walks the input rows downwards and adds each to the output rows it reaches. An output row is
// complete, and its slot free, once a later input row starts below it.
void VerticalShrunk(Job& job)
{
    const int ch = job.channels;
    const size_t rowFloats = (size_t)job.h.outSize * ch;
    const int ringRows = job.ringRows;
    int next = 0;     // lowest output row not yet encoded
    int created = -1; // highest output row whose ring entry exists
    auto slotOf = [&](int o) { return job.ring + rowFloats * (size_t)(o % ringRows); };
    // A row that no input reached has no cleared entry yet; it is zeroed first so that an older
    // row in the same slot is not encoded.
    auto finish = [&](int o) {
        if (o > created)
            memset(slotOf(o), 0, sizeof(float) * rowFloats);
        EncodeRow(job, slotOf(o), o);
    };
    for (int k = 0; k < job.v.contributorCount; ++k)
    {
        const Contributor& c = job.v.contributors[k];
        // Input rows that reach no output are skipped before the cost of decoding them.
        if (c.last < 0 || c.first > job.v.outSize - 1 || c.last < c.first)
            continue;
        // Finished rows must be encoded before the loop below clears new entries, because the new
        // rows may take over their slots.
        for (; next < c.first; ++next)
            finish(next);
        DecodeRow(job, k - job.v.margin, job.decodeBuffer);
        HorizontalPass(job, job.decodeBuffer, job.horizontalBuffer);
        // Rows below next are already written and need no entry.
        for (; created < c.last; ++created)
            if (created + 1 >= next)
                memset(slotOf(created + 1), 0, sizeof(float) * rowFloats);
        for (int j = 0; j <= c.last - c.first; ++j)
        {
            float* dst = slotOf(c.first + j);
            const float w = c.coefficients[j];
            for (size_t i = 0; i < rowFloats; ++i)
                dst[i] += job.horizontalBuffer[i] * w;
        }
    }
    // Encodes the rows still in the ring after the last input row.
    for (; next < job.v.outSize; ++next)
        finish(next);
}

// Rounds up to a multiple of 16, so 20 becomes 32, and every buffer starts at a 16-byte offset in
// the block.
size_t AlignUp(size_t v) { return (v + 15) & ~(size_t)15; }
}

bool ResizeImage(const void* input, int inputWidth, int inputHeight, int inputRowBytes, void* output, int outputWidth, int outputHeight, int outputRowBytes,
                 int channels, int alphaChannel, int flags, int componentType, int horizontalFilter, int verticalFilter, int horizontalEdge, int verticalEdge,
                 int colorSpace, const ResizeAllocator& allocator)
{
    // The region from (0, 0) to (1, 1) is the whole image.
    return ResizeImageRegion(input, inputWidth, inputHeight, inputRowBytes, output, outputWidth, outputHeight, outputRowBytes, 0.0f, 0.0f, 1.0f, 1.0f, nullptr,
                             channels, alphaChannel, flags, componentType, horizontalFilter, verticalFilter, horizontalEdge, verticalEdge, colorSpace, allocator);
}

// The region is given in fractions of the input; a transform, when present, replaces it with
// horizontal scale, vertical scale, horizontal shift and vertical shift. False means bad arguments
// or a failed allocation, and the output is then untouched. Input and output must not overlap,
// because output rows are written while input rows are still to be read.
bool ResizeImageRegion(const void* input, int inputWidth, int inputHeight, int inputRowBytes, void* output, int outputWidth, int outputHeight, int outputRowBytes,
                       float s0, float t0, float s1, float t1, const float* transform,
                       int channels, int alphaChannel, int flags, int componentType, int horizontalFilter, int verticalFilter, int horizontalEdge, int verticalEdge,
                       int colorSpace, const ResizeAllocator& allocator)
{
    if (channels < 1 || channels > kMaxChannels || horizontalFilter < 0 || horizontalFilter > 6 || verticalFilter < 0 || verticalFilter > 6 || alphaChannel >= channels)
        return false;
    if (input == nullptr || output == nullptr || inputWidth < 1 || inputHeight < 1 || outputWidth < 1 || outputHeight < 1 || componentType < 0 || componentType > 3)
        return false;
    if (transform == nullptr && (s1 <= s0 || t1 <= t0))
        return false;
    Job job = {};
    job.input = static_cast<const uint8_t*>(input);
    job.output = static_cast<uint8_t*>(output);
    job.channels = channels;
    job.type = componentType;
    job.colorSpace = colorSpace;
    job.alpha = alphaChannel;
    job.flags = flags;
    // Without alpha nothing is multiplied or divided by it, and every channel is treated as
    // colour.
    if (alphaChannel < 0)
        job.flags |= kResizeAlphaPremultiplied | kResizeAlphaUsesColorSpace;
    const int pixelBytes = channels * ComponentSize(componentType);
    // A stride of 0 means tightly packed rows.
    job.inputRowBytes = inputRowBytes == 0 ? inputWidth * pixelBytes : inputRowBytes;
    job.outputRowBytes = outputRowBytes == 0 ? outputWidth * pixelBytes : outputRowBytes;

    const float hScale = transform ? transform[0] : (float)outputWidth / (float)inputWidth / (s1 - s0);
    const float vScale = transform ? transform[1] : (float)outputHeight / (float)inputHeight / (t1 - t0);
    // For 100 to 100 pixels with s0 = 0.25 and s1 = 0.75 the scale is 2 and the shift 50, so
    // output centre 0.5 reads input position (0.5 + 50) / 2 = 25.25.
    const float hShift = transform ? transform[2] : (float)outputWidth * s0 / (s1 - s0);
    const float vShift = transform ? transform[3] : (float)outputHeight * t0 / (t1 - t0);
    // Written as a negated comparison so that NaN is refused as well.
    if (!(hScale > 0.0f) || !(vScale > 0.0f))
        return false;
    SetupAxis(job.h, inputWidth, outputWidth, hScale, hShift, horizontalFilter, horizontalEdge);
    SetupAxis(job.v, inputHeight, outputHeight, vScale, vShift, verticalFilter, verticalEdge);
    // Must cover the rows in use at one time. When shrinking these are output rows, at most
    // coefficientWidth of them, which filterPixelWidth is never below.
    job.ringRows = job.v.filterPixelWidth + 2;
    if (job.v.enlarged && job.ringRows > 256)
        return false;

    const size_t rowFloats = (size_t)outputWidth * channels;
    // The order here must match the order in which the pointers are handed out below.
    const size_t sizes[] = {
        AlignUp(sizeof(Contributor) * (size_t)job.h.contributorCount),
        AlignUp(sizeof(float) * (size_t)job.h.contributorCount * job.h.coefficientStride),
        AlignUp(sizeof(Contributor) * (size_t)job.v.contributorCount),
        AlignUp(sizeof(float) * (size_t)job.v.contributorCount * job.v.coefficientStride),
        AlignUp(sizeof(float) * (size_t)(inputWidth + 2 * job.h.margin) * channels),
        AlignUp(sizeof(float) * rowFloats),
        AlignUp(sizeof(float) * rowFloats * job.ringRows),
        AlignUp(sizeof(float) * rowFloats),
    };
    size_t total = 0;
    for (size_t s : sizes)
        total += s;
    uint8_t* block = static_cast<uint8_t*>(allocator.allocate(total, allocator.userData));
    if (block == nullptr)
        return false;
    memset(block, 0, total);
    uint8_t* p = block;
    job.h.contributors = reinterpret_cast<Contributor*>(p);
    p += sizes[0];
    float* hCoefficients = reinterpret_cast<float*>(p);
    p += sizes[1];
    job.v.contributors = reinterpret_cast<Contributor*>(p);
    p += sizes[2];
    float* vCoefficients = reinterpret_cast<float*>(p);
    p += sizes[3];
    job.decodeBuffer = reinterpret_cast<float*>(p);
    p += sizes[4];
    job.horizontalBuffer = reinterpret_cast<float*>(p);
    p += sizes[5];
    job.ring = reinterpret_cast<float*>(p);
    p += sizes[6];
    job.encodeBuffer = reinterpret_cast<float*>(p);
    for (int i = 0; i < job.h.contributorCount; ++i)
        job.h.contributors[i].coefficients = hCoefficients + (size_t)i * job.h.coefficientStride;
    for (int i = 0; i < job.v.contributorCount; ++i)
        job.v.contributors[i].coefficients = vCoefficients + (size_t)i * job.v.coefficientStride;
    // The weights must be complete for both axes before a vertical pass, which uses the horizontal
    // ones too.
    for (Axis* axis : {&job.h, &job.v})
    {
        if (axis->enlarged)
            ComputeEnlarged(*axis);
        else
            ComputeShrunk(*axis);
    }
    if (job.v.enlarged)
        VerticalEnlarged(job);
    else
        VerticalShrunk(job);
    allocator.free(block, allocator.userData);
    return true;
}
