/*
 * Loads and saves the baked GI tables, answers lookups over them, and joins or cuts out the part
 * that belongs to one scene. Renderers, systems, atlases and terrain chunks refer to each other by
 * array index, so Merge shifts the indices of what it appends and RemoveScene shifts those behind
 * the cut. The scene ranges and the renderer lookup are not serialized: ResetSceneRanges starts
 * the ranges, and the lookup is rebuilt after each load, merge or removal. Code that edits
 * m_Renderers directly has to call RebuildRendererLookup itself, or searches by instance ID go
 * stale.
 */
#include "Runtime/GI/EnlightenSceneMapping.h"

#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>

// Each byte travels as a field of its own, so the sixteen names and their order are part of the
// serialized layout.
template<class TransferFunction>
void GIHash128Record::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]",  "bytes[3]",  "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
                                           "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
    for (int i = 0; i < 16; ++i)
        transfer.Transfer(value.hashData.bytes[i], kNames[i]);
}

namespace
{
    // Passes a hash through a temporary record so that it is laid out as sixteen byte fields. The
    // record starts with the current value, which is what a write sends; the hash itself changes
    // only on reading.
    template<class TransferFunction> void TransferGIHash(TransferFunction& transfer, Hash128& hash, const char* name)
    {
        GIHash128Record record;
        record.value = hash;
        transfer.Transfer(record, name);
        if (transfer.IsReading())
            hash = record.value;
    }
}

template<class TransferFunction>
void EnlightenRendererInformation::Transfer(TransferFunction& transfer)
{
    TRANSFER(renderer);
    // The vector goes through a wrapper that holds a copy, so a value that was read has to be
    // copied back by hand.
    SerializedVector4f st(dynamicLightmapSTInSystem);
    transfer.Transfer(st, "dynamicLightmapSTInSystem");
    if (transfer.IsReading())
        dynamicLightmapSTInSystem = st.Get();
    TRANSFER(systemId);
    TransferGIHash(transfer, instanceHash, "instanceHash");
}

template<class TransferFunction>
void EnlightenSystemInformation::Transfer(TransferFunction& transfer)
{
    TRANSFER(rendererIndex);
    TRANSFER(rendererSize);
    TRANSFER(atlasIndex);
    TRANSFER(atlasOffsetX);
    TRANSFER(atlasOffsetY);
    TransferGIHash(transfer, inputSystemHash, "inputSystemHash");
    TransferGIHash(transfer, radiositySystemHash, "radiositySystemHash");
}

template<class TransferFunction>
void EnlightenSystemAtlasInformation::Transfer(TransferFunction& transfer)
{
    TRANSFER(atlasSize);
    TransferGIHash(transfer, atlasHash, "atlasHash");
    TRANSFER(firstSystemId);
}

template<class TransferFunction>
void EnlightenTerrainChunksInformation::Transfer(TransferFunction& transfer)
{
    TRANSFER(firstSystemId);
    TRANSFER(numChunksInX);
    TRANSFER(numChunksInY);
}

template<class TransferFunction>
void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Renderers);
    TRANSFER(m_Systems);
    // Probe-set hashes go through their sixteen-byte records.
    dynamic_array<GIHash128Record> probesets(kMemTempAlloc);
    // When reading, the temporary array stays empty here and is sized by the transfer itself.
    if (!transfer.IsReading())
    {
        probesets.resize_uninitialized(m_Probesets.size());
        for (size_t i = 0; i < m_Probesets.size(); ++i)
            probesets[i].value = m_Probesets[i];
    }
    transfer.Transfer(probesets, "m_Probesets");
    if (transfer.IsReading())
    {
        // Leaving the elements uninitialized is fine because the loop assigns each of them.
        m_Probesets.resize_uninitialized(probesets.size());
        for (size_t i = 0; i < probesets.size(); ++i)
            m_Probesets[i] = probesets[i].value;
    }
    TRANSFER(m_SystemAtlases);
    TRANSFER(m_TerrainChunks);
    // The lookup is derived from m_Renderers and not stored, so it must be rebuilt once the
    // renderers have been read.
    if (transfer.IsReading())
        RebuildRendererLookup();
}
INSTANTIATE_TEMPLATE_TRANSFER(EnlightenSceneMapping)

