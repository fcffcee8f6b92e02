#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/ZolvaDefaultAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
    // Counts the blocks of one run-time label, so a test sees an object's memory go back.
    class SharedDataAllocator : public BaseAllocator
    {
    public:
        SharedDataAllocator() : BaseAllocator("SharedDataAllocator") {}
        void* Allocate(size_t size, size_t alignment) override
        {
            void* p = m_Inner.Allocate(size, alignment);
            if (p)
                ++live;
            return p;
        }
        void* Reallocate(void* p, size_t size, size_t alignment) override { return m_Inner.Reallocate(p, size, alignment); }
        void Deallocate(void* p) override
        {
            --live;
            m_Inner.Deallocate(p);
        }
        bool Contains(const void* p) const override { return m_Inner.Contains(p); }
        size_t GetPtrSize(const void* p) const override { return m_Inner.GetPtrSize(p); }
        std::atomic<int> live{0};

    private:
        ZolvaDefaultAllocator<LowLevelAllocator> m_Inner{"SharedDataAllocatorInner"};
    };

    // What the last release saw: who destroyed the object, under which label, how often.
    struct SharedDataFate
    {
        std::atomic<int> destroyed{0};
        pthread_t thread{};
        MemLabelId label{};
        void Note(MemLabelId l)
        {
            thread = pthread_self();
            label = l;
            destroyed.fetch_add(1);
        }
    };

    class TestMeshData : public SharedMeshData
    {
    public:
        TestMeshData(MemLabelId label, SharedDataFate* fate) : SharedMeshData(label), m_Fate(fate) {}
        ~TestMeshData() override { m_Fate->Note(GetMemoryLabel()); }

    private:
        SharedDataFate* m_Fate;
    };
    class TestTextureData : public SharedTextureData
    {
    public:
        TestTextureData(MemLabelId label, SharedDataFate* fate) : SharedTextureData(label), m_Fate(fate) {}
        ~TestTextureData() override { m_Fate->Note(GetMemoryLabel()); }

    private:
        SharedDataFate* m_Fate;
    };
    // Any other thread-shared object, released through its virtual destructor.
    class TestSharedObject : public ThreadSharedObject<TestSharedObject>
    {
    public:
        TestSharedObject(MemLabelId label, SharedDataFate* fate) : ThreadSharedObject<TestSharedObject>(label), m_Fate(fate) {}
        ~TestSharedObject() override { m_Fate->Note(GetMemoryLabel()); }

    private:
        SharedDataFate* m_Fate;
    };

    // One kind of shared data and the device operation that drops a reference on it.
    struct SharedDataKind
    {
        const char* name;
        std::function<ThreadSharedObjectBase*(MemLabelId, SharedDataFate*)> make;
        std::function<void(ThreadSharedObjectBase*)> retain;
        std::function<void(GfxDevice&, ThreadSharedObjectBase*)> release;
        int32_t (*count)(ThreadSharedObjectBase*);
    };

    std::vector<SharedDataKind> SharedDataKinds()
    {
        return {
            {"ReleaseSharedMeshData",
             [](MemLabelId l, SharedDataFate* f) -> ThreadSharedObjectBase* { return NewSharedObject<TestMeshData>(l, f); },
             [](ThreadSharedObjectBase* o) { static_cast<SharedMeshData*>(o)->Retain(); },
             [](GfxDevice& d, ThreadSharedObjectBase* o) { d.ReleaseSharedMeshData(static_cast<SharedMeshData*>(o)); },
             [](ThreadSharedObjectBase* o) { return static_cast<SharedMeshData*>(o)->GetRefCount(); }},
            {"ReleaseSharedTextureData",
             [](MemLabelId l, SharedDataFate* f) -> ThreadSharedObjectBase* { return NewSharedObject<TestTextureData>(l, f); },
             [](ThreadSharedObjectBase* o) { static_cast<SharedTextureData*>(o)->Retain(); },
             [](GfxDevice& d, ThreadSharedObjectBase* o) { d.ReleaseSharedTextureData(static_cast<SharedTextureData*>(o)); },
             [](ThreadSharedObjectBase* o) { return static_cast<SharedTextureData*>(o)->GetRefCount(); }},
            {"ReleaseThreadSharedObject",
             [](MemLabelId l, SharedDataFate* f) -> ThreadSharedObjectBase* { return NewSharedObject<TestSharedObject>(l, f); },
             [](ThreadSharedObjectBase* o) { static_cast<TestSharedObject*>(o)->Retain(); },
             [](GfxDevice& d, ThreadSharedObjectBase* o) { d.ReleaseThreadSharedObject(o); },
             [](ThreadSharedObjectBase* o) { return static_cast<TestSharedObject*>(o)->GetRefCount(); }},
        };
    }

    // A device whose worker can be held inside Clear, so a test sees what happens before the
    // worker reaches the commands behind it; it remembers the thread that runs it.
    class ReleaseGatedDevice : public RecordingGfxDevice
    {
    public:
        void Clear(uint32_t flags, ColorRGBAf color, float depth, int stencil) override
        {
            deviceThread = pthread_self();
            const auto start = std::chrono::steady_clock::now();
            while (!open.load() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            RecordingGfxDevice::Clear(flags, color, depth, stencil);
        }
        std::atomic<bool> open{true};
        pthread_t deviceThread{};
    };

    struct LabelScope
    {
        LabelScope()
        {
            GetMemoryManager().InitializeMainThread();
            label = GetMemoryManager().AddCustomAllocator(&allocator);
        }
        ~LabelScope() { GetMemoryManager().RemoveCustomAllocator(label); }
        SharedDataAllocator allocator;
        MemLabelId label;
    };
}

