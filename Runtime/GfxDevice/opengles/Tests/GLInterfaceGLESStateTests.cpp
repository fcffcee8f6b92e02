// Stencil and blend translation checked by pixels: each case draws through the device's state
// objects and compares the read-back result with a value the test computes itself.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

#include <algorithm>
#include <cmath>

using namespace glestest;

namespace glstatetest
{
const char* SolidColorProgram()
{
    // One string holds both stages, selected by the VERTEX and FRAGMENT defines. Positions pass
    // through unchanged and the missing fourth component reads as 1, so a vertex's z is its
    // normalized depth and no matrix is involved.
    return "#version 300 es\n"
           "#ifdef VERTEX\n"
           "in highp vec4 in_POSITION0;\n"
           "void main() { gl_Position = in_POSITION0; }\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "uniform highp vec4 _Color;\n"
           "layout(location = 0) out highp vec4 SV_Target0;\n"
           "void main() { SV_Target0 = _Color; }\n"
           "#endif\n";
}

// Full-viewport quads at depth z: wound clockwise (front-facing for the engine) or the other way.
struct QuadScene
{
    // The scene must be destroyed before the device, since its destructor still calls it.
    GfxDeviceGLES& d;
    std::unique_ptr<GlslGpuProgramGLES> program;
    std::vector<std::pair<std::pair<bool, float>, GfxBuffer*>> buffers; // one per winding and depth
    explicit QuadScene(GfxDeviceGLES& device) : d(device)
    {
        program.reset(d.CreateGpuProgram(SolidColorProgram(), "Test/Solid"));
        EXPECT_TRUE(program->IsSupported());
        GfxRasterState raster{};
        // Mode 0 culls neither winding. With culling on, either the front or the back stencil
        // cases would draw nothing.
        raster.cullMode = 0;
        d.SetRasterState(d.CreateRasterState(raster));
    }
    ~QuadScene()
    {
        // The program member is released only after this body has run, so the device is told to
        // let go of it first. The buffers are raw pointers owned by the scene and need explicit
        // deletion.
        d.SetShaders(nullptr);
        for (auto& b : buffers)
            d.DeleteBuffer(b.second);
    }
    // Sets only program, colour and geometry. Depth, stencil and blend state are whatever the
    // caller set last, so those calls must come before this one.
    void Draw(bool clockwise, float z, float r, float g, float b, float a)
    {
        const float cw[6][2] = {{-1, -1}, {-1, 1}, {1, 1}, {-1, -1}, {1, 1}, {1, -1}};
        float v[6][3];
        for (int i = 0; i < 6; ++i)
        {
            // Counter-clockwise: each triangle with its last two corners swapped.
            const int k = clockwise ? i : (i % 3 == 0 ? i : (i % 3 == 1 ? i + 1 : i - 1));
            // For i from 0 to 5 the swapped order picks corners 0, 2, 1, 3, 5, 4: the same two
            // triangles, covering the same pixels, wound the other way.
            v[i][0] = cw[k][0];
            v[i][1] = cw[k][1];
            v[i][2] = z;
        }
        GfxBuffer* buffer = nullptr;
        // Depths are compared exactly, which works because callers pass the same few literals each
        // time. A buffer is added only when none matches, so there is at most one per pair.
        for (auto& b : buffers)
            if (b.first.first == clockwise && b.first.second == z)
                buffer = b.second;
        if (buffer == nullptr)
        {
            GfxBufferDesc desc{sizeof(v), kGfxBufferTargetVertex, 0, 0, 12, 0};
            buffer = d.CreateBuffer(desc);
            d.InitializeBuffer(buffer, v, 0);
            buffers.push_back({{clockwise, z}, buffer});
        }
        d.SetShaders(program.get());
        SetFloat4(d, "_Color", r, g, b, a);
        VertexStreamGLES stream{buffer, 12, 0};
        VertexChannelsInfo layout{};
        // Three components of four bytes give the 12-byte stride used for both the buffer and the
        // stream.
        layout.channels[0] = {0, 0, 0, 3};
        DrawBuffersRange range{};
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 6;
        range.instanceCount = 1;
        d.DrawGLES(&stream, 1, layout, nullptr, 2, &range, 1);
    }
};

// Engine stencil operations: keep, zero, replace, incr, decr, invert, incr wrap, decr wrap.
enum { kKeep = 0, kZero, kReplace, kIncr, kDecr, kInvert, kIncrWrap, kDecrWrap };
// Engine compare functions.
enum { kLess = 2, kEqual = 3, kLEqual = 4, kGreater = 5, kAlways = 8 };

int ApplyStencilOpOnCPU(int op, int value, int reference)
{
    // The plain steps saturate and the wrap steps are masked to 8 bits: from 255, incr stays at
    // 255 but incr wrap gives 0; from 0, decr stays at 0 but decr wrap gives 255. The -1 for an
    // unknown operation can't equal a stored stencil value.
    switch (op)
    {
        case kKeep: return value;
        case kZero: return 0;
        case kReplace: return reference;
        case kIncr: return std::min(value + 1, 255);
        case kDecr: return std::max(value - 1, 0);
        case kInvert: return ~value & 0xFF;
        case kIncrWrap: return (value + 1) & 0xFF;
        case kDecrWrap: return (value - 1) & 0xFF;
    }
    return -1;
}

bool StencilPassesOnCPU(int func, int reference, int value)
{
    // The reference stands on the left, as in GL: "greater" with reference 7 passes over a stored
    // 5, and with reference 3 it fails. Masks are left out because the tests use 0xFF throughout.
    switch (func)
    {
        case kLess: return reference < value;
        case kEqual: return reference == value;
        case kLEqual: return reference <= value;
        case kGreater: return reference > value;
        case kAlways: return true;
    }
    return false;
}
}

