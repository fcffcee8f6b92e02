/*
 * Feeds immediate-mode calls to a recording device and checks the chunks that come out. Vertices
 * collect the current attributes, are cut into chunks of at most 768, and appear both as DrawChunk
 * lines in the log and as raw bytes in the recording buffer. Tests compare either or both, for
 * long primitives, for odd call orders and for the threaded client against direct calls.
 */
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/ImmediateModeRecorder.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
    std::vector<std::string> Draws(const RecordingGfxDevice& d)
    {
        std::vector<std::string> draws;
        for (const std::string& line : d.log)
            if (line.rfind("DrawChunk", 0) == 0)
                draws.push_back(line);
        return draws;
    }

    // A vertex is 22 floats, or 88 bytes, with x first. The copy avoids reading a float from a
    // char buffer that may not be aligned for it.
    float VertexX(const std::vector<char>& chunk, int index)
    {
        float x;
        memcpy(&x, chunk.data() + index * 88, 4);
        return x;
    }
}

TEST(GfxImmediateMode, LongPrimitivesAreDrawnChunkByChunk)
{
    struct Case
    {
        int type;
        std::vector<std::string> draws;
    };
    // The first number in each line is the primitive type. The strip repeats two vertices so that
    // no triangle is lost at the cut, hence 1000 - 768 + 2 = 234; triangles can simply be cut,
    // since 768 is a multiple of 3.
    const Case cases[] = {
        {kPrimitiveTriangleStrip, {"DrawChunk(1, 768)", "DrawChunk(1, 234)"}},
        {kPrimitiveTriangles, {"DrawChunk(0, 768)", "DrawChunk(0, 232)"}},
        {kPrimitiveLineStrip, {"DrawChunk(4, 768)", "DrawChunk(4, 232)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        RecordingGfxDevice device;
        device.logging = false;
        device.ImmediateBegin(c.type, 0);
        // Counting from 1 makes x equal to the vertex's position in the input.
        for (int i = 1; i <= 1000; ++i)
            device.ImmediateVertex((float)i, 0, 0);
        device.ImmediateEnd();
        EXPECT_EQ(Draws(device), c.draws);
        const auto& drawn = device.GetRecordingVBO().drawn;
        ASSERT_EQ(drawn.size(), 2u);
        if (c.type == kPrimitiveTriangleStrip)
        {
            // The second chunk starts again with vertices 767 and 768.
            EXPECT_EQ(VertexX(drawn[1], 0), 767.0f);
            EXPECT_EQ(VertexX(drawn[1], 1), 768.0f);
            EXPECT_EQ(VertexX(drawn[1], 2), 769.0f);
        }
        else
            EXPECT_EQ(VertexX(drawn[1], 0), 769.0f);
        // 232 vertices give 77 whole triangles with one vertex left over, 231 line segments, or
        // 230 strip triangles.
        EXPECT_EQ(ImmediateModeRecorder::PrimitiveCount(c.type, 232), c.type == kPrimitiveTriangles ? 77u : c.type == kPrimitiveLineStrip ? 231u : 230u);
    }
    EXPECT_EQ(ImmediateModeRecorder::PrimitiveCount(kPrimitiveTriangleStrip, 768), 766u);
    EXPECT_EQ(ImmediateModeRecorder::PrimitiveCount(kPrimitiveQuads, 7), 1u);
    // A type that is not known yields no primitives.
    EXPECT_EQ(ImmediateModeRecorder::PrimitiveCount(6, 7), 0u);
}

TEST(GfxImmediateMode, AttributesBeginWhileOpenAndPassCheck)
{
    RecordingGfxDevice device;
    device.logging = false;
    device.ImmediateBegin(kPrimitiveTriangles, 0);
    device.ImmediateColor(0.5f, 0.25f, 0.125f, 1.0f);
    device.ImmediateTexCoord(7, 9, 9, 9); // stored, never part of a vertex
    device.ImmediateTexCoord(8, 5, 5, 5); // ignored
    device.ImmediateTexCoord(1, 2, 3, 4);
    device.ImmediateVertex(1, 2, 3);
    device.ImmediateBegin(kPrimitiveLines, 0); // ignored: a primitive is open
    device.ImmediateVertex(4, 5, 6);
    device.ImmediateVertex(7, 8, 9);
    device.ImmediateEnd();
    ASSERT_EQ(Draws(device), std::vector<std::string>{"DrawChunk(0, 3)"});
    ImmediateVertex v;
    memcpy(&v, device.GetRecordingVBO().drawn[0].data(), sizeof(v));
    // Texture coordinate 1 lands at floats 13 to 15, after position, three zeros, colour and three
    // more zeros.
    const float expected[22] = {1, 2, 3, 0, 0, 0, 0.5f, 0.25f, 0.125f, 1, 0, 0, 0, 2, 3, 4, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(&v, expected, sizeof(expected)), 0);

    device.ImmediateBegin(kPrimitiveTriangles, 0);
    device.ImmediateEnd();
    EXPECT_EQ(Draws(device).size(), 1u) << "zero vertices draw nothing";

    device.vertexProgramBound = false;
    LogCapture log;
    device.ImmediateBegin(kPrimitivePoints, 0);
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateEnd();
    // Without a bound vertex program the error is reported when the primitive ends, and the draw
    // count stays at 1.
    log.Expect(kLogTypeError, "GL.End requires material.SetPass before!");
    EXPECT_EQ(Draws(device).size(), 1u);

    device.GetRecordingVBO().failChunks = true;
    device.vertexProgramBound = true;
    device.ImmediateBegin(kPrimitivePoints, 0);
    device.ImmediateVertex(0, 0, 0); // dropped silently
    device.ImmediateEnd();
    EXPECT_EQ(Draws(device).size(), 1u);
}

// Runs one script directly and once through the client. The 900 vertices exceed one chunk, so the
// cut must match as well.
TEST(GfxImmediateMode, ThreadedClientDrawsTheSameChunks)
{
    GfxTestWatchdog watchdog("GfxImmediateMode.Threaded");
    auto script = [](GfxDevice& d) {
        d.ImmediateBegin(kPrimitiveTriangleStrip, 0);
        for (int i = 0; i < 900; ++i)
        {
            // A new colour per vertex makes a colour attached to the wrong vertex show up in the
            // bytes.
            d.ImmediateColor((float)i, 0, 0, 1);
            d.ImmediateVertex((float)i, 1, 2);
        }
        d.ImmediateEnd();
    };
    RecordingGfxDevice direct;
    script(direct);
    RecordingGfxDevice real;
    {
        // The client's life ends with this block, before the recordings are compared, because they
        // have to be complete by then.
        GfxDeviceClient client(&real, true, 4096);
        script(client);
    }
    EXPECT_EQ(real.log, direct.log);
    EXPECT_EQ(real.GetRecordingVBO().drawn, direct.GetRecordingVBO().drawn);
}
