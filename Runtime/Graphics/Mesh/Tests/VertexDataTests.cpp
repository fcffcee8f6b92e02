// Vertex data layouts: stream placement, buffer rules, resizing, building from a source,
// filling and byte-order swapping.

#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    // Checks how VertexData lays out channels in streams and what happens to stored values when
    // the layout changes. UpdateStreams computes strides, offsets and sizes, and AllocateBuffer
    // then supplies the memory; Resize does both and carries existing values over. Other tests
    // build one object from another, copy channels into a plain array, fill, byte-swap and
    // exchange buffers. Expected offsets and sizes are worked out by hand from the default
    // formats: 12 bytes for position and normal, 4 for colour, 8 for uv0.
    ChannelFormat Fmt(VertexFormat f, int d) { return ChannelFormat(f, d); }

    // Each argument is the channel mask of one stream; a stream left at 0 holds no channels.
    VertexStreamsLayout Streams(uint32_t s0, uint32_t s1 = 0, uint32_t s2 = 0, uint32_t s3 = 0)
    {
        VertexStreamsLayout l = { { s0, s1, s2, s3 } };
        return l;
    }

    const uint32_t kBitPos = ChannelBit(ShaderChannel::Position);
    const uint32_t kBitNrm = ChannelBit(ShaderChannel::Normal);
    const uint32_t kBitCol = ChannelBit(ShaderChannel::Color);
    const uint32_t kBitUV0 = ChannelBit(ShaderChannel::TexCoord0);

    float* PositionAt(VertexData& vd, uint32_t v)
    {
        // Needs an allocated buffer and a position stored as floats. Pointer and stride are
        // fetched anew on each call, so it stays right after a Resize has moved the data.
        return reinterpret_cast<float*>(vd.GetChannelDataPtr(ShaderChannel::Position) + v * vd.GetChannelStride(ShaderChannel::Position));
    }
}

TEST(VertexData, FormatSizesFollowTheTable)
{
    // Bytes per component, indexed by the numeric format value.
    const int expected[13] = { 4, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4 };
    for (int f = 0; f <= 12; ++f)
        EXPECT_EQ(expected[f], GetVertexFormatSize(static_cast<VertexFormat>(f))) << f;
    // One past the last format gives 0 instead of reading beyond the table.
    EXPECT_EQ(0, GetVertexFormatSize(static_cast<uint8_t>(13)));
}

TEST(VertexData, EmptyLayoutIsBatchableAndItsBufferHoldsSixteenZeroBytes)
{
    VertexData vd;
    EXPECT_TRUE(vd.IsBatchableLayout());
    // Ten vertices without channels still add up to no data.
    vd.UpdateStreams(10, 0, 0, kDefaultVertexStreamsLayout, kDefaultChannelFormats);
    EXPECT_EQ(0u, vd.GetDataSize());
    ASSERT_TRUE(vd.AllocateBuffer());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(vd.GetDataPtr()) % 32);
    // The sixteen bytes follow the layout's data, which is empty here, so they start at the
    // buffer's first byte.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0, vd.GetDataPtr()[i]);
}

TEST(VertexData, TwoStreamsAreAlignedToSixteenBytes)
{
    // Stream 0: position (12), stream 1: uv0 (8); three vertices.
    VertexData vd;
    // Stream 0 takes 3 * 12 = 36 bytes, and stream 1 starts at the next multiple of 16, byte 48.
    // It adds 3 * 8 = 24 bytes, which makes 72; the end of the last stream is not rounded up.
    vd.UpdateStreams(3, kBitPos | kBitUV0, 0, Streams(kBitPos, kBitUV0), kDefaultChannelFormats);
    EXPECT_EQ(12, vd.GetStream(0).stride);
    EXPECT_EQ(8, vd.GetStream(1).stride);
    EXPECT_EQ(0u, vd.GetStream(0).offset);
    EXPECT_EQ(48u, vd.GetStream(1).offset);
    EXPECT_EQ(72u, vd.GetDataSize());
    // The sum of both strides, 12 + 8, without the padding between streams.
    EXPECT_EQ(20u, vd.GetVertexSize());
    EXPECT_EQ(kBitPos | kBitUV0, vd.GetChannelMask());
    EXPECT_EQ(1, vd.GetChannel(4).stream);
    ASSERT_TRUE(vd.AllocateBuffer());
    // 72 bytes of layout plus 16 zero bytes are addressable and zero.
    for (int i = 0; i < 88; ++i)
        ASSERT_EQ(0, vd.GetDataPtr()[i]);
}

