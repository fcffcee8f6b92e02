// The texture streaming manager: per-texture and per-renderer records in a copy-on-write block,
// the per-frame refresh of one renderer slice, the job that decides levels, and the streamed
// uploads issued from its results.

#include "Runtime/Graphics/TextureStreamingManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CopyOnWriteBlock.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Null until CreateTextureStreamingManager runs and again after DestroyTextureStreamingManager, so
// GetTextureStreamingManager can return null.
TextureStreamingManager* s_Manager = nullptr;

// Null when there is no quality settings object. The readers below then use the values of a
// default-constructed QualitySetting, or true for the cameras.
const QualitySetting* CurrentQuality()
{
    QualitySettings* q = GetQualitySettingsPtr();
    return q != nullptr ? &q->GetCurrent() : nullptr;
}
int MaxFileIORequests() { const QualitySetting* q = CurrentQuality(); return q != nullptr ? q->streamingMipmapsMaxFileIORequests : QualitySetting().streamingMipmapsMaxFileIORequests; }
int MaxLevelReduction() { const QualitySetting* q = CurrentQuality(); return q != nullptr ? q->streamingMipmapsMaxLevelReduction : QualitySetting().streamingMipmapsMaxLevelReduction; }
bool AddAllCameras() { const QualitySetting* q = CurrentQuality(); return q != nullptr ? q->streamingMipmapsAddAllCameras : true; }

// Array growth: at least 100, doubling when the request is within twice the capacity.
template<class T>
void ReserveFor(dynamic_array<T>& a, size_t request)
{
    // With capacity 100, a request for 101 reserves 200 and a request for 350 reserves exactly
    // 350. An empty array asked for 1 gets 100.
    const size_t capacity = a.capacity();
    if (request <= capacity)
        return;
    size_t target = request <= capacity * 2 ? capacity * 2 : request;
    a.reserve(std::max<size_t>(target, 100));
}

// ReserveFor may move the storage before the push, so value must not refer to an element of the
// same array.
template<class T>
void Append(dynamic_array<T>& a, const T& value)
{
    ReserveFor(a, a.size() + 1);
    a.push_back(value);
}

// -1 ends a free list, so each head starts out empty. 0 could not serve as the end mark because it
// is a valid entry index.
void InitFreeHeads(int32_t* heads)
{
    for (int i = 0; i < kStreamingEntryFreeLists; ++i)
        heads[i] = -1;
}

// Requested and loaded level start out equal, which is how the rest of the manager recognises a
// texture with no upload in flight.
void FillRecord(StreamingTextureRecord& record, const Texture2D& texture, int level)
{
    const int w = texture.GetDataWidth(), h = texture.GetDataHeight();
    record.texelCount = (float)w * (float)h;
    record.priority = (int8_t)std::clamp(texture.GetStreamingMipmapsPriority(), -128, 127);
    record.requestedLevel = (int8_t)level;
    record.loadedLevel = (int8_t)level;
    const TextureFormat format = GetUncrunchedTextureFormat(texture.GetTextureFormat());
    int64_t sum = 0;
    // Going from the smallest level up makes each slot a running sum. For 256 by 256 at one byte
    // per texel, slot 8 is 1, slot 7 is 1 + 4 = 5 and slot 6 is 5 + 16 = 21, so going from level 6
    // to 7 saves 16 bytes. The max keeps a side at 1 once the shift reaches 0.
    for (int k = kStreamingLevelSizeCount - 1; k >= 0; --k)
    {
        sum += (int64_t)CalculateImageSize(std::max(1, w >> k), std::max(1, h >> k), format);
        record.levelSizes[k] = (int32_t)sum;
    }
}
}

TextureStreamingData::TextureStreamingData(MemLabelId label)
    : ThreadSharedObject(label), textures(label), renderers(label), entries(label), validFlags(label)
{
    InitFreeHeads(entryFreeHeads);
}

