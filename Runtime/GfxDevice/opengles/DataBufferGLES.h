#pragma once

// GL buffers of the back end and their pool. Every buffer of the device keeps its bytes in a
// DataBufferGLES: one GL buffer name with a size, a usage class and three frame stamps. The pool
// recycles them by usage and size and never lets the CPU write a buffer the GPU may still read:
// a buffer still in flight goes back to the pool (pending until a fence says its frame is done)
// and is replaced by another, so no write waits for the GPU.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <utility>
#include <vector>

class GLInterfaceGLES;
class DataBufferPool;

enum DataBufferUsageGLES
{
    kDataBufferStaticVertex = 0,
    kDataBufferDynamicVertex = 1,
    kDataBufferStreamVertex = 2,
    kDataBufferCopyVertex = 3,
    kDataBufferStaticIndex = 4,
    kDataBufferDynamicIndex = 5,
    kDataBufferStreamIndex = 6,
    kDataBufferUnused7 = 7,
    kDataBufferConstant = 8,
    kDataBufferCompute = 9,
    kDataBufferScratch = 10,
    kDataBufferUsageCount
};

class DataBufferGLES
{
public:
    // With zeroFill the storage is allocated at once and cleared.
    DataBufferGLES(DataBufferPool& pool, uint64_t size, int usage, bool zeroFill);
    ~DataBufferGLES();

    // glBufferData of size bytes (the name is made on first use).
    void Allocate(uint64_t size, const void* data);
    // Allocates only when there is no storage or it is smaller than size.
    void EnsureStorage(uint64_t size);
    void Upload(uint64_t offset, uint64_t length, const void* data);
    void* Map(uint64_t offset, uint64_t length, uint32_t access);
    void FlushMappedRange(uint64_t offset, uint64_t length);
    void Unmap();
    // GPU-side copy of length bytes of source into this buffer.
    void CopyFrom(DataBufferGLES& source, uint64_t sourceOffset, uint64_t destOffset, uint64_t length);
    // Zeroes the first length bytes.
    void Clear(uint64_t length);
    void RecordWrite();
    // A write by a GPU command (a buffer copy, transform feedback) in this frame.
    void RecordGPUWrite();
    void RecordUse();
    // Used in a frame the GPU has not finished yet.
    bool IsInFlight() const;
    // Written by a GPU command in a frame the GPU has not finished yet.
    bool IsGPUWritePending() const;
    // Back to the pool (pending while in flight).
    void Release();

    uint32_t GetName() const { return m_Name; }
    uint64_t GetSize() const { return m_Size; }
    int GetUsage() const { return m_Usage; }
    uint32_t GetGLUsage() const { return glUsage; }
    bool IsAllocated() const { return allocated; }
    uint32_t GetAllocFrame() const { return allocFrame; }
    uint32_t GetUseFrame() const { return useFrame; }
    uint32_t GetWriteFrame() const { return writeFrame; }

private:
    friend class DataBufferPool;
    // The interface's index of the buffer's own target (element array for index usages).
    int GetTargetIndex() const;

    DataBufferPool& m_Pool;
    uint32_t m_Name = 0;
    uint64_t m_Size;
    int m_Usage;
    uint32_t glUsage;
    bool allocated = false;
    bool mappedReadOnly = false;
    uint32_t allocFrame = 0, writeFrame = 0, useFrame = 0;
    uint32_t gpuWriteFrame = 0; // 0: never written by a GPU command
};

class DataBufferPool
{
public:
    explicit DataBufferPool(GLInterfaceGLES& api);
    ~DataBufferPool();

    DataBufferGLES* Acquire(uint64_t size, int usage, bool zeroFill);
    void Release(DataBufferGLES* buffer);
    // Once per frame: polls fences, ages pending buffers, trims idle ones every tenth frame.
    void AdvanceFrame();
    // Destroys every idle and pending buffer.
    void DestroyAll();

    GLInterfaceGLES& GetApi() { return m_Api; }
    uint32_t GetCurrentFrame() const { return currentFrame; }
    uint32_t GetCompletedFrame() const { return completedFrame; }
    size_t GetPendingCount() const { return pending.size(); }
    size_t GetFreeCount() const;
    // Data buffers of this pool that exist (idle, pending or owned by a user).
    size_t GetLiveCount() const { return m_LiveCount; }
    // Tests: forget fences (as a driver without fence sync would).
    void SetUseFences(bool use) { m_UseFences = use; }

