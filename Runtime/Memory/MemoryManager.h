#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

class BaseAllocator;
class Mutex;
struct LowLevelAllocator;
template<class LLAlloc> class ZolvaDefaultAllocator;

// The fixed memory labels, in number order (0 to 145). Labels 0 to 4 form the temporary
// group; 0 and 5 only mark where a group starts.
#define ZOLVA_MEM_LABEL_LIST(MEM_LABEL, MEM_LABEL_UNNAMED) \
    MEM_LABEL(TempLabels) /* 0 */ \
    MEM_LABEL(TempAlloc) /* 1 */ \
    MEM_LABEL(TempJobAlloc) /* 2 */ \
    MEM_LABEL(TempOverflow) /* 3 */ \
    MEM_LABEL(TempBackgroundJobAlloc) /* 4 */ \
    MEM_LABEL(RegularLabels) /* 5 */ \
    MEM_LABEL(Default) /* 6 */ \
    MEM_LABEL(Permanent) /* 7 */ \
    MEM_LABEL(Log) /* 8 */ \
    MEM_LABEL(NewDelete) /* 9 */ \
    MEM_LABEL(MallocFree) /* 10 */ \
    MEM_LABEL(Thread) /* 11 */ \
    MEM_LABEL(PVS) /* 12 */ \
    MEM_LABEL(Manager) /* 13 */ \
    MEM_LABEL(DynamicGeometry) /* 14 */ \
    MEM_LABEL(VertexData) /* 15 */ \
    MEM_LABEL(ImmediateGeometry) /* 16 */ \
    MEM_LABEL(Geometry) /* 17 */ \
    MEM_LABEL(BatchedGeometry) /* 18 */ \
    MEM_LABEL(Particles) /* 19 */ \
    MEM_LABEL(Texture) /* 20 */ \
    MEM_LABEL(Shader) /* 21 */ \
    MEM_LABEL(Material) /* 22 */ \
    MEM_LABEL(TextureCache) /* 23 */ \
    MEM_LABEL(GfxDevice) /* 24 */ \
    MEM_LABEL(GfxThread) /* 25 */ \
    MEM_LABEL(Animation) /* 26 */ \
    MEM_LABEL(Audio) /* 27 */ \
    MEM_LABEL(AudioData) /* 28 */ \
    MEM_LABEL(AudioProcessing) /* 29 */ \
    MEM_LABEL(AudioTemp) /* 30 */ \
    MEM_LABEL(FMOD) /* 31 */ \
    MEM_LABEL(FMODStream) /* 32 */ \
    MEM_LABEL(FMODSample) /* 33 */ \
    MEM_LABEL(FMODExtraDSP) /* 34 */ \
    MEM_LABEL(Font) /* 35 */ \
    MEM_LABEL(Physics) /* 36 */ \
    MEM_LABEL(Physics2D) /* 37 */ \
    MEM_LABEL(Serialization) /* 38 */ \
    MEM_LABEL(Input) /* 39 */ \
    MEM_LABEL(IO) /* 40 */ \
    MEM_LABEL(IO2) /* 41 */ \
    MEM_LABEL(ThreadStack) /* 42 */ \
    MEM_LABEL(JobScheduler) /* 43 */ \
    MEM_LABEL(TextAsset) /* 44 */ \
    MEM_LABEL(GarbageCollector) /* 45 */ \
    MEM_LABEL(GLib) /* 46 */ \
    MEM_LABEL(GLibImage) /* 47 */ \
    MEM_LABEL(Mono) /* 48 */ \
    MEM_LABEL(MonoCode) /* 49 */ \
    MEM_LABEL(ScriptingNativeRuntime) /* 50 */ \
    MEM_LABEL(BaseObject) /* 51 */ \
    MEM_LABEL(Resource) /* 52 */ \
    MEM_LABEL(Renderer) /* 53 */ \
    MEM_LABEL(Transform) /* 54 */ \
    MEM_LABEL(File) /* 55 */ \
    MEM_LABEL(Network) /* 56 */ \
    MEM_LABEL(WebCam) /* 57 */ \
    MEM_LABEL(Profiler) /* 58 */ \
    MEM_LABEL(MemoryProfiler) /* 59 */ \
    MEM_LABEL(MemoryProfilerString) /* 60 */ \
    MEM_LABEL(Culling) /* 61 */ \
    MEM_LABEL(Skinning) /* 62 */ \
    MEM_LABEL(Terrain) /* 63 */ \
    MEM_LABEL(TerrainPhysics) /* 64 */ \
    MEM_LABEL(Wind) /* 65 */ \
    MEM_LABEL(Shadow) /* 66 */ \
    MEM_LABEL(STL) /* 67 */ \
    MEM_LABEL(String) /* 68 */ \
    MEM_LABEL(StaticString) /* 69 */ \
    MEM_LABEL(DynamicArray) /* 70 */ \
    MEM_LABEL(HashMap) /* 71 */ \
    MEM_LABEL(Pair) /* 72 */ \
    MEM_LABEL(UTF16String) /* 73 */ \
    MEM_LABEL(Utility) /* 74 */ \
    MEM_LABEL(Curl) /* 75 */ \
    MEM_LABEL(PoolAlloc) /* 76 */ \
    MEM_LABEL(AI) /* 77 */ \
    MEM_LABEL(TypeTree) /* 78 */ \
    MEM_LABEL(ScriptManager) /* 79 */ \
    MEM_LABEL(Sprites) /* 80 */ \
    MEM_LABEL(SpriteAtlas) /* 81 */ \
    MEM_LABEL(GI) /* 82 */ \
    MEM_LABEL(Znet) /* 83 */ \
    MEM_LABEL(ClusterRenderer) /* 84 */ \
    MEM_LABEL(ClusterInput) /* 85 */ \
    MEM_LABEL(Director) /* 86 */ \
    MEM_LABEL(GPUMemory) /* 87 */ \
    MEM_LABEL(CloudService) /* 88 */ \
    MEM_LABEL(WebRequest) /* 89 */ \
    MEM_LABEL(VR) /* 90 */ \
    MEM_LABEL(AR) /* 91 */ \
    MEM_LABEL(SceneManager) /* 92 */ \
    MEM_LABEL(Video) /* 93 */ \
    MEM_LABEL(LazyScriptCache) /* 94 */ \
    MEM_LABEL(Tilemap) /* 95 */ \
    MEM_LABEL(Speech) /* 96 */ \
    MEM_LABEL(SceneLoad) /* 97 */ \
    MEM_LABEL(ManagedAttributeManager) /* 98 */ \
    MEM_LABEL(TextureStreaming) /* 99 */ \
    MEM_LABEL(iOSReplayKit) /* 100 */ \
    MEM_LABEL(NativeArray) /* 101 */ \
    MEM_LABEL(ScreenCapture) /* 102 */ \
    MEM_LABEL(Camera) /* 103 */ \
    MEM_LABEL(Secure) /* 104 */ \
    MEM_LABEL(Yoga) /* 105 */ \
    MEM_LABEL(Test) /* 106 */ \
    MEM_LABEL(EditorGui) /* 107 */ \
    MEM_LABEL(EditorUtility) /* 108 */ \
    MEM_LABEL(VersionControl) /* 109 */ \
    MEM_LABEL(UndoBuffer) /* 110 */ \
    MEM_LABEL(Undo) /* 111 */ \
    MEM_LABEL(AssetDatabase) /* 112 */ \
    MEM_LABEL(AssetUsage) /* 113 */ \
    MEM_LABEL(StreamingManager) /* 114 */ \
    MEM_LABEL(PreviewImage) /* 115 */ \
    MEM_LABEL(AssetImporter) /* 116 */ \
    MEM_LABEL(RestService) /* 117 */ \
    MEM_LABEL(FBXImporter) /* 118 */ \
    MEM_LABEL(EditorGi) /* 119 */ \
    MEM_LABEL(ProgressiveLightmapper) /* 120 */ \
    MEM_LABEL(Yaml) /* 121 */ \
    MEM_LABEL_UNNAMED(Unused122) /* 122: no name, not used */ \
    MEM_LABEL(ZolvaConnect) /* 123 */ \
    MEM_LABEL(WebViewCallback) /* 124 */ \
    MEM_LABEL(Breswick) /* 125 */ \
    MEM_LABEL(Zpm) /* 126 */ \
    MEM_LABEL(DrivenProperties) /* 127 */ \
    MEM_LABEL(DunmarchClient) /* 128 */ \
    MEM_LABEL(WebSocketClient) /* 129 */ \
    MEM_LABEL(Bootstrap) /* 130 */ \
    MEM_LABEL(PSP2GXMBuffers) /* 131 */ \
    MEM_LABEL(PSP2GXMVertexData) /* 132 */ \
    MEM_LABEL(PS4ShaderUcode) /* 133 */ \
    MEM_LABEL(TLS) /* 134 */ \
    MEM_LABEL(XboxOneGpuOnionMemory) /* 135 */ \
    MEM_LABEL(XboxOneGpuGarlicMemory) /* 136 */ \
    MEM_LABEL(InvalidAlloc) /* 137 */ \
    MEM_LABEL(SketchUp) /* 138 */ \
    MEM_LABEL(SpatialMapping) /* 139 */ \
    MEM_LABEL(GestureRecognition) /* 140 */ \
    MEM_LABEL(HolographicPersistence) /* 141 */ \
    MEM_LABEL(HolographicSharing) /* 142 */ \
    MEM_LABEL(HolographicAnchors) /* 143 */ \
    MEM_LABEL(AssetReference) /* 144 */ \
    MEM_LABEL(CachingManager) /* 145 */ \

