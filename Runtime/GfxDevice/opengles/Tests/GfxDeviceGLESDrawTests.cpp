// Draw submission and buffer write windows of the OpenGL ES device.

#include "Runtime/GfxDevice/opengles/Tests/GLESArgumentRecorder.h"
#include "Runtime/GfxDevice/opengles/GenericDynamicVBO.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

#include <cstring>
#include <functional>

using namespace glestest;

namespace
{
// Drives an OpenGL ES device through real draws and buffer writes, then checks the outcome in two
// ways: pixels read back from a small target, and GL calls or statistics counted around a draw.
// The draw tests place known geometry in one half of the target, so a lit or dark pixel tells
// which vertices were read. The helpers here supply the shared vertex layout, a device ready to
// draw green, and the two half-target quads. Programs and buffers must exist before the draws that
// use them, and call counters are started or reset just before the calls they measure.
VertexChannelsInfo PositionLayout()
{
    VertexChannelsInfo layout{};
    // The final 3 goes with the three floats that the tests store per vertex, which is where their
    // 12-byte stride comes from.
    layout.channels[0] = {0, 0, 0, 3};
    return layout;
}

// A 16x16 device drawing in green over opaque depth state.
bool MakeGreenDrawDevice(std::unique_ptr<GfxDeviceGLES>& d, std::unique_ptr<GlslGpuProgramGLES>& green)
{
    // Failure is returned rather than asserted, because a fatal assertion in a helper would leave
    // only the helper. Callers wrap this in ASSERT_TRUE to stop the test itself.
    d = MakeDevice(kGLLevelES3, 16, 16);
    if (d == nullptr)
        return false;
    green.reset(d->CreateGpuProgram(GreenProgramText(), "Test/Green"));
    if (!green->IsSupported())
        return false;
    // The device is given a raw pointer while the caller's unique_ptr keeps ownership, so the
    // program has to stay alive while draws use it.
    d->SetShaders(green.get());
    SetOpaqueDepthState(*d);
    return true;
}

// Positions of vertices 0-3, the left half of the target, and 4-7, the right half.
void WriteHalfQuadVertices(float* v)
{
    // The corners are in clip space, where x and y run from -1 to 1, so x from -1 to 0 is half the
    // width at full height.
    const float left[4][2] = {{-1, -1}, {0, -1}, {0, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        v[i * 3] = left[i][0];
        v[i * 3 + 1] = left[i][1];
        v[i * 3 + 2] = 0;
        // Adding 1 to x moves the quad to the right half. For i = 1, vertex 5 starts at v[15] and
        // becomes (1, -1, 0).
        v[(i + 4) * 3] = left[i][0] + 1.0f;
        v[(i + 4) * 3 + 1] = left[i][1];
        v[(i + 4) * 3 + 2] = 0;
    }
}
}

TEST(GfxDeviceGLESDraw, BaseVertexWithoutTheExtensionDrawsTheVerticesFromTheBaseVertexOn)
{
    std::unique_ptr<GfxDeviceGLES> d;
    std::unique_ptr<GlslGpuProgramGLES> green;
    ASSERT_TRUE(MakeGreenDrawDevice(d, green));
    // 104 vertices: 0-3 the left half of the target, 4-7 the right half, the rest far away.
    std::vector<float> v(104 * 3, 5.0f);
    // This fills the first 24 of 312 floats. The others stay at 5, outside the clip volume, so a
    // draw that reads them lights no pixel.
    WriteHalfQuadVertices(v.data());
    // Two triangles share the edge 0-2 to form a quad. The highest index is 3, so base vertex 4
    // reads vertices 4-7 and base vertex 100 reads 100-103, the last four in the buffer.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    GfxBuffer* vb = d->CreateBuffer({static_cast<uint32_t>(v.size() * 4), kGfxBufferTargetVertex, 0, 0, 12, 0});
    d->InitializeBuffer(vb, v.data(), 0);
    GfxBuffer* ib = d->CreateBuffer({12, kGfxBufferTargetIndex, 0, 0, 2, 0});
    d->InitializeBuffer(ib, indices, 0);
    VertexStreamGLES stream{vb, 12, 0};

    struct Case
    {
        bool extension;
    };
    for (const Case c : {Case{true}, Case{false}})
    {
        // Overriding the capability runs both paths on one driver: with it off, the device has to
        // shift the attribute pointers instead of passing the base vertex to GL.
        d->GetWritableCaps().hasDrawElementsBaseVertex = c.extension;
        // Without a clear in each pass, green left by the first pass could satisfy the check in
        // the second.
        d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        DrawBuffersRange range{};
        range.indexCount = 6;
        range.baseVertex = 4;
        range.instanceCount = 1;
        d->DrawGLES(&stream, 1, PositionLayout(), ib, 2, &range, 1);
        EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(*d, 12, 8)) << "extension " << c.extension << ": the right half (vertices 4-7)";
        EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(*d, 3, 8)) << "extension " << c.extension << ": not vertices 0-3";
    }

    // Three ranges with base vertices 0, 0 and 100: the pointers move for the first and the third.
    d->GetWritableCaps().hasDrawElementsBaseVertex = false;
    // Counting starts after the two passes above, so the totals below belong to the three-range
    // draw alone.
    CallCounterGLES counter(d->GetApi().gl);
    GLArgumentRecorder rec(d->GetApi().gl);
    DrawBuffersRange ranges[3] = {};
    for (DrawBuffersRange& r : ranges)
    {
        r.indexCount = 6;
        r.instanceCount = 1;
    }
    ranges[2].baseVertex = 100;
    d->DrawGLES(&stream, 1, PositionLayout(), ib, 2, ranges, 3);
    // The last pass left the pointer at vertex 4, 48 bytes in, so the first range has to move it
    // back to 0. The second range shares that offset and needs no setup. The assertion also guards
    // the two indexed reads that follow.
    ASSERT_EQ(2u, rec.attribOffsets.size()) << "set up twice";
    EXPECT_EQ(0u, rec.attribOffsets[0]);
    EXPECT_EQ(1200u, rec.attribOffsets[1]) << "100 vertices of 12 bytes";
    // One plain call per range: an instance count of 1 does not need the instanced entry point.
    EXPECT_EQ(3u, counter.Count("glDrawElements"));
    EXPECT_EQ(0u, counter.Count("glDrawElementsInstancedBaseVertex"));

    // The program is declared after the device and so is destroyed before it. Unsetting it here
    // keeps the device from holding a program that is gone.
    d->SetShaders(nullptr);
    d->DeleteBuffer(vb);
    d->DeleteBuffer(ib);
    EXPECT_TRUE(d->CheckErrors("base vertex"));
}

