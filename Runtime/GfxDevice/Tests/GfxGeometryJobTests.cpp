/*
 * Drives the device's geometry job paths with real worker threads: jobs writing to mapped buffers,
 * to temporary upload memory and to a shared dynamic chunk, and asynchronous commands. Scheduling
 * fills in the pointers a job will write through, the job then writes a known letter after a short
 * sleep, and ending the job or the frame has to wait for it before unmapping, uploading or
 * releasing. The sleeps make a missing wait visible as zeros or an unset flag. Results are read
 * back from the fake device's byte storage and from its log of calls.
 */
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/HandleAllocator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

namespace
{
    // Buffers with storage: a mapped range is the buffer's own bytes, refused past its end.
    class MappingDevice : public RecordingGfxDevice
    {
    public:
        // Buffers are sized once in NewBuffer, and map nodes do not move, so a mapped pointer
        // stays good while other buffers are added.
        std::map<GfxBuffer*, std::vector<char>> storage;
        // Holds the bytes of the latest upload for each buffer ID; the offset is not recorded.
        std::map<ComputeBufferID, std::vector<char>> computeData;

        GfxBuffer* NewBuffer(uint32_t size)
        {
            GfxBuffer* buffer = CreateBuffer(GfxBufferDesc{size, kGfxBufferTargetVertex, 0, 0, 0, 0});
            storage[buffer].assign(size, 0);
            return buffer;
        }
        void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
        {
            std::vector<char>& bytes = storage[buffer];
            // With 64 bytes, offset 8 and size 16 end at 24 and are mapped, while offset 60 and
            // size 16 end at 76 and give null. A buffer not made by NewBuffer has no bytes here,
            // so a non-empty request for it gives null too.
            return offset + size <= bytes.size() ? bytes.data() + offset : nullptr;
        }
        void EndBufferWrite(GfxBuffer* buffer, size_t bytes) override
        {
            // The buffer's size serves as its name in the log, so tests use buffers of different
            // sizes.
            log.push_back("EndBufferWrite(" + std::to_string(buffer->desc.size) + ", " + std::to_string(bytes) + ")");
        }
        void SetComputeBufferData(ComputeBufferID id, GfxBytes bytes, size_t offset) override
        {
            const size_t size = bytes.size;
            computeData[id].assign((const char*)bytes.data, (const char*)bytes.data + size);
            log.push_back("SetComputeBufferData(" + std::to_string(id) + ", " + std::to_string(size) + ")");
        }
        ~MappingDevice() override
        {
            // Must come first: outstanding jobs may still be writing into storage, and ending them
            // calls the overrides of this class, which are gone once this destructor has finished.
            EndGeometryJobFrame();
            for (auto& entry : storage)
                DeleteBuffer(entry.first);
        }
    };

    // The device is handed just the record's address and writes the mapped pointers and sizes
    // there, so data has to stay the first member. The job receives the same address as its user
    // data.
    struct JobRecord
    {
        GeometryJobData data;
        char fill;
        bool done = false;
    };

    // Fills whatever was mapped, after a pause: an unmap that does not wait shows zeros.
    void FillJob(void* userData)
    {
        JobRecord* record = static_cast<JobRecord*>(userData);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (record->data.vertices != nullptr)
            memset(record->data.vertices, record->fill, record->data.vertexSize);
        // One letter further than the vertices, so the two ranges can be told apart: fill 'x'
        // writes 'x' to vertices and 'y' to indices.
        if (record->data.indices != nullptr)
            memset(record->data.indices, record->fill + 1, record->data.indexSize);
        record->done = true;
    }

    // As with JobRecord, the device writes the memory pointer at the start of the record, so
    // memory must stay first.
    struct UploadRecord
    {
        void* memory;
        uint32_t size;
        char fill;
    };
    void FillUploadJob(void* userData)
    {
        UploadRecord* record = static_cast<UploadRecord*>(userData);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (record->memory != nullptr)
            memset(record->memory, record->fill, record->size);
    }

