// Render state objects of the OpenGL ES device: one object per description, the GL calls that
// applying one makes, and the loose states beside them (winding, forced culling, depth bias).

#include "Runtime/GfxDevice/opengles/Tests/GLESArgumentRecorder.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

using namespace glestest;

namespace
{
// Factors 1, 0, 1, 0 with operation 0 make the source replace the destination in every target.
// Mask 0xF writes all four channels; the tests pass 0 to ask for no colour output.
GfxBlendState OpaqueBlend(uint8_t mask = 0xF)
{
    // Value initialisation leaves alphaToMask and separateMRTBlend at 0, so two descriptions built
    // here differ only in what a test changes afterwards.
    GfxBlendState b{};
    for (GfxRenderTargetBlendState& rt : b.renderTargets)
        rt = {1, 0, 1, 0, 0, 0, mask, 0};
    return b;
}
}

// Works on a DeviceStateGLES alone, with no device. Sharing is checked by comparing pointers, the
// same identity that lets the device skip a state it already has.
TEST(DeviceStateGLES, EqualDescriptionsShareOneObjectAndTheDefaultsAreMadeOnce)
{
    DeviceStateGLES state;
    // Must run before the default pointers are read further down.
    state.CreateDefaultStates();
    GfxBlendState a = OpaqueBlend();
    EXPECT_EQ(state.CreateBlendState(a), state.CreateBlendState(a));
    GfxBlendState coverage = a;
    coverage.alphaToMask = 1;
    EXPECT_NE(state.CreateBlendState(a), state.CreateBlendState(coverage)) << "alpha to coverage alone makes another object";
    EXPECT_FALSE(state.CreateBlendState(a)->blendEnabled) << "One, Zero, One, Zero with Add blends nothing";
    GfxBlendState alpha = a;
    // Target 3 is changed while separateMRTBlend stays 0, so deciding blendEnabled from target 0
    // alone would fail here.
    alpha.renderTargets[3].srcBlend = 5;
    EXPECT_TRUE(state.CreateBlendState(alpha)->blendEnabled) << "any target's factors turn blending on";
    GfxBlendState separate = a;
    // The factors still blend nothing; the separate flag by itself has to set blendEnabled.
    separate.separateMRTBlend = 1;
    EXPECT_TRUE(state.CreateBlendState(separate)->blendEnabled);

    // Equation kinds: bit 0 Min or Max, bit 1 an advanced operation.
    GfxBlendState ops = a;
    // Each target takes one case: 3 is Min, 4 on alpha only is Max, 21 and 35 are advanced, and 2
    // is reverse subtract, an ordinary equation with no bit. Target 1 shows that the alpha
    // operation alone is enough to set a bit.
    ops.renderTargets[0].blendOp = 3;
    ops.renderTargets[1].blendOpAlpha = 4;
    ops.renderTargets[2].blendOp = 21;
    ops.renderTargets[3].blendOp = 35;
    ops.renderTargets[4].blendOp = 2;
    const BlendStateGLES* k = state.CreateBlendState(ops);
    EXPECT_EQ(1u, k->targets[0].kindFlags);
    EXPECT_EQ(1u, k->targets[1].kindFlags);
    EXPECT_EQ(2u, k->targets[2].kindFlags);
    EXPECT_EQ(2u, k->targets[3].kindFlags);
    EXPECT_EQ(0u, k->targets[4].kindFlags);
    EXPECT_EQ(uint32_t(GL_MIN), k->targets[0].equationColor);
    EXPECT_EQ(uint32_t(GL_FUNC_REVERSE_SUBTRACT), k->targets[4].equationColor);

    const BlendStateGLES* def = state.defaultBlendState;
    ASSERT_NE(def, nullptr);
    for (const GfxRenderTargetBlendState& rt : def->sourceState.renderTargets)
        EXPECT_EQ(0, rt.writeMask);
    // The derived state must be the default object itself and not an equal copy, because the
    // device test below compares the current state with defaultBlendState by pointer.
    EXPECT_EQ(def, state.GetBlendStateWithWriteMask(state.CreateBlendState(OpaqueBlend()), 0)) << "masked to 0 it is the default";
    EXPECT_EQ(uint16_t(GL_ALWAYS), state.defaultDepthState->glFunc);
    EXPECT_EQ(0, state.defaultDepthState->sourceState.depthWrite);

    // The write flag comes first and the compare function second: {1, 2} writes depth and compares
    // with GL_LESS.
    const DepthStateGLES* less = state.CreateDepthState({1, 2});
    EXPECT_EQ(less, state.GetDepthStateWithWrite(less, true)) << "already writing: the same object";
    const DepthStateGLES* lessNoWrite = state.GetDepthStateWithWrite(less, false);
    // Turning writes off in {1, 2} gives {0, 2}. Creating that description by hand finds the
    // object already derived, so both routes share one set.
    EXPECT_EQ(state.CreateDepthState({0, 2}), lessNoWrite);
    EXPECT_EQ(uint16_t(GL_LESS), lessNoWrite->glFunc);

    // After the enable flag and the two masks, each face lists function, pass, fail, depth fail.
    // GL wants fail, depth fail, pass, so the front face's 2, 1, 0 becomes 1, 0, 2: GL_ZERO,
    // GL_KEEP, GL_REPLACE. Distinct values on both faces make a swapped field or face visible.
    GfxStencilState st{1, 0xFF, 0xFF, 0, 3, 2, 1, 0, 8, 7, 6, 5};
    const StencilStateGLES* s = state.CreateStencilState(st);
    EXPECT_EQ(s, state.GetStencilStateWithWriteMask(s, 0xFF));
    const StencilStateGLES* s0 = state.GetStencilStateWithWriteMask(s, 0x0F);
    EXPECT_NE(s, s0);
    EXPECT_EQ(0x0F, s0->sourceState.writeMask);
    EXPECT_EQ(uint32_t(GL_EQUAL), s->glFuncFront);
    EXPECT_EQ(uint32_t(GL_ALWAYS), s->glFuncBack);
    EXPECT_EQ((std::array<uint32_t, 3>{GL_ZERO, GL_KEEP, GL_REPLACE}), (std::array<uint32_t, 3>{s->glOpsFront[0], s->glOpsFront[1], s->glOpsFront[2]}))
        << "fail, depth fail, pass";
    EXPECT_EQ((std::array<uint32_t, 3>{GL_INCR_WRAP, GL_INVERT, GL_DECR_WRAP}), (std::array<uint32_t, 3>{s->glOpsBack[0], s->glOpsBack[1], s->glOpsBack[2]}));
    // The three sizes are summed, so one comparison catches a new object in any of the sets.
    const size_t sets = state.blendStates.size() + state.depthStates.size() + state.stencilStates.size();
    state.CreateBlendState(a);
    state.CreateDepthState({1, 2});
    state.CreateStencilState(st);
    EXPECT_EQ(sets, state.blendStates.size() + state.depthStates.size() + state.stencilStates.size()) << "known descriptions add nothing";
}