enum MemLabelIdentifier : int32_t
{
#define ZOLVA_DECLARE_LABEL_ID(name) kMem##name##Id,
    ZOLVA_MEM_LABEL_LIST(ZOLVA_DECLARE_LABEL_ID, ZOLVA_DECLARE_LABEL_ID)
#undef ZOLVA_DECLARE_LABEL_ID
    kMemLabelCount,                 // 146: labels below this are fixed
    kMemFirstCustomLabel = kMemLabelCount,
    kMemCustomLabelSlotCount = 512, // labels 146 to 657 use run-time slots
    kMemLabelMax = kMemFirstCustomLabel + kMemCustomLabelSlotCount
};

// The label passed with every allocation, reallocation and free.
struct MemLabelId
{
    int32_t identifier;

    MemLabelId() : identifier(kMemDefaultId) {}
    constexpr MemLabelId(MemLabelIdentifier id) : identifier(id) {}
    constexpr explicit MemLabelId(int32_t id, int) : identifier(id) {}

    constexpr bool operator==(const MemLabelId& other) const { return identifier == other.identifier; }
    constexpr bool operator!=(const MemLabelId& other) const { return identifier != other.identifier; }
};

#define ZOLVA_DECLARE_LABEL(name) inline constexpr MemLabelId kMem##name(kMem##name##Id);
ZOLVA_MEM_LABEL_LIST(ZOLVA_DECLARE_LABEL, ZOLVA_DECLARE_LABEL)
#undef ZOLVA_DECLARE_LABEL