// Without a client the device drops the reference on the calling thread; only the last
// reference destroys the object, under its own label.
TEST(GfxSharedDataRelease, TheDeviceDropsOneReferenceAndTheLastDestroysUnderTheObjectsLabel)
{
    LabelScope memory;
    for (const SharedDataKind& kind : SharedDataKinds())
    {
        SCOPED_TRACE(kind.name);
        RecordingGfxDevice device;
        SharedDataFate fate;
        ThreadSharedObjectBase* object = kind.make(memory.label, &fate);
        ASSERT_EQ(memory.allocator.live.load(), 1);
        kind.retain(object); // the caller's reference and the device's
        kind.release(device, object);
        EXPECT_EQ(fate.destroyed.load(), 0) << "another reference is still held";
        EXPECT_EQ(kind.count(object), 1);
        EXPECT_EQ(memory.allocator.live.load(), 1);
        kind.release(device, object);
        EXPECT_EQ(fate.destroyed.load(), 1);
        EXPECT_TRUE(pthread_equal(fate.thread, pthread_self()));
        EXPECT_EQ(fate.label, memory.label);
        EXPECT_EQ(memory.allocator.live.load(), 0) << "freed";
        kind.release(device, nullptr); // nothing to drop
        EXPECT_EQ(device.log.size(), 3u);
    }
}

// A client without a worker thread releases at once, even while a display list is recorded:
// the release is not put into the list, which stays replayable.
TEST(GfxSharedDataRelease, AnUnthreadedClientReleasesAtOnceEvenWhileRecording)
{
    LabelScope memory;
    for (const SharedDataKind& kind : SharedDataKinds())
    {
        SCOPED_TRACE(kind.name);
        RecordingGfxDevice real;
        GfxDeviceClient client(&real, false);
        SharedDataFate plain, recorded;
        kind.release(client, kind.make(memory.label, &plain));
        EXPECT_EQ(plain.destroyed.load(), 1);
        EXPECT_TRUE(pthread_equal(plain.thread, pthread_self()));

        client.BeginRecording();
        client.SetViewport(RectInt{1, 2, 3, 4});
        kind.release(client, kind.make(memory.label, &recorded));
        EXPECT_EQ(recorded.destroyed.load(), 1) << "not deferred into the list";
        EXPECT_TRUE(client.IsRecordingReusable());
        ThreadedDisplayList* list = nullptr;
        EXPECT_TRUE(client.EndRecording(&list, nullptr));
        ASSERT_NE(list, nullptr);
        client.CallDisplayList(list, nullptr);
        list->Release();
        EXPECT_EQ(recorded.destroyed.load(), 1);
        EXPECT_EQ(recorded.label, memory.label);
        EXPECT_EQ(memory.allocator.live.load(), 0);
    }
}

