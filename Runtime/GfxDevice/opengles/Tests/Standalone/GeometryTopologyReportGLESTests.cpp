// The report of a draw topology the geometry stage does not take: once per message, in a process
// of its own (the report-once memory is process-wide).

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Logging/LogOnce.h"
#include "Runtime/Testing/LogCapture.h"

using namespace glestest;

// Draws with a geometry program that takes points, first with points and then with triangles and
// lines, and checks both the log and the GL calls. The matching draw must log nothing and colour a
// pixel. The two mismatched draws must still reach GL, yet share one error entry. The log-once
// memory is cleared before the capture starts, and the GL errors raised on purpose are drained
// before the closing error check.
TEST(GfxDeviceGLESDraw, ATopologyTheGeometryStageDoesNotTakeIsReportedOnceAndStillDrawn)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 8, 8);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->GetCaps().hasGeometryShader);
    // The geometry stage takes points and emits a 2 x 2 pixel square around each.
    const char* text =
        "#version 320 es\n"
        "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = vec4(in_POSITION0.xyz, 1.0); }\n#endif\n"
        "#ifdef GEOMETRY\nlayout(points) in;\nlayout(triangle_strip, max_vertices = 4) out;\n"
        "void main() {\n"
        "    vec4 p = gl_in[0].gl_Position;\n"
        "    gl_Position = p + vec4(-0.25, -0.25, 0.0, 0.0); EmitVertex();\n"
        "    gl_Position = p + vec4(0.25, -0.25, 0.0, 0.0); EmitVertex();\n"
        "    gl_Position = p + vec4(-0.25, 0.25, 0.0, 0.0); EmitVertex();\n"
        "    gl_Position = p + vec4(0.25, 0.25, 0.0, 0.0); EmitVertex();\n"
        "    EndPrimitive();\n}\n#endif\n"
        "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(0.0, 1.0, 0.0, 1.0); }\n#endif\n";
    std::unique_ptr<GlslGpuProgramGLES> p(d->CreateGpuProgram(text, "Test/PointSquares"));
    ASSERT_TRUE(p->IsSupported());
    ASSERT_EQ(static_cast<int>(kPrimitivePoints), p->geometryInputTopology);
    d->SetShaders(p.get());
    SetOpaqueDepthState(*d);
    GfxDepthState always{0, 8};
    d->SetDepthState(d->CreateDepthState(always));
    // Three vertices at the origin, 12 bytes apart, so one array serves the draws of one, two and
    // three vertices.
    const float v[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    GfxBuffer* vb = d->CreateBuffer({sizeof(v), kGfxBufferTargetVertex, 0, 0, 12, 0});
    d->InitializeBuffer(vb, v, 0);
    const VertexStreamSource stream{vb, 0, 12};
    VertexChannelsInfo layout{};
    layout.channels[0] = {0, 0, 0, 3};
    VertexDeclaration* decl = d->GetVertexDeclaration(layout);
    auto draw = [&](unsigned topology, uint32_t count) {
        DrawBuffersRange range{};
        range.topology = topology;
        range.vertexCount = count;
        range.instanceCount = 1;
        d->DrawBuffers(nullptr, 0, std::span<const VertexStreamSource>(&stream, 1), std::span<const DrawBuffersRange>(&range, 1), decl);
    };
    const std::string message = "The given primitive topology does not match with the topology expected by the geometry shader";
    // An entry left from earlier would suppress the report, so the memory is emptied before the
    // first draw.
    ClearLogOnceMemory();
    LogCapture log;
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    draw(kPrimitivePoints, 1);
    EXPECT_EQ(0u, log.Count()) << "points match";
    // In an 8 x 8 target the square reaches 0.25 * 8 / 2 = 1 pixel each side of the centre, so it
    // covers pixels 3 and 4 on both axes.
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(*d, 4, 4));
    // Created after the points draw, so the total of 2 expected below stands for the mismatched
    // draws alone.
    CallCounterGLES counter(d->GetApi().gl);
    d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    draw(kPrimitiveTriangles, 3);
    draw(kPrimitiveLines, 2);
    EXPECT_EQ(2u, counter.Count("glDrawArrays") + counter.Count("glDrawArraysInstanced")) << "mismatched draws are still issued";
    ASSERT_EQ(1u, log.Count());
    EXPECT_TRUE(log.Contains(kLogTypeError, message)) << "reported once for both draws";
    // GL itself refuses a primitive its geometry stage does not take.
    bool refused = false;
    // Reads until GL_NO_ERROR because each call returns and clears one error flag; an error left
    // here would still be pending at CheckErrors.
    for (GLenum e = d->GetApi().gl.glGetError(); e != GL_NO_ERROR; e = d->GetApi().gl.glGetError())
        refused = refused || e == GL_INVALID_OPERATION;
    EXPECT_TRUE(refused);
    // Unbinds the program while p still owns it; p is declared after d and so is destroyed first.
    d->SetShaders(nullptr);
    d->DeleteBuffer(vb);
    ClearLogOnceMemory();
    EXPECT_TRUE(d->CheckErrors("geometry topology"));
}
