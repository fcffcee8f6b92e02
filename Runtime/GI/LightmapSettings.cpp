/*
 * Keeps a scene's baked lightmap list, GI settings and light probes, and mirrors what drawing
 * needs into a reference-counted shared block. Code that edits the block calls UnshareData first,
 * so another holder keeps the contents it acquired. Loading fills the list in Transfer and turns
 * its textures into IDs in AwakeFromLoad; later list changes rebuild those records at once through
 * UpdateLightmapTextureIDs. Scenes append and remove their own runs of lightmaps, and a removal
 * returns the index shift that the remaining renderers must then be given.
 */
#include "Runtime/GI/LightmapSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <cmath>

ZOLVA_IMPLEMENT_CLASS(LightmapSettings, 157, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)
INSTANTIATE_TEMPLATE_TRANSFER(LightmapSettings)

template<class TransferFunction>
void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_Lightmap);
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Version 1 kept the directional lightmap under its old name.
        PPtr<Texture2D> indirect;
        transfer.Transfer(indirect, "m_IndirectLightmap");
        // Data without the old property leaves m_DirLightmap as it was.
        if (transfer.DidReadLastProperty())
            m_DirLightmap = indirect;
    }
    else
        TRANSFER(m_DirLightmap);
    TRANSFER(m_ShadowMask);
}

template<class TransferFunction>
void GISettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    const bool old = transfer.IsVersionSmallerOrEqual(1);
    TRANSFER(m_BounceScale);
    TRANSFER(m_IndirectOutputScale);
    TRANSFER(m_AlbedoBoost);
    TRANSFER(m_TemporalCoherenceThreshold);
    // Baked environment lighting with baked lightmaps off has nothing to take it from: stored as
    // realtime.
    unsigned int environment = m_EnvironmentLightingMode;
    // The change is made to a local copy, so saving does not alter the live setting.
    if (transfer.IsWriting() && environment == 1 && !m_EnableBakedLightmaps)
        environment = 0;
    transfer.Transfer(environment, "m_EnvironmentLightingMode");
    if (transfer.IsReading())
        m_EnvironmentLightingMode = environment;
    TRANSFER(m_EnableBakedLightmaps);
    TRANSFER(m_EnableRealtimeLightmaps);
    transfer.Align();
    if (old)
    {
        // The old flag has the opposite sense to the mode: a stored false gives 1 (baked), while
        // true or a missing property gives 0. This replaces whatever the transfer of
        // m_EnvironmentLightingMode left above.
        bool dynamicEnvironment = true;
        transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
        m_EnvironmentLightingMode = transfer.DidReadLastProperty() && !dynamicEnvironment ? 1u : 0u;
    }
}

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(11);
    const bool upToV1 = transfer.IsVersionSmallerOrEqual(1);
    const bool upToV3 = transfer.IsVersionSmallerOrEqual(3);
    const bool upToV8 = transfer.IsVersionSmallerOrEqual(8);
    const bool upToV9 = transfer.IsVersionSmallerOrEqual(9);
    const bool upToV10 = transfer.IsVersionSmallerOrEqual(10);
    // Reading and ID remapping write straight into the shared block, so it must belong to this
    // object alone before the first member is transferred.
    if (transfer.IsReading() || (transfer.IsRemapPPtrTransfer() && transfer.NeedsInstanceIDRemapping()))
        UnshareData();

    TRANSFER(m_EnlightenSceneMapping);
    TRANSFER(m_LightProbes);
    TRANSFER(m_Lightmaps);
    transfer.Align();
    transfer.Transfer(m_SharedData->m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_SharedData->m_GISettings, "m_GISettings");
    TRANSFER(m_UseShadowmask);

    // The thresholds nest, so old data passes through every later step too, oldest first. Version
    // 1 data gets mode 1 whatever it stored, while version 5 data with mode 2 is changed only by
    // the fold below.
    if (transfer.IsReading() && (upToV3 || upToV1 || upToV8 || upToV9 || upToV10))
    {
        if (upToV3)
            m_SharedData->m_LightmapsMode = 1;
        if (upToV1)
        {
            m_SharedData->m_BakeWorkflow = 1;
            m_SharedData->m_GISettings.m_EnableBakedLightmaps = true;
            m_SharedData->m_GISettings.m_EnableRealtimeLightmaps = false;
        }
        // Modes of 2 and above become 1, the directional mode; 0 and 1 are kept.
        if (upToV8 && m_SharedData->m_LightmapsMode >= 2)
            m_SharedData->m_LightmapsMode = 1;
        if (upToV9)
        {
            int shadowMaskMode = 0;
            transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
            // A missing property counts as off here, so the constructor's default of true does not
            // survive for this data.
            m_UseShadowmask = transfer.DidReadLastProperty() && shadowMaskMode > 0;
        }
        if (upToV10)
        {
            bool useShadowMask = m_UseShadowmask;
            transfer.Transfer(useShadowMask, "m_UseShadowMask");
            // This name differs from the current one only in the capital M. When it is absent, the
            // value from the previous step or from the normal transfer stands.
            if (transfer.DidReadLastProperty())
                m_UseShadowmask = useShadowMask;
        }
    }
    // Folding comes after the upgrades and before the refresh, so the render view is refreshed
    // with the final mode and GI switches.
    FoldBakeWorkflow();
    m_SharedData->RefreshRenderView();
}

