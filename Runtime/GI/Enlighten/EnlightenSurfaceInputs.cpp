// The runtime manager's inputs to the kit besides the precomputed data: each system's albedo and
// emission (drawn with the meta pass), the environment and the realtime lights.

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include "Platform/Enlighten/GeoStructures.h"
#include "Platform/Enlighten/Solver.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GIEnvironmentInputs.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Memory/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// RenderSystemSurfaces asks for its meta pictures at 2w x 2h. One halving brings them to the w x h
// that the rest of that function reads, so this value and the factor 2 there must change together.
constexpr int kGIMetaHalvings = 1;
constexpr int kGIMetaDilations = 1;

// Copies the two 64-bit halves of the hash unchanged, so equal hashes give equal GUIDs.
// UpdateLights relies on this: a light is removed under the GUID computed again from its stored
// key, with no GUID kept beside it.
Geo::GeoGuid GISurfaceGuid(const Hash128& hash)
{
    Geo::GeoGuid guid;
    guid.a = hash.hashData.u64[0];
    guid.b = hash.hashData.u64[1];
    return guid;
}

// The system's renderers as meta-pass entries, each at its place in the system.
void GIMetaEntriesOfSystem(const EnlightenSceneMapping& mapping, const Hash128& inputSystemHash, dynamic_array<MetaObjectEntry>& out)
{
    // The scan goes on after a match, so if several systems carry the same input hash, the
    // renderers of each are added.
    for (size_t s = 0; s < mapping.m_Systems.size(); ++s)
    {
        const EnlightenSystemInformation& system = mapping.m_Systems[s];
        if (system.inputSystemHash != inputSystemHash)
            continue;
        // The second bound keeps a system whose renderer range runs past the mapping's array from
        // reading beyond its end.
        for (uint32_t r = system.rendererIndex; r < system.rendererIndex + system.rendererSize && r < mapping.m_Renderers.size(); ++r)
        {
            const EnlightenRendererInformation& info = mapping.m_Renderers[r];
            const InstanceID id = info.renderer.GetInstanceID();
            // The cast gives null when the id resolves to no object or to one that is not a
            // Renderer. The entry is still added, under its id and with the placement returned for
            // that info.
            const Renderer* renderer = dynamic_cast<const Renderer*>(Object::IDToPointer(id));
            const Vector4f st = mapping.GetRendererDynamicLightmapST(renderer, info);
            MetaObjectEntry entry = {id, {st.x, st.y, st.z, st.w}, {1, 1, 0, 0}};
            out.push_back(entry);
        }
    }
}

// The kit's emissive buffer from the system's half-float emissive picture.
bool GIEmissiveBufferFromTexture(void* buffer, const uint8_t* emissive, int w, int h)
{
    // Four half floats a texel: the picture must hold w * h * 8 bytes, and twice that is needed
    // for the temporary float copy.
    const size_t count = (size_t)w * (size_t)h;
    std::vector<float> rgba(count * 4);
    const uint16_t* halfs = reinterpret_cast<const uint16_t*>(emissive);
    for (size_t i = 0; i < count * 4; ++i)
        rgba[i] = HalfToFloat(halfs[i]);
    return Enlighten::InitialiseEmissiveBufferFromTexture(buffer, rgba.data(), w, h);
}

// Missing lightmap settings count as realtime lightmaps being off.
bool GIRealtimeLightmapsOn()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr && settings->GetGISettings().IsRealtimeLightmapsEnabled();
}
}