// Draws from the same vertex input set it once; a different buffer or offset, a state reset, an
// attribute array changed behind the device's back, or a buffer deleted and its name reused set
// it again (and the pixels show which vertices were read).
TEST(GfxDeviceGLESDraw, RepeatedVertexInputIsSetOnceAndAnyChangeSetsItAgain)
{
    std::unique_ptr<GfxDeviceGLES> d;
    std::unique_ptr<GlslGpuProgramGLES> green;
    ASSERT_TRUE(MakeGreenDrawDevice(d, green));
    float v[8 * 3];
    WriteHalfQuadVertices(v);
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    // The vertex array is captured by reference, so a buffer gets whatever the array holds when
    // the lambda runs. The swap near the end of the test relies on this.
    auto makeVertices = [&d, &v]() {
        GfxBuffer* b = d->CreateBuffer({sizeof(v), kGfxBufferTargetVertex, 0, 0, 12, 0});
        d->InitializeBuffer(b, v, 0);
        return b;
    };
    GfxBuffer* first = makeVertices();
    GfxBuffer* second = makeVertices();
    GfxBuffer* ib = d->CreateBuffer({12, kGfxBufferTargetIndex, 0, 0, 2, 0});
    d->InitializeBuffer(ib, indices, 0);
    DrawBuffersRange range{};
    range.indexCount = 6;
    range.instanceCount = 1;

    CallCounterGLES counter(d->GetApi().gl);
    // Returns how many attribute setup calls one clear and draw made. The reset comes first, so 0
    // means that the device kept the vertex input it already had.
    auto draw = [&](GfxBuffer* buffer, uint32_t offset) {
        counter.Reset();
        d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        VertexStreamGLES stream{buffer, 12, offset};
        d->DrawGLES(&stream, 1, PositionLayout(), ib, 2, &range, 1);
        return counter.Count("glVertexAttribPointer") + counter.Count("glEnableVertexAttribArray");
    };
    const std::array<uint8_t, 4> lit = {0, 255, 0, 255}, dark = {0, 0, 0, 255};

    // Only a lower bound is checked, since one setup may make both a pointer call and an enable
    // call.
    EXPECT_GE(draw(first, 0), 1u);
    EXPECT_EQ(0u, draw(first, 0)) << "the same input again";
    // Skipping the setup must still draw the same vertices, so the pixel is checked after the
    // repeated draw.
    EXPECT_EQ(lit, Pixel(*d, 3, 8));

    struct Case
    {
        const char* change;
        std::function<void()> apply;
        uint32_t offset;
        bool rightHalf;
    };
    // The order matters, as each case starts from the state the one before it left. Offset 48 is 4
    // vertices of 12 bytes, which selects the right half. The last two cases keep the buffer and
    // offset of the case before, so only the applied change can cause a new setup.
    const Case cases[] = {
        {"another offset", [] {}, 48, true},
        {"another buffer", [] {}, 0, false},
        {"a state reset", [&d, &green] {
             // The program and depth state are set again after the reset, so that the draw that
             // follows has both.
             d->InvalidateState();
             d->SetShaders(green.get());
             SetOpaqueDepthState(*d);
         },
         0, false},
        {"the attribute array disabled outside the device", [&d] { d->GetApi().DisableVertexAttribute(0); }, 0, false},
    };
    GfxBuffer* current = first;
    for (const Case& c : cases)
    {
        c.apply();
        // The case is recognised by its label, so changing that text in the table alone would
        // leave the first buffer in use. Once chosen, the second buffer stays current for the
        // later cases.
        GfxBuffer* buffer = std::strcmp(c.change, "another buffer") == 0 ? second : current;
        current = buffer;
        EXPECT_GE(draw(buffer, c.offset), 1u) << c.change;
        // Both halves are checked, because a draw from the wrong offset would light the opposite
        // half rather than nothing.
        EXPECT_EQ(c.rightHalf ? lit : dark, Pixel(*d, 12, 8)) << c.change;
        EXPECT_EQ(c.rightHalf ? dark : lit, Pixel(*d, 3, 8)) << c.change;
    }

    // A new buffer may get the deleted one's GL name: its input is set again all the same.
    d->DeleteBuffer(second);
    // Twelve floats are four vertices, so the loop exchanges the two quads. Drawing at offset 0
    // now lights the right half, which sets the new contents apart from the old.
    for (int i = 0; i < 12; ++i) // the new buffer's vertices 0-3 are the right half
        std::swap(v[i], v[12 + i]);
    GfxBuffer* reborn = makeVertices();
    EXPECT_GE(draw(reborn, 0), 1u) << "a buffer made after a deletion";
    EXPECT_EQ(lit, Pixel(*d, 12, 8));
    EXPECT_EQ(dark, Pixel(*d, 3, 8));
    d->DeleteBuffer(reborn);
    d->DeleteBuffer(first);
    d->DeleteBuffer(ib);
}

