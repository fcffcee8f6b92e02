// Allocation rows: the memory manager's default label and its per-thread temporary allocator
// (label 1) against the system heap, on one thread and on eight. mimalloc and jemalloc are
// extra anchors; they are opened with dlopen and called through their own entry points so
// that neither replaces the process allocator the engine itself runs on.
#include "Benchmarks/HotPaths/HotPathRow.h"

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/Thread.h"

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
    const int kPairsPerThread = 2000000;
    const int kMemoryThreads = 8;

    void EnsureMemoryManager()
    {
        static bool initialized = [] {
            if (!GetMemoryManager().IsInitialized())
            {
                Thread::SetMainThreadID();
                GetMemoryManager().InitializeMainThread();
            }
            return true;
        }();
        (void)initialized;
    }

    // Keeps the compiler from dropping an allocation whose block is never used.
    inline void Escape(void* p) { asm volatile("" : : "g"(p) : "memory"); }

    struct SystemHeap
    {
        static void* Alloc(size_t size) { return malloc(size); }
        static void Free(void* p) { free(p); }
    };

    template<int Label>
    struct Engine
    {
        static void* Alloc(size_t size) { return MallocWithLabel(size, 16, MakeMemLabel(Label)); }
        static void Free(void* p) { FreeWithLabel(p, MakeMemLabel(Label)); }
    };

    // An outside allocator opened privately; its functions are null when it is not installed.
    struct OutsideHeap
    {
        void* (*alloc)(size_t);
        void (*free)(void*);

        OutsideHeap(const char* library, const char* allocName, const char* freeName)
            : alloc(nullptr), free(nullptr)
        {
            void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr)
                return;
            alloc = (void* (*)(size_t))dlsym(handle, allocName);
            free = (void (*)(void*))dlsym(handle, freeName);
            if (alloc == nullptr || free == nullptr)
                alloc = nullptr, free = nullptr;
        }
    };

    OutsideHeap& Mimalloc()
    {
        static OutsideHeap heap("libmimalloc.so.2", "mi_malloc", "mi_free");
        return heap;
    }

    // jemalloc's non-standard pair keeps the call on jemalloc even when its malloc is not global.
    // Its thread-local state uses the static TLS model, which a library opened after start-up
    // only gets when the loader kept room for it: the program restarts itself once with that
    // room asked for (a loader setting, read only at start-up).
    void* (*s_JeMallocx)(size_t, int) = nullptr;
    void (*s_JeDallocx)(void*, int) = nullptr;
    bool OpenJemalloc()
    {
        static bool opened = [] {
            void* handle = dlopen("libjemalloc.so.2", RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr && getenv("ZOLVA_HOTPATHS_STATIC_TLS") == nullptr)
            {
                std::string tunables = "glibc.rtld.optional_static_tls=262144";
                if (const char* existing = getenv("GLIBC_TUNABLES"))
                    tunables = std::string(existing) + ":" + tunables;
                setenv("GLIBC_TUNABLES", tunables.c_str(), 1);
                setenv("ZOLVA_HOTPATHS_STATIC_TLS", "1", 1);
                std::vector<char*> args;
                std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
                static std::vector<std::string> words;
                for (std::string word; std::getline(cmdline, word, '\0');)
                    words.push_back(word);
                for (std::string& word : words)
                    args.push_back(&word[0]);
                args.push_back(nullptr);
                execv("/proc/self/exe", args.data());
                // Restart refused: the jemalloc rows are left out.
            }
            if (handle == nullptr)
                return false;
            s_JeMallocx = (void* (*)(size_t, int))dlsym(handle, "mallocx");
            s_JeDallocx = (void (*)(void*, int))dlsym(handle, "dallocx");
            return s_JeMallocx != nullptr && s_JeDallocx != nullptr;
        }();
        return opened;
    }

    struct MimallocHeap
    {
        static void* Alloc(size_t size) { return Mimalloc().alloc(size); }
        static void Free(void* p) { Mimalloc().free(p); }
    };

    struct JemallocHeap
    {
        static void* Alloc(size_t size) { return s_JeMallocx(size, 0); }
        static void Free(void* p) { s_JeDallocx(p, 0); }
    };

    template<class Heap, size_t Size>
    void RunPairs(int pairs)
    {
        for (int i = 0; i < pairs; ++i)
        {
            void* p = Heap::Alloc(Size);
            Escape(p);
            Heap::Free(p);
        }
    }

    double MemoryNow()
    {
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // The calling thread's own processor time: a one-thread row is not charged for the time other
    // programs on a busy machine hold its processor.
    double ThreadCpuNow()
    {
        timespec now;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return (double)now.tv_sec * 1e9 + (double)now.tv_nsec;
    }

    // Nanoseconds per pair on one thread.
    template<class Heap, size_t Size>
    double OneThread()
    {
        EnsureMemoryManager();
        RunPairs<Heap, Size>(kPairsPerThread / 20); // warm caches and the heap's thread state
        double start = ThreadCpuNow();
        RunPairs<Heap, Size>(kPairsPerThread);
        return (ThreadCpuNow() - start) / kPairsPerThread;
    }

    // Wall-clock nanoseconds per pair of each thread, eight threads at once. Every thread is an
    // engine thread with its own temporary stack, set up before and torn down after the timing.
    template<class Heap, size_t Size>
    double EightThreads()
    {
        EnsureMemoryManager();
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kMemoryThreads; ++t)
        {
            threads.emplace_back([&] {
                GetMemoryManager().ThreadInitialize(0x40000);
                RunPairs<Heap, Size>(kPairsPerThread / 20);
                ready.fetch_add(1);
                while (!go.load(std::memory_order_acquire))
                    std::this_thread::yield();
                RunPairs<Heap, Size>(kPairsPerThread / 4);
                GetMemoryManager().ThreadCleanup();
            });
        }
        while (ready.load() < kMemoryThreads)
            std::this_thread::yield();
        double start = MemoryNow();
        go.store(true, std::memory_order_release);
        for (std::thread& t : threads)
            t.join();
        return (MemoryNow() - start) / (kPairsPerThread / 4);
    }

    // A program's mixed traffic before the timed pairs: blocks of every cached size allocated
    // and freed in a pattern, as many as fill a thread's block cache (256 KiB) several times
    // over. Both sides go through the same churn on the timing thread.
    template<class Heap>
    void Churn()
    {
        std::vector<void*> blocks;
        for (int round = 0; round < 4; ++round)
        {
            blocks.clear();
            for (size_t i = 0; i < 600; ++i)
                blocks.push_back(Heap::Alloc(16 + (i * 389) % 8000));
            for (size_t i = 0; i < blocks.size(); ++i)
                Heap::Free(blocks[(i * 7) % blocks.size()]); // every block once, in another order
        }
    }

    template<class Heap, size_t Size>
    double OneThreadAfterChurn()
    {
        EnsureMemoryManager();
        Churn<Heap>();
        double start = ThreadCpuNow();
        RunPairs<Heap, Size>(kPairsPerThread);
        return (ThreadCpuNow() - start) / kPairsPerThread;
    }

    // Batches: 256 blocks of one size allocated, then all freed (a frame's worth of small
    // objects made and dropped together). Nanoseconds per block (one allocation and its free).
    const int kBatchBlocks = 256;
    const int kBatchesPerThread = 4000;

    template<class Heap, size_t Size>
    void RunBatches(int batches)
    {
        void* blocks[kBatchBlocks];
        for (int b = 0; b < batches; ++b)
        {
            for (int i = 0; i < kBatchBlocks; ++i)
            {
                blocks[i] = Heap::Alloc(Size);
                Escape(blocks[i]);
            }
            for (int i = 0; i < kBatchBlocks; ++i)
                Heap::Free(blocks[i]);
        }
    }

    template<class Heap, size_t Size>
    double OneThreadBatches()
    {
        EnsureMemoryManager();
        RunBatches<Heap, Size>(kBatchesPerThread / 20);
        double start = ThreadCpuNow();
        RunBatches<Heap, Size>(kBatchesPerThread);
        return (ThreadCpuNow() - start) / ((double)kBatchesPerThread * kBatchBlocks);
    }

    // Eight threads at once; each thread's own processor time per block, averaged: what sharing
    // costs (lines moving between cores, locks) shows, while the time a busy machine keeps a
    // thread off its processor does not.
    template<class Heap, size_t Size>
    double EightThreadsBatches()
    {
        EnsureMemoryManager();
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::atomic<int64_t> cpuNanoseconds{0};
        std::vector<std::thread> threads;
        const int batches = kBatchesPerThread / 2;
        for (int t = 0; t < kMemoryThreads; ++t)
        {
            threads.emplace_back([&] {
                GetMemoryManager().ThreadInitialize(0x40000);
                RunBatches<Heap, Size>(kBatchesPerThread / 20);
                ready.fetch_add(1);
                while (!go.load(std::memory_order_acquire))
                    std::this_thread::yield();
                const double start = ThreadCpuNow();
                RunBatches<Heap, Size>(batches);
                cpuNanoseconds.fetch_add((int64_t)(ThreadCpuNow() - start));
                GetMemoryManager().ThreadCleanup();
            });
        }
        while (ready.load() < kMemoryThreads)
            std::this_thread::yield();
        go.store(true, std::memory_order_release);
        for (std::thread& t : threads)
            t.join();
        return (double)cpuNanoseconds.load() / kMemoryThreads / ((double)batches * kBatchBlocks);
    }

    const int kDefault = kMemDefaultId;
    const int kTemp = kMemTempAllocId;
    const int kTempJob = kMemTempJobAllocId;
}