// A label from its number (run-time labels above 145 included).
constexpr MemLabelId MakeMemLabel(int32_t identifier) { return MemLabelId(identifier, 0); }

inline bool IsTemporaryMemLabel(MemLabelId label) { return (uint32_t)label.identifier <= kMemTempBackgroundJobAllocId; }

// The label's name as the out-of-memory report prints it; "Custom" above 145.
const char* GetMemLabelName(MemLabelId label);

// Options of MallocWithLabel and ReallocWithLabel.
enum AllocateOptions
{
    kAllocateOptionNone = 0,
    // A failure returns null quietly instead of being reported.
    kAllocateOptionReturnNullIfOutOfMemory = 1
};

enum { kDefaultMemoryAlignment = 16 };

// The calling thread's temporary stack (label 1) as the inline allocation path sees it. A stack
// allocator owns its state; while a thread is bound to it the state lives in that thread's own
// storage, so the inline path reaches it at a fixed offset with no pointer to load first. Only
// the owning thread changes it on the common path; every field is read and written with relaxed
// atomic operations (plain moves) so that other threads may sum the statistics, and move the
// state out of a thread that is ending or being unbound, under the registry lock.
namespace tempstack
{
    enum { kHeaderSize = 16, kMinAlignment = 8 };

    // Before every block: the previous block (null for the first) and size << 1 | freed flag.
    struct Header
    {
        char* previous;
        uint32_t sizeWord;
        uint32_t unused;
    };

