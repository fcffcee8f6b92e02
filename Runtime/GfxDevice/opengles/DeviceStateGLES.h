#pragma once

// What the OpenGL ES device knows of the GL pipeline state, and the render state objects it hands
// out. State objects are made once per distinct description and kept for the device's life in
// ordered sets (a node never moves, so a handed-out pointer stays valid); setting a state is then
// a pointer comparison first and a per-field comparison second.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <cstring>
#include <set>

class GLInterfaceGLES;

// A depth state: the description and the GL comparison it translates to.
struct DepthStateGLES : DeviceDepthState
{
    uint16_t glFunc;
};

// A stencil state: the description and, per face, the GL comparison and the GL operations
// (stencil fail, depth fail, pass).
struct StencilStateGLES : DeviceStencilState
{
    uint32_t glFuncFront, glFuncBack;
    uint32_t glOpsFront[3], glOpsBack[3];
};

// One render target of a blend state in GL terms. kindFlags: bit 0 a Min or Max operation, bit 1
// an advanced blend operation.
struct BlendTargetGLES
{
    uint32_t srcColor, dstColor, srcAlpha, dstAlpha;
    uint32_t equationColor, equationAlpha;
    uint32_t kindFlags;
};

struct BlendStateGLES : DeviceBlendState
{
    BlendTargetGLES targets[8];
    uint8_t blendEnabled;
};

struct RasterStateGLES : DeviceRasterState
{
};

// Whole-description comparisons: two state objects are the same object exactly when their
// descriptions (and, for depth, the GL comparison) are byte for byte equal.
struct DepthStateKeyLessGLES
{
    bool operator()(const DepthStateGLES& a, const DepthStateGLES& b) const
    {
        const int c = std::memcmp(&a.sourceState, &b.sourceState, sizeof(GfxDepthState));
        return c != 0 ? c < 0 : a.glFunc < b.glFunc;
    }
};
struct StencilStateKeyLessGLES
{
    bool operator()(const StencilStateGLES& a, const StencilStateGLES& b) const
    {
        return std::memcmp(&a.sourceState, &b.sourceState, sizeof(GfxStencilState)) < 0;
    }
};
struct BlendStateKeyLessGLES
{
    bool operator()(const BlendStateGLES& a, const BlendStateGLES& b) const
    {
        return std::memcmp(&a.sourceState, &b.sourceState, sizeof(GfxBlendState)) < 0;
    }
};
struct RasterStateKeyLessGLES
{
    bool operator()(const RasterStateGLES& a, const RasterStateGLES& b) const
    {
        return std::memcmp(&a.sourceState, &b.sourceState, sizeof(GfxRasterState)) < 0;
    }
};

// The texture bound on one unit: name -1, sampler -1 and target 0 when unknown.
struct TextureUnitStateGLES
{
    uint32_t texture = 0xFFFFFFFFu;
    uint32_t sampler = 0xFFFFFFFFu;
    uint32_t target = 0;
};

enum { kDeviceStateTextureUnitsGLES = 64, kDeviceStateSamplerObjectsGLES = 512 };

struct DeviceStateGLES
{
    GLInterfaceGLES* api = nullptr;
    // Set when a program is bound or state is reset: the draw path re-applies built-in values.
    bool programDirty = true;
    // The uniform-buffer table (constant buffers by id) of the constant-buffer cache.
    void* constantBuffers = nullptr;

    TextureUnitStateGLES textureUnits[kDeviceStateTextureUnitsGLES];
    int unitsInUse = 0;
    int activeUnit = -1;
    uint32_t samplerObjects[kDeviceStateSamplerObjectsGLES] = {};

    const DepthStateGLES* depthState = nullptr;
    const StencilStateGLES* stencilState = nullptr;
    const BlendStateGLES* blendState = nullptr;
    const RasterStateGLES* rasterState = nullptr;
    int stencilRef = -1;
    bool invertWinding = false;
    bool scissorEnabled = false;
    RectInt viewport = {0, 0, 0, 0};
    RectInt scissorRect = {0, 0, 0, 0};

    const DepthStateGLES* defaultDepthState = nullptr;
    const BlendStateGLES* defaultBlendState = nullptr;

    std::set<DepthStateGLES, DepthStateKeyLessGLES> depthStates;
    std::set<StencilStateGLES, StencilStateKeyLessGLES> stencilStates;
    std::set<BlendStateGLES, BlendStateKeyLessGLES> blendStates;
    std::set<RasterStateGLES, RasterStateKeyLessGLES> rasterStates;

    // Found or inserted; the same description always gives the same object.
    const BlendStateGLES* CreateBlendState(const GfxBlendState& desc);
    const DepthStateGLES* CreateDepthState(const GfxDepthState& desc);
    const StencilStateGLES* CreateStencilState(const GfxStencilState& desc);
    const RasterStateGLES* CreateRasterState(const GfxRasterState& desc);

    // The state with every write mask replaced by mask (state itself when they all match already;
    // null means the current blend state).
    const BlendStateGLES* GetBlendStateWithWriteMask(const BlendStateGLES* state, uint8_t mask);
    // The variant with the given depth write (null: the current depth state).
    const DepthStateGLES* GetDepthStateWithWrite(const DepthStateGLES* state, bool write);
    // The variant with the given stencil write mask (null: the current stencil state).
    const StencilStateGLES* GetStencilStateWithWriteMask(const StencilStateGLES* state, uint8_t mask);

    // Makes the default depth state (no depth write, GL_ALWAYS) and the default blend state (no
    // colour output) and clears the sampler-object names.
    void CreateDefaultStates();
    // Everything cached about GL becomes unknown; the default states become current.
    void Invalidate();
};

// The GL comparison, stencil operation, blend factor and blend equation of the engine's values.
uint32_t TranslateCompareFunctionGLES(unsigned engineFunction);
uint32_t TranslateStencilOpGLES(unsigned engineOp);
uint32_t TranslateBlendFactorGLES(unsigned engineFactor);
uint32_t TranslateBlendOpGLES(unsigned engineOp);

// The state cache of the current device (null when none).
DeviceStateGLES* GetDeviceStateGLES();
void SetDeviceStateGLES(DeviceStateGLES* state);
