/*
 * Keeps one light's settings together with the values derived from them, in a reference-counted
 * record that can be cloned. Setting fields feed Precalc, which computes the effective colour, the
 * spot terms, the shader values and the area range. Validate forces the settings into legal ranges
 * and should run before Precalc, because the spot formulas divide by the sine and cosine of the
 * half angle. Each record owns its command buffer lists and its override block, while the falloff
 * table is shared between records by reference count. A file-level pointer names the current
 * falloff table, and records adopt it only when RefreshFalloffTable runs.
 */
#include "Runtime/Camera/SharedLightData.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // Borrowed pointer: setting it takes no reference, so whoever installs a table must keep it
    // alive while it is current.
    SharedLightData::ZolvaInputLightFalloffTable* gCurrentFalloffTable = nullptr;

    // Replaces value only when it compares below bound, so NaN stays.
    void ClampBelow(float& value, float bound)
    {
        if (value < bound)
            value = bound;
    }
    void ClampAbove(float& value, float bound)
    {
        if (value > bound)
            value = bound;
    }
    // The upper bound is applied last, so it would win if low ever exceeded high.
    void ClampRange(float& value, float low, float high)
    {
        ClampBelow(value, low);
        ClampAbove(value, high);
    }

    RenderEventCommandBuffers* NewEventBuffers(MemLabelId label)
    {
        // One list per light event; the copy constructor's loop over kLightEventCount depends on
        // this size.
        return ZOLVA_NEW(RenderEventCommandBuffers, label)(SharedLightData::kLightEventCount);
    }

    void ClearBindingToNoTexture(TextureBindingInfo& binding)
    {
        memset(&binding, 0, sizeof(binding));
    }
}

// ---- falloff table ----

SharedLightData::ZolvaInputLightFalloffTable::ZolvaInputLightFalloffTable(MemLabelId label, const float* values, int count)
    : m_Label(label), m_Count(1), m_Data(nullptr), m_Size(count > 0 ? count : 0)
{
    // A negative count was already turned into 0, so such a table holds no data. If the allocation
    // fails the size also drops to 0, which keeps m_Size from promising entries that do not exist.
    // Null values with a positive count give a table of zeros.
    if (m_Size > 0)
    {
        m_Data = static_cast<float*>(MallocWithLabel(sizeof(float) * (size_t)m_Size, 16, label));
        if (m_Data == nullptr)
            m_Size = 0;
        else if (values != nullptr)
            memcpy(m_Data, values, sizeof(float) * (size_t)m_Size);
        else
            memset(m_Data, 0, sizeof(float) * (size_t)m_Size);
    }
}

SharedLightData::ZolvaInputLightFalloffTable::~ZolvaInputLightFalloffTable()
{
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, m_Label);
}

void SharedLightData::ZolvaInputLightFalloffTable::Release()
{
    // The decrement and the test are one atomic step, so of several threads releasing at once just
    // one sees 0 and destroys the table. The count starts at 1, which is the creator's reference.
    if (__atomic_sub_fetch(&m_Count, 1, __ATOMIC_SEQ_CST) == 0)
    {
        // Copied to a local because the member may not be read once the destructor has run, and
        // the free below still needs it.
        MemLabelId label = m_Label;
        this->~ZolvaInputLightFalloffTable();
        FreeWithLabel(this, label);
    }
}

void SharedLightData::SetCurrentFalloffTable(ZolvaInputLightFalloffTable* table)
{
    gCurrentFalloffTable = table;
}

SharedLightData::ZolvaInputLightFalloffTable* SharedLightData::GetCurrentFalloffTable()
{
    return gCurrentFalloffTable;
}

// Swaps this record's reference over to the current table. With no current table the record keeps
// the one it has.
void SharedLightData::RefreshFalloffTable()
{
    ZolvaInputLightFalloffTable* current = gCurrentFalloffTable;
    if (current == nullptr)
        return;
    // Retain comes before Release because both may be the same table: with a count of 1, releasing
    // first would destroy the table about to be stored.
    current->Retain();
    if (falloffTable != nullptr)
        falloffTable->Release();
    falloffTable = current;
}

bool GetLightsUseLinearIntensity()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    // Without settings the answer is false, which sends ComputeEffectiveColor down its gamma
    // branch.
    return settings != nullptr && settings->GetLightsUseLinearIntensity();
}

// ---- record ----

