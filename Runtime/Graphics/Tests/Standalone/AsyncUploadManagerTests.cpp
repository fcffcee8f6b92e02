// Owns the global file reader for the whole program: its own process.
#include "Runtime/FileSystem/AsyncReadManager.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // What the callbacks saw of one request.
    struct UploadProbe
    {
        std::vector<bool> readResults;
        std::string readBytes;
        std::string uploadedBytes;
        GfxDevice* device = nullptr;
        int uploads = 0;
        bool extraSeen = false;
        uint32_t extraSize = 0;
    };

    JobFence RecordRead(bool success, AsyncUploadInfo* info)
    {
        UploadProbe& probe = *static_cast<UploadProbe*>(info->userData);
        probe.readResults.push_back(success);
        if (success)
            probe.readBytes.assign(static_cast<const char*>(info->data), info->readSize);
        probe.extraSeen = info->extra != nullptr;
        probe.extraSize = info->extraSize;
        if (info->extra != nullptr)
        {
            EXPECT_EQ(static_cast<char*>(info->data) + info->readSize, info->extra);
        }
        return JobFence();
    }

    void RecordUpload(GfxDevice* device, AsyncUploadInfo* info)
    {
        UploadProbe& probe = *static_cast<UploadProbe*>(info->userData);
        probe.device = device;
        probe.uploadedBytes.assign(static_cast<const char*>(info->data), info->readSize);
        ++probe.uploads;
    }

    GfxDevice* FakeDevice()
    {
        static int token;
        return reinterpret_cast<GfxDevice*>(&token);
    }

    class AsyncUploadManagerTest : public ::testing::Test
    {
    protected:
        TemporaryFolder folder;
        AsyncUploadManager* manager = nullptr;
        std::string path;

        void SetUp() override
        {
            InitializeAsyncReadManager();
            manager = new AsyncUploadManager(kMemManager);
            std::string bytes;
            for (int i = 0; i < 4096; ++i)
                bytes.push_back(static_cast<char>('a' + i % 26));
            path = folder.WriteFile("stream.resource", bytes);
        }
        void TearDown() override
        {
            delete manager;
            CleanupAsyncReadManager();
        }

        AsyncUploadHandle Queue(UploadProbe& probe, uint32_t offset, uint32_t size, uint32_t extra = 0, const std::string* file = nullptr)
        {
            return manager->QueueUpload((file ? *file : path).c_str(), offset, size, extra, AsyncUploadCallbacks {&RecordRead, &RecordUpload, &probe});
        }

        // Updates until the handle completes (the read runs on the reader thread).
        void UpdateUntilDone(AsyncUploadHandle handle, int timeSliceMs = 1000, int bufferSizeMB = 1)
        {
            for (int i = 0; i < 20000 && !manager->IsUploadComplete(handle); ++i)
            {
                manager->TimeSlicedUpdate(FakeDevice(), timeSliceMs, bufferSizeMB);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            ASSERT_TRUE(manager->IsUploadComplete(handle));
        }

        std::string FileBytes(uint32_t offset, uint32_t size) const
        {
            std::string bytes;
            for (uint32_t i = offset; i < offset + size; ++i)
                bytes.push_back(static_cast<char>('a' + i % 26));
            return bytes;
        }
    };
}

TEST_F(AsyncUploadManagerTest, ReadsTheRangeUploadsItWithTheDeviceAndFreesTheRingWhenIdle)
{
    UploadProbe probe;
    const AsyncUploadHandle handle = Queue(probe, 100, 300, 12);
    EXPECT_FALSE(manager->IsUploadComplete(handle));
    EXPECT_EQ(1, manager->GetQueuedCount());
    EXPECT_EQ(nullptr, manager->GetStagingRing());

    manager->TimeSlicedUpdate(FakeDevice(), 1000, 1);
    ASSERT_NE(nullptr, manager->GetStagingRing()); // queued work allocates the ring
    EXPECT_EQ(1u << 20, manager->GetStagingRing()->capacity);
    EXPECT_EQ(1u, manager->GetIssuedCount());

    UpdateUntilDone(handle);
    EXPECT_EQ(std::vector<bool>{true}, probe.readResults);
    EXPECT_EQ(FileBytes(100, 300), probe.readBytes);
    EXPECT_EQ(FileBytes(100, 300), probe.uploadedBytes);
    EXPECT_EQ(FakeDevice(), probe.device);
    EXPECT_TRUE(probe.extraSeen);
    EXPECT_EQ(12u, probe.extraSize);
    // The update that finished the last upload found the manager idle and freed the ring.
    EXPECT_EQ(nullptr, manager->GetStagingRing());
    EXPECT_EQ(0u, manager->GetIssuedCount());
    EXPECT_EQ(0u, manager->GetCompletedCount());
    EXPECT_EQ(0, manager->GetQueuedCount());
    EXPECT_EQ(0u, manager->GetStagingSize());
    EXPECT_EQ(1u << 20, manager->GetPeakStagingSize());

    // Nothing queued: an update changes nothing.
    manager->TimeSlicedUpdate(FakeDevice(), 1000, 1);
    EXPECT_EQ(nullptr, manager->GetStagingRing());
    EXPECT_EQ(1, probe.uploads);
}