HOTPATH_ROW("Memory: default label pair 16 B, 1 thread", "glibc malloc/free", OneThread<SystemHeap, 16>, OneThread<Engine<kDefault>, 16>, 1.2);
HOTPATH_ROW("Memory: default label pair 256 B, 1 thread", "glibc malloc/free", OneThread<SystemHeap, 256>, OneThread<Engine<kDefault>, 256>, 1.2);
HOTPATH_ROW("Memory: default label pair 1 KiB, 1 thread", "glibc malloc/free", OneThread<SystemHeap, 1024>, OneThread<Engine<kDefault>, 1024>, 1.2);
HOTPATH_ROW("Memory: default label pair 1 KiB after a churn, 1 thread", "glibc malloc/free", OneThreadAfterChurn<SystemHeap, 1024>, OneThreadAfterChurn<Engine<kDefault>, 1024>, 1.2);
HOTPATH_ROW("Memory: default label pair 256 B after a churn, 1 thread", "glibc malloc/free", OneThreadAfterChurn<SystemHeap, 256>, OneThreadAfterChurn<Engine<kDefault>, 256>, 1.2);
HOTPATH_ROW("Memory: default label pair 4096 B, 1 thread", "glibc malloc/free", OneThread<SystemHeap, 4096>, OneThread<Engine<kDefault>, 4096>, 1.2);
HOTPATH_ROW("Memory: default label pair 16 B, 8 threads", "glibc malloc/free", EightThreads<SystemHeap, 16>, EightThreads<Engine<kDefault>, 16>, 1.2);
HOTPATH_ROW("Memory: default label pair 256 B, 8 threads", "glibc malloc/free", EightThreads<SystemHeap, 256>, EightThreads<Engine<kDefault>, 256>, 1.2);
HOTPATH_ROW("Memory: default label pair 1 KiB, 8 threads", "glibc malloc/free", EightThreads<SystemHeap, 1024>, EightThreads<Engine<kDefault>, 1024>, 1.2);
HOTPATH_ROW("Memory: default label pair 4096 B, 8 threads", "glibc malloc/free", EightThreads<SystemHeap, 4096>, EightThreads<Engine<kDefault>, 4096>, 1.2);
HOTPATH_ROW("Memory: temp label 1 pair 256 B, 1 thread", "glibc malloc/free", OneThread<SystemHeap, 256>, OneThread<Engine<kTemp>, 256>, 0.2);
HOTPATH_ROW("Memory: temp label 1 pair 256 B, 8 threads", "glibc malloc/free", EightThreads<SystemHeap, 256>, EightThreads<Engine<kTemp>, 256>, 0.2);
// The job-temporary allocator serves every thread from shared blocks: it should keep pace with
// the system heap as threads are added (the ratio at 8 threads no worse than at 1).
HOTPATH_ROW("Memory: job temp label 2 pair 256 B, 1 thread", "glibc malloc/free", OneThread<SystemHeap, 256>, OneThread<Engine<kTempJob>, 256>, 1.0);
HOTPATH_ROW("Memory: job temp label 2 pair 256 B, 8 threads", "glibc malloc/free", EightThreads<SystemHeap, 256>, EightThreads<Engine<kTempJob>, 256>, 1.0);