EnlightenSceneMapping::EnlightenSceneMapping()
    : m_Renderers(kMemDynamicArray), m_Systems(kMemDynamicArray), m_Probesets(kMemDynamicArray), m_SceneRanges(kMemDynamicArray),
      m_SystemAtlases(kMemDynamicArray), m_TerrainChunks(kMemDynamicArray), m_RendererLookup(kMemDynamicArray)
{
}

// Returns the first range with this handle, or -1. If a handle occurs twice, the later range is
// not found until the earlier one is gone.
int FindSceneRangeIn(const dynamic_array<SceneRange>& ranges, int sceneHandle)
{
    for (size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].sceneHandle == sceneHandle)
            return (int)i;
    return -1;
}

// Gives the first renderer of the system's block, or null for an index outside the system list.
// The terrain queries use it to recognise a terrain by its first system.
const EnlightenRendererInformation* EnlightenSceneMapping::GetRendererInformationOfSystem(int systemIndex) const
{
    if (systemIndex < 0 || (size_t)systemIndex >= m_Systems.size())
        return nullptr;
    const uint32_t first = m_Systems[systemIndex].rendererIndex;
    // A baked index past the renderer list is bad data: no renderer.
    return first < m_Renderers.size() ? &m_Renderers[first] : nullptr;
}

unsigned EnlightenSceneMapping::GetRendererCountOfSystem(int systemIndex) const
{
    if (systemIndex < 0 || (size_t)systemIndex >= m_Systems.size())
        return 0;
    return m_Systems[systemIndex].rendererSize;
}

// Binary search in m_RendererLookup, which works only while that array is sorted by ID. The result
// points into m_Renderers, so don't keep it across Merge, RemoveScene or a load.
const EnlightenRendererInformation* EnlightenSceneMapping::GetRendererInformation(int rendererInstanceID) const
{
    const std::pair<int, int>* found = std::lower_bound(m_RendererLookup.begin(), m_RendererLookup.end(), rendererInstanceID,
                                                        [](const std::pair<int, int>& p, int id) { return p.first < id; });
    if (found == m_RendererLookup.end() || found->first != rendererInstanceID)
        return nullptr;
    return &m_Renderers[found->second];
}

// Follows renderer to system to hash. An unknown renderer, or a systemId outside the system list,
// gives a default Hash128.
Hash128 EnlightenSceneMapping::GetInputSystemHashOfRenderer(int rendererInstanceID) const
{
    const EnlightenRendererInformation* information = GetRendererInformation(rendererInstanceID);
    if (information == nullptr || information->systemId < 0 || (size_t)information->systemId >= m_Systems.size())
        return Hash128();
    return m_Systems[information->systemId].inputSystemHash;
}

// The output is index-aligned with m_Systems: out[i] belongs to system i. Earlier contents of out
// are replaced.
void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& out) const
{
    out.resize_uninitialized(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); ++i)
        out[i] = m_Systems[i].radiositySystemHash;
}

void EnlightenSceneMapping::GetProbeSetHashes(dynamic_array<Hash128>& out) const
{
    out.assign(m_Probesets.begin(), m_Probesets.end());
}

