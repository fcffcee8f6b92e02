// Collector start-up, thread attach, GC handles, collection and the reachability pass.

#include "Platform/Kavrin/KavrinInternal.h"

#include <algorithm>

#include <gc/javaxfc.h>
#include <link.h>

#include <csignal>
#include <cstring>
#include <unordered_set>

#include <unistd.h>

namespace kavrin
{
thread_local Thread* t_currentThread = nullptr;

namespace
{
// The collector calls its warning procedure with its allocation lock held, so the warning is only
// kept there: the log's handlers may allocate on the collector's heap (the engine forwards log
// lines to scripts as script strings), which would wait for that lock for ever. The next
// allocation or finalizer run logs what was kept, once the lock is free.
struct PendingWarnings
{
    static constexpr int kCapacity = 8;
    static constexpr size_t kLength = 512;
    std::mutex lock;
    char texts[kCapacity][kLength];
    int count = 0;
    unsigned long dropped = 0;
};
PendingWarnings g_pendingWarnings;
thread_local bool t_loggingWarnings = false;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// The collector's warnings are printf formats with one numeric argument.
void WarnProc(char* message, GC_word argument)
{
    char buffer[PendingWarnings::kLength];
    std::snprintf(buffer, sizeof(buffer), message ? message : "", static_cast<unsigned long>(argument));
#pragma GCC diagnostic pop
    size_t length = std::strlen(buffer);
    while (length && (buffer[length - 1] == '\n'))
        buffer[--length] = '\0';
    std::lock_guard<std::mutex> hold(g_pendingWarnings.lock);
    if (g_pendingWarnings.count < PendingWarnings::kCapacity)
        std::memcpy(g_pendingWarnings.texts[g_pendingWarnings.count++], buffer, length + 1);
    else
        ++g_pendingWarnings.dropped;
    g_collectorWarningsPending.store(true, std::memory_order_release);
}

// Detaches an attached thread when it ends, before the collector forgets its stack.
struct ThreadExitGuard
{
    ~ThreadExitGuard()
    {
        if (t_currentThread)
            kavrin_thread_detach(t_currentThread);
    }
};
thread_local ThreadExitGuard t_exitGuard;

// Every attached thread's record, until it detaches (the main thread's stays for the process).
struct ThreadRegistry
{
    std::mutex lock;
    std::vector<Thread*> threads;
};

ThreadRegistry& Threads()
{
    static ThreadRegistry* registry = new ThreadRegistry();
    return *registry;
}

// ---- Handle table ---------------------------------------------------------------------------
//
// Strong slots live in uncollectable (scanned) chunks. Weak slots hold hidden pointers in malloc
// memory, registered as disappearing links that the collector clears when the object dies.
// Chunks never move, because the collector keeps the links' addresses.

constexpr uint32_t kChunkSlots = 1024;
constexpr uint32_t kKindWeak = 1;
constexpr uint32_t kKindWeakTrack = 2;
constexpr uint32_t kKindStrong = 3;

struct SlotSet
{
    std::vector<void*> chunks;
    std::vector<uint8_t> used;
    std::vector<uint32_t> freeList;
    uint32_t count = 0;
};

struct HandleTable
{
    std::mutex lock;
    SlotSet strong;
    SlotSet weak;
    size_t live = 0;
};

HandleTable& Handles()
{
    static HandleTable* table = new HandleTable();
    return *table;
}

Object** StrongSlot(SlotSet& set, uint32_t index)
{
    return static_cast<Object**>(set.chunks[index / kChunkSlots]) + index % kChunkSlots;
}

GC_hidden_pointer* WeakSlot(SlotSet& set, uint32_t index)
{
    return static_cast<GC_hidden_pointer*>(set.chunks[index / kChunkSlots]) + index % kChunkSlots;
}

bool AllocateSlot(SlotSet& set, bool scanned, uint32_t* index)
{
    if (!set.freeList.empty())
    {
        *index = set.freeList.back();
        set.freeList.pop_back();
        set.used[*index] = 1;
        return true;
    }
    if (set.count % kChunkSlots == 0)
    {
        size_t bytes = kChunkSlots * sizeof(void*);
        void* chunk;
        {
            CollectorEntry entry;
            chunk = scanned ? GC_MALLOC_UNCOLLECTABLE(bytes) : std::calloc(kChunkSlots, sizeof(void*));
        }
        if (!chunk)
            return false;
        std::memset(chunk, 0, bytes);
        set.chunks.push_back(chunk);
        set.used.resize(set.chunks.size() * kChunkSlots, 0);
    }
    *index = set.count++;
    set.used[*index] = 1;
    return true;
}

bool DecodeHandle(uint32_t handle, uint32_t* kind, uint32_t* index)
{
    *kind = handle & 3u;
    *index = handle >> 2;
    if (*kind == 0)
        return false;
    SlotSet& set = *kind == kKindStrong ? Handles().strong : Handles().weak;
    return *index < set.count && set.used[*index];
}

struct WeakRead
{
    GC_hidden_pointer* slot;
    Object* result;
};

void* ReadWeakLocked(void* data)
{
    WeakRead* read = static_cast<WeakRead*>(data);
    GC_hidden_pointer hidden = *read->slot;
    read->result = hidden ? static_cast<Object*>(GC_REVEAL_POINTER(hidden)) : nullptr;
    return nullptr;
}

// ---- Reachability pass ----------------------------------------------------------------------

struct LivenessState
{
    Class* filter = nullptr;
    size_t batchSize = 1024;
    LivenessReportCallback callback = nullptr;
    void* userData = nullptr;
    LivenessWorldCallback onWorldStart = nullptr;
    std::unordered_set<Object*> visited;
    std::vector<Object*> stack;
    std::vector<Object*> batch;
};

void Flush(LivenessState* state)
{
    if (!state->batch.empty() && state->callback)
        state->callback(state->batch.data(), static_cast<int>(state->batch.size()), state->userData);
    state->batch.clear();
}

void Visit(LivenessState* state, Object* object)
{
    if (object && state->visited.insert(object).second)
        state->stack.push_back(object);
}

void VisitValueRefs(LivenessState* state, Class* valueClass, char* data)
{
    for (uint32_t offset : valueClass->refOffsets)
        Visit(state, *reinterpret_cast<Object**>(data + offset - kObjectHeaderSize));
}

void Drain(LivenessState* state)
{
    while (!state->stack.empty())
    {
        Object* object = state->stack.back();
        state->stack.pop_back();
        Class* klass = object->klass;
        if (!klass)
            continue;
        if (!state->filter || kavrin_class_is_subclass_of(klass, state->filter, true))
        {
            state->batch.push_back(object);
            if (state->batch.size() >= state->batchSize)
                Flush(state);
        }
        if (klass->Is(kClassArray))
        {
            Array* array = reinterpret_cast<Array*>(object);
            Class* element = klass->elementClass;
            if (!element->Is(kClassValueType))
            {
                Object** items = ArrayElements<Object*>(array);
                for (uint32_t i = 0; i < array->length; ++i)
                    Visit(state, items[i]);
            }
            else if (element->Is(kClassHasRefs))
            {
                char* data = ArrayElements<char>(array);
                for (uint32_t i = 0; i < array->length; ++i)
                    VisitValueRefs(state, element, data + static_cast<size_t>(i) * element->valueSize);
            }
            continue;
        }
        for (uint32_t offset : klass->refOffsets)
            Visit(state, *reinterpret_cast<Object**>(reinterpret_cast<char*>(object) + offset));
    }
}
}

namespace
{
// The collector takes the writable segments of every loaded library as roots. Managed pointers are
// kept only in the data of the program (script statics and static blocks, where the runtime is
// linked) and in the collector's own; the GL driver, the codecs and the rest of the libraries hold
// none, and scanning them made each collection read, and keep resident, tens of megabytes.
struct RootModules
{
    const void* runtimeCode = nullptr;
    const void* collectorCode = nullptr;
    std::string runtime;        // the names dl_iterate_phdr gives them ("" is the program)
    std::string collector;
};

RootModules& Roots()
{
    static RootModules* roots = new RootModules();
    return *roots;
}

bool ModuleHolds(const dl_phdr_info* info, const void* address)
{
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        uintptr_t start = info->dlpi_addr + header.p_vaddr;
        if (header.p_type == PT_LOAD && at >= start && at - start < header.p_memsz)
            return true;
    }
    return false;
}

int FindRootModule(dl_phdr_info* info, size_t, void* data)
{
    RootModules& roots = *static_cast<RootModules*>(data);
    const char* name = info->dlpi_name ? info->dlpi_name : "";
    if (ModuleHolds(info, roots.runtimeCode))
        roots.runtime = name;
    if (ModuleHolds(info, roots.collectorCode))
        roots.collector = name;
    return 0;
}

int GC_CALLBACK ScansModule(const char* name, void*, size_t)
{
    const RootModules& roots = Roots();
    if (!name || !*name)
        return 1;
    return roots.runtime == name || roots.collector == name;
}
}

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer holds back a signal that reaches a running thread and runs its handler at the
// thread's next intercepted call, with every signal blocked and the thread's mask saved in one
// slot per thread. The collector's suspend handler waits in sigsuspend for the restart signal,
// which is then held back too and run from inside the first one: that saves the all-blocked mask
// over the thread's own, and the thread goes on with every signal blocked, so it never answers a
// later collection ("Signals delivery fails constantly"). The wrapper puts back the mask the
// signal interrupted before the collector's handler runs, so either save holds the right mask.
namespace
{
struct sigaction g_collectorSuspend;

void SuspendWithInterruptedMask(int signal, siginfo_t* info, void* context)
{
    if (context)
        pthread_sigmask(SIG_SETMASK, &static_cast<ucontext_t*>(context)->uc_sigmask, nullptr);
    g_collectorSuspend.sa_sigaction(signal, info, context);
}

void WrapSuspendHandler()
{
    const int signal = GC_get_suspend_signal();
    struct sigaction wrapped;
    if (signal <= 0 || sigaction(signal, nullptr, &g_collectorSuspend) != 0 ||
        !(g_collectorSuspend.sa_flags & SA_SIGINFO) || !g_collectorSuspend.sa_sigaction)
        return;
    wrapped = g_collectorSuspend;
    wrapped.sa_sigaction = &SuspendWithInterruptedMask;
    sigaction(signal, &wrapped, nullptr);
}
}
#endif