// Free lists link by index, not by pointer, so heads and links stay valid when copied as they are.
// A new counter or list head must be carried over here too, or it is lost when EditData clones the
// block.
TextureStreamingData::TextureStreamingData(MemLabelId label, const TextureStreamingData& other)
    : ThreadSharedObject(label), textures(other.textures, label), renderers(other.renderers, label), entries(other.entries, label),
      validFlags(other.validFlags, label), freeRecordHead(other.freeRecordHead), liveRecordCount(other.liveRecordCount),
      freeRecordCount(other.freeRecordCount), entriesInUse(other.entriesInUse), entriesFree(other.entriesFree)
{
    std::copy(other.entryFreeHeads, other.entryFreeHeads + kStreamingEntryFreeLists, entryFreeHeads);
}

// Overwrites firstEntry and the count without giving anything back, so a record that still owns a
// block here must go through ReleaseEntries first.
void TextureStreamingData::AllocateEntries(StreamingRendererRecord& record, uint32_t count)
{
    ReserveFor(entries, entries.size() + count);
    int32_t start;
    // Blocks shorter than 32 entries are reused by exact length: a count of 3 looks only at
    // entryFreeHeads[3]. Longer blocks, and lengths whose list is empty, are taken from the end of
    // the array.
    if (count < kStreamingEntryFreeLists && entryFreeHeads[count] >= 0)
    {
        start = entryFreeHeads[count];
        // The first entry of a free block keeps the start of the next free block in textureIndex.
        // A reused block still holds its old contents, this link included, until the caller fills
        // it.
        entryFreeHeads[count] = entries[(size_t)start].textureIndex;
        entriesFree -= count;
    }
    else
    {
        start = (int32_t)entries.size();
        entries.resize_initialized(entries.size() + count, StreamingTextureEntry{-1, 1.0f});
    }
    entriesInUse += count;
    record.firstEntry = start;
    // The top two bits of the word are kNeedsGather and kLive, so only the count bits may be
    // replaced.
    record.word = (record.word & ~StreamingRendererRecord::kCountMask) | (count & StreamingRendererRecord::kCountMask);
}

void TextureStreamingData::ReleaseEntries(StreamingRendererRecord& record)
{
    const uint32_t count = record.EntryCount();
    // A record without a block returns here, so a second release does not change the counters or
    // lists.
    if (record.firstEntry < 0 || count == 0)
        return;
    entriesInUse -= count;
    entriesFree += count;
    // A block of 32 or more entries goes on no list. It counts in entriesFree, but its space comes
    // back only through Compact.
    if (count < kStreamingEntryFreeLists)
    {
        entries[(size_t)record.firstEntry].textureIndex = entryFreeHeads[count];
        entryFreeHeads[count] = record.firstEntry;
    }
    record.word &= ~StreamingRendererRecord::kCountMask;
    record.firstEntry = -1;
}

TextureStreamingManager::TextureStreamingManager()
    : m_Data(NewSharedObject<TextureStreamingData>(kMemTextureStreaming)),
      m_Results(NewSharedObject<TextureStreamingResults>(kMemTextureStreaming)),
      m_NonStreamedTextures(kMemTextureStreaming), m_StreamedTextures(kMemTextureStreaming), m_Renderers(kMemTextureStreaming),
      m_Cameras(kMemTextureStreaming)
{
}

// Textures and renderers are not owned. The remove methods are used so that their streaming
// indices go back to -1 and they do not keep a position in a manager that is gone.
TextureStreamingManager::~TextureStreamingManager()
{
    SyncJob();
    while (!m_NonStreamedTextures.empty())
        RemoveTexture(*m_NonStreamedTextures.back());
    // Removing a streamed texture nulls its slot and leaves the array length alone, so iterating
    // is valid here. The other two lists shrink on removal and are drained from the back.
    for (Texture2D* t : m_StreamedTextures)
        if (t != nullptr)
            RemoveTexture(*t);
    while (!m_Renderers.empty())
        RemoveRenderer(*m_Renderers.back());
    m_Data->Release();
    m_Results->Release();
}

// Once this returns, no job is using m_Job or the results, so both may be changed. A leftover data
// reference has to go as well, or the next EditData would copy the whole block for nobody.
void TextureStreamingManager::SyncJob()
{
    SyncFence(m_JobFence);
    if (m_Job.data != nullptr) // a job that was prepared but never ran
    {
        m_Job.data->Release();
        m_Job.data = nullptr;
    }
}

