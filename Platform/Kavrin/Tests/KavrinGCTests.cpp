#include "Platform/Kavrin/Tests/KavrinTestAssembly.h"

#include <gc/gc.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace kavrin;
using Tests::Utf8;

namespace
{
class KavrinGC : public ::testing::Test
{
protected:
    void SetUp() override { Tests::InitRuntime(); }
};

// Overwrites a large part of the stack below the caller, so that stale copies of pointers left by
// earlier calls do not keep objects alive under conservative stack scanning.
[[gnu::noinline]] void ScrubCollectorStack()
{
    volatile char buffer[64 * 1024];
    std::memset(const_cast<char*>(buffer), 0, sizeof(buffer));
    asm volatile("" : : "r"(buffer) : "memory");
}

// Allocation and churn happen in frames that have returned before the collection.
[[gnu::noinline]] void Churn(int count)
{
    for (int i = 0; i < count; ++i)
    {
        Object* o = kavrin_object_new(Tests_Holder);
        reinterpret_cast<Tests::Holder*>(o)->value = o;
    }
}

void CollectThoroughly()
{
    ScrubCollectorStack();
    for (int i = 0; i < 3; ++i)
    {
        kavrin_gc_collect(kavrin_gc_max_generation());
        Churn(20000);
    }
    ScrubCollectorStack();
    kavrin_gc_collect(0);
}

// Runs `work` on a new thread that attaches itself; its stack is gone when this returns, so
// nothing it allocated can be found there.
template <class F>
void OnAttachedThread(F work)
{
    std::thread thread([&] {
        kavrin_thread_attach(kavrin_get_root_domain());
        work();
    });
    thread.join();
}

[[gnu::noinline]] uint32_t NewHolderWithText(const char* text, uint32_t* weak)
{
    auto* holder = reinterpret_cast<Tests::Holder*>(kavrin_object_new(Tests_Holder));
    holder->value = reinterpret_cast<Object*>(kavrin_string_new(text));
    *weak = kavrin_gchandle_new_weakref(&holder->header, false);
    return kavrin_gchandle_new(&holder->header, false);
}

// Reads the object behind the handles in a frame of its own, so no copy of the pointer stays in the
// test's frame.
[[gnu::noinline]] bool HolderIntact(uint32_t strong, uint32_t weak)
{
    Object* target = kavrin_gchandle_get_target(strong);
    return target && kavrin_object_get_class(target) == Tests_Holder.get() &&
           Utf8(reinterpret_cast<String*>(reinterpret_cast<Tests::Holder*>(target)->value)) == "kept alive" &&
           kavrin_gchandle_get_target(weak) == target;
}

TEST_F(KavrinGC, StrongHandleKeepsItsObjectAliveThroughCollections)
{
    uint32_t strong = 0, weak = 0;
    OnAttachedThread([&] { strong = NewHolderWithText("kept alive", &weak); });
    ASSERT_NE(strong, 0u);
    EXPECT_FALSE(kavrin_gchandle_is_weak(strong));
    EXPECT_TRUE(kavrin_gchandle_is_weak(weak));
    uint64_t collections = kavrin_gc_collection_count();
    CollectThoroughly();
    EXPECT_GT(kavrin_gc_collection_count(), collections);
    // The object is intact, and the weak handle sees the same, still reachable, object.
    EXPECT_TRUE(HolderIntact(strong, weak));

    // Once the strong handle is gone, the object can go and the weak handle reads null.
    kavrin_gchandle_free(strong);
    CollectThoroughly();
    EXPECT_EQ(kavrin_gchandle_get_target(weak), nullptr);
    kavrin_gchandle_free(weak);
}

// Held only in the program's data segment: the collector's roots there are all that keep it.
Object* volatile g_heldByProgramData = nullptr;

[[gnu::noinline]] bool HeldByProgramDataIntact(uint32_t weak)
{
    Object* held = kavrin_gchandle_get_target(weak);
    return held && held == g_heldByProgramData &&
           Utf8(reinterpret_cast<String*>(reinterpret_cast<Tests::Holder*>(held)->value)) == "kept alive";
}

TEST_F(KavrinGC, ObjectsHeldOnlyByTheProgramsDataSurviveCollections)
{
    uint32_t weak = 0;
    OnAttachedThread([&] {
        auto* holder = reinterpret_cast<Tests::Holder*>(kavrin_object_new(Tests_Holder));
        holder->value = reinterpret_cast<Object*>(kavrin_string_new("kept alive"));
        weak = kavrin_gchandle_new_weakref(&holder->header, false);
        g_heldByProgramData = &holder->header;
    });
    CollectThoroughly();
    EXPECT_TRUE(HeldByProgramDataIntact(weak));

    // Without the global the same collections free it.
    g_heldByProgramData = nullptr;
    CollectThoroughly();
    EXPECT_EQ(kavrin_gchandle_get_target(weak), nullptr);
    kavrin_gchandle_free(weak);
}

TEST_F(KavrinGC, WeakHandlesReadNullOnceTheirObjectsAreUnreachable)
{
    constexpr int kCount = 16;
    std::vector<uint32_t> weak(kCount), tracking(kCount);
    OnAttachedThread([&] {
        for (int i = 0; i < kCount; ++i)
        {
            Object* o = kavrin_object_new(Tests_Shape);
            weak[i] = kavrin_gchandle_new_weakref(o, false);
            tracking[i] = kavrin_gchandle_new_weakref(o, true);
        }
    });
    // A reachable object keeps its weak handle.
    Object* kept = kavrin_object_new(Tests_Shape);
    uint32_t keptStrong = kavrin_gchandle_new(kept, true);
    uint32_t keptWeak = kavrin_gchandle_new_weakref(kept, false);
    kept = nullptr;
    CollectThoroughly();
    for (int i = 0; i < kCount; ++i)
    {
        EXPECT_EQ(kavrin_gchandle_get_target(weak[i]), nullptr) << i;
        EXPECT_EQ(kavrin_gchandle_get_target(tracking[i]), nullptr) << i;
        kavrin_gchandle_free(weak[i]);
        kavrin_gchandle_free(tracking[i]);
    }
    EXPECT_NE(kavrin_gchandle_get_target(keptWeak), nullptr);
    EXPECT_EQ(kavrin_gchandle_get_target(keptWeak), kavrin_gchandle_get_target(keptStrong));
    kavrin_gchandle_free(keptWeak);
    kavrin_gchandle_free(keptStrong);
}

TEST_F(KavrinGC, HandleMisuseIsReportedNotFatal)
{
    size_t live = kavrin_gchandle_count();
    uint32_t strong = kavrin_gchandle_new(nullptr, false);
    uint32_t weak = kavrin_gchandle_new_weakref(nullptr, false);
    EXPECT_NE(strong, 0u);
    EXPECT_NE(weak, 0u);
    EXPECT_EQ(kavrin_gchandle_get_target(strong), nullptr);
    EXPECT_EQ(kavrin_gchandle_get_target(weak), nullptr);
    EXPECT_EQ(kavrin_gchandle_count(), live + 2);
    kavrin_gchandle_free(strong);
    kavrin_gchandle_free(weak);
    EXPECT_EQ(kavrin_gchandle_count(), live);

    Tests::KavrinLog log;
    kavrin_gchandle_free(strong);                       // freed twice
    kavrin_gchandle_free(0xFFFFFFF3u);                  // never handed out
    EXPECT_EQ(kavrin_gchandle_get_target(0x7FFFFFF1u), nullptr);
    EXPECT_EQ(kavrin_gchandle_get_target(0), nullptr);   // 0 means none: silent
    EXPECT_EQ(log.CountContaining("not a live GC handle"), 3u) << log.All();
    EXPECT_EQ(kavrin_gchandle_count(), live);
}

TEST_F(KavrinGC, ManyHandlesAcrossChunksStayDistinct)
{
    std::vector<uint32_t> handles;
    std::vector<Object*> objects;
    for (int i = 0; i < 3000; ++i)
    {
        Object* box = kavrin_value_box(System_Int32, &i);
        objects.push_back(box);
        handles.push_back(kavrin_gchandle_new(box, false));
    }
    EXPECT_EQ(std::set<uint32_t>(handles.begin(), handles.end()).size(), handles.size());
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(*static_cast<int32_t*>(kavrin_object_unbox(kavrin_gchandle_get_target(handles[i]))), i);
    for (uint32_t h : handles)
        kavrin_gchandle_free(h);
}

TEST_F(KavrinGC, AttachedThreadsKeepWhatTheirStacksReferenceDuringCollections)
{
    std::mutex mutex;
    std::condition_variable cv;
    int phase = 0;
    uint32_t weak = 0;
    bool intact = false;
    bool attachedBefore = true, attachedAfter = false, sameRecord = false, detached = false;
    std::thread worker([&] {
        attachedBefore = kavrin_thread_is_attached();
        Thread* thread = kavrin_thread_attach(kavrin_get_root_domain());
        sameRecord = thread != nullptr && kavrin_thread_attach(nullptr) == thread && kavrin_thread_current() == thread;
        attachedAfter = kavrin_thread_is_attached();
        // Only this thread's stack refers to the object.
        auto* volatile holder = reinterpret_cast<Tests::Holder*>(kavrin_object_new(Tests_Holder));
        holder->value = reinterpret_cast<Object*>(kavrin_string_new("on the worker stack"));
        {
            std::unique_lock<std::mutex> lock(mutex);
            weak = kavrin_gchandle_new_weakref(&holder->header, false);
            phase = 1;
            cv.notify_all();
            cv.wait(lock, [&] { return phase == 2; });
        }
        intact = kavrin_object_get_class(&holder->header) == Tests_Holder.get() &&
                 Utf8(reinterpret_cast<String*>(holder->value)) == "on the worker stack";
        kavrin_thread_detach(thread);
        detached = !kavrin_thread_is_attached();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return phase == 1; });
    }
    CollectThoroughly();
    EXPECT_NE(kavrin_gchandle_get_target(weak), nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex);
        phase = 2;
    }
    cv.notify_all();
    worker.join();
    EXPECT_FALSE(attachedBefore);
    EXPECT_TRUE(sameRecord);
    EXPECT_TRUE(attachedAfter);
    EXPECT_TRUE(intact);
    EXPECT_TRUE(detached);
    kavrin_gchandle_free(weak);
    EXPECT_TRUE(kavrin_thread_is_attached());   // the main thread attached at start-up
}

