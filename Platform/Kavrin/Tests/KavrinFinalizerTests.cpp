#include "Platform/Kavrin/Tests/KavrinTestAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include <unistd.h>

using namespace kavrin;

KAVRIN_DECLARE_CLASS(FinalizerTests_Tracked);

namespace
{
// Finalizable objects record their id when finalized; the map lives in malloc memory and holds
// numbers only.
struct Tracked
{
    Object header;
    int32_t id;
    Object* payload;
};

struct TrackedStatics
{
    Tracked* s_Resurrected;
    int32_t s_ResurrectId;      // ids from this one on store themselves in s_Resurrected (the first one run)
    int32_t s_ThrowId;          // the id whose finalizer throws
};

std::map<int32_t, int>& Finalized()
{
    static std::map<int32_t, int> finalized;
    return finalized;
}

// The first finalizer run of an id from `fromId` on waits for `lock`, which another thread holds
// while it allocates.
struct LockingFinalizer
{
    std::atomic<int32_t> fromId{-1};
    std::atomic<bool> running{false};
    std::atomic<bool> tookLock{false};
    std::mutex lock;
};

LockingFinalizer& Locking()
{
    static LockingFinalizer locking;
    return locking;
}

TrackedStatics* Statics()
{
    return ClassStatics<TrackedStatics>(FinalizerTests_Tracked);
}

void Tracked_Finalize(Tracked* self)
{
    ++Finalized()[self->id];
    LockingFinalizer& locking = Locking();
    if (locking.fromId >= 0 && self->id >= locking.fromId && !locking.running.exchange(true))
    {
        // Polled for at most 10 s, so that a finalizer that can never have it fails the test, not
        // hangs it (and the sanitizer sees each try).
        bool took = false;
        for (int i = 0; i < 100000 && !(took = locking.lock.try_lock()); ++i)
            usleep(100);
        if (took)
            locking.lock.unlock();
        locking.tookLock = took;
    }
    EXPECT_EQ(self->header.klass, FinalizerTests_Tracked.get()) << "finalized objects are intact";
    if (Statics()->s_ResurrectId >= 0 && self->id >= Statics()->s_ResurrectId && !Statics()->s_Resurrected)
        Statics()->s_Resurrected = self;
    if (self->id == Statics()->s_ThrowId)
        kavrin_raise_invalid_operation("finalizer failed");
}
}

KAVRIN_BEGIN_CLASS(FinalizerTests_Tracked, Tracked, "KavrinFinalizerTests.dll", "public class FinalizerTests.Tracked")
    KAVRIN_FIELD(id, "public")
    KAVRIN_FIELD(payload, "public")
    KAVRIN_STATICS(TrackedStatics)
    KAVRIN_STATIC_FIELD(s_Resurrected, "public static")
    KAVRIN_STATIC_FIELD(s_ResurrectId, "public static")
    KAVRIN_STATIC_FIELD(s_ThrowId, "public static")
    KAVRIN_METHOD(Tracked_Finalize, "protected override Finalize()")
KAVRIN_END_CLASS()

namespace
{
class KavrinFinalizers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Tests::InitRuntime();
        Finalized().clear();
        Statics()->s_Resurrected = nullptr;
        Statics()->s_ResurrectId = -1;
        Statics()->s_ThrowId = -1;
        Locking().fromId = -1;
        Locking().running = false;
        Locking().tookLock = false;
    }
};

// Not instrumented: under AddressSanitizer the buffer would live on a heap-allocated fake frame and
// leave the real stack untouched.
[[gnu::noinline, gnu::no_sanitize_address]] void ScrubStack()
{
    volatile char buffer[64 * 1024];
    std::memset(const_cast<char*>(buffer), 0, sizeof(buffer));
    asm volatile("" : : "r"(buffer) : "memory");
}

// Collects and runs the pending finalizers a few times, from a scrubbed stack.
void CollectAndFinalize()
{
    for (int i = 0; i < 3; ++i)
    {
        ScrubStack();
        kavrin_gc_collect(0);
        kavrin_gc_run_finalizers();
    }
}

