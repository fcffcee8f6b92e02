#pragma once

// Mip streaming: streamed textures stay at reduced resolution and load finer levels only where
// cameras need them, within a memory budget. The manager keeps per-texture and per-renderer
// records in a copy-on-write block; once per frame a worker job turns them into wanted and
// budgeted levels plus an ordered list of loads and drops that the next update issues.
// Levels count mip levels skipped from full resolution (0 = full).

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/SharedObject.h"

#include <cstdint>

class Texture2D;
class Renderer;
class Material;

enum { kStreamingLevelSizeCount = 9, kStreamingEntryFreeLists = 32 };
inline constexpr float kStreamingNoDistance = 3.4028235e38f;

struct StreamingTextureRecord
{
    float texelCount;           // -1 marks a free record
    int8_t priority;
    int8_t requestedLevel : 7;
    int8_t loadedLevel : 7;
    int32_t levelSizes[kStreamingLevelSizeCount]; // size k = bytes of levels k..8
    bool InUse() const { return texelCount >= 0.0f; }
    // Bytes held at a level; levels above 8 count nothing.
    int64_t SizeAt(int level) const { return level >= 0 && level < kStreamingLevelSizeCount ? levelSizes[level] : (level < 0 ? levelSizes[0] : 0); }
};

struct StreamingRendererRecord
{
    enum : uint32_t { kCountMask = 0x3FFFFFFF, kNeedsGather = 1u << 30, kLive = 1u << 31 };
    AABB bounds;
    int32_t firstEntry;
    uint32_t word;
    uint32_t EntryCount() const { return word & kCountMask; }
};

struct StreamingTextureEntry
{
    int32_t textureIndex;
    float density;
};

class TextureStreamingData : public ThreadSharedObject<TextureStreamingData, SharedObjectDeleteReleaseOp<TextureStreamingData> >
{
public:
    explicit TextureStreamingData(MemLabelId label);
    TextureStreamingData(MemLabelId label, const TextureStreamingData& other);
    // A private copy (count 1) for copy-on-write.
    TextureStreamingData* Clone() const { return NewSharedObject<TextureStreamingData>(m_Label, *this); }

    // Entry blocks: takes a block of n entries for the record (reusing a freed block of that
    // length when one exists), or gives the record's block back.
    void AllocateEntries(StreamingRendererRecord& record, uint32_t count);
    void ReleaseEntries(StreamingRendererRecord& record);

    dynamic_array<StreamingTextureRecord> textures;
    dynamic_array<StreamingRendererRecord> renderers;
    dynamic_array<StreamingTextureEntry> entries;
    dynamic_array<uint8_t> validFlags;
    int32_t freeRecordHead = -1;
    int32_t liveRecordCount = 0;
    int32_t freeRecordCount = 0;
    int32_t entryFreeHeads[kStreamingEntryFreeLists];
    uint64_t entriesInUse = 0;
    uint64_t entriesFree = 0;
};

struct StreamingSliceEntry
{
    float distance;
    uint8_t level;
};

struct StreamingTextureResult
{
    float distance;
    uint8_t wantedLevel;
    uint8_t budgetedLevel;
    uint32_t sortKey;
};

struct StreamingCameraRecord
{
    Vector3f position;
    float fieldOfView; // vertical, degrees
    int32_t pixelHeight;
};

class TextureStreamingResults : public ThreadSharedObject<TextureStreamingResults, SharedObjectDeleteReleaseOp<TextureStreamingResults> >
{
public:
    explicit TextureStreamingResults(MemLabelId label);
    TextureStreamingResults(MemLabelId label, const TextureStreamingResults& other);
    TextureStreamingResults* Clone() const { return NewSharedObject<TextureStreamingResults>(m_Label, *this); }

    void Resize(int textureCount, int rendererCount);
    void SetRenderersPerFrame(int n);
    void SetUploadCapacity(int n);

    uint8_t maximumLevel = 0;
    uint8_t minimumLevel = 0;
    dynamic_array<dynamic_array<StreamingSliceEntry> > slices;
    dynamic_array<int32_t> sortedTextures;
    dynamic_array<StreamingTextureResult> textureResults;
    dynamic_array<int32_t> uploadList;
    int32_t rendererCount = 0;
    int32_t renderersPerFrame = 512;
    int32_t sliceCount = 0;
    int32_t uploadCount = 0;
};

