/*
 * Records Metal-style command buffers and plays them back on a single CPU thread that stands in
 * for the GPU. A command buffer opens one encoder at a time, and encoder calls are checked, logged
 * and, for clears, resolves and blits, turned into closures on the buffer that later touch texture
 * and buffer memory. Draws and dispatches are only recorded and logged, so they produce no pixels.
 * enqueue or commit places the buffer on the GpuTimeline, which runs buffers in enqueue order once
 * the front one is committed. Command buffer status and two mutex and condition variable pairs tie
 * the recording threads to the GPU thread. Invalid calls are reported as misuse through the device
 * log.
 */
#include "Platform/Metal/Metal.h"

#include <cmath>
#include <cstring>

namespace mtl
{
namespace
{
// A null object prints as nil, so the set calls can log an unbind without testing the pointer
// themselves.
std::string N(const std::shared_ptr<Buffer>& b) { return b ? b->Name() : "nil"; }
std::string N(const std::shared_ptr<Texture>& t) { return t ? t->Name() : "nil"; }
std::string S(uint64_t v) { return std::to_string(v); }

// Rebiases the exponent from 127 to 15 and keeps the top 10 of the 23 mantissa bits. For 1.0f the
// bits are 0x3F800000, the exponent becomes 15 and the result is 0x3C00.
uint16_t FloatToHalf(float f)
{
    uint32_t x;
    // The bits go through memcpy because reading a float through an integer pointer would break
    // the aliasing rules.
    std::memcpy(&x, &f, 4);
    const uint32_t sign = (x >> 16) & 0x8000;
    int exp = (int)((x >> 23) & 0xFF) - 127 + 15;
    uint32_t mant = x & 0x7FFFFF;
    // Magnitudes below 2^-14 have no normal half exponent and become zero with the sign kept; no
    // subnormal halves are produced.
    if (exp <= 0)
        return (uint16_t)sign;
    // An exponent of 31 here means a magnitude of 65536 or more, beyond the largest finite half of
    // 65504, so the result is infinity with the same sign.
    if (exp >= 31)
        return (uint16_t)(sign | 0x7C00);
    // Round to nearest even.
    uint32_t h = sign | (uint32_t)(exp << 10) | (mant >> 13);
    // These are the 13 mantissa bits that were cut off, with 0x1000 being exactly half a step. 1 +
    // 2^-11 is a tie on the even value 0x3C00 and stays, while 1 + 3 * 2^-11 is a tie on the odd
    // 0x3C01 and goes up to 0x3C02.
    const uint32_t rest = mant & 0x1FFF;
    if (rest > 0x1000 || (rest == 0x1000 && (h & 1)))
        ++h;
    // A round-up may carry out of the mantissa into the exponent, which still gives the right
    // value. 65535 starts as 0x7BFF and rounds to 0x7C00, infinity.
    return (uint16_t)h;
}

// Inverse of FloatToHalf for the mip filter. It also reads subnormal halves, which FloatToHalf
// itself never writes but which texture data may contain.
float HalfToFloat(uint16_t h)
{
    const uint32_t sign = (uint32_t)(h & 0x8000) << 16;
    const int exp = (h >> 10) & 0x1F;
    const uint32_t mant = h & 0x3FF;
    uint32_t x;
    if (exp == 0)
    {
        // With exponent zero there is no implicit leading one, so the value is mant * 2^-24:
        // 0x0001 gives 2^-24 and 0x8000 gives negative zero.
        const float v = std::ldexp((float)mant, -24);
        return sign ? -v : v;
    }
    // Exponent 31 maps to the float exponent 255. A zero mantissa gives infinity and a nonzero one
    // stays a NaN.
    if (exp == 31)
        x = sign | 0x7F800000 | (mant << 13);
    else
        x = sign | (uint32_t)((exp - 15 + 127) << 23) | (mant << 13);
    float f;
    std::memcpy(&f, &x, 4);
    return f;
}

// Clamps before scaling, so the cast cannot wrap. lround takes halves away from zero: 0.5 gives
// 127.5 and then 128. A NaN ends as 0, because max(0.0, v) returns its first argument when the
// comparison fails.
uint8_t Unorm8(double v) { return (uint8_t)std::lround(std::min(1.0, std::max(0.0, v)) * 255.0); }
// Standard sRGB transfer curve on a value clamped to 0..1, linear near black and a power curve
// above. Linear 0.5 gives about 0.735, which Unorm8 stores as 188.
double LinearToSrgb(double v)
{
    v = std::min(1.0, std::max(0.0, v));
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// One pixel of the clear colour in format (bytes per pixel of the format).
void EncodeColor(uint32_t format, ClearColor c, uint8_t* out)
{
    // For the formats named here the clear colour is taken as linear and encoded before it is
    // stored. Alpha is not a colour and keeps its linear value.
    const bool srgb = format == PixelFormatRGBA8Unorm_sRGB || format == PixelFormatBGRA8Unorm_sRGB || format == PixelFormatBGR10_XR_sRGB;
    if (srgb)
    {
        c.red = LinearToSrgb(c.red);
        c.green = LinearToSrgb(c.green);
        c.blue = LinearToSrgb(c.blue);
    }
    // The caller's out buffer must hold one full pixel, at most 16 bytes for the formats below
    // (RGBA32Float). Channels that a format lacks are dropped.
    switch (format)
    {
        case PixelFormatA8Unorm: out[0] = Unorm8(c.alpha); break;
        case PixelFormatR8Unorm: out[0] = Unorm8(c.red); break;
        case PixelFormatRG8Unorm: out[0] = Unorm8(c.red); out[1] = Unorm8(c.green); break;
        case PixelFormatRGBA8Unorm: case PixelFormatRGBA8Unorm_sRGB:
            out[0] = Unorm8(c.red); out[1] = Unorm8(c.green); out[2] = Unorm8(c.blue); out[3] = Unorm8(c.alpha);
            break;
        // BGRA formats store blue in the first byte, so red and blue trade places compared with
        // RGBA.
        case PixelFormatBGRA8Unorm: case PixelFormatBGRA8Unorm_sRGB:
            out[0] = Unorm8(c.blue); out[1] = Unorm8(c.green); out[2] = Unorm8(c.red); out[3] = Unorm8(c.alpha);
            break;
        case PixelFormatRGB10A2Unorm:
        {
            // Same clamp and rounding as Unorm8, but with a maximum for each field so that a
            // channel cannot spill into its neighbour.
            auto q = [](double v, int max) { return (uint32_t)std::lround(std::min(1.0, std::max(0.0, v)) * max); };
            // Red sits in the lowest bits and alpha in the top two. The colour (1, 0.5, 0, 1)
            // gives 1023, 512, 0 and 3, packed as 0xC00803FF.
            const uint32_t w = q(c.red, 1023) | (q(c.green, 1023) << 10) | (q(c.blue, 1023) << 20) | (q(c.alpha, 3) << 30);
            std::memcpy(out, &w, 4);
            break;
        }
        case PixelFormatR16Float: { uint16_t h = FloatToHalf((float)c.red); std::memcpy(out, &h, 2); break; }
        case PixelFormatRG16Float:
        {
            uint16_t h[2] = {FloatToHalf((float)c.red), FloatToHalf((float)c.green)};
            std::memcpy(out, h, 4);
            break;
        }
        case PixelFormatRGBA16Float:
        {
            uint16_t h[4] = {FloatToHalf((float)c.red), FloatToHalf((float)c.green), FloatToHalf((float)c.blue), FloatToHalf((float)c.alpha)};
            std::memcpy(out, h, 8);
            break;
        }
        case PixelFormatR32Float: { float f = (float)c.red; std::memcpy(out, &f, 4); break; }
        case PixelFormatRG32Float: { float f[2] = {(float)c.red, (float)c.green}; std::memcpy(out, f, 8); break; }
        case PixelFormatRGBA32Float:
        {
            float f[4] = {(float)c.red, (float)c.green, (float)c.blue, (float)c.alpha};
            std::memcpy(out, f, 16);
            break;
        }
        case PixelFormatBGRA10_XR: case PixelFormatBGRA10_XR_sRGB:
        {
            // Extended range: 10 bits in the top of each 16-bit word, 384 = 0.0, 894 = 1.0.
            auto q = [](double v) { return (uint16_t)(std::min(1023L, std::max(0L, std::lround(v * 510.0 + 384.0))) << 6); };
            uint16_t w[4] = {q(c.blue), q(c.green), q(c.red), q(c.alpha)};
            std::memcpy(out, w, 8);
            break;
        }
        case PixelFormatBGR10_XR: case PixelFormatBGR10_XR_sRGB:
        {
            // The packed form: blue in bits 0-9, green 10-19, red 20-29, same extended range.
            auto q = [](double v) { return (uint32_t)std::min(1023L, std::max(0L, std::lround(v * 510.0 + 384.0))); };
            const uint32_t w = q(c.blue) | (q(c.green) << 10) | (q(c.red) << 20);
            std::memcpy(out, &w, 4);
            break;
        }
        // A format without an encoding above is cleared to zero bytes, so the pixel handed to
        // FillLevel is still fully initialised.
        default: std::memset(out, 0, BytesPerPixel(format)); break;
    }
}

// Writes the same encoded pixel over one whole level of one slice, in each sample plane. pixel
// must hold at least Bpp() bytes already encoded for the texture's format, as EncodeColor produces
// them.
void FillLevel(Texture& t, uint32_t level, uint32_t slice, const uint8_t* pixel)
{
    const uint32_t bpp = t.Bpp();
    // A sample count of 0 is treated as 1, so that such a texture is still filled once.
    for (uint32_t s = 0; s < std::max(1u, t.sampleCount()); ++s)
    {
        // A null pointer means there is no storage at this level, slice or sample, and the fill
        // stops there without a report.
        uint8_t* p = t.LevelData(level, slice, s);
        if (!p)
            return;
        // The pixel count comes from the byte size of the level, so Bpp() must not be zero.
        const size_t count = t.LevelBytes(level) / bpp;
        for (size_t i = 0; i < count; ++i)
            std::memcpy(p + i * bpp, pixel, bpp);
    }
}

// Averages 2x2 blocks of level-1 into level (clamped at odd edges).
void BoxFilterLevel(Texture& t, uint32_t slice, uint32_t level)
{
    // level must be at least 1, because level - 1 is the source. That source must already hold its
    // final content, which is why generateMipmapsForTexture goes upwards from level 1.
    const uint8_t* src = t.LevelData(level - 1, slice);
    uint8_t* dst = t.LevelData(level, slice);
    if (!src || !dst)
        return;
    const uint32_t sw = t.LevelWidth(level - 1), sh = t.LevelHeight(level - 1);
    const uint32_t dw = t.LevelWidth(level), dh = t.LevelHeight(level);
    const uint32_t bpp = t.Bpp();
    const uint32_t f = t.pixelFormat();
    // Float formats have to be averaged as numbers. Averaging their bytes one by one would mix
    // exponent and mantissa bits into meaningless values.
    const bool half = f == PixelFormatR16Float || f == PixelFormatRG16Float || f == PixelFormatRGBA16Float;
    const bool full = f == PixelFormatR32Float || f == PixelFormatRG32Float || f == PixelFormatRGBA32Float;
    for (uint32_t y = 0; y < dh; ++y)
        for (uint32_t x = 0; x < dw; ++x)
        {
            // Destination x covers source columns 2x and 2x + 1. If the source is only 1 wide,
            // both clamp to column 0, so that column is counted twice and the division by 4 still
            // holds.
            const uint32_t xs[2] = {std::min(2 * x, sw - 1), std::min(2 * x + 1, sw - 1)};
            const uint32_t ys[2] = {std::min(2 * y, sh - 1), std::min(2 * y + 1, sh - 1)};
            uint8_t* out = dst + ((size_t)y * dw + x) * bpp;
            if (half || full)
            {
                // Number of channels in a pixel: an RGBA16Float pixel of 8 bytes gives 8 / 2 = 4,
                // an RG32Float pixel of 8 bytes gives 8 / 4 = 2.
                const uint32_t n = bpp / (half ? 2 : 4);
                for (uint32_t c = 0; c < n; ++c)
                {
                    float sum = 0;
                    for (uint32_t yy : ys)
                        for (uint32_t xx : xs)
                        {
                            const uint8_t* in = src + ((size_t)yy * sw + xx) * bpp;
                            if (half)
                            {
                                uint16_t h;
                                std::memcpy(&h, in + c * 2, 2);
                                sum += HalfToFloat(h);
                            }
                            else
                            {
                                float v;
                                std::memcpy(&v, in + c * 4, 4);
                                sum += v;
                            }
                        }
                    if (half)
                    {
                        // Halves are summed in float precision and rounded once at the end, so the
                        // four inputs do not each add a rounding error.
                        const uint16_t h = FloatToHalf(sum * 0.25f);
                        std::memcpy(out + c * 2, &h, 2);
                    }
                    else
                    {
                        const float v = sum * 0.25f;
                        std::memcpy(out + c * 4, &v, 4);
                    }
                }
            }
            else
            {
                for (uint32_t c = 0; c < bpp; ++c)
                {
                    uint32_t sum = 0;
                    for (uint32_t yy : ys)
                        for (uint32_t xx : xs)
                            sum += src[((size_t)yy * sw + xx) * bpp + c];
                    // Adding 2 before the division rounds to nearest. Bytes 1, 2, 2, 2 sum to 7
                    // and give 9 / 4 = 2, where plain division would give 1.
                    out[c] = (uint8_t)((sum + 2) / 4);
                }
            }
        }
}

// Shared bounds test of the texture copies. A depth of 0 counts as one plane, the same reading the
// copy code uses. The LevelData test comes first, so a slice or level without storage fails before
// its sizes are looked at.
bool CopyRegionInside(const Texture& t, uint32_t slice, uint32_t level, Origin o, Size s)
{
    // The sums are made in 64 bits. In 32 bits an origin of 4294967295 plus a width of 2 would
    // wrap to 1 and pass as inside.
    return t.LevelData(level, slice) != nullptr && (uint64_t)o.x + s.width <= t.LevelWidth(level) && (uint64_t)o.y + s.height <= t.LevelHeight(level) &&
           (uint64_t)o.z + std::max(1u, s.depth) <= t.LevelDepth(level);
}

// The log line of a ranged texture or sampler setter.
template<class T> std::string RangeText(const char* call, const std::shared_ptr<T>* objects, int first, int count)
{
    // objects must have at least count entries. Two textures from slot 3, the second one null,
    // read as "range 3+2" followed by the first name and nil.
    std::string text = std::string(call) + " range " + std::to_string(first) + "+" + std::to_string(count);
    for (int i = 0; i < count; ++i)
        text += " " + (objects[i] ? objects[i]->Name() : std::string("nil"));
    return text;
}
}

// ---- Encoders -------------------------------------------------------------------------------------------

CommandEncoder::CommandEncoder(CommandBuffer* owner, const char* kind) : Object(owner->device(), kind), m_Owner(owner) {}

// Gate at the start of the encoder calls: once endEncoding has run, a call is reported and
// refused. Callers must return on false before they change any state.
bool CommandEncoder::Check(const char* call) const
{
    if (m_Ended)
    {
        m_Device->Log().Misuse(m_Name + " " + call + " after endEncoding");
        return false;
    }
    return true;
}

// Adds a slot test to Check. The limit is exclusive, so valid indices are 0 to limit - 1. An ended
// encoder is reported as such and its index is not looked at.
bool CommandEncoder::CheckSlot(const char* call, int index, int limit) const
{
    if (!Check(call))
        return false;
    if (index < 0 || index >= limit)
    {
        m_Device->Log().Misuse(m_Name + " " + call + " index " + std::to_string(index) + " out of range (limit " + std::to_string(limit) + ")");
        return false;
    }
    return true;
}

// A second call fails in Check, so the closing work is queued once.
void CommandEncoder::endEncoding()
{
    if (!Check("endEncoding"))
        return;
    // OnEnd runs before the owner is told. A render pass queues its resolves there, and they have
    // to stand ahead of anything the next encoder adds to the same buffer.
    OnEnd();
    m_Ended = true;
    Log("endEncoding");
    // From here on the command buffer accepts a new encoder.
    m_Owner->EncoderEnded(this);
}

// Keeps its own copy of the descriptor in m_Pass, because the store actions may still be decided
// during the pass. The constructor logs the attachments and then queues the clears, which
// therefore come before other work of this encoder.
RenderCommandEncoder::RenderCommandEncoder(CommandBuffer* owner, const RenderPassDescriptor& desc) : CommandEncoder(owner, "RenderCommandEncoder"), m_Pass(desc)
{
    std::string text = "begin pass";
    for (int i = 0; i < kMaxColorAttachments; ++i)
    {
        const auto& c = desc.colorAttachments[i];
        // Attachment slots may have gaps, so an empty one is skipped and the later ones are still
        // looked at.
        if (!c.texture)
            continue;
        text += " color" + std::to_string(i) + "=" + c.texture->Name() + " load " + S(c.loadAction) + " store " + S(c.storeAction);
        if (c.resolveTexture)
            text += " resolve " + c.resolveTexture->Name();
        if (c.loadAction == LoadActionClear)
        {
            char buf[96];
            // The size bound may shorten very large values in the log text. The clear itself uses
            // the full values from the descriptor.
            std::snprintf(buf, sizeof(buf), " clear %.3f,%.3f,%.3f,%.3f", c.clearColor.red, c.clearColor.green, c.clearColor.blue, c.clearColor.alpha);
            text += buf;
        }
    }
    if (desc.depthAttachment.texture)
    {
        text += " depth=" + desc.depthAttachment.texture->Name() + " load " + S(desc.depthAttachment.loadAction) + " store " + S(desc.depthAttachment.storeAction);
        if (desc.depthAttachment.loadAction == LoadActionClear)
            text += " clear " + std::to_string(desc.depthAttachment.clearDepth);
    }
    if (desc.stencilAttachment.texture)
    {
        text += " stencil=" + desc.stencilAttachment.texture->Name() + " load " + S(desc.stencilAttachment.loadAction) + " store " +
                S(desc.stencilAttachment.storeAction);
        if (desc.stencilAttachment.loadAction == LoadActionClear)
            text += " clear " + S(desc.stencilAttachment.clearStencil);
    }
    Log(text);

    // Clear load actions fill the attachments when the GPU starts the pass.
    RenderPassDescriptor pass = desc;
    // The descriptor copy is captured by value. Its shared pointers keep the textures alive until
    // the GPU thread runs this, and the caller's descriptor may be gone by then.
    owner->AddWork([pass] {
        for (const auto& c : pass.colorAttachments)
        {
            if (!c.texture || c.loadAction != LoadActionClear)
                continue;
            // 16 bytes is the largest pixel that EncodeColor writes.
            uint8_t pixel[16];
            EncodeColor(c.texture->pixelFormat(), c.clearColor, pixel);
            // A 3D texture is addressed with slice 0 whatever the attachment's slice says; its
            // planes are told apart by depth and not by slice.
            FillLevel(*c.texture, c.level, c.texture->textureType() == TextureType3D ? 0 : c.slice, pixel);
        }
        const auto& d = pass.depthAttachment;
        if (d.texture && d.loadAction == LoadActionClear)
        {
            // Zeroed in full, because FillLevel copies Bpp() bytes and the depth value may cover
            // only the first 2 or 4 of them.
            uint8_t pixel[8] = {};
            const float depth = (float)d.clearDepth;
            if (d.texture->pixelFormat() == PixelFormatDepth16Unorm)
            {
                // 16-bit depth is normalised: 1.0 gives 65535 and 0.5 gives 32768. The clamp keeps
                // the cast in range, while the float formats take the clear value as it is.
                const uint16_t v = (uint16_t)std::lround(std::min(1.0, std::max(0.0, d.clearDepth)) * 65535.0);
                std::memcpy(pixel, &v, 2);
            }
            else
                std::memcpy(pixel, &depth, 4);
            if (d.texture->pixelFormat() == PixelFormatDepth32Float_Stencil8 && pass.stencilAttachment.texture == d.texture &&
                pass.stencilAttachment.loadAction == LoadActionClear)
                pixel[4] = (uint8_t)pass.stencilAttachment.clearStencil;
            FillLevel(*d.texture, d.level, d.slice, pixel);
        }
        const auto& s = pass.stencilAttachment;
        if (s.texture && s.loadAction == LoadActionClear && s.texture->pixelFormat() == PixelFormatStencil8)
        {
            // Stencil is 8 bits wide, so only the low byte of the clear value is kept: 0x1FF
            // clears to 0xFF.
            const uint8_t pixel[1] = {(uint8_t)s.clearStencil};
            FillLevel(*s.texture, s.level, s.slice, pixel);
        }
    });
}

// Reports store actions that were left open and then queues the resolves. A store action still
// unknown is logged but does not stop the pass from ending.
void RenderCommandEncoder::OnEnd()
{
    for (int i = 0; i < kMaxColorAttachments; ++i)
        if (m_Pass.colorAttachments[i].texture && m_Pass.colorAttachments[i].storeAction == StoreActionUnknown)
            m_Device->Log().Misuse(m_Name + " pass ended with the store action of colour " + std::to_string(i) + " undecided");
    if (m_Pass.depthAttachment.texture && m_Pass.depthAttachment.storeAction == StoreActionUnknown)
        m_Device->Log().Misuse(m_Name + " pass ended with the depth store action undecided");
    if (m_Pass.stencilAttachment.texture && m_Pass.stencilAttachment.storeAction == StoreActionUnknown)
        m_Device->Log().Misuse(m_Name + " pass ended with the stencil store action undecided");

    // Resolves copy sample 0 into the resolve texture.
    RenderPassDescriptor pass = m_Pass;
    // The closure runs later on the GPU thread. It holds the name by value and the log by plain
    // pointer, so the device has to outlive the queued work.
    CallLog* log = &m_Device->Log();
    std::string name = m_Name;
    m_Owner->AddWork([pass, log, name] {
        auto resolve = [&](const std::shared_ptr<Texture>& src, uint32_t level, uint32_t slice, const std::shared_ptr<Texture>& dst, uint32_t dl, uint32_t ds,
                           uint32_t store) {
            // An attachment without a resolve texture, or with a store action that asks for no
            // resolve, is passed over silently.
            if (!src || !dst || (store != StoreActionMultisampleResolve && store != StoreActionStoreAndMultisampleResolve))
                return;
            const uint8_t* in = src->LevelData(level, slice, 0);
            uint8_t* out = dst->LevelData(dl, ds, 0);
            // The copy is one block of bytes, so both levels must have the same byte size. A
            // mismatch is found only at execution and is then logged from the GPU thread.
            if (!in || !out || src->LevelBytes(level) != dst->LevelBytes(dl))
            {
                log->Misuse(name + " resolve between textures of different sizes or formats");
                return;
            }
            std::memcpy(out, in, dst->LevelBytes(dl));
        };
        for (const auto& c : pass.colorAttachments)
            resolve(c.texture, c.level, c.slice, c.resolveTexture, c.resolveLevel, c.resolveSlice, c.storeAction);
        resolve(pass.depthAttachment.texture, pass.depthAttachment.level, pass.depthAttachment.slice, pass.depthAttachment.resolveTexture,
                pass.depthAttachment.resolveLevel, pass.depthAttachment.resolveSlice, pass.depthAttachment.storeAction);
    });
}

// The state stays current until it is replaced, and RecordDraw notes its name with each draw. Null
// is accepted and leaves the encoder without a pipeline.
void RenderCommandEncoder::setRenderPipelineState(const std::shared_ptr<RenderPipelineState>& state)
{
    if (!Check("setRenderPipelineState"))
        return;
    m_Pipeline = state;
    Log("setRenderPipelineState " + (state ? state->Name() : std::string("nil")));
}
// This and the fixed-function setters below only leave a log line. Nothing is kept, so draws
// recorded later do not carry these values.
void RenderCommandEncoder::setDepthStencilState(const std::shared_ptr<DepthStencilState>& state)
{
    if (Check("setDepthStencilState"))
        Log("setDepthStencilState " + (state ? state->Name() : std::string("nil")));
}
void RenderCommandEncoder::setStencilReferenceValue(uint32_t value) { if (Check("setStencilReferenceValue")) Log("setStencilReferenceValue " + S(value)); }
void RenderCommandEncoder::setCullMode(uint32_t mode) { if (Check("setCullMode")) Log("setCullMode " + S(mode)); }
void RenderCommandEncoder::setFrontFacingWinding(uint32_t winding) { if (Check("setFrontFacingWinding")) Log("setFrontFacingWinding " + S(winding)); }
void RenderCommandEncoder::setDepthBias(float bias, float slopeScale, float clamp)
{
    if (Check("setDepthBias"))
        Log("setDepthBias " + std::to_string(bias) + " " + std::to_string(slopeScale) + " " + std::to_string(clamp));
}
void RenderCommandEncoder::setDepthClipMode(uint32_t mode) { if (Check("setDepthClipMode")) Log("setDepthClipMode " + S(mode)); }
void RenderCommandEncoder::setTriangleFillMode(uint32_t mode) { if (Check("setTriangleFillMode")) Log("setTriangleFillMode " + S(mode)); }
void RenderCommandEncoder::setViewport(const Viewport& v)
{
    if (Check("setViewport"))
        Log("setViewport " + std::to_string(v.originX) + " " + std::to_string(v.originY) + " " + std::to_string(v.width) + " " + std::to_string(v.height) +
            " " + std::to_string(v.znear) + " " + std::to_string(v.zfar));
}
void RenderCommandEncoder::setScissorRect(const ScissorRect& r)
{
    if (Check("setScissorRect"))
        Log("setScissorRect " + S(r.x) + " " + S(r.y) + " " + S(r.width) + " " + S(r.height));
}

// Only the buffer's name is remembered for the slot, and an empty name marks the slot as unbound.
// The offset appears in the log alone.
void RenderCommandEncoder::setVertexBuffer(const std::shared_ptr<Buffer>& buffer, uint64_t offset, int index)
{
    if (!CheckSlot("setVertexBuffer", index, kMaxBufferSlots))
        return;
    m_VertexBuffers[index] = buffer ? buffer->Name() : "";
    Log("setVertexBuffer " + N(buffer) + " offset " + S(offset) + " index " + std::to_string(index));
}
// Moves the offset of whatever is bound, so the remembered name of the slot stays as it is.
void RenderCommandEncoder::setVertexBufferOffset(uint64_t offset, int index)
{
    if (CheckSlot("setVertexBufferOffset", index, kMaxBufferSlots))
        Log("setVertexBufferOffset " + S(offset) + " index " + std::to_string(index));
}
// Both arrays must hold count entries. The first and last slot are checked before any is written,
// which covers those between, so a refused range changes nothing. first 2 and count 3 test slots 2
// and 4.
void RenderCommandEncoder::setVertexBuffers(const std::shared_ptr<Buffer>* buffers, const uint64_t* offsets, int first, int count)
{
    if (!CheckSlot("setVertexBuffers", first, kMaxBufferSlots) || !CheckSlot("setVertexBuffers", first + count - 1, kMaxBufferSlots))
        return;
    std::string text = "setVertexBuffers range " + std::to_string(first) + "+" + std::to_string(count);
    for (int i = 0; i < count; ++i)
    {
        m_VertexBuffers[first + i] = buffers[i] ? buffers[i]->Name() : "";
        text.append(" ").append(N(buffers[i])).append("@").append(S(offsets[i]));
    }
    Log(text);
}
// The data itself is neither read nor copied, only its length is logged. The slot is marked
// "bytes", which replaces the name of a buffer bound there before.
void RenderCommandEncoder::setVertexBytes(const void* bytes, size_t length, int index)
{
    if (!CheckSlot("setVertexBytes", index, kMaxBufferSlots))
        return;
    m_VertexBuffers[index] = "bytes";
    Log("setVertexBytes " + S(length) + " index " + std::to_string(index));
}
// Texture and sampler slots have their own limits and leave no state behind, unlike the buffer
// slots.
void RenderCommandEncoder::setVertexTexture(const std::shared_ptr<Texture>& texture, int index)
{
    if (CheckSlot("setVertexTexture", index, kMaxTextureSlots))
        Log("setVertexTexture " + N(texture) + " index " + std::to_string(index));
}
void RenderCommandEncoder::setVertexSamplerState(const std::shared_ptr<SamplerState>& sampler, int index)
{
    if (CheckSlot("setVertexSamplerState", index, kMaxSamplerSlots))
        Log("setVertexSamplerState " + (sampler ? sampler->Name() : std::string("nil")) + " index " + std::to_string(index));
}
// Fragment slots are tracked apart from the vertex slots, so the same index can hold different
// buffers in the two stages.
void RenderCommandEncoder::setFragmentBuffer(const std::shared_ptr<Buffer>& buffer, uint64_t offset, int index)
{
    if (!CheckSlot("setFragmentBuffer", index, kMaxBufferSlots))
        return;
    m_FragmentBuffers[index] = buffer ? buffer->Name() : "";
    Log("setFragmentBuffer " + N(buffer) + " offset " + S(offset) + " index " + std::to_string(index));
}
void RenderCommandEncoder::setFragmentBufferOffset(uint64_t offset, int index)
{
    if (CheckSlot("setFragmentBufferOffset", index, kMaxBufferSlots))
        Log("setFragmentBufferOffset " + S(offset) + " index " + std::to_string(index));
}
// Works like setVertexBuffers: the whole range is validated first and then written slot by slot
// into the fragment names.
void RenderCommandEncoder::setFragmentBuffers(const std::shared_ptr<Buffer>* buffers, const uint64_t* offsets, int first, int count)
{
    if (!CheckSlot("setFragmentBuffers", first, kMaxBufferSlots) || !CheckSlot("setFragmentBuffers", first + count - 1, kMaxBufferSlots))
        return;
    std::string text = "setFragmentBuffers range " + std::to_string(first) + "+" + std::to_string(count);
    for (int i = 0; i < count; ++i)
    {
        m_FragmentBuffers[first + i] = buffers[i] ? buffers[i]->Name() : "";
        text.append(" ").append(N(buffers[i])).append("@").append(S(offsets[i]));
    }
    Log(text);
}
void RenderCommandEncoder::setFragmentBytes(const void* bytes, size_t length, int index)
{
    if (!CheckSlot("setFragmentBytes", index, kMaxBufferSlots))
        return;
    m_FragmentBuffers[index] = "bytes";
    Log("setFragmentBytes " + S(length) + " index " + std::to_string(index));
}
void RenderCommandEncoder::setFragmentTexture(const std::shared_ptr<Texture>& texture, int index)
{
    if (CheckSlot("setFragmentTexture", index, kMaxTextureSlots))
        Log("setFragmentTexture " + N(texture) + " index " + std::to_string(index));
}
void RenderCommandEncoder::setFragmentSamplerState(const std::shared_ptr<SamplerState>& sampler, int index)
{
    if (CheckSlot("setFragmentSamplerState", index, kMaxSamplerSlots))
        Log("setFragmentSamplerState " + (sampler ? sampler->Name() : std::string("nil")) + " index " + std::to_string(index));
}
// The range setters for textures and samplers test both ends before RangeText reads the array, so
// a refused range is not logged as set.
void RenderCommandEncoder::setVertexTextures(const std::shared_ptr<Texture>* textures, int first, int count)
{
    if (CheckSlot("setVertexTextures", first, kMaxTextureSlots) && CheckSlot("setVertexTextures", first + count - 1, kMaxTextureSlots))
        Log(RangeText("setVertexTextures", textures, first, count));
}
void RenderCommandEncoder::setVertexSamplerStates(const std::shared_ptr<SamplerState>* samplers, int first, int count)
{
    if (CheckSlot("setVertexSamplerStates", first, kMaxSamplerSlots) && CheckSlot("setVertexSamplerStates", first + count - 1, kMaxSamplerSlots))
        Log(RangeText("setVertexSamplerStates", samplers, first, count));
}
void RenderCommandEncoder::setFragmentTextures(const std::shared_ptr<Texture>* textures, int first, int count)
{
    if (CheckSlot("setFragmentTextures", first, kMaxTextureSlots) && CheckSlot("setFragmentTextures", first + count - 1, kMaxTextureSlots))
        Log(RangeText("setFragmentTextures", textures, first, count));
}
void RenderCommandEncoder::setFragmentSamplerStates(const std::shared_ptr<SamplerState>* samplers, int first, int count)
{
    if (CheckSlot("setFragmentSamplerStates", first, kMaxSamplerSlots) && CheckSlot("setFragmentSamplerStates", first + count - 1, kMaxSamplerSlots))
        Log(RangeText("setFragmentSamplerStates", samplers, first, count));
}

void RenderCommandEncoder::setTessellationFactorBuffer(const std::shared_ptr<Buffer>& buffer, uint64_t offset, uint64_t instanceStride)
{
    if (Check("setTessellationFactorBuffer"))
        Log("setTessellationFactorBuffer " + N(buffer) + " offset " + S(offset) + " stride " + S(instanceStride));
}

void RenderCommandEncoder::setTessellationFactorScale(float scale)
{
    if (Check("setTessellationFactorScale"))
        Log("setTessellationFactorScale " + std::to_string(scale));
}

// Common end of the draw calls, which have already passed Check. A missing pipeline is reported,
// yet the draw is still recorded with an empty pipeline name, so the list of draws stays complete.
void RenderCommandEncoder::RecordDraw(RecordedDraw draw)
{
    if (!m_Pipeline)
        m_Device->Log().Misuse(m_Name + " " + draw.kind + " without a render pipeline state");
    draw.pipeline = m_Pipeline ? m_Pipeline->Name() : "";
    // Index details are printed only when a buffer name is present. The line has to be built
    // before the move below, which empties the strings of draw.
    Log(draw.kind + " type " + S(draw.primitiveType) + " start " + S(draw.start) + " count " + S(draw.count) + " instances " + S(draw.instanceCount) +
        " baseVertex " + S(draw.baseVertex) + " baseInstance " + S(draw.baseInstance) + (draw.indexBuffer.empty() ? "" : " indices " + draw.indexBuffer + "@" + S(draw.indexOffset)));
    m_Draws.push_back(std::move(draw));
}

// Fills only the fields that this kind of draw uses. The others keep the defaults of RecordedDraw,
// and the empty index buffer name tells RecordDraw to leave the index part out of the log.
void RenderCommandEncoder::drawPrimitives(uint32_t type, uint64_t start, uint64_t count, uint64_t instanceCount, uint64_t baseInstance)
{
    if (!Check("drawPrimitives"))
        return;
    RecordedDraw d;
    d.kind = "drawPrimitives";
    d.primitiveType = type;
    d.start = start;
    d.count = count;
    d.instanceCount = instanceCount;
    d.baseInstance = baseInstance;
    RecordDraw(d);
}

// Unlike a missing pipeline, a bad index range drops the draw: nothing is recorded or logged apart
// from the misuse.
void RenderCommandEncoder::drawIndexedPrimitives(uint32_t type, uint64_t indexCount, uint32_t indexType, const std::shared_ptr<Buffer>& indexBuffer,
                                                 uint64_t indexOffset, uint64_t instanceCount, int64_t baseVertex, uint64_t baseInstance)
{
    if (!Check("drawIndexedPrimitives"))
        return;
    const uint64_t indexSize = indexType == IndexTypeUInt32 ? 4 : 2;
    // The offset must be a multiple of the index size and the last index must end inside the
    // buffer. Six 16-bit indices at offset 4 need 4 + 6 * 2 = 16 bytes.
    if (!indexBuffer || indexOffset % indexSize != 0 || indexOffset + indexCount * indexSize > indexBuffer->length())
    {
        m_Device->Log().Misuse(m_Name + " drawIndexedPrimitives reads past its index buffer or at a misaligned offset");
        return;
    }
    RecordedDraw d;
    d.kind = "drawIndexedPrimitives";
    d.primitiveType = type;
    d.count = indexCount;
    d.instanceCount = instanceCount;
    // Stored unsigned, so a negative base vertex keeps its bit pattern: -1 is logged as
    // 18446744073709551615. Cast back to int64_t to get the signed value.
    d.baseVertex = (uint64_t)baseVertex;
    d.baseInstance = baseInstance;
    d.indexBuffer = indexBuffer->Name();
    d.indexOffset = indexOffset;
    RecordDraw(d);
}

void RenderCommandEncoder::drawPrimitivesIndirect(uint32_t type, const std::shared_ptr<Buffer>& indirect, uint64_t offset)
{
    if (!Check("drawPrimitivesIndirect"))
        return;
    // Metal's arguments for an indirect draw are four 32-bit values, so 16 bytes must fit behind
    // the offset. Only the range is checked; the values are not read.
    if (!indirect || offset + 16 > indirect->length())
    {
        m_Device->Log().Misuse(m_Name + " drawPrimitivesIndirect arguments past the buffer");
        return;
    }
    RecordedDraw d;
    d.kind = "drawPrimitivesIndirect";
    d.primitiveType = type;
    // The index fields are reused here for the argument buffer and its offset, so the log shows
    // that buffer under "indices". Vertex and instance counts are not known at this point.
    d.indexBuffer = indirect->Name();
    d.indexOffset = offset;
    RecordDraw(d);
}

void RenderCommandEncoder::drawIndexedPrimitivesIndirect(uint32_t type, uint32_t indexType, const std::shared_ptr<Buffer>& indexBuffer, uint64_t indexOffset,
                                                         const std::shared_ptr<Buffer>& indirect, uint64_t indirectOffset)
{
    if (!Check("drawIndexedPrimitivesIndirect"))
        return;
    // The indexed form has five 32-bit arguments, hence 20 bytes.
    if (!indexBuffer || !indirect || indirectOffset + 20 > indirect->length())
    {
        m_Device->Log().Misuse(m_Name + " drawIndexedPrimitivesIndirect arguments past the buffer");
        return;
    }
    RecordedDraw d;
    d.kind = "drawIndexedPrimitivesIndirect";
    d.primitiveType = type;
    d.indexBuffer = indexBuffer->Name();
    d.indexOffset = indexOffset;
    // The index fields hold the real index buffer in this kind of draw, so the offset of the
    // arguments goes into start. Readers of the recorded draws must look at kind before they
    // interpret start.
    d.start = indirectOffset;
    (void)indexType;
    RecordDraw(d);
}

void RenderCommandEncoder::drawPatches(uint32_t controlPoints, uint64_t patchStart, uint64_t patchCount, const std::shared_ptr<Buffer>& patchIndexBuffer,
                                       uint64_t patchIndexOffset, uint64_t instanceCount, uint64_t baseInstance)
{
    if (!Check("drawPatches"))
        return;
    RecordedDraw d;
    d.kind = "drawPatches";
    // For patches this field carries the number of control points and not a primitive type.
    d.primitiveType = controlPoints;
    d.start = patchStart;
    d.count = patchCount;
    d.instanceCount = instanceCount;
    d.baseInstance = baseInstance;
    // Patches may be drawn without an index buffer. The name is then empty and the log line leaves
    // out the index part.
    d.indexBuffer = patchIndexBuffer ? patchIndexBuffer->Name() : "";
    d.indexOffset = patchIndexOffset;
    RecordDraw(d);
}

// Settles a store action that the descriptor left unknown. Once it has a definite value, a further
// call is refused. It must come before endEncoding, because OnEnd reads m_Pass to report open
// actions and to pick the resolves.
void RenderCommandEncoder::setColorStoreAction(uint32_t action, int index)
{
    if (!CheckSlot("setColorStoreAction", index, kMaxColorAttachments))
        return;
    if (m_Pass.colorAttachments[index].storeAction != StoreActionUnknown)
    {
        m_Device->Log().Misuse(m_Name + " setColorStoreAction on an attachment whose store action was not left undecided");
        return;
    }
    m_Pass.colorAttachments[index].storeAction = action;
    Log("setColorStoreAction " + S(action) + " index " + std::to_string(index));
}
void RenderCommandEncoder::setDepthStoreAction(uint32_t action)
{
    if (!Check("setDepthStoreAction"))
        return;
    if (m_Pass.depthAttachment.storeAction != StoreActionUnknown)
    {
        m_Device->Log().Misuse(m_Name + " setDepthStoreAction when the store action was not left undecided");
        return;
    }
    m_Pass.depthAttachment.storeAction = action;
    Log("setDepthStoreAction " + S(action));
}
void RenderCommandEncoder::setStencilStoreAction(uint32_t action)
{
    if (!Check("setStencilStoreAction"))
        return;
    if (m_Pass.stencilAttachment.storeAction != StoreActionUnknown)
    {
        m_Device->Log().Misuse(m_Name + " setStencilStoreAction when the store action was not left undecided");
        return;
    }
    m_Pass.stencilAttachment.storeAction = action;
    Log("setStencilStoreAction " + S(action));
}

ComputeCommandEncoder::ComputeCommandEncoder(CommandBuffer* owner) : CommandEncoder(owner, "ComputeCommandEncoder") {}

// Kept so that later dispatches can note the pipeline name. Compute bindings, in contrast, are
// only logged and not stored.
void ComputeCommandEncoder::setComputePipelineState(const std::shared_ptr<ComputePipelineState>& state)
{
    if (!Check("setComputePipelineState"))
        return;
    m_Pipeline = state;
    Log("setComputePipelineState " + (state ? state->Name() : std::string("nil")));
}
void ComputeCommandEncoder::setBuffer(const std::shared_ptr<Buffer>& buffer, uint64_t offset, int index)
{
    if (CheckSlot("setBuffer", index, kMaxBufferSlots))
        Log("setBuffer " + N(buffer) + " offset " + S(offset) + " index " + std::to_string(index));
}
void ComputeCommandEncoder::setBufferOffset(uint64_t offset, int index)
{
    if (CheckSlot("setBufferOffset", index, kMaxBufferSlots))
        Log("setBufferOffset " + S(offset) + " index " + std::to_string(index));
}
// Checks both ends of the range first, as the render encoder does, but has no slot names to
// update.
void ComputeCommandEncoder::setBuffers(const std::shared_ptr<Buffer>* buffers, const uint64_t* offsets, int first, int count)
{
    if (!CheckSlot("setBuffers", first, kMaxBufferSlots) || !CheckSlot("setBuffers", first + count - 1, kMaxBufferSlots))
        return;
    std::string text = "setBuffers range " + std::to_string(first) + "+" + std::to_string(count);
    for (int i = 0; i < count; ++i)
        text.append(" ").append(N(buffers[i])).append("@").append(S(offsets[i]));
    Log(text);
}
void ComputeCommandEncoder::setBytes(const void* bytes, size_t length, int index)
{
    if (CheckSlot("setBytes", index, kMaxBufferSlots))
        Log("setBytes " + S(length) + " index " + std::to_string(index));
}
void ComputeCommandEncoder::setTexture(const std::shared_ptr<Texture>& texture, int index)
{
    if (CheckSlot("setTexture", index, kMaxTextureSlots))
        Log("setTexture " + N(texture) + " index " + std::to_string(index));
}
void ComputeCommandEncoder::setSamplerState(const std::shared_ptr<SamplerState>& sampler, int index)
{
    if (CheckSlot("setSamplerState", index, kMaxSamplerSlots))
        Log("setSamplerState " + (sampler ? sampler->Name() : std::string("nil")) + " index " + std::to_string(index));
}
void ComputeCommandEncoder::setTextures(const std::shared_ptr<Texture>* textures, int first, int count)
{
    if (CheckSlot("setTextures", first, kMaxTextureSlots) && CheckSlot("setTextures", first + count - 1, kMaxTextureSlots))
        Log(RangeText("setTextures", textures, first, count));
}
void ComputeCommandEncoder::setSamplerStates(const std::shared_ptr<SamplerState>* samplers, int first, int count)
{
    if (CheckSlot("setSamplerStates", first, kMaxSamplerSlots) && CheckSlot("setSamplerStates", first + count - 1, kMaxSamplerSlots))
        Log(RangeText("setSamplerStates", samplers, first, count));
}
// Threadgroup memory indices are held to the buffer slot limit.
void ComputeCommandEncoder::setThreadgroupMemoryLength(uint64_t length, int index)
{
    if (CheckSlot("setThreadgroupMemoryLength", index, kMaxBufferSlots))
        Log("setThreadgroupMemoryLength " + S(length) + " index " + std::to_string(index));
}
void ComputeCommandEncoder::setStageInRegion(const Region& r)
{
    if (Check("setStageInRegion"))
        Log("setStageInRegion " + S(r.origin.x) + "," + S(r.origin.y) + "," + S(r.origin.z) + " " + S(r.size.width) + "x" + S(r.size.height) + "x" +
            S(r.size.depth));
}
// Like RecordDraw, it reports a missing pipeline but still records the dispatch.
void ComputeCommandEncoder::dispatchThreadgroups(const Size& g, const Size& t)
{
    if (!Check("dispatchThreadgroups"))
        return;
    if (!m_Pipeline)
        m_Device->Log().Misuse(m_Name + " dispatchThreadgroups without a compute pipeline state");
    RecordedDraw d;
    d.kind = "dispatchThreadgroups";
    // The three group counts are spread over the general draw fields: 8x4x1 groups are stored as
    // start 8, count 4 and instanceCount 1. The threads per group appear only in the log.
    d.start = g.width;
    d.count = g.height;
    d.instanceCount = g.depth;
    d.pipeline = m_Pipeline ? m_Pipeline->Name() : "";
    Log("dispatchThreadgroups " + S(g.width) + "x" + S(g.height) + "x" + S(g.depth) + " threads " + S(t.width) + "x" + S(t.height) + "x" + S(t.depth));
    m_Dispatches.push_back(d);
}
void ComputeCommandEncoder::dispatchThreadgroupsWithIndirectBuffer(const std::shared_ptr<Buffer>& indirect, uint64_t offset, const Size& t)
{
    if (!Check("dispatchThreadgroupsWithIndirectBuffer"))
        return;
    // Indirect dispatch arguments are three 32-bit group counts, which makes 12 bytes. They are
    // checked for range but not read, so the record holds the buffer name and offset in place of
    // the counts.
    if (!indirect || offset + 12 > indirect->length())
    {
        m_Device->Log().Misuse(m_Name + " dispatchThreadgroupsWithIndirectBuffer arguments past the buffer");
        return;
    }
    RecordedDraw d;
    d.kind = "dispatchThreadgroupsWithIndirectBuffer";
    d.indexBuffer = indirect->Name();
    d.indexOffset = offset;
    d.pipeline = m_Pipeline ? m_Pipeline->Name() : "";
    Log("dispatchThreadgroupsWithIndirectBuffer " + indirect->Name() + "@" + S(offset) + " threads " + S(t.width) + "x" + S(t.height) + "x" + S(t.depth));
    m_Dispatches.push_back(d);
}

BlitCommandEncoder::BlitCommandEncoder(CommandBuffer* owner) : CommandEncoder(owner, "BlitCommandEncoder") {}

// The call is logged before it is validated, so a refused copy still shows up in the log ahead of
// its misuse line. The other blit copies keep the same order.
void BlitCommandEncoder::copyFromBuffer(const std::shared_ptr<Buffer>& src, uint64_t srcOffset, const std::shared_ptr<Buffer>& dst, uint64_t dstOffset, uint64_t size)
{
    if (!Check("copyFromBuffer"))
        return;
    Log("copyFromBuffer " + N(src) + "@" + S(srcOffset) + " to " + N(dst) + "@" + S(dstOffset) + " size " + S(size));
    if (!src || !dst || srcOffset + size > src->length() || dstOffset + size > dst->length() || srcOffset + size < srcOffset)
    {
        m_Device->Log().Misuse(m_Name + " copyFromBuffer outside a buffer");
        return;
    }
    // Bytes are read when the GPU thread gets here and not at recording, so changes made to the
    // source in between are copied too. memmove allows source and destination to overlap within
    // one buffer. The captured pointers keep both buffers alive.
    m_Owner->AddWork([src, srcOffset, dst, dstOffset, size] { std::memmove(dst->contents() + dstOffset, src->contents() + srcOffset, size); });
}

// Both textures need the same bytes per pixel, because the bytes are moved without format
// conversion, and the same sample count. The region is checked against both ends at recording, so
// the queued work relies on it.
void BlitCommandEncoder::copyFromTexture(const std::shared_ptr<Texture>& src, uint32_t srcSlice, uint32_t srcLevel, Origin so, Size size,
                                         const std::shared_ptr<Texture>& dst, uint32_t dstSlice, uint32_t dstLevel, Origin dOrigin)
{
    if (!Check("copyFromTexture"))
        return;
    Log("copyFromTexture " + N(src) + " slice " + S(srcSlice) + " level " + S(srcLevel) + " at " + S(so.x) + "," + S(so.y) + " size " + S(size.width) + "x" +
        S(size.height) + " to " + N(dst) + " slice " + S(dstSlice) + " level " + S(dstLevel) + " at " + S(dOrigin.x) + "," + S(dOrigin.y));
    if (!src || !dst || src->Bpp() != dst->Bpp() || src->sampleCount() != dst->sampleCount() || !CopyRegionInside(*src, srcSlice, srcLevel, so, size) ||
        !CopyRegionInside(*dst, dstSlice, dstLevel, dOrigin, size))
    {
        m_Device->Log().Misuse(m_Name + " copyFromTexture outside a texture or between formats of different sizes");
        return;
    }
    m_Owner->AddWork([=] {
        // The region passes through a tightly packed temporary, so a copy inside one texture reads
        // its whole source before it writes. A 4x4 region with 4 bytes per pixel has rows of 16
        // bytes and takes 64 bytes in all.
        std::vector<uint8_t> rows((size_t)size.width * size.height * std::max(1u, size.depth) * src->Bpp());
        const uint64_t bpr = (uint64_t)size.width * src->Bpp();
        // The last argument of CopyLinear gives the direction: false reads from the texture into
        // memory, true writes memory into the texture.
        src->CopyLinear(Region{so, size}, srcLevel, srcSlice, rows.data(), bpr, bpr * size.height, false);
        dst->CopyLinear(Region{dOrigin, size}, dstLevel, dstSlice, rows.data(), bpr, bpr * size.height, true);
    });
}

void BlitCommandEncoder::copyFromBufferToTexture(const std::shared_ptr<Buffer>& src, uint64_t srcOffset, uint64_t bytesPerRow, uint64_t bytesPerImage, Size size,
                                                 const std::shared_ptr<Texture>& dst, uint32_t dstSlice, uint32_t dstLevel, Origin o)
{
    if (!Check("copyFromBufferToTexture"))
        return;
    Log("copyFromBuffer " + N(src) + "@" + S(srcOffset) + " rowBytes " + S(bytesPerRow) + " to " + N(dst) + " slice " + S(dstSlice) + " level " + S(dstLevel) +
        " at " + S(o.x) + "," + S(o.y) + " size " + S(size.width) + "x" + S(size.height));
    const uint32_t depth = std::max(1u, size.depth);
    // Zero stands for images packed directly one after another. The value is replaced here, so
    // both the size check and the queued copy see the real stride.
    if (bytesPerImage == 0)
        bytesPerImage = bytesPerRow * size.height;
    // The last row and last image need no padding behind them. For 10 pixels of 4 bytes, 4 rows
    // and a stride of 256, that is 3 * 256 + 40 = 808 bytes and not 1024. Height 0 is handled
    // apart because height - 1 would wrap. A null dst counts as 0 bytes per pixel until the next
    // test refuses it.
    const uint64_t need = size.height == 0 ? 0 : (depth - 1) * bytesPerImage + (size.height - 1) * bytesPerRow + (uint64_t)size.width * (dst ? dst->Bpp() : 0);
    // The null tests come first, since the later terms dereference both pointers. A row stride
    // shorter than one row of pixels is refused, as rows would then overlap.
    if (!src || !dst || !CopyRegionInside(*dst, dstSlice, dstLevel, o, size) || bytesPerRow < (uint64_t)size.width * dst->Bpp() || srcOffset + need > src->length())
    {
        m_Device->Log().Misuse(m_Name + " copyFromBufferToTexture outside the buffer or the texture");
        return;
    }
    m_Owner->AddWork([=] { dst->CopyLinear(Region{o, size}, dstLevel, dstSlice, src->contents() + srcOffset, bytesPerRow, bytesPerImage, true); });
}

// Mirror of copyFromBufferToTexture with the same stride rules. The buffer receives its data only
// when the GPU thread runs the work, so the CPU should read it after waitUntilCompleted or in a
// completed handler.
void BlitCommandEncoder::copyFromTextureToBuffer(const std::shared_ptr<Texture>& src, uint32_t srcSlice, uint32_t srcLevel, Origin o, Size size,
                                                 const std::shared_ptr<Buffer>& dst, uint64_t dstOffset, uint64_t bytesPerRow, uint64_t bytesPerImage)
{
    if (!Check("copyFromTextureToBuffer"))
        return;
    Log("copyFromTexture " + N(src) + " slice " + S(srcSlice) + " level " + S(srcLevel) + " at " + S(o.x) + "," + S(o.y) + " size " + S(size.width) + "x" +
        S(size.height) + " to " + N(dst) + "@" + S(dstOffset) + " rowBytes " + S(bytesPerRow));
    const uint32_t depth = std::max(1u, size.depth);
    if (bytesPerImage == 0)
        bytesPerImage = bytesPerRow * size.height;
    const uint64_t need = size.height == 0 ? 0 : (depth - 1) * bytesPerImage + (size.height - 1) * bytesPerRow + (uint64_t)size.width * (src ? src->Bpp() : 0);
    // Multisampled sources are refused because the linear rows have room for only one value per
    // pixel.
    if (!src || !dst || src->sampleCount() > 1 || !CopyRegionInside(*src, srcSlice, srcLevel, o, size) || bytesPerRow < (uint64_t)size.width * src->Bpp() ||
        dstOffset + need > dst->length())
    {
        m_Device->Log().Misuse(m_Name + " copyFromTextureToBuffer outside the buffer or the texture");
        return;
    }
    m_Owner->AddWork([=] { src->CopyLinear(Region{o, size}, srcLevel, srcSlice, dst->contents() + dstOffset, bytesPerRow, bytesPerImage, false); });
}

void BlitCommandEncoder::generateMipmapsForTexture(const std::shared_ptr<Texture>& texture)
{
    if (!Check("generateMipmapsForTexture"))
        return;
    Log("generateMipmapsForTexture " + N(texture));
    // BoxFilterLevel averages in x and y only and reads a single sample, so volume and
    // multisampled textures are turned away.
    if (!texture || texture->textureType() == TextureType3D || texture->sampleCount() > 1)
    {
        m_Device->Log().Misuse(m_Name + " generateMipmapsForTexture on a texture that cannot have box-filtered mips here");
        return;
    }
    m_Owner->AddWork([texture] {
        for (uint32_t slice = 0; slice < texture->SliceCount(); ++slice)
            for (uint32_t level = 1; level < texture->mipmapLevelCount(); ++level)
                BoxFilterLevel(*texture, slice, level);
    });
}

void BlitCommandEncoder::fillBuffer(const std::shared_ptr<Buffer>& buffer, uint64_t offset, uint64_t length, uint8_t value)
{
    if (!Check("fillBuffer"))
        return;
    Log("fillBuffer " + N(buffer) + "@" + S(offset) + " length " + S(length) + " value " + S(value));
    if (!buffer || offset + length > buffer->length())
    {
        m_Device->Log().Misuse(m_Name + " fillBuffer outside the buffer");
        return;
    }
    // The range was checked at recording. The fill runs in order with the other queued work, so
    // copies recorded earlier still see the old bytes.
    m_Owner->AddWork([=] { std::memset(buffer->contents() + offset, value, length); });
}

// Logs the call and queues nothing; the blit copies above already work on memory that the CPU can
// reach.
void BlitCommandEncoder::synchronizeResource(const std::shared_ptr<Texture>& texture)
{
    if (Check("synchronizeResource"))
        Log("synchronizeResource " + N(texture));
}

// ---- Command buffers ---------------------------------------------------------------------------------------

CommandBuffer::CommandBuffer(CommandQueue* queue) : Object(queue->device(), "CommandBuffer"), m_Queue(queue) {}

CommandBuffer::~CommandBuffer() = default;

// Guards the three encoder factories. The comparison relies on the status values rising from not
// enqueued through committed to completed. An enqueued buffer may still be encoded, a committed
// one may not.
bool CommandBuffer::CanOpenEncoder(const char* call)
{
    if (status() >= CommandBufferStatusCommitted)
    {
        m_Device->Log().Misuse(m_Name + " " + call + " after commit");
        return false;
    }
    if (m_OpenEncoder)
    {
        m_Device->Log().Misuse(m_Name + " " + call + " while " + m_OpenEncoder->Name() + " is still open");
        return false;
    }
    return true;
}

// Returns null when no encoder may be opened, so callers must test the result. The encoder's
// constructor already queues the clears of the pass, which fixes their place in the buffer's work.
std::shared_ptr<RenderCommandEncoder> CommandBuffer::renderCommandEncoderWithDescriptor(const RenderPassDescriptor& desc)
{
    if (!CanOpenEncoder("renderCommandEncoderWithDescriptor"))
        return nullptr;
    auto e = std::make_shared<RenderCommandEncoder>(this, desc);
    Log("renderCommandEncoder -> " + e->Name());
    // This is a plain pointer. m_Encoders holds the owning reference, so it stays valid even if
    // the caller drops the encoder without ending it.
    m_OpenEncoder = e.get();
    m_Encoders.push_back(e);
    return e;
}

std::shared_ptr<ComputeCommandEncoder> CommandBuffer::computeCommandEncoder()
{
    if (!CanOpenEncoder("computeCommandEncoder"))
        return nullptr;
    auto e = std::make_shared<ComputeCommandEncoder>(this);
    Log("computeCommandEncoder -> " + e->Name());
    m_OpenEncoder = e.get();
    m_Encoders.push_back(e);
    return e;
}

std::shared_ptr<BlitCommandEncoder> CommandBuffer::blitCommandEncoder()
{
    if (!CanOpenEncoder("blitCommandEncoder"))
        return nullptr;
    auto e = std::make_shared<BlitCommandEncoder>(this);
    Log("blitCommandEncoder -> " + e->Name());
    m_OpenEncoder = e.get();
    m_Encoders.push_back(e);
    return e;
}

// Clears the open encoder only if it is the one that ended, which allows the next one to be
// opened.
void CommandBuffer::EncoderEnded(CommandEncoder* encoder)
{
    if (m_OpenEncoder == encoder)
        m_OpenEncoder = nullptr;
}

// Reserves the buffer's place in the execution order before its encoding is finished. Buffers
// enqueued later cannot overtake it, so it must be committed at some point or those behind it
// never start.
void CommandBuffer::enqueue()
{
    if (status() != CommandBufferStatusNotEnqueued)
    {
        m_Device->Log().Misuse(m_Name + " enqueue twice");
        return;
    }
    Log("enqueue");
    m_Status.store(CommandBufferStatusEnqueued, std::memory_order_release);
    // shared_from_this requires that the buffer is already owned by a shared pointer, as it is
    // when it comes from CommandQueue.
    m_Device->Gpu().Enqueue(shared_from_this());
}

void CommandBuffer::commit()
{
    if (status() >= CommandBufferStatusCommitted)
    {
        m_Device->Log().Misuse(m_Name + " commit twice");
        return;
    }
    // An encoder left open is reported but the commit goes on. Work that this encoder would have
    // added at its end, such as resolves, is then not part of what was committed.
    if (m_OpenEncoder)
        m_Device->Log().Misuse(m_Name + " commit while " + m_OpenEncoder->Name() + " is still open");
    // A buffer that was not enqueued beforehand takes its place in the order now. One that was
    // enqueued keeps its earlier place.
    if (status() == CommandBufferStatusNotEnqueued)
    {
        m_Status.store(CommandBufferStatusEnqueued, std::memory_order_release);
        m_Device->Gpu().Enqueue(shared_from_this());
    }
    Log("commit");
    // The status has to be set before Committed wakes the GPU thread, which looks at it to decide
    // whether to run. Execution may begin at once, so recorded work and handlers must not be
    // touched after this.
    m_Status.store(CommandBufferStatusCommitted, std::memory_order_release);
    m_Device->Gpu().Committed();
}

void CommandBuffer::waitUntilScheduled()
{
    // Waiting on an uncommitted buffer could block for ever, so it is refused and the call returns
    // at once.
    if (status() < CommandBufferStatusCommitted)
    {
        m_Device->Log().Misuse(m_Name + " waitUntilScheduled before commit");
        return;
    }
    Log("waitUntilScheduled");
    std::unique_lock<std::mutex> lock(m_WaitMutex);
    m_WaitCv.wait(lock, [&] { return status() >= CommandBufferStatusScheduled; });
}

// Waits for the flag that Execute sets after the completed handlers, and not for the completed
// status. A handler must not call this on its own buffer, because the flag is set only after that
// handler has returned.
void CommandBuffer::waitUntilCompleted()
{
    if (status() < CommandBufferStatusCommitted)
    {
        m_Device->Log().Misuse(m_Name + " waitUntilCompleted before commit");
        return;
    }
    Log("waitUntilCompleted");
    std::unique_lock<std::mutex> lock(m_WaitMutex);
    m_WaitCv.wait(lock, [&] { return m_HandlersDone; });
}

// Execute walks the handler lists on the GPU thread without a lock. Refusing additions after
// commit keeps the two threads from using a list at the same time.
void CommandBuffer::addScheduledHandler(Handler handler)
{
    if (status() >= CommandBufferStatusCommitted)
    {
        m_Device->Log().Misuse(m_Name + " addScheduledHandler after commit");
        return;
    }
    Log("addScheduledHandler");
    m_Scheduled.push_back(std::move(handler));
}

void CommandBuffer::addCompletedHandler(Handler handler)
{
    if (status() >= CommandBufferStatusCommitted)
    {
        m_Device->Log().Misuse(m_Name + " addCompletedHandler after commit");
        return;
    }
    Log("addCompletedHandler");
    m_Completed.push_back(std::move(handler));
}

void CommandBuffer::presentDrawable(const std::shared_ptr<Drawable>& drawable)
{
    if (status() >= CommandBufferStatusCommitted || !drawable)
    {
        m_Device->Log().Misuse(m_Name + " presentDrawable after commit or of nil");
        return;
    }
    Log("presentDrawable " + drawable->Name());
    std::shared_ptr<Drawable> d = drawable;
    // Presenting is ordinary work in the list, so it happens after the work recorded before it.
    // The captured pointer keeps the drawable alive until then.
    m_Work.push_back([d] { d->present(); });
}

// Runs on the GPU thread, called from GpuTimeline::Run. The order is fixed: scheduled status and
// handlers, recorded work, completed status and handlers, then the release of waitUntilCompleted.
void CommandBuffer::Execute()
{
    {
        // The status changes under the wait mutex. Otherwise it could change between a waiter's
        // test and its sleep, and the notification would be lost.
        std::lock_guard<std::mutex> lock(m_WaitMutex);
        m_Status.store(CommandBufferStatusScheduled, std::memory_order_release);
    }
    m_WaitCv.notify_all();
    for (auto& h : m_Scheduled)
        h(*this);
    for (auto& w : m_Work)
        w();
    // Dropping the closures releases the buffers, textures and drawables they captured before the
    // buffer is marked completed.
    m_Work.clear();
    {
        std::lock_guard<std::mutex> lock(m_WaitMutex);
        m_Status.store(CommandBufferStatusCompleted, std::memory_order_release);
    }
    // Handlers run in the order they were added and already see the completed status. No lock is
    // held here, so they may use the buffer's methods that take the wait mutex.
    for (auto& h : m_Completed)
        h(*this);
    // Waiters return after the handlers, so what the handlers did is visible to them.
    {
        std::lock_guard<std::mutex> lock(m_WaitMutex);
        m_HandlersDone = true;
    }
    m_WaitCv.notify_all();
}

// A new buffer is not known to the timeline yet. It joins the order on enqueue or commit, and one
// that is dropped before either never runs.
std::shared_ptr<CommandBuffer> CommandQueue::commandBuffer()
{
    auto cb = std::make_shared<CommandBuffer>(this);
    Log("commandBuffer -> " + cb->Name());
    return cb;
}

// Differs from commandBuffer only in its log line. The queued closures hold shared pointers here
// as well, so resources used by blits and passes stay alive either way.
std::shared_ptr<CommandBuffer> CommandQueue::commandBufferWithUnretainedReferences()
{
    auto cb = std::make_shared<CommandBuffer>(this);
    Log("commandBufferWithUnretainedReferences -> " + cb->Name());
    return cb;
}

// ---- The "GPU" thread -----------------------------------------------------------------------------------

GpuTimeline::GpuTimeline() : m_Thread([this] { Run(); }) {}

// Lifting the hold lets committed buffers at the front of the queue finish before the thread ends.
// The first uncommitted one stops it, and that buffer and those behind it are not run.
GpuTimeline::~GpuTimeline()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Quit = true;
        m_Held = false;
    }
    m_Cv.notify_all();
    // The mutex must be free here, since the thread needs it to see m_Quit.
    m_Thread.join();
}

