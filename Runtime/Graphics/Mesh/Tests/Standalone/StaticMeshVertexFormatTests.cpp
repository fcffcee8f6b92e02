// Static vertex formats get their formats from the manager when the graphics device is created
// and lose them when it is destroyed (process-wide records, hence a program of their own).

#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/ParticleStaticData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    StaticMeshVertexFormat gPositionColor(ChannelBit(ShaderChannel::Position) | ChannelBit(ShaderChannel::Color));

    VertexChannelsInfo ExplicitUV4()
    {
        VertexChannelsInfo layout = {};
        ChannelInfo& c = layout.channels[ChannelIndex(ShaderChannel::TexCoord4)];
        c.format = FormatByte(VertexFormat::Float);
        c.dimension = 3;
        return layout;
    }
    StaticMeshVertexFormat gExplicit(ExplicitUV4());
}

TEST(StaticMeshVertexFormat, FormatsExistOnlyWhileTheDeviceDoes)
{
    EXPECT_EQ(nullptr, gPositionColor.GetMeshVertexFormat());
    int records = 0;
    for (StaticMeshVertexFormat* f = StaticMeshVertexFormat::GetStaticFormatList(); f != nullptr; f = f->GetNext())
        ++records;
    EXPECT_GE(records, 4); // the two particle formats and the two above

    MeshVertexFormatManager manager;
    manager.OnGfxDeviceCreated();
    MeshVertexFormat* format = gPositionColor.GetMeshVertexFormat();
    ASSERT_NE(nullptr, format);
    // One packed stream of default formats: position at 0, colour at 12.
    EXPECT_EQ(12, format->GetChannels().channels[3].offset);
    EXPECT_EQ(FormatByte(VertexFormat::Color), format->GetChannels().channels[3].format);
    EXPECT_EQ(1u, format->GetStreamCount());
    ASSERT_NE(nullptr, gExplicit.GetMeshVertexFormat());
    EXPECT_EQ(3, gExplicit.GetMeshVertexFormat()->GetChannels().channels[8].GetDimension());
    EXPECT_EQ(ChannelBit(ShaderChannel::TexCoord4), gExplicit.GetChannelMask());
    // Records of the same mask share the format.
    EXPECT_EQ(ParticleStaticData::GetVertexFormat25().GetMeshVertexFormat(), manager.GetMeshVertexFormat(ParticleStaticData::GetVertexFormat25().GetLayout()));

    manager.OnGfxDeviceDestroyed();
    EXPECT_EQ(nullptr, gPositionColor.GetMeshVertexFormat());
    EXPECT_EQ(nullptr, ParticleStaticData::GetVertexFormat31().GetMeshVertexFormat());
}