// Draws one system's albedo and emission into its own textures, then fills the kit's two input
// buffers from them. It returns false at the first missing piece or failed step. Nothing reaches
// the solver from here: ProcessMaterialUpdates queues the system after a success, and ApplyAlbedo
// later sends the result.
bool EnlightenRuntimeManager::RenderSystemSurfaces(const Hash128& inputSystemHash)
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    // Two lookups lead to the data: the input system hash gives the data hash, and the registry is
    // keyed by the latter.
    auto mapped = m_GuidToDataHash.find(inputSystemHash);
    if (settings == nullptr || mapped == m_GuidToDataHash.end())
        return false;
    RadiosityData* data = m_DataRegistry.FindSystemData(mapped->second);
    if (data == nullptr || data->materialData == nullptr)
        return false;
    uint8_t* albedo = data->GetAlbedoTextureData();
    uint8_t* emissive = data->GetEmissiveTextureData();
    void* albedoBuffer = data->GetAlbedoBuffer();
    void* emissiveBuffer = data->GetEmissiveBuffer();
    // The dynamic material workspace is not used in this function, but ApplyAlbedo refuses a
    // system without one, so the render is not spent on it.
    if (albedo == nullptr || emissive == nullptr || albedoBuffer == nullptr || emissiveBuffer == nullptr || data->GetDynamicMaterialWorkspace() == nullptr)
        return false;
    int w = 0, h = 0;
    if (!data->GetSystemTextureSize(w, h) || w <= 0 || h <= 0)
        return false;

    dynamic_array<MetaObjectEntry> entries(kMemTempAlloc);
    GIMetaEntriesOfSystem(settings->GetEnlightenSceneMapping(), inputSystemHash, entries);
    // The chart mask is used only when it matches the doubled render size exactly: a 64 x 32
    // system needs a 128 x 64 mask. With any other size the pass runs without a mask.
    const uint32_t* chartMask = data->emissionData != nullptr && data->emissionData->width == 2 * w && data->emissionData->height == 2 * h
                                    ? data->emissionData->pixels
                                    : nullptr;
    // Both pictures are drawn before either kit buffer is touched, so a failed draw leaves the
    // buffers as they were, although the albedo texture may already be new.
    if (!RenderGIAlbedo(2 * w, 2 * h, entries, albedo, kGIMetaHalvings, kGIMetaDilations, kGIMetaAlbedo, true, chartMask))
        return false;
    if (!RenderGIEmission(2 * w, 2 * h, entries, emissive, kGIMetaHalvings, kGIMetaDilations, kGIMetaRealtimeEmission, true, chartMask))
        return false;

    // The kit takes float pictures.
    const size_t count = (size_t)w * (size_t)h;
    std::vector<float> rgba(count * 4);
    // Albedo is stored as four bytes a texel and scaled to 0..1: 255 becomes 1.0 and 51 becomes
    // 0.2.
    for (size_t i = 0; i < count * 4; ++i)
        rgba[i] = albedo[i] / 255.0f;
    if (!Enlighten::InitialiseAlbedoBufferFromTexture(albedoBuffer, rgba.data(), w, h))
        return false;
    return GIEmissiveBufferFromTexture(emissiveBuffer, emissive, w, h);
}

// Sets a flat emissive colour through one renderer, but the effect covers the whole system that
// renderer belongs to. The colour is taken as gamma-space RGB, and its fourth component is not
// read. The solver sees the change only once the queued system has gone through ApplyAlbedo.
bool EnlightenRuntimeManager::SetRendererEmissive(const Object* renderer, const float color[4])
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (renderer == nullptr || color == nullptr || settings == nullptr)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const EnlightenRendererInformation* info = mapping.GetRendererInformation(renderer->GetInstanceID());
    // A renderer can be in the mapping without a valid system. The sign is tested first because a
    // negative id cast to size_t would become a huge index.
    if (info == nullptr || info->systemId < 0 || (size_t)info->systemId >= mapping.m_Systems.size())
        return false;
    const EnlightenSystemInformation& system = mapping.m_Systems[(size_t)info->systemId];
    // The registry is asked directly with the radiosity hash, while the pending list below takes
    // the input hash, since ApplyAlbedo does its own mapping from input hash to data hash.
    RadiosityData* data = m_DataRegistry.FindSystemData(system.radiositySystemHash);
    if (data == nullptr || data->materialData == nullptr)
        return false;
    void* workspace = data->GetDynamicMaterialWorkspace();
    uint8_t* emissive = data->GetEmissiveTextureData();
    void* emissiveBuffer = data->GetEmissiveBuffer();
    int w = 0, h = 0;
    if (workspace == nullptr || emissive == nullptr || emissiveBuffer == nullptr || !data->GetSystemTextureSize(w, h) || w <= 0 || h <= 0)
        return false;
    // Our kit keeps one emissive colour a system: the renderer's instance hash picks no
    // material of its own, so no lookup workspace is needed.
    const float linear[3] = {GammaToLinearSpace(color[0]), GammaToLinearSpace(color[1]), GammaToLinearSpace(color[2])};
    if (!Enlighten::InitialiseMaterialEmissiveAsDynamic(workspace) || !Enlighten::SetMaterialEmissiveColour(workspace, linear))
        return false;
    // Fills the emissive buffer again from the stored picture. The new colour sits in the
    // workspace and is brought into the buffer by UpdateEmissiveBuffer in ApplyAlbedo.
    if (!GIEmissiveBufferFromTexture(emissiveBuffer, emissive, w, h))
        return false;
    m_PendingAlbedoApplies.InsertUnique(system.inputSystemHash);
    return true;
}