// Keeps the next buffer from starting, while one that is already running goes on to its end.
// Buffers can still be enqueued and committed during a hold.
void GpuTimeline::Hold()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Held = true;
}

void GpuTimeline::Release()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Held = false;
    }
    m_Cv.notify_all();
}

// The position in m_Pending is the execution order. The wake-up is harmless if the buffer is not
// committed yet, because Run tests the front again.
void GpuTimeline::Enqueue(std::shared_ptr<CommandBuffer> buffer)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Pending.push_back(std::move(buffer));
    }
    m_Cv.notify_all();
}

void GpuTimeline::Committed()
{
    // Taking the lock orders the status change before the thread's next look at the queue, so the
    // wake-up cannot fall between its check and its wait.
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
    }
    m_Cv.notify_all();
}

// Blocks until no buffer is running and none at the front is ready to run. An uncommitted buffer
// at the front counts as drained, since nothing behind it can proceed. It must not be called from
// a handler or other work on the GPU thread, where m_Busy stays true.
void GpuTimeline::Drain()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Under a hold the ready buffers would never be taken, so waiting for them would not end.
    if (m_Held)
        return;
    m_Cv.wait(lock, [&] { return !m_Busy && (m_Pending.empty() || m_Pending.front()->status() < CommandBufferStatusCommitted || m_Held); });
}