    // The fence callback has no user pointer, so it collects into a global, which tests clear
    // before they count.
    std::vector<JobFence> g_Fences;
    void CollectFence(const JobFence& fence) { g_Fences.push_back(fence); }

    // Atomic because jobs of one group can run on several workers at once.
    std::atomic<int> g_ChunkJobsRun{0};
    // One call per instruction of the shared array. The index picks both the instruction and the
    // letter, so the bytes show which job wrote them: instruction 1 with 3 vertices of 16 bytes
    // writes 48 times 'b'.
    void FillChunkJob(void* userData, unsigned index)
    {
        DynamicVBOGeometryJobInstruction& in = static_cast<DynamicVBOGeometryJobInstruction*>(userData)[index];
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++g_ChunkJobsRun;
        if (in.vertices != nullptr)
            memset(in.vertices, 'a' + (int)index, (size_t)in.vertexCount * in.vertexStride);
        if (in.indices != nullptr)
            memset(in.indices, 'A' + (int)index, (size_t)in.indexCount * in.indexSize);
    }

    // Provides a job system, a fresh recording device and a time limit for each case.
    class GeometryJobs : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // The suite tears down the job system only if it created it, so one that was already
            // running is left alone.
            if (!IsJobSystemCreated())
            {
                CreateJobSystem();
                s_Created = true;
            }
        }
        static void TearDownTestSuite()
        {
            if (s_Created)
            {
                StopJobSystem();
                DestroyJobSystem();
                s_Created = false;
            }
        }
        std::vector<std::string> Lines(const std::string& prefix) const
        {
            std::vector<std::string> out;
            for (const std::string& line : device.log)
                if (line.rfind(prefix, 0) == 0)
                    out.push_back(line);
            return out;
        }
        static bool s_Created;
        // Every case waits for jobs: bounded, named by the running test.
        GfxTestWatchdog watchdog{::testing::UnitTest::GetInstance()->current_test_info()->name()};
        // Declared after the watchdog and so destroyed before it: the time limit still covers the
        // waiting done in the device's destructor.
        MappingDevice device;
    };
    bool GeometryJobs::s_Created = false;
}

// Covers the full life of a mapped range, from pointers being set at scheduling to a single unmap
// when the job is ended.
TEST_F(GeometryJobs, RangesAreUnmappedOnlyAfterTheirJobOnceAndUnmappableRangesGiveNull)
{
    GfxBuffer* vb = device.NewBuffer(64);
    GfxBuffer* ib = device.NewBuffer(32);
    const uint32_t h1 = device.GetGeometryJobHandles().AllocateHandle();
    const uint32_t h2 = device.GetGeometryJobHandles().AllocateHandle();
    JobRecord r1 = {{}, 'x'}, r2 = {{}, 'y'};
    const GeometryJobInstruction instructions[2] = {
        {h1, 0, &r1, vb, 8, 16, ib, 4, 8},
        {h2, 0, &r2, vb, 60, 16, nullptr, 0, 0}, // past the end: not mapped
    };
    device.ScheduleGeometryJobs(FillJob, instructions, 2);
    // The pointers are already set when scheduling returns, while the job itself may still be
    // asleep.
    EXPECT_EQ(r1.data.vertices, device.storage[vb].data() + 8);
    EXPECT_EQ(r1.data.indices, device.storage[ib].data() + 4);
    EXPECT_EQ(r1.data.vertexSize, 16u);
    EXPECT_EQ(r1.data.indexSize, 8u);
    EXPECT_EQ(r2.data.vertices, nullptr);
    // The requested size is filled in even though mapping failed, so a job has to test the pointer
    // and not the size.
    EXPECT_EQ(r2.data.vertexSize, 16u);

    device.EndGeometryJob(h1);
    EXPECT_EQ(Lines("EndBufferWrite"), (std::vector<std::string>{"EndBufferWrite(64, 16)", "EndBufferWrite(32, 8)"}));
    // Sixteen 'x' bytes prove that ending the job waited; reading earlier could still find zeros.
    EXPECT_EQ(std::string(device.storage[vb].data() + 8, 16), std::string(16, 'x'));
    EXPECT_EQ(std::string(device.storage[ib].data() + 4, 8), std::string(8, 'y'));

    device.EndGeometryJob(h1); // stale: nothing
    device.EndGeometryJob(h2); // nothing mapped: nothing to unmap
    EXPECT_EQ(Lines("EndBufferWrite").size(), 2u);
    EXPECT_FALSE(device.GetGeometryJobHandles().IsValid(h1));
    EXPECT_FALSE(device.GetGeometryJobHandles().IsValid(h2));
}