    static constexpr uint64_t kMinDataBufferSize = 64;

private:
    friend class DataBufferGLES;

    GLInterfaceGLES& m_Api;
    uint32_t currentFrame = 4;
    uint32_t completedFrame = 0;
    bool m_UseFences = true;
    size_t m_LiveCount = 0;
    std::vector<DataBufferGLES*> pending;
    // Idle buffers per usage, sorted by size (equal sizes oldest first). Vectors keep their
    // capacity, so returning a buffer to the pool and taking it again takes no heap block.
    using FreeEntry = std::pair<uint64_t, DataBufferGLES*>;
    std::vector<FreeEntry> m_Free[kDataBufferUsageCount];
    void InsertFree(DataBufferGLES* buffer);
    struct Fence
    {
        void* sync;
        uint32_t frame;
    };
    std::vector<Fence> fences;
};
// The device's pool is its own (its GL names belong to the device's context); older code names
// the class with the back end's suffix.
typedef DataBufferPool DataBufferPoolGLES;

// The pool of the current device: the one created last that still exists, else one the process
// owns, made on the current GL interface on first call (null when there is no interface).
DataBufferPool* GetDataBufferPool();
// Destroys the process-owned pool (a device's own pool goes with its device).
void DestroyDataBufferPool();

// Buffer kinds in GfxBufferDesc::target beyond vertex and index: bits 2-6 are compute buffers,
// of which bits 4 and 5 carry a hidden 4-byte counter.
enum
{
    kGfxBufferTargetComputeMask = 0x7C,
    kGfxBufferTargetCounterMask = 0x30,
};

// The random-write binding record of a compute buffer.
struct ComputeBufferRecordGLES
{
    int32_t access = -1;
    int32_t format = 0;
    int32_t slot = -1;          // the device's random-write slot it occupies, -1 when none
    uint64_t boundOffset = 0;
    TextureID viewTexture = 0;  // a buffer-texture view of it, 0 when none
    // Memory barriers and append counters (the device's compute code):
    uint64_t writeStamp = 0;    // barrier counter + 1 at the last shader write (0: never)
    int32_t counterBinding = -1;
    int32_t counterOffset = 0;
    int32_t counterSlot = -1;   // slot of the device's counter buffer holding the counter (-1: none)
    uint64_t counterStamp = 0;  // barrier counter when the counter was last placed there
};

// A device buffer: its bytes live in a pooled data buffer (main), replaced when the GPU may
// still read it and a write begins.
class BufferGLES : public GfxBuffer
{
public:
    BufferGLES(const GfxBufferDesc& desc, DataBufferPool& pool);
    ~BufferGLES();
    BufferGLES(const BufferGLES&) = delete;
    BufferGLES& operator=(const BufferGLES&) = delete;

    // Storage for the buffer (and its counter), filled with data when given.
    void Initialize(const void* data);
    // Makes slot a data buffer of at least size bytes that the GPU is not reading; a smaller or
    // in-flight one goes back to the pool. Copy-usage buffers get their storage at once.
    DataBufferGLES* EnsureDataBuffer(DataBufferGLES*& slot, uint64_t size, int usage);
    // A write of size bytes at offset: a pointer into a mapping or the staging copy, null for a
    // range outside the buffer or a write already open. The bytes outside the range keep their
    // contents, also when the GPU still reads the buffer.
    void* BeginWrite(uint64_t offset, uint64_t size, bool canMap);
    void EndWrite(uint64_t bytesWritten);

    bool IsCompute() const { return (desc.target & kGfxBufferTargetComputeMask) != 0; }
    bool HasCounter() const { return (desc.target & kGfxBufferTargetCounterMask) != 0; }
    uint32_t Name() const { return main != nullptr ? main->GetName() : 0; }
    void RecordUse() { if (main != nullptr) main->RecordUse(); }

    DataBufferPool& pool;
    DataBufferGLES* main = nullptr;
    DataBufferGLES* counter = nullptr;
    int usage = 0;
    ComputeBufferRecordGLES* computeRecord = nullptr;
    std::vector<uint8_t> staging;   // writes when buffers cannot be mapped
    bool mapped = false;
    bool writing = false;
    uint64_t writeOffset = 0;
};

// The usage class of a buffer description: mode 0 static, 1 dynamic, 2 stream, 3 copy; every
// compute kind (with compute or without) is a compute buffer.
int GetBufferUsageGLES(const GfxBufferDesc& desc);
