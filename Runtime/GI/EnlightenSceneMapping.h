#pragma once

// The table baked with a scene that ties its renderers to realtime-GI systems and those systems
// to the atlases their output is packed in. Additive loads append another scene's table to the
// active one and unloads cut it out again; per-scene ranges remember which part came from where.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialization/TransferForward.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>
#include <utility>

class Object;
class Renderer;

// "Hash128" as the type tree describes it: sixteen "UInt8" fields.
struct GIHash128Record
{
    DECLARE_SERIALIZE_NO_PPTR(Hash128)
    Hash128 value;
};

struct EnlightenRendererInformation
{
    DECLARE_SERIALIZE(EnlightenRendererInformation)
    PPtr<Object> renderer;
    Vector4f dynamicLightmapSTInSystem{1.0f, 1.0f, 0.0f, 0.0f};
    int systemId = 0;
    Hash128 instanceHash;
};

struct EnlightenSystemInformation
{
    DECLARE_SERIALIZE_NO_PPTR(EnlightenSystemInformation)
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int atlasIndex = 0;
    int atlasOffsetX = 0;
    int atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;
};

struct EnlightenSystemAtlasInformation
{
    DECLARE_SERIALIZE_NO_PPTR(EnlightenSystemAtlasInformation)
    int atlasSize = 0;
    Hash128 atlasHash;
    int firstSystemId = 0;
};

struct EnlightenTerrainChunksInformation
{
    DECLARE_SERIALIZE_NO_PPTR(EnlightenTerrainChunksInformation)
    int firstSystemId = 0;
    int numChunksInX = 0;
    int numChunksInY = 0;
};

// Which systems and probe sets (or, in the lightmap settings, which lightmaps) a scene brought.
struct SceneRange
{
    int sceneHandle = 0;
    int firstSystem = 0;
    int systemCount = 0;
    int firstProbeSet = 0;
    int probeSetCount = 0;
};

// (threshold, shift): indices at or above the threshold move by the shift; (-1, 0) moves nothing.
typedef std::pair<int, int> LightmapIndexShift;

class EnlightenSceneMapping
{
public:
    DECLARE_SERIALIZE(EnlightenSceneMapping)

    EnlightenSceneMapping();

    const EnlightenRendererInformation* GetRendererInformationOfSystem(int systemIndex) const;
    unsigned GetRendererCountOfSystem(int systemIndex) const;
    const EnlightenRendererInformation* GetRendererInformation(int rendererInstanceID) const;
    Hash128 GetInputSystemHashOfRenderer(int rendererInstanceID) const;
    void GetRadiositySystemHashes(dynamic_array<Hash128>& out) const;
    void GetProbeSetHashes(dynamic_array<Hash128>& out) const;
    int FindSystemIndex(const Hash128& inputSystemHash) const;
    const EnlightenSystemInformation* GetSystemInformation(const Hash128& inputSystemHash) const;
    const EnlightenSystemAtlasInformation* GetAtlasOfSystem(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* GetAtlasOfInputSystem(const Hash128& inputSystemHash) const;
    // The renderer's realtime UV scale and offset in its system, corrected for a mesh renderer's
    // own dynamic tiling.
    Vector4f GetRendererDynamicLightmapST(const Renderer* renderer, const EnlightenRendererInformation& information) const;
    bool GetTerrainChunksOfRenderer(int rendererInstanceID, int* firstSystem, int* chunksX, int* chunksY) const;
    bool GetTerrainChunkST(int rendererInstanceID, const Hash128& inputSystemHash, Vector4f& st) const;
    bool GetTerrainChunkCounts(const Hash128& inputSystemHash, int* chunksX, int* chunksY) const;

    int FindSceneRange(int sceneHandle) const;
    void ResetSceneRanges(int sceneHandle);
    void Merge(int sceneHandle, const EnlightenSceneMapping& other);
    LightmapIndexShift RemoveScene(int rangeIndex);
    void RebuildRendererLookup();

    bool HasSystemsOrProbeSets() const { return !m_Systems.empty() || !m_Probesets.empty(); }

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    dynamic_array<SceneRange> m_SceneRanges;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    // (renderer instance ID, index into m_Renderers), ascending by ID, one pair per ID.
    dynamic_array<std::pair<int, int> > m_RendererLookup;
};

// The same linear search over any range list.
int FindSceneRangeIn(const dynamic_array<SceneRange>& ranges, int sceneHandle);