TEST_F(GeometryJobs, EntryTableGrowsToTheHandleIndexAndRefusesHandlesNeverAllocated)
{
    uint32_t handle = 0;
    // Allocates until index 300 is reached, which forces the entry table to grow far in one step.
    while (HandleAllocator::GetIndex(handle) < 300)
        handle = device.GetGeometryJobHandles().AllocateHandle();
    ASSERT_EQ(HandleAllocator::GetIndex(handle), 300u);
    JobRecord r = {{}, 'z'};
    GeometryJobInstruction in = {handle, 0, &r, nullptr, 0, 0, nullptr, 0, 0};
    device.ScheduleGeometryJobs(FillJob, &in, 1);
    // Index 300 needs 300 + 1 entries.
    EXPECT_EQ(device.GetGeometryJobEntryCount(), 301u);
    // Nothing was mapped, yet the job reads r: ending it waits for it.
    device.EndGeometryJob(handle);
    EXPECT_TRUE(r.done);

    // A made-up index would grow the table without bound: refused, the job does not run.
    GfxBuffer* vb = device.NewBuffer(16);
    // Odd starting values show whether the device touched the record; the 7 must still be there
    // after the refusal.
    JobRecord bad = {{(void*)1, (void*)1, 7, 7}, 'q'};
    GeometryJobInstruction wrong = {0x00FFFFF0u, 0, &bad, vb, 0, 16, nullptr, 0, 0};
    {
        LogCapture log;
        device.ScheduleGeometryJobs(FillJob, &wrong, 1);
        log.Expect(kLogTypeError, "ScheduleGeometryJobs: geometry job handle 0x00fffff0 was not allocated; the job is not scheduled");
    }
    EXPECT_EQ(device.GetGeometryJobEntryCount(), 301u);
    EXPECT_EQ(bad.data.vertexSize, 7u);
    device.EndGeometryJobFrame();
    // The frame end waits for scheduled jobs, so zeros here mean that the job never ran, not that
    // it was late.
    EXPECT_EQ(device.storage[vb], std::vector<char>(16, 0));
}

TEST_F(GeometryJobs, UploadJobsWriteTemporaryMemoryUploadedInWholeElementsAtFrameEnd)
{
    // The 4 is the element size and 77 the ID that the upload must name.
    GfxBuffer* target = device.CreateBuffer(GfxBufferDesc{64, 0, 0, 0, 4, 77});
    const uint32_t h1 = device.GetGeometryJobHandles().AllocateHandle();
    const uint32_t h2 = device.GetGeometryJobHandles().AllocateHandle();
    // The second pointer starts as non-null, so the test can see it being cleared.
    UploadRecord r1 = {nullptr, 10, 'u'}, r2 = {(void*)1, 8, 'v'};
    const GeometryJobUploadInstruction instructions[2] = {
        {h1, 0, &r1, target, 10, 0},
        {h2, 0, &r2, nullptr, 8, 0}, // no target: no memory, nothing uploaded
    };
    g_Fences.clear();
    device.ScheduleGeometryJobsWithUpload(FillUploadJob, CollectFence, instructions, 2);
    ASSERT_NE(r1.memory, nullptr);
    EXPECT_EQ((uintptr_t)r1.memory % 16, 0u);
    EXPECT_EQ(r2.memory, nullptr);
    // A fence is reported for each instruction, even for the one without a target.
    EXPECT_EQ(g_Fences.size(), 2u);

    device.EndGeometryJobFrame();
    // 10 bytes hold two whole elements of 4, so 8 are uploaded and the last 2 are dropped.
    EXPECT_EQ(Lines("SetComputeBufferData"), std::vector<std::string>{"SetComputeBufferData(77, 8)"});
    EXPECT_EQ(device.computeData[77], std::vector<char>(8, 'u'));
    EXPECT_FALSE(device.GetGeometryJobHandles().IsValid(h1));
    EXPECT_FALSE(device.GetGeometryJobHandles().IsValid(h2));
    device.EndGeometryJobFrame(); // nothing outstanding: nothing more happens
    EXPECT_EQ(Lines("SetComputeBufferData").size(), 1u);
    // Created directly and not through NewBuffer, so the device's destructor does not delete it.
    device.DeleteBuffer(target);
}