// While a job holds its reference, an edit moves m_Data to a copy and the job goes on reading the
// old block. References taken into the block before this call may therefore be stale afterwards.
TextureStreamingData& TextureStreamingManager::EditData()
{
    CopyOnWriteBlock<TextureStreamingData>::Unshare(m_Data);
    return *m_Data;
}

TextureStreamingResults& TextureStreamingManager::EditResults()
{
    CopyOnWriteBlock<TextureStreamingResults>::Unshare(m_Results);
    return *m_Results;
}

bool TextureStreamingManager::IsStreamed(const Texture2D& texture)
{
    return texture.GetStreamingMipmaps() && texture.GetMipmapCount() >= 2 && !texture.GetStreamData().path.empty();
}

void TextureStreamingManager::AddTexture(Texture2D& texture)
{
    if (m_Registered)
        AddTextureInternal(texture);
}

// The streaming index is a position in either m_StreamedTextures or m_NonStreamedTextures and does
// not say which, so users also compare the pointer stored there. -1 means unregistered, and adding
// a registered texture does nothing.
void TextureStreamingManager::AddTextureInternal(Texture2D& texture)
{
    if (texture.GetStreamingIndex() != -1)
        return;
    if (!IsStreamed(texture))
    {
        texture.SetStreamingIndex((int)m_NonStreamedTextures.size());
        Append(m_NonStreamedTextures, &texture);
        // A negative size counts as 0, since it would wrap the unsigned total. RemoveTexture
        // subtracts the same expression.
        m_NonStreamedBytes += (uint64_t)std::max(texture.GetCompleteImageSize(), 0);
        return;
    }
    // During the first sweep in SetActive m_Registered is still false, so the textures found there
    // are recorded at level 0. Textures added later, while streaming is enabled, start at the
    // initial skip.
    const int level = m_Registered && IsStreamingEnabled() ? GetInitialMipSkip() : 0;
    TextureStreamingData& data = EditData();
    int index;
    if (data.freeRecordHead >= 0)
    {
        index = data.freeRecordHead;
        // Free records are chained through levelSizes[0], so the link must be read before
        // FillRecord overwrites it.
        data.freeRecordHead = data.textures[(size_t)index].levelSizes[0];
        data.freeRecordCount -= 1;
        // The flag stays 0 until the next PrepareJob, so ApplyResults passes over results computed
        // for an earlier texture in this slot.
        data.validFlags[(size_t)index] = 0;
    }
    else
    {
        index = (int)data.textures.size();
        Append(data.textures, StreamingTextureRecord{});
        Append(data.validFlags, (uint8_t)0);
    }
    data.liveRecordCount += 1;
    FillRecord(data.textures[(size_t)index], texture, level);
    texture.SetStreamingIndex(index);
    // m_StreamedTextures runs parallel to data.textures: a new record extends both, and a reused
    // one fills the slot that RemoveTexture set to null.
    if ((size_t)index == m_StreamedTextures.size())
        Append(m_StreamedTextures, &texture);
    else
        m_StreamedTextures[(size_t)index] = &texture;
}

bool TextureStreamingManager::RemoveTexture(Texture2D& texture)
{
    const int i = texture.GetStreamingIndex();
    if (i == -1)
        return false;
    if (IsStreamed(texture) && (size_t)i < m_StreamedTextures.size() && m_StreamedTextures[(size_t)i] == &texture)
    {
        TextureStreamingData& data = EditData();
        // The record stays in place so that other textures keep their indices. It joins the free
        // list, and a texelCount of -1 makes InUse false.
        StreamingTextureRecord& record = data.textures[(size_t)i];
        record.levelSizes[0] = data.freeRecordHead;
        record.texelCount = -1.0f;
        data.freeRecordHead = i;
        data.validFlags[(size_t)i] = 0;
        data.liveRecordCount -= 1;
        data.freeRecordCount += 1;
        m_StreamedTextures[(size_t)i] = nullptr;
    }
    else if ((size_t)i < m_NonStreamedTextures.size() && m_NonStreamedTextures[(size_t)i] == &texture)
    {
        m_NonStreamedBytes -= (uint64_t)std::max(texture.GetCompleteImageSize(), 0);
        // The last texture moves into the gap. If the removed texture is itself the last, it
        // briefly gets index i back, which is why its index is set to -1 only after this.
        Texture2D* last = m_NonStreamedTextures.back();
        m_NonStreamedTextures[(size_t)i] = last;
        last->SetStreamingIndex(i);
        m_NonStreamedTextures.pop_back();
    }
    texture.SetStreamingIndex(-1);
    return true;
}

