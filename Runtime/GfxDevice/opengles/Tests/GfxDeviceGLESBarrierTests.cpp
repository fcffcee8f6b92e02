// Memory barriers after shader writes on the OpenGL ES device: which bits reach glMemoryBarrier,
// when, and how often (level 4: compute).

#include "Runtime/GfxDevice/opengles/Tests/GLESArgumentRecorder.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

using namespace glestest;

namespace
{
// Writes a quad's four positions (x, y, z) and its six 16-bit indices into two storage buffers.
const char* kWriteQuadCompute =
    "#version 310 es\n"
    "layout(local_size_x = 1) in;\n"
    "layout(std430, binding = 0) buffer Positions { float p[]; };\n"
    "layout(std430, binding = 1) buffer Indices { uint idx[]; };\n"
    "void main()\n"
    "{\n"
    "    const vec2 c[4] = vec2[4](vec2(-0.5, -0.5), vec2(0.5, -0.5), vec2(0.5, 0.5), vec2(-0.5, 0.5));\n"
    "    for (int i = 0; i < 4; ++i) { p[i * 3] = c[i].x; p[i * 3 + 1] = c[i].y; p[i * 3 + 2] = 0.0; }\n"
    "    idx[0] = 0u | (1u << 16); idx[1] = 2u | (0u << 16); idx[2] = 2u | (3u << 16);\n"
    "}\n";

// Owns two buffers and a compute program but borrows the device by reference, so it must be
// destroyed while the device is alive; the tests declare it after the device for that reason.
// Dispatch has to come before Draw, because the buffers are created without data and the shader is
// what fills them.
struct ComputeWrittenQuad
{
    GfxDeviceGLES& d;
    GfxBuffer* vertices;
    GfxBuffer* indices;
    ComputeProgramHandle cs;
    explicit ComputeWrittenQuad(GfxDeviceGLES& device) : d(device)
    {
        // Four vertices of three floats take 4 x 12 = 48 bytes, and six 16-bit indices take 12.
        // The shader writes those indices as three 32-bit words with the lower index in the low
        // half, so the words unpack to 0, 1, 2, 0, 2, 3: two triangles sharing the diagonal.
        vertices = d.CreateBuffer({48, kGfxBufferTargetVertex, 1, 0, 12, 0});
        indices = d.CreateBuffer({12, kGfxBufferTargetIndex, 1, 0, 2, 0});
        cs = d.CreateComputeProgram(kWriteQuadCompute, "Test/WriteQuad");
    }
    ~ComputeWrittenQuad()
    {
        // Both slots are emptied before the buffers are deleted, so no slot still refers to a
        // deleted buffer. This also runs when an ASSERT leaves a test early.
        d.SetGlobalBuffer(0, nullptr);
        d.SetGlobalBuffer(1, nullptr);
        d.DestroyComputeProgram(cs);
        d.DeleteBuffer(vertices);
        d.DeleteBuffer(indices);
    }
    void Dispatch()
    {
        d.SetGlobalBuffer(0, vertices);
        d.SetGlobalBuffer(1, indices);
        d.DispatchComputeProgram(cs, 1, 1, 1);
        // With the slots emptied again, a following Draw uses the buffers purely as vertex and
        // index data. If they stayed bound, the draw would also count as a storage read and the
        // barrier bits the tests look at would change.
        d.SetGlobalBuffer(0, nullptr);
        d.SetGlobalBuffer(1, nullptr);
    }
    void Draw()
    {
        VertexStreamGLES stream{vertices, 12, 0};
        VertexChannelsInfo layout{};
        layout.channels[0] = {0, 0, 0, 3};
        // Value initialisation leaves the remaining fields at zero, so the draw starts at the
        // first index and first vertex.
        DrawBuffersRange range{};
        range.indexCount = 6;
        range.instanceCount = 1;
        d.DrawGLES(&stream, 1, layout, indices, 2, &range, 1);
    }
};

}