// With a worker thread the release travels through the stream: the object lives until the
// worker reaches the command and is destroyed on the worker's thread, exactly once; a
// reference the main thread still holds keeps it alive past the worker's release.
TEST(GfxSharedDataRelease, AThreadedClientReleasesOnTheWorkerAndNeverEarly)
{
    GfxTestWatchdog watchdog("GfxSharedDataRelease.Threaded");
    LabelScope memory;
    for (const SharedDataKind& kind : SharedDataKinds())
    {
        SCOPED_TRACE(kind.name);
        ReleaseGatedDevice real;
        SharedDataFate last, shared;
        {
            GfxDeviceClient client(&real, true, 4096);
            real.open = false;
            client.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0); // holds the worker
            ThreadSharedObjectBase* object = kind.make(memory.label, &last);
            kind.release(client, object);
            ThreadSharedObjectBase* kept = kind.make(memory.label, &shared);
            kind.retain(kept);
            kind.release(client, kept);
            client.SubmitCommands();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(last.destroyed.load(), 0) << "the worker has not reached the release";
            EXPECT_EQ(kind.count(object), 1);
            EXPECT_EQ(memory.allocator.live.load(), 2);
            real.open = true;
            client.FinishRendering();
            EXPECT_EQ(last.destroyed.load(), 1);
            EXPECT_FALSE(pthread_equal(last.thread, pthread_self()));
            EXPECT_TRUE(pthread_equal(last.thread, real.deviceThread)) << "destroyed on the worker";
            EXPECT_EQ(last.label, memory.label);
            EXPECT_EQ(shared.destroyed.load(), 0) << "the main thread's reference keeps it";
            EXPECT_EQ(kind.count(kept), 1);
            kept->Release();
            EXPECT_EQ(shared.destroyed.load(), 1);
            EXPECT_TRUE(pthread_equal(shared.thread, pthread_self()));
        }
        EXPECT_EQ(memory.allocator.live.load(), 0);
        int releases = 0;
        for (const std::string& line : real.log)
            releases += line.rfind(kind.name, 0) == 0 ? 1 : 0;
        EXPECT_EQ(releases, 2);
    }
}

// Recorded into a display list with a worker thread, the release makes the list one-shot: it
// runs once when recording ends, on the worker, and the list is not kept for replays.
TEST(GfxSharedDataRelease, ARecordedReleaseRunsOnceOnTheWorkerAndTheListIsNotKept)
{
    GfxTestWatchdog watchdog("GfxSharedDataRelease.DisplayList");
    LabelScope memory;
    for (const SharedDataKind& kind : SharedDataKinds())
    {
        SCOPED_TRACE(kind.name);
        ReleaseGatedDevice real;
        SharedDataFate fate;
        {
            GfxDeviceClient client(&real, true, 4096);
            client.BeginRecording();
            client.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0); // notes the replaying thread
            kind.release(client, kind.make(memory.label, &fate));
            EXPECT_FALSE(client.IsRecordingReusable());
            EXPECT_EQ(fate.destroyed.load(), 0) << "only recorded so far";
            ThreadedDisplayList* list = nullptr;
            EXPECT_FALSE(client.EndRecording(&list, nullptr));
            EXPECT_EQ(list, nullptr);
            client.FinishRendering();
            EXPECT_EQ(fate.destroyed.load(), 1);
            EXPECT_TRUE(pthread_equal(fate.thread, real.deviceThread));
            EXPECT_FALSE(pthread_equal(fate.thread, pthread_self()));
            EXPECT_EQ(fate.label, memory.label);
        }
        EXPECT_EQ(fate.destroyed.load(), 1);
        EXPECT_EQ(memory.allocator.live.load(), 0);
    }
}
