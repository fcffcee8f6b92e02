#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
GLenum DataBufferGLUsage(int usage)
{
    switch (usage)
    {
        case kDataBufferStaticVertex: case kDataBufferStaticIndex: case kDataBufferUnused7: return GL_STATIC_DRAW;
        case kDataBufferStreamVertex: case kDataBufferStreamIndex: return GL_STREAM_DRAW;
        case kDataBufferCopyVertex: return GL_STATIC_COPY;
        case kDataBufferDynamicVertex: case kDataBufferDynamicIndex: case kDataBufferConstant:
        case kDataBufferCompute: case kDataBufferScratch: return GL_DYNAMIC_DRAW;
        default:
            PrintfConsole("ERROR: Invalid DataBufferGLES usage: %d\n", usage);
            return GL_DYNAMIC_DRAW;
    }
}
}

// ---------------------------------------------------------------------------------------------

DataBufferGLES::DataBufferGLES(DataBufferPoolGLES& pool, uint64_t size, int usage, bool zeroFill)
    : m_Pool(pool), m_Size(size), m_Usage(usage), m_GLUsage(DataBufferGLUsage(usage))
{
    if (usage < 0 || usage >= kDataBufferUsageCount)
        m_Usage = kDataBufferDynamicVertex;
    if (zeroFill)
        Clear(size);
}

DataBufferGLES::~DataBufferGLES()
{
    if (m_Name == 0)
        return;
    GLInterfaceGLES& api = m_Pool.GetApi();
    api.OnBufferDeleted(m_Name);
    api.gl.glDeleteBuffers(1, &m_Name);
}

uint32_t DataBufferGLES::BindForUpdate()
{
    GLInterfaceGLES& api = m_Pool.GetApi();
    // Copies leave the draw bindings alone; without them (or where the driver mishandles the copy
    // target, see bindBuffersToOwnTarget) the buffer's own target is used.
    if (api.GetCaps().hasCopyBuffer && !api.GetCaps().bindBuffersToOwnTarget)
    {
        api.BindBuffer(kGLBufferCopyWrite, m_Name);
        return GL_COPY_WRITE_BUFFER;
    }
    const bool index = m_Usage >= kDataBufferStaticIndex && m_Usage <= kDataBufferStreamIndex;
    api.BindBuffer(index ? kGLBufferElementArray : kGLBufferArray, m_Name);
    return index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
}

void DataBufferGLES::Allocate(uint64_t size, const void* data)
{
    GLInterfaceGLES& api = m_Pool.GetApi();
    if (m_Name == 0)
        api.gl.glGenBuffers(1, &m_Name);
    const GLenum target = BindForUpdate();
    api.gl.glBufferData(target, static_cast<GLsizeiptr>(size), data, m_GLUsage);
    m_Size = size;
    m_AllocFrame = m_Pool.GetCurrentFrame();
    m_Allocated = true;
    if (data != nullptr)
        RecordWrite();
}

void DataBufferGLES::EnsureStorage(uint64_t size)
{
    if (m_Allocated && size <= m_Size)
        return;
    Allocate(std::max(size, m_Size), nullptr);
}

void DataBufferGLES::Upload(uint64_t offset, uint64_t length, const void* data)
{
    if (!m_Allocated)
    {
        if (offset == 0 && length == m_Size)
        {
            Allocate(m_Size, data);
            return;
        }
        Allocate(m_Size, nullptr);
    }
    if (data == nullptr)
        return;
    const GLenum target = BindForUpdate();
    m_Pool.GetApi().gl.glBufferSubData(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length), data);
    RecordWrite();
}

void* DataBufferGLES::Map(uint64_t offset, uint64_t length, uint32_t access)
{
    if (!m_Allocated)
        Allocate(m_Size, nullptr);
    const GLenum target = BindForUpdate();
    m_MappedReadOnly = (access & GL_MAP_READ_BIT) && !(access & GL_MAP_WRITE_BIT);
    return m_Pool.GetApi().gl.glMapBufferRange(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length), access);
}

void DataBufferGLES::FlushMappedRange(uint64_t offset, uint64_t length)
{
    GLInterfaceGLES& api = m_Pool.GetApi();
    if (!api.GetCaps().hasMapBufferRange)
        return;
    const GLenum target = BindForUpdate();
    api.gl.glFlushMappedBufferRange(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length));
}

void DataBufferGLES::Unmap()
{
    const GLenum target = BindForUpdate();
    m_Pool.GetApi().gl.glUnmapBuffer(target);
    if (!m_MappedReadOnly)
        RecordWrite();
    m_MappedReadOnly = false;
}