using namespace glstatetest;

TEST(GLInterfaceGLESState, AsymmetricFrontAndBackStencilOperationsByPixel)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 16, 16);
    ASSERT_NE(d, nullptr);
    QuadScene scene(*d);
    // Front and back differ in every compare function and operation.
    GfxStencilState s{};
    s.stencilEnable = 1;
    s.readMask = s.writeMask = 0xFF;
    s.stencilFuncFront = kGreater;
    s.stencilFailOpFront = kReplace;
    s.stencilZFailOpFront = kInvert;
    s.stencilPassOpFront = kIncr;
    s.stencilFuncBack = kLEqual;
    s.stencilFailOpBack = kZero;
    s.stencilZFailOpBack = kDecrWrap;
    s.stencilPassOpBack = kIncrWrap;
    // The reference value isn't part of the state object but is given when the state is set, so
    // this one object serves every case.
    const DeviceStencilState* tested = d->CreateStencilState(s);

    GfxStencilState probe{};
    // The operations stay at zero, which is keep, so probing doesn't change the value being
    // probed. The second probe of each case depends on that.
    probe.stencilEnable = 1;
    probe.readMask = probe.writeMask = 0xFF;
    probe.stencilFuncFront = probe.stencilFuncBack = kEqual;
    const DeviceStencilState* probeState = d->CreateStencilState(probe);

    struct Case
    {
        const char* what;
        bool front;
        int initial, reference;
        bool depthPasses;
    };
    // Stencil values that should result, in order: 3 (replace), 250 (5 inverted), 6, 0 (zero), 4,
    // 255 (0 wrapped down), 6 and 0 (255 wrapped up).
    const Case cases[] = {
        {"front, stencil fails", true, 5, 3, true},
        {"front, depth fails", true, 5, 7, false},
        {"front, both pass", true, 5, 7, true},
        {"back, stencil fails", false, 5, 7, true},
        {"back, depth fails", false, 5, 3, false},
        {"back, depth fails at zero (wraps)", false, 0, 0, false},
        {"back, both pass", false, 5, 3, true},
        {"back, both pass at 255 (wraps)", false, 255, 3, true},
    };
    const GfxDepthState less{0, kLess};
    const GfxDepthState always{0, kAlways};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int func = c.front ? s.stencilFuncFront : s.stencilFuncBack;
        const bool stencilPasses = StencilPassesOnCPU(func, c.reference, c.initial);
        // Follows the pipeline's order: the stencil test decides first, and the depth result
        // matters only if it passed. One of three operations is then taken from the side that
        // faces the viewer.
        const int op = !stencilPasses ? (c.front ? s.stencilFailOpFront : s.stencilFailOpBack)
                       : !c.depthPasses ? (c.front ? s.stencilZFailOpFront : s.stencilZFailOpBack)
                                        : (c.front ? s.stencilPassOpFront : s.stencilPassOpBack);
        const int expected = ApplyStencilOpOnCPU(op, c.initial, c.reference);

        // Depth cleared to 0.5: z -0.5 (window 0.25) passes "less", z 0.5 (0.75) fails.
        d->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 0.5f, c.initial);
        d->SetDepthState(d->CreateDepthState(less));
        d->SetStencilState(tested, c.reference);
        scene.Draw(c.front, c.depthPasses ? -0.5f : 0.5f, 1, 0, 0, 1);
        // The two triangles share a diagonal that runs by the centre pixel. GL gives a sample on a
        // shared edge to just one of them, so the stencil operation is applied once, not twice.
        const std::array<uint8_t, 4> written = Pixel(*d, 8, 8);
        EXPECT_EQ(stencilPasses && c.depthPasses ? 255 : 0, written[0]) << "colour is written only when both tests pass";

        // Probe the stencil value: green only where it equals the expected value.
        d->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        // Only colour was cleared, so the stencil value left by the tested draw survives. Depth
        // must be "always" here: a quad at z 0 lands at 0.5, equal to the cleared depth, and
        // "less" would reject it.
        d->SetDepthState(d->CreateDepthState(always));
        d->SetStencilState(probeState, expected);
        scene.Draw(true, 0.0f, 0, 1, 0, 1);
        EXPECT_EQ(255, Pixel(*d, 8, 8)[1]) << "stencil is not " << expected;
        // And not green for a neighbouring value: the probe itself discriminates.
        d->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        // The mask keeps the neighbour in 8 bits: for an expected 255 the probe uses 0, not 256.
        d->SetStencilState(probeState, (expected + 1) & 0xFF);
        scene.Draw(true, 0.0f, 0, 1, 0, 1);
        EXPECT_EQ(0, Pixel(*d, 8, 8)[1]);
    }
    EXPECT_TRUE(d->CheckErrors("stencil"));
}