// What one job reads and writes; filled by PrepareJob on the main thread.
struct TextureStreamingJobData
{
    uint64_t sliceIndex = 0;
    dynamic_array<StreamingCameraRecord> cameras;
    uint64_t budget = 0;
    uint64_t nonStreamedBytes = 0;
    int32_t maximumLevel = 0;
    int32_t minimumLevel = 0;
    TextureStreamingData* data = nullptr;      // the job's own counted reference
    TextureStreamingResults* results = nullptr;
    uint64_t currentBytes = 0;
    uint64_t desiredBytes = 0;
};

// Worker entry point: levels per camera for one renderer slice, merge, budget, upload list.
void TextureStreamingJob(TextureStreamingJobData* job);

class TextureStreamingManager
{
public:
    TextureStreamingManager();
    ~TextureStreamingManager();

    void AddTexture(Texture2D& texture);
    bool RemoveTexture(Texture2D& texture);
    void AddRenderer(Renderer& renderer);
    bool RemoveRenderer(Renderer& renderer);
    void OnMaterialTextureChanged(Material& material);
    void SetActive(bool active);
    void SetMemoryBudget(float megabytes);
    void SetRenderersPerFrame(int n);
    bool IsStreamingEnabled() const;
    int GetInitialMipSkip() const;
    int GetLoadedMipLevel(const Texture2D& texture) const;
    void Update();
    bool PrepareJob(int slice, uint64_t budget, int minimumLevel, int maximumLevel);

    // A texture takes part in streaming: flag set, at least two mips, pixels in a resource file.
    static bool IsStreamed(const Texture2D& texture);

    // The inputs of the job that do not come from renderers' components: the cameras of the
    // frame (when the quality level adds all cameras) and the renderers' entries, which a
    // caller without scene components can write through the data.
    void SetCameras(const dynamic_array<StreamingCameraRecord>& cameras) { m_Cameras = cameras; }
    // Makes the data private (copy-on-write) and returns it for a change.
    TextureStreamingData& EditData();
    const TextureStreamingData& GetData() const { return *m_Data; }
    const TextureStreamingResults& GetResults() const { return *m_Results; }
    const TextureStreamingJobData& GetJobData() const { return m_Job; }
    uint64_t GetMemoryBudget() const { return m_MemoryBudget; }
    uint64_t GetNonStreamedBytes() const { return m_NonStreamedBytes; }
    uint64_t GetUploadsInFlight() const { return m_UploadsInFlight; }
    bool IsRestorePending() const { return m_RestorePending; }
    bool IsRegistered() const { return m_Registered; }
    // Gives a renderer record the given entries (replacing its block) and bounds.
    void SetRendererEntries(Renderer& renderer, const StreamingTextureEntry* entries, uint32_t count, const AABB& bounds);
    void SyncJob();

private:
    void AddTextureInternal(Texture2D& texture);
    void AddRendererInternal(Renderer& renderer);
    void UpdateLiveness(Renderer& renderer, StreamingRendererRecord& record, bool force);
    TextureStreamingResults& EditResults();
    void ApplyResults();
    void RestoreMasterLevels();
    void ResetWantedLevels();
    void Compact();

    uint64_t m_MemoryBudget = 0;
    TextureStreamingData* m_Data;
    TextureStreamingResults* m_Results;
    dynamic_array<Texture2D*> m_NonStreamedTextures;
    uint64_t m_NonStreamedBytes = 0;
    dynamic_array<Texture2D*> m_StreamedTextures;
    dynamic_array<Renderer*> m_Renderers;
    dynamic_array<StreamingCameraRecord> m_Cameras;
    TextureStreamingJobData m_Job;
    JobFence m_JobFence;
    bool m_JobHasRun = false;
    int32_t m_NextSlice = 0;
    uint64_t m_UploadsInFlight = 0;
    bool m_RestorePending = false;
    bool m_Active = false;
    bool m_Registered = false;
};

void CreateTextureStreamingManager();
void DestroyTextureStreamingManager();
TextureStreamingManager* GetTextureStreamingManager();