SharedLightData::SharedLightData(MemLabelId label)
    : ThreadSharedObject<SharedLightData, SharedObjectDeleteReleaseOp<SharedLightData> >(label)
{
    // The R-only fields get their values here too so that a record is never read uninitialised.
    lightInstanceID = 0;
    m_Color = ColorRGBAf(1, 1, 1, 1);
    m_CullingMask = 0xFFFFFFFFu;
    m_Type = kLightPoint;
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_AreaSize = Vector2f(1.0f, 1.0f);
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    // The spot terms and areaRange stay at 0 until Precalc runs; this constructor does not call
    // it.
    spotCotangent = 0.0f;
    spotInverseCosine = 0.0f;
    m_RenderMode = kLightRenderModeAuto;
    m_Lightmapping = kLightmapBakeRealtime;
    m_LightShadowCasterMode = 0;
    hasCookie = false;
    m_DrawHalo = false;
    m_Cookie = 0;
    ClearBindingToNoTexture(cookieBinding);
    m_ColorTemperature = 6570.0f;
    m_UseColorTemperature = false;
    overrideBlock = nullptr;
    memset(&shaderInput, 0, sizeof(shaderInput));
    shaderInput.position.w = 1.0f;
    shaderInput.spotDirection.w = 1.0f;
    shaderInput.type = kLightDirectional;
    effectiveColor = ColorRGBAf(1, 1, 1, 1);
    areaRange = 0.0f;
    commandBuffers = NewEventBuffers(label);
    lightToWorld.SetIdentity();
    worldToLight.SetIdentity();
    m_BounceIntensity = 1.0f;
    memset(falloffState, 0, sizeof(falloffState));
    falloffTable = nullptr;
}

SharedLightData::SharedLightData(MemLabelId label, const SharedLightData& source)
    : ThreadSharedObject<SharedLightData, SharedObjectDeleteReleaseOp<SharedLightData> >(label)
{
    lightInstanceID = source.lightInstanceID;
    m_Color = source.m_Color;
    m_CullingMask = source.m_CullingMask;
    m_Type = source.m_Type;
    m_Intensity = source.m_Intensity;
    m_Range = source.m_Range;
    m_AreaSize = source.m_AreaSize;
    m_SpotAngle = source.m_SpotAngle;
    m_CookieSize = source.m_CookieSize;
    spotCotangent = source.spotCotangent;
    spotInverseCosine = source.spotInverseCosine;
    m_RenderMode = source.m_RenderMode;
    m_BakingOutput = source.m_BakingOutput;
    m_Lightmapping = source.m_Lightmapping;
    m_LightShadowCasterMode = source.m_LightShadowCasterMode;
    hasCookie = source.hasCookie;
    m_DrawHalo = source.m_DrawHalo;
    m_Cookie = source.m_Cookie;
    cookieBinding = source.cookieBinding;
    m_ColorTemperature = source.m_ColorTemperature;
    m_UseColorTemperature = source.m_UseColorTemperature;
    m_Shadows = source.m_Shadows;
    // Must be null before the call below, which reads the field to decide whether to allocate. The
    // copy then gets its own block, or none if the source has none.
    overrideBlock = nullptr;
    SetOverrideBlock(source.overrideBlock);
    shaderInput = source.shaderInput;
    effectiveColor = source.effectiveColor;
    areaRange = source.areaRange;
    // The copy owns clones; the source's lists are left as they are, since readers may be walking
    // them on another thread.
    commandBuffers = NewEventBuffers(label);
    for (int e = 0; e < kLightEventCount; ++e)
    {
        const dynamic_array<RenderingCommandBuffer*>& buffers = source.commandBuffers->GetBuffers(e);
        const dynamic_array<int>& masks = source.commandBuffers->GetMasks(e);
        for (size_t i = 0; i < buffers.size(); ++i)
        {
            // Null entries are dropped, so positions can shift: A, null, B becomes A, B. Each
            // clone still gets the mask from its source index.
            if (buffers[i] == nullptr)
                continue;
            RenderingCommandBuffer* clone = NewSharedObject<RenderingCommandBuffer>(buffers[i]->GetMemoryLabel(), *buffers[i]);
            commandBuffers->AddBuffer(e, clone, masks[i]);
            // Gives up the creation reference, leaving the clone's lifetime to the list it was
            // added to.
            clone->Release();
        }
    }
    lightToWorld = source.lightToWorld;
    worldToLight = source.worldToLight;
    m_BounceIntensity = source.m_BounceIntensity;
    memcpy(falloffState, source.falloffState, sizeof(falloffState));
    falloffTable = source.falloffTable;
    // The table is shared rather than cloned, so the copy needs a reference of its own to balance
    // the Release in the destructor.
    if (falloffTable != nullptr)
        falloffTable->Retain();
}