// A gather is requested when a renderer goes live, or by force while it is live. Force does
// nothing for one that is not live, because going live later raises the flag anyway. A renderer
// without a game object counts as not live.
void TextureStreamingManager::UpdateLiveness(Renderer& renderer, StreamingRendererRecord& record, bool force)
{
    GameObject* go = renderer.GetGameObject();
    const bool live = go != nullptr && go->IsActive() && renderer.GetEnabled();
    const bool wasLive = (record.word & StreamingRendererRecord::kLive) != 0;
    if (live && (!wasLive || force))
        record.word |= StreamingRendererRecord::kNeedsGather;
    record.word = live ? record.word | StreamingRendererRecord::kLive : record.word & ~StreamingRendererRecord::kLive;
}

void TextureStreamingManager::AddRenderer(Renderer& renderer)
{
    if (m_Registered)
        AddRendererInternal(renderer);
}

void TextureStreamingManager::AddRendererInternal(Renderer& renderer)
{
    // 250 free entries out of 1000 give 0.25 and trigger compaction. This must come before
    // EditData, because Compact releases the block and would leave the reference dangling.
    if (!m_Data->entries.empty() && (double)m_Data->entriesFree / (double)m_Data->entries.size() > 0.2)
        Compact();
    TextureStreamingData& data = EditData();
    int index = renderer.GetStreamingIndex();
    // A renderer that already has a record keeps it and only has its liveness refreshed, so
    // SetActive can pass the same renderers again on each activation.
    if (index == -1)
    {
        index = (int)data.renderers.size();
        Append(data.renderers, StreamingRendererRecord{AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), -1, 0u});
        renderer.SetStreamingIndex(index);
        Append(m_Renderers, &renderer);
    }
    UpdateLiveness(renderer, data.renderers[(size_t)index], false);
}

bool TextureStreamingManager::RemoveRenderer(Renderer& renderer)
{
    const int i = renderer.GetStreamingIndex();
    if (i == -1)
        return false;
    TextureStreamingData& data = EditData();
    // The entries go back first, because the next line overwrites the record that says where they
    // are.
    data.ReleaseEntries(data.renderers[(size_t)i]);
    data.renderers[(size_t)i] = data.renderers.back();
    data.renderers.pop_back();
    // m_Renderers and data.renderers share one index, so both must move their last element into
    // the same gap. The moved renderer may then belong to a different slice.
    Renderer* last = m_Renderers.back();
    m_Renderers[(size_t)i] = last;
    last->SetStreamingIndex(i);
    m_Renderers.pop_back();
    renderer.SetStreamingIndex(-1);
    return true;
}

// Acts only on materials owned by a registered renderer. The old entries are dropped at once, and
// the forced flag has the next visit to the renderer's slice gather new ones.
void TextureStreamingManager::OnMaterialTextureChanged(Material& material)
{
    if (!m_Registered)
        return;
    Renderer* renderer = dynamic_cast<Renderer*>(Object::IDToPointer(material.GetOwner()));
    if (renderer == nullptr || renderer->GetStreamingIndex() == -1)
        return;
    TextureStreamingData& data = EditData();
    StreamingRendererRecord& record = data.renderers[(size_t)renderer->GetStreamingIndex()];
    data.ReleaseEntries(record);
    UpdateLiveness(*renderer, record, true);
}

// The entries argument must not point into the data block: releasing writes a free-list link
// there, and allocating may move the array. A count of zero leaves the renderer with new bounds
// and no block.
void TextureStreamingManager::SetRendererEntries(Renderer& renderer, const StreamingTextureEntry* entries, uint32_t count, const AABB& bounds)
{
    if (renderer.GetStreamingIndex() == -1)
        return;
    TextureStreamingData& data = EditData();
    StreamingRendererRecord& record = data.renderers[(size_t)renderer.GetStreamingIndex()];
    record.bounds = bounds;
    data.ReleaseEntries(record);
    if (count == 0)
        return;
    data.AllocateEntries(record, count);
    std::copy(entries, entries + count, data.entries.begin() + record.firstEntry);
}

