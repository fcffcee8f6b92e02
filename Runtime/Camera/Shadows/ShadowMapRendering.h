#pragma once

// Rendering a prepared shadow map: a temporary render texture named "Shadowmap", the light's
// built-in values, the light's command buffers around the map and around each pass, and the
// casters drawn face by face (point lights), cascade by cascade into the atlas cells
// (directional lights) or once (spot lights). The caster drawing of each split is spread over
// scratch records that the device runs as asynchronous commands.

#include "Runtime/Camera/Shadows/ShadowCasterDrawing.h"
#include "Runtime/Camera/Shadows/ShadowMapJob.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class RenderBufferManager;
class RenderTexture;

// Light events of the shadow passes (the light's command buffers).
enum ShadowLightEvent
{
    kShadowLightEventBeforeShadowMap = 0,
    kShadowLightEventAfterShadowMap = 1,
    kShadowLightEventBeforeShadowPass = 4,
    kShadowLightEventAfterShadowPass = 5,
};
// Pass masks of events 4 and 5: 1 << face, 0x40 << cascade, 0x400 for a spot light.
enum : int
{
    kShadowPassMaskCascadeShift = 6,
    kShadowPassMaskSpot = 0x400,
    kShadowCastersPerScratch = 128,
};

// What rendering needs besides the header and the caller's shader state.
struct ShadowMapRenderInput
{
    GfxDevice* device = nullptr;
    RenderBufferManager* pool = nullptr;       // null: the engine's pool
    const RenderNodeQueue* casterNodes = nullptr;
    const dynamic_array<ShadowCasterEntry>* casters = nullptr;
    const dynamic_array<ShadowCasterMaterialSlot>* slots = nullptr;
    int parallelJobCount = 1;                  // the device's parallel jobs for the caster count
    bool enableDynamicBatching = true;
    bool instancing = false;
    bool deviceDoublesBias = false;            // devices whose depth bias needs doubling
    bool softShadowCapability = false;         // the device flag of the soft-shadow path and bilinear maps
    bool deviceDisablesSoftShadows = false;
    bool singlePassDepthOnly = false;          // device kinds that cannot use depth code 2
};

// Renders the map and returns it (the caller releases it into the pool), or null when the
// texture cannot be had. Waits for the matrix job first.
RenderTexture* RenderShadowMap(ShadowMapJobHeader& header, ShaderPassContext& shaderState, const ShadowMapRenderInput& input);

// The device command of one scratch: draws its casters for its split (cube faces filter the
// casters by the face's side planes first).
void RenderShadowMapSplit(GfxDeviceAsyncCommand::ArgScratch* scratch, const GfxDeviceAsyncCommand::Arg* header);

// Copies the keywords and properties into every scratch, with the stereo keywords and the
// command-buffer flag cleared in the copies.
void CopyShaderStateToScratches(ShadowMapJobHeaderScratch* const* scratches, int count, const ShaderPassContext& shaderState);

// The atlas cell of a cascade: column index % columns, row index / columns.
RectInt CalculateShadowCascadeViewport(const ShadowCascadeLayout& layout, int cascade);

// Splits of the caster list into scratch slices: min(jobs, ceil(count / 128)) slices (at least
// one), equal sizes with the remainder in the last.
int CalculateShadowScratchCount(int casterCount, int parallelJobCount);
