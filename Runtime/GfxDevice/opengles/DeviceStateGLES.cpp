#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"

#include "Runtime/GfxDevice/opengles/ApiGLES.h"

namespace
{
const uint32_t kCompareFunctionsGLES[9] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const uint32_t kStencilOpsGLES[8] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
const uint32_t kBlendFactorsGLES[11] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                                        GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE,
                                        GL_ONE_MINUS_SRC_ALPHA};
// Advanced blend equations, engine operations 21 to 35 (multiply ... luminosity).
const uint32_t kAdvancedBlendOpsGLES[15] = {0x9294, 0x9295, 0x9296, 0x9297, 0x9298, 0x9299, 0x929A, 0x929B,
                                            0x929C, 0x929E, 0x92A0, 0x92AD, 0x92AE, 0x92AF, 0x92B0};
enum
{
    kBlendOpMin = 3,
    kBlendOpMax = 4,
    kBlendOpFirstAdvanced = 21,
    kBlendOpLastAdvanced = 35,
};

DeviceStateGLES* s_CurrentDeviceStateGLES = nullptr;

template <typename Set, typename T>
const T* FindOrInsert(Set& set, const T& value)
{
    return &*set.insert(value).first;
}
}

uint32_t TranslateCompareFunctionGLES(unsigned f) { return f < 9 ? kCompareFunctionsGLES[f] : GL_ALWAYS; }
uint32_t TranslateStencilOpGLES(unsigned op) { return op < 8 ? kStencilOpsGLES[op] : GL_KEEP; }
uint32_t TranslateBlendFactorGLES(unsigned f) { return f < 11 ? kBlendFactorsGLES[f] : GL_ONE; }

uint32_t TranslateBlendOpGLES(unsigned op)
{
    switch (op)
    {
        case 0: return GL_FUNC_ADD;
        case 1: return GL_FUNC_SUBTRACT;
        case 2: return GL_FUNC_REVERSE_SUBTRACT;
        case kBlendOpMin: return GL_MIN;
        case kBlendOpMax: return GL_MAX;
        default: break;
    }
    if (op >= kBlendOpFirstAdvanced && op <= kBlendOpLastAdvanced)
        return kAdvancedBlendOpsGLES[op - kBlendOpFirstAdvanced];
    // Logical operations have no OpenGL ES form.
    return GL_FUNC_ADD;
}

DeviceStateGLES* GetDeviceStateGLES() { return s_CurrentDeviceStateGLES; }
void SetDeviceStateGLES(DeviceStateGLES* state) { s_CurrentDeviceStateGLES = state; }

const BlendStateGLES* DeviceStateGLES::CreateBlendState(const GfxBlendState& desc)
{
    BlendStateGLES s{};
    s.sourceState = desc;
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
        t.kindFlags = ((minMax(rt.blendOp) || minMax(rt.blendOpAlpha)) ? 1u : 0u) | ((advanced(rt.blendOp) || advanced(rt.blendOpAlpha)) ? 2u : 0u);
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
    defaultDepthState = FindOrInsert(depthStates, depth);

    GfxBlendState blend{};
    for (GfxRenderTargetBlendState& rt : blend.renderTargets)
    {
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
    programDirty = true;
    for (TextureUnitStateGLES& u : textureUnits)
        u = TextureUnitStateGLES();
    unitsInUse = 0;
    activeUnit = -1;
    depthState = nullptr;
    stencilState = nullptr;
    blendState = nullptr;
    rasterState = nullptr;
    stencilRef = -1;
    scissorEnabled = false;
}
