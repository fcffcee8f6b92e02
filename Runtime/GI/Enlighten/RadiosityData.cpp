/*
 * Loads, replaces and frees the precomputed GI data of systems and probe sets, held in two maps by
 * hash. Each load reads into a local pointer and stores it in the hash's entry, releasing what was
 * there. System cores and probe sets also enter a "new" set, which CommitNewData moves into the
 * "loaded" set that the NotIn unloads compare with the needed hashes. The buffers for albedo and
 * emission are made on demand, once an entry has its system, material data and input workspace.
 */
#include "Runtime/GI/Enlighten/RadiosityData.h"

#include "Platform/Enlighten/GeoBase.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"

#include <cstring>

bool RadiosityData::GetSystemTextureSize(int& width, int& height) const
{
    if (system == nullptr)
        return false;
    return Enlighten::GetTextureSize(system, 1, width, height);
}

// The workspace and the two kit buffers are created only where missing, so a call after a partial
// failure retries just those. The two texture blocks are freed and allocated afresh on every call,
// which ends any pointer to them taken earlier and loses their contents.
bool RadiosityData::PrepareDynamicBuffers()
{
    if (system == nullptr || materialData == nullptr || inputWorkspace == nullptr)
        return false;
    if (dynamicMaterialWorkspace == nullptr)
        if (void* memory = Geo::AlignedMalloc(Enlighten::CalcDynamicMaterialWorkspaceSize(materialData), 16, "dynamicMaterialWorkspaceSize 16"))
            dynamicMaterialWorkspace = Enlighten::CreateDynamicMaterialWorkspace(materialData, memory);
    if (albedoBuffer == nullptr)
        if (void* memory = Geo::AlignedMalloc(Enlighten::CalcAlbedoBufferSize(inputWorkspace), 16, "albedoBuffersSize 16"))
            albedoBuffer = Enlighten::CreateAlbedoBuffer(inputWorkspace, memory);
    if (emissiveBuffer == nullptr)
        if (void* memory = Geo::AlignedMalloc(Enlighten::CalcEmissiveBufferSize(inputWorkspace), 16, "emissiveBuffersSize 16"))
            emissiveBuffer = Enlighten::CreateEmissiveBuffer(inputWorkspace, memory);
    int width = 0, height = 0;
    GetSystemTextureSize(width, height);
    Geo::AlignedFree(albedoTextureData, "albedoTextureData");
    Geo::AlignedFree(emissiveTextureData, "emissiveTextureData");
    albedoTextureData = nullptr;
    emissiveTextureData = nullptr;
    // Negative sizes count as 0, since the cast would turn them into huge ones. A 64 x 32 system
    // has 2048 texels: 8192 bytes of albedo and 16384 of emission. With 0 texels both blocks stay
    // null and the result is false.
    const size_t texels = (size_t)(width > 0 ? width : 0) * (size_t)(height > 0 ? height : 0);
    if (texels > 0)
    {
        albedoTextureData = static_cast<uint8_t*>(Geo::AlignedMalloc(texels * 4, 16, "width * height * sizeA 16"));
        emissiveTextureData = static_cast<uint8_t*>(Geo::AlignedMalloc(texels * 8, 16, "width * height * sizeE 16"));
        if (albedoTextureData != nullptr)
            std::memset(albedoTextureData, 0, texels * 4);
        if (emissiveTextureData != nullptr)
            std::memset(emissiveTextureData, 0, texels * 8);
    }
    return dynamicMaterialWorkspace != nullptr && albedoBuffer != nullptr && emissiveBuffer != nullptr && albedoTextureData != nullptr &&
           emissiveTextureData != nullptr;
}

// Like the four getters below, prepares all the buffers when its own is missing, and still returns
// null if that fails.
uint8_t* RadiosityData::GetAlbedoTextureData()
{
    if (albedoTextureData == nullptr)
        PrepareDynamicBuffers();
    return albedoTextureData;
}

uint8_t* RadiosityData::GetEmissiveTextureData()
{
    if (emissiveTextureData == nullptr)
        PrepareDynamicBuffers();
    return emissiveTextureData;
}

void* RadiosityData::GetAlbedoBuffer()
{
    if (albedoBuffer == nullptr)
        PrepareDynamicBuffers();
    return albedoBuffer;
}

void* RadiosityData::GetEmissiveBuffer()
{
    if (emissiveBuffer == nullptr)
        PrepareDynamicBuffers();
    return emissiveBuffer;
}

void* RadiosityData::GetDynamicMaterialWorkspace()
{
    if (dynamicMaterialWorkspace == nullptr)
        PrepareDynamicBuffers();
    return dynamicMaterialWorkspace;
}