// Allocates ids [first, first + count); keeps those with keep(id) through strong handles.
template <class Keep>
[[gnu::noinline]] std::map<int32_t, uint32_t> Allocate(int32_t first, int32_t count, Keep keep)
{
    std::map<int32_t, uint32_t> kept;
    for (int32_t id = first; id < first + count; ++id)
    {
        auto* tracked = reinterpret_cast<Tracked*>(kavrin_object_new(FinalizerTests_Tracked));
        tracked->id = id;
        tracked->payload = reinterpret_cast<Object*>(kavrin_string_new("payload"));
        if (keep(id))
            kept[id] = kavrin_gchandle_new(&tracked->header, false);
    }
    return kept;
}

TEST_F(KavrinFinalizers, RunOnceAtTheSafePointAndNeverOnALiveObject)
{
    std::map<int32_t, uint32_t> kept = Allocate(0, 200, [](int32_t id) { return id % 2 == 0; });
    ScrubStack();
    kavrin_gc_collect(0);
    // Nothing runs until asked: the collection only queues them.
    EXPECT_TRUE(Finalized().empty());
    CollectAndFinalize();

    int dropped = 0;
    for (const auto& [id, count] : Finalized())
    {
        EXPECT_EQ(1, count) << "id " << id;
        EXPECT_EQ(0, kept.count(id)) << "finalized while a strong handle holds it: id " << id;
        ++dropped;
    }
    // Conservative stack scanning may keep a stray few; nearly all unreachable ones are finalized.
    EXPECT_GE(dropped, 90);

    // Kept objects are intact; dropping them finalizes each once.
    for (const auto& [id, handle] : kept)
    {
        auto* tracked = reinterpret_cast<Tracked*>(kavrin_gchandle_get_target(handle));
        ASSERT_NE(nullptr, tracked);
        EXPECT_EQ(id, tracked->id);
        kavrin_gchandle_free(handle);
    }
    CollectAndFinalize();
    CollectAndFinalize();
    int keptFinalized = 0;
    for (const auto& [id, count] : Finalized())
    {
        EXPECT_EQ(1, count) << "id " << id;
        keptFinalized += kept.count(id) ? 1 : 0;
    }
    EXPECT_GE(keptFinalized, 90);
}

constexpr int kCandidates = 16;

// Several candidates, so that one kept by a stale stack word under conservative scanning does not
// decide the test; the first finalized one resurrects itself.
[[gnu::noinline]] void NewResurrecting(int32_t firstId, std::map<int32_t, std::pair<uint32_t, uint32_t>>* weak)
{
    for (int32_t id = firstId; id < firstId + kCandidates; ++id)
    {
        auto* tracked = reinterpret_cast<Tracked*>(kavrin_object_new(FinalizerTests_Tracked));
        tracked->id = id;
        tracked->payload = reinterpret_cast<Object*>(kavrin_string_new("kept by resurrection"));
        (*weak)[id] = {kavrin_gchandle_new_weakref(&tracked->header, false),
                       kavrin_gchandle_new_weakref(&tracked->header, true)};
    }
}

void FreeAll(const std::map<int32_t, std::pair<uint32_t, uint32_t>>& weak)
{
    for (const auto& [id, handles] : weak)
    {
        kavrin_gchandle_free(handles.first);
        kavrin_gchandle_free(handles.second);
    }
}

// In a frame of its own, so no copy of the pointer stays in the test's frame.
[[gnu::noinline]] void ReregisterAndDrop()
{
    kavrin_gc_reregister_for_finalize(&Statics()->s_Resurrected->header);
    Statics()->s_Resurrected = nullptr;
}