TEST(GfxDeviceGLESBarriers, VerticesAndIndicesAComputePassWroteWaitForTheirBarriersOnce)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 16, 16);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().hasCompute);
    ComputeWrittenQuad quad(*d);
    ASSERT_NE(quad.cs, nullptr);
    std::unique_ptr<GlslGpuProgramGLES> solid(d->CreateGpuProgram(GreenProgramText(), "Test/Solid"));
    ASSERT_TRUE(solid->IsSupported());
    d->SetShaders(solid.get());
    SetOpaqueDepthState(*d);
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);

    // The recorder is created after the setup and the clear, so its list starts empty and the
    // counts below cover just the dispatches and draws that follow.
    GLArgumentRecorder rec(d->GetApi().gl);
    quad.Dispatch();
    EXPECT_TRUE(rec.barriers.empty()) << "nothing written before the dispatch needed a barrier";
    quad.Draw();
    ASSERT_EQ(1u, rec.barriers.size()) << "one batch before the draw";
    // The mask 0x3 keeps the vertex attribute bit (0x1) and the element array bit (0x2). Other
    // bits may travel in the same call without failing this line; the next check limits which
    // ones.
    EXPECT_EQ(GLbitfield(GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT | GL_ELEMENT_ARRAY_BARRIER_BIT), rec.barriers[0] & 0x3)
        << "vertex and index reads of shader-written buffers wait for them";
    EXPECT_EQ(0u, rec.barriers[0] & ~GLbitfield(kBarrierMaskDefaultGLES)) << "only default-mask bits before an ordinary draw";
    quad.Draw();
    EXPECT_EQ(1u, rec.barriers.size()) << "a second draw of the same data needs no barrier";

    // The compute-written quad is what was drawn: centre covered, corner not.
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(*d, 8, 8));
    // The quad spans -0.5 to 0.5 in clip space, which on a 16 x 16 target is pixels 4 to 11 in
    // both directions. Pixel (8, 8) is therefore green, while (1, 1) keeps the black of the clear.
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), Pixel(*d, 1, 1));

    // A new write: the dispatch waits for the storage writes of the first one (write after
    // write), and the next draw waits again for its vertex and index reads.
    quad.Dispatch();
    // The count goes from 1 to 2 during the dispatch itself, before any draw, so this entry
    // belongs to the dispatch and the third one to the draw after it.
    ASSERT_EQ(2u, rec.barriers.size());
    EXPECT_EQ(GLbitfield(GL_SHADER_STORAGE_BARRIER_BIT), rec.barriers[1] & GL_SHADER_STORAGE_BARRIER_BIT);
    quad.Draw();
    ASSERT_EQ(3u, rec.barriers.size());
    EXPECT_EQ(GLbitfield(GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT | GL_ELEMENT_ARRAY_BARRIER_BIT), rec.barriers[2] & 0x3);
    // The program is unbound while it still exists: solid is declared last among the owners and so
    // is the first of them to be destroyed at the end of the test.
    d->SetShaders(nullptr);
    EXPECT_TRUE(d->CheckErrors("barriers"));
}

