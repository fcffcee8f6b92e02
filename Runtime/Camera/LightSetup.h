#pragma once

// Handing lights to shaders: the attenuation curve and importance terms that rank lights for an
// object, the lighting mode of a render node, the per-object forward lights block (main light,
// per-pixel lights, per-vertex lights, the rest folded into spherical harmonics, with fades at
// the class boundaries), writing a light into the device's built-in values and keywords, the
// light's scissor rectangle and the per-camera cache of rendered shadow maps.

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Containers/GrowableBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

#include <map>
#include <memory>
#include <vector>

class GfxDevice;
class RenderTexture;
class ShaderPropertySheet;
struct AABB;
struct RenderNode;
struct ShaderRenderState;
using ShaderPassContext = ShaderRenderState;

enum ObjectLightingMode
{
    kLightingModeLightmapped = 0,
    kLightingModeAmbientOnly = 1,
    kLightingModeProbes = 2,
    kLightingModeLightmapAndProbes = 3,
    kLightingModeProbesLOD = 4,
    kLightingModeCustomSH = 5,
};

enum { kMaxForwardVertexLights = 4, kMaxVertexLitLights = 8 };

// One light of an object's light list: its index among the lights in view and its weight
// (importance), the list sorted by weight, highest first.
struct LightListEntry
{
    int32_t index;
    float weight;
};

// What the render loop tells the block builder about one object.
struct ForwardLightingSettings
{
    enum : uint8_t
    {
        kFlagLightmapped = 1 << 0,   // no vertex or SH lights
        kFlagVertexLit = 1 << 1,
        kLightingModeShift = 2,      // bits 2..4
        kFlagNoAdditivePass = 1 << 5, // no per-pixel lights
        kFlagMainLightOnly = 1 << 6,  // the object's list is not examined
    };
    enum : uint8_t
    {
        kOptionProbesForUsage3 = 1 << 0,
        kOptionProbesForUsage1And2 = 1 << 1,
    };

    uint8_t flags = 0;
    uint8_t options = 0;
    int pixelLightCountLimit = 4;
    SphericalHarmonicsL2 ambientSH;

    int GetLightingMode() const { return (flags >> kLightingModeShift) & 7; }
    void SetLightingMode(int mode) { flags = (uint8_t)((flags & ~(7 << kLightingModeShift)) | ((mode & 7) << kLightingModeShift)); }
};

// Light probes for the block builder; without a context (or a function) an object gets no probe
// lighting and every occlusion is 1.
struct ForwardLightProbeContext
{
    // Adds the probe lighting at the object into sh.
    void (*interpolateSH)(const RenderNode& node, SphericalHarmonicsL2& sh) = nullptr;
    // The probe occlusion of the light with that probe occlusion index at the object.
    float (*interpolateOcclusion)(const RenderNode& node, int probeOcclusionLightIndex) = nullptr;
    // Whether the node's proxy volume record exists (light-probe usage 2).
    bool (*hasProxyVolume)(const RenderNode& node) = nullptr;
};

// One object's lights, written into the render loop's byte buffer and addressed by offset (the
// buffer may move). The fixed part is followed by the light list (pixel lights, then vertex
// lights) and one occlusion float per listed light. Padding is explicit and zero.
struct ForwardLightsBlock
{
    Vector4f sh[kSHShaderVectorCount];
    int32_t lightingMode;
    int32_t padding0;
    const ActiveLight* mainLight;
    float mainLightOcclusion;
    int32_t pixelLightCount;
    int32_t vertexLightCount;
    float lastPixelLightBlend;
    float lastVertexLightBlend;
    int32_t padding1;

    int GetLightCount() const { return pixelLightCount + vertexLightCount; }
    const ActiveLight* const* GetLights() const { return reinterpret_cast<const ActiveLight* const*>(this + 1); }
    const float* GetLightOcclusions() const { return reinterpret_cast<const float*>(GetLights() + GetLightCount()); }
    // Bytes of a block holding count lights (a multiple of 8, so the next block is aligned).
    static size_t GetSize(int count) { return (sizeof(ForwardLightsBlock) + count * (sizeof(void*) + sizeof(float)) + 7) & ~(size_t)7; }
};
static_assert(sizeof(ForwardLightsBlock) == 152, "forward lights blocks are padding-free");
static_assert(sizeof(ForwardLightsBlock) % 8 == 0, "the light list after the block is pointer-aligned");

inline const ForwardLightsBlock& GetForwardLightsBlock(const GrowableBuffer& buffer, size_t offset)
{
    return *reinterpret_cast<const ForwardLightsBlock*>(static_cast<const uint8_t*>(buffer.GetData()) + offset);
}

