/*
 * Turns engine render state descriptions into GL constants and hands out one shared object per
 * distinct description. Each Create method copies the description into a fresh object, fills in
 * the translated fields and inserts it into the matching ordered set, which returns the object
 * already there when an equal one exists. The variant getters change one field in a copy of a
 * description and go back through Create, so repeated requests give the same pointer. Invalidate
 * forgets what is bound but leaves the sets alone, so pointers handed out earlier keep working.
 */
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"

#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GLTranslationTablesGLES.h"

namespace
{
enum
{
    kBlendOpMin = kGLBlendOpMin,
    kBlendOpMax = kGLBlendOpMax,
    kBlendOpFirstAdvanced = kGLBlendOpFirstAdvanced,
    kBlendOpLastAdvanced = kGLBlendOpLastAdvanced,
};

DeviceStateGLES* s_CurrentDeviceStateGLES = nullptr;

// An insert that meets an equal key leaves the set unchanged and yields the stored element, so the
// new value is dropped. The address stays good because set nodes do not move and the sets are not
// erased from here.
template <typename Set, typename T>
const T* FindOrInsert(Set& set, const T& value)
{
    return &*set.insert(value).first;
}
}

// The GL interface's translation tables (out-of-range values fall back to the neutral ones).
uint32_t TranslateCompareFunctionGLES(unsigned f) { return f < kGLCompareFunctionCount ? gltables::kCompareFunction[f] : GL_ALWAYS; }
uint32_t TranslateStencilOpGLES(unsigned op) { return op < kGLStencilOpCount ? gltables::kStencilOp[op] : GL_KEEP; }
uint32_t TranslateBlendFactorGLES(unsigned f) { return f < kGLBlendFactorCount ? gltables::kBlendFactor[f] : GL_ONE; }
uint32_t TranslateBlendOpGLES(unsigned op) { return op < kGLBlendOpCount ? gltables::kBlendOp[op] : GL_FUNC_ADD; }

DeviceStateGLES* GetDeviceStateGLES() { return s_CurrentDeviceStateGLES; }
void SetDeviceStateGLES(DeviceStateGLES* state) { s_CurrentDeviceStateGLES = state; }

const BlendStateGLES* DeviceStateGLES::CreateBlendState(const GfxBlendState& desc)
{
    BlendStateGLES s{};
    s.sourceState = desc;
    // Separate blending per target switches the flag on by itself, even when all eight targets
    // hold pass-through values.
    bool enabled = desc.separateMRTBlend != 0;
    for (int i = 0; i < 8; ++i)
    {
        const GfxRenderTargetBlendState& rt = desc.renderTargets[i];
        BlendTargetGLES& t = s.targets[i];
        t.srcColor = TranslateBlendFactorGLES(rt.srcBlend);
        t.dstColor = TranslateBlendFactorGLES(rt.dstBlend);
        t.srcAlpha = TranslateBlendFactorGLES(rt.srcBlendAlpha);
        t.dstAlpha = TranslateBlendFactorGLES(rt.dstBlendAlpha);
        t.equationColor = TranslateBlendOpGLES(rt.blendOp);
        t.equationAlpha = TranslateBlendOpGLES(rt.blendOpAlpha);
        auto minMax = [](unsigned op) { return op == kBlendOpMin || op == kBlendOpMax; };
        auto advanced = [](unsigned op) { return op >= kBlendOpFirstAdvanced && op <= kBlendOpLastAdvanced; };
        // Colour and alpha operations are tested together: a Min colour operation with an advanced
        // alpha operation gives 1 | 2 = 3.
        t.kindFlags = ((minMax(rt.blendOp) || minMax(rt.blendOpAlpha)) ? 1u : 0u) | ((advanced(rt.blendOp) || advanced(rt.blendOpAlpha)) ? 2u : 0u);
        // One field that differs from 1, 0, 1, 0, 0, 0 in one of the eight targets enables
        // blending for the whole state. The write mask plays no part in this.
        if (rt.srcBlend != 1 || rt.dstBlend != 0 || rt.srcBlendAlpha != 1 || rt.dstBlendAlpha != 0 || rt.blendOp != 0 || rt.blendOpAlpha != 0)
            enabled = true;
    }
    s.blendEnabled = enabled ? 1 : 0;
    return FindOrInsert(blendStates, s);
}

const DepthStateGLES* DeviceStateGLES::CreateDepthState(const GfxDepthState& desc)
{
    DepthStateGLES s{};
    s.sourceState = desc;
    s.glFunc = static_cast<uint16_t>(TranslateCompareFunctionGLES(desc.depthFunc));
    return FindOrInsert(depthStates, s);
}