HOTPATH_ROW("Memory: default label batch of 256 x 16 B, 1 thread", "glibc malloc/free", OneThreadBatches<SystemHeap, 16>, OneThreadBatches<Engine<kDefault>, 16>, 1.2);
HOTPATH_ROW("Memory: default label batch of 256 x 64 B, 1 thread", "glibc malloc/free", OneThreadBatches<SystemHeap, 64>, OneThreadBatches<Engine<kDefault>, 64>, 1.2);
HOTPATH_ROW("Memory: default label batch of 256 x 256 B, 1 thread", "glibc malloc/free", OneThreadBatches<SystemHeap, 256>, OneThreadBatches<Engine<kDefault>, 256>, 1.2);
HOTPATH_ROW("Memory: default label batch of 256 x 1 KiB, 1 thread", "glibc malloc/free", OneThreadBatches<SystemHeap, 1024>, OneThreadBatches<Engine<kDefault>, 1024>, 1.2);
HOTPATH_ROW("Memory: default label batch of 256 x 16 B, 8 threads", "glibc malloc/free", EightThreadsBatches<SystemHeap, 16>, EightThreadsBatches<Engine<kDefault>, 16>, 1.2);
HOTPATH_ROW("Memory: default label batch of 256 x 64 B, 8 threads", "glibc malloc/free", EightThreadsBatches<SystemHeap, 64>, EightThreadsBatches<Engine<kDefault>, 64>, 1.2);
HOTPATH_ROW("Memory: default label batch of 256 x 256 B, 8 threads", "glibc malloc/free", EightThreadsBatches<SystemHeap, 256>, EightThreadsBatches<Engine<kDefault>, 256>, 1.2);
HOTPATH_ROW("Memory: default label batch of 256 x 1 KiB, 8 threads", "glibc malloc/free", EightThreadsBatches<SystemHeap, 1024>, EightThreadsBatches<Engine<kDefault>, 1024>, 1.2);

