// Vertex attribute setup: every vertex format reaches the shader as its own GL type (checked by
// pixels against values decoded here), locations count the channels a program reads, and a base
// vertex without base-vertex draws moves the attribute offsets.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/VertexAttributesGLES.h"
#include "Runtime/Testing/LogCapture.h"

#include <cmath>
#include <cstring>

using namespace glestest;

namespace vertexattribtest
{
// The attribute of channel 4 (first texture coordinate) shown as a colour: float formats map
// [-1, 1] to [0, 1]; integer formats show (value + 512) / 1024.
std::string FormatProgram(const char* attributeType, const char* toColor)
{
    // The attribute's declared type must match how the data is fed, hence vec4, uvec4 or ivec4
    // from the caller, with toColor turning it into a vec4. The flat qualifier hands the value on
    // without interpolation, which keeps the result exact.
    return std::string("#version 300 es\n"
                       "#ifdef VERTEX\n"
                       "in highp vec4 in_POSITION0;\n"
                       "in highp ") +
           attributeType +
           " in_TEXCOORD0;\n"
           "flat out highp vec4 color;\n"
           "void main() { gl_Position = in_POSITION0; color = " +
           toColor +
           "; }\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "flat in highp vec4 color;\n"
           "layout(location = 0) out highp vec4 SV_Target0;\n"
           "void main() { SV_Target0 = color; }\n"
           "#endif\n";
}

uint16_t FloatToHalfExact(float f)
{
    // Only values a half holds exactly are used: sign, exponent and the top mantissa bits.
    uint32_t bits;
    // The sign moves from bit 31 to bit 15, and the exponent changes its bias from 127 to 15.
    // Example: -0.5 has the float exponent field 126, which becomes 14, so the result is 0x8000 |
    // 14 << 10 = 0xB800.
    std::memcpy(&bits, &f, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    // Zero has an exponent field of 0, which the rebias below would turn into -112 and so into
    // garbage bits. It returns early with only its sign.
    if ((bits & 0x7FFFFFFFu) == 0)
        return static_cast<uint16_t>(sign);
    const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
    // The low 13 mantissa bits are dropped without rounding, and the exponent is not range
    // checked. The input must therefore be a normal half value, with a rebiased exponent from 1 to
    // 30.
    return static_cast<uint16_t>(sign | (static_cast<uint32_t>(exponent) << 10) | ((bits >> 13) & 0x3FF));
}

// One row of the format table: the raw bytes that go into the vertex buffer and the values the
// shader must see. The integer flag selects both the program and the expected colour formula;
// isSigned matters only when integer is set.
struct FormatCase
{
    const char* what;
    int format;
    int dimension;
    std::vector<uint8_t> bytes;   // one vertex's attribute bytes
    std::array<float, 4> values;  // what the shader must read (missing components: 0, 0, 0, 1)
    bool integer;
    bool isSigned;
};

template <typename T>
std::vector<uint8_t> Bytes(std::initializer_list<T> values)
{
    // T fixes the width of each element, so callers name it explicitly. The bytes are in the
    // machine's own order, which is how GL reads vertex data.
    std::vector<uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

// A full-viewport quad whose every vertex carries the same attribute bytes after its position.
void DrawFormatQuad(GfxDeviceGLES& d, GlslGpuProgramGLES* program, const FormatCase& c)
{
    // Attribute bytes are rounded up to a multiple of 4 so that each vertex starts aligned. Three
    // 16-bit components take 6 bytes, which become 8, and the stride is 12 + 8 = 20.
    const uint32_t attributeBytes = static_cast<uint32_t>((c.bytes.size() + 3) & ~size_t(3));
    const uint32_t stride = 12 + attributeBytes;
    const float corners[6][2] = {{-1, -1}, {-1, 1}, {1, 1}, {-1, -1}, {1, 1}, {1, -1}};
    // Zero filling gives the padding bytes a known value, so an attribute read too far yields the
    // same result on each run.
    std::vector<uint8_t> vertices(6 * stride, 0);
    for (int i = 0; i < 6; ++i)
    {
        const float p[3] = {corners[i][0], corners[i][1], 0.0f};
        std::memcpy(&vertices[i * stride], p, 12);
        std::memcpy(&vertices[i * stride + 12], c.bytes.data(), c.bytes.size());
    }
    GfxBuffer* buffer = d.CreateBuffer(GfxBufferDesc{static_cast<uint32_t>(vertices.size()), kGfxBufferTargetVertex, 0, 0, stride, 0});
    d.InitializeBuffer(buffer, vertices.data(), 0);
    d.SetShaders(program);
    VertexStreamGLES stream{buffer, stride, 0};
    VertexChannelsInfo layout{};
    layout.channels[0] = {0, 0, 0, 3};
    // The attribute follows the 12 bytes of position in the same stream, so this offset must agree
    // with the copy in the loop above. Components beyond the dimension are filled in by GL as 0,
    // 0, 1.
    layout.channels[4] = {0, 12, static_cast<uint8_t>(c.format), static_cast<uint8_t>(c.dimension)};
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 6;
    range.instanceCount = 1;
    // No index buffer is passed, so the range gives a vertex count and leaves its index count at
    // zero.
    d.DrawGLES(&stream, 1, layout, nullptr, 2, &range, 1);
    // The caller owns the program and uses it for several cases, so it is only unbound here, while
    // the buffer made for this draw is deleted.
    d.SetShaders(nullptr);
    d.DeleteBuffer(buffer);
}
}

using namespace vertexattribtest;

TEST(VertexAttributesGLES, EveryVertexFormatReachesTheShaderAsItsOwnType)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GfxRasterState raster{};
    raster.cullMode = 0;
    d->SetRasterState(d->CreateRasterState(raster));
    d->SetDepthState(d->CreateDepthState(GfxDepthState{0, 8}));
    std::unique_ptr<GlslGpuProgramGLES> floats(d->CreateGpuProgram(FormatProgram("vec4", "in_TEXCOORD0 * 0.5 + 0.5"), "Test/FloatAttr"));
    // The offset of 512 keeps negative integers visible in a colour target: -500 gives 12 / 1024,
    // about 3 of 255, and 500 gives 1012 / 1024, about 252. Table values must stay within -512 to
    // 512 or the colour clamps.
    std::unique_ptr<GlslGpuProgramGLES> uints(
        d->CreateGpuProgram(FormatProgram("uvec4", "(vec4(in_TEXCOORD0) + 512.0) / 1024.0"), "Test/UIntAttr"));
    std::unique_ptr<GlslGpuProgramGLES> ints(
        d->CreateGpuProgram(FormatProgram("ivec4", "(vec4(in_TEXCOORD0) + 512.0) / 1024.0"), "Test/IntAttr"));
    ASSERT_TRUE(floats->IsSupported() && uints->IsSupported() && ints->IsSupported());

    // The expected values follow GL's normalization: unsigned formats divide by 255 or 65535,
    // signed ones by 127 or 32767. In the colour row the fourth byte is 0 while alpha 1 is
    // expected, so reading that byte by mistake would show.
    const FormatCase cases[] = {
        {"float, 2 components", kVertexFormatFloat, 2, Bytes<float>({0.25f, -0.5f}), {0.25f, -0.5f, 0, 1}, false, false},
        {"half, 4 components", kVertexFormatFloat16, 4,
         Bytes<uint16_t>({FloatToHalfExact(0.25f), FloatToHalfExact(-0.5f), FloatToHalfExact(1.0f), FloatToHalfExact(0.0f)}),
         {0.25f, -0.5f, 1.0f, 0.0f}, false, false},
        {"colour, 3 components (the fourth byte is not read)", kVertexFormatColor, 3, Bytes<uint8_t>({255, 128, 0, 0}),
         {1.0f, 128 / 255.0f, 0.0f, 1.0f}, false, false},
        {"unorm8", kVertexFormatUNorm8, 4, Bytes<uint8_t>({64, 255, 0, 191}), {64 / 255.0f, 1.0f, 0.0f, 191 / 255.0f}, false, false},
        {"snorm8", kVertexFormatSNorm8, 4, Bytes<int8_t>({64, -127, 127, 0}), {64 / 127.0f, -1.0f, 1.0f, 0.0f}, false, false},
        {"unorm16, 2 components", kVertexFormatUNorm16, 2, Bytes<uint16_t>({65535, 16384}), {1.0f, 16384 / 65535.0f, 0, 1}, false, false},
        {"snorm16, 3 components", kVertexFormatSNorm16, 3, Bytes<int16_t>({32767, -16384, 0}), {1.0f, -16384 / 32767.0f, 0.0f, 1.0f},
         false, false},
        {"uint8", kVertexFormatUInt8, 4, Bytes<uint8_t>({1, 2, 200, 255}), {1, 2, 200, 255}, true, false},
        {"sint8", kVertexFormatSInt8, 2, Bytes<int8_t>({-100, 100}), {-100, 100, 0, 1}, true, true},
        {"uint16", kVertexFormatUInt16, 2, Bytes<uint16_t>({300, 7}), {300, 7, 0, 1}, true, false},
        {"sint16", kVertexFormatSInt16, 2, Bytes<int16_t>({-3, 300}), {-3, 300, 0, 1}, true, true},
        {"uint32", kVertexFormatUInt32, 1, Bytes<uint32_t>({500}), {500, 0, 0, 1}, true, false},
        {"sint32", kVertexFormatSInt32, 1, Bytes<int32_t>({-500}), {-500, 0, 0, 1}, true, true},
    };
    for (const FormatCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Clearing before each case keeps a quad that failed to draw from passing on the pixels of
        // the case before.
        d->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        // The shader's input type has to agree with the integer or float way the attribute is
        // specified, since GL leaves a mismatch undefined.
        GlslGpuProgramGLES* program = !c.integer ? floats.get() : (c.isSigned ? ints.get() : uints.get());
        DrawFormatQuad(*d, program, c);
        const std::array<uint8_t, 4> px = Pixel(*d, 4, 4);
        for (int ch = 0; ch < 4; ++ch)
        {
            const double shown = c.integer ? (c.values[ch] + 512.0) / 1024.0 : c.values[ch] * 0.5 + 0.5;
            // A tolerance of one step allows for the rounding in the 8-bit target. For example
            // 0.25 shows as 0.625, which is 159.375 of 255 and is compared as 159.
            EXPECT_NEAR(std::nearbyint(shown * 255.0), px[ch], 1) << "component " << ch;
        }
    }
    EXPECT_TRUE(d->CheckErrors("vertex formats"));
}

TEST(VertexAttributesGLES, LocationsCountTheChannelsAProgramReads)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GLInterfaceGLES& api = d->GetApi();
    // The contents do not matter, because this test draws nothing and looks only at the attribute
    // state that was set.
    const float data[64] = {};
    GfxBuffer* buffer = d->CreateBuffer(GfxBufferDesc{sizeof(data), kGfxBufferTargetVertex, 0, 0, 16, 0});
    d->InitializeBuffer(buffer, data, 0);
    const uint32_t name = static_cast<GfxBufferGLES*>(buffer)->Name();
    VertexStreamGLES stream{buffer, 16, 0};
    VertexChannelsInfo layout{};
    layout.channels[0] = {0, 0, 0, 3};
    layout.channels[1] = {0, 0, 0, 0}; // in the mask but absent: still uses a location
    layout.channels[5] = {0, 4, kVertexFormatUNorm8, 4};
    layout.channels[6] = {1, 0, 0, 4}; // the stream after the last: the default vertex buffer