TEST(DeviceStateGLES, ApplyingAStateCallsGLOnlyForTheFieldsThatDiffer)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    const DeviceBlendState* opaque = d->CreateBlendState(OpaqueBlend());
    GfxBlendState alphaDesc = OpaqueBlend();
    alphaDesc.renderTargets[0].srcBlend = 5;
    alphaDesc.renderTargets[0].dstBlend = 10;
    const DeviceBlendState* alpha = d->CreateBlendState(alphaDesc);
    // Gives GL a known blend state before counting starts; otherwise the first counts would
    // include whatever differs from the device's initial state.
    d->SetBlendState(opaque);
    CallCounterGLES counter(d->GetApi().gl);
    d->SetBlendState(opaque);
    EXPECT_EQ(0u, counter.TotalExcludingErrorChecks()) << "the same object: a pointer compare";
    // Target 0 goes from 1, 0 to 5, 10: blending turns on and new factors are sent, while the mask
    // stays 0xF.
    d->SetBlendState(alpha);
    EXPECT_EQ(1u, counter.Count("glEnable"));
    EXPECT_EQ(1u, counter.Count("glBlendFuncSeparate"));
    EXPECT_EQ(0u, counter.Count("glColorMask")) << "the mask did not change";
    counter.Reset();
    // GL ignores blend factors while blending is disabled, so the one glDisable is enough and
    // alpha's factors stay in GL.
    d->SetBlendState(opaque);
    EXPECT_EQ(1u, counter.Count("glDisable"));
    EXPECT_EQ(0u, counter.Count("glBlendFuncSeparate")) << "disabled blending sends no factors";

    // A first write mask of 0 stands for no colour output: the default blend state.
    counter.Reset();
    d->SetBlendState(d->CreateBlendState(OpaqueBlend(0)));
    EXPECT_EQ(1u, counter.Count("glColorMask"));
    EXPECT_EQ(d->GetState().defaultBlendState, d->GetState().blendState);

    // Depth: the compare function and the write flag separately.
    const DeviceDepthState* lessWrite = d->CreateDepthState({1, 2});
    // Shares function 2 with lessWrite and differs only in the write flag, which isolates
    // glDepthMask.
    const DeviceDepthState* lessNoWrite = d->CreateDepthState({0, 2});
    d->SetDepthState(lessWrite);
    counter.Reset();
    d->SetDepthState(lessNoWrite);
    EXPECT_EQ(0u, counter.Count("glDepthFunc"));
    EXPECT_EQ(1u, counter.Count("glDepthMask"));

    // Stencil: only the reference changes: only the compare functions are sent again.
    GfxStencilState st{1, 0xFF, 0xFF, 0, 3, 2, 1, 0, 3, 2, 1, 0};
    const DeviceStencilState* stencil = d->CreateStencilState(st);
    d->SetStencilState(stencil, 1);
    counter.Reset();
    d->SetStencilState(stencil, 1);
    EXPECT_EQ(0u, counter.TotalExcludingErrorChecks());
    // The reference is an argument of glStencilFuncSeparate, so a new one costs one call for each
    // face. Operations and write mask are separate GL state and stay untouched.
    d->SetStencilState(stencil, 2);
    EXPECT_EQ(2u, counter.Count("glStencilFuncSeparate"));
    EXPECT_EQ(0u, counter.Count("glStencilOpSeparate"));
    EXPECT_EQ(0u, counter.Count("glStencilMask"));

    // After a plug-in event every state reaches GL again, even when equal to the one before.
    d->AfterPluginEvent();
    // Reset comes after the event so that only the two setters are counted. Both depth states used
    // so far have function 2, so the glDepthFunc call below can come only from the device no
    // longer relying on its remembered values.
    counter.Reset();
    d->SetBlendState(alpha);
    d->SetDepthState(lessWrite);
    EXPECT_EQ(1u, counter.Count("glBlendFuncSeparate"));
    EXPECT_EQ(1u, counter.Count("glDepthFunc"));
    EXPECT_TRUE(d->CheckErrors("state apply"));
}