// A collection stops the other attached threads with a signal; a thread that was busy when it came
// must still take the signal afterwards, or the next collection never finishes.
TEST_F(KavrinGC, ABusyAttachedThreadAnswersEveryCollection)
{
    std::atomic<bool> attached{false}, stop{false};
    std::atomic<uint64_t> spins{0};
    std::vector<int> changed{-1};
    std::thread worker([&] {
        sigset_t before, after;
        pthread_sigmask(SIG_SETMASK, nullptr, &before);
        kavrin_thread_attach(kavrin_get_root_domain());
        attached = true;
        volatile uint64_t sum = 0;
        while (!stop)
        {
            for (int i = 0; i < 20000; ++i)
                sum = sum + static_cast<uint64_t>(i);
            usleep(0);
            spins.fetch_add(1);
        }
        pthread_sigmask(SIG_SETMASK, nullptr, &after);
        changed.clear();
        for (int signal = 1; signal < SIGRTMIN; ++signal)
            if (sigismember(&before, signal) != sigismember(&after, signal))
                changed.push_back(signal);
        kavrin_thread_detach(kavrin_thread_current());
    });
    while (!attached)
        std::this_thread::yield();
    for (int i = 0; i < 20; ++i)
    {
        const uint64_t before = spins.load();
        while (spins.load() < before + 2)
            std::this_thread::yield();
        kavrin_gc_collect(kavrin_gc_max_generation());
    }
    stop = true;
    worker.join();
    EXPECT_EQ(changed, std::vector<int>{});   // the signals whose blocking the collections changed
}