// Works through the queued systems until the time budget is used up. True means the queue was
// found empty, false means call again. The clock is read only after a system is done, so even a
// budget of 0 handles one system per call and the queue keeps moving. If the last system uses up
// the budget, the call still returns false and the next one returns true.
bool EnlightenRuntimeManager::ProcessMaterialUpdates(uint64_t budgetNs)
{
    const uint64_t start = GIClockNow();
    while (m_PendingMaterialUpdates.Size() > 0)
    {
        // Taken by value because Erase below removes the very element it is read from.
        const Hash128 system = m_PendingMaterialUpdates[0];
        if (RenderSystemSurfaces(system))
            m_PendingAlbedoApplies.InsertUnique(system);
        // A failed render is dropped without a message.
        m_PendingMaterialUpdates.Erase(system);
        if (GIClockNow() - start >= budgetNs)
            return false;
    }
    return true;
}

// Combines the prepared buffers into the system's albedo and queues it for the solver. It needs
// the buffers that RenderSystemSurfaces or SetRendererEmissive filled earlier.
bool EnlightenRuntimeManager::ApplyAlbedo(const Hash128& inputSystemHash)
{
    auto mapped = m_GuidToDataHash.find(inputSystemHash);
    // An unmapped system keeps a default hash here, so the error message below has something to
    // print in either case.
    const Hash128 dataHash = mapped != m_GuidToDataHash.end() ? mapped->second : Hash128();
    RadiosityData* data = mapped != m_GuidToDataHash.end() ? m_DataRegistry.FindSystemData(dataHash) : nullptr;
    if (data == nullptr)
    {
        ErrorString("Failed to apply albedo. SystemCoreData " + GIHashToString(dataHash) + " not found.");
        return false;
    }
    if (data->albedoBuffer == nullptr || data->emissiveBuffer == nullptr || data->dynamicMaterialWorkspace == nullptr || data->materialData == nullptr)
    {
        char message[256];
        snprintf(message, sizeof(message), "ApplyAlbedo: missing buffer... albedo:%p emissive:%p materialWS:%p materialData:%p.", data->albedoBuffer,
                 data->emissiveBuffer, data->dynamicMaterialWorkspace, static_cast<void*>(data->materialData));
        ErrorString(message);
        return false;
    }
    // The emissive buffer has to be brought up to date first, because UpdateAlbedoBuffer takes it
    // as an input.
    Enlighten::UpdateEmissiveBuffer(data->dynamicMaterialWorkspace, data->emissiveBuffer);
    Enlighten::SystemAlbedoData albedo;
    if (!Enlighten::UpdateAlbedoBuffer(data->albedoBuffer, data->emissiveBuffer, albedo))
        return false;
    // Without an update manager the buffers are still updated and the call succeeds; only the
    // hand-over is skipped.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->EnqueueSetSystemAlbedo(GISurfaceGuid(inputSystemHash), albedo);
    return true;
}