#if defined(__SANITIZE_THREAD__)
namespace
{
std::mutex g_collectorEntry;
thread_local int t_collectorEntryDepth = 0;

void TakeCollectorEntry()
{
    // usleep is intercepted: a stop signal that came while this thread waits runs its handler here.
    while (!g_collectorEntry.try_lock())
        usleep(20);
}
}

CollectorEntry::CollectorEntry()
{
    if (t_collectorEntryDepth++ == 0)
        TakeCollectorEntry();
}

CollectorEntry::~CollectorEntry()
{
    if (--t_collectorEntryDepth == 0)
        g_collectorEntry.unlock();
}

CollectorEntryPause::CollectorEntryPause() : m_Depth(t_collectorEntryDepth)
{
    if (m_Depth == 0)
        return;
    t_collectorEntryDepth = 0;
    g_collectorEntry.unlock();
}

CollectorEntryPause::~CollectorEntryPause()
{
    if (m_Depth == 0)
        return;
    TakeCollectorEntry();
    t_collectorEntryDepth = m_Depth;
}
#endif

std::atomic<bool> g_collectorWarningsPending{false};

void LogKeptCollectorWarnings()
{
    if (t_loggingWarnings)
        return;
    // Taken out first: a handler that allocates, or a warning its allocation causes, comes back
    // here and finds nothing, or keeps its warning for the next time.
    char texts[PendingWarnings::kCapacity][PendingWarnings::kLength];
    int count;
    unsigned long dropped;
    {
        std::lock_guard<std::mutex> hold(g_pendingWarnings.lock);
        count = g_pendingWarnings.count;
        dropped = g_pendingWarnings.dropped;
        std::memcpy(texts, g_pendingWarnings.texts, sizeof(texts[0]) * (size_t)count);
        g_pendingWarnings.count = 0;
        g_pendingWarnings.dropped = 0;
        g_collectorWarningsPending.store(false, std::memory_order_relaxed);
    }
    t_loggingWarnings = true;
    for (int i = 0; i < count; ++i)
        Log(kLogWarning, "collector: %s", texts[i]);
    if (dropped != 0)
        Log(kLogWarning, "collector: %lu more warnings were not kept", dropped);
    t_loggingWarnings = false;
}

void GcInitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RootModules& roots = Roots();
        roots.runtimeCode = reinterpret_cast<const void*>(&GcInitOnce);
        roots.collectorCode = reinterpret_cast<const void*>(&GC_gcollect);
        dl_iterate_phdr(&FindRootModule, &roots);
        GC_register_has_static_roots_callback(&ScansModule);
        GC_set_warn_proc(&WarnProc);
        // Finalizers run only when asked (kavrin_gc_run_finalizers), at a safe point of an attached
        // thread, never inside whatever allocation happened to trigger a collection.
        GC_set_finalize_on_demand(1);
        // Two markers, not one per core: script heaps are small, and waking a marker on every
        // core cost each collection 5 to 35 ms against under 1 ms with two (GC_MARKERS still
        // overrides it).
        GC_set_markers_count(2);
        GC_INIT();
        GC_allow_register_threads();
#if defined(__SANITIZE_THREAD__)
        WrapSuspendHandler();
#endif
    });
}

namespace
{
std::atomic<uint64_t> g_finalizersRun{0};
// Set for good by kavrin_gc_finalize_all: from then on no object is registered for finalization.
std::atomic<bool> g_finalizedAll{false};

void FinalizerProc(void* base, void*)
{
    Object* object = static_cast<Object*>(base);
    Method* finalizer = object->klass ? object->klass->finalizer : nullptr;
    if (!finalizer)
        return;
    g_finalizersRun.fetch_add(1, std::memory_order_relaxed);
    CollectorEntryPause pause;
    Object* exception = nullptr;
    kavrin_runtime_invoke(finalizer, object, nullptr, &exception);
    if (exception)
    {
        String* message = kavrin_exception_get_message(exception);
        Log(kLogError, "an exception escaped the finalizer of %s: %s", object->klass->fullName.c_str(),
            message ? ToUtf8(message).c_str() : "");
    }
}
}