TEST_F(AsyncUploadManagerTest, AZeroTimeSliceProcessesReadsButUploadsNothing)
{
    UploadProbe probe;
    const AsyncUploadHandle handle = Queue(probe, 0, 64);
    manager->TimeSlicedUpdate(FakeDevice(), 0, 1); // allocates the ring and starts the read
    for (int i = 0; i < 20000 && probe.readResults.empty(); ++i)
    {
        manager->TimeSlicedUpdate(FakeDevice(), 0, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_EQ(std::vector<bool>{true}, probe.readResults);
    for (int i = 0; i < 5; ++i)
        manager->TimeSlicedUpdate(FakeDevice(), 0, 1);
    EXPECT_EQ(0, probe.uploads);
    EXPECT_FALSE(manager->IsUploadComplete(handle));
    manager->TimeSlicedUpdate(FakeDevice(), 1000, 1);
    EXPECT_EQ(1, probe.uploads);
    EXPECT_TRUE(manager->IsUploadComplete(handle));
}

TEST_F(AsyncUploadManagerTest, ARequestLargerThanTheBufferSettingGrowsTheRingToThePowerOfTwoOfItsSize)
{
    const uint32_t large = (1u << 20) + (1u << 19); // 1.5 MB against a 1 MB setting
    std::string big(large, 'z');
    big[0] = 'A';
    big[large - 1] = 'Z';
    const std::string bigPath = folder.WriteFile("big.resource", big);

    UploadProbe first, second;
    const AsyncUploadHandle small = Queue(first, 0, 1000);
    const AsyncUploadHandle handle = Queue(second, 0, large, 0, &bigPath);
    manager->TimeSlicedUpdate(FakeDevice(), 1000, 1);
    EXPECT_EQ(1u << 20, manager->GetStagingRing()->capacity);
    // The small read ran in this first update at least (on a busy machine it may also end there).
    uint32_t capacityWhileSmallRan = manager->GetStagingRing()->capacity, largestCapacity = 0;
    for (int i = 0; i < 20000 && !manager->IsUploadComplete(handle); ++i)
    {
        manager->TimeSlicedUpdate(FakeDevice(), 1000, 1);
        const uint32_t capacity = manager->GetStagingRing() ? manager->GetStagingRing()->capacity : 0;
        if (!manager->IsUploadComplete(small))
            capacityWhileSmallRan = std::max(capacityWhileSmallRan, capacity);
        largestCapacity = std::max(largestCapacity, capacity);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_TRUE(manager->IsUploadComplete(handle));
    EXPECT_EQ(1u << 20, capacityWhileSmallRan); // not replaced while a read was in flight
    EXPECT_EQ(2u << 20, largestCapacity);
    EXPECT_EQ(large, manager->GetPeakStagingSize());
    EXPECT_TRUE(big == second.uploadedBytes);
    EXPECT_EQ(FileBytes(0, 1000), first.uploadedBytes);
}

TEST_F(AsyncUploadManagerTest, HandlesCompareVersionsSoAReusedRecordKeepsOldHandlesComplete)
{
    UploadProbe probe;
    const AsyncUploadHandle first = Queue(probe, 0, 16);
    UpdateUntilDone(first);
    manager->WaitForUpload(FakeDevice(), 1, first); // returns at once

    UploadProbe again;
    const AsyncUploadHandle second = Queue(again, 16, 16);
    EXPECT_EQ(first.request, second.request); // the pooled record came back
    EXPECT_NE(first.version, second.version);
    EXPECT_TRUE(manager->IsUploadComplete(first));
    EXPECT_FALSE(manager->IsUploadComplete(second));

    manager->WaitForUpload(FakeDevice(), 1, second);
    EXPECT_TRUE(manager->IsUploadComplete(second));
    EXPECT_EQ(FileBytes(16, 16), again.uploadedBytes);
}

TEST_F(AsyncUploadManagerTest, AFailedReadFinishesTheRequestWithFalseAndNoUpload)
{
    UploadProbe probe;
    const std::string missing = folder / "missing.resource";
    LogCapture log;
    const AsyncUploadHandle handle = Queue(probe, 0, 16, 0, &missing);
    UpdateUntilDone(handle);
    EXPECT_EQ(std::vector<bool>{false}, probe.readResults);
    EXPECT_EQ(0, probe.uploads);
}

// A request no staging buffer can hold fails at once instead of waiting for room for ever; the
// requests behind it go on. Read and extra sizes are added in 64 bits.
TEST_F(AsyncUploadManagerTest, ARequestThatCanNeverFitFailsAtOnceAndTheOnesBehindItUpload)
{
    struct Case
    {
        uint32_t readSize, extraSize;
        const char* bytes;
    };
    const Case cases[] = {
        {0x80000000u, 1, "2147483649"},        // one byte past the largest buffer
        {0xFFFFFFFFu, 0x10, "4294967311"},     // wraps to 15 in 32 bits
    };
    ASSERT_EQ(0x80000000u, manager->GetStagingLimit());
    for (const Case& c : cases)
    {
        UploadProbe huge, after;
        LogCapture log;
        log.Expect(kLogTypeError, std::string("AsyncUploadManager: the upload of ") + c.bytes + " bytes from '" + path +
                                      "' can never fit the staging buffer (at most 2147483648 bytes); it fails");
        const AsyncUploadHandle refused = Queue(huge, 0, c.readSize, c.extraSize);
        const AsyncUploadHandle next = Queue(after, 8, 32);
        manager->WaitForUpload(FakeDevice(), 1, next);
        EXPECT_TRUE(manager->IsUploadComplete(refused)) << c.bytes;
        EXPECT_EQ(std::vector<bool>{false}, huge.readResults) << c.bytes;
        EXPECT_EQ(0, huge.uploads) << c.bytes;
        EXPECT_EQ(FileBytes(8, 32), after.uploadedBytes) << c.bytes;
        EXPECT_LT(manager->GetPeakStagingSize(), 2u << 20) << "no buffer was made for the refused request";
        manager->TimeSlicedUpdate(FakeDevice(), 1000, 1);
        EXPECT_EQ(nullptr, manager->GetStagingRing()) << "every request ended: the manager is idle";
    }
}

namespace
{
    std::atomic<bool> gReleaseStuckJob { false };
    void StuckJob(void*)
    {
        while (!gReleaseStuckJob.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    JobFence ReadWithStuckPostProcess(bool success, AsyncUploadInfo* info)
    {
        RecordRead(success, info);
        return ScheduleJobReturnFence(&StuckJob, nullptr);
    }
}

// A wait for an upload that makes no progress (here its read's post-processing never ends) gives
// up after the limit with an error, instead of hanging the caller; the upload still finishes
// once its job does.
TEST_F(AsyncUploadManagerTest, AWaitForAnUploadThatMakesNoProgressEndsWithAnError)
{
    const bool ownJobSystem = !IsJobSystemCreated();
    if (ownJobSystem)
        CreateJobSystem();
    gReleaseStuckJob = false;
    UploadProbe probe;
    const AsyncUploadHandle handle =
        manager->QueueUpload(path.c_str(), 0, 64, 0, AsyncUploadCallbacks {&ReadWithStuckPostProcess, &RecordUpload, &probe});
    manager->SetNoProgressLimitNs(200u * 1000000u);
    {
        LogCapture log;
        log.Expect(kLogTypeError, "AsyncUploadManager: an upload made no progress for 0.2 s; the wait for it ends");
        manager->WaitForUpload(FakeDevice(), 1, handle);
    }
    EXPECT_FALSE(manager->IsUploadComplete(handle));
    EXPECT_EQ(0, probe.uploads);
    gReleaseStuckJob = true;
    UpdateUntilDone(handle);
    EXPECT_EQ(FileBytes(0, 64), probe.uploadedBytes);
    if (ownJobSystem)
    {
        StopJobSystem();
        DestroyJobSystem();
    }
}

TEST_F(AsyncUploadManagerTest, ClosingAFileAQueuedReadStillUsesIsRefused)
{
    UploadProbe probe;
    const AsyncUploadHandle handle = Queue(probe, 0, 32);
    manager->TimeSlicedUpdate(FakeDevice(), 0, 1); // read started, nothing uploaded with 0 ms
    for (int i = 0; i < 20000 && probe.readResults.empty(); ++i)
    {
        manager->TimeSlicedUpdate(FakeDevice(), 0, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_FALSE(manager->IsUploadComplete(handle));

    // The slot of the finished read is freed once read; queue a second read of the same file so
    // a slot still names it.
    UploadProbe second;
    const AsyncUploadHandle other = Queue(second, 32, 32);
    manager->TimeSlicedUpdate(FakeDevice(), 0, 1);
    {
        LogCapture log;
        manager->CloseFile(core::string(path.c_str()));
        EXPECT_TRUE(log.Contains(kLogTypeError, "AsyncUploadManager: Failed to close file " + path +
                                                    ". Ensure all async operations are complete before unloading bundles."));
    }
    UpdateUntilDone(handle);
    UpdateUntilDone(other);
    manager->TimeSlicedUpdate(FakeDevice(), 0, 1);
    LogCapture quiet;
    manager->CloseFile(core::string(path.c_str()));
    EXPECT_EQ(0u, quiet.Count(kLogTypeError));
}

TEST_F(AsyncUploadManagerTest, TheCallersPathIsCopiedWhenQueued)
{
    UploadProbe probe;
    AsyncUploadHandle handle;
    {
        std::string transient = path;
        handle = manager->QueueUpload(transient.c_str(), 5, 20, 0, AsyncUploadCallbacks {&RecordRead, &RecordUpload, &probe});
        std::fill(transient.begin(), transient.end(), 'x'); // the caller reuses its buffer
    }
    UpdateUntilDone(handle);
    EXPECT_EQ(std::vector<bool>{true}, probe.readResults);
    EXPECT_EQ(FileBytes(5, 20), probe.uploadedBytes);
}

TEST(StagingRing, AllocationWrapsToTheStartAndReleasesFollowTheWrap)
{
    alignas(16) uint8_t storage[16];
    StagingRing ring;
    ring.ownsData = false;
    ring.data = storage;
    ring.capacity = 16;

    EXPECT_EQ(storage, ring.Allocate(10));
    EXPECT_EQ(nullptr, ring.Allocate(8)); // 6 left at the tail, the head is still held
    EXPECT_EQ(storage + 10, ring.Allocate(4));
    ring.Release(10);
    EXPECT_EQ(10u, ring.readPosition.load());
    // 2 bytes at the tail; the 10 released at the head take the request: wrap.
    EXPECT_EQ(storage, ring.Allocate(8));
    EXPECT_EQ(1, ring.wrapCount.load());
    EXPECT_EQ(14u, ring.wrapEnd.load());
    EXPECT_EQ(8u, ring.writePosition.load());
    // While wrapped only the gap up to the reader is free, one byte kept apart.
    EXPECT_EQ(nullptr, ring.Allocate(2));
    EXPECT_EQ(storage + 8, ring.Allocate(1));
    ring.Release(4); // the 4 before the wrap end
    EXPECT_EQ(14u, ring.readPosition.load());
    ring.Release(8); // reader reaches the wrap end and continues from the start
    EXPECT_EQ(0, ring.wrapCount.load());
    EXPECT_EQ(8u, ring.readPosition.load());
    ring.Release(1);
    EXPECT_EQ(9u, ring.readPosition.load());
    EXPECT_EQ(ring.writePosition.load(), ring.readPosition.load());
}

// Frames that wait for uploads: what one update does depends on the queue alone, not on the
// clock the time slice is measured on. The test's clock either stands still or jumps a second at
// every reading; the sliced (windowed) update shows that this is the clock it slices by.
namespace
{
    std::atomic<uint64_t> gSliceClockNs { 0 };
    std::atomic<uint64_t> gSliceClockStepNs { 0 };
    uint64_t TestSliceClock() { return gSliceClockNs.fetch_add(gSliceClockStepNs.load()); }

    const uint64_t kClockStalls = 0, kClockJumps = 1000000000ull;

    // The callbacks append "<id> ok|failed" to the run's reads and "<id> <bytes>" to its uploads
    // (reads and uploads each run in queue order; how the two interleave follows the reader
    // thread); the upload callback of a "chaining" request queues one more while the update runs.
    struct TraceEntry;
    struct TraceRun
    {
        AsyncUploadManager* manager = nullptr;
        std::string path;
        std::vector<std::string> reads, uploads;
        std::string ended; // after the first update: 'y' for each request that had finished
        uint32_t issued = 0; // reads started by the first update
        std::vector<TraceEntry*> entries;
    };
    struct TraceEntry
    {
        TraceRun* run = nullptr;
        int id = 0;
        bool chains = false;
        AsyncUploadHandle handle;
    };

    void QueueTraced(TraceRun& run, TraceEntry& entry, const std::string& file, uint32_t offset, uint32_t size);

    JobFence TraceRead(bool success, AsyncUploadInfo* info)
    {
        TraceEntry& entry = *static_cast<TraceEntry*>(info->userData);
        entry.run->reads.push_back(std::to_string(entry.id) + (success ? " ok" : " failed"));
        return JobFence();
    }

    void TraceUpload(GfxDevice*, AsyncUploadInfo* info)
    {
        TraceEntry& entry = *static_cast<TraceEntry*>(info->userData);
        TraceRun& run = *entry.run;
        run.uploads.push_back(std::to_string(entry.id) + " " + std::string(static_cast<const char*>(info->data), info->readSize));
        if (entry.chains)
            QueueTraced(run, *run.entries.back(), run.path, 0, 4);
    }

    void QueueTraced(TraceRun& run, TraceEntry& entry, const std::string& file, uint32_t offset, uint32_t size)
    {
        entry.run = &run;
        entry.handle = run.manager->QueueUpload(file.c_str(), offset, size, 0, AsyncUploadCallbacks {&TraceRead, &TraceUpload, &entry});
    }

    class AsyncUploadFrameWaitTest : public AsyncUploadManagerTest
    {
    protected:
        void TearDown() override
        {
            manager->SetSliceClock(nullptr);
            AsyncUploadManagerTest::TearDown();
        }

        // Five requests of 3 bytes at offsets 0, 10, .. 40, the third of a missing file and the
        // fourth queueing a sixth (4 bytes at 0) from its upload callback; one update with the
        // given slice, then two more of 2 ms, after which the manager is idle.
        TraceRun RunFrames(uint64_t clockStep, int timeSliceMs)
        {
            gSliceClockStepNs = clockStep;
            manager->SetSliceClock(&TestSliceClock);
            TraceRun run;
            run.manager = manager;
            run.path = path;
            TraceEntry entries[6];
            for (int i = 0; i < 6; ++i)
            {
                entries[i].id = i;
                run.entries.push_back(&entries[i]);
            }
            entries[3].chains = true;
            const std::string missing = folder / "missing.resource";
            LogCapture log;
            for (int i = 0; i < 5; ++i)
                QueueTraced(run, entries[i], i == 2 ? missing : path, 10u * i, 3);
            manager->TimeSlicedUpdate(FakeDevice(), timeSliceMs, 1);
            for (int i = 0; i < 6; ++i)
                run.ended.push_back(entries[i].handle.request != nullptr && manager->IsUploadComplete(entries[i].handle) ? 'y' : 'n');
            run.issued = manager->GetIssuedCount();
            for (int frame = 0; frame < 2; ++frame)
                manager->TimeSlicedUpdate(FakeDevice(), 2, 1);
            for (const TraceEntry& entry : entries)
                EXPECT_TRUE(entry.handle.request != nullptr && manager->IsUploadComplete(entry.handle)) << entry.id;
            EXPECT_EQ(nullptr, manager->GetStagingRing()) << "idle again";
            run.entries.clear();
            return run;
        }
    };
}

TEST_F(AsyncUploadFrameWaitTest, OneUpdateFinishesEveryUploadQueuedBeforeItWhateverTheClockDoes)
{
    manager->SetFramesWaitForUploads(true);
    for (const uint64_t step : {kClockStalls, kClockJumps})
    {
        const TraceRun run = RunFrames(step, 2);
        EXPECT_EQ((std::vector<std::string> {"0 ok", "1 ok", "2 failed", "3 ok", "4 ok", "5 ok"}), run.reads) << "clock step " << step;
        EXPECT_EQ((std::vector<std::string> {"0 abc", "1 klm", "3 efg", "4 opq", "5 abcd"}), run.uploads) << "clock step " << step;
        // The request queued by an upload callback waits for the next frame, its read unstarted.
        EXPECT_EQ("yyyyyn", run.ended) << "clock step " << step;
        EXPECT_EQ(5u, run.issued) << "clock step " << step;
    }
}

// A 0 ms slice uploads nothing in either mode; a waiting frame still lands every read in flight.
TEST_F(AsyncUploadFrameWaitTest, AZeroSliceLandsTheReadsAndUploadsNothing)
{
    manager->SetFramesWaitForUploads(true);
    for (const uint64_t step : {kClockStalls, kClockJumps})
    {
        const TraceRun run = RunFrames(step, 0);
        EXPECT_EQ("nnynnn", run.ended) << "only the failed read ended; clock step " << step;
        EXPECT_EQ((std::vector<std::string> {"0 ok", "1 ok", "2 failed", "3 ok", "4 ok", "5 ok"}), run.reads) << "clock step " << step;
        EXPECT_EQ((std::vector<std::string> {"0 abc", "1 klm", "3 efg", "4 opq", "5 abcd"}), run.uploads) << "clock step " << step;
    }
}

TEST_F(AsyncUploadFrameWaitTest, TheSlicedUpdateUploadsWhatItsClockAllows)
{
    for (const uint64_t step : {kClockStalls, kClockJumps})
    {
        UploadProbe probes[4];
        AsyncUploadHandle handles[4];
        for (int i = 0; i < 4; ++i)
            handles[i] = Queue(probes[i], 8u * i, 8);
        auto readsLanded = [&] { return std::all_of(std::begin(probes), std::end(probes), [](const UploadProbe& p) { return !p.readResults.empty(); }); };
        for (int i = 0; i < 20000 && !readsLanded(); ++i)
        {
            manager->TimeSlicedUpdate(FakeDevice(), 0, 1);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ASSERT_TRUE(readsLanded());
        gSliceClockStepNs = step;
        manager->SetSliceClock(&TestSliceClock);
        manager->TimeSlicedUpdate(FakeDevice(), 2, 1);
        int uploads = 0;
        for (const UploadProbe& probe : probes)
            uploads += probe.uploads;
        EXPECT_EQ(step == kClockStalls ? 4 : 0, uploads) << "clock step " << step;
        manager->SetSliceClock(nullptr);
        for (const AsyncUploadHandle& handle : handles)
            UpdateUntilDone(handle);
    }
}

// A frame's wait for an upload that makes no progress (its post-processing never ends) ends
// after the limit with a warning; later frames do not wait for it again, and it completes in
// the frame after its job ended.
TEST_F(AsyncUploadFrameWaitTest, AFrameGivesUpOnAStuckUploadOnceAndAWaitingFrameFinishesItLater)
{
    const bool ownJobSystem = !IsJobSystemCreated();
    if (ownJobSystem)
        CreateJobSystem();
    gReleaseStuckJob = false;
    manager->SetFramesWaitForUploads(true);
    manager->SetNoProgressLimitNs(200u * 1000000u);
    UploadProbe stuck, behind;
    const AsyncUploadHandle handle =
        manager->QueueUpload(path.c_str(), 0, 64, 0, AsyncUploadCallbacks {&ReadWithStuckPostProcess, &RecordUpload, &stuck});
    const AsyncUploadHandle next = Queue(behind, 64, 8);
    {
        LogCapture log;
        log.Expect(kLogTypeWarning, "AsyncUploadManager: a frame waited 0.2 s for the upload from '" + path +
                                        "', which made no progress; the frame goes on without it and it completes in a later frame");
        manager->TimeSlicedUpdate(FakeDevice(), 2, 1);
    }
    EXPECT_FALSE(manager->IsUploadComplete(handle));
    EXPECT_FALSE(manager->IsUploadComplete(next)) << "uploads finish in queue order";
    {
        LogCapture quiet;
        manager->TimeSlicedUpdate(FakeDevice(), 2, 1);
        EXPECT_EQ(0u, quiet.Count(kLogTypeWarning)) << "the given-up upload is not waited for again";
    }
    gReleaseStuckJob = true;
    for (int i = 0; i < 20000 && !IsFenceDone(handle.request->fence); ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    manager->TimeSlicedUpdate(FakeDevice(), 2, 1);
    EXPECT_TRUE(manager->IsUploadComplete(handle));
    EXPECT_TRUE(manager->IsUploadComplete(next));
    EXPECT_EQ(FileBytes(0, 64), stuck.uploadedBytes);
    EXPECT_EQ(FileBytes(64, 8), behind.uploadedBytes);
    if (ownJobSystem)
    {
        StopJobSystem();
        DestroyJobSystem();
    }
}

// A loading operation whose object waits for its upload (a streamed texture read on the loading
// thread) is completed by the blocking paths of the preload manager, which move the uploads
// themselves: a headless frame's loading step and the wait for every operation. Without that the
// frame gave up after its limit and the blocking wait never ended (here the operation lets go
// after 5 s and records that its upload had not landed).
namespace
{
    class UploadHeldOperation : public PreloadManagerOperation
    {
    public:
        explicit UploadHeldOperation(std::string file) : PreloadManagerOperation(kMemTempAlloc), m_Path(std::move(file)) {}
        void RunOnPreloadThread() override
        {
            m_Handle = GetAsyncUploadManager().QueueUpload(m_Path.c_str(), 4, 16, 0, AsyncUploadCallbacks {&RecordRead, &RecordUpload, &m_Probe});
            m_Queued = true;
        }
        bool IntegrateWithinBudget(int) override
        {
            if (!m_Queued.load())
                return false;
            if (m_FirstTry == std::chrono::steady_clock::time_point())
                m_FirstTry = std::chrono::steady_clock::now();
            m_UploadedAtIntegration = GetAsyncUploadManager().IsUploadComplete(m_Handle);
            return m_UploadedAtIntegration || std::chrono::steady_clock::now() - m_FirstTry > std::chrono::seconds(5);
        }
        core::string GetDescription() override { return core::string("upload-held"); }

        std::string m_Path;
        std::atomic<bool> m_Queued { false };
        AsyncUploadHandle m_Handle;
        UploadProbe m_Probe;
        bool m_UploadedAtIntegration = false;
        std::chrono::steady_clock::time_point m_FirstTry;
    };
}

TEST_F(AsyncUploadManagerTest, TheBlockingLoadingPathsMoveTheUploadsTheirObjectsWaitFor)
{
    RecordingGfxDevice device;
    device.logging = false;
    SetGfxDevice(&device);
    struct Restore
    {
        ~Restore()
        {
            SetPreloadFramesWaitForLoads(false);
            DestroyAsyncUploadManager();
            SetGfxDevice(nullptr);
        }
    } restore;
    for (const bool framesWait : {true, false})
    {
        SetPreloadFramesWaitForLoads(framesWait);
        GetAsyncUploadManager().SetFramesWaitForUploads(framesWait);
        PreloadManager* loading = new PreloadManager();
        loading->SetFrameWaitLimit(10.0);
        UploadHeldOperation* operation = new (kMemTempAlloc, alignof(UploadHeldOperation), __FILE__, __LINE__) UploadHeldOperation(path);
        loading->QueueOperation(operation);
        {
            LogCapture log;
            if (framesWait)
                loading->UpdatePreloading();
            else
                loading->WaitForAllAsyncOperationsToComplete();
            EXPECT_EQ(0u, log.Count(kLogTypeWarning)) << (framesWait ? "frame" : "blocking wait");
        }
        EXPECT_TRUE(operation->IsDone()) << (framesWait ? "frame" : "blocking wait");
        EXPECT_TRUE(operation->m_UploadedAtIntegration) << (framesWait ? "frame" : "blocking wait");
        EXPECT_EQ(FileBytes(4, 16), operation->m_Probe.uploadedBytes);
        delete loading;
        operation->Release();
    }
}