TEST(DeviceStateGLES, SeparateTargetBlendingUsesIndexedCallsAndSwitchingBackResendsEverything)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES31AEP, 8, 8);
    ASSERT_NE(d, nullptr);
    // The indexed entry point must be loaded, or the counts below would say nothing about separate
    // blending.
    ASSERT_NE(d->GetApi().gl.glBlendFuncSeparatei, nullptr);
    GfxBlendState sep = OpaqueBlend();
    sep.separateMRTBlend = 1;
    sep.renderTargets[0].srcBlend = 5;
    GfxBlendState plain = OpaqueBlend();
    // Same factors as sep; the two descriptions differ only in separateMRTBlend, so each call
    // counted below is caused by switching between the two forms.
    plain.renderTargets[0].srcBlend = 5;
    d->SetBlendState(d->CreateBlendState(plain));
    CallCounterGLES counter(d->GetApi().gl);
    d->SetBlendState(d->CreateBlendState(sep));
    EXPECT_EQ(1u, counter.Count("glBlendFuncSeparatei")) << "one active colour target";
    EXPECT_EQ(1u, counter.Count("glColorMaski"));
    EXPECT_EQ(0u, counter.Count("glBlendFuncSeparate"));
    counter.Reset();
    // Indexed calls changed the state of single targets, so the values remembered from the first
    // plain state no longer describe GL. Skipping equal values here would leave target 0 with what
    // the indexed calls set.
    d->SetBlendState(d->CreateBlendState(plain));
    EXPECT_EQ(1u, counter.Count("glBlendFuncSeparate")) << "equal factors are sent again after separate blending";
    EXPECT_EQ(1u, counter.Count("glBlendEquationSeparate"));
    EXPECT_EQ(1u, counter.Count("glColorMask"));
    EXPECT_TRUE(d->CheckErrors("separate blending"));
}

TEST(DeviceStateGLES, AdvancedOperationsWithoutSupportLeaveTheEquationAlone)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    // Forces the path without support whatever the driver offers.
    d->GetWritableCaps().hasAdvancedBlend = false;
    GfxBlendState adv = OpaqueBlend();
    adv.renderTargets[0].blendOp = 21; // multiply
    adv.renderTargets[0].srcBlend = 5;  // factors GL does not have yet
    d->SetBlendState(d->CreateBlendState(OpaqueBlend()));
    CallCounterGLES counter(d->GetApi().gl);
    d->SetBlendState(d->CreateBlendState(adv));
    // Both entry points are summed because either one would count as touching the equation.
    EXPECT_EQ(0u, counter.Count("glBlendEquation") + counter.Count("glBlendEquationSeparate"));
    EXPECT_EQ(1u, counter.Count("glBlendFuncSeparate")) << "the factors still go";
    d->GetWritableCaps().hasAdvancedBlend = true;
    GfxBlendState adv2 = adv;
    // Setting adv again would stop at the pointer compare, since it is already current. Operation
    // 22 makes a different object, so the changed capability is really consulted.
    adv2.renderTargets[0].blendOp = 22; // screen
    counter.Reset();
    d->SetBlendState(d->CreateBlendState(adv2));
    // GL accepts advanced equations only through glBlendEquation; glBlendEquationSeparate rejects
    // them.
    EXPECT_EQ(1u, counter.Count("glBlendEquation")) << "with support: the single-equation form";
}