// Follows one image from a dispatch that writes it to two blits that sample it. The first blit has
// to bring the texture fetch barrier; the second finds nothing newly written.
TEST(GfxDeviceGLESBarriers, AnImageWrittenByADispatchIsSampledAfterOneTextureFetchBarrier)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    const char* kFill =
        "#version 310 es\n"
        "layout(local_size_x = 4, local_size_y = 4) in;\n"
        "layout(rgba8, binding = 0) writeonly uniform highp image2D _Result;\n"
        "void main() { imageStore(_Result, ivec2(gl_GlobalInvocationID.xy), vec4(float(gl_GlobalInvocationID.x) / 3.0, 0.0, 1.0, 1.0)); }\n";
    ComputeProgramHandle cs = d->CreateComputeProgram(kFill, "Test/Fill");
    ASSERT_NE(cs, nullptr);
    const TextureID image = CreateTextureID();
    // No pixel data is passed, so the colours read later can come only from the dispatch. One
    // group of 4 x 4 invocations writes each texel of the 4 x 4 image once.
    ASSERT_TRUE(d->UploadTextureGLES(image, nullptr, 0, 4, 4, kGraphicsFormatRGBA8, 1));
    d->SetTextureSampling(image, false, false);
    d->SetRandomWriteTargetTexture(0, image);
    EXPECT_TRUE(d->HasRandomWriteTargets());

    GLArgumentRecorder rec(d->GetApi().gl);
    d->DispatchComputeProgram(cs, 1, 1, 1);
    // The image leaves its write slot before it is sampled, so the blit sees it as a plain
    // texture.
    d->ClearRandomWriteTargets();
    EXPECT_FALSE(d->HasRandomWriteTargets());
    d->PresentTexture(image, false);
    ASSERT_EQ(1u, rec.barriers.size());
    EXPECT_EQ(GLbitfield(GL_TEXTURE_FETCH_BARRIER_BIT), rec.barriers[0] & GL_TEXTURE_FETCH_BARRIER_BIT);
    d->PresentTexture(image, false);
    EXPECT_EQ(1u, rec.barriers.size()) << "sampling it again needs none";
    // Reading the back buffer (the blit's output, not the image) needs no framebuffer barrier
    // beyond the one the image write already asks for at most once.
    const std::array<uint8_t, 4> px = Pixel(*d, 3, 0);
    // Column 3 gets red 3.0 / 3.0 = 1.0, stored as 255, with green 0 and blue 255. An image that
    // was not written, or was read from another column, would give a different red.
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 255, 255}), px);
    EXPECT_LE(rec.barriers.size(), 2u);

    d->DeleteTexture(image);
    FreeTextureID(image);
    d->DestroyComputeProgram(cs);
    EXPECT_TRUE(d->CheckErrors("image barrier"));
}

// Shows that a barrier bit outside a draw's mask is held back rather than lost. One buffer is
// written by a dispatch, read as storage by an ordinary draw and then used as the argument source
// of an indirect draw.
TEST(GfxDeviceGLESBarriers, ACommandBitPendingDuringAnOrdinaryDrawWaitsForAnIndirectOne)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 8, 8);
    ASSERT_NE(d, nullptr);
    // Arguments {3 vertices, 1 instance, first 0, base instance 0} written by a dispatch.
    const char* kArgs =
        "#version 310 es\n"
        "layout(local_size_x = 1) in;\n"
        "layout(std430, binding = 0) buffer Args { uint a[4]; };\n"
        "void main() { a[0] = 3u; a[1] = 1u; a[2] = 0u; a[3] = 0u; }\n";
    ComputeProgramHandle cs = d->CreateComputeProgram(kArgs, "Test/Args");
    ASSERT_NE(cs, nullptr);
    // The last value, 91, is the id by which the write slot and the indirect draw refer to this
    // buffer; the global slot takes the pointer instead. Its 16 bytes hold the four 32-bit
    // arguments.
    GfxBuffer* args = d->CreateBuffer({16, kGfxBufferTargetIndirectGLES, 1, 0, 4, 91});
    std::unique_ptr<GlslGpuProgramGLES> solid(d->CreateGpuProgram(
        "#version 300 es\n#ifdef VERTEX\nvoid main() {\n"
        "    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));\n"
        "    gl_Position = vec4(p, 0.0, 1.0);\n}\n#endif\n"
        "#ifdef FRAGMENT\nout mediump vec4 c;\nvoid main() { c = vec4(1.0, 0.0, 0.0, 1.0); }\n#endif\n",
        "Test/Procedural"));
    ASSERT_TRUE(solid->IsSupported());
    SetOpaqueDepthState(*d);
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);

    GLArgumentRecorder rec(d->GetApi().gl);
    d->SetRandomWriteTargetBuffer(0, 91);
    d->DispatchComputeProgram(cs, 1, 1, 1);
    d->ClearRandomWriteTargets();
    d->SetShaders(solid.get());
    // The buffer is bound for reading by an ordinary draw: its storage and command bits are
    // needed; the ordinary draw's mask lets the storage bit through but keeps the command bit.
    d->SetGlobalBuffer(0, args);
    d->DrawProcedural(kPrimitiveTriangles, 3, 1);
    // Emptying the slot leaves the indirect draw with a single use for the buffer, its arguments,
    // so the second barrier is about the command read.
    d->SetGlobalBuffer(0, nullptr);
    ASSERT_EQ(1u, rec.barriers.size());
    EXPECT_EQ(0u, rec.barriers[0] & GL_COMMAND_BARRIER_BIT) << "the command bit is not in the default mask";
    EXPECT_NE(0u, d->GetPendingBarrierBits() & GL_COMMAND_BARRIER_BIT) << "and stays pending";
    d->DrawProceduralIndirect(kPrimitiveTriangles, 91, 0);
    ASSERT_EQ(2u, rec.barriers.size());
    EXPECT_EQ(GLbitfield(GL_COMMAND_BARRIER_BIT), rec.barriers[1] & GL_COMMAND_BARRIER_BIT) << "the indirect draw issues it";
    EXPECT_EQ(0u, d->GetPendingBarrierBits() & GL_COMMAND_BARRIER_BIT);
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), Pixel(*d, 4, 4)) << "the arguments the dispatch wrote drew the triangle";

    d->SetShaders(nullptr);
    d->DeleteBuffer(args);
    d->DestroyComputeProgram(cs);
    EXPECT_TRUE(d->CheckErrors("command barrier"));
}

