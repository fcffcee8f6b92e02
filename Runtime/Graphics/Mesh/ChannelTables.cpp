/*
 * Packs vertex channels one after another into stream 0, and replaces channel formats that a
 * device cannot fetch. The layout builders share one routine that walks the channels in ascending
 * order and adds up their sizes; they differ in where the formats come from. The adaptation starts
 * from the vertex data's own formats, widens each until the device's component table accepts it or
 * no step is left, then applies a further rule to skinned geometry.
 */
#include "Runtime/Graphics/Mesh/ChannelTables.h"

#include "Runtime/Shaders/GraphicsCaps.h"

#include <cstring>

namespace
{
    // The mask must not be zero, as __builtin_clz is undefined for it; callers return early for
    // masks of zero or below. Mask 5 has 29 leading zeros and gives 2. The clamp keeps loops
    // inside the channel arrays.
    int HighestChannel(uint32_t mask)
    {
        int highest = 31 - __builtin_clz(mask);
        return highest < kShaderChannelCount ? highest : kShaderChannelCount - 1;
    }

    // A channel's byte size for a format and dimension byte, kept in 8 bits.
    uint8_t PackedSize(uint8_t format, uint8_t dimension)
    {
        return static_cast<uint8_t>(GetVertexFormatSize(format) * dimension);
    }

    uint32_t BuildSingleStream(ChannelInfo* channels, const ChannelFormatPair* formats, int layoutMask, int defaultMask, int entryMask)
    {
        int walk = layoutMask | defaultMask | entryMask;
        if (walk <= 0)
            return 0;
        // Serves as the next free byte during the walk and as the vertex size at the end.
        uint32_t size = 0;
        ChannelInfo last = {};
        for (int i = 0; i <= HighestChannel(static_cast<uint32_t>(walk)); ++i)
        {
            uint32_t bit = 1u << i;
            bool laidOut = (layoutMask & bit) != 0 || (defaultMask & bit) != 0;
            if (laidOut)
            {
                ChannelFormatPair pair;
                // formats is indexed by channel, not by packed position. A channel that is only in
                // defaultMask takes the default table's entry even when formats is given.
                if ((layoutMask & bit) != 0 && formats != nullptr)
                    pair = formats[i];
                else
                    pair = { kDefaultChannelFormats[i].GetFormat(), kDefaultChannelFormats[i].GetDimension() };
                ChannelInfo& c = channels[i];
                c.stream = 0;
                c.offset = static_cast<uint8_t>(size);
                c.format = pair.format;
                c.dimension = pair.dimension & 7;
                size += PackedSize(pair.format, pair.dimension & 7);
                last = c;
            }
            else if (entryMask & bit)
            {
                // Shares the bytes of the last laid-out channel and adds no size: after a 12-byte
                // channel 0, an entry-only channel 1 gets offset 0 and a laid-out channel 2 starts
                // at 12.
                channels[i] = last;
            }
        }
        return size;
    }

    // The replacement format when a format's dimensions cannot be fetched; false when none.
    bool NextFormat(uint8_t format, uint8_t& next)
    {
        // Integers widen within their signedness and stop at 32 bits. Normalized bytes hold
        // fractions, so they go to Float16; the rest, unknown formats included, become Float.
        switch (static_cast<VertexFormat>(format))
        {
            case VertexFormat::UInt8: next = FormatByte(VertexFormat::UInt16); return true;
            case VertexFormat::SInt8: next = FormatByte(VertexFormat::SInt16); return true;
            case VertexFormat::UInt16: next = FormatByte(VertexFormat::UInt32); return true;
            case VertexFormat::SInt16: next = FormatByte(VertexFormat::SInt32); return true;
            case VertexFormat::UNorm8:
            case VertexFormat::SNorm8: next = FormatByte(VertexFormat::Float16); return true;
            case VertexFormat::UInt32:
            case VertexFormat::SInt32: return false;
            default: next = FormatByte(VertexFormat::Float); return true;
        }
    }
}