namespace
{
// The (texture record, density) pairs of a renderer's materials on its mesh; false when the
// renderer has no mesh to measure with (its record stays as it is).
Matrix4x4f RendererLocalToWorld(const GameObject& go)
{
    Transform* transform = go.QueryComponent<Transform>();
    return transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
}

// The renderer's world box, for renderers that keep a local one; others keep their record's.
void RendererWorldBounds(Renderer& renderer, AABB& bounds)
{
    MeshRenderer* meshRenderer = dynamic_cast<MeshRenderer*>(&renderer);
    if (meshRenderer != nullptr && renderer.GetGameObject() != nullptr)
        TransformBoxAffine(meshRenderer->GetLocalAABB(), RendererLocalToWorld(*renderer.GetGameObject()), bounds);
}

// Returning true with an empty list makes the caller clear the renderer's entries, as for a mesh
// without TexCoord0, while false leaves them alone. A texture used in two slots yields two
// entries.
bool GatherRendererTextures(Renderer& renderer, std::vector<StreamingTextureEntry>& out)
{
    GameObject* go = renderer.GetGameObject();
    MeshFilter* filter = go != nullptr ? go->QueryComponent<MeshFilter>() : nullptr;
    Mesh* mesh = filter != nullptr ? filter->GetSharedMesh().Get() : nullptr;
    if (mesh == nullptr)
        return false;
    const Matrix4x4f m = RendererLocalToWorld(*go);
    const float s = Magnitude(m.GetAxisX()) * Magnitude(m.GetAxisY()) * Magnitude(m.GetAxisZ());

    auto add = [&](Texture* texture, int uvSet, float sx, float sy) {
        Texture2D* t2d = dynamic_cast<Texture2D*>(texture);
        if (t2d == nullptr || !TextureStreamingManager::IsStreamed(*t2d) || t2d->GetStreamingIndex() < 0)
            return;
        float d = 1.0f;
        // With a mesh metric of 0.5, s of 1 and a tiling of 2 by 2, the density is 0.5 / 4 =
        // 0.125. A tiling product that is zero, tiny or negative keeps the density at 1.
        if (sx * sy > 1e-6f)
        {
            d = mesh->GetMeshMetric(uvSet) * s / (sx * sy);
            if (d < 1e-6f)
                d = 1.0f;
        }
        out.push_back(StreamingTextureEntry{t2d->GetStreamingIndex(), d});
    };
    if (mesh->GetVertexData().HasChannel(ShaderChannel::TexCoord0))
        for (int i = 0; i < renderer.GetMaterialCount(); ++i)
            if (Material* material = renderer.GetMaterialPPtr(i).Get())
                for (const auto& env : material->GetSavedProperties().m_TexEnvs)
                    add(env.second.m_Texture.Get(), 0, env.second.m_Scale.x, env.second.m_Scale.y);
    return true;
}
}

void TextureStreamingManager::SetActive(bool active)
{
    if (active == m_Active)
        return;
    SyncJob();
    m_Active = active;
    if (GetGraphicsCaps().hasMipStreaming && active)
    {
        // The texture sweep runs only while m_Registered is false, and nothing sets that flag back
        // to false. AddTexture keeps the lists current from then on, even while streaming is
        // inactive.
        if (!m_Registered)
        {
            dynamic_array<Object*> textures(kMemTempAlloc);
            FindObjectsOfType(Texture2D::GetTypeStatic(), textures);
            for (Object* o : textures)
                AddTextureInternal(*static_cast<Texture2D*>(o));
            m_Registered = true;
        }
        dynamic_array<Object*> renderers(kMemTempAlloc);
        FindObjectsOfType(Renderer::GetTypeStatic(), renderers);
        for (Object* o : renderers)
        {
            Renderer* r = static_cast<Renderer*>(o);
            if (r->GetGameObject() != nullptr)
                AddRendererInternal(*r);
        }
    }
    else
    {
        EditResults().Resize(0, 0);
    }
    if (active)
        m_Registered = true;
    else
    {
        ResetWantedLevels();
        m_RestorePending = true;
    }
}

