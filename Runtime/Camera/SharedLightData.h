#pragma once

// The render-side record of a Light: every value culling, shadows and the render loops read, in
// one reference-counted object that the main thread hands to jobs and to the render thread
// without copying. The light owns one reference and writes only while it holds the only one
// (copy-on-write, Light::UnshareLightData); readers take their own references, and whoever drops
// the last one destroys and frees the record under its own label, on whatever thread that is.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Serialization/TransferForward.h"
#include "Runtime/Utilities/SharedObject.h"

#include <cstdint>

class RenderEventCommandBuffers;
class Transform;

enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
};

enum LightRenderMode
{
    kLightRenderModeAuto = 0,
    kLightRenderModeImportant = 1,
    kLightRenderModeNotImportant = 2,
};

enum LightmapBakeType
{
    kLightmapBakeMixed = 1,
    kLightmapBakeBaked = 2,
    kLightmapBakeRealtime = 4,
};

struct LightmapBakeMode
{
    DECLARE_SERIALIZE_NO_PPTR(LightmapBakeMode)
    int32_t lightmapBakeType;
    int32_t mixedLightingMode;
};

// What the lightmapper left for the light (five 32-bit words, copied as bytes).
struct LightBakingOutput
{
    DECLARE_SERIALIZE_NO_PPTR(LightBakingOutput)
    int32_t probeOcclusionLightIndex;
    int32_t occlusionMaskChannel;
    LightmapBakeMode lightmapBakeMode;
    bool isBaked;
    uint8_t padding[3];

    LightBakingOutput() : probeOcclusionLightIndex(-1), occlusionMaskChannel(-1), lightmapBakeMode{kLightmapBakeRealtime, 2}, isBaked(false), padding{0, 0, 0} {}
};
static_assert(sizeof(LightBakingOutput) == 20, "the baking output is five 32-bit words");

struct ShadowSettings
{
    DECLARE_SERIALIZE_NO_PPTR(ShadowSettings)
    int32_t m_Type = 0;
    int32_t m_Resolution = -1;
    int32_t m_CustomResolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;
};

// The light as the shaders see it (64 bytes). Spot: world position (w 1), forward axis (w 0);
// directional: forward axis (w 0) and spot direction (1, 0, 0, 0); point: position and (1, 0, 0,
// 0); area lights keep their previous position and direction fields.
struct LightShaderValues
{
    Vector4f position;
    Vector4f spotDirection;
    Vector4f color;
    float range;
    float attenuation;  // 25 / range^2
    float spotAngle;    // degrees; -1 without a cone
    int32_t type;
};
static_assert(sizeof(LightShaderValues) == 64, "the shader input block is 64 bytes");

class SharedLightData : public ThreadSharedObject<SharedLightData, SharedObjectDeleteReleaseOp<SharedLightData> >
{
public:
    enum
    {
        kLightEventCount = 6,
        kOverrideBlockSize = 128,
        kFalloffStateSize = 52,
    };

    // The light falloff table the global-illumination manager builds once; every light data holds
    // one counted reference to the manager's current table.
    class ZolvaInputLightFalloffTable
    {
    public:
        ZolvaInputLightFalloffTable(MemLabelId label, const float* values, int count);
        ZolvaInputLightFalloffTable(const ZolvaInputLightFalloffTable&) = delete;
        ZolvaInputLightFalloffTable& operator=(const ZolvaInputLightFalloffTable&) = delete;

        void Retain() { __atomic_add_fetch(&m_Count, 1, __ATOMIC_SEQ_CST); }
        // The last release frees the table data and the holder.
        void Release();
        int GetCount() const { return __atomic_load_n(&m_Count, __ATOMIC_SEQ_CST); }
        const float* GetData() const { return m_Data; }
        int GetSize() const { return m_Size; }

    private:
        ~ZolvaInputLightFalloffTable();
        MemLabelId m_Label;
        int32_t m_Count;
        float* m_Data;
        int32_t m_Size;
    };