LightmapSettings::LightmapSettings(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_SharedData(NewSharedObject<SharedLightmapSettingsData>(kMemDefault)), m_Lightmaps(kMemDynamicArray),
      m_SceneLightmapRanges(kMemDynamicArray), m_UseShadowmask(true)
{
}

LightmapSettings::~LightmapSettings()
{
    ReleaseOwnSharedData();
}

// Drops this object's one reference and nulls the pointer, so a second call, such as the
// destructor's after ReleaseSharedData, does nothing. The other methods use the block without a
// null check, so call this only when the object is finished with.
void LightmapSettings::ReleaseOwnSharedData()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_SharedData = nullptr;
}

void LightmapSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateLightmapTextureIDs();
}

// Restores only the shadowmask switch and the GI settings itself; the lightmap list, its scene
// ranges and the lightmaps mode are left alone.
void LightmapSettings::Reset()
{
    Super::Reset();
    m_UseShadowmask = true;
    UnshareData();
    m_SharedData->m_GISettings = GISettings();
    m_SharedData->RefreshRenderView();
}

// Copy on write: a count of 1 means no one else holds the block and it can be edited in place.
// With a count of 2, this object moves to a copy and the other holder keeps the old block.
// Pointers and references into the block taken earlier then no longer lead to this object's data.
void LightmapSettings::UnshareData()
{
    if (m_SharedData->GetRefCount() == 1)
        return;
    SharedLightmapSettingsData* copy = NewSharedObject<SharedLightmapSettingsData>(kMemDefault, *m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
}

// The caller owns the added reference and must release it. While it is held, the next edit here
// goes to a fresh copy, so the caller sees a stable snapshot.
SharedLightmapSettingsData* LightmapSettings::AcquireSharedData()
{
    m_SharedData->Retain();
    return m_SharedData;
}

void LightmapSettings::ReleaseSharedData()
{
    ReleaseOwnSharedData();
}

// The reference is writable, so even a plain read unshares the block. Fetch it again rather than
// keep it across AcquireSharedData and a later edit.
GISettings& LightmapSettings::GetGISettings()
{
    UnshareData();
    return m_SharedData->m_GISettings;
}

void LightmapSettings::SetLightmapsMode(int mode)
{
    UnshareData();
    m_SharedData->m_LightmapsMode = mode;
    m_SharedData->RefreshRenderView();
}

void LightmapSettings::SetBakeWorkflow(int workflow)
{
    UnshareData();
    m_SharedData->m_BakeWorkflow = workflow;
}

// Workflow 2 is not kept as a state of its own: it becomes 1 with baked lightmaps on and realtime
// ones off, the same result as the version 1 upgrade. Other values pass untouched.
void LightmapSettings::FoldBakeWorkflow()
{
    if (m_SharedData->m_BakeWorkflow != 2)
        return;
    m_SharedData->m_BakeWorkflow = 1;
    m_SharedData->m_GISettings.m_EnableBakedLightmaps = true;
    m_SharedData->m_GISettings.m_EnableRealtimeLightmaps = false;
}

bool LightmapSettings::HasLightProbes() const
{
    const LightProbes* probes = m_LightProbes;
    return probes != nullptr && probes->GetData().GetProbeCount() > 0;
}

// Stricter than having probes: a probe set can hold positions and still have no tetrahedra.
bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbes* probes = m_LightProbes;
    return probes != nullptr && !probes->GetData().m_Tetrahedralization.m_Tetrahedra.empty();
}