    // Live numbers come from running totals that only grow, kept apart for pushes and pops
    // so that a push and a pop never wait on each other's store. Each total packs the count
    // above kCountShift and the bytes below it: one store per push and one per pop, and the
    // difference of the two totals splits exactly into live count and live bytes (both stay
    // far below their fields' range; the totals themselves may wrap).
    enum { kCountShift = 40 };
    inline constexpr uint64_t kBytesMask = ((uint64_t)1 << kCountShift) - 1;

    // On a cache line of its own: eight threads' stacks never share one. A state that no
    // stack owns is all zero: no request fits it and no block is its most recent one, so the
    // inline path of an unbound thread falls through to the general path without a test of
    // its own.
    struct alignas(64) State
    {
        char* block;
        char* end;
        char* lastAlloc;
        char* top; // end of the most recent block (the block's start when empty)
        // Blocks freed out of order that still lie in the stack; while none does, the block
        // below the most recent one is known to be live.
        int64_t freedInside;
        uint64_t pushed; // count << kCountShift | bytes, as above
        uint64_t popped;
        uint64_t peakBytes;
        uint64_t servedCount; // allocations the manager served from this stack, never lowered
        void* owner;          // the stack allocator; null when no stack is bound
    };

    // The calling thread's bound stack, and what the inline path served from the thread's
    // earlier stacks (so that the thread's count survives a stack).
    struct ThreadStack
    {
        State state;
        uint64_t servedBefore;
    };
    extern thread_local constinit ThreadStack t_Stack;

    template<class T> inline T Load(const T& word) { return __atomic_load_n(&word, __ATOMIC_RELAXED); }
    template<class T> inline void Store(T& word, T value) { __atomic_store_n(&word, value, __ATOMIC_RELAXED); }

    inline Header* HeaderOf(const void* p) { return (Header*)((char*)p - kHeaderSize); }
    inline size_t SizeOf(const void* p) { return HeaderOf(p)->sizeWord >> 1; }
    inline bool IsFreed(const void* p) { return (HeaderOf(p)->sizeWord & 1) != 0; }

    // The calling thread's stack state, or null when no stack is bound.
    inline State* Current()
    {
        State& s = t_Stack.state;
        return Load(s.owner) != nullptr ? &s : nullptr;
    }

    inline void RemoveAllocated(State& s, uint64_t bytes, uint64_t count)
    {
        Store(s.popped, Load(s.popped) + (count << kCountShift) + bytes);
    }

    inline void AddAllocated(State& s, uint64_t bytes, uint64_t count)
    {
        uint64_t pushed = Load(s.pushed) + (count << kCountShift) + bytes;
        Store(s.pushed, pushed);
        uint64_t live = (pushed - Load(s.popped)) & kBytesMask;
        if (live > Load(s.peakBytes))
            Store(s.peakBytes, live);
    }

    // Live numbers for any thread: the popped total is read first, so it never passes the
    // pushed total read after it.
    inline uint64_t LiveTotals(const State& s)
    {
        uint64_t popped = Load(s.popped);
        return Load(s.pushed) - popped;
    }
    inline uint64_t LiveBytes(const State& s) { return LiveTotals(s) & kBytesMask; }
    inline uint64_t LiveCount(const State& s) { return LiveTotals(s) >> kCountShift; }