TEST_F(KavrinFinalizers, AResurrectedObjectStaysIntactAndIsFinalizedAgainOnlyWhenReregistered)
{
    Statics()->s_ResurrectId = 7000;
    std::map<int32_t, std::pair<uint32_t, uint32_t>> weak;
    NewResurrecting(7000, &weak);
    CollectAndFinalize();

    Tracked* resurrected = Statics()->s_Resurrected;
    ASSERT_NE(nullptr, resurrected) << "a finalizer ran and stored itself";
    const int32_t id = resurrected->id;
    EXPECT_EQ(1, Finalized()[id]);
    EXPECT_EQ(nullptr, kavrin_gchandle_get_target(weak[id].first)) << "a short weak handle reads null after collection";
    EXPECT_EQ(&resurrected->header, kavrin_gchandle_get_target(weak[id].second)) << "a tracking handle follows resurrection";
    CollectAndFinalize();
    EXPECT_EQ("kept by resurrection", Tests::Utf8(reinterpret_cast<String*>(Statics()->s_Resurrected->payload)))
        << "what the resurrected object references survived too";

    // Dropped again without re-registration: no second finalization.
    Statics()->s_ResurrectId = -1;
    Statics()->s_Resurrected = nullptr;
    resurrected = nullptr;
    CollectAndFinalize();
    EXPECT_EQ(1, Finalized()[id]);
    FreeAll(weak);

    // Re-registered by whoever resurrected it: finalized once more when dropped again.
    weak.clear();
    Statics()->s_ResurrectId = 7100;
    NewResurrecting(7100, &weak);
    CollectAndFinalize();
    ASSERT_NE(nullptr, Statics()->s_Resurrected);
    const int32_t second = Statics()->s_Resurrected->id;
    EXPECT_EQ(1, Finalized()[second]);
    Statics()->s_ResurrectId = -1;
    ReregisterAndDrop();
    CollectAndFinalize();
    CollectAndFinalize();
    EXPECT_EQ(2, Finalized()[second]);
    FreeAll(weak);
}

// A finalizer is script code: it may wait for a lock whose holder is allocating meanwhile, which
// needs the collector while the finalizers are being run.
TEST_F(KavrinFinalizers, AFinalizerMayWaitForAThreadThatAllocates)
{
    LockingFinalizer& locking = Locking();
    std::atomic<bool> locked{false}, allocated{false};
    std::thread holder([&] {
        kavrin_thread_attach(kavrin_get_root_domain());
        std::lock_guard<std::mutex> lock(locking.lock);
        locked = true;
        for (int i = 0; i < 100000 && !locking.running; ++i)
            usleep(100);
        allocated = kavrin_string_new("allocated while a finalizer waits") != nullptr;
        kavrin_thread_detach(kavrin_thread_current());
    });
    while (!locked)
        std::this_thread::yield();
    locking.fromId = 9000;
    Allocate(9000, 16, [](int32_t) { return false; });
    CollectAndFinalize();
    holder.join();
    ASSERT_TRUE(locking.running) << "a finalizer from id 9000 on ran";
    EXPECT_TRUE(allocated);
    EXPECT_TRUE(locking.tookLock) << "the finalizer got the lock once the holder had allocated";
}

[[gnu::noinline]] void NewReregistered(int32_t id)
{
    auto* tracked = reinterpret_cast<Tracked*>(kavrin_object_new(FinalizerTests_Tracked));
    tracked->id = id;
    kavrin_gc_reregister_for_finalize(&tracked->header);    // registered twice: still one finalizer
    auto* suppressed = reinterpret_cast<Tracked*>(kavrin_object_new(FinalizerTests_Tracked));
    suppressed->id = id + 1;
    kavrin_gc_suppress_finalize(&suppressed->header);
}

TEST_F(KavrinFinalizers, SuppressedObjectsAreNotFinalizedAndAThrowingFinalizerIsLogged)
{
    Statics()->s_ThrowId = 8000;
    Tests::KavrinLog log;
    NewReregistered(8000);
    CollectAndFinalize();
    EXPECT_EQ(1, Finalized()[8000]);
    EXPECT_EQ(0, Finalized().count(8001));
    EXPECT_EQ(1u, log.CountContaining("an exception escaped the finalizer of FinalizerTests.Tracked: finalizer failed"))
        << log.All();
}
}