// Replaces the whole list but not the scene ranges; ResetSceneRanges assigns the list to one
// scene.
void LightmapSettings::SetLightmaps(const dynamic_array<LightmapData>& lightmaps)
{
    m_Lightmaps.assign(lightmaps.begin(), lightmaps.end());
    UpdateLightmapTextureIDs();
}

TextureID LightmapSettings::GetTextureIDOrBlack(const Texture* texture)
{
    if (texture != nullptr)
        return texture->GetTextureID();
    // Before the built-in textures exist (no graphics) there is no black texture to name.
    const Texture2D* black = GetBlackTexture();
    return black != nullptr ? black->GetTextureID() : TextureID(0);
}

namespace
{
    // RGBAHalf until the realtime GI runtime says otherwise.
    int gRealtimeGIOutputFormat = (int)TextureFormat::RGBAHalf;
}

// The format is shared by all instances. Decode values already stored do not follow a change until
// the next UpdateLightmapTextureIDs or SetRealtimeLightmapTextureIDs.
void LightmapSettings::SetRealtimeGIOutputFormat(int textureFormat) { gRealtimeGIOutputFormat = textureFormat; }

// One decode vector serves the whole list, so the first lightmap's usage mode and colour space
// stand for all entries. An empty list or a missing first texture falls back to usage mode 0.
Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    const bool linear = GetActiveColorSpace() == 1;
    if (!m_Lightmaps.empty())
        if (const Texture2D* first = m_Lightmaps[0].m_Lightmap)
            return GetTextureDecodeValuesScaled(first->GetUsageMode(), linear, linear ? first->GetStoredColorSpace() : 0, 1.0f);
    return GetTextureDecodeValuesScaled(0, linear, 0, 1.0f);
}

// x is the range multiplier and y the exponent. The default RGBAHalf gives (5, 1, 0, 0) in linear
// space; in gamma space the exponent is 1/2.2, about 0.4545.
Vector4f LightmapSettings::GetRealtimeLightmapDecodeValues() const
{
    const float range = gRealtimeGIOutputFormat == (int)TextureFormat::RGB9e5 ? 1.0f : 5.0f;
    const float exponent = GetActiveColorSpace() == 0 ? 0.45454547f : 1.0f;
    return Vector4f(range, exponent, 0.0f, 0.0f);
}

void LightmapSettings::UpdateLightmapTextureIDs()
{
    // Must come before the records are fetched, since the pointer leads into the block being
    // edited.
    UnshareData();
    LightmapEntryTextures* records = m_SharedData->ResetLightmapTextureIDs((int)m_Lightmaps.size());
    bool hasShadowMask = false;
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        const Texture2D* shadowMask = m_Lightmaps[i].m_ShadowMask;
        records[i].color = GetTextureIDOrBlack(m_Lightmaps[i].m_Lightmap.Get());
        records[i].direction = GetTextureIDOrBlack(m_Lightmaps[i].m_DirLightmap.Get());
        records[i].shadowMask = GetTextureIDOrBlack(shadowMask);
        // Tests the texture itself and not the record, because a missing mask has already been
        // given the black texture's ID. One real mask is enough to set the flag.
        hasShadowMask = hasShadowMask || shadowMask != nullptr;
    }
    m_SharedData->m_HasShadowMask = hasShadowMask;
    m_SharedData->m_Data.hdrDecode = GetLightmapDecodeValues();
    m_SharedData->m_Data.dynamicHdrDecode = GetRealtimeLightmapDecodeValues();
}

void LightmapSettings::SetRealtimeLightmapTextureIDs(const LightmapEntryTextures* records, int count)
{
    UnshareData();
    m_SharedData->SetRealtimeLightmapTextureIDs(records, count);
    // A scene with realtime lightmaps alone sets no baked list: the decode values come with these.
    m_SharedData->m_Data.dynamicHdrDecode = GetRealtimeLightmapDecodeValues();
}

