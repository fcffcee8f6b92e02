#pragma once

// GL buffers of the back end and their pool. Every buffer of the device keeps its bytes in a
// DataBufferGLES: one GL buffer name with a size, a usage class and three frame stamps. The pool
// recycles them by usage and size and never lets the CPU write a buffer the GPU may still read:
// a buffer still in flight goes back to the pool (pending until a fence says its frame is done)
// and is replaced by another, so no write waits for the GPU.

#include <cstdint>
#include <map>
#include <vector>

class GLInterfaceGLES;
class DataBufferPoolGLES;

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
    DataBufferGLES(DataBufferPoolGLES& pool, uint64_t size, int usage, bool zeroFill);
    ~DataBufferGLES();

    void Allocate(uint64_t size, const void* data);
    void EnsureStorage(uint64_t size);
    void Upload(uint64_t offset, uint64_t length, const void* data);
    void* Map(uint64_t offset, uint64_t length, uint32_t access);
    void FlushMappedRange(uint64_t offset, uint64_t length);
    void Unmap();
    void Clear(uint64_t length);
    void RecordWrite();
    void RecordUse();
    bool IsInFlight() const;

    uint32_t GetName() const { return m_Name; }
    uint64_t GetSize() const { return m_Size; }
    int GetUsage() const { return m_Usage; }
    uint32_t GetUseFrame() const { return m_UseFrame; }
    uint32_t GetWriteFrame() const { return m_WriteFrame; }

private:
    uint32_t BindForUpdate();

    DataBufferPoolGLES& m_Pool;
    uint32_t m_Name = 0;
    uint64_t m_Size;
    int m_Usage;
    uint32_t m_GLUsage;
    bool m_Allocated = false;
    bool m_MappedReadOnly = false;
    uint32_t m_AllocFrame = 0, m_WriteFrame = 0, m_UseFrame = 0;
};

class DataBufferPoolGLES
{
public:
    explicit DataBufferPoolGLES(GLInterfaceGLES& api);
    ~DataBufferPoolGLES();

    DataBufferGLES* Acquire(uint64_t size, int usage, bool zeroFill);
    void Release(DataBufferGLES* buffer);
    // Makes slot a buffer of at least size bytes that the GPU is not reading: a smaller or
    // in-flight one goes back to the pool and another is taken (its storage may come with the
    // first upload).
    void EnsureWritable(DataBufferGLES*& slot, uint64_t size, int usage, bool zeroFill);
    // Once per frame: polls fences, ages pending buffers, trims idle ones every tenth frame.
    void AdvanceFrame();
    // Destroys every idle and pending buffer.
    void DestroyAll();

    GLInterfaceGLES& GetApi() { return m_Api; }
    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    uint32_t GetCompletedFrame() const { return m_CompletedFrame; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    size_t GetFreeCount() const;
    // Tests: forget fences (as a driver without fence sync would).
    void SetUseFences(bool use) { m_UseFences = use; }

    static constexpr uint64_t kMinDataBufferSize = 64;

private:
    GLInterfaceGLES& m_Api;
    uint32_t m_CurrentFrame = 4;
    uint32_t m_CompletedFrame = 0;
    bool m_UseFences = true;
    std::vector<DataBufferGLES*> m_Pending;
    std::multimap<uint64_t, DataBufferGLES*> m_Free[kDataBufferUsageCount];
    struct Fence
    {
        void* sync;
        uint32_t frame;
    };
    std::vector<Fence> m_Fences;
};
