// Channel iterators over interleaved vertex data: where a channel's value starts, the stride of
// its stream, the empty iterator, and the accessors' format check.

#include "Runtime/Graphics/Mesh/VertexChannelIterator.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    enum { kPosition = 0, kNormal = 1, kTangent = 2, kColor = 3, kUV0 = 4, kUV1 = 5 };

    void SetChannel(VertexDataLayout& layout, int channel, int stream, int offset, int format, int dimension)
    {
        layout.channels[channel].stream = (uint8_t)stream;
        layout.channels[channel].offset = (uint8_t)offset;
        layout.channels[channel].format = (uint8_t)format;
        layout.channels[channel].dimension = (uint8_t)dimension;
        layout.streams[stream].channelMask |= 1u << channel;
    }

    // Stream 0, stride 32: position at 0, normal at 12, colour bytes at 24, one float of uv0 at
    // 28. Stream 1 from byte 256, stride 8: uv1. The tangent channel is absent.
    VertexDataLayout MakeLayout()
    {
        VertexDataLayout layout;
        std::memset(&layout, 0, sizeof(layout));
        SetChannel(layout, kPosition, 0, 0, FormatByte(VertexFormat::Float), 3);
        SetChannel(layout, kNormal, 0, 12, FormatByte(VertexFormat::Float), 3);
        SetChannel(layout, kColor, 0, 24, FormatByte(VertexFormat::Color), 4);
        SetChannel(layout, kUV0, 0, 28, FormatByte(VertexFormat::Float), 1);
        SetChannel(layout, kUV1, 1, 0, FormatByte(VertexFormat::Float), 2);
        layout.streams[0].offset = 0;
        layout.streams[0].stride = 32;
        layout.streams[1].offset = 256;
        layout.streams[1].stride = 8;
        return layout;
    }
}

TEST(VertexChannelIterator, StartsAtStreamOffsetPlusChannelOffsetPlusFirstVertexTimesStride)
{
    const VertexDataLayout layout = MakeLayout();
    std::vector<uint8_t> block(512, 0);
    uint8_t* data = block.data();

    // Channel offset 12, stream offset 0, stride 32: vertex 3 starts at byte 108.
    VertexChannelIterator<Vector3f> normals = GetVertexChannelIterator<Vector3f>(layout, data, kNormal, 3);
    EXPECT_EQ((void*)(data + 108), (void*)normals.pointer);
    EXPECT_EQ(32u, normals.stride);
    ++normals;
    normals++;
    EXPECT_EQ((void*)(data + 172), (void*)normals.pointer);

    VertexChannelIterator<Vector3f> normalsFrom0 = GetVertexChannelIterator<Vector3f>(layout, data, kNormal, 0);
    EXPECT_EQ((void*)(data + 12), (void*)normalsFrom0.pointer);
    EXPECT_EQ((void*)(data + 108), (void*)&normalsFrom0[3]);
}

TEST(VertexChannelIterator, ChannelsOfDifferentStreamsStepIndependently)
{
    const VertexDataLayout layout = MakeLayout();
    std::vector<uint8_t> block(512, 0);
    uint8_t* data = block.data();

    // Writing positions through one iterator and second uvs through another fills the two
    // streams without touching each other's bytes.
    VertexChannelIterator<Vector3f> positions = GetVertexChannelIterator<Vector3f>(layout, data, kPosition, 0);
    VertexChannelIterator<Vector2f> uv1 = GetVertexChannelIterator<Vector2f>(layout, data, kUV1, 0);
    EXPECT_EQ(32u, positions.stride);
    EXPECT_EQ(8u, uv1.stride);
    for (int i = 0; i < 4; ++i, ++positions, ++uv1)
    {
        *positions = Vector3f((float)i, (float)(i + 10), (float)(i + 20));
        *uv1 = Vector2f((float)(i + 100), (float)(i + 200));
    }
    for (int i = 0; i < 4; ++i)
    {
        float p[3];
        std::memcpy(p, data + 32 * i, sizeof(p));
        EXPECT_EQ((float)i, p[0]);
        EXPECT_EQ((float)(i + 20), p[2]);
        float uv[2];
        std::memcpy(uv, data + 256 + 8 * i, sizeof(uv));
        EXPECT_EQ((float)(i + 100), uv[0]);
        EXPECT_EQ((float)(i + 200), uv[1]);
        // The normal bytes between the positions stay untouched.
        float n[3];
        std::memcpy(n, data + 32 * i + 12, sizeof(n));
        EXPECT_EQ(0.0f, n[0]);
    }

    // The same data read as bytes of colour and as one float per vertex.
    block[24 + 32] = 200;
    VertexChannelIterator<ColorRGBA> colors = GetVertexChannelIterator<ColorRGBA>(layout, data, kColor, 1);
    EXPECT_EQ(200, colors->r);
    VertexChannelIterator<float> uv0 = GetVertexChannelIterator<float>(layout, data, kUV0, 2);
    EXPECT_EQ((void*)(data + 28 + 64), (void*)uv0.pointer);
}