const StencilStateGLES* DeviceStateGLES::CreateStencilState(const GfxStencilState& desc)
{
    StencilStateGLES s{};
    s.sourceState = desc;
    s.glFuncFront = TranslateCompareFunctionGLES(desc.stencilFuncFront);
    s.glFuncBack = TranslateCompareFunctionGLES(desc.stencilFuncBack);
    s.glOpsFront[0] = TranslateStencilOpGLES(desc.stencilFailOpFront);
    s.glOpsFront[1] = TranslateStencilOpGLES(desc.stencilZFailOpFront);
    s.glOpsFront[2] = TranslateStencilOpGLES(desc.stencilPassOpFront);
    s.glOpsBack[0] = TranslateStencilOpGLES(desc.stencilFailOpBack);
    s.glOpsBack[1] = TranslateStencilOpGLES(desc.stencilZFailOpBack);
    s.glOpsBack[2] = TranslateStencilOpGLES(desc.stencilPassOpBack);
    return FindOrInsert(stencilStates, s);
}

const RasterStateGLES* DeviceStateGLES::CreateRasterState(const GfxRasterState& desc)
{
    RasterStateGLES s{};
    s.sourceState = desc;
    return FindOrInsert(rasterStates, s);
}

const BlendStateGLES* DeviceStateGLES::GetBlendStateWithWriteMask(const BlendStateGLES* state, uint8_t mask)
{
    // The fallback is the state last made current; after Invalidate there is none, and the result
    // is null.
    if (state == nullptr)
        state = blendState;
    if (state == nullptr)
        return nullptr;
    bool same = true;
    for (const GfxRenderTargetBlendState& rt : state->sourceState.renderTargets)
        same = same && rt.writeMask == mask;
    if (same)
        return state;
    GfxBlendState desc = state->sourceState;
    for (GfxRenderTargetBlendState& rt : desc.renderTargets)
        rt.writeMask = mask;
    return CreateBlendState(desc);
}

const DepthStateGLES* DeviceStateGLES::GetDepthStateWithWrite(const DepthStateGLES* state, bool write)
{
    if (state == nullptr)
        state = depthState;
    if (state == nullptr)
        return nullptr;
    // The stored value is compared as a truth value, so a depthWrite of 2 already satisfies a
    // request for true. A changed copy gets exactly 0 or 1.
    if ((state->sourceState.depthWrite != 0) == write)
        return state;
    GfxDepthState desc = state->sourceState;
    desc.depthWrite = write ? 1 : 0;
    return CreateDepthState(desc);
}

const StencilStateGLES* DeviceStateGLES::GetStencilStateWithWriteMask(const StencilStateGLES* state, uint8_t mask)
{
    if (state == nullptr)
        state = stencilState;
    if (state == nullptr)
        return nullptr;
    if (state->sourceState.writeMask == mask)
        return state;
    GfxStencilState desc = state->sourceState;
    desc.writeMask = mask;
    return CreateStencilState(desc);
}

void DeviceStateGLES::CreateDefaultStates()
{
    // Description 0 (no depth write, compare function 0) compares with GL_ALWAYS.
    DepthStateGLES depth{};
    depth.sourceState = {0, 0};
    depth.glFunc = GL_ALWAYS;
    // Inserted directly, because CreateDepthState would take the comparison for function 0 from
    // the table. The set's ordering includes glFunc, so a different table value would make a
    // second object for description {0, 0}.
    defaultDepthState = FindOrInsert(depthStates, depth);

    GfxBlendState blend{};
    for (GfxRenderTargetBlendState& rt : blend.renderTargets)
    {
        // Mask 0 keeps colour from being written. The factors and operations below are the
        // pass-through values CreateBlendState tests for, so blendEnabled comes out 0.
        rt.writeMask = 0;
        rt.srcBlend = 1;
        rt.dstBlend = 0;
        rt.srcBlendAlpha = 1;
        rt.dstBlendAlpha = 0;
        rt.blendOp = 0;
        rt.blendOpAlpha = 0;
    }
    defaultBlendState = CreateBlendState(blend);
    std::memset(samplerObjects, 0, sizeof(samplerObjects));
}

void DeviceStateGLES::Invalidate()
{
    // Makes the draw path apply the built-in values again, since they may no longer match what GL
    // holds.
    programDirty = true;
    for (TextureUnitStateGLES& u : textureUnits)
        u = TextureUnitStateGLES();
    unitsInUse = 0;
    activeUnit = -1;
    // With these pointers null, the variant getters return null for a null argument until a state
    // is made current again.
    depthState = nullptr;
    stencilState = nullptr;
    blendState = nullptr;
    rasterState = nullptr;
    stencilRef = -1;
    scissorEnabled = false;
}