// Adds a scene's lightmaps at the end and records their range: with 3 in the list, adding 2 stores
// first 3, count 2. Ranges thus stay in list order, which RemoveSceneLightmaps relies on. An empty
// input succeeds and records no range.
bool LightmapSettings::AppendLightmaps(int sceneHandle, const dynamic_array<LightmapData>& lightmaps)
{
    const size_t n = lightmaps.size();
    if (n < 1)
        return true;
    // Checked before anything changes, so a refused append leaves list and ranges intact. Reaching
    // the limit exactly is allowed.
    if (m_Lightmaps.size() + n > (size_t)kMaxLightmaps)
    {
        ErrorStringFormat("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", (int)std::min<size_t>(n, 0x7FFFFFFF), kMaxLightmaps);
        return false;
    }
    SceneRange range;
    range.sceneHandle = sceneHandle;
    range.firstSystem = (int)m_Lightmaps.size();
    range.systemCount = (int)n;
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.end());
    m_SceneLightmapRanges.push_back(range);
    UpdateLightmapTextureIDs();
    return true;
}

// Returns the first old index that moves and by how much. With ranges of 3, 2 and 4 lightmaps,
// removing the middle one gives (5, -2): old index 5 is now 3. A shift of 0 means no index moves,
// either because the scene was unknown or because its range was the last.
LightmapIndexShift LightmapSettings::RemoveSceneLightmaps(int sceneHandle)
{
    const int index = FindSceneRangeIn(m_SceneLightmapRanges, sceneHandle);
    if (index < 0)
        return LightmapIndexShift(-1, 0);
    const SceneRange range = m_SceneLightmapRanges[index];
    const bool wasLast = (size_t)index + 1 == m_SceneLightmapRanges.size();
    // A range that does not fit the list (bad data) removes what does.
    const size_t first = std::min<size_t>((size_t)std::max(range.firstSystem, 0), m_Lightmaps.size());
    const size_t end = std::min<size_t>(first + (size_t)std::max(range.systemCount, 0), m_Lightmaps.size());
    const int count = (int)(end - first);
    m_Lightmaps.erase(m_Lightmaps.begin() + first, m_Lightmaps.begin() + end);
    m_SceneLightmapRanges.erase(m_SceneLightmapRanges.begin() + index);
    // Later ranges move down by the number really erased, which may be less than the range
    // claimed.
    for (size_t i = (size_t)index; i < m_SceneLightmapRanges.size(); ++i)
        m_SceneLightmapRanges[i].firstSystem -= count;
    UpdateLightmapTextureIDs();
    if (wasLast)
        return LightmapIndexShift(-1, 0);
    return LightmapIndexShift((int)first + count, -count);
}

// Gives all baked lightmaps to one scene. The realtime mapping is reset first, so that happens
// even when there are no baked lightmaps.
void LightmapSettings::ResetSceneRanges(int sceneHandle)
{
    m_EnlightenSceneMapping.ResetSceneRanges(sceneHandle);
    if (m_Lightmaps.empty())
        return;
    m_SceneLightmapRanges.clear();
    SceneRange range;
    range.sceneHandle = sceneHandle;
    range.systemCount = (int)m_Lightmaps.size();
    m_SceneLightmapRanges.push_back(range);
}

// Copies the contents and not the shared block, so the two objects stay independent. Lightmaps
// mode, GI settings and the shadowmask switch are not taken over.
void LightmapSettings::CopyFrom(const LightmapSettings& other)
{
    if (&other == this)
        return;
    m_LightProbes = other.m_LightProbes;
    m_Lightmaps = other.m_Lightmaps;
    m_SceneLightmapRanges = other.m_SceneLightmapRanges;
    EnlightenSceneMapping& mapping = m_EnlightenSceneMapping;
    const EnlightenSceneMapping& from = other.m_EnlightenSceneMapping;
    mapping.m_Renderers = from.m_Renderers;
    mapping.m_Systems = from.m_Systems;
    mapping.m_Probesets = from.m_Probesets;
    mapping.m_SystemAtlases = from.m_SystemAtlases;
    mapping.m_TerrainChunks = from.m_TerrainChunks;
    mapping.m_SceneRanges = from.m_SceneRanges;
    mapping.m_RendererLookup = from.m_RendererLookup;
    // Rebuilds the baked records from the copied list. Realtime records have no such list here, so
    // they are copied from the other object's block.
    UpdateLightmapTextureIDs();
    SetRealtimeLightmapTextureIDs(other.m_SharedData->GetRealtimeLightmapTextureIDs(), other.m_SharedData->GetRealtimeLightmapTextureIDCount());
}