// Large blocks are allocated under the collector's lock, which a collection holds while it stops
// the other threads: an attached thread that waits for that lock when the stop signal comes must
// still answer it. Meanwhile the objects the allocating thread holds survive the collections.
TEST_F(KavrinGC, AThreadWaitingToAllocateAnswersEveryCollection)
{
    std::atomic<bool> attached{false}, stop{false};
    std::atomic<uint64_t> allocations{0};
    bool intact = true;
    std::thread worker([&] {
        kavrin_thread_attach(kavrin_get_root_domain());
        attached = true;
        auto* volatile kept = reinterpret_cast<ArrayOf<int32_t>*>(kavrin_array_new(System_Int32, 1024));
        for (int i = 0; i < 1024; ++i)
            (*kept)[i] = i;
        while (!stop)
        {
            kavrin_array_new(System_Int32, 4096);
            allocations.fetch_add(1);
        }
        for (int i = 0; i < 1024; ++i)
            intact = intact && (*kept)[i] == i;
        kavrin_thread_detach(kavrin_thread_current());
    });
    while (!attached)
        std::this_thread::yield();
    const uint64_t collectionsBefore = kavrin_gc_collection_count();
    for (int i = 0; i < 200; ++i)
    {
        const uint64_t before = allocations.load();
        while (allocations.load() < before + 4)
            std::this_thread::yield();
        kavrin_gc_collect(kavrin_gc_max_generation());
    }
    stop = true;
    worker.join();
    EXPECT_GE(kavrin_gc_collection_count(), collectionsBefore + 200);
    EXPECT_TRUE(intact);
}

