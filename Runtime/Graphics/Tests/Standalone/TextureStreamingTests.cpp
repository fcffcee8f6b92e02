// Texture streaming: the per-frame job on hand-built records (levels per camera, merge, budget,
// upload order, signed free bytes) and the manager with synthetic textures, renderers and
// cameras (records, budget settings, the job scheduled by Update and the streamed uploads it
// issues), and the gather of a renderer's textures from its mesh, transform and materials. Own process: the manager, the device capabilities and upload hooks are global.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureStreamingManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Runtime/Graphics/Tests/RendererIdentityTransformCleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// Bytes of levels k..8 of a w x h texture, summed by the test from the per-level image sizes.
int64_t LevelsFrom(int w, int h, TextureFormat format, int k)
{
    int64_t sum = 0;
    for (int j = k; j <= 8; ++j)
        sum += (int64_t)CalculateImageSize(std::max(1, w >> j), std::max(1, h >> j), format);
    return sum;
}

StreamingTextureRecord MakeRecord(int size, int priority, int level)
{
    StreamingTextureRecord r = {};
    r.texelCount = (float)size * (float)size;
    r.priority = (int8_t)priority;
    r.requestedLevel = (int8_t)level;
    r.loadedLevel = (int8_t)level;
    for (int k = 0; k < kStreamingLevelSizeCount; ++k)
        r.levelSizes[k] = (int32_t)LevelsFrom(size, size, TextureFormat::RGBA32, k);
    return r;
}

// One job over hand-built records: each renderer names one texture with density 1.
struct JobHarness
{
    TextureStreamingData* data = NewSharedObject<TextureStreamingData>(kMemTextureStreaming);
    TextureStreamingResults* results = NewSharedObject<TextureStreamingResults>(kMemTextureStreaming);
    TextureStreamingJobData job;

    ~JobHarness()
    {
        data->Release();
        results->Release();
    }
    void AddTexture(const StreamingTextureRecord& r)
    {
        data->textures.push_back(r);
        data->validFlags.push_back(1);
    }
    void AddRenderer(int texture, const Vector3f& center, const Vector3f& extent, float density = 1.0f)
    {
        StreamingRendererRecord record = {AABB(center, extent), -1, 0};
        data->AllocateEntries(record, 1);
        data->entries[(size_t)record.firstEntry] = StreamingTextureEntry{texture, density};
        data->renderers.push_back(record);
    }
    void Run(uint64_t budget, int minLevel, int maxLevel, int uploadCapacity = 16, uint64_t nonStreamed = 0)
    {
        results->maximumLevel = (uint8_t)maxLevel;
        results->minimumLevel = (uint8_t)minLevel;
        results->Resize((int)data->textures.size(), (int)data->renderers.size());
        results->SetUploadCapacity(uploadCapacity);
        job.budget = budget;
        job.nonStreamedBytes = nonStreamed;
        job.minimumLevel = minLevel;
        job.maximumLevel = maxLevel;
        job.sliceIndex = 0;
        data->Retain();
        job.data = data;
        job.results = results;
        TextureStreamingJob(&job);
    }
    int Wanted(int t) const { return results->textureResults[(size_t)t].wantedLevel; }
    int Budgeted(int t) const { return results->textureResults[(size_t)t].budgetedLevel; }
    std::vector<int> Uploads() const { return std::vector<int>(results->uploadList.begin(), results->uploadList.begin() + results->uploadCount); }
};

// A camera 2 pixels high with a 90 degree field: tan(45) = 1, so the screen factor F is 1 and
// the level is floor(0.5 * log2(d^2 * texels / density)).
StreamingCameraRecord UnitCamera(const Vector3f& at) { return StreamingCameraRecord{at, 90.0f, 2}; }

