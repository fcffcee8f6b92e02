// Single-stream channel tables and the adaptation of channel formats to a device's fetch masks.

#include "Runtime/Graphics/Mesh/ChannelTables.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // Each entry of vertexFormatComponents is a bit mask in which bit n-1 allows n components, so
    // 0xF allows one to four and 0 rules a format out. Entry 0 is the float format, as the
    // expected results below show.
    GraphicsCaps FloatOnlyCaps()
    {
        GraphicsCaps caps;
        // Every entry is cleared first, so the tests do not depend on what a default GraphicsCaps
        // holds.
        for (int f = 0; f < kVertexFormatCount; ++f)
            caps.vertexFormatComponents[f] = 0;
        caps.vertexFormatComponents[0] = 0xF;
        return caps;
    }

    // Builds one-vertex data from the default formats with a single channel's format replaced,
    // runs the adaptation and returns that channel's new format. `changed` is passed straight
    // through and covers all channels, including those in extraChannels.
    void Adapt(const GraphicsCaps& caps, ShaderChannel channel, VertexFormat format, int dimension, ChannelFormat& result, uint32_t& changed,
               uint32_t extraChannels = 0, uint32_t capabilityWord = 0)
    {
        ChannelFormat formats[kShaderChannelCount];
        memcpy(formats, kDefaultChannelFormats, sizeof(formats));
        formats[ChannelIndex(channel)] = ChannelFormat(format, dimension);
        VertexData vd;
        vd.UpdateStreams(1, ChannelBit(channel) | extraChannels, 0, kDefaultVertexStreamsLayout, formats);
        ChannelFormat out[kShaderChannelCount];
        AdaptChannelFormatsToDevice(caps, vd, out, changed, capabilityWord);
        result = out[ChannelIndex(channel)];
    }
}

TEST(ChannelTables, CalculateChannelOffsetsPacksInChannelOrder)
{
    uint32_t offsets[kShaderChannelCount];
    // The 0xFF fill marks untouched entries: a channel outside the mask must still read
    // 0xFFFFFFFF, which a real offset of 0 could not be told from if the array started zeroed.
    memset(offsets, 0xFF, sizeof(offsets));
    EXPECT_EQ(0u, CalculateChannelOffsets(0, kDefaultChannelFormats, offsets));
    EXPECT_EQ(0xFFFFFFFFu, offsets[0]);
    const int mask = ChannelBit(ShaderChannel::Position) | ChannelBit(ShaderChannel::Color) | ChannelBit(ShaderChannel::TexCoord1);
    // Position takes 12 bytes, colour 4 and TexCoord1 8, so the offsets are 0, 12 and 16 and the
    // total is 24. The absent TexCoord0 leaves no gap.
    EXPECT_EQ(24u, CalculateChannelOffsets(mask, kDefaultChannelFormats, offsets));
    EXPECT_EQ(0u, offsets[0]);
    EXPECT_EQ(12u, offsets[3]);
    EXPECT_EQ(16u, offsets[5]);
    EXPECT_EQ(0xFFFFFFFFu, offsets[4]);
}

TEST(ChannelTables, EntryOnlyChannelsCopyThePreviousDescriptor)
{
    ChannelInfo channels[kShaderChannelCount];
    memset(channels, 0, sizeof(channels));
    const int laidOut = ChannelBit(ShaderChannel::Position) | ChannelBit(ShaderChannel::TexCoord0);
    // The size counts laid-out channels only: 12 bytes of position and 8 of TexCoord0. The normal
    // adds nothing and repeats the position's descriptor, the nearest one before it, while the
    // tangent is in neither mask and stays invalid.
    EXPECT_EQ(20u, BuildSingleStreamChannels(channels, laidOut, ChannelBit(ShaderChannel::Normal)));
    EXPECT_EQ(0, memcmp(&channels[0], &channels[1], sizeof(ChannelInfo)));
    EXPECT_EQ(12, channels[4].offset);
    EXPECT_EQ(2, channels[4].GetDimension());
    EXPECT_FALSE(channels[2].IsValid());

    // An entry before anything laid out gets an all-zero descriptor; given format pairs are used.
    memset(channels, 0xAA, sizeof(channels));
    ChannelFormatPair pairs[kShaderChannelCount] = {};
    // Four floats instead of the default 4-byte colour, so the size of 16 below can only come from
    // this pair.
    pairs[3] = { FormatByte(VertexFormat::Float), 4 };
    EXPECT_EQ(16u, BuildSingleStreamChannels(channels, pairs, ChannelBit(ShaderChannel::Color), ChannelBit(ShaderChannel::Position)));
    EXPECT_EQ(0, channels[0].dimension);
    EXPECT_EQ(0, channels[3].offset);
    EXPECT_EQ(0xAA, channels[1].stream); // not in either mask: untouched

    memset(channels, 0, sizeof(channels));
    // The position's pair is empty and outside the first mask, so it takes its 12-byte default,
    // while the colour uses its given 16-byte pair and lands behind it at offset 12.
    EXPECT_EQ(16u + 12u, BuildSingleStreamChannelsWithDefaults(channels, pairs, ChannelBit(ShaderChannel::Color),
                                                               ChannelBit(ShaderChannel::Position) | ChannelBit(ShaderChannel::Color), 0));
    EXPECT_EQ(12, channels[3].offset);
    EXPECT_EQ(FormatByte(VertexFormat::Float), channels[3].format);
}