// The pointers are nulled so that a later getter builds the buffers again instead of returning
// freed memory.
void RadiosityData::ReleaseDynamicBuffers()
{
    Geo::AlignedFree(dynamicMaterialWorkspace, "dynamicMaterialWorkspace");
    Geo::AlignedFree(albedoBuffer, "albedoBuffer");
    Geo::AlignedFree(emissiveBuffer, "emissiveBuffer");
    Geo::AlignedFree(albedoTextureData, "albedoTextureData");
    Geo::AlignedFree(emissiveTextureData, "emissiveTextureData");
    dynamicMaterialWorkspace = albedoBuffer = emissiveBuffer = nullptr;
    albedoTextureData = emissiveTextureData = nullptr;
}

void RadiosityData::Release()
{
    Enlighten::ReleaseInputWorkspace(inputWorkspace);
    inputWorkspace = nullptr;
    ReleaseGIVisibilityData(visibilityData);
    Enlighten::ReleaseSystemCore(system);
    system = nullptr;
    Enlighten::ReleaseMaterialData(materialData);
    materialData = nullptr;
    if (rgbTexture != nullptr)
        rgbTexture->Release();
    rgbTexture = nullptr;
    ReleaseGIImage(emissionData);
    emissionData = nullptr;
    ReleaseDynamicBuffers();
}

void ProbeSetRecord::Release()
{
    Enlighten::ReleaseProbeSetCore(probeSet);
    probeSet = nullptr;
    ProbeSetPositions::Destroy(positions);
    positions = nullptr;
}

// The entry is looked up only after the read succeeds, so a failed read neither creates an entry
// nor disturbs the data of an earlier load. The first part to load creates the entry.
bool GIDataRegistry::LoadInputWorkspace(const core::string& folder, const Hash128& hash)
{
    Enlighten::InputWorkspace* workspace = nullptr;
    if (!ReadInputWorkspaceFile(&workspace, folder, hash))
        return false;
    RadiosityData& data = m_SystemData[hash];
    Enlighten::ReleaseInputWorkspace(data.inputWorkspace);
    data.inputWorkspace = workspace;
    return true;
}

bool GIDataRegistry::LoadVisibilityData(const core::string& folder, const Hash128& hash)
{
    GIVisibilityData visibility;
    if (!ReadVisibilityFile(&visibility, folder, hash))
        return false;
    RadiosityData& data = m_SystemData[hash];
    ReleaseGIVisibilityData(data.visibilityData);
    data.visibilityData = visibility;
    return true;
}

bool GIDataRegistry::LoadMaterialData(const core::string& folder, const Hash128& hash)
{
    Enlighten::ClusterAlbedoWorkspaceMaterialData* material = nullptr;
    if (!ReadMaterialDataFile(&material, folder, hash))
        return false;
    RadiosityData& data = m_SystemData[hash];
    Enlighten::ReleaseMaterialData(data.materialData);
    data.materialData = material;
    return true;
}

bool GIDataRegistry::LoadSystemCore(const core::string& folder, const Hash128& hash)
{
    Enlighten::RadSystemCore* core = nullptr;
    if (!ReadSystemCoreFile(&core, folder, hash))
        return false;
    // The core is stored before the other two files are read, so a failure there finds it in the
    // entry and releases it with the rest.
    RadiosityData& data = m_SystemData[hash];
    Enlighten::ReleaseSystemCore(data.system);
    data.system = core;
    Geo::GeoRGBXTexture* texture = nullptr;
    GIImage* emission = nullptr;
    if (!ReadRGBXTextureFile(&texture, folder, hash) || !ReadChartMaskFile(&emission, folder, hash))
    {
        // The new texture is not in the entry yet, so UnloadSystem would not release it.
        if (texture != nullptr)
            texture->Release();
        // This also drops the input workspace, visibility and material data loaded earlier for the
        // hash. The reference data is dead from here on.
        UnloadSystem(hash);
        return false;
    }
    if (data.rgbTexture != nullptr)
        data.rgbTexture->Release();
    data.rgbTexture = texture;
    ReleaseGIImage(data.emissionData);
    data.emissionData = emission;
    m_NewSystems.Append(hash);
    return true;
}

// An unknown hash is harmless. The hash is read again after the erase, so it must not refer to the
// key inside the erased map entry.
void GIDataRegistry::UnloadSystem(const Hash128& hash)
{
    auto found = m_SystemData.find(hash);
    if (found != m_SystemData.end())
    {
        found->second.Release();
        m_SystemData.erase(found);
    }
    m_LoadedSystems.Remove(hash);
    m_NewSystems.Remove(hash);
}