// Three instructions share one chunk. The first takes 3 * 12 = 36 bytes, the second starts at 48
// to suit its stride of 16 and takes 48 more, which makes 96 in total.
TEST_F(GeometryJobs, DynamicVBOJobsShareOneChunkLaidOutByTheirOwnStrides)
{
    RecordingDynamicVBO& vbo = device.GetRecordingVBO();
    vbo.logReleases = true;
    DynamicVBOGeometryJobInstruction in[3] = {
        {nullptr, nullptr, 3, 0, 12, 0},
        {nullptr, nullptr, 3, 4, 16, 2},
        {(void*)1, nullptr, 0, 0, 16, 0}, // no vertices: null even though the chunk has memory
    };
    DynamicVBOChunkHandle chunk;
    g_Fences.clear();
    g_ChunkJobsRun = 0;
    device.ScheduleDynamicVBOGeometryJobs(FillChunkJob, nullptr, CollectFence, in, 3, 0, &chunk);
    ASSERT_NE(chunk.vertices, nullptr);
    EXPECT_EQ(in[0].vertices, chunk.vertices);
    EXPECT_EQ(in[1].vertices, (char*)chunk.vertices + 48); // next multiple of 16 after 36
    EXPECT_EQ(in[2].vertices, nullptr);
    EXPECT_EQ(in[0].indices, nullptr);
    // The first instruction has no indices, so the second one's start at the very beginning.
    EXPECT_EQ(in[1].indices, chunk.indices);
    EXPECT_TRUE(DynamicVBO::IsChunkHandleValid(vbo, chunk)) << "released at the frame end while its frame lasts";
    // The group reports one fence for its three jobs, unlike upload jobs, which report one each.
    EXPECT_EQ(g_Fences.size(), 1u);
    EXPECT_TRUE(device.HasOpenGeometryJobChunk());

    // Chunk stride lcm(12, 16) = 48; 96 bytes make 2 chunk vertices; 4 indices of 2 bytes.
    device.EndGeometryJobFrame();
    EXPECT_FALSE(device.HasOpenGeometryJobChunk());
    EXPECT_EQ(Lines("ReleaseChunk"), std::vector<std::string>{"ReleaseChunk(2, 4)"});
    const char* bytes = (const char*)chunk.vertices;
    EXPECT_EQ(std::string(bytes, 36), std::string(36, 'a'));
    EXPECT_EQ(std::string(bytes + 48, 48), std::string(48, 'b'));
    EXPECT_EQ(std::string((const char*)chunk.indices, 8), std::string(8, 'B'));

    // A chunk that cannot be had leaves every pointer null and opens nothing.
    vbo.failChunks = true;
    DynamicVBOGeometryJobInstruction one = {(void*)1, (void*)1, 2, 0, 8, 0};
    device.ScheduleDynamicVBOGeometryJobs(FillChunkJob, nullptr, nullptr, &one, 1, 0, &chunk);
    EXPECT_EQ(one.vertices, nullptr);
    EXPECT_EQ(one.indices, nullptr);
    EXPECT_FALSE(device.HasOpenGeometryJobChunk());
    device.EndGeometryJobFrame();
    EXPECT_EQ(Lines("ReleaseChunk").size(), 1u);
    // Three jobs from the first group and one from the second: a job still runs when it has no
    // memory, so it has to check its pointers.
    EXPECT_EQ(g_ChunkJobsRun.load(), 4); // the frame end also waited for the chunkless group
}