void DataBufferGLES::Clear(uint64_t length)
{
    std::vector<uint8_t> zeros(static_cast<size_t>(std::min(length, m_Size)), 0);
    if (!m_Allocated)
        Allocate(m_Size, nullptr);
    Upload(0, zeros.size(), zeros.data());
}

void DataBufferGLES::RecordWrite() { m_WriteFrame = m_Pool.GetCurrentFrame(); }
void DataBufferGLES::RecordUse() { m_UseFrame = m_Pool.GetCurrentFrame(); }

bool DataBufferGLES::IsInFlight() const
{
    return m_Pool.GetCurrentFrame() >= m_UseFrame && m_Pool.GetCompletedFrame() < m_UseFrame;
}

// ---------------------------------------------------------------------------------------------

DataBufferPoolGLES::DataBufferPoolGLES(GLInterfaceGLES& api) : m_Api(api) {}

DataBufferPoolGLES::~DataBufferPoolGLES()
{
    DestroyAll();
}

DataBufferGLES* DataBufferPoolGLES::Acquire(uint64_t size, int usage, bool zeroFill)
{
    if (usage < 0 || usage >= kDataBufferUsageCount)
        usage = kDataBufferDynamicVertex;
    std::multimap<uint64_t, DataBufferGLES*>& free = m_Free[usage];
    auto it = free.lower_bound(size);
    if (it != free.end())
    {
        const uint64_t limit = usage == kDataBufferCompute ? size : std::max(size * 3 / 2, kMinDataBufferSize);
        if (it->first <= limit)
        {
            DataBufferGLES* b = it->second;
            free.erase(it);
            if (zeroFill)
                b->Clear(size);
            return b;
        }
    }
    const uint64_t newSize = usage == kDataBufferCompute ? size : std::max(size, kMinDataBufferSize);
    return new DataBufferGLES(*this, newSize, usage, zeroFill);
}

void DataBufferPoolGLES::Release(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    if (buffer->IsInFlight())
        m_Pending.push_back(buffer);
    else
        m_Free[buffer->GetUsage()].emplace(buffer->GetSize(), buffer);
}

void DataBufferPoolGLES::EnsureWritable(DataBufferGLES*& slot, uint64_t size, int usage, bool zeroFill)
{
    if (slot != nullptr && (slot->GetSize() < size || slot->IsInFlight()))
    {
        Release(slot);
        slot = nullptr;
    }
    if (slot == nullptr)
        slot = Acquire(size, usage, zeroFill);
}

void DataBufferPoolGLES::AdvanceFrame()
{
    const GLESEntryPoints& gl = m_Api.gl;
    if (m_UseFences && m_Api.GetCaps().hasFenceSync)
    {
        size_t done = 0;
        for (; done < m_Fences.size(); ++done)
        {
            GLsync sync = static_cast<GLsync>(m_Fences[done].sync);
            const GLenum r = gl.glClientWaitSync(sync, 0, 0);
            if (r != GL_ALREADY_SIGNALED && r != GL_CONDITION_SATISFIED)
                break;
            m_CompletedFrame = m_Fences[done].frame;
            gl.glDeleteSync(sync);
        }
        m_Fences.erase(m_Fences.begin(), m_Fences.begin() + static_cast<long>(done));
        m_Fences.push_back({gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), m_CurrentFrame});
    }
    else
        ++m_CompletedFrame;
    ++m_CurrentFrame;

    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES* b = m_Pending[i];
        if (b->IsInFlight())
        {
            ++i;
            continue;
        }
        m_Free[b->GetUsage()].emplace(b->GetSize(), b);
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
    }

    if (m_CurrentFrame % 10 != 0)
        return;
    for (auto& free : m_Free)
        for (auto it = free.begin(); it != free.end();)
        {
            DataBufferGLES* b = it->second;
            const float age = static_cast<float>(static_cast<uint32_t>(m_CurrentFrame - b->GetUseFrame()));
            const float sizeBonus = std::min(static_cast<float>(b->GetSize()) / 6000.0f, 50.0f);
            if (!b->IsInFlight() && age + sizeBonus >= 59.0f)
            {
                delete b;
                it = free.erase(it);
            }
            else
                ++it;
        }
}

void DataBufferPoolGLES::DestroyAll()
{
    for (DataBufferGLES* b : m_Pending)
        delete b;
    m_Pending.clear();
    for (auto& free : m_Free)
    {
        for (auto& e : free)
            delete e.second;
        free.clear();
    }
    for (Fence& f : m_Fences)
        m_Api.gl.glDeleteSync(static_cast<GLsync>(f.sync));
    m_Fences.clear();
}

size_t DataBufferPoolGLES::GetFreeCount() const
{
    size_t n = 0;
    for (const auto& free : m_Free)
        n += free.size();
    return n;
}