TEST(VertexData, ChannelsArePackedInChannelOrderAndKeepTheirFormatUnlessAdded)
{
    VertexData vd;
    ChannelFormat formats[kShaderChannelCount];
    memcpy(formats, kDefaultChannelFormats, sizeof(formats));
    // Four halves take 8 bytes where the default normal takes 12, so colour moves from 24 to 20.
    formats[1] = Fmt(VertexFormat::Float16, 4);
    vd.UpdateStreams(2, kBitPos | kBitNrm | kBitCol, 0, kDefaultVertexStreamsLayout, formats);
    EXPECT_EQ(0, vd.GetChannel(0).offset);
    EXPECT_EQ(12, vd.GetChannel(1).offset);
    EXPECT_EQ(20, vd.GetChannel(3).offset);
    EXPECT_EQ(24, vd.GetStream(0).stride);
    // Rebuilding with the default formats but without naming the normal as added keeps Float16 x4.
    vd.UpdateStreams(2, kBitUV0, 0, kDefaultVertexStreamsLayout, kDefaultChannelFormats);
    // The formats passed in the second call apply to uv0, the channel it adds. The normal stays at
    // 8 bytes, and uv0 lands behind the colour at 24.
    EXPECT_EQ(FormatByte(VertexFormat::Float16), vd.GetChannel(1).format);
    EXPECT_EQ(4, vd.GetChannel(1).GetDimension());
    EXPECT_EQ(24, vd.GetChannel(4).offset);
}

TEST(VertexData, ChannelWithoutStreamIsLeftOutWithAnError)
{
    // Has to exist before UpdateStreams runs, so that it can capture the error.
    LogCapture log;
    VertexData vd;
    const uint32_t uv2 = ChannelBit(ShaderChannel::TexCoord2);
    // uv2 is requested, but the layout's one used stream lists position alone.
    vd.UpdateStreams(4, kBitPos | uv2, 0, Streams(kBitPos), kDefaultChannelFormats);
    log.Expect(kLogTypeError, "Channel missing from vertex stream layout");
    EXPECT_EQ(kBitPos, vd.GetChannelMask());
    EXPECT_FALSE(vd.GetChannel(6).IsValid());
    // Four vertices of 12 bytes: the rejected channel takes no space.
    EXPECT_EQ(48u, vd.GetDataSize());
}

TEST(VertexData, ResizeGrowingOneStreamKeepsVerticesAndZeroesNewOnes)
{
    VertexData vd;
    // The first mask names channels to add. Later calls pass 0 and keep the channels already
    // there.
    ASSERT_TRUE(vd.Resize(2, kBitPos, 0, kDefaultVertexStreamsLayout, kDefaultChannelFormats));
    // The values are distinct and non-zero, so a lost or shifted vertex shows; vertex 1 has z = 10
    // + 2 + 1 = 13.
    for (int v = 0; v < 2; ++v)
        for (int k = 0; k < 3; ++k)
            PositionAt(vd, v)[k] = float(v * 10 + k + 1);
    ASSERT_TRUE(vd.Resize(5, 0, 0, kDefaultVertexStreamsLayout, kDefaultChannelFormats));
    EXPECT_EQ(60u, vd.GetDataSize());
    EXPECT_EQ(13.0f, PositionAt(vd, 1)[2]);
    EXPECT_EQ(1.0f, PositionAt(vd, 0)[0]);
    // Two old vertices end at byte 24. The range runs on through the three new ones to byte 60 and
    // then over the 16 bytes behind the data.
    for (int i = 24; i < 60 + 16; ++i)
        ASSERT_EQ(0, vd.GetDataPtr()[i]) << i;
}