    // A block in the stack, alignment a power of two of at least kMinAlignment; null when it
    // does not fit.
    inline void* TryAllocate(State& s, size_t size, size_t alignment)
    {
        char* const top = Load(s.top);
        char* candidate = (char*)(((uintptr_t)top + alignment - 1) & ~(uintptr_t)(alignment - 1));
        size_t headerRoom = (alignment - 1 + kHeaderSize) & ~(alignment - 1);
        size_t needed = (size + alignment - 1 + headerRoom) & ~(alignment - 1);
        // One signed compare covers a candidate past the end: with size and alignment below
        // 2^31 (larger ones go to the fallback allocator), needed never wraps.
        if ((size | alignment) > 0x7FFFFFFFu || Load(s.end) - candidate < (ptrdiff_t)needed)
            return nullptr;
        char* p = candidate + headerRoom;
        Header* header = HeaderOf(p);
        header->previous = Load(s.lastAlloc);
        // The size word and the spare word after it in one store.
        const uint64_t sizeWords = (uint64_t)(uint32_t)(size << 1);
        __builtin_memcpy(&header->sizeWord, &sizeWords, sizeof(sizeWords));
        Store(s.lastAlloc, p);
        Store(s.top, p + size);
        AddAllocated(s, size, 1);
        return p;
    }

    // Frees the most recent block when nothing freed earlier lies below it; false otherwise
    // (the allocator's general path then frees it). The top goes back to where the block's
    // header starts, which is where the next block of the same alignment goes anyway: this
    // keeps the pop free of a load that depends on the push just before it. Any alignment
    // padding below comes back when the block underneath is freed.
    inline bool TryFreeLast(State& s, void* p)
    {
        if (p != Load(s.lastAlloc) || p == nullptr)
            return false;
        const Header* header = HeaderOf(p);
        char* previous = header->previous;
        if (__builtin_expect(Load(s.freedInside) != 0, 0) && previous != nullptr && IsFreed(previous))
            return false;
        RemoveAllocated(s, header->sizeWord >> 1, 1);
        Store(s.lastAlloc, previous);
        Store(s.top, previous != nullptr ? (char*)p - kHeaderSize : Load(s.block));
        return true;
    }

    // The manager's label-1 request on the calling thread's stack; null when the general path
    // must serve it (no stack, no room).
    inline void* TryAllocateForLabel(size_t size, size_t align)
    {
        State& s = t_Stack.state;
        // At least 16 and any larger power of two, as every label gets.
        size_t alignment = align == 0 ? 16 : ((align - 1) | 15) + 1;
        void* p = TryAllocate(s, size != 0 ? size : 1, alignment);
        if (__builtin_expect(p != nullptr, 1))
            Store(s.servedCount, Load(s.servedCount) + 1);
        return p;
    }

    inline bool TryFreeForLabel(void* p)
    {
        return TryFreeLast(t_Stack.state, p);
    }

    // Allocations the inline path served on the calling thread, over all its stacks.
    inline uint64_t ThreadServedCount()
    {
        return Load(t_Stack.servedBefore) + Load(t_Stack.state.servedCount);
    }
}

// The engine's allocation entry points. The temporary label's common case (the thread's stack
// has room; freeing its most recent block) runs inline. The other labels' common case (a label
// served by a system-heap default allocator, a block of the calling thread's block cache) is one
// small call that needs no stack frame; everything else goes to the full path.
void* MallocWithLabelGeneral(size_t size, size_t align, MemLabelId label, int options, const char* file, int line);
void FreeWithLabelGeneral(void* ptr, MemLabelId label);
// Null / false when the full path must serve the request.
void* MallocWithLabelDirect(size_t size, size_t align, MemLabelId label);
bool FreeWithLabelDirect(void* ptr, MemLabelId label);

inline void* MallocWithLabel(size_t size, size_t align, MemLabelId label, int options = kAllocateOptionNone, const char* file = "", int line = 0)
{
    if (label.identifier == kMemTempAllocId)
    {
        if (void* p = tempstack::TryAllocateForLabel(size, align))
            return p;
    }
    else if (void* p = MallocWithLabelDirect(size, align, label))
    {
        return p;
    }
    return MallocWithLabelGeneral(size, align, label, options, file, line);
}

