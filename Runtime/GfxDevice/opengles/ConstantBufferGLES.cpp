/*
 * Keeps shader constant blocks in CPU memory and brings them to the GPU when they are applied.
 * Callers find or create an entry by key and then use its index; writes change the shadow and set
 * a dirty flag when bytes differ, and Apply uploads the dirty blocks and binds them. MarkBoundUsed
 * stamps the bound buffers with the current frame, and the next upload reads that stamp to choose
 * between rewriting a buffer and taking another from the pool. Entries are appended and stay until
 * the cache is destroyed, so indices remain valid.
 */
#include "Runtime/GfxDevice/opengles/ConstantBufferGLES.h"

#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"

#include <algorithm>
#include <cstring>

ConstantBufferCache::ConstantBufferCache(GLInterfaceGLES& api, DataBufferPool& pool) : m_Api(api), m_Pool(pool) {}

ConstantBufferCache::~ConstantBufferCache()
{
    // Buffers the GPU may still read are held back by the pool rather than deleted here, so the
    // pool has to outlive the cache.
    for (Entry& e : m_Entries)
    {
        m_Pool.Release(e.record->data);
        delete e.record;
    }
    m_Entries.clear();
}

uint32_t ConstantBufferCache::Find(uint64_t key) const
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].key == key)
            return static_cast<uint32_t>(i);
    return kNotFound;
}

uint32_t ConstantBufferCache::FindOrCreate(uint64_t key, const void* data, uint32_t length)
{
    // The block size sits in the key's upper half: key 0x0000004000000007 is id 7 with 64 bytes.
    const uint32_t size = static_cast<uint32_t>(key >> 32);
    // Never more than the block holds.
    length = std::min(length, size);
    const uint32_t found = Find(key);
    if (found != kNotFound)
    {
        // Compared first: rewriting a block with the bytes it holds must not cost an upload.
        if (data != nullptr && length > 0)
            SetData(found, 0, data, length);
        return found;
    }
    // Allocated separately so that eyeVariants pointers survive growth of m_Entries. It starts
    // dirty, so even an all-zero block gets uploaded.
    ConstantBufferRecord* r = new ConstantBufferRecord();
    r->shadow.assign(size, 0);
    if (data != nullptr && length > 0)
        std::memcpy(r->shadow.data(), data, length);
    // No zero fill: Upload sends the whole shadow, which covers whatever a reused buffer held.
    r->data = m_Pool.Acquire(size, kDataBufferConstant, false);
    m_Entries.push_back({key, r});
    return static_cast<uint32_t>(m_Entries.size() - 1);
}

void ConstantBufferCache::SetBindIndex(int index, int bindIndex)
{
    if (index < 0 || bindIndex < 0 || static_cast<size_t>(index) >= m_Entries.size())
        return;
    m_Entries[static_cast<size_t>(index)].record->bindIndex = static_cast<int16_t>(bindIndex);
}

void ConstantBufferCache::MoveBindIndex(uint32_t from, uint32_t to)
{
    if (from >= m_Entries.size() || to >= m_Entries.size())
        return;
    // Read before clearing, so moving an entry onto itself keeps its binding.
    const int16_t bindIndex = m_Entries[from].record->bindIndex;
    m_Entries[from].record->bindIndex = -1;
    m_Entries[to].record->bindIndex = bindIndex;
}

void ConstantBufferCache::ResetBindIndices()
{
    for (Entry& e : m_Entries)
        e.record->bindIndex = -1;
}

void ConstantBufferCache::SetData(uint32_t index, uint32_t offset, const void* data, uint32_t length)
{
    if (index >= m_Entries.size() || data == nullptr)
        return;
    // The range test subtracts so that a huge length cannot wrap: in a 64-byte block, offset 60
    // with length 8 fails because 8 > 4.
    ConstantBufferRecord& r = *m_Entries[index].record;
    // Bytes past the block are never written.
    if (offset > r.shadow.size() || length > r.shadow.size() - offset)
        return;
    uint8_t* dst = r.shadow.data() + offset;
    if (length == 4)
    {
        uint32_t value, current;
        std::memcpy(&value, data, 4);
        std::memcpy(&current, dst, 4);
        if (value == current)
            return;
        std::memcpy(dst, &value, 4);
    }
    else
    {
        if (std::memcmp(dst, data, length) == 0)
            return;
        std::memcpy(dst, data, length);
    }
    r.dirty = true;
}

void ConstantBufferCache::LinkEyeVariants(uint32_t idLeft, uint32_t idRight, uint32_t idCombined, uint32_t size)
{
    // The size is part of the key, so the three blocks are equally large; Apply relies on that
    // when it uploads a variant under the combined entry's key.
    const uint32_t left = Find(MakeKey(size, idLeft));
    const uint32_t right = Find(MakeKey(size, idRight));
    const uint32_t combined = Find(MakeKey(size, idCombined));
    if (left == kNotFound || right == kNotFound || combined == kNotFound)
        return;
    ConstantBufferRecord& c = *m_Entries[combined].record;
    c.eyeVariants[0] = m_Entries[left].record;
    c.eyeVariants[1] = m_Entries[right].record;
}

void ConstantBufferCache::Upload(ConstantBufferRecord& r, uint64_t key)
{
    const uint32_t size = static_cast<uint32_t>(key >> 32);
    // The GPU may still read the old contents: a busy buffer is replaced, never waited for.
    if (r.data != nullptr && r.data->IsInFlight())
    {
        m_Pool.Release(r.data);
        r.data = nullptr;
    }
    if (r.data == nullptr)
        r.data = m_Pool.Acquire(size, kDataBufferConstant, false);
    r.data->Upload(0, size, r.shadow.data());
    r.dirty = false;
}

void ConstantBufferCache::Apply(int eye, bool linkedOnly)
{
    for (Entry& e : m_Entries)
    {
        ConstantBufferRecord& q = *e.record;
        ConstantBufferRecord* r = &q;
        if (eye == 0 || eye == 1)
        {
            // Two null variants are equal too, so an unlinked entry is skipped here.
            if (linkedOnly && q.eyeVariants[0] == q.eyeVariants[1])
                continue;
            if (q.eyeVariants[eye] != nullptr)
                r = q.eyeVariants[eye];
        }
        if (r->dirty)
            Upload(*r, e.key);
        // The variant's buffer goes to the combined entry's binding point; the variant's own
        // bindIndex is not consulted.
        if (q.bindIndex >= 0 && r->data != nullptr)
            m_Api.BindBufferBase(kGLIndexedUniform, q.bindIndex, r->data->GetName());
    }
}

// Belongs after Apply, which may have exchanged the buffers whose use is recorded here.
void ConstantBufferCache::MarkBoundUsed()
{
    // A linked entry may have bound either eye's buffer: both count as read, so neither is
    // rewritten in place while the GPU may still read it.
    for (Entry& e : m_Entries)
    {
        if (e.record->bindIndex < 0)
            continue;
        for (ConstantBufferRecord* r : {e.record, e.record->eyeVariants[0], e.record->eyeVariants[1]})
            if (r != nullptr && r->data != nullptr)
                r->data->RecordUse();
    }
}