TEST(VertexData, ResizeToZeroFreesAndLaterResizeAllocatesZeroFilled)
{
    VertexData vd;
    ASSERT_TRUE(vd.Resize(3, kBitPos, 0, kDefaultVertexStreamsLayout, kDefaultChannelFormats));
    // A marker: if the old contents came back after the resize to zero, the last check would find
    // 5.
    PositionAt(vd, 2)[0] = 5.0f;
    ASSERT_TRUE(vd.Resize(0, 0, 0, kDefaultVertexStreamsLayout, kDefaultChannelFormats));
    EXPECT_EQ(nullptr, vd.GetDataPtr());
    // Freeing the buffer keeps the channel description, which is why the next Resize can add
    // nothing and still have positions.
    EXPECT_EQ(kBitPos, vd.GetChannelMask());
    ASSERT_TRUE(vd.Resize(3, 0, 0, kDefaultVertexStreamsLayout, kDefaultChannelFormats));
    ASSERT_NE(nullptr, vd.GetDataPtr());
    EXPECT_EQ(0.0f, PositionAt(vd, 2)[0]);
}

TEST(VertexData, ResizeMovingColourToAnotherStreamKeepsEveryColour)
{
    VertexData vd;
    ASSERT_TRUE(vd.Resize(3, kBitPos | kBitCol, 0, kDefaultVertexStreamsLayout, kDefaultChannelFormats));
    for (uint32_t v = 0; v < 3; ++v)
    {
        // Position and colour are interleaved at first, so colours are 16 bytes apart.
        uint8_t* c = vd.GetChannelDataPtr(ShaderChannel::Color) + v * 16;
        // Gives the bytes 1 to 12, each once and none zero, so a mixed-up or cleared colour can't
        // go unnoticed.
        for (int k = 0; k < 4; ++k)
            c[k] = uint8_t(v * 4 + k + 1);
        PositionAt(vd, v)[1] = float(v) + 0.5f;
    }
    // Both channels change stride here, position from 16 to 12 and colour from 16 to 4. The data
    // must therefore be moved vertex by vertex; copying the block whole would scramble it.
    ASSERT_TRUE(vd.Resize(3, 0, 0, Streams(kBitPos, kBitCol), kDefaultChannelFormats));
    EXPECT_EQ(1, vd.GetChannel(3).stream);
    // Three positions take 36 bytes, rounded up to 48.
    EXPECT_EQ(48u, vd.GetStream(1).offset);
    for (uint32_t v = 0; v < 3; ++v)
    {
        const uint8_t* c = vd.GetChannelDataPtr(ShaderChannel::Color) + v * 4;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(uint8_t(v * 4 + k + 1), c[k]);
        EXPECT_EQ(float(v) + 0.5f, PositionAt(vd, v)[1]);
    }
}