// 1 / (1 + 25 t) below t = 0.64, then falling linearly to 0 at t = 1; 0 beyond. t = d^2 / r^2.
// The built-in attenuation texture (1024 x 1) holds this curve.
float LightAttenuationNormalized(float t);
// 1 / (1 + 25 d^2 / r^2) per component.
Vector4f LightAttenuation4(const Vector4f& sqrDistances, const Vector4f& sqrRanges);
// 0 automatic, +1000 important, -1000 not important (and 0 for anything else).
float GetLightRenderModeBias(int renderMode);
bool IsLightValidToRender(const SharedLightData& data);
// 2 area or baked, 1 mixed with mixed mode 1, 0 otherwise.
int GetLightLightmapBakeState(const SharedLightData& data);
int GetObjectLightingMode(const ForwardLightingSettings& settings, const RenderNode& node, bool probesForLODs);

// Writes "zolva_WorldToLight" for point, spot and cookie-carrying directional lights.
void CalculateWorldToLightMatrix(const SharedLightData& data, GfxDevice& device);
void SetLightKeywords(const SharedLightData& data, ShaderKeywordSet& keywords);
// "_LightColor0" = colour x fade, and the light's texture as "_LightTexture0".
void SetLightColorAndTexture(const SharedLightData& data, ShaderPassContext& passContext, const TextureBindingInfo& cookie,
                             const TextureBindingInfo* defaultSpotCookie, const TextureBindingInfo* attenuationTexture, float fade,
                             GfxDevice& device);
void SetupForwardAddLight(const ActiveLight& light, ShaderPassContext& passContext, const TextureBindingInfo& cookie,
                          const TextureBindingInfo* defaultSpotCookie, const TextureBindingInfo* attenuationTexture, float fade,
                          GfxDevice& device);
void SetupForwardBaseLights(const ForwardLightsBlock& block, ShaderPassContext& passContext, const TextureBindingInfo* defaultSpotCookie,
                            const TextureBindingInfo* attenuationTexture, GfxDevice& device);
// The eight fixed-function light slots from count (0..8) light records.
void SetupVertexLights(int count, const LightShaderValues* lights, ShaderPassContext& passContext, GfxDevice& device);
void SetupVertexLightsFromBlock(const ForwardLightsBlock& block, ShaderPassContext& passContext, GfxDevice& device);

// Appends one block for an object and returns its offset in buffer.
size_t BuildForwardLightsBlock(GrowableBuffer& buffer, const LightListEntry* objectLights, int objectLightCount, const ActiveLights& lights,
                               const RenderNode& node, const ShaderPropertySheet* customProperties, bool removeDropped,
                               const ForwardLightingSettings& settings, float occlusionFade, const ForwardLightProbeContext* probeContext);

// Adds the light, seen from the object's bounds, as one directional term of sh.
void AddLightToSH(const AABB& objectBounds, const SharedLightData& data, SphericalHarmonicsL2& sh, float weight);

void SetLightScissorRect(const Vector4f screenRects[2], bool perEye, const RectInt& viewport, bool addViewportOrigin, int targetWidth,
                         int targetHeight, GfxDevice& device);
void RestoreScissorRect(bool wasEnabled, const RectInt& savedRect, GfxDevice& device);

// Shadow maps rendered for one camera, found again by later passes of the same camera.
class ShadowMapCache
{
public:
    struct Entry
    {
        RenderTexture* shadowMap;
        Matrix4x4f worldToShadow[4];
        float splitData[5];
        Vector4f splitSpheres[4];
        int shadowSettings;
    };

    ShadowMapCache() = default;
    ~ShadowMapCache() { ReleaseAll(); }
    ShadowMapCache(const ShadowMapCache&) = delete;
    ShadowMapCache& operator=(const ShadowMapCache&) = delete;

    const Entry* Find(int lightID) const;
    // An identifier already present keeps its first record.
    void Insert(int lightID, const Entry& entry);
    // Returns every shadow map to the temporary render texture pool, then empties the cache.
    void ReleaseAll();
    size_t GetCount() const { return m_Used; }

    // The pool's release function; without one the textures are only forgotten.
    static void SetReleaseFunction(void (*release)(RenderTexture*));

private:
    struct Slot
    {
        int lightID;
        Entry entry;
    };
    // Records stay where they are while the cache lives (Find's pointers remain valid through
    // later inserts); emptying keeps them for the next frame's lights, so a frame that caches as
    // many maps as an earlier one takes no heap block.
    std::vector<std::unique_ptr<Slot>> m_Slots;
    size_t m_Used = 0;
};