void TextureStreamingManager::SetMemoryBudget(float megabytes)
{
    if ((float)m_MemoryBudget == megabytes * 1024.0f * 1024.0f)
        return;
    SyncJob();
    // 512 megabytes become 536870912 bytes. A negative value becomes 0, and a zero budget turns
    // streaming off through IsStreamingEnabled.
    m_MemoryBudget = (uint64_t)std::max(megabytes * 1024.0f * 1024.0f, 0.0f);
    if (m_MemoryBudget == 0)
    {
        ResetWantedLevels();
        m_RestorePending = true;
    }
}

void TextureStreamingManager::SetRenderersPerFrame(int n)
{
    if (!GetGraphicsCaps().hasMipStreaming || !m_Active)
        return;
    // The job holds a plain pointer to the results and no reference of its own, so it must finish
    // before they are edited.
    SyncJob();
    EditResults().SetRenderersPerFrame(n);
}

bool TextureStreamingManager::IsStreamingEnabled() const
{
    return GetGraphicsCaps().hasMipStreaming && m_Active && m_MemoryBudget != 0;
}

int TextureStreamingManager::GetInitialMipSkip() const
{
    return std::max(MaxLevelReduction(), Texture::GetMasterTextureLimit());
}

// Gives 0, full resolution, for a texture not tracked as streamed. The pointer comparison is
// needed because non-streamed textures use the same range of index values.
int TextureStreamingManager::GetLoadedMipLevel(const Texture2D& texture) const
{
    const int i = texture.GetStreamingIndex();
    if (i < 0 || !IsStreamed(texture) || (size_t)i >= m_StreamedTextures.size() || m_StreamedTextures[(size_t)i] != &texture)
        return 0;
    return m_Data->textures[(size_t)i].loadedLevel;
}

void TextureStreamingManager::ResetWantedLevels()
{
    const uint8_t level = (uint8_t)std::max(Texture::GetMasterTextureLimit(), 0);
    TextureStreamingResults& results = EditResults();
    for (size_t i = 0; i < m_Data->textures.size() && i < results.textureResults.size(); ++i)
        if (m_Data->validFlags[i])
            results.textureResults[i].wantedLevel = results.textureResults[i].budgetedLevel = level;
}

// Lays the used blocks out again in renderer order without gaps: blocks of 3 and 2 entries around
// a hole of 4 shrink from 9 entries to 5. Texture and renderer indices do not change, and the
// entry free lists start empty.
void TextureStreamingManager::Compact()
{
    SyncJob();
    const TextureStreamingData& old = *m_Data;
    TextureStreamingData* fresh = NewSharedObject<TextureStreamingData>(kMemTextureStreaming);
    fresh->textures = old.textures;
    fresh->validFlags = old.validFlags;
    fresh->renderers = old.renderers;
    fresh->freeRecordHead = old.freeRecordHead;
    fresh->liveRecordCount = old.liveRecordCount;
    fresh->freeRecordCount = old.freeRecordCount;
    for (StreamingRendererRecord& record : fresh->renderers)
    {
        const uint32_t count = record.EntryCount();
        if (count == 0 || record.firstEntry < 0)
        {
            record.firstEntry = -1;
            continue;
        }
        // AllocateEntries replaces firstEntry with the new position, so the old one must be saved
        // for the copy.
        const int32_t from = record.firstEntry;
        fresh->AllocateEntries(record, count);
        std::copy(old.entries.begin() + from, old.entries.begin() + from + count, fresh->entries.begin() + record.firstEntry);
    }
    TextureStreamingResults* results = m_Results->Clone();
    m_Data->Release();
    m_Results->Release();
    m_Data = fresh;
    m_Results = results;
}