uint32_t CalculateChannelOffsets(int channelMask, const ChannelFormat* formats, uint32_t* offsets)
{
    if (channelMask <= 0)
        return 0;
    uint32_t size = 0;
    for (int i = 0; i <= HighestChannel(static_cast<uint32_t>(channelMask)); ++i)
    {
        if ((channelMask & (1 << i)) == 0)
            continue;
        // Entries of channels outside the mask keep their old contents.
        if (offsets != nullptr)
            offsets[i] = size;
        size += PackedSize(formats[i].GetFormat(), formats[i].GetDimension());
    }
    return size;
}

uint32_t BuildSingleStreamChannels(ChannelInfo* channels, const ChannelFormatPair* formats, int layoutMask, int entryMask)
{
    return BuildSingleStream(channels, formats, layoutMask, 0, entryMask);
}

uint32_t BuildSingleStreamChannels(ChannelInfo* channels, int layoutMask, int entryMask)
{
    return BuildSingleStream(channels, nullptr, layoutMask, 0, entryMask);
}

uint32_t BuildSingleStreamChannelsWithDefaults(ChannelInfo* channels, const ChannelFormatPair* formats, int layoutMask, int defaultMask,
                                               int entryMask)
{
    return BuildSingleStream(channels, formats, layoutMask, defaultMask & ~layoutMask, entryMask);
}

void AdaptChannelFormatsToDevice(const GraphicsCaps& caps, const VertexData& vertexData, ChannelFormat* formats, uint32_t& changed,
                                 uint32_t capabilityWord)
{
    changed = 0;
    vertexData.GetChannelFormats(formats);
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const uint8_t startFormat = formats[i].GetFormat();
        const uint8_t startDimension = formats[i].GetDimension();
        // Skipping dimension 0 also keeps the shift by dimension - 1 below valid.
        if (startDimension == 0 || startFormat == FormatByte(VertexFormat::Float))
            continue;
        uint8_t format = startFormat;
        uint8_t dimension = startDimension;
        // Each step either widens the dimension or moves to a wider format; Float ends it.
        for (int guard = 0; guard < 16 && format != FormatByte(VertexFormat::Float); ++guard)
        {
            // Bit n - 1 means that n components can be fetched. With only bit 3 set, three
            // components widen to four and pass on the next round, while two move to another
            // format, since widening tries just one more component.
            uint32_t supported = format <= kVertexFormatMax ? static_cast<uint32_t>(caps.vertexFormatComponents[format]) : 0;
            if (supported & (1u << (dimension - 1)))
                break;
            if (dimension <= 3 && (supported & (1u << dimension)))
            {
                ++dimension;
                continue;
            }
            uint8_t next;
            if (!NextFormat(format, next))
                break;
            // A normal may have reached four components through the widening above; as Float it
            // goes back to three.
            if (next == FormatByte(VertexFormat::Float) && i == ChannelIndex(ShaderChannel::Normal) && dimension == 4)
                dimension = 3;
            format = next;
        }
        if (format != startFormat || dimension != startDimension)
        {
            formats[i] = ChannelFormat(static_cast<VertexFormat>(format), dimension);
            changed |= 1u << i;
        }
    }
    // This overrides the result of the device pass: without the capability bit, skinned positions,
    // normals and tangents become Float even if the device can fetch their smaller formats. The
    // default capabilityWord of 0 takes this path.
    if (vertexData.HasChannel(ShaderChannel::BlendIndices) && (capabilityWord & kCapsCompressedSkinnedVertexData) == 0)
    {
        static const ShaderChannel kGeometry[3] = { ShaderChannel::Position, ShaderChannel::Normal, ShaderChannel::Tangent };
        static const uint8_t kDimensions[3] = { 3, 3, 4 };
        for (int k = 0; k < 3; ++k)
        {
            int i = ChannelIndex(kGeometry[k]);
            if (!vertexData.HasChannel(kGeometry[k]))
                continue;
            if (formats[i].GetFormat() != FormatByte(VertexFormat::Float) || formats[i].GetDimension() != kDimensions[k])
            {
                formats[i] = ChannelFormat(VertexFormat::Float, kDimensions[k]);
                changed |= 1u << i;
            }
        }
    }
}