TEST(DeviceStateGLES, WindingCullingAndDepthBiasFollowTheirRules)
{
    std::unique_ptr<GfxDeviceGLES> d = MakeDevice(kGLLevelES3, 8, 8);
    ASSERT_NE(d, nullptr);
    GLArgumentRecorder rec(d->GetApi().gl);
    EXPECT_EQ(uint32_t(GL_CW), d->GetFrontFaceGLES()) << "invert off and flip off";
    struct Row
    {
        bool invert, flip;
        GLenum face;
    };
    // The face is counter-clockwise exactly when one of the two flags is set. Starting from both
    // off, each row changes a single flag, so each one must produce a glFrontFace call; a first
    // row of false, false would record none.
    const Row rows[] = {{true, false, GL_CCW}, {true, true, GL_CW}, {false, true, GL_CCW}, {false, false, GL_CW}};
    for (const Row& r : rows)
    {
        rec.Clear();
        d->SetInvertWindingOrder(r.invert);
        d->SetUserBackfaceMode(r.flip);
        EXPECT_EQ(uint32_t(r.face), d->GetFrontFaceGLES()) << r.invert << r.flip;
        ASSERT_FALSE(rec.frontFaces.empty());
        EXPECT_EQ(r.face, rec.frontFaces.back());
    }
    rec.Clear();
    d->SetInvertWindingOrder(false);
    d->SetUserBackfaceMode(false);
    EXPECT_TRUE(rec.frontFaces.empty()) << "unchanged flags make no call";

    // Global bias 1.5 with a state bias of 2: the integer part of 3.5.
    GfxRasterState raster{};
    raster.cullMode = 2;
    raster.depthBias = 2;
    raster.slopeScaledDepthBias = 0.5f;
    raster.depthClip = 1;
    // Set before the raster state so that applying that state combines both biases.
    d->SetGlobalDepthBias(1.5f, 0.25f);
    rec.Clear();
    d->SetRasterState(d->CreateRasterState(raster));
    ASSERT_EQ(1u, rec.polygonOffsets.size());
    // glPolygonOffset takes the slope factor first: 0.5 + 0.25 = 0.75. The units are 2 + 1.5 =
    // 3.5, cut to 3.
    EXPECT_EQ((std::array<float, 2>{0.75f, 3.0f}), rec.polygonOffsets[0]);
    EXPECT_EQ(1u, rec.CountEnables(GL_POLYGON_OFFSET_FILL));

    // Forced culling replaces the state's mode; -1 gives it back.
    rec.Clear();
    // Mode 0 means no culling. The counts below add up from the last Clear, so a second count of 1
    // means the repeated call sent nothing.
    d->SetForceCullMode(0);
    EXPECT_EQ(1u, rec.CountDisables(GL_CULL_FACE));
    d->SetForceCullMode(0);
    EXPECT_EQ(1u, rec.CountDisables(GL_CULL_FACE)) << "the same forced mode again changes nothing";
    d->SetForceCullMode(-1);
    EXPECT_EQ(1u, rec.CountEnables(GL_CULL_FACE)) << "back to the state's own back-face culling";
    d->SetGlobalDepthBias(0.0f, 0.0f);
    // Clearing after the global bias has changed means the offset must come from the next
    // SetRasterState. The description is unchanged, yet the state has to be applied again, now
    // with 0.5 and 2.
    rec.Clear();
    d->SetRasterState(d->CreateRasterState(raster));
    EXPECT_EQ(1u, rec.polygonOffsets.size()) << "the state's own bias again";
    EXPECT_EQ((std::array<float, 2>{0.5f, 2.0f}), rec.polygonOffsets.back());

    // sRGB writes cannot be switched on OpenGL ES: the request is kept, the answer is false.
    d->SetSRGBWrite(true);
    EXPECT_TRUE(d->GetSRGBWriteRequested());
    EXPECT_FALSE(d->GetSRGBWrite());
    EXPECT_TRUE(d->CheckErrors("winding"));
}