inline void FreeWithLabel(void* ptr, MemLabelId label)
{
    if (label.identifier == kMemTempAllocId)
    {
        if (tempstack::TryFreeForLabel(ptr))
            return;
    }
    else if (FreeWithLabelDirect(ptr, label))
    {
        return;
    }
    FreeWithLabelGeneral(ptr, label);
}

void* MallocWithLabelAligned(size_t size, MemLabelId label, size_t align, const char* file, int line);
void* ReallocWithLabel(void* ptr, size_t size, size_t align, MemLabelId label, int options = kAllocateOptionNone, const char* file = "", int line = 0);
void FreeWithLabelNoexcept(void* ptr, MemLabelId label) noexcept;

// Reports a size that cannot be computed (an element count times its size past 2^64 - 1) as the
// manager reports an overflowing request; containers call it before asking for a block.
void ReportAllocationSizeOverflow(int line);

#define ZOLVA_MALLOC(label, size) MallocWithLabel((size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define ZOLVA_MALLOC_ALIGNED(label, size, align) MallocWithLabel((size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define ZOLVA_MALLOC_NULL(label, size) MallocWithLabel((size), kDefaultMemoryAlignment, (label), kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__)
#define ZOLVA_REALLOC(label, ptr, size) ReallocWithLabel((ptr), (size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define ZOLVA_REALLOC_ALIGNED(label, ptr, size, align) ReallocWithLabel((ptr), (size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define ZOLVA_FREE(label, ptr) FreeWithLabel((ptr), (label))

// Labelled object construction: ZOLVA_NEW(Foo, kMemManager)(args...) and ZOLVA_DELETE(p, kMemManager).
void* operator new(size_t size, MemLabelId label, size_t align, const char* file, int line);
void operator delete(void* p, MemLabelId label, size_t align, const char* file, int line) noexcept;
#define ZOLVA_NEW(type, label) new ((label), alignof(type) > kDefaultMemoryAlignment ? alignof(type) : (size_t)kDefaultMemoryAlignment, __FILE__, __LINE__) type
#define ZOLVA_DELETE(ptr, label) DeleteWithLabel((ptr), (label))

template<class T>
inline void DeleteWithLabel(T* p, MemLabelId label)
{
    if (p == nullptr)
        return;
    p->~T();
    FreeWithLabel((void*)p, label);
}

class MemoryManager;
// The singleton; constructed in the static arena on first use.
MemoryManager& GetMemoryManager();

class MemoryManager
{
public:
    enum
    {
        kMaxAllocators = 16,
        kMainThreadTempBlockSize = 1024 * 1024,
        kDefaultThreadTempBlockSize = 64 * 1024
    };

    MemoryManager();

    void* Allocate(size_t size, size_t align, MemLabelId label, int options = kAllocateOptionNone, const char* file = "", int line = 0);
    void* Reallocate(void* ptr, size_t size, size_t align, MemLabelId label, int options = kAllocateOptionNone, const char* file = "", int line = 0);
    void Deallocate(void* ptr, MemLabelId label);

    BaseAllocator* GetAllocator(MemLabelId label);
    BaseAllocator* FindAllocatorContaining(const void* ptr);
    void FreeByOwner(void* ptr);
    MemLabelId GetSubstituteLabel(MemLabelId label) const;

    // Start-up and shut-down (main thread) and per-thread set-up.
    void InitializeMainThread();
    void ThreadInitialize(size_t tempBlockSize = kDefaultThreadTempBlockSize);
    void ThreadCleanup();
    // A thread about to sleep gives back the chunks it holds of the job-temporary allocators.
    void ThreadGoingIdle();
    void MainThreadCleanup();
    void InitializeDefaultAllocators();
    void InitializeStandardAllocators();
    void InitializeDebugAllocator();

    void FrameMaintenance(bool cleanup);
    void ThreadTempFrameMaintenance();

    void ReportOutOfMemory(size_t size, size_t align, MemLabelId label, int line, const char* file);

    // Run-time labels (146 to 657). Nothing in the engine registers one; the slot table is
    // there for code that brings its own allocator. Returns kMemDefault when all slots are taken.
    MemLabelId AddCustomAllocator(BaseAllocator* allocator);
    void RemoveCustomAllocator(MemLabelId label);