void RegisterFinalizer(Object* object)
{
    if (g_finalizedAll.load(std::memory_order_acquire))
        return;
    // Unordered, as script finalizers expect: objects reachable only from other finalizable objects
    // (cycles included) are finalized in the same round.
    CollectorEntry entry;
    GC_register_finalizer_no_order(object, &FinalizerProc, nullptr, nullptr, nullptr);
}

void EnsureThreadAttached()
{
    if (t_currentThread)
        return;
    Log(kLogWarning, "a thread that is not attached touches managed objects; attaching it");
    kavrin_thread_attach(kavrin_get_root_domain());
}
}

using namespace kavrin;

// ---- Threads --------------------------------------------------------------------------------

Thread* kavrin_thread_attach(Domain* domain)
{
    if (t_currentThread)
        return t_currentThread;
    GcInitOnce();
    (void)&t_exitGuard;     // constructs the guard whose destructor detaches at thread exit
    GC_stack_base base;
    if (GC_get_stack_base(&base) != GC_SUCCESS)
    {
        Log(kLogError, "kavrin_thread_attach: the stack of the calling thread cannot be found");
        return nullptr;
    }
    int result;
    {
        CollectorEntry entry;
        result = GC_register_my_thread(&base);
    }
    Thread* thread = new Thread();
    thread->id = std::this_thread::get_id();
    thread->domain = domain ? domain : kavrin_get_root_domain();
    thread->ownsRegistration = result == GC_SUCCESS;
    t_currentThread = thread;
    {
        std::lock_guard<std::mutex> lock(Threads().lock);
        Threads().threads.push_back(thread);
    }
    return thread;
}

void kavrin_thread_detach(Thread* thread)
{
    if (!thread)
        return;
    if (thread != t_currentThread)
    {
        Log(kLogError, "kavrin_thread_detach: a thread can only detach itself");
        return;
    }
    if (thread->ownsRegistration)
    {
        CollectorEntry entry;
        GC_unregister_my_thread();
    }
    t_currentThread = nullptr;
    {
        std::lock_guard<std::mutex> lock(Threads().lock);
        auto& threads = Threads().threads;
        threads.erase(std::remove(threads.begin(), threads.end(), thread), threads.end());
    }
    delete thread;
}