    // Channels 0, 1 and 5: channel 5 goes to location 2.
    uint32_t bound = SetVertexAttributes(api, d.get(), 0x23, layout, &stream, 1, 2, 0);
    EXPECT_EQ(0x5u, bound);
    GLint attribBuffer = 0, size = 0, normalized = 0;
    api.gl.glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &attribBuffer);
    EXPECT_EQ(static_cast<GLint>(name), attribBuffer);
    api.gl.glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    api.gl.glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
    EXPECT_EQ(4, size);
    EXPECT_EQ(1, normalized);

    // A channel on the stream after the last reads the default buffer only when asked to.
    bound = SetVertexAttributes(api, d.get(), 0x41, layout, &stream, 1, 0, 0);
    EXPECT_EQ(0x1u, bound) << "no default-stream count: channel 6 has no source";
    bound = SetVertexAttributes(api, d.get(), 0x41, layout, &stream, 1, 0, 4);
    EXPECT_EQ(0x3u, bound);
    api.gl.glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &attribBuffer);
    uint32_t stride = 0;
    // Asked with the same count of 4, the device is expected to return the very buffer that was
    // bound to location 1.
    GfxBuffer* defaults = d->GetFallbackVertexStream(0, 4, &stride);
    EXPECT_EQ(static_cast<GLint>(static_cast<GfxBufferGLES*>(defaults)->Name()), attribBuffer);

    // Nothing read: location 0 stays enabled, every other is disabled.
    bound = SetVertexAttributes(api, d.get(), 0, layout, &stream, 1, 0, 0);
    // The returned mask counts only locations with a source, so it is 0 although location 0 is
    // still enabled in the GL state.
    EXPECT_EQ(0u, bound);
    EXPECT_EQ(0x1u, api.GetEnabledAttribMask());

    // Past the attribute limit: a console warning and no binding.
    d->GetWritableCaps().maxVertexAttribs = 2;
    VertexChannelsInfo many{};
    for (int k = 0; k < 3; ++k)
        many.channels[k] = {0, 0, 0, 4};
    {
        LogCapture log;
        bound = SetVertexAttributes(api, d.get(), 0x7, many, &stream, 1, 0, 0);
        EXPECT_NE(std::string::npos, log.ConsoleText().find("OpenGL warning: Trying to bind too many vertex attributes (got 2 max is 2).\n"));
    }
    EXPECT_EQ(0x3u, bound);
    d->GetWritableCaps().maxVertexAttribs = 15;
    d->DeleteBuffer(buffer);
    EXPECT_TRUE(d->CheckErrors("locations"));
}