TEST(GfxDeviceGLESDraw, StatisticsCountPrimitivesPerTopologyAndTheRangesOwnInstances)
{
    struct Row
    {
        unsigned topology;
        uint64_t n, primitives;
    };
    // Incomplete primitives are dropped: 7 triangle vertices give 2. A strip of 5 gives 3, and a
    // strip of 1 gives 0 rather than wrapping below zero. Quads count as two triangles each, so 6
    // or 7 vertices give 2 and 8 give 4. The unknown topology 17 counts as 0.
    const Row rows[] = {
        {kPrimitiveTriangles, 6, 2}, {kPrimitiveTriangles, 7, 2}, {kPrimitiveTriangleStrip, 5, 3}, {kPrimitiveTriangleStrip, 1, 0},
        {kPrimitiveQuads, 6, 2},     {kPrimitiveQuads, 7, 2},     {kPrimitiveQuads, 8, 4},        {kPrimitiveLines, 5, 2},
        {kPrimitiveLineStrip, 5, 4}, {kPrimitiveLineStrip, 0, 0}, {kPrimitivePoints, 9, 9},        {17, 9, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.primitives, GetPrimitiveCountGLES(r.topology, r.n)) << "topology " << r.topology << " n " << r.n;

    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    std::unique_ptr<GlslGpuProgramGLES> green(d->CreateGpuProgram(GreenProgramText(), "Test/Green"));
    d->SetShaders(green.get());
    // One oversized triangle covers the whole target, since its corners reach x = 3 and y = 3.
    const float v[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    GfxBuffer* vb = d->CreateBuffer({sizeof(v), kGfxBufferTargetVertex, 0, 0, 12, 0});
    d->InitializeBuffer(vb, v, 0);
    // The offset comes before the stride here, the reverse of VertexStreamGLES in the tests above.
    const VertexStreamSource stream{vb, 0, 12};
    VertexDeclaration* decl = d->GetVertexDeclaration(PositionLayout());
    EXPECT_EQ(decl, d->GetVertexDeclaration(PositionLayout())) << "one declaration per layout";
    DrawBuffersRange ranges[2] = {};
    ranges[0].vertexCount = 3;
    ranges[0].instanceCount = 0;
    ranges[1].vertexCount = 3;
    ranges[1].instanceCount = 3;
    CallCounterGLES counter(d->GetApi().gl);
    // This is a copy, so the draw cannot change it and the differences below stay meaningful.
    const GfxDeviceStats before = d->GetFrameStats();
    d->DrawStereoInstanced(nullptr, 2, &stream, 1, ranges, 2, decl, 3, true);
    const GfxDeviceStats& after = d->GetFrameStats();
    EXPECT_EQ(2u, counter.Count("glDrawArraysInstanced")) << "instance doubling draws 2 for a count of 0 and 6 for 3";
    EXPECT_EQ(before.batches + 1, after.batches) << "one batch for the first range only";
    EXPECT_EQ(before.drawCalls + 2, after.drawCalls);
    // The first range adds 1 triangle and 3 vertices, as its count of 0 is taken as 1. The second
    // adds 3 triangles and 9 vertices. The doubled instances sent to GL are left out of these
    // figures.
    EXPECT_EQ(before.primitives + 1 + 3, after.primitives) << "the ranges' own instance counts (1 when 0)";
    EXPECT_EQ(before.vertices + 3 + 9, after.vertices);
    d->SetShaders(nullptr);
    d->DeleteBuffer(vb);
    EXPECT_TRUE(d->CheckErrors("statistics"));
}

TEST(GfxDeviceGLESBuffers, WriteWindowsMapTheRestOfTheBufferAndUpdateReplacesTheWhole)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 4, 4);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().hasMapBufferRange);
    GfxBuffer* b = d->CreateBuffer({64, kGfxBufferTargetVertex, 1, 0, 16, 0});
    std::vector<uint8_t> zeros(64, 0);
    // Known zeros make it visible if the later write touches bytes before its window.
    d->InitializeBuffer(b, zeros.data(), 0);
    // Read after the initial fill, so that only the window's 48 bytes show up in the difference.
    const uint64_t uploadsBefore = d->GetVertexUploadStats().bytes;
    // The window opens at byte 16 with size 0, which leaves 64 - 16 = 48 writable bytes.
    uint8_t* p = static_cast<uint8_t*>(d->BeginBufferWrite(b, 16, 0));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 48; ++i)
        p[i] = static_cast<uint8_t>(100 + i);
    // The upload statistics grow by the byte count passed here. The contents are read back only
    // after the window is closed.
    d->EndBufferWrite(b, 48);
    EXPECT_EQ(uploadsBefore + 48, d->GetVertexUploadStats().bytes);
    uint8_t back[64];
    ASSERT_TRUE(d->ReadbackBuffer(b, back, 64, 0));
    // Byte 15 is the last one before the window and must keep its zero.
    EXPECT_EQ(0, back[15]);
    EXPECT_EQ(100, back[16]) << "size 0 maps from the offset";
    EXPECT_EQ(147, back[63]) << "to the end: 48 bytes";

    // The device layer's UpdateBuffer replaces the whole contents.
    std::vector<uint8_t> sevens(64, 7);
    d->UpdateBuffer(b, sevens.data(), 0);
    ASSERT_TRUE(d->ReadbackBuffer(b, back, 64, 0));
    // Byte 0 was outside the earlier window and byte 63 inside it, so sevens in both show that old
    // contents survived at neither end.
    EXPECT_EQ(7, back[0]);
    EXPECT_EQ(7, back[63]);

    EXPECT_EQ(nullptr, d->BeginBufferWrite(b, 65, 0)) << "an offset past the end opens nothing";
    d->DeleteBuffer(b);
    EXPECT_TRUE(d->CheckErrors("write windows"));
}

