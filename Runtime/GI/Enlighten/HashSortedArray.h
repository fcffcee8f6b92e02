#pragma once

// Collections the realtime GI runtime keys by a system's or probe set's 128-bit hash. Keys order
// by their first 64-bit word, then the second (both unsigned), as Hash128::operator< does.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Platform/Enlighten/GeoBase.h"

#include <algorithm>
#include <cstring>
#include <utility>

// In namespace GI: the engine's containers already have a HashSet template.
namespace GI
{
inline const Hash128& HashSortedArrayKey(const Hash128& element) { return element; }
template<typename T> inline const Hash128& HashSortedArrayKey(const T& element) { return element.key; }

// An array keyed by the hash at the start of each element, sorted (and freed of duplicate keys)
// only when it is next read, with a hash of all its keys that two equal sets share however they
// were built.
template<typename T>
class HashSortedArray
{
public:
    HashSortedArray() : m_Data(kMemGI), m_SortDirty(false), m_HashDirty(false) {}
    ~HashSortedArray() { Clear(); }
    HashSortedArray(const HashSortedArray&) = default;
    HashSortedArray& operator=(const HashSortedArray&) = default;

    void Sort()
    {
        if (!m_SortDirty)
            return;
        if (m_Data.size() >= 2)
        {
            std::sort(m_Data.begin(), m_Data.end(), [](const T& a, const T& b) { return HashSortedArrayKey(a) < HashSortedArrayKey(b); });
            T* last = std::unique(m_Data.begin(), m_Data.end(), [](const T& a, const T& b) { return HashSortedArrayKey(a) == HashSortedArrayKey(b); });
            m_Data.resize_uninitialized((size_t)(last - m_Data.begin()));
        }
        m_SortDirty = false;
    }

    // A new zeroed element at the end; the caller fills it (the flags are set here for it).
    T& Append()
    {
        T& element = m_Data.push_back();
        std::memset(static_cast<void*>(&element), 0, sizeof(T));
        MarkDirty();
        return element;
    }
    void Append(const T& value)
    {
        m_Data.push_back(value);
        MarkDirty();
    }

    void Remove(const Hash128& key)
    {
        T* found = Find(key);
        if (found == End())
            return;
        *found = m_Data.back();
        m_Data.pop_back();
        MarkDirty();
    }

    T* Find(const Hash128& key)
    {
        Sort();
        T* first = std::lower_bound(m_Data.begin(), m_Data.end(), key, [](const T& e, const Hash128& k) { return HashSortedArrayKey(e) < k; });
        if (first != m_Data.end() && HashSortedArrayKey(*first) == key)
            return first;
        return End();
    }
    bool Contains(const Hash128& key) { return Find(key) != End(); }

    T* Begin() { return m_Data.begin(); }
    T* End() { return m_Data.end(); }
    const T* Begin() const { return m_Data.begin(); }
    const T* End() const { return m_Data.end(); }
    size_t Size() const { return m_Data.size(); }
    bool IsSortDirty() const { return m_SortDirty; }
    bool IsHashDirty() const { return m_HashDirty; }

    Hash128 CombinedHash()
    {
        if (m_HashDirty)
        {
            uint64_t h1 = 0, h2 = 0;
            Sort();
            for (const T& element : m_Data)
                SpookyHashV2Hash128(&HashSortedArrayKey(element), sizeof(Hash128), &h1, &h2);
            m_CombinedHash = Hash128(h1, h2);
            m_HashDirty = false;
        }
        return m_CombinedHash;
    }

    void Clear()
    {
        m_Data.clear_dealloc();
        MarkDirty();
    }

    void MarkDirty()
    {
        m_SortDirty = true;
        m_HashDirty = true;
    }

protected:
    dynamic_array<T> m_Data;
    bool m_SortDirty;
    alignas(16) Hash128 m_CombinedHash;
    bool m_HashDirty;
};

struct HashSetDifference
{
    dynamic_array<Hash128> added{kMemGI};    // in the other set, not in this one
    dynamic_array<Hash128> removed{kMemGI};  // in this set, not in the other one
};

class HashSet : public HashSortedArray<Hash128>
{
public:
    void AssignKeys(const dynamic_array<Hash128>& keys)
    {
        m_Data.assign(keys.begin(), keys.end());
        MarkDirty();
    }
    // Both lists ascending; returns their total size, 0 at once when the combined hashes match.
    size_t Difference(HashSet& other, HashSetDifference& out);
};

struct HashGuidRecord
{
    Hash128 key;
    Geo::GeoGuid guid;
};
static_assert(sizeof(HashGuidRecord) == 32, "a hash and a kit GUID");
using HashGuidArray = HashSortedArray<HashGuidRecord>;

// A light the runtime manager registered with the kit: its hash, then fields the manager owns.
struct LightRecord
{
    Hash128 key;
    uint64_t word16;
    uint8_t body[88];
    uint64_t word112;
    uint64_t word120;
    uint64_t word128;
};
static_assert(sizeof(LightRecord) == 136, "light records are 136 bytes");
using LightRecordArray = HashSortedArray<LightRecord>;

// A vector of hashes kept sorted and unique, under the GI label at 16-byte alignment.
class SortedHashVector
{
public:
    static constexpr size_t kMaxElements = 0x7FFFFFFF;

    SortedHashVector() : m_Data(kMemGI) {}
    // (position, inserted); a full vector inserts nothing and logs an error.
    std::pair<size_t, bool> InsertUnique(const Hash128& key);
    bool Erase(const Hash128& key);
    bool Contains(const Hash128& key) const;
    size_t Size() const { return m_Data.size(); }
    const Hash128& operator[](size_t index) const { return m_Data[index]; }
    const Hash128* begin() const { return m_Data.begin(); }
    const Hash128* end() const { return m_Data.end(); }

private:
    dynamic_array<Hash128, 16> m_Data;
};

// SpookyHash V2 of a's 4 bytes from seeds 0, then of b's 4 bytes seeded with that result.
Hash128 HashOfIntPair(int a, int b);

}  // namespace GI

// Ordered-map comparator for pairs of object pointers: by the first address, then the second.
struct PointerPairLess
{
    template<typename P> bool operator()(const std::pair<P*, P*>& a, const std::pair<P*, P*>& b) const
    {
        const uintptr_t a0 = reinterpret_cast<uintptr_t>(a.first), b0 = reinterpret_cast<uintptr_t>(b.first);
        if (a0 != b0)
            return a0 < b0;
        return reinterpret_cast<uintptr_t>(a.second) < reinterpret_cast<uintptr_t>(b.second);
    }
};