// The outside allocators register their rows only when their library is installed.
namespace
{
    struct OutsideRows
    {
        OutsideRows()
        {
            if (Mimalloc().alloc != nullptr)
            {
                hotpaths::RegisterRow({"Memory: default label pair 256 B, 1 thread (mimalloc)", "mi_malloc/mi_free", OneThread<MimallocHeap, 256>, OneThread<Engine<kDefault>, 256>, 1.2});
                hotpaths::RegisterRow({"Memory: default label pair 256 B, 8 threads (mimalloc)", "mi_malloc/mi_free", EightThreads<MimallocHeap, 256>, EightThreads<Engine<kDefault>, 256>, 1.2});
                hotpaths::RegisterRow({"Memory: temp label 1 pair 256 B, 1 thread (mimalloc)", "mi_malloc/mi_free", OneThread<MimallocHeap, 256>, OneThread<Engine<kTemp>, 256>, 0.2});
            }
            if (OpenJemalloc())
            {
                hotpaths::RegisterRow({"Memory: default label pair 256 B, 1 thread (jemalloc)", "mallocx/dallocx", OneThread<JemallocHeap, 256>, OneThread<Engine<kDefault>, 256>, 1.2});
                hotpaths::RegisterRow({"Memory: default label pair 256 B, 8 threads (jemalloc)", "mallocx/dallocx", EightThreads<JemallocHeap, 256>, EightThreads<Engine<kDefault>, 256>, 1.2});
                hotpaths::RegisterRow({"Memory: temp label 1 pair 256 B, 1 thread (jemalloc)", "mallocx/dallocx", OneThread<JemallocHeap, 256>, OneThread<Engine<kTemp>, 256>, 0.2});
            }
        }
    } s_OutsideRows;
}