TEST(VertexAttributesGLES, BaseVertexWithoutBaseVertexDrawsMovesTheStreams)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 16, 16);
    ASSERT_NE(d, nullptr);
    // Turning the capability off makes an ES3 device take the path that shifts the streams itself.
    d->GetWritableCaps().hasDrawElementsBaseVertex = false;
    GfxRasterState raster{};
    raster.cullMode = 0;
    d->SetRasterState(d->CreateRasterState(raster));
    d->SetDepthState(d->CreateDepthState(GfxDepthState{0, 8}));
    std::unique_ptr<GlslGpuProgramGLES> program(d->CreateGpuProgram(FormatProgram("vec4", "in_TEXCOORD0"), "Test/Colour"));
    ASSERT_TRUE(program->IsSupported());
    // Twelve bytes of position and four of colour make 16. The channel offsets 0 and 12 in the
    // layout below depend on this order.
    struct Vertex
    {
        float x, y, z;
        uint8_t rgba[4];
    };
    // Quad A (red) covers the left half, quad B (green) the right half.
    const Vertex v[8] = {
        {-1, -1, 0, {255, 0, 0, 255}}, {-1, 1, 0, {255, 0, 0, 255}}, {0, 1, 0, {255, 0, 0, 255}}, {0, -1, 0, {255, 0, 0, 255}},
        {0, -1, 0, {0, 255, 0, 255}},  {0, 1, 0, {0, 255, 0, 255}},  {1, 1, 0, {0, 255, 0, 255}}, {1, -1, 0, {0, 255, 0, 255}},
    };
    // The indices name only vertices 0 to 3, so quad B can be reached only through the base
    // vertex.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    GfxBuffer* vb = d->CreateBuffer(GfxBufferDesc{sizeof(v), kGfxBufferTargetVertex, 0, 0, sizeof(Vertex), 0});
    d->InitializeBuffer(vb, v, 0);
    GfxBuffer* ib = d->CreateBuffer(GfxBufferDesc{sizeof(indices), kGfxBufferTargetIndex, 0, 0, 2, 0});
    d->InitializeBuffer(ib, indices, 0);
    d->SetShaders(program.get());
    VertexStreamGLES stream{vb, sizeof(Vertex), 0};
    VertexChannelsInfo layout{};
    layout.channels[0] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[4] = {0, 12, kVertexFormatColor, 4};
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    range.indexCount = 6;
    // Base vertex 4 with a stride of 16 amounts to moving both attributes 64 bytes further into
    // the buffer.
    range.baseVertex = 4;
    range.instanceCount = 1;
    // Blue belongs to neither quad, so a blue pixel on the left shows that nothing was drawn
    // there.
    d->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    d->DrawGLES(&stream, 1, layout, ib, 2, &range, 1);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), Pixel(*d, 12, 8)) << "indices 0..3 read vertices 4..7";
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), Pixel(*d, 3, 8)) << "quad A is not drawn";
    // The next draw without a base vertex reads the stream from its start again.
    range.baseVertex = 0;
    // The target is not cleared in between. If the moved offsets were still in effect, this draw
    // would repeat quad B and the left half would stay blue.
    d->DrawGLES(&stream, 1, layout, ib, 2, &range, 1);
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), Pixel(*d, 3, 8));
    d->SetShaders(nullptr);
    d->DeleteBuffer(vb);
    d->DeleteBuffer(ib);
    EXPECT_TRUE(d->CheckErrors("base vertex"));
}