SharedLightData::~SharedLightData()
{
    if (commandBuffers != nullptr)
        ZOLVA_DELETE(commandBuffers, m_Label);
    SetOverrideBlock(nullptr);
    if (falloffTable != nullptr)
        falloffTable->Release();
}

// Leaves the instance ID, the matrices and the command buffers alone. The falloff table is not
// cleared but switched to the current one, if there is one.
void SharedLightData::ResetToDefaults()
{
    m_Color = ColorRGBAf(1, 1, 1, 1);
    m_CullingMask = 0xFFFFFFFFu;
    m_Type = kLightPoint;
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_AreaSize = Vector2f(1.0f, 1.0f);
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    m_RenderMode = kLightRenderModeAuto;
    m_BakingOutput = LightBakingOutput();
    m_Lightmapping = kLightmapBakeRealtime;
    m_LightShadowCasterMode = 0;
    hasCookie = false;
    m_DrawHalo = false;
    m_Cookie = 0;
    ClearBindingToNoTexture(cookieBinding);
    m_ColorTemperature = 6570.0f;
    m_UseColorTemperature = false;
    m_Shadows = ShadowSettings();
    SetOverrideBlock(nullptr);
    effectiveColor = ColorRGBAf(1, 1, 1, 1);
    m_BounceIntensity = 1.0f;
    memset(falloffState, 0, sizeof(falloffState));
    RefreshFalloffTable();
    // The derived defaults follow their formulas from the defaults above (cot 15 degrees,
    // 1 / cos 15 degrees, sqrt(1 / 0.005 - 1) x 0.5).
    Precalc();
}

void SharedLightData::ReleaseCommandBuffers()
{
    // Empties the lists but keeps the container, which the copy constructor dereferences without a
    // null check.
    commandBuffers->ClearAll();
}

// Copies exactly kOverrideBlockSize bytes, so the caller must supply at least that many. Null
// frees the block, and an existing block is reused. Passing the record's own block is a no-op,
// since memcpy may not be given overlapping memory.
void SharedLightData::SetOverrideBlock(const void* bytes)
{
    if (bytes == nullptr)
    {
        if (overrideBlock != nullptr)
            FreeWithLabel(overrideBlock, m_Label);
        overrideBlock = nullptr;
        return;
    }
    if (overrideBlock == nullptr)
        overrideBlock = MallocWithLabel(kOverrideBlockSize, 16, m_Label);
    if (overrideBlock != nullptr && overrideBlock != bytes)
        memcpy(overrideBlock, bytes, kOverrideBlockSize);
}

void SharedLightData::Validate()
{
    // 1-2: the cookie must fit the light type; a spot cookie must be square.
    if (m_Cookie != 0)
    {
        Texture* cookie = PPtr<Texture>(m_Cookie).Get();
        if (cookie != nullptr)
        {
            const bool isCube = cookie->GetDimension() == kTexDimCUBE;
            // Point lights need a cube texture and the other types need anything but a cube, so
            // equality of the two flags means a fit. A cookie that does not resolve to a texture
            // is left set, as there is nothing to check.
            if ((m_Type == kLightPoint) != isCube)
            {
                m_Cookie = 0;
            }
            else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
            {
                ErrorStringInstance("Spotlight cookies must be square (width and height must be equal)", lightInstanceID);
                m_Cookie = 0;
            }
        }
    }
    // 3-4.
    if (m_Type < kLightSpot)
        m_Type = kLightSpot;
    // Types are clamped before the bake mode is checked, so a value above kLightArea becomes an
    // area light and is then forced to baked below.
    if (m_Type > kLightArea)
        m_Type = kLightArea;
    if (m_Lightmapping != kLightmapBakeMixed && m_Lightmapping != kLightmapBakeBaked && m_Lightmapping != kLightmapBakeRealtime)
        m_Lightmapping = kLightmapBakeRealtime;
    if (m_Type == kLightArea)
        m_Lightmapping = kLightmapBakeBaked;
    // 5-9.
    ClampBelow(m_Range, 0.0f);
    ClampBelow(m_Intensity, 0.0f);
    ClampBelow(m_AreaSize.x, 0.0f);
    ClampBelow(m_AreaSize.y, 0.0f);
    ClampBelow(m_CookieSize, 0.0f);
    ClampRange(m_SpotAngle, 1.0f, 179.0f);
    ClampRange(m_Shadows.m_Bias, 0.0f, 10.0f);
    ClampRange(m_Shadows.m_NormalBias, 0.0f, 3.0f);
    ClampRange(m_Shadows.m_Strength, 0.0f, 1.0f);
    // The lower bound follows the range, which was made non-negative above: range 2 allows a near
    // plane of 0.02, while range 10 or more gives 0.1.
    ClampRange(m_Shadows.m_NearPlane, std::min(0.01f * m_Range, 0.1f), 10.0f);
    ClampBelow(m_BounceIntensity, 0.0f);
}