TEST(TextureStreamingJob, LevelsFollowDistanceAndAreClampedToTheRange)
{
    struct Case { float d2; float density; int minLevel, maxLevel; int expected; };
    // 16x16 texture: texels 256. d^2 16 -> 0.5*log2(4096) = 6; d^2 4 -> 5; density 4 at d^2 16 -> 5;
    // inside the box -> 0 then the minimum; maximum below minimum -> the minimum.
    const Case cases[] = {
        {16.0f, 1.0f, 0, 7, 6}, {4.0f, 1.0f, 0, 7, 5}, {16.0f, 4.0f, 0, 7, 5}, {16.0f, 1.0f, 0, 3, 3},
        {0.0f, 1.0f, 0, 7, 0}, {0.0f, 1.0f, 2, 7, 2}, {16.0f, 1.0f, 5, 3, 5},
    };
    for (const Case& c : cases)
    {
        JobHarness h;
        h.AddTexture(MakeRecord(16, 0, 0));
        // Box of half-size 1 at the origin; the camera on the x axis at distance sqrt(d2) from its face.
        h.AddRenderer(0, Vector3f(0, 0, 0), Vector3f(1, 1, 1), c.density);
        h.job.cameras.push_back(UnitCamera(Vector3f(1.0f + std::sqrt(c.d2), 0.5f, 0.0f)));
        h.Run(~0ull >> 1, c.minLevel, c.maxLevel);
        EXPECT_EQ(c.expected, h.Wanted(0)) << "d2 " << c.d2 << " density " << c.density << " range " << c.minLevel << ".." << c.maxLevel;
        EXPECT_FLOAT_EQ(c.d2, h.results->textureResults[0].distance);
    }
}