TEST(ChannelTables, AdaptationFallbacks)
{
    ChannelFormat result;
    uint32_t changed = 0;
    const GraphicsCaps floatOnly = FloatOnlyCaps();
    // A packed 4-byte colour widens to four floats when floats are all the device can fetch, and
    // the channel's bit is reported as changed.
    Adapt(floatOnly, ShaderChannel::Color, VertexFormat::Color, 4, result, changed);
    EXPECT_EQ(ChannelFormat(VertexFormat::Float, 4), result);
    EXPECT_EQ(ChannelBit(ShaderChannel::Color), changed);

    // The fallback for a four-component half normal is three floats: the fourth component is not
    // carried over.
    Adapt(floatOnly, ShaderChannel::Normal, VertexFormat::Float16, 4, result, changed);
    EXPECT_EQ(ChannelFormat(VertexFormat::Float, 3), result);

    GraphicsCaps halfEven = FloatOnlyCaps();
    // Bits 0x2 and 0x8 allow two or four halves but not three. The three-component request is
    // therefore rounded up to four halves rather than turned into floats.
    halfEven.vertexFormatComponents[FormatByte(VertexFormat::Float16)] = 0x2 | 0x8;
    Adapt(halfEven, ShaderChannel::TexCoord0, VertexFormat::Float16, 3, result, changed);
    EXPECT_EQ(ChannelFormat(VertexFormat::Float16, 4), result);

    GraphicsCaps ints = FloatOnlyCaps();
    // With 32-bit integers available, bone indices widen to another integer format and do not
    // become floats.
    ints.vertexFormatComponents[FormatByte(VertexFormat::UInt32)] = 0xF;
    Adapt(ints, ShaderChannel::BlendIndices, VertexFormat::UInt8, 4, result, changed);
    EXPECT_EQ(ChannelFormat(VertexFormat::UInt32, 4), result);

    // 32-bit integers without support keep what they have.
    Adapt(floatOnly, ShaderChannel::BlendIndices, VertexFormat::UInt32, 4, result, changed);
    EXPECT_EQ(ChannelFormat(VertexFormat::UInt32, 4), result);
    EXPECT_EQ(0u, changed & ChannelBit(ShaderChannel::BlendIndices));

    GraphicsCaps all = FloatOnlyCaps();
    for (int f = 0; f < kVertexFormatCount; ++f)
        all.vertexFormatComponents[f] = 0xF;
    Adapt(all, ShaderChannel::Color, VertexFormat::Color, 4, result, changed);
    // Earlier calls left bits in `changed`, so a zero here also shows that the mask is rewritten
    // by each call and not accumulated.
    EXPECT_EQ(0u, changed);
}

TEST(ChannelTables, SkinnedDataGetsFloatGeometryUnlessTheDeviceAllowsCompressedSkin)
{
    GraphicsCaps all = FloatOnlyCaps();
    for (int f = 0; f < kVertexFormatCount; ++f)
        all.vertexFormatComponents[f] = 0xF;
    ChannelFormat result;
    uint32_t changed = 0;
    // The added BlendIndices channel is what makes the data count as skinned. The normal becomes
    // three floats although these caps allow halves, so the format masks alone do not decide.
    Adapt(all, ShaderChannel::Normal, VertexFormat::Float16, 4, result, changed, ChannelBit(ShaderChannel::BlendIndices));
    EXPECT_EQ(ChannelFormat(VertexFormat::Float, 3), result);
    EXPECT_EQ(ChannelBit(ShaderChannel::Normal), changed);
    // Same data and caps: only the capability word differs, and it alone lets the half normal
    // through unchanged.
    Adapt(all, ShaderChannel::Normal, VertexFormat::Float16, 4, result, changed, ChannelBit(ShaderChannel::BlendIndices),
          kCapsCompressedSkinnedVertexData);
    EXPECT_EQ(ChannelFormat(VertexFormat::Float16, 4), result);
    EXPECT_EQ(0u, changed);
}