// Sends the sky to the solver when its hash differs from the one last handled. A default hash
// stands for realtime environment lighting being off, which leads to a clear.
void EnlightenRuntimeManager::UpdateEnvironment()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    const Hash128 hash = settings != nullptr && settings->GetGISettings().IsRealtimeEnvironmentLightingUsed() ? ComputeEnvironmentHash() : Hash128();
    // With no update manager the stored hash is left alone, so the change is still noticed once a
    // manager exists.
    if (hash == m_EnvironmentHash || m_UpdateManager == nullptr)
        return;
    const uint32_t n = m_EnvironmentResolution;
    // Six cube faces of n x n texels, kept as four floats each. For n = 8 that is 384 texels and
    // 6144 bytes.
    const uint32_t texels = 6 * n * n;
    bool sent = false;
    if (hash != Hash128())
    {
        if (m_EnvironmentData == nullptr || m_EnvironmentDataSize != texels * 16)
        {
            if (m_EnvironmentData != nullptr)
                FreeWithLabel(m_EnvironmentData, kMemGI);
            m_EnvironmentData = static_cast<float*>(MallocWithLabel(texels * 16, 16, kMemGI));
            m_EnvironmentDataSize = m_EnvironmentData != nullptr ? texels * 16 : 0;
        }
        if (m_EnvironmentData != nullptr && ProcessSkybox((int)n, m_EnvironmentData))
        {
            // The solver takes three floats a texel, so the fourth is dropped while packing.
            std::vector<float> rgb(texels * 3);
            for (uint32_t i = 0; i < texels; ++i)
                for (int c = 0; c < 3; ++c)
                    rgb[i * 3 + c] = m_EnvironmentData[i * 4 + c];
            m_UpdateManager->EnqueueSetEnvironment(rgb.data(), texels);
            sent = true;
        }
    }
    // Reached when the environment is off, but also when the allocation or the sky processing
    // failed, so an outdated sky does not stay in the solver.
    if (!sent)
        m_UpdateManager->EnqueueClearEnvironment();
    // Stored whether a sky was sent or cleared, so the work is not repeated until the hash
    // changes.
    m_EnvironmentHash = hash;
}

// Takes a ready-made environment in place of a processed skybox. count is in floats, not texels or
// bytes, and must be exactly 6 * n * n * 4: 1536 for n = 8.
bool EnlightenRuntimeManager::SetEnvironmentData(const float* data, size_t count)
{
    if (count == 0)
    {
        // Forgets the last hash, so the next UpdateEnvironment sends the sky afresh if environment
        // lighting is in use.
        m_EnvironmentHash = Hash128();
        return true;
    }
    const uint32_t n = m_EnvironmentResolution;
    const size_t texels = (size_t)6 * n * n;
    if (data == nullptr || count != texels * 4)
        return false;
    if (m_EnvironmentData == nullptr)
    {
        m_EnvironmentData = static_cast<float*>(MallocWithLabel(texels * 16, 16, kMemGI));
        if (m_EnvironmentData == nullptr)
            return false;
        m_EnvironmentDataSize = (uint32_t)(texels * 16);
    }
    std::memcpy(m_EnvironmentData, data, texels * 16);
    if (HLRTManager* manager = GetUpdateManager())
    {
        std::vector<float> rgb(texels * 3);
        for (size_t i = 0; i < texels; ++i)
            for (int c = 0; c < 3; ++c)
                rgb[i * 3 + c] = data[i * 4 + c];
        manager->EnqueueSetEnvironment(rgb.data(), texels);
    }
    // Records the current sky's hash as handled. While realtime environment lighting is in use and
    // that hash stays the same, UpdateEnvironment returns early and leaves the supplied data in
    // place.
    m_EnvironmentHash = ComputeEnvironmentHash();
    return true;
}