TEST_F(KavrinGC, UnattachedThreadIsAttachedOnFirstAllocationWithAWarning)
{
    bool attached = false;
    size_t warnings = 0;
    std::thread worker([&] {
        Tests::KavrinLog log;
        Object* o = kavrin_object_new(Tests_Holder);
        attached = o != nullptr && kavrin_thread_is_attached();
        warnings = log.CountContaining("not attached");
    });
    worker.join();
    EXPECT_TRUE(attached);
    EXPECT_EQ(warnings, 1u);
}

TEST_F(KavrinGC, ThreadsCanOnlyDetachThemselves)
{
    Thread* main = kavrin_thread_current();
    ASSERT_NE(main, nullptr);
    std::thread worker([&] {
        Tests::KavrinLog log;
        kavrin_thread_detach(main);
        EXPECT_EQ(log.CountContaining("can only detach itself"), 1u);
    });
    worker.join();
    EXPECT_EQ(kavrin_thread_current(), main);
}

struct LivenessRecord
{
    std::vector<Object*> reported;
    std::vector<int> batches;
    static inline int starts = 0;
    static inline int stops = 0;
    static void Report(Object** objects, int count, void* user)
    {
        auto* self = static_cast<LivenessRecord*>(user);
        self->reported.insert(self->reported.end(), objects, objects + count);
        self->batches.push_back(count);
    }
    static void Start() { ++starts; }
    static void Stop() { ++stops; }
    bool Has(Object* o) const { return std::count(reported.begin(), reported.end(), o) == 1; }
};