// The previous job must be synced before this call, because m_Job is refilled and the results are
// edited in place. With no textures or no renderers it returns false and leaves both untouched.
bool TextureStreamingManager::PrepareJob(int slice, uint64_t budget, int minimumLevel, int maximumLevel)
{
    if (m_Data->textures.empty() || m_Data->renderers.empty())
        return false;
    TextureStreamingResults& results = EditResults();
    results.maximumLevel = (uint8_t)std::clamp(maximumLevel, 0, 255);
    results.minimumLevel = (uint8_t)std::clamp(minimumLevel, 0, 255);
    results.Resize((int)m_Data->textures.size(), (int)m_Data->renderers.size());
    results.SetUploadCapacity(MaxFileIORequests());

    m_Job.sliceIndex = slice >= 0 && slice < results.sliceCount ? (uint64_t)slice : 0;
    m_Job.budget = budget;
    m_Job.nonStreamedBytes = m_NonStreamedBytes;
    m_Job.maximumLevel = maximumLevel;
    m_Job.minimumLevel = minimumLevel;
    m_Job.cameras.clear();
    if (AddAllCameras())
        for (const StreamingCameraRecord& c : m_Cameras)
            m_Job.cameras.push_back(c);

    TextureStreamingData& data = EditData();
    // The flags are a snapshot of the records in use at this moment; a texture added later keeps 0
    // until the next call.
    for (size_t i = 0; i < data.textures.size(); ++i)
        data.validFlags[i] = data.textures[i].InUse() ? 1 : 0;
    // The extra reference makes later edits on the main thread copy the block instead of changing
    // it under the worker. The flags are written before it is handed over.
    data.Retain();
    m_Job.data = &data;
    m_Job.results = &results;
    return true;
}

void TextureStreamingManager::ApplyResults()
{
    if (!m_JobHasRun)
        return;
    const TextureStreamingResults& results = *m_Results;
    // With a limit of 8 and 6 uploads in flight, only the first 2 list entries are looked at. An
    // entry skipped below still uses up its place.
    const int64_t allowed = std::max<int64_t>((int64_t)MaxFileIORequests() - (int64_t)m_UploadsInFlight, 0);
    const int n = (int)std::min<int64_t>(allowed, std::min<int64_t>(results.uploadCount, (int64_t)results.uploadList.size()));
    for (int k = 0; k < n; ++k)
    {
        const int t = results.uploadList[(size_t)k];
        if (t < 0 || (size_t)t >= m_Data->textures.size() || !m_Data->validFlags[(size_t)t] || (size_t)t >= results.textureResults.size())
            continue;
        const StreamingTextureRecord& record = m_Data->textures[(size_t)t];
        const int budgeted = results.textureResults[(size_t)t].budgetedLevel;
        // Passes over a texture whose last request has not finished, and one already at its
        // budgeted level.
        if (record.requestedLevel != record.loadedLevel || budgeted == record.loadedLevel)
            continue;
        Texture2D* texture = m_StreamedTextures[(size_t)t];
        if (texture != nullptr && texture->QueueStreamedUploadForMip(budgeted))
        {
            // Written only when the upload was accepted, so a refused one leaves the record as it
            // was. EditData may replace the block, so record must not be used after this.
            EditData().textures[(size_t)t].requestedLevel = (int8_t)budgeted;
            m_UploadsInFlight += 1;
        }
    }
}

void TextureStreamingManager::RestoreMasterLevels()
{
    const int level = std::max(Texture::GetMasterTextureLimit(), 0);
    int64_t remaining = std::max<int64_t>((int64_t)MaxFileIORequests() - (int64_t)m_UploadsInFlight, 0);
    const size_t count = m_Data->textures.size();
    const bool sortedCoversAll = m_Results->sortedTextures.size() == count;
    for (size_t k = 0; k < count && remaining > 0; ++k)
    {
        // The order left by the last job is used only if it has one element per record; otherwise
        // the records are taken in index order.
        const size_t i = sortedCoversAll ? (size_t)m_Results->sortedTextures[k] : k;
        if (!m_Data->validFlags[i])
            continue;
        const StreamingTextureRecord& record = m_Data->textures[i];
        if (record.loadedLevel == 0 || record.requestedLevel == 0)
            continue;
        --remaining;
        Texture2D* texture = m_StreamedTextures[i];
        if (texture != nullptr && texture->QueueStreamedUploadForMip(level))
        {
            EditData().textures[i].requestedLevel = (int8_t)level;
            m_UploadsInFlight += 1;
        }
    }
}

