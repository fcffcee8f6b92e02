#pragma once

// The precomputed realtime-GI data of one system (the kit structures read from its files) and the
// buffers that feed its albedo and emission to the kit; the probe-set record; and the registry
// that owns them all by hash, loads and unloads them.

#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/HashSortedArray.h"

#include <map>

class ProbeSetPositions;

struct RadiosityData
{
    Enlighten::InputWorkspace* inputWorkspace = nullptr;
    GIVisibilityData visibilityData;
    Enlighten::RadSystemCore* system = nullptr;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;
    Geo::GeoRGBXTexture* rgbTexture = nullptr;
    GIImage* emissionData = nullptr;
    uint8_t* albedoTextureData = nullptr;    // width x height x 4
    uint8_t* emissiveTextureData = nullptr;  // width x height x 8
    void* dynamicMaterialWorkspace = nullptr;
    void* albedoBuffer = nullptr;
    void* emissiveBuffer = nullptr;

    // Creates the five buffers; false (creating nothing) without system, material data and input
    // workspace, or when an allocation fails.
    bool PrepareDynamicBuffers();
    uint8_t* GetAlbedoTextureData();
    uint8_t* GetEmissiveTextureData();
    void* GetAlbedoBuffer();
    void* GetEmissiveBuffer();
    void* GetDynamicMaterialWorkspace();
    uint8_t* PeekAlbedoTextureData() const { return albedoTextureData; }
    uint8_t* PeekEmissiveTextureData() const { return emissiveTextureData; }
    bool GetSystemTextureSize(int& width, int& height) const;
    void ReleaseDynamicBuffers();
    void Release();
};

struct ProbeSetRecord
{
    Enlighten::RadProbeSetCore* probeSet = nullptr;
    ProbeSetPositions* positions = nullptr;
    void Release();
};

struct Hash128Less
{
    bool operator()(const Hash128& a, const Hash128& b) const { return a < b; }
};

class GIDataRegistry
{
public:
    // Each load step runs one reader on the files in folder and stores its result.
    bool LoadInputWorkspace(const core::string& folder, const Hash128& hash);
    bool LoadVisibilityData(const core::string& folder, const Hash128& hash);
    bool LoadMaterialData(const core::string& folder, const Hash128& hash);
    // "rsc", then "rgb", then "ecm"; a failure after the first undoes the whole system.
    bool LoadSystemCore(const core::string& folder, const Hash128& hash);
    void UnloadSystem(const Hash128& hash);
    bool LoadProbeSet(const core::string& folder, const Hash128& hash);
    void UnloadProbeSet(const Hash128& hash);
    void CommitNewData();
    void UnloadSystemsNotIn(GI::HashSet& needed);
    void UnloadProbeSetsNotIn(GI::HashSet& needed);
    // Unloads every system and probe set the test says is not registered with the kit.
    typedef bool (*IsRegisteredFunction)(const Hash128& hash, void* userData);
    void UnloadUnregistered(IsRegisteredFunction systemRegistered, IsRegisteredFunction probeSetRegistered, void* userData);
    // Releases everything (the runtime manager's shut-down).
    void UnloadAll();

    RadiosityData* FindSystemData(const Hash128& hash);
    ProbeSetRecord* FindProbeSetData(const Hash128& hash);

    GI::HashSet m_LoadedSystems;
    GI::HashSet m_NewSystems;
    std::map<Hash128, RadiosityData, Hash128Less> m_SystemData;
    GI::HashSet m_LoadedProbeSets;
    GI::HashSet m_NewProbeSets;
    std::map<Hash128, ProbeSetRecord, Hash128Less> m_ProbeSetData;
};