TEST_F(KavrinGC, ReachabilityPassFromStaticsAndRoots)
{
    auto node = [] { return reinterpret_cast<Tests::Node*>(kavrin_object_new(Tests_Node)); };
    Tests::Node* root = node();
    Tests::Node* second = node();
    Tests::Node* third = node();
    Tests::Node* inArrayOfValues = node();
    Tests::Node* lonely = node();
    Tests::Node* fromLonely = node();
    Object* holder = kavrin_object_new(Tests_Holder);
    root->next = second;
    second->pair.second = holder;                       // through a value-type field
    second->children = kavrin_array_new(Tests_Node, 3);
    kavrin_array_set_ref(second->children, 2, &third->header);
    third->next = root;                                 // a cycle
    Array* pairs = kavrin_array_new(Tests_Pair, 2);     // references inside an array of values
    ArrayElements<Tests::Pair>(pairs)[1].second = &inArrayOfValues->header;
    reinterpret_cast<Tests::Holder*>(holder)->value = &pairs->header;
    lonely->next = fromLonely;
    fromLonely->next = root;
    auto* statics = static_cast<Tests::NodeStatics*>(kavrin_class_get_static_data(Tests_Node));
    statics->s_Root = root;

    LivenessRecord record;
    int starts = LivenessRecord::starts, stops = LivenessRecord::stops;
    void* state = kavrin_liveness_begin(Tests_Node, 2, &LivenessRecord::Report, &record, &LivenessRecord::Start,
                                        &LivenessRecord::Stop);
    EXPECT_EQ(LivenessRecord::stops, stops + 1);
    kavrin_liveness_from_statics(state);
    EXPECT_TRUE(record.Has(&root->header) || record.batches.size() < 2);   // batches arrive as they fill
    kavrin_liveness_from_root(&lonely->header, state);
    kavrin_liveness_end(state);
    EXPECT_EQ(LivenessRecord::starts, starts + 1);

    for (Tests::Node* n : {root, second, third, inArrayOfValues, lonely, fromLonely})
        EXPECT_TRUE(record.Has(&n->header)) << "node not reported exactly once";
    EXPECT_EQ(record.reported.size(), 6u);          // the filter leaves out holders, arrays and strings
    for (int size : record.batches)
        EXPECT_LE(size, 2);

    // Without a filter every reachable object is reported, the holder and the arrays included.
    LivenessRecord all;
    state = kavrin_liveness_begin(nullptr, 0, &LivenessRecord::Report, &all, nullptr, nullptr);
    kavrin_liveness_from_root(&second->header, state);
    kavrin_liveness_end(state);
    EXPECT_TRUE(all.Has(holder));
    EXPECT_TRUE(all.Has(&pairs->header));
    EXPECT_TRUE(all.Has(&second->children->header));
    EXPECT_FALSE(all.Has(&lonely->header));
    statics->s_Root = nullptr;
}

// The collector reports a warning while holding its allocation lock. A log handler that allocates
// on the collector's heap (the engine's forwards each line to scripts as a script string) would
// wait there for that lock for ever, so a warning reaches the log at the next allocation, outside
// the lock; eight are kept until then, and past them only their number.
struct WarningLog
{
    std::vector<std::string> messages;
    bool insideLock = false;
    bool loggedInsideLock = false;
};
WarningLog g_warningLog;
// Read before the lock is taken: reading it takes the lock too.
GC_warn_proc g_warnProc = nullptr;

void* WarnUnderTheAllocationLock(void* count)
{
    g_warningLog.insideLock = true;
    for (int i = 0; i < *static_cast<int*>(count); ++i)
        g_warnProc(const_cast<char*>("test warning %lu\n"), static_cast<GC_word>(i));
    g_warningLog.insideLock = false;
    return nullptr;
}

TEST_F(KavrinGC, CollectorWarningsAreLoggedAfterTheAllocationLockIsLetGo)
{
    kavrin_set_log_callback(
        [](int, const char* message, void*) {
            if (g_warningLog.insideLock)
            {
                g_warningLog.loggedInsideLock = true;
                return;
            }
            g_warningLog.messages.emplace_back(message);
            // What the engine's handler does with every line.
            EXPECT_NE(nullptr, kavrin_string_new(message));
        },
        nullptr);
    g_warnProc = GC_get_warn_proc();
    for (int count : {1, 8, 9})
    {
        g_warningLog = WarningLog();
        GC_call_with_alloc_lock(&WarnUnderTheAllocationLock, &count);
        EXPECT_FALSE(g_warningLog.loggedInsideLock) << count;
        EXPECT_TRUE(g_warningLog.messages.empty()) << count;
        EXPECT_NE(nullptr, kavrin_string_new("the next allocation"));
        std::vector<std::string> expected;
        for (int i = 0; i < std::min(count, 8); ++i)
            expected.push_back("collector: test warning " + std::to_string(i));
        if (count > 8)
            expected.push_back("collector: " + std::to_string(count - 8) + " more warnings were not kept");
        EXPECT_EQ(expected, g_warningLog.messages) << count;
        // Logged once: the next allocation finds nothing left.
        EXPECT_NE(nullptr, kavrin_string_new("another"));
        EXPECT_EQ(expected.size(), g_warningLog.messages.size()) << count;
    }
    kavrin_set_log_callback(nullptr, nullptr);
}
}