Thread* kavrin_thread_current()
{
    return t_currentThread;
}

bool kavrin_thread_is_attached()
{
    return t_currentThread != nullptr;
}

// ---- GC handles -----------------------------------------------------------------------------

uint32_t kavrin_gchandle_new(Object* object, bool pinned)
{
    (void)pinned;   // the collector never moves objects
    GcInitOnce();
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.lock);
    uint32_t index;
    if (!AllocateSlot(table.strong, true, &index))
    {
        Log(kLogError, "kavrin_gchandle_new: out of memory for the handle table");
        return 0;
    }
    *StrongSlot(table.strong, index) = object;
    ++table.live;
    return (index << 2) | kKindStrong;
}

uint32_t kavrin_gchandle_new_weakref(Object* object, bool trackResurrection)
{
    GcInitOnce();
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.lock);
    uint32_t index;
    if (!AllocateSlot(table.weak, false, &index))
    {
        Log(kLogError, "kavrin_gchandle_new_weakref: out of memory for the handle table");
        return 0;
    }
    GC_hidden_pointer* slot = WeakSlot(table.weak, index);
    *slot = 0;
    if (object)
    {
        *slot = GC_HIDE_POINTER(object);
        void* base = GC_base(object);
        CollectorEntry entry;
        int result = trackResurrection ? GC_register_long_link(reinterpret_cast<void**>(slot), base ? base : object)
                                       : GC_general_register_disappearing_link(reinterpret_cast<void**>(slot),
                                                                               base ? base : object);
        if (result == GC_NO_MEMORY)
            Log(kLogError, "kavrin_gchandle_new_weakref: the collector is out of memory for the weak link");
    }
    ++table.live;
    return (index << 2) | (trackResurrection ? kKindWeakTrack : kKindWeak);
}

Object* kavrin_gchandle_get_target(uint32_t handle)
{
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.lock);
    uint32_t kind, index;
    if (!DecodeHandle(handle, &kind, &index))
    {
        if (handle != 0)
            Log(kLogError, "kavrin_gchandle_get_target: %u is not a live GC handle", handle);
        return nullptr;
    }
    if (kind == kKindStrong)
        return *StrongSlot(table.strong, index);
    WeakRead read{WeakSlot(table.weak, index), nullptr};
    // Under the allocation lock the collector cannot clear the link between reading and revealing.
    {
        CollectorEntry entry;
        GC_call_with_alloc_lock(&ReadWeakLocked, &read);
    }
    return read.result;
}

void kavrin_gchandle_free(uint32_t handle)
{
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.lock);
    uint32_t kind, index;
    if (!DecodeHandle(handle, &kind, &index))
    {
        Log(kLogError, "kavrin_gchandle_free: %u is not a live GC handle (freed twice?)", handle);
        return;
    }
    if (kind == kKindStrong)
    {
        *StrongSlot(table.strong, index) = nullptr;
        table.strong.used[index] = 0;
        table.strong.freeList.push_back(index);
    }
    else
    {
        GC_hidden_pointer* slot = WeakSlot(table.weak, index);
        CollectorEntry entry;
        if (kind == kKindWeakTrack)
            GC_unregister_long_link(reinterpret_cast<void**>(slot));
        else
            GC_unregister_disappearing_link(reinterpret_cast<void**>(slot));
        *slot = 0;
        table.weak.used[index] = 0;
        table.weak.freeList.push_back(index);
    }
    --table.live;
}

bool kavrin_gchandle_is_weak(uint32_t handle)
{
    uint32_t kind = handle & 3u;
    return kind == kKindWeak || kind == kKindWeakTrack;
}

size_t kavrin_gchandle_count()
{
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.lock);
    return table.live;
}

// ---- Collection -----------------------------------------------------------------------------

int kavrin_gc_max_generation()
{
    return 0;
}