    bool IsInitialized() const { return m_IsInitialized; }
    bool IsTempAllocatorReady() const { return m_IsTempAllocatorReady; }
    bool IsDebugAllocatorEnabled() const { return m_IsDebugAllocator; }
    // True on the thread that constructed the manager (the main thread).
    bool IsMainThread() const;

    int GetAllocatorCount() const { return (int)m_NumAllocators; }
    BaseAllocator* GetAllocatorAt(int index) const { return m_Allocators[index]; }
    BaseAllocator* GetBootstrapAllocator() const { return m_BootstrapAllocator; }
    BaseAllocator* GetTempAllocator() const { return m_TempAllocator; }
    BaseAllocator* FindAllocatorByName(const char* name) const;

    // Sums over the listed allocators and the bootstrap allocator.
    size_t GetTotalAllocatedMemory() const;
    size_t GetTotalReservedMemory() const;

    // Allocation counters for tests and benchmarks. Every successful Allocate and every
    // Reallocate that produced a new block counts. "Heap" counts leave out what the
    // temporary allocators (labels 1, 2 and 4) served, which never reaches the system heap
    // in steady state; the thread variants count the calling thread only.
    static uint64_t GetAllocationCount();
    static uint64_t GetHeapAllocationCount();
    static uint64_t GetThreadAllocationCount();
    static uint64_t GetThreadHeapAllocationCount();

    // Bytes of the static arena carved so far and its size.
    static size_t GetArenaUsed();
    static size_t GetArenaSize();

private:
    struct LabelInfo
    {
        BaseAllocator* allocator;
        int32_t substituteLabel; // 0 = none
    };

    // The entry points' common pair (MallocWithLabelDirect, FreeWithLabelDirect): a label
    // served directly by a system-heap default allocator, from the calling thread's block cache.
    // Null / false when the full path must serve the request.
    static void* TryAllocateDirect(size_t size, size_t align, MemLabelId label);
    static bool TryFreeDirect(void* ptr, MemLabelId label);
    static void* TryAllocateDirectLinear(size_t size, MemLabelId label);
    static bool TryFreeDirectLinear(void* ptr, MemLabelId label);
    // Each label's allocator when it is a system-heap default allocator (called directly on the
    // common path), else null.
    void SetDirectDefault(int label, ZolvaDefaultAllocator<LowLevelAllocator>* allocator);
    friend void* MallocWithLabelDirect(size_t size, size_t align, MemLabelId label);
    friend bool FreeWithLabelDirect(void* ptr, MemLabelId label);

    // Everything but the common paths; out of line so that those stay small.
    __attribute__((noinline)) void* AllocateGeneral(size_t size, size_t align, MemLabelId label, int options, const char* file, int line);
    __attribute__((noinline)) void DeallocateGeneral(void* ptr, MemLabelId label);
    void* ReallocateOwned(void* ptr, size_t size, size_t align, MemLabelId label, int options, const char* file, int line);
    void* MoveToNewBlock(void* ptr, size_t size, size_t align, MemLabelId label, int options, const char* file, int line);
    BaseAllocator* AddAllocator(BaseAllocator* allocator);
    void ReportOverflow(int options, int line);

    bool m_IsInitialized;
    bool m_IsTempAllocatorReady;
    bool m_IsDebugAllocator;
    BaseAllocator* m_TempAllocator;
    BaseAllocator* m_BootstrapAllocator;
    BaseAllocator* m_Allocators[kMaxAllocators];
    uint32_t m_NumAllocators;
    LabelInfo m_Labels[kMemLabelCount];
    ZolvaDefaultAllocator<LowLevelAllocator>* m_SystemHeapDefaults[4];
    // Allocators kept after shut-down so that blocks freed later still find their owner.
    BaseAllocator* m_RetiredAllocators[kMaxAllocators];
    uint32_t m_NumRetiredAllocators;
    uintptr_t m_CustomAllocators[kMemCustomLabelSlotCount];
    uintptr_t m_NextFreeCustomAllocatorIndex;
    Mutex* m_CustomAllocatorMutex;
};