// Linear search that returns the first match or -1, so if two merged scenes contain the same
// system, the one merged earlier wins.
int EnlightenSceneMapping::FindSystemIndex(const Hash128& inputSystemHash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return (int)i;
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::GetSystemInformation(const Hash128& inputSystemHash) const
{
    const int index = FindSystemIndex(inputSystemHash);
    return index < 0 ? nullptr : &m_Systems[index];
}

// Accepts null so that the result of GetSystemInformation can be passed on unchecked, as
// GetAtlasOfInputSystem does.
const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetAtlasOfSystem(const EnlightenSystemInformation* system) const
{
    if (system == nullptr || system->atlasIndex < 0 || (size_t)system->atlasIndex >= m_SystemAtlases.size())
        return nullptr;
    return &m_SystemAtlases[system->atlasIndex];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetAtlasOfInputSystem(const Hash128& inputSystemHash) const
{
    return GetAtlasOfSystem(GetSystemInformation(inputSystemHash));
}

Vector4f EnlightenSceneMapping::GetRendererDynamicLightmapST(const Renderer* renderer, const EnlightenRendererInformation& information) const
{
    const Vector4f s = information.dynamicLightmapSTInSystem;
    const MeshRenderer* meshRenderer = dynamic_zolva_cast<const MeshRenderer>(renderer);
    // Only a mesh renderer with a filter mesh and a nonzero subMeshCount in its static batch info
    // is corrected; others get the baked value unchanged.
    if (meshRenderer == nullptr || meshRenderer->GetFilterMesh().IsNull() || meshRenderer->GetStaticBatchInfo().subMeshCount == 0)
        return s;
    const Vector4f t = renderer->GetLightmapSTDynamic();
    // Solves for the transform that gives s when applied after t. In x, with s scale 0.5 and
    // offset 0.25, and t scale 0.5 and offset 0.5, the result is scale 1 and offset 0.25 - 1 * 0.5
    // = -0.25. For u = 1, t gives 1.0 and the result 0.75, the same as s directly.
    return Vector4f(s.x / t.x, s.y / t.y, s.z - (t.z / t.x) * s.x, s.w - (t.w / t.y) * s.y);
}

// A terrain is recognised by the renderer of its first system. Each out pointer may be null, and
// none is written when the function returns false.
bool EnlightenSceneMapping::GetTerrainChunksOfRenderer(int rendererInstanceID, int* firstSystem, int* chunksX, int* chunksY) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        const EnlightenRendererInformation* first = GetRendererInformationOfSystem(terrain.firstSystemId);
        if (first == nullptr || first->renderer.GetInstanceID() != rendererInstanceID)
            continue;
        if (firstSystem != nullptr)
            *firstSystem = terrain.firstSystemId;
        if (chunksX != nullptr)
            *chunksX = terrain.numChunksInX;
        if (chunksY != nullptr)
            *chunksY = terrain.numChunksInY;
        return true;
    }
    return false;
}

// Finds the terrain by renderer, then the chunk by hash among the nx * ny consecutive systems that
// start at firstSystemId. st is written only on success.
bool EnlightenSceneMapping::GetTerrainChunkST(int rendererInstanceID, const Hash128& inputSystemHash, Vector4f& st) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        const EnlightenRendererInformation* first = GetRendererInformationOfSystem(terrain.firstSystemId);
        if (first == nullptr || first->renderer.GetInstanceID() != rendererInstanceID)
            continue;
        const int nx = terrain.numChunksInX, ny = terrain.numChunksInY;
        if (nx <= 0 || ny <= 0)
            continue;
        // The product is taken in 64 bits because two int counts can exceed the int range when
        // multiplied.
        const int64_t chunks = (int64_t)nx * ny;
        for (int64_t j = 0; j < chunks; ++j)
        {
            // Chunks past the system list are bad data: the walk stops there.
            const int64_t system = (int64_t)terrain.firstSystemId + j;
            if (system < 0 || (size_t)system >= m_Systems.size())
                break;
            if (m_Systems[(size_t)system].inputSystemHash != inputSystemHash)
                continue;
            // Chunks are numbered row by row along x. With nx = 4, ny = 2 and j = 5, the chunk is
            // in column 1 of row 1, so st is (0.25, 0.5, 0.25, 0.5).
            st = Vector4f(1.0f / nx, 1.0f / ny, (float)(j % nx) / nx, (float)(j / nx) / ny);
            return true;
        }
    }
    return false;
}

// Compares only the hash of each terrain's first system, so the hash of a later chunk of the same
// terrain is not found here.
bool EnlightenSceneMapping::GetTerrainChunkCounts(const Hash128& inputSystemHash, int* chunksX, int* chunksY) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        if (terrain.firstSystemId < 0 || (size_t)terrain.firstSystemId >= m_Systems.size())
            continue;
        if (m_Systems[terrain.firstSystemId].inputSystemHash != inputSystemHash)
            continue;
        if (chunksX != nullptr)
            *chunksX = terrain.numChunksInX;
        if (chunksY != nullptr)
            *chunksY = terrain.numChunksInY;
        return true;
    }
    return false;
}

int EnlightenSceneMapping::FindSceneRange(int sceneHandle) const
{
    return FindSceneRangeIn(m_SceneRanges, sceneHandle);
}

// Makes the whole table belong to one scene. The range's first indices stay at their default 0,
// and an empty table gets no range, so FindSceneRange then returns -1 for the scene.
void EnlightenSceneMapping::ResetSceneRanges(int sceneHandle)
{
    m_SceneRanges.clear();
    if (HasSystemsOrProbeSets())
    {
        SceneRange range;
        range.sceneHandle = sceneHandle;
        range.systemCount = (int)m_Systems.size();
        range.probeSetCount = (int)m_Probesets.size();
        m_SceneRanges.push_back(range);
    }
}