TEST(GfxDeviceGLESDraw, IndirectDrawOfStreamsReadsItsCountsFromTheArgumentBuffer)
{
    // Indirect draws entered OpenGL ES with version 3.1, so this test asks for a higher level than
    // the others.
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 16, 16);
    ASSERT_NE(d, nullptr);
    std::unique_ptr<GlslGpuProgramGLES> green(d->CreateGpuProgram(GreenProgramText(), "Test/Green"));
    ASSERT_TRUE(green->IsSupported());
    d->SetShaders(green.get());
    SetOpaqueDepthState(*d);
    // Two triangles: 0-2 cover the left half, 3-5 the right half.
    const float v[18] = {-1, -1, 0, 0, -1, 0, -1, 1, 0, 0, -1, 0, 1, -1, 0, 1, 1, 0};
    GfxBuffer* vb = d->CreateBuffer({sizeof(v), kGfxBufferTargetVertex, 0, 0, 12, 0});
    d->InitializeBuffer(vb, v, 0);
    // {count 3, instances 1, first vertex 3, base instance 0}: the right triangle only.
    const uint32_t args[4] = {3, 1, 3, 0};
    // The last value, 501, is the id by which the indirect draws below find this buffer. The size
    // is four 32-bit arguments, 16 bytes.
    GfxBuffer* argumentBuffer = d->CreateBuffer({16, kGfxBufferTargetIndirectGLES, 0, 0, 4, 501});
    d->InitializeBuffer(argumentBuffer, args, 0);
    const VertexStreamSource stream{vb, 0, 12};
    VertexDeclaration* decl = d->GetVertexDeclaration(PositionLayout());
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);

    // Created after the clear, so that the expected total of zero is not disturbed by the clear's
    // own calls.
    CallCounterGLES counter(d->GetApi().gl);
    d->DrawBuffersIndirect(nullptr, std::span<const VertexStreamSource>(&stream, 1), decl, kPrimitiveTriangles, 0, 0);
    d->DrawBuffersIndirect(nullptr, std::span<const VertexStreamSource>(&stream, 1), nullptr, kPrimitiveTriangles, 501, 0);
    d->DrawBuffersIndirect(nullptr, std::span<const VertexStreamSource>(&stream, 1), decl, kPrimitiveTriangles, 999, 0);
    EXPECT_EQ(0u, counter.TotalExcludingErrorChecks()) << "argument id 0, no declaration or an unknown id: no GL call";
    d->DrawBuffersIndirect(nullptr, std::span<const VertexStreamSource>(&stream, 1), decl, kPrimitiveTriangles, 501, 0);
    EXPECT_EQ(1u, counter.Count("glDrawArraysIndirect"));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(*d, 12, 4)) << "the right triangle was drawn";
    // This pixel lies inside the left triangle, so it would be green if the first vertex in the
    // arguments were ignored.
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(*d, 2, 4)) << "the left one was not";
    d->SetShaders(nullptr);
    d->DeleteBuffer(vb);
    d->DeleteBuffer(argumentBuffer);
    EXPECT_TRUE(d->CheckErrors("indirect streams"));
}