namespace glstatetest
{
// Engine blend factors: zero, one, dst colour, src colour, one minus dst colour, src alpha,
// one minus src colour, dst alpha, one minus dst alpha, src alpha saturate, one minus src alpha.
float BlendFactorOnCPU(int factor, int channel, const float* s, const float* dst)
{
    // On channel 3 the colour factors yield the alpha value, as GL does. Saturate differs by
    // channel: with source alpha 0.7 and destination alpha 0.8 it is min(0.7, 0.2) = 0.2 for
    // colour and 1 for alpha.
    switch (factor)
    {
        case 0: return 0.0f;
        case 1: return 1.0f;
        case 2: return dst[channel];
        case 3: return s[channel];
        case 4: return 1.0f - dst[channel];
        case 5: return s[3];
        case 6: return 1.0f - s[channel];
        case 7: return dst[3];
        case 8: return 1.0f - dst[3];
        case 9: return channel < 3 ? std::min(s[3], 1.0f - dst[3]) : 1.0f;
        case 10: return 1.0f - s[3];
    }
    return -1.0f;
}

// Engine operations 0 to 4: add, subtract, reverse subtract, min, max.
float BlendOnCPU(int op, float s, float fs, float dst, float fd)
{
    // Min and max ignore both factors, as in GL. The clamp stands for the 8-bit target, which
    // can't hold values outside 0 to 1: adding alphas 0.7 and 0.8 gives 1.5 and is stored as 1.
    float v = 0.0f;
    switch (op)
    {
        case 0: v = s * fs + dst * fd; break;
        case 1: v = s * fs - dst * fd; break;
        case 2: v = dst * fd - s * fs; break;
        case 3: v = std::min(s, dst); break;
        case 4: v = std::max(s, dst); break;
    }
    return std::clamp(v, 0.0f, 1.0f);
}
}