TEST(VertexData, BuildingFromSourceCopiesOrConverts)
{
    VertexData source;
    ASSERT_TRUE(source.Resize(2, kBitPos | kBitCol, 0, kDefaultVertexStreamsLayout, kDefaultChannelFormats));
    PositionAt(source, 1)[0] = 7.0f;
    // Sets the four colour bytes of vertex 0 alone.
    memset(source.GetChannelDataPtr(ShaderChannel::Color), 0x80, 4);

    VertexData same(kMemVertexData, source, kBitPos | kBitCol, kDefaultVertexStreamsLayout, kDefaultChannelFormats);
    // With equal masks, formats and streams the result must match the source byte for byte.
    EXPECT_EQ(0, memcmp(same.GetDataPtr(), source.GetDataPtr(), source.GetDataSize()));

    ChannelFormat floatColour[kShaderChannelCount];
    memcpy(floatColour, kDefaultChannelFormats, sizeof(floatColour));
    // Widens the colour from 4 to 16 bytes, so the stride grows from 16 to 28 and each vertex has
    // to be converted by itself.
    floatColour[3] = Fmt(VertexFormat::Float, 4);
    VertexData converted(kMemVertexData, source, kBitPos | kBitCol, kDefaultVertexStreamsLayout, floatColour);
    const float* c = reinterpret_cast<const float*>(converted.GetChannelDataPtr(ShaderChannel::Color));
    // A colour byte is scaled to the range 0 to 1: 0x80 is 128, giving 128/255.
    EXPECT_FLOAT_EQ(128.0f / 255.0f, c[0]);
    EXPECT_EQ(7.0f, PositionAt(converted, 1)[0]);

    VertexData subset(kMemVertexData, source, kBitCol);
    EXPECT_EQ(kBitCol, subset.GetChannelMask());
    // With position left out the colour moves to the front and is packed at 4 bytes.
    EXPECT_EQ(4, subset.GetStream(0).stride);
    EXPECT_EQ(0x80, subset.GetChannelDataPtr(ShaderChannel::Color)[3]);
}

TEST(VertexData, SingleChannelDescribesAPackedArrayAndExtractsThroughCopyChannels)
{
    VertexData mesh;
    ASSERT_TRUE(mesh.Resize(3, kBitPos | kBitCol, 0, kDefaultVertexStreamsLayout, kDefaultChannelFormats));
    for (uint32_t v = 0; v < 3; ++v)
        memset(mesh.GetChannelDataPtr(ShaderChannel::Color) + 16 * v, int(v * 50), 4);
    VertexData array;
    // Describes three packed float colours, 3 * 16 = 48 bytes, without allocating. The memory is
    // the caller's, passed to CopyChannels next to the layout.
    array.SetSingleChannel(3, ShaderChannel::Color, Fmt(VertexFormat::Float, 4));
    EXPECT_EQ(48u, array.GetDataSize());
    EXPECT_EQ(nullptr, array.GetDataPtr());
    // Starts at -1, a value no converted colour can have, so an entry that was not written stands
    // out.
    std::vector<float> out(12, -1.0f);
    CopyChannels(3, kBitCol, mesh, mesh.GetDataPtr(), array, reinterpret_cast<uint8_t*>(out.data()));
    // Four floats per vertex: out[8] is the first component of vertex 2 (byte 100) and out[7] the
    // last of vertex 1 (byte 50).
    EXPECT_FLOAT_EQ(100.0f / 255.0f, out[8]);
    EXPECT_FLOAT_EQ(50.0f / 255.0f, out[7]);
}

TEST(VertexData, FillChannelsWritesWhiteColourWhateverTheFormatAndZeroElsewhere)
{
    ChannelFormat formats[kShaderChannelCount];
    memcpy(formats, kDefaultChannelFormats, sizeof(formats));
    formats[3] = Fmt(VertexFormat::Float, 4);
    VertexData vd;
    ASSERT_TRUE(vd.Resize(3, kBitPos | kBitCol, 0, kDefaultVertexStreamsLayout, formats));
    // A pattern that is neither 0 nor 0xFF, so filled bytes can be told from untouched ones.
    memset(vd.GetDataPtr(), 0x11, vd.GetDataSize());
    // Starts at vertex 1, so vertex 0 must keep the pattern in both channels.
    vd.FillChannels(1, 2, kBitPos | kBitCol);
    const uint8_t* v0 = vd.GetDataPtr();
    EXPECT_EQ(0x11, v0[0]);
    EXPECT_EQ(0x11, v0[12]);
    // The stride is 12 bytes of position plus 16 of float colour.
    const uint8_t* v1 = v0 + 28;
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(0, v1[i]);
    // The colour is filled with 0xFF in each of its 16 bytes.
    for (int i = 12; i < 28; ++i)
        EXPECT_EQ(0xFF, v1[i]);
}