TEST(VertexChannelIterator, NoDataNoChannelOrAnAbsentChannelGiveTheEmptyIterator)
{
    VertexDataLayout layout = MakeLayout();
    std::vector<uint8_t> block(512, 0);

    struct Case
    {
        uint8_t* data;
        int channel;
    };
    const Case cases[] = {
        { block.data(), kTangent },     // dimension 0, although the data exists
        { block.data(), -1 },
        { nullptr, kPosition },
        { nullptr, -1 },
        { block.data(), 14 },           // outside the channel table
    };
    for (const Case& c : cases)
    {
        VertexChannelIterator<Vector4f> it = GetVertexChannelIterator<Vector4f>(layout, c.data, c.channel, 5);
        EXPECT_EQ(nullptr, it.pointer) << c.channel;
        EXPECT_EQ(1u, it.stride) << c.channel;
        EXPECT_FALSE(it.IsValid());
    }

    // Only the low three bits give the dimension.
    layout.channels[kTangent].dimension = 0xF8;
    layout.channels[kTangent].offset = 4;
    EXPECT_EQ(nullptr, GetVertexChannelIterator<Vector4f>(layout, block.data(), kTangent, 0).pointer);
    layout.channels[kTangent].dimension = 0xFC;
    EXPECT_EQ((void*)(block.data() + 4), (void*)GetVertexChannelIterator<Vector4f>(layout, block.data(), kTangent, 0).pointer);

    // A stream number past the stream table reads nothing.
    layout.channels[kTangent].stream = 4;
    EXPECT_EQ(nullptr, GetVertexChannelIterator<Vector4f>(layout, block.data(), kTangent, 0).pointer);
}

TEST(VertexChannelIterator, CheckedAccessorsWantTheFormatAndEnoughComponents)
{
    const VertexDataLayout layout = MakeLayout();
    std::vector<uint8_t> block(512, 0);
    uint8_t* data = block.data();

    VertexChannelIterator<Vector3f> ok = GetCheckedVertexChannelIterator<Vector3f>(layout, data, kPosition, 0, FormatByte(VertexFormat::Float), 3);
    EXPECT_EQ((void*)data, (void*)ok.pointer);
    EXPECT_EQ(32u, ok.stride);

    // Too few components, the wrong format, or an absent channel: {null, stride 0}.
    VertexChannelIterator<Vector4f> fewer = GetCheckedVertexChannelIterator<Vector4f>(layout, data, kPosition, 0, FormatByte(VertexFormat::Float), 4);
    EXPECT_EQ(nullptr, fewer.pointer);
    EXPECT_EQ(0u, fewer.stride);
    VertexChannelIterator<ColorRGBAf> floatColors = GetCheckedVertexChannelIterator<ColorRGBAf>(layout, data, kColor, 0, FormatByte(VertexFormat::Float), 4);
    EXPECT_EQ(nullptr, floatColors.pointer);
    EXPECT_EQ(0u, floatColors.stride);
    VertexChannelIterator<ColorRGBA> byteColors = GetCheckedVertexChannelIterator<ColorRGBA>(layout, data, kColor, 0, FormatByte(VertexFormat::Color), 4);
    EXPECT_EQ((void*)(data + 24), (void*)byteColors.pointer);
    VertexChannelIterator<Vector4f> absent = GetCheckedVertexChannelIterator<Vector4f>(layout, data, kTangent, 0, FormatByte(VertexFormat::Float), 4);
    EXPECT_EQ(nullptr, absent.pointer);
    EXPECT_EQ(0u, absent.stride);
}