void SharedLightData::SetTransformMatrices(Transform& transform)
{
    lightToWorld = transform.GetLocalToWorldMatrixNoScale();
    worldToLight = transform.GetWorldToLocalMatrixNoScale();
}

// Looks up the texture behind m_Cookie again, so call it after the cookie changes. With no texture
// only the ID is zeroed and the other binding fields keep their old values.
void SharedLightData::UpdateCookieBinding()
{
    Texture* cookie = m_Cookie != 0 ? PPtr<Texture>(m_Cookie).Get() : nullptr;
    if (cookie != nullptr)
        FillTextureBindingInfo(cookieBinding, cookie, false);
    else
        cookieBinding.textureID = 0;
}

// The branches differ in when intensity is applied. Linear mode converts the colour first and then
// scales it; gamma mode scales first and converts the product. For a channel of 0.5 at intensity
// 2, gamma mode converts 1.0, whereas linear mode doubles the converted 0.5. Colour temperature
// counts only in linear mode.
void SharedLightData::ComputeEffectiveColor(bool linearIntensity)
{
    if (linearIntensity)
    {
        ColorRGBAf tint = m_UseColorTemperature ? CorrelatedColorTemperatureToRGB(m_ColorTemperature) : ColorRGBAf(1, 1, 1, 1);
        effectiveColor = ColorRGBAf(tint.r * GammaToLinearSpace(m_Color.r), tint.g * GammaToLinearSpace(m_Color.g),
                                    tint.b * GammaToLinearSpace(m_Color.b), tint.a * m_Color.a) * m_Intensity;
    }
    else
    {
        const float i = m_Intensity;
        effectiveColor = ColorRGBAf(GammaToLinearSpace(i * m_Color.r), GammaToLinearSpace(i * m_Color.g),
                                    GammaToLinearSpace(i * m_Color.b), i * m_Color.a);
    }
}

void SharedLightData::Precalc()
{
    ComputeEffectiveColor(GetLightsUseLinearIntensity());
    // Halves the full cone angle and turns degrees into radians: 30 becomes 15 degrees, about
    // 0.262. Validate's limits of 1 and 179 keep the half angle between 0.5 and 89.5 degrees,
    // where neither sine nor cosine reaches 0. For 15 degrees the cotangent is about 3.73 and the
    // inverse cosine about 1.035.
    const float halfAngle = m_SpotAngle * 0.5f / 360.0f * 2.0f * 3.1415927f;
    const float c = cosf(halfAngle);
    spotCotangent = c / sinf(halfAngle);
    spotInverseCosine = 1.0f / c;
    // Takes the whole record, with the colour and spot terms already refreshed.
    CalculateLightShaderValues(*this);
    // Below intensity 0.005 the light reaches nowhere (0, not the NaN of a negative root).
    areaRange = sqrtf(std::max(m_Intensity / 0.005f - 1.0f, 0.0f)) * (std::max(m_AreaSize.x, m_AreaSize.y) * 0.5f);
}

// Area lights are baked whatever the baking output says. Other lights use the recorded type only
// if they were actually baked, and count as realtime otherwise.
LightmapBakeMode SharedLightData::GetEffectiveBakeMode() const
{
    LightmapBakeMode mode;
    if (m_Type == kLightArea)
        mode.lightmapBakeType = kLightmapBakeBaked;
    else if (m_BakingOutput.isBaked)
        mode.lightmapBakeType = m_BakingOutput.lightmapBakeMode.lightmapBakeType;
    else
        mode.lightmapBakeType = kLightmapBakeRealtime;
    // Copied in all cases, even when the bake type above did not come from the baking output.
    mode.mixedLightingMode = m_BakingOutput.lightmapBakeMode.mixedLightingMode;
    return mode;
}