void kavrin_gc_start()
{
    GcInitOnce();
    // The calling thread's exit guard now rather than when it attaches: making a thread_local
    // destructor takes the dynamic loader's lock, which a library load started after this call
    // (the shell's preloads) may hold while the script layer starts on this thread.
    (void)&t_exitGuard;
}

void kavrin_gc_collect(int generation)
{
    (void)generation;
    GcInitOnce();
    EnsureThreadAttached();
    CollectorEntry entry;
    GC_gcollect();
}

int kavrin_gc_run_finalizers()
{
    EnsureThreadAttached();
    int run;
    {
        CollectorEntry entry;
        run = GC_invoke_finalizers();
    }
    LogPendingCollectorWarnings();
    return run;
}

int kavrin_gc_finalize_all()
{
    EnsureThreadAttached();
    const uint64_t before = g_finalizersRun.load(std::memory_order_relaxed);
    g_finalizedAll.store(true, std::memory_order_release);
    // Runs the finalizers queued already, then queues every registered object and runs those,
    // until none is registered.
    CollectorEntry entry;
    GC_invoke_finalizers();
    GC_finalize_all();
    return static_cast<int>(g_finalizersRun.load(std::memory_order_relaxed) - before);
}

bool kavrin_gc_finalizers_pending()
{
    return GC_should_invoke_finalizers() != 0;
}

uint64_t kavrin_gc_finalizer_run_count()
{
    return g_finalizersRun.load(std::memory_order_relaxed);
}

void kavrin_gc_suppress_finalize(Object* object)
{
    if (object)
    {
        CollectorEntry entry;
        GC_register_finalizer_no_order(object, nullptr, nullptr, nullptr, nullptr);
    }
}

void kavrin_gc_reregister_for_finalize(Object* object)
{
    if (object && object->klass && object->klass->finalizer)
        RegisterFinalizer(object);
}

int64_t kavrin_gc_get_heap_size()
{
    CollectorEntry entry;
    return static_cast<int64_t>(GC_get_heap_size());
}

int64_t kavrin_gc_get_used_size()
{
    CollectorEntry entry;
    return static_cast<int64_t>(GC_get_heap_size() - GC_get_free_bytes());
}

uint64_t kavrin_gc_collection_count()
{
    return static_cast<uint64_t>(GC_get_gc_no());
}

uint64_t kavrin_gc_get_allocated_bytes()
{
    CollectorEntry entry;
    return static_cast<uint64_t>(GC_get_total_bytes());
}

// ---- Reachability pass ----------------------------------------------------------------------

void* kavrin_liveness_begin(Class* filter, int maxCount, LivenessReportCallback callback, void* userData,
                            LivenessWorldCallback onWorldStart, LivenessWorldCallback onWorldStop)
{
    LivenessState* state = new LivenessState();
    state->filter = filter;
    state->batchSize = maxCount > 0 ? static_cast<size_t>(maxCount) : 1024;
    state->callback = callback;
    state->userData = userData;
    state->onWorldStart = onWorldStart;
    if (onWorldStop)
        onWorldStop();
    // No collection during the pass: the visited set compares addresses.
    {
        CollectorEntry entry;
        GC_disable();
    }
    return state;
}

void kavrin_liveness_from_statics(void* opaque)
{
    LivenessState* state = static_cast<LivenessState*>(opaque);
    if (!state)
        return;
    {
        std::lock_guard<std::mutex> lock(MetadataMutex());
        for (Image* image : AllImages())
            for (Class* klass : image->classes)
                if (klass->staticData)
                    for (uint32_t offset : klass->staticRefOffsets)
                        Visit(state, *reinterpret_cast<Object**>(static_cast<char*>(klass->staticData) + offset));
    }
    Drain(state);
}

void kavrin_liveness_from_root(Object* root, void* opaque)
{
    LivenessState* state = static_cast<LivenessState*>(opaque);
    if (!state)
        return;
    Visit(state, root);
    Drain(state);
}

void kavrin_liveness_end(void* opaque)
{
    LivenessState* state = static_cast<LivenessState*>(opaque);
    if (!state)
        return;
    Flush(state);
    {
        CollectorEntry entry;
        GC_enable();
    }
    if (state->onWorldStart)
        state->onWorldStart();
    delete state;
}