TEST(VertexData, SwapEndianessReversesFloatsAndHalvesOnly)
{
    ChannelFormat formats[kShaderChannelCount];
    memcpy(formats, kDefaultChannelFormats, sizeof(formats));
    formats[4] = Fmt(VertexFormat::Float16, 2);
    formats[5] = Fmt(VertexFormat::UInt16, 2);
    formats[6] = Fmt(VertexFormat::UInt32, 1);
    // Packed in channel order: three floats at 0, two halves at 12, two 16-bit integers at 16 and
    // one 32-bit integer at 20.
    const uint32_t mask = kBitPos | kBitUV0 | ChannelBit(ShaderChannel::TexCoord1) | ChannelBit(ShaderChannel::TexCoord2);
    VertexData vd;
    ASSERT_TRUE(vd.Resize(1, mask, 0, kDefaultVertexStreamsLayout, formats));
    ASSERT_EQ(24, vd.GetStream(0).stride);
    uint8_t bytes[24];
    for (int i = 0; i < 24; ++i)
        bytes[i] = uint8_t(i);
    memcpy(vd.GetDataPtr(), bytes, 24);
    vd.SwapEndianess();
    // Floats reverse in groups of four and halves in pairs, so 12 13 14 15 becomes 13 12 15 14.
    // The integer channels from byte 16 on keep their order.
    const uint8_t expected[24] = { 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 13, 12, 15, 14, 16, 17, 18, 19, 20, 21, 22, 23 };
    EXPECT_EQ(0, memcmp(expected, vd.GetDataPtr(), 24));
}

TEST(VertexData, SwapExchangesBuffersAndLabels)
{
    VertexData a;
    VertexData b;
    ASSERT_TRUE(a.Resize(2, kBitPos, 0, kDefaultVertexStreamsLayout, kDefaultChannelFormats));
    b.SetMemLabel(kMemTempAlloc);
    uint8_t* data = a.GetDataPtr();
    a.Swap(b);
    // The same address under the other object shows that the buffer itself changes hands and is
    // not copied.
    EXPECT_EQ(data, b.GetDataPtr());
    EXPECT_EQ(nullptr, a.GetDataPtr());
    EXPECT_EQ(2u, b.GetVertexCount());
    // The label moves along with the buffer: a now has the one that was set on b.
    EXPECT_EQ(kMemTempAlloc.identifier, a.GetMemLabel().identifier);
}

TEST(VertexData, BatchableLayoutRules)
{
    VertexData vd;
    vd.UpdateStreams(1, kBitPos | kBitNrm | kBitCol | kBitUV0, 0, kDefaultVertexStreamsLayout, kDefaultChannelFormats);
    EXPECT_TRUE(vd.IsBatchableLayout());
    // A position in half floats cannot be transformed by the CPU batcher.
    ChannelFormat formats[kShaderChannelCount];
    memcpy(formats, kDefaultChannelFormats, sizeof(formats));
    // Four halves make 8 bytes, still a multiple of 4, so it is the format and not the size that
    // rules this layout out.
    formats[0] = Fmt(VertexFormat::Float16, 4);
    VertexData half;
    half.UpdateStreams(1, kBitPos, 0, kDefaultVertexStreamsLayout, formats);
    EXPECT_FALSE(half.IsBatchableLayout());
    // Attributes in a second stream are not batchable; nor is a total that does not end on 4 bytes.
    VertexData split;
    split.UpdateStreams(1, kBitPos | kBitUV0, 0, Streams(kBitPos, kBitUV0), kDefaultChannelFormats);
    EXPECT_FALSE(split.IsBatchableLayout());
    // Puts the float position back, so that the uv format is the one thing left to fail.
    formats[0] = kDefaultChannelFormats[0];
    // A single half adds 2 bytes to the 12 of the position, and 14 is not a multiple of 4.
    formats[4] = Fmt(VertexFormat::Float16, 1);
    VertexData odd;
    odd.UpdateStreams(1, kBitPos | kBitUV0, 0, kDefaultVertexStreamsLayout, formats);
    EXPECT_FALSE(odd.IsBatchableLayout());
}