TEST(GfxDeviceGLESDynamicVBO, ChunksAreWrittenIntoDeviceBuffersDrawnAndTheBuffersReusedNextFrame)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    // The buffer mode and buffer list checked below are read through the concrete class, so the
    // test stops if the device supplies another kind.
    GenericDynamicVBO* vbo = dynamic_cast<GenericDynamicVBO*>(d->GetDynamicVBO());
    ASSERT_NE(vbo, nullptr);
    EXPECT_EQ(1, vbo->GetBufferMode());
    std::unique_ptr<GlslGpuProgramGLES> green(d->CreateGpuProgram(GreenProgramText(), "Test/Green"));
    d->SetShaders(green.get());
    SetOpaqueDepthState(*d);
    d->SetDepthState(d->CreateDepthState(GfxDepthState{0, 8}));
    VertexDeclaration* decl = d->GetVertexDeclaration(PositionLayout());
    const std::array<uint8_t, 4> greenPixel{0, 255, 0, 255}, black{0, 0, 0, 255};

    // An indexed triangle over the left half (x from -1 to 0), reserved for more than is written.
    DynamicVBOChunkHandle chunk;
    // Room is reserved for 8 vertices and 6 indices, but 3 of each are written. ReleaseChunk
    // receives the real counts, and the draw comes after it.
    ASSERT_TRUE(vbo->GetChunk(12, 8, 2, 6, kPrimitiveTriangles, &chunk));
    ASSERT_NE(chunk.vertices, nullptr);
    ASSERT_NE(chunk.indices, nullptr);
    const float leftHalf[9] = {-1, -1, 0, 0, -1, 0, -1, 3, 0};
    std::memcpy(chunk.vertices, leftHalf, sizeof(leftHalf));
    const uint16_t indices[3] = {0, 1, 2};
    std::memcpy(chunk.indices, indices, sizeof(indices));
    vbo->ReleaseChunk(chunk, 3, 3);
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    vbo->DrawChunk(chunk, decl, nullptr, 0);
    EXPECT_EQ(greenPixel, Pixel(*d, 1, 1));
    EXPECT_EQ(black, Pixel(*d, 6, 6));

    // A quad (two corners of the right half) in a second chunk: expanded to two triangles, in a
    // buffer of its own (mode 1).
    DynamicVBOChunkHandle quad;
    // No indices are requested for the quad, so the index data it is drawn with has to come from
    // the device side.
    ASSERT_TRUE(vbo->GetChunk(12, 4, 2, 0, kPrimitiveQuads, &quad));
    const float rightHalf[12] = {0, -1, 0, 1, -1, 0, 1, 1, 0, 0, 1, 0};
    std::memcpy(quad.vertices, rightHalf, sizeof(rightHalf));
    vbo->ReleaseChunk(quad, 4, 0);
    const DynamicVBOChunkState* state = vbo->GetChunkState(quad, false);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->indexed);
    EXPECT_EQ(6u, state->indexCount) << "one quad, six indices";
    EXPECT_EQ(static_cast<int32_t>(kPrimitiveTriangles), state->renderMode);
    vbo->DrawChunk(quad, decl, nullptr, 0);
    // The two pixels lie on opposite sides of either diagonal of the quad, so both are green only
    // if both triangles were drawn.
    EXPECT_EQ(greenPixel, Pixel(*d, 6, 6));
    EXPECT_EQ(greenPixel, Pixel(*d, 6, 1));
    EXPECT_EQ(2u, vbo->GetVertexBuffers().size());
    EXPECT_NE(vbo->GetVertexBuffers()[0], vbo->GetVertexBuffers()[1]);

    // The next frame: the chunk table starts again and the buffers are taken from the first on.
    vbo->NewFrame(static_cast<int>(DynamicVBO::AdvanceMainThreadFrame()));
    // A handle kept from the previous frame resolves to null and not to a chunk of the new frame.
    EXPECT_EQ(nullptr, vbo->GetChunkState(chunk, false)) << "chunks live for one frame";
    DynamicVBOChunkHandle again;
    ASSERT_TRUE(vbo->GetChunk(12, 3, 0, 0, kPrimitiveTriangles, &again));
    std::memcpy(again.vertices, leftHalf, sizeof(leftHalf));
    vbo->ReleaseChunk(again, 3, 0);
    EXPECT_EQ(2u, vbo->GetVertexBuffers().size()) << "the next frame reuses the buffers";
    EXPECT_NE(nullptr, vbo->GetVertexBuffers()[0]);
    // The new chunk needs 3 vertices of 12 bytes, 36 in total, while the first chunk of the last
    // frame had reserved 8. The slot is reused, but its size follows the current chunk.
    EXPECT_EQ(9u * 4u, vbo->GetVertexBuffers()[0]->desc.size) << "mode 1 sizes a buffer to its chunk";
    // The quad from the previous frame left the right half green, so the black check below depends
    // on this clear.
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    vbo->DrawChunk(again, decl, nullptr, 0);
    EXPECT_EQ(greenPixel, Pixel(*d, 1, 1));
    EXPECT_EQ(black, Pixel(*d, 6, 1));
    d->SetShaders(nullptr);
    EXPECT_TRUE(d->CheckErrors("dynamic VBO"));
}