// Only one chunk can be open. Scheduling the second group releases the first chunk with its 4
// vertices, and the frame end releases the second with 1.
TEST_F(GeometryJobs, ASecondSetOfChunkJobsClosesTheOpenChunkFirst)
{
    RecordingDynamicVBO& vbo = device.GetRecordingVBO();
    vbo.logReleases = true;
    DynamicVBOGeometryJobInstruction a = {nullptr, nullptr, 4, 0, 8, 0};
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicVBOGeometryJobs(FillChunkJob, nullptr, nullptr, &a, 1, 0, &chunk);
    DynamicVBOGeometryJobInstruction b = {nullptr, nullptr, 1, 0, 4, 0};
    device.ScheduleDynamicVBOGeometryJobs(FillChunkJob, nullptr, nullptr, &b, 1, 0, &chunk);
    EXPECT_EQ(Lines("ReleaseChunk"), std::vector<std::string>{"ReleaseChunk(4, 0)"});
    device.EndGeometryJobFrame();
    EXPECT_EQ(Lines("ReleaseChunk"), (std::vector<std::string>{"ReleaseChunk(4, 0)", "ReleaseChunk(1, 0)"}));
}

namespace
{
    // Logs its release instead of freeing anything, because the scratches live on the test's
    // stack.
    struct CountingScratch : GfxDeviceAsyncCommand::ArgScratch
    {
        // Shared by both scratches without a lock, which relies on them running one after the
        // other.
        std::vector<std::string>* events;
        int index;
        void Release() override { events->push_back("release " + std::to_string(index)); }
    };
    struct TagArg : GfxDeviceAsyncCommand::Arg
    {
        std::string tag;
    };
    void RunScratch(GfxDeviceAsyncCommand::ArgScratch* scratch, const GfxDeviceAsyncCommand::Arg* arg)
    {
        CountingScratch* s = static_cast<CountingScratch*>(scratch);
        s->events->push_back(static_cast<const TagArg*>(arg)->tag + " " + std::to_string(s->index) + (s->device != nullptr ? " on device" : ""));
    }
    std::atomic<bool> g_DependencyDone{false};
    void SlowDependency(void*)
    {
        // Long enough that a caller which did not wait would find the flag still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        g_DependencyDone = true;
    }
}

// Each scratch has to be run and released before the next one starts, and none may start before
// the dependency is done.
TEST_F(GeometryJobs, ExecuteAsyncRunsEachScratchAfterItsDependencyAndReleasesIt)
{
    std::vector<std::string> events;
    CountingScratch s0, s1;
    s0.events = s1.events = &events;
    s0.index = 0;
    s1.index = 1;
    GfxDeviceAsyncCommand::ArgScratch* scratches[2] = {&s0, &s1};
    TagArg arg;
    arg.tag = "run";
    g_DependencyDone = false;
    JobFence dependency;
    ScheduleJob(dependency, SlowDependency, nullptr);
    device.ExecuteAsync(2, RunScratch, scratches, &arg, dependency);
    // Checked before the test syncs the fence itself, so the wait must have happened inside
    // ExecuteAsync.
    EXPECT_TRUE(g_DependencyDone.load());
    EXPECT_EQ(events, (std::vector<std::string>{"run 0 on device", "release 0", "run 1 on device", "release 1"}));
    EXPECT_EQ(s0.device, &device);
    SyncFence(dependency);

    g_DependencyDone = false;
    JobFence asyncWork;
    ScheduleJob(asyncWork, SlowDependency, nullptr);
    // Once added, the fence is waited for by FinishAsyncJobs, as the flag shows.
    device.AddAsyncJobFence(asyncWork);
    device.FinishAsyncJobs();
    EXPECT_TRUE(g_DependencyDone.load());
    SyncFence(asyncWork);
}