// Body of the GPU thread. The constructor starts it from the initialiser list, so the members it
// uses must be declared before m_Thread in order to be initialised in time.
void GpuTimeline::Run()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        // Only the front is looked at. If A is enqueued and then B is enqueued and committed, B
        // waits until A has been committed and run.
        m_Cv.wait(lock, [&] { return m_Quit || (!m_Held && !m_Pending.empty() && m_Pending.front()->status() >= CommandBufferStatusCommitted); });
        // m_Quit ends the wait even with ready work in the queue. That work is run first, and the
        // thread leaves only when the front is missing or uncommitted.
        if (m_Pending.empty() || m_Pending.front()->status() < CommandBufferStatusCommitted)
        {
            if (m_Quit)
                return;
            continue;
        }
        std::shared_ptr<CommandBuffer> buffer = m_Pending.front();
        m_Pending.pop_front();
        // Set before the lock is released. The buffer is no longer in m_Pending, so without this
        // flag Drain could return while it is still executing.
        m_Busy = true;
        // The buffer runs without the lock, so its handlers can enqueue and commit further buffers
        // without a deadlock on m_Mutex.
        lock.unlock();
        buffer->Execute();
        // Lets go of the buffer before the lock is taken again, so that a destructor running here
        // does not run under m_Mutex.
        buffer.reset();
        lock.lock();
        m_Busy = false;
        // Counted under the same lock that clears m_Busy, so a caller returning from Drain sees
        // the buffer included.
        m_CompletedCount.fetch_add(1);
        m_Cv.notify_all();
    }
}

// ---- NSInvocation ---------------------------------------------------------------------------------

std::shared_ptr<NSInvocation> NSInvocation::invocationForSelector(const std::string& className, const std::string& selector)
{
    // Only setDepthClipMode: can be invoked this way, and only for a class that reports it. Any
    // other request gives null, which callers must test for.
    if (selector != "setDepthClipMode:" || !RespondsToSelector(className, selector))
        return nullptr;
    auto invocation = std::make_shared<NSInvocation>();
    invocation->m_Selector = selector;
    return invocation;
}

void NSInvocation::setArgument(uint32_t value, int index)
{
    // In an Objective-C invocation, indices 0 and 1 are the receiver and the selector, so the
    // first real argument is 2. Other indices are ignored.
    if (index == 2)
        m_Argument = value;
}

void NSInvocation::invoke()
{
    // Without a target the call does nothing. With one, it goes through the encoder's normal
    // setter, including its check for an ended encoder and its log line.
    if (m_Target != nullptr)
        m_Target->setDepthClipMode(m_Argument);
}
} // namespace mtl