// A readback has no later draw to wait for, so its barrier must come inside the ReadbackBuffer
// call. The exact comparison of the mask also shows that no other pending bits are sent along with
// it.
TEST(GfxDeviceGLESBarriers, ReadingABufferBackIssuesTheBufferUpdateBarrierAtOnceAndOnlyOnce)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 4, 4);
    ASSERT_NE(d, nullptr);
    ComputeWrittenQuad quad(*d);
    ASSERT_NE(quad.cs, nullptr);
    GLArgumentRecorder rec(d->GetApi().gl);
    quad.Dispatch();
    float p[12] = {};
    ASSERT_TRUE(d->ReadbackBuffer(quad.vertices, p, sizeof(p), 0));
    ASSERT_EQ(1u, rec.barriers.size());
    EXPECT_EQ(GLbitfield(GL_BUFFER_UPDATE_BARRIER_BIT), rec.barriers[0]);
    EXPECT_EQ(-0.5f, p[0]);
    // Element 7 is 2 x 3 + 1, the y of the third corner (0.5, 0.5). Checking it as well as element
    // 0 shows that the copy reaches past the first vertex.
    EXPECT_EQ(0.5f, p[7]);
    ASSERT_TRUE(d->ReadbackBuffer(quad.vertices, p, sizeof(p), 0));
    EXPECT_EQ(1u, rec.barriers.size()) << "nothing was written since";
    // Nothing stays pending that no mask could ever issue after a readback.
    EXPECT_EQ(0u, d->GetPendingBarrierBits() & GL_BUFFER_UPDATE_BARRIER_BIT);
    EXPECT_TRUE(d->CheckErrors("readback barrier"));
}

TEST(GfxDeviceGLESBarriers, DrawsThatOnlyReadAStorageBufferDoNotAskForABarrierEachTime)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 8, 8);
    ASSERT_NE(d, nullptr);
    ComputeWrittenQuad quad(*d);
    ASSERT_NE(quad.cs, nullptr);
    std::unique_ptr<GlslGpuProgramGLES> solid(d->CreateGpuProgram(GreenProgramText(), "Test/Solid"));
    d->SetShaders(solid.get());
    SetOpaqueDepthState(*d);
    // This dispatch runs before the recorder exists, so whatever it issues is not counted below.
    quad.Dispatch();
    GLArgumentRecorder rec(d->GetApi().gl);
    // The written buffer is bound for reading by three draws: one storage barrier, then none.
    d->SetGlobalBuffer(2, quad.vertices);
    for (int i = 0; i < 3; ++i)
        quad.Draw();
    // The quad's destructor empties slots 0 and 1 but not slot 2, so the slot has to be released
    // here, before the vertex buffer is deleted.
    d->SetGlobalBuffer(2, nullptr);
    ASSERT_EQ(1u, rec.barriers.size());
    EXPECT_EQ(GLbitfield(GL_SHADER_STORAGE_BARRIER_BIT), rec.barriers[0] & GL_SHADER_STORAGE_BARRIER_BIT);
    d->SetShaders(nullptr);
    EXPECT_TRUE(d->CheckErrors("read-only storage"));
}