    explicit SharedLightData(MemLabelId label);
    // Copy-on-write's copy: every value, a fresh override block, clones of the command buffers, a
    // new reference on the falloff table; count 1. The source is only read.
    SharedLightData(MemLabelId label, const SharedLightData& source);
    ~SharedLightData() override;

    // The defaults of a new light; frees the override block and re-takes the current falloff table.
    virtual void ResetToDefaults();
    void Reset() { ResetToDefaults(); }

    // Drops every light-event command buffer (the light's cleanup runs it before its release).
    void ReleaseCommandBuffers();

    // The cookie rule and the clamps; NaN passes the lower clamps.
    void Validate();
    void CheckConsistency() { Validate(); }

    void SetTransformMatrices(Transform& transform);
    // cookieBinding from the cookie texture, or texture id 0.
    void UpdateCookieBinding();
    void UpdateCookie() { UpdateCookieBinding(); }

    void ComputeEffectiveColor(bool linearIntensity);
    void ComputeFinalColor(bool linearIntensity) { ComputeEffectiveColor(linearIntensity); }
    // Effective colour (with the graphics settings' linear-intensity switch), spot terms, shader
    // input and area range.
    void Precalc();

    // (bake type, mixed lighting mode) as realtime lighting treats the light.
    LightmapBakeMode GetEffectiveBakeMode() const;

    // The override block (128 bytes); null clears it.
    void SetOverrideBlock(const void* bytes);
    const void* GetOverrideBlock() const { return overrideBlock; }

    RenderEventCommandBuffers& GetCommandBuffers() { return *commandBuffers; }
    const RenderEventCommandBuffers& GetCommandBuffers() const { return *commandBuffers; }

    // The range used wherever a range is needed: the derived area range for area lights.
    float GetRange() const { return m_Type == kLightArea ? areaRange : m_Range; }

    // The table every new or reset light data takes; the global-illumination manager installs
    // it (null: none). Without one a light data's reference does not change.
    static void SetCurrentFalloffTable(ZolvaInputLightFalloffTable* table);
    static ZolvaInputLightFalloffTable* GetCurrentFalloffTable();
    // Releases the held table and takes the current one (nothing when none is installed).
    void RefreshFalloffTable();

    int32_t lightInstanceID;
    ColorRGBAf m_Color;
    uint32_t m_CullingMask;
    int32_t m_Type;
    float m_Intensity;
    float m_Range;
    Vector2f m_AreaSize;
    float m_SpotAngle;
    float m_CookieSize;
    float spotCotangent;
    float spotInverseCosine;
    int32_t m_RenderMode;
    LightBakingOutput m_BakingOutput;
    int32_t m_Lightmapping;
    int32_t m_LightShadowCasterMode;
    bool hasCookie;
    bool m_DrawHalo;
    int32_t m_Cookie; // instance id of a Texture
    TextureBindingInfo cookieBinding;
    float m_ColorTemperature;
    bool m_UseColorTemperature;
    ShadowSettings m_Shadows;
    void* overrideBlock;
    LightShaderValues shaderInput;
    ColorRGBAf effectiveColor;
    float areaRange;
    RenderEventCommandBuffers* commandBuffers;
    Matrix4x4f lightToWorld;
    Matrix4x4f worldToLight;
    float m_BounceIntensity;
    uint8_t falloffState[kFalloffStateSize];
    ZolvaInputLightFalloffTable* falloffTable;
};

// Whether lights take their intensity in linear space: the graphics settings' switch (false
// without graphics settings).
bool GetLightsUseLinearIntensity();

// The shader input of a light: fills data.shaderInput from its type, matrices and effective
// colour. A type outside 0..3 logs "Unsupported light type" and keeps position, direction and
// spot fields.
void CalculateLightShaderValues(SharedLightData& data);
inline void ComputeLightShaderInput(SharedLightData& data) { CalculateLightShaderValues(data); }