TEST(TextureStreamingJob, WithoutCamerasEveryTextureWantsTheCoarsestAllowedLevel)
{
    JobHarness h;
    h.AddTexture(MakeRecord(64, 0, 0));
    h.AddTexture(MakeRecord(32, 0, 0));
    h.AddRenderer(0, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    h.Run(~0ull >> 1, 1, 4);
    EXPECT_EQ(4, h.Wanted(0));
    EXPECT_EQ(4, h.Wanted(1));
    h.Run(~0ull >> 1, 3, 2); // maximum below minimum
    EXPECT_EQ(3, h.Wanted(0));
}

TEST(TextureStreamingJob, NearestCameraWinsAcrossCamerasAndRenderers)
{
    JobHarness h;
    h.AddTexture(MakeRecord(16, 0, 0));
    h.AddRenderer(0, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    h.AddRenderer(0, Vector3f(100, 0, 0), Vector3f(1, 1, 1));
    h.job.cameras.push_back(UnitCamera(Vector3f(-5.0f, 0, 0)));   // d^2 16 to the first box: level 6
    h.job.cameras.push_back(UnitCamera(Vector3f(103.0f, 0, 0)));  // d^2 4 to the second: level 5
    h.Run(~0ull >> 1, 0, 8);
    EXPECT_EQ(5, h.Wanted(0));
}

TEST(TextureStreamingJob, BudgetReducesLowPriorityAndFarTexturesFirst)
{
    // Three 64x64 textures all wanted at level 0 (cameras inside their boxes).
    JobHarness h;
    h.AddTexture(MakeRecord(64, 0, 0)); // near
    h.AddTexture(MakeRecord(64, 0, 0)); // far
    h.AddTexture(MakeRecord(64, 5, 0)); // high priority, farthest
    h.AddRenderer(0, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    h.AddRenderer(1, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    h.AddRenderer(2, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // Distances differ by camera position; the job keeps the last visit's distance per slice entry.
    h.data->renderers[1].bounds = AABB(Vector3f(0.5f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    h.job.cameras.push_back(UnitCamera(Vector3f(0, 0, 0)));
    const int64_t full = LevelsFrom(64, 64, TextureFormat::RGBA32, 0);
    const int64_t one = LevelsFrom(64, 64, TextureFormat::RGBA32, 1);

    // Exactly the desired bytes: nothing is reduced.
    h.Run((uint64_t)(3 * full), 0, 8);
    EXPECT_EQ(0, h.Budgeted(0));
    EXPECT_EQ(0, h.Budgeted(1));
    EXPECT_EQ(0, h.Budgeted(2));
    EXPECT_EQ((uint64_t)(3 * full), h.job.desiredBytes);

    // One byte short: one texture of the lowest priority tier drops a level, never the priority-5 one.
    h.Run((uint64_t)(3 * full - 1), 0, 8);
    EXPECT_EQ(0, h.Budgeted(2));
    EXPECT_EQ(1, h.Budgeted(0) + h.Budgeted(1));

    // Room only for the high-priority texture at full size: the two priority-0 textures go coarse.
    h.Run((uint64_t)(full + 2 * one), 0, 8);
    EXPECT_EQ(0, h.Budgeted(2));
    EXPECT_EQ(1, h.Budgeted(0));
    EXPECT_EQ(1, h.Budgeted(1));
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(0, h.Wanted(t)); // the wanted level is the level before the budget
}

TEST(TextureStreamingJob, EqualPriorityTheFartherTextureIsReducedFirst)
{
    JobHarness h;
    h.AddTexture(MakeRecord(64, 0, 0));
    h.AddTexture(MakeRecord(64, 0, 0));
    h.AddRenderer(0, Vector3f(2, 0, 0), Vector3f(1, 1, 1));  // d^2 1
    h.AddRenderer(1, Vector3f(10, 0, 0), Vector3f(1, 1, 1)); // d^2 64
    h.job.cameras.push_back(StreamingCameraRecord{Vector3f(0, 0, 0), 90.0f, 4096});
    h.Run(~0ull >> 1, 0, 8);
    ASSERT_EQ(0, h.Wanted(0));
    ASSERT_EQ(0, h.Wanted(1));
    h.Run((uint64_t)(2 * LevelsFrom(64, 64, TextureFormat::RGBA32, 0) - 1), 0, 8);
    EXPECT_EQ(0, h.Budgeted(0));
    EXPECT_EQ(1, h.Budgeted(1));
}

TEST(TextureStreamingJob, SortKeysOrderPriorityThenDistance)
{
    JobHarness h;
    const int priorities[] = {-2, 0, -1, 0};
    for (int p : priorities)
        h.AddTexture(MakeRecord(16, p, 0));
    h.AddRenderer(3, Vector3f(5, 0, 0), Vector3f(1, 1, 1)); // texture 3 is nearer than texture 1 (no distance)
    h.job.cameras.push_back(UnitCamera(Vector3f(0, 0, 0)));
    h.Run(~0ull >> 1, 0, 8);
    const std::vector<int> order(h.results->sortedTextures.begin(), h.results->sortedTextures.end());
    EXPECT_EQ((std::vector<int>{3, 1, 2, 0}), order);
}

TEST(TextureStreamingJob, TexturesAtLevelEightOrBeyondAreNotReduced)
{
    JobHarness h;
    h.AddTexture(MakeRecord(1024, 0, 8));
    h.AddRenderer(0, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    h.Run(0, 8, 12); // no camera: wanted 12? no: the coarsest allowed is 12, beyond the sized levels
    EXPECT_EQ(12, h.Budgeted(0));
    JobHarness g;
    g.AddTexture(MakeRecord(1024, 0, 8));
    g.AddRenderer(0, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    g.job.cameras.push_back(UnitCamera(Vector3f(0, 0, 0)));
    g.Run(0, 8, 12); // wanted 8 (the minimum); budget 0 cannot move it further
    EXPECT_EQ(8, g.Budgeted(0));
}

TEST(TextureStreamingJob, FinerRequestedLevelsAreKeptWhileTheBudgetAllows)
{
    JobHarness h;
    h.AddTexture(MakeRecord(64, 0, 0)); // already holds level 0
    h.AddTexture(MakeRecord(64, 0, 0));
    h.AddRenderer(0, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    h.Run(~0ull >> 1, 0, 3); // no camera: wanted 3
    EXPECT_EQ(0, h.Budgeted(0));
    EXPECT_EQ(0, h.Budgeted(1));
    const int64_t at3 = LevelsFrom(64, 64, TextureFormat::RGBA32, 3);
    const int64_t at0 = LevelsFrom(64, 64, TextureFormat::RGBA32, 0);
    h.Run((uint64_t)(at0 + at3), 0, 3); // room for one of them to stay fine
    EXPECT_EQ(3, h.Wanted(0));
    EXPECT_EQ(1, (h.Budgeted(0) == 0) + (h.Budgeted(1) == 0));
    EXPECT_EQ(1, (h.Budgeted(0) == 3) + (h.Budgeted(1) == 3));
}

TEST(TextureStreamingJob, FreeBytesBelowZeroPutDropsBeforeLoads)
{
    // The wanted total fits the budget but what is loaded now does not, so the free bytes start
    // negative: the drop must come before the load. An unsigned difference would wrap to a huge
    // value and put the load first.
    JobHarness h;
    h.AddTexture(MakeRecord(64, 10, 2)); // camera inside its box: wants 0, holds 2 (a load)
    h.AddTexture(MakeRecord(64, 0, 0));  // no camera: wants 3, holds 0 (a drop)
    h.AddRenderer(0, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    h.job.cameras.push_back(UnitCamera(Vector3f(0, 0, 0)));
    const int64_t at0 = LevelsFrom(64, 64, TextureFormat::RGBA32, 0);
    const int64_t at2 = LevelsFrom(64, 64, TextureFormat::RGBA32, 2);
    const int64_t at3 = LevelsFrom(64, 64, TextureFormat::RGBA32, 3);
    const uint64_t budget = (uint64_t)(at0 + at3);
    h.Run(budget, 0, 3);
    ASSERT_EQ(0, h.Budgeted(0));
    ASSERT_EQ(3, h.Budgeted(1));
    EXPECT_EQ((uint64_t)(at2 + at0), h.job.currentBytes);
    EXPECT_GT(h.job.currentBytes, budget);
    EXPECT_EQ((std::vector<int>{1, 0}), h.Uploads());

    // Non-streamed bytes count in the current total too.
    h.Run(budget + 1000000, 0, 3, 16, 1000000);
    EXPECT_EQ((uint64_t)(at2 + at0 + 1000000), h.job.currentBytes);
    EXPECT_EQ((std::vector<int>{1, 0}), h.Uploads());

    // A capacity of 0 gives an empty list.
    h.Run(budget, 0, 3, 0);
    EXPECT_TRUE(h.Uploads().empty());
}

TEST(TextureStreamingJob, InFlightUploadsAndInvalidRecordsAreNotListed)
{
    JobHarness h;
    h.AddTexture(MakeRecord(64, 0, 2));
    h.AddTexture(MakeRecord(64, 0, 2));
    h.AddTexture(MakeRecord(64, 0, 2));
    h.AddRenderer(0, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    h.AddRenderer(1, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    h.AddRenderer(2, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    h.job.cameras.push_back(UnitCamera(Vector3f(0, 0, 0)));
    h.data->textures[1].requestedLevel = 1; // an upload in flight
    h.data->validFlags[2] = 0;              // added after the last preparation
    h.Run(~0ull >> 1, 0, 3);
    EXPECT_EQ((std::vector<int>{0}), h.Uploads());
}

TEST(TextureStreamingResults, SlicesFollowRenderersPerFrame)
{
    TextureStreamingResults* r = NewSharedObject<TextureStreamingResults>(kMemTextureStreaming);
    EXPECT_EQ(512, r->renderersPerFrame);
    r->maximumLevel = 4;
    r->Resize(3, 1025);
    EXPECT_EQ(3, r->sliceCount);
    ASSERT_EQ(3u, r->slices.size());
    EXPECT_EQ(3u, r->slices[2].size());
    EXPECT_EQ(4, r->slices[2][1].level);
    r->SetRenderersPerFrame(0);
    EXPECT_EQ(512, r->renderersPerFrame);
    r->SetRenderersPerFrame(100);
    EXPECT_EQ(11, r->sliceCount);
    ASSERT_EQ(11u, r->slices.size());
    EXPECT_EQ(3u, r->slices[10].size());
    r->SetRenderersPerFrame(2000);
    EXPECT_EQ(1, r->sliceCount);
    EXPECT_EQ(1u, r->slices.size());
    r->Release();
}

TEST(TextureStreamingData, FreedEntryBlocksAreReusedByLength)
{
    TextureStreamingData* d = NewSharedObject<TextureStreamingData>(kMemTextureStreaming);
    StreamingRendererRecord a = {AABB(), -1, StreamingRendererRecord::kLive}, b = a, c = a;
    d->AllocateEntries(a, 3);
    d->AllocateEntries(b, 2);
    EXPECT_EQ(0, a.firstEntry);
    EXPECT_EQ(3, b.firstEntry);
    EXPECT_EQ(5u, d->entriesInUse);
    d->ReleaseEntries(a);
    EXPECT_EQ(-1, a.firstEntry);
    EXPECT_EQ(0u, a.EntryCount());
    EXPECT_NE(0u, a.word & StreamingRendererRecord::kLive); // flags kept
    EXPECT_EQ(3u, d->entriesFree);
    d->AllocateEntries(c, 3);
    EXPECT_EQ(0, c.firstEntry); // the freed block of length 3
    EXPECT_EQ(0u, d->entriesFree);
    EXPECT_EQ(5u, d->entries.size());
    d->AllocateEntries(a, 2); // no free block of length 2: appended
    EXPECT_EQ(5, a.firstEntry);
    d->Release();
}

int g_Queued = 0;
int g_LastSkip = -1;
bool g_UploadsDone = false;
bool QueueHook(Texture&, int mipSkip, uint64_t* handle, uint32_t* commandId)
{
    ++g_Queued;
    g_LastSkip = mipSkip;
    *handle = 1;
    *commandId = 1;
    return true;
}
bool StateHook(uint64_t, uint32_t, bool) { return g_UploadsDone; }

class TextureStreamingManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        if (!IsJobSystemCreated())
            CreateJobSystem();
    }
    void SetUp() override
    {
        SetRealGfxDevice(&m_Device);
        GetGraphicsCaps().hasMipStreaming = true;
        Texture::ResetStaticStateForTests();
        Texture::SetStreamedUploadHooks(&QueueHook, &StateHook);
        g_Queued = 0;
        g_UploadsDone = false;
        DestroyTextureStreamingManager();
        CreateTextureStreamingManager();
    }
    void TearDown() override
    {
        DestroyTextureStreamingManager();
        CreateTextureStreamingManager();
        for (Object* o : m_Objects)
            DestroySingleObject(o);
        Texture::SetStreamedUploadHooks(nullptr, nullptr);
        Texture::ResetStaticStateForTests();
        GetGraphicsCaps().hasMipStreaming = false;
        SetRealGfxDevice(nullptr);
    }
    Texture2D& MakeTexture(int size, bool streamed, int mips = -1)
    {
        Texture2D* t = CreateObjectFromCode<Texture2D>();
        m_Objects.push_back(t);
        EXPECT_TRUE(t->InitTexture(size, size, TextureFormat::RGBA32, kTexFlagMipChain, 1, mips));
        t->SetStreamingMipmaps(true);
        if (streamed)
            t->GetStreamData().path = "archive:/CAB-1.resS";
        return *t;
    }
    MeshRenderer& MakeRenderer()
    {
        MeshRenderer* r = CreateObjectFromCode<MeshRenderer>();
        m_Objects.push_back(r);
        return *r;
    }
    TextureStreamingManager& Manager() { return *GetTextureStreamingManager(); }

    RecordingGfxDevice m_Device;
    std::vector<Object*> m_Objects;
};

TEST_F(TextureStreamingManagerTest, BudgetAndRenderersPerFrameSettings)
{
    TextureStreamingManager& m = Manager();
    EXPECT_FALSE(m.IsStreamingEnabled());
    m.SetActive(true);
    EXPECT_TRUE(m.IsRegistered());
    EXPECT_FALSE(m.IsStreamingEnabled()); // budget 0
    m.SetMemoryBudget(0.5f);
    EXPECT_EQ(524288u, m.GetMemoryBudget());
    EXPECT_TRUE(m.IsStreamingEnabled());
    m.SetMemoryBudget(0.5f);
    EXPECT_EQ(524288u, m.GetMemoryBudget());
    EXPECT_FALSE(m.IsRestorePending());
    m.SetMemoryBudget(0.0f);
    EXPECT_TRUE(m.IsRestorePending());
    EXPECT_FALSE(m.IsStreamingEnabled());

    m.SetRenderersPerFrame(7);
    EXPECT_EQ(7, m.GetResults().renderersPerFrame);
    m.SetRenderersPerFrame(0);
    EXPECT_EQ(7, m.GetResults().renderersPerFrame);

    GetGraphicsCaps().hasMipStreaming = false;
    m.SetMemoryBudget(1.0f);
    EXPECT_FALSE(m.IsStreamingEnabled());
}

TEST_F(TextureStreamingManagerTest, TexturesAreRecordedAsStreamedOrNotAndRecordsAreReused)
{
    Texture2D& before = MakeTexture(64, true);
    Texture2D& oneMip = MakeTexture(32, true, 1);
    Texture2D& noPath = MakeTexture(16, false);
    TextureStreamingManager& m = Manager();
    m.AddTexture(before); // not registered yet: nothing
    EXPECT_EQ(-1, before.GetStreamingIndex());

    m.SetActive(true); // the first activation collects every existing texture
    ASSERT_NE(-1, before.GetStreamingIndex());
    EXPECT_EQ(1, m.GetData().liveRecordCount);
    EXPECT_EQ((uint64_t)(oneMip.GetCompleteImageSize() + noPath.GetCompleteImageSize()), m.GetNonStreamedBytes());
    const StreamingTextureRecord& rec = m.GetData().textures[(size_t)before.GetStreamingIndex()];
    EXPECT_EQ(64.0f * 64.0f, rec.texelCount);
    for (int k = 0; k < kStreamingLevelSizeCount; ++k)
        EXPECT_EQ(LevelsFrom(64, 64, TextureFormat::RGBA32, k), rec.levelSizes[k]) << k;
    EXPECT_EQ(0, rec.loadedLevel); // collected at the first activation: level 0

    // A non-streamed texture leaves; the last one takes its slot.
    const int noPathIndex = noPath.GetStreamingIndex();
    EXPECT_TRUE(m.RemoveTexture(oneMip));
    EXPECT_FALSE(m.RemoveTexture(oneMip));
    EXPECT_EQ((uint64_t)noPath.GetCompleteImageSize(), m.GetNonStreamedBytes());
    EXPECT_EQ(0, noPath.GetStreamingIndex());
    (void)noPathIndex;

    // A streamed record is freed, then reused by the next streamed texture with valid flag 0.
    const int index = before.GetStreamingIndex();
    EXPECT_TRUE(m.RemoveTexture(before));
    EXPECT_EQ(1, m.GetData().freeRecordCount);
    EXPECT_LT(m.GetData().textures[(size_t)index].texelCount, 0.0f);
    m.SetMemoryBudget(1.0f);
    Texture2D& next = MakeTexture(128, true);
    m.AddTexture(next);
    EXPECT_EQ(index, next.GetStreamingIndex());
    EXPECT_EQ(0, m.GetData().validFlags[(size_t)index]);
    EXPECT_EQ(0, m.GetData().freeRecordCount);
    // Added while streaming is enabled: starts at the initial skip.
    EXPECT_EQ(m.GetInitialMipSkip(), m.GetLoadedMipLevel(next));
    EXPECT_EQ(0, m.GetLoadedMipLevel(noPath));
}

TEST_F(TextureStreamingManagerTest, UpdateRunsTheJobAndIssuesUploadsFromItsResults)
{
    TextureStreamingManager& m = Manager();
    m.SetActive(true);
    m.SetMemoryBudget(64.0f);
    Texture2D& near = MakeTexture(256, true);
    Texture2D& far = MakeTexture(256, true);
    m.SetMemoryBudget(0.0f); // recorded at level 0 ...
    m.AddTexture(near);
    m.AddTexture(far);
    // Room for one 256x256 chain at full size and the other at level 2, not both at full size:
    // the far one cannot keep its finer level.
    m.SetMemoryBudget(0.5f);
    ASSERT_LT(LevelsFrom(256, 256, TextureFormat::RGBA32, 0) + LevelsFrom(256, 256, TextureFormat::RGBA32, 2), 524288);
    ASSERT_GT(2 * LevelsFrom(256, 256, TextureFormat::RGBA32, 0), 524288);
    MeshRenderer& a = MakeRenderer();
    MeshRenderer& b = MakeRenderer();
    m.AddRenderer(a);
    m.AddRenderer(b);
    ASSERT_EQ(2u, m.GetData().renderers.size());
    const StreamingTextureEntry ea = {near.GetStreamingIndex(), 1.0f}, eb = {far.GetStreamingIndex(), 1.0f};
    m.SetRendererEntries(a, &ea, 1, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    m.SetRendererEntries(b, &eb, 1, AABB(Vector3f(1000, 0, 0), Vector3f(1, 1, 1)));
    dynamic_array<StreamingCameraRecord> cameras;
    cameras.push_back(StreamingCameraRecord{Vector3f(0, 0, 0), 90.0f, 2});
    m.SetCameras(cameras);

    m.Update(); // schedules the job
    m.Update(); // waits for it, applies its results, schedules the next
    m.SyncJob();
    // The far texture: d^2 = 999^2, 65536 texels, F 1 -> floor(0.5 * log2(999^2 * 65536)) = 17 -> clamped to the
    // maximum reduction (default 2). The near one (camera inside) stays at 0: nothing to do.
    EXPECT_EQ(0, m.GetResults().textureResults[(size_t)near.GetStreamingIndex()].budgetedLevel);
    EXPECT_EQ(2, m.GetResults().textureResults[(size_t)far.GetStreamingIndex()].budgetedLevel);
    EXPECT_EQ(1, g_Queued);
    EXPECT_EQ(2, g_LastSkip);
    EXPECT_EQ(1u, m.GetUploadsInFlight());
    EXPECT_EQ(2, m.GetData().textures[(size_t)far.GetStreamingIndex()].requestedLevel);
    EXPECT_EQ(0, m.GetLoadedMipLevel(far));

    g_UploadsDone = true;
    m.Update();
    m.SyncJob();
    EXPECT_EQ(0u, m.GetUploadsInFlight());
    EXPECT_EQ(2, m.GetLoadedMipLevel(far));
    EXPECT_EQ(1, g_Queued); // nothing new to ask

    // Switching off brings textures back to the master level.
    m.SetActive(false);
    EXPECT_TRUE(m.IsRestorePending());
    m.Update();
    EXPECT_EQ(2, g_Queued);
    EXPECT_EQ(0, g_LastSkip);
    m.Update();
    EXPECT_EQ(0, m.GetLoadedMipLevel(far));
    EXPECT_FALSE(m.IsRestorePending());

    EXPECT_TRUE(m.RemoveRenderer(a));
    EXPECT_EQ(0, b.GetStreamingIndex());
    EXPECT_EQ(-1, a.GetStreamingIndex());
    EXPECT_EQ(1u, m.GetData().renderers.size());
    EXPECT_EQ(1000.0f, m.GetData().renderers[0].bounds.GetCenter().x);
}

TEST_F(TextureStreamingManagerTest, AJobReadsItsOwnCopyWhileTheMainThreadEdits)
{
    TextureStreamingManager& m = Manager();
    m.SetActive(true);
    m.SetMemoryBudget(64.0f);
    Texture2D& t = MakeTexture(64, true);
    m.AddTexture(t);
    MeshRenderer& r = MakeRenderer();
    m.AddRenderer(r);
    ASSERT_TRUE(m.PrepareJob(0, 1u << 30, 0, 2));
    const TextureStreamingData* shared = &m.GetData();
    EXPECT_EQ(2, shared->GetRefCount());
    Texture2D& u = MakeTexture(64, true);
    m.AddTexture(u); // copy-on-write: the job's block is left as it was
    EXPECT_NE(shared, &m.GetData());
    EXPECT_EQ(1u, m.GetJobData().data->textures.size());
    EXPECT_EQ(2u, m.GetData().textures.size());
    m.SyncJob(); // the job never ran: its reference is dropped
}
}

namespace
{
testing::Environment* const g_StreamingRendererIdentityEnvironment = testing::AddGlobalTestEnvironment(new RendererIdentityTransformCleanup);

// A quad of two triangles, with or without its first texture coordinates.
Mesh& MakeStreamingMesh(std::vector<Object*>& objects, bool uvs, float metric)
{
    Mesh* mesh = CreateObjectFromCode<Mesh>();
    objects.push_back(mesh);
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    EXPECT_TRUE(mesh->SetVertices(positions, 4));
    if (uvs)
    {
        const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        mesh->SetUVs(0, uv, 2, 4);
    }
    mesh->SetMeshMetric(0, metric);
    return *mesh;
}
}

TEST_F(TextureStreamingManagerTest, GatherTakesEachStreamedMaterialTextureWithItsDensity)
{
    TextureStreamingManager& m = Manager();
    m.SetActive(true);
    m.SetMemoryBudget(64.0f);
    Texture2D& scaled = MakeTexture(64, true);
    Texture2D& unscaled = MakeTexture(64, true);
    Texture2D& resident = MakeTexture(64, false); // no resource path: not streamed, no entry
    m.AddTexture(scaled);
    m.AddTexture(unscaled);
    m.AddTexture(resident);
    ASSERT_GE(scaled.GetStreamingIndex(), 0);
    ASSERT_GE(unscaled.GetStreamingIndex(), 0);

    // Object scale (2, 3, 1): s = 2 x 3 x 1 = 6. Mesh metric 0.5.
    GameObject* go = CreateObjectFromCode<GameObject>();
    Transform* transform = CreateObjectFromCode<Transform>();
    go->AddComponentInternal(transform);
    transform->SetLocalScale(Vector3f(2, 3, 1));
    MeshFilter* filter = CreateObjectFromCode<MeshFilter>();
    go->AddComponentInternal(filter);
    MeshRenderer* renderer = CreateObjectFromCode<MeshRenderer>();
    go->AddComponentInternal(renderer);
    go->Activate();
    filter->SetSharedMesh(&MakeStreamingMesh(m_Objects, true, 0.5f));

    Material* material = CreateObjectFromCode<Material>();
    m_Objects.push_back(material);
    ZolvaTexEnv a, b, c;
    a.m_Texture = &scaled;
    a.m_Scale = Vector2f(2, 1);
    b.m_Texture = &unscaled;
    b.m_Scale = Vector2f(0, 1); // no area: density 1
    c.m_Texture = &resident;
    material->GetSavedProperties().m_TexEnvs[PropertyNameToID("_A")] = a;
    material->GetSavedProperties().m_TexEnvs[PropertyNameToID("_B")] = b;
    material->GetSavedProperties().m_TexEnvs[PropertyNameToID("_C")] = c;
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(material, 0);

    // A second renderer whose mesh has no texture coordinates keeps an empty record.
    GameObject* bare = CreateObjectFromCode<GameObject>();
    bare->AddComponentInternal(CreateObjectFromCode<Transform>());
    MeshFilter* bareFilter = CreateObjectFromCode<MeshFilter>();
    bare->AddComponentInternal(bareFilter);
    MeshRenderer* bareRenderer = CreateObjectFromCode<MeshRenderer>();
    bare->AddComponentInternal(bareRenderer);
    bare->Activate();
    bareFilter->SetSharedMesh(&MakeStreamingMesh(m_Objects, false, 0.5f));
    bareRenderer->SetMaterialCount(1);
    bareRenderer->SetMaterial(material, 0);

    m.AddRenderer(*renderer);
    m.AddRenderer(*bareRenderer);
    m.Update(); // refreshes slice 0: both renderers are gathered
    m.SyncJob();

    const TextureStreamingData& data = m.GetData();
    const StreamingRendererRecord& record = data.renderers[(size_t)renderer->GetStreamingIndex()];
    ASSERT_EQ(2u, record.EntryCount());
    EXPECT_EQ(0u, record.word & StreamingRendererRecord::kNeedsGather);
    std::vector<StreamingTextureEntry> got(data.entries.begin() + record.firstEntry, data.entries.begin() + record.firstEntry + 2);
    std::sort(got.begin(), got.end(), [](const StreamingTextureEntry& x, const StreamingTextureEntry& y) { return x.textureIndex < y.textureIndex; });
    const float expectedScaled = 0.5f * 6.0f / (2.0f * 1.0f);
    for (const StreamingTextureEntry& e : got)
    {
        if (e.textureIndex == scaled.GetStreamingIndex())
            EXPECT_FLOAT_EQ(expectedScaled, e.density);
        else
        {
            EXPECT_EQ(unscaled.GetStreamingIndex(), e.textureIndex);
            EXPECT_FLOAT_EQ(1.0f, e.density);
        }
    }
    EXPECT_EQ(2u, data.entriesInUse);
    const StreamingRendererRecord& empty = data.renderers[(size_t)bareRenderer->GetStreamingIndex()];
    EXPECT_EQ(0u, empty.EntryCount());
    EXPECT_EQ(-1, empty.firstEntry);

    // Disabled and enabled again: gathered anew, and the old block is given back.
    renderer->SetEnabled(false);
    m.Update();
    renderer->SetEnabled(true);
    m.Update();
    m.Update();
    m.SyncJob();
    EXPECT_EQ(2u, m.GetData().renderers[(size_t)renderer->GetStreamingIndex()].EntryCount());
    EXPECT_EQ(2u, m.GetData().entriesInUse);
    // The objects with their components go before the meshes and the material they use.
    DestroyObjectHighLevel(go, true);
    DestroyObjectHighLevel(bare, true);
}