// Finishes the previous job, settles completed uploads and issues that job's results, then
// refreshes one slice of renderers and schedules the next job. Levels decided in one update are
// thus acted on in a later one.
void TextureStreamingManager::Update()
{
    if (!m_Registered)
        return;
    SyncJob();

    if (m_UploadsInFlight != 0)
    {
        // Counting afresh from the records also drops uploads whose texture was removed: with 3 in
        // flight, 1 finished and 1 removed, 1 remains.
        uint64_t pending = 0;
        for (size_t i = 0; i < m_Data->textures.size(); ++i)
        {
            const StreamingTextureRecord& record = m_Data->textures[i];
            if (!m_Data->validFlags[i] || record.requestedLevel == record.loadedLevel)
                continue;
            Texture2D* texture = m_StreamedTextures[i];
            if (texture != nullptr && texture->IsStreamedUploadDone())
                EditData().textures[i].loadedLevel = m_Data->textures[i].requestedLevel;
            else
                ++pending;
        }
        m_UploadsInFlight = pending;
    }

    if (IsStreamingEnabled())
    {
        ApplyResults();
        if (!m_Data->entries.empty() && (double)m_Data->entriesFree / (double)m_Data->entries.size() > 0.1)
            Compact();
        if (m_NextSlice >= m_Results->sliceCount)
            m_NextSlice = 0;
        const int64_t perFrame = m_Results->renderersPerFrame;
        const int64_t first = perFrame * m_NextSlice;
        // With 1200 renderers and 512 per frame, slice 2 covers 1024 to 1199. If removals have
        // left first beyond the end, the loop does nothing.
        const int64_t last = std::min<int64_t>(perFrame * (m_NextSlice + 1), (int64_t)m_Renderers.size());
        for (int64_t r = first; r < last; ++r)
        {
            Renderer& renderer = *m_Renderers[(size_t)r];
            TextureStreamingData& data = EditData();
            StreamingRendererRecord& record = data.renderers[(size_t)r];
            UpdateLiveness(renderer, record, false);
            if (record.word & StreamingRendererRecord::kNeedsGather)
            {
                // Cleared before gathering, so a renderer without a mesh is not tried again on
                // each visit, but only after it goes live again or its material changes.
                record.word &= ~StreamingRendererRecord::kNeedsGather;
                std::vector<StreamingTextureEntry> entries;
                if (GatherRendererTextures(renderer, entries))
                    SetRendererEntries(renderer, entries.data(), (uint32_t)entries.size(), data.renderers[(size_t)r].bounds);
            }
            // Refreshed on each visit and not just after a gather, since an object can move while
            // its textures stay the same.
            RendererWorldBounds(renderer, data.renderers[(size_t)r].bounds);
        }
        const int limit = Texture::GetMasterTextureLimit();
        // The maximum is never below the minimum: a master limit of 3 with a reduction of 2 gives
        // 3 for both.
        if (PrepareJob(m_NextSlice, m_MemoryBudget, limit, std::max(MaxLevelReduction(), limit)))
        {
            // The job gets the address of m_Job, so its fields must stay untouched until the next
            // SyncJob.
            ScheduleJob(m_JobFence, reinterpret_cast<JobFunc>(&TextureStreamingJob), &m_Job, 0);
            m_JobHasRun = true;
        }
        m_NextSlice += 1;
    }
    else if (m_RestorePending)
    {
        RestoreMasterLevels();
        uint64_t differing = 0;
        for (size_t i = 0; i < m_Data->textures.size(); ++i)
        {
            if (!m_Data->validFlags[i])
                continue;
            const StreamingTextureRecord& record = m_Data->textures[i];
            const int target = i < m_Results->textureResults.size() ? m_Results->textureResults[i].budgetedLevel : record.requestedLevel;
            if (record.loadedLevel != target)
                ++differing;
        }
        m_RestorePending = differing != 0;
    }
}

void CreateTextureStreamingManager()
{
    if (s_Manager == nullptr)
        s_Manager = ZOLVA_NEW(TextureStreamingManager, kMemTextureStreaming)();
}

void DestroyTextureStreamingManager()
{
    if (s_Manager == nullptr)
        return;
    // The destructor waits for a running job, so the memory is not freed under the worker.
    DeleteWithLabel(s_Manager, kMemTextureStreaming);
    s_Manager = nullptr;
}

TextureStreamingManager* GetTextureStreamingManager()
{
    return s_Manager;
}