// The low 16 bits hold the baked index, the high 16 the realtime one, each with its own shift.
// With (5, -2), index 7 becomes 5 and 4 stays; indices above kMaxShiftedIndex are never moved.
uint32_t LightmapSettings::OffsetLightmapIndexWord(uint32_t word, LightmapIndexShift baked, LightmapIndexShift realtime)
{
    if (baked.second == 0 && realtime.second == 0)
        return word;
    auto shift = [](uint32_t index, LightmapIndexShift by) -> uint32_t {
        if (by.second == 0 || index > kMaxShiftedIndex || (int64_t)index < (int64_t)by.first)
            return index;
        // The mask keeps a shifted baked index from spilling into the realtime half of the word.
        return (uint32_t)((int64_t)index + by.second) & 0xFFFFu;
    };
    return shift(word & 0xFFFFu, baked) | (shift(word >> 16, realtime) << 16);
}

// Apply the shift from a removal exactly once to each remaining renderer; a second pass would move
// its indices again.
void LightmapSettings::OffsetRendererLightmapIndices(Renderer* const* renderers, size_t count, LightmapIndexShift baked, LightmapIndexShift realtime)
{
    if (baked.second == 0 && realtime.second == 0)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        Renderer* renderer = renderers[i];
        if (renderer == nullptr)
            continue;
        const uint32_t word = (uint32_t)renderer->GetLightmapIndex() | ((uint32_t)renderer->GetLightmapIndexDynamic() << 16);
        const uint32_t moved = OffsetLightmapIndexWord(word, baked, realtime);
        renderer->SetLightmapIndex((uint16_t)(moved & 0xFFFFu));
        renderer->SetLightmapIndexDynamic((uint16_t)(moved >> 16));
    }
}

// Gives the weights of p0, p1 and p2 as ratios of signed areas, after dropping the axis where the
// triangle's normal is largest, which keeps the divisor as large as possible. For (0,0,0),
// (1,0,0), (0,1,0) and q (0.25,0.25,0), the result is 0.5, 0.25, 0.25. Points outside the triangle
// get a negative weight.
void LightmapSettings::CalculateBarycentricCoordinates(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector3f& q, float out[3])
{
    const Vector3f e1(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
    const Vector3f e2(p2.x - p0.x, p2.y - p0.y, p2.z - p0.z);
    const float nx = e1.y * e2.z - e1.z * e2.y, ny = e1.z * e2.x - e1.x * e2.z, nz = e1.x * e2.y - e1.y * e2.x;
    const float ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
    // Signed area in the plane of the two kept axes (a, b).
    auto area = [](float a0, float b0, float a1, float b1, float a2, float b2) { return (a1 - a0) * (b2 - b0) - (a2 - a0) * (b1 - b0); };
    float u = 0.0f, v = 0.0f;
    if (ax >= ay && ax >= az)
    {
        // As nx is the largest component here, zero means the triangle has no area; the result is
        // then (0, 0, 1). The other two branches are reached only with a non-zero divisor.
        if (nx != 0.0f)
        {
            u = area(q.y, q.z, p1.y, p1.z, p2.y, p2.z) / nx;
            v = area(q.y, q.z, p2.y, p2.z, p0.y, p0.z) / nx;
        }
    }
    else if (ay >= az)
    {
        u = area(q.z, q.x, p1.z, p1.x, p2.z, p2.x) / ny;
        v = area(q.z, q.x, p2.z, p2.x, p0.z, p0.x) / ny;
    }
    else
    {
        u = area(q.x, q.y, p1.x, p1.y, p2.x, p2.y) / nz;
        v = area(q.x, q.y, p2.x, p2.y, p0.x, p0.y) / nz;
    }
    out[0] = u;
    out[1] = v;
    out[2] = 1.0f - u - v;
}

LightmapSettings* GetLightmapSettingsPtr()
{
    return dynamic_zolva_cast<LightmapSettings>(GetManagerPtrFromContext(ManagerContext::kLightmapSettings));
}

// Requires the manager to exist; use GetLightmapSettingsPtr where it may not.
LightmapSettings& GetLightmapSettings()
{
    return *GetLightmapSettingsPtr();
}

const char* LightmapsModeName(int mode)
{
    return mode == 0 ? "Non-Directional" : "Directional";
}