namespace
{
    template<typename T> void AppendGIRecords(dynamic_array<T>& to, const dynamic_array<T>& from)
    {
        if (from.empty())
            return;
        const size_t needed = to.size() + from.size();
        // Growing to at least twice the capacity keeps repeated merges from reallocating each
        // time. With 10 of 10 slots used and 3 records to add, 20 are reserved.
        if (needed > to.capacity())
            to.reserve(std::max(needed, to.capacity() * 2));
        to.insert(to.end(), from.begin(), from.end());
    }
}

// Appends another scene's tables and turns its local indices into indices of the joined arrays.
// The scene gets a range even if it brings no systems or probe sets.
void EnlightenSceneMapping::Merge(int sceneHandle, const EnlightenSceneMapping& other)
{
    // The old sizes are both the offsets for the new indices and the start of the appended tails,
    // so they must be taken before anything is appended.
    const int r0 = (int)m_Renderers.size(), s0 = (int)m_Systems.size(), p0 = (int)m_Probesets.size();
    const int a0 = (int)m_SystemAtlases.size(), c0 = (int)m_TerrainChunks.size();
    SceneRange range;
    range.sceneHandle = sceneHandle;
    range.firstSystem = s0;
    range.systemCount = (int)other.m_Systems.size();
    range.firstProbeSet = p0;
    range.probeSetCount = (int)other.m_Probesets.size();
    m_SceneRanges.push_back(range);

    AppendGIRecords(m_Renderers, other.m_Renderers);
    AppendGIRecords(m_Systems, other.m_Systems);
    AppendGIRecords(m_SystemAtlases, other.m_SystemAtlases);
    AppendGIRecords(m_TerrainChunks, other.m_TerrainChunks);
    AppendGIRecords(m_Probesets, other.m_Probesets);

    // Only the appended tail is shifted; the records before it are already right. With s0 = 3, the
    // other scene's system 1 becomes system 4.
    for (size_t i = (size_t)r0; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId += s0;
    for (size_t i = (size_t)s0; i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex += (uint32_t)r0;
        m_Systems[i].atlasIndex += a0;
    }
    for (size_t i = (size_t)a0; i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId += s0;
    for (size_t i = (size_t)c0; i < m_TerrainChunks.size(); ++i)
        m_TerrainChunks[i].firstSystemId += s0;
    RebuildRendererLookup();
}

// Cuts one scene's systems, with their renderers, atlases and terrain chunks, and its probe sets
// out of the tables. Returns how atlas indices behind the cut moved, or (-1, 0) if the index is
// invalid or nothing moved. It relies on each scene's records being contiguous, as Merge leaves
// them.
LightmapIndexShift EnlightenSceneMapping::RemoveScene(int rangeIndex)
{
    LightmapIndexShift result(-1, 0);
    if (rangeIndex < 0 || (size_t)rangeIndex >= m_SceneRanges.size())
        return result;
    // Copied by value, because the entry is erased two lines below while its numbers are needed to
    // the end.
    const SceneRange range = m_SceneRanges[rangeIndex];
    const bool wasLast = (size_t)rangeIndex + 1 == m_SceneRanges.size();
    m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);

    const int b = range.firstSystem, c = range.systemCount;
    // Ranges that do not fit the arrays are bad data: nothing is cut for them.
    if (c > 0 && b >= 0 && (size_t)b + (size_t)c <= m_Systems.size())
    {
        const EnlightenSystemInformation& firstSystem = m_Systems[b];
        const EnlightenSystemInformation& lastSystem = m_Systems[b + c - 1];
        // The renderer block runs from the first system's start to the last system's end: indices
        // 10 and 14 with a last size of 2 give [10, 16). Both ends are limited to the array so
        // that the erase stays in bounds.
        const size_t rendererBegin = std::min<size_t>(firstSystem.rendererIndex, m_Renderers.size());
        const size_t rendererEnd = std::min<size_t>(std::max<size_t>((size_t)lastSystem.rendererIndex + lastSystem.rendererSize, rendererBegin), m_Renderers.size());
        int atlasMin = firstSystem.atlasIndex, atlasMax = firstSystem.atlasIndex;
        // The atlas block is taken from the lowest and highest index over all the scene's systems,
        // so they need not be ordered by atlas.
        for (int i = b; i < b + c; ++i)
        {
            atlasMin = std::min(atlasMin, m_Systems[i].atlasIndex);
            atlasMax = std::max(atlasMax, m_Systems[i].atlasIndex);
        }
        // Clamping in 64 bits keeps atlasMax + 1 from overflowing and guarantees atlasBegin <=
        // atlasEnd.
        const size_t atlasBegin = (size_t)std::clamp<int64_t>(atlasMin, 0, (int64_t)m_SystemAtlases.size());
        const size_t atlasEnd = (size_t)std::clamp<int64_t>((int64_t)atlasMax + 1, (int64_t)atlasBegin, (int64_t)m_SystemAtlases.size());
        const int atlasCount = (int)(atlasEnd - atlasBegin);
        const uint32_t v = (uint32_t)(rendererEnd - rendererBegin);

        // All bounds must be known by now: firstSystem and lastSystem refer into m_Systems and are
        // not valid after these erases.
        m_Renderers.erase(m_Renderers.begin() + rendererBegin, m_Renderers.begin() + rendererEnd);
        m_Systems.erase(m_Systems.begin() + b, m_Systems.begin() + b + c);
        m_SystemAtlases.erase(m_SystemAtlases.begin() + atlasBegin, m_SystemAtlases.begin() + atlasEnd);

        // Whatever followed the cut now starts at rendererBegin. If systems 3 to 5 were removed, a
        // renderer with systemId 7 now has 4.
        for (size_t i = rendererBegin; i < m_Renderers.size(); ++i)
            m_Renderers[i].systemId -= c;
        for (size_t i = (size_t)b; i < m_Systems.size(); ++i)
        {
            m_Systems[i].rendererIndex -= v;
            m_Systems[i].atlasIndex -= atlasCount;
        }
        for (size_t i = atlasBegin; i < m_SystemAtlases.size(); ++i)
            m_SystemAtlases[i].firstSystemId -= c;
        for (size_t i = 0; i < m_TerrainChunks.size();)
        {
            const int first = m_TerrainChunks[i].firstSystemId;
            if (first >= b && first < b + c)
            {
                // The next element slides into slot i, so i must not advance after an erase.
                m_TerrainChunks.erase(m_TerrainChunks.begin() + i);
                continue;
            }
            if (first >= b + c)
                m_TerrainChunks[i].firstSystemId -= c;
            ++i;
        }
        // If atlases 2 and 3 were cut, this is (4, -2): an old index 5 becomes 3. Nothing lies
        // behind the last scene, so it keeps (-1, 0).
        if (!wasLast)
            result = LightmapIndexShift(atlasMax + 1, -atlasCount);
    }

    // Probe sets are cut separately, since a scene can have them without having any systems.
    const int p = range.firstProbeSet, d = range.probeSetCount;
    if (d > 0 && p >= 0 && (size_t)p + (size_t)d <= m_Probesets.size())
        m_Probesets.erase(m_Probesets.begin() + p, m_Probesets.begin() + p + d);

    // The range was erased above, so rangeIndex now names the one that followed it. A range with a
    // zero count is left alone; its first index is not used by the cuts above.
    for (size_t i = (size_t)rangeIndex; i < m_SceneRanges.size(); ++i)
    {
        if (m_SceneRanges[i].systemCount > 0)
            m_SceneRanges[i].firstSystem -= c;
        if (m_SceneRanges[i].probeSetCount > 0)
            m_SceneRanges[i].firstProbeSet -= d;
    }
    RebuildRendererLookup();
    return result;
}

// Sorts (ID, index) pairs and drops repeated IDs. The stable sort keeps equal IDs in index order,
// so the lowest index survives: IDs 7, 3, 7 give (3, 1), (7, 0).
void EnlightenSceneMapping::RebuildRendererLookup()
{
    m_RendererLookup.resize_uninitialized(m_Renderers.size());
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererLookup[i] = std::make_pair((int)m_Renderers[i].renderer.GetInstanceID(), (int)i);
    std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(), [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });
    std::pair<int, int>* last =
        std::unique(m_RendererLookup.begin(), m_RendererLookup.end(), [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first == b.first; });
    m_RendererLookup.resize_uninitialized((size_t)(last - m_RendererLookup.begin()));
}