// Brings the solver's lights in line with the scene by comparing keys. A key is a hash of the
// light's state, so a changed light shows up as one key gone and another added; there is no
// separate update path.
void EnlightenRuntimeManager::UpdateLights()
{
    if (!GIRealtimeLightmapsOn() || m_UpdateManager == nullptr)
        return;
    // Scratch lists kept between frames: a steady frame allocates nothing.
    m_LightScratch.clear();
    CollectRealtimeGILights(m_LightScratch);
    m_LightKeys.clear();
    for (Light* light : m_LightScratch)
    {
        const LightmapBakeMode mode = light->GetLightData().GetEffectiveBakeMode();
        const Hash128 pair = GI::HashOfIntPair(mode.lightmapBakeType, mode.mixedLightingMode);
        Hash128 key = ComputeLightHash(*light);
        // The bake mode goes into the key as well, so switching only the mode also replaces the
        // light.
        key.Append(&pair, sizeof(pair));
        m_LightKeys.push_back(std::make_pair(key, light));
    }
    // isWanted does a binary search by key, which needs this order.
    std::sort(m_LightKeys.begin(), m_LightKeys.end(), [](const std::pair<Hash128, Light*>& a, const std::pair<Hash128, Light*>& b) { return a.first < b.first; });
    auto isWanted = [this](const Hash128& key) {
        auto it = std::lower_bound(m_LightKeys.begin(), m_LightKeys.end(), key, [](const std::pair<Hash128, Light*>& e, const Hash128& k) { return e.first < k; });
        return it != m_LightKeys.end() && it->first == key;
    };

    // Lights gone or changed leave the kit.
    m_LightGone.clear();
    // Keys are collected first and removed afterwards, because removing from m_Lights inside this
    // loop would disturb the range being walked.
    for (const GI::LightRecord* r = m_Lights.Begin(); r != m_Lights.End(); ++r)
        if (!isWanted(r->key))
            m_LightGone.push_back(r->key);
    for (const Hash128& key : m_LightGone)
    {
        m_UpdateManager->EnqueueRemoveLight(GISurfaceGuid(key));
        m_Lights.Remove(key);
    }
    // Each record left is wanted and no key is held twice, so equal counts mean that no light is
    // missing.
    if (m_Lights.Size() == m_LightKeys.size())
        return;

    for (const auto& k : m_LightKeys)
    {
        if (m_Lights.Contains(k.first))
            continue;
        Light& light = *k.second;
        // The record is added before the tests that may skip the light. A light with no bounce or
        // an unsupported type is thus known too, and is not looked at again each frame.
        GI::LightRecord& record = m_Lights.Append();
        record.key = k.first;
        // Going through uint32_t stops a negative id from filling the upper half: -2 is kept as
        // 0xFFFFFFFE.
        record.word16 = (uint64_t)(uint32_t)light.GetInstanceID();
        // Must come before lightToWorld is read below, or position and direction could be those of
        // an earlier transform.
        light.EnsureTransformUpToDate();
        const SharedLightData& data = light.GetLightData();
        if (data.m_BounceIntensity == 0.0f)
            continue;
        Enlighten::SolverLight solver;
        if (data.m_Type == kLightSpot)
            solver.type = Enlighten::kSolverLightSpot;
        else if (data.m_Type == kLightPoint)
            solver.type = Enlighten::kSolverLightPoint;
        else if (data.m_Type == kLightDirectional)
            solver.type = Enlighten::kSolverLightDirectional;
        else
            continue;
        float colour[4];
        GILightColor(data, colour);
        for (int c = 0; c < 3; ++c)
        {
            solver.colour[c] = colour[c];
            // Column 3 of the matrix is the light's position and column 2 its z axis, the way it
            // shines.
            solver.position[c] = data.lightToWorld.Get(c, 3);
            solver.direction[c] = data.lightToWorld.Get(c, 2);
        }
        solver.range = data.GetRange();
        solver.spotAngle = GISpotAngle(data);
        m_UpdateManager->EnqueueSetLight(GISurfaceGuid(k.first), solver);
    }
}