TEST(GLInterfaceGLESState, EveryBlendFactorAndOperationByPixel)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 16, 16);
    ASSERT_NE(d, nullptr);
    QuadScene scene(*d);
    const float src[4] = {0.6f, 0.3f, 0.9f, 0.7f};
    // The destination as stored in the 8-bit target.
    const uint8_t dst8[4] = {51, 102, 153, 204};
    float dst[4];
    for (int i = 0; i < 4; ++i)
        dst[i] = dst8[i] / 255.0f;

    struct Case
    {
        int srcFactor, dstFactor, op;
        int group; // cases of one group must all differ
    };
    std::vector<Case> cases;
    // The other factor is 0, so each result is one side times the factor under test. A factor
    // missing from the CPU table would return -1, clamp to 0 and collide with factor zero in the
    // check below.
    for (int f = 0; f < kGLBlendFactorCount; ++f)
        cases.push_back({f, 0, 0, 0}); // the factor on the source
    for (int f = 0; f < kGLBlendFactorCount; ++f)
        cases.push_back({0, f, 0, 1}); // the factor on the destination
    for (int op = 0; op <= 4; ++op)
        cases.push_back({1, 1, op, 2});

    std::vector<std::array<int, 4>> expectations;
    for (const Case& c : cases)
    {
        std::array<int, 4> e{};
        for (int ch = 0; ch < 4; ++ch)
        {
            const float v = BlendOnCPU(c.op, src[ch], BlendFactorOnCPU(c.srcFactor, ch, src, dst), dst[ch],
                                       BlendFactorOnCPU(c.dstFactor, ch, src, dst));
            // Rounds to the stored byte: source red 0.6 times source alpha 0.7 is 0.42, times 255
            // is 107.1, so 107 is expected.
            e[ch] = static_cast<int>(std::nearbyint(static_cast<double>(v) * 255.0));
        }
        expectations.push_back(e);
    }
    // The cases discriminate: no two factors of one side, and no two operations, give the same pixel.
    for (size_t i = 0; i < cases.size(); ++i)
        for (size_t j = i + 1; j < cases.size(); ++j)
        {
            // Cases of different groups may agree: factor zero on the source and factor zero on
            // the destination both give all zeros.
            if (cases[i].group != cases[j].group)
                continue;
            int diff = 0;
            for (int ch = 0; ch < 4; ++ch)
                diff = std::max(diff, std::abs(expectations[i][ch] - expectations[j][ch]));
            // The gap must exceed 4 because the pixels are compared with a tolerance of 2 either
            // way. Expectations at least 5 apart in some channel can't both accept the same pixel.
            EXPECT_GT(diff, 4) << "cases " << i << " and " << j << " cannot be told apart";
        }

    const GfxDepthState always{0, kAlways};
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "src factor " << c.srcFactor << ", dst factor " << c.dstFactor << ", op " << c.op);
        // All targets start with source factor one, destination factor zero, add and a full write
        // mask; only target 0, the one drawn to, then gets the case's values. Its alpha settings
        // repeat the colour ones, because the CPU model uses one pair of factors and one operation
        // for all four channels.
        GfxBlendState b{};
        for (GfxRenderTargetBlendState& rt : b.renderTargets)
            rt = {1, 0, 1, 0, 0, 0, 0xF, 0};
        b.renderTargets[0] = {static_cast<uint8_t>(c.srcFactor), static_cast<uint8_t>(c.dstFactor), static_cast<uint8_t>(c.srcFactor),
                              static_cast<uint8_t>(c.dstFactor), static_cast<uint8_t>(c.op), static_cast<uint8_t>(c.op), 0xF, 0};
        GfxBlendState opaque{};
        for (GfxRenderTargetBlendState& rt : opaque.renderTargets)
            rt = {1, 0, 1, 0, 0, 0, 0xF, 0};
        d->SetBlendState(d->CreateBlendState(opaque)); // leave the tested state, so it is applied anew
        // The previous case's draw has overwritten the target, so the destination colour is laid
        // down again each time.
        d->Clear(kGfxClearColor, ColorRGBAf(dst[0], dst[1], dst[2], dst[3]), 1.0f, 0);
        d->SetDepthState(d->CreateDepthState(always));
        d->SetBlendState(d->CreateBlendState(b));
        scene.Draw(true, 0.0f, src[0], src[1], src[2], src[3]);
        const std::array<uint8_t, 4> px = Pixel(*d, 8, 8);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(expectations[i][ch], px[ch], 2) << "channel " << ch;
    }
    EXPECT_TRUE(d->CheckErrors("blend"));
}