bool GIDataRegistry::LoadProbeSet(const core::string& folder, const Hash128& hash)
{
    Enlighten::RadProbeSetCore* core = nullptr;
    if (!ReadProbeSetCoreFile(&core, folder, hash))
        return false;
    ProbeSetRecord& record = m_ProbeSetData[hash];
    Enlighten::ReleaseProbeSetCore(record.probeSet);
    record.probeSet = core;
    ProbeSetPositions* positions = nullptr;
    if (!ReadProbePositionsFile(&positions, folder, hash))
    {
        // Releases the core stored above along with any older positions, and ends the reference
        // record.
        UnloadProbeSet(hash);
        return false;
    }
    ProbeSetPositions::Destroy(record.positions);
    record.positions = positions;
    m_NewProbeSets.Append(hash);
    return true;
}

void GIDataRegistry::UnloadProbeSet(const Hash128& hash)
{
    auto found = m_ProbeSetData.find(hash);
    if (found != m_ProbeSetData.end())
    {
        found->second.Release();
        m_ProbeSetData.erase(found);
    }
    m_LoadedProbeSets.Remove(hash);
    m_NewProbeSets.Remove(hash);
}

namespace
{
    // Appending a hash that the target already has is fine, because its next sort drops the
    // duplicate. Clearing the source means a second commit moves nothing.
    void CommitGIHashes(GI::HashSet& from, GI::HashSet& into)
    {
        from.Sort();
        for (const Hash128* h = from.Begin(); h != from.End(); ++h)
            into.Append(*h);
        from.Clear();
    }
}

void GIDataRegistry::CommitNewData()
{
    CommitGIHashes(m_NewSystems, m_LoadedSystems);
    CommitGIHashes(m_NewProbeSets, m_LoadedProbeSets);
}

// Only committed systems are compared, so one loaded since the last CommitNewData stays. With A
// and B loaded and B and C needed, A is unloaded; C is merely listed as added, and nothing here
// loads it.
void GIDataRegistry::UnloadSystemsNotIn(GI::HashSet& needed)
{
    GI::HashSetDifference difference;
    if (m_LoadedSystems.Difference(needed, difference) == 0)
        return;
    // The list holds copies of the hashes, so the loop is not disturbed when UnloadSystem changes
    // m_LoadedSystems.
    for (const Hash128& hash : difference.removed)
        UnloadSystem(hash);
}

void GIDataRegistry::UnloadProbeSetsNotIn(GI::HashSet& needed)
{
    GI::HashSetDifference difference;
    if (m_LoadedProbeSets.Difference(needed, difference) == 0)
        return;
    for (const Hash128& hash : difference.removed)
        UnloadProbeSet(hash);
}

// Goes by the map entries rather than the loaded sets, so it also reaches uncommitted data and
// entries that never got a system core.
void GIDataRegistry::UnloadUnregistered(IsRegisteredFunction systemRegistered, IsRegisteredFunction probeSetRegistered, void* userData)
{
    // The maps are walked completely before the first entry goes.
    GI::HashSet systems;
    for (const auto& entry : m_SystemData)
        if (!systemRegistered(entry.first, userData))
            systems.Append(entry.first);
    systems.Sort();
    for (const Hash128* h = systems.Begin(); h != systems.End(); ++h)
        UnloadSystem(*h);
    GI::HashSet probeSets;
    for (const auto& entry : m_ProbeSetData)
        if (!probeSetRegistered(entry.first, userData))
            probeSets.Append(entry.first);
    probeSets.Sort();
    for (const Hash128* h = probeSets.Begin(); h != probeSets.End(); ++h)
        UnloadProbeSet(*h);
}

// The records declare no destructor, so each must be released before its map is cleared, or its
// kit data would leak.
void GIDataRegistry::UnloadAll()
{
    for (auto& entry : m_SystemData)
        entry.second.Release();
    m_SystemData.clear();
    for (auto& entry : m_ProbeSetData)
        entry.second.Release();
    m_ProbeSetData.clear();
    m_LoadedSystems.Clear();
    m_NewSystems.Clear();
    m_LoadedProbeSets.Clear();
    m_NewProbeSets.Clear();
}

// The pointer stays valid while other entries come and go, as std::map does not move its elements,
// but ends when this hash is unloaded. A found entry may still lack some parts.
RadiosityData* GIDataRegistry::FindSystemData(const Hash128& hash)
{
    auto found = m_SystemData.find(hash);
    return found == m_SystemData.end() ? nullptr : &found->second;
}

ProbeSetRecord* GIDataRegistry::FindProbeSetData(const Hash128& hash)
{
    auto found = m_ProbeSetData.find(hash);
    return found == m_ProbeSetData.end() ? nullptr : &found->second;
}
