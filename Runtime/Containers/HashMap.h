#pragma once

// The engine's one open-addressing hash table, for maps and sets alike.
//
// Buckets hold {stored hash, key[, value]}. The stored hash is the key's 32-bit hash with its two
// low bits cleared, so the two values with those bits set mark an empty bucket (0xFFFFFFFF) and a
// deleted one (0xFFFFFFFE). A lookup compares the stored hash before the key. The home bucket is
// (hash >> shift) & mask, the shift coming from the hasher; the k-th probe moves k buckets further
// (home, +1, +3, +6, ...). Erasure only marks the bucket deleted; nothing moves.
//
// In memory a bucket keeps the complement of its stored hash, so that an empty bucket is all zero
// bytes: a large table's fresh storage is handed out as untouched zero pages, and only the pages
// its entries land on take memory (the instance-id map starts at 262,144 buckets, 4 MiB, where a
// scene holds some hundreds or thousands of objects).
//
// The table is rebuilt before an insertion when no never-used bucket is left: at the same size
// when fewer than a third of the buckets are live (only the deleted markers go), else at double
// the size (an empty table starts at 64). The load (live plus deleted) so never exceeds two
// thirds. A rebuild re-inserts every live entry from its stored hash, without hashing the key
// again. A table without buckets points at one shared read-only bucket marked empty, so a lookup
// on it misses without a branch.
//
// Iteration runs in bucket order. Iterators and pointers into the table stay valid until the next
// insertion that rebuilds it.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Memory/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace hash_table_detail
{
    enum : uint32_t
    {
        kEmptyHash = 0xFFFFFFFFu,
        kDeletedHash = 0xFFFFFFFEu,
        kHashMask = ~3u,
        kMinimumCapacity = 64
    };

    // The bucket word of a stored hash, and the words of the two markers. Words of real hashes
    // have both low bits set, so every word above kDeletedWord is a live bucket.
    inline constexpr uint32_t BucketWord(uint32_t storedHash) { return ~storedHash; }
    inline constexpr uint32_t StoredHash(uint32_t word) { return ~word; }
    inline constexpr uint32_t kEmptyWord = BucketWord(kEmptyHash);
    inline constexpr uint32_t kDeletedWord = BucketWord(kDeletedHash);

    // The shared bucket of tables without storage: only its first word (marked empty) is read.
    alignas(64) extern const uint32_t kEmptyBucketStorage[16];

    // Robert Jenkins' 32-bit integer hash.
    inline uint32_t JenkinsHash32(uint32_t x)
    {
        x = (x + 0x7ED55D16u) + (x << 12);
        x = (x ^ 0xC761C23Cu) ^ (x >> 19);
        x = (x + 0x165667B1u) + (x << 5);
        x = (x + 0xD3A2646Cu) ^ (x << 9);
        x = (x + 0xFD7046C5u) + (x << 3);
        x = (x ^ 0xB55A4F09u) ^ (x >> 16);
        return x;
    }

    // Buckets the table may fill before it must be rebuilt: floor(2 * capacity / 3).
    inline uint32_t MaxLoad(uint32_t capacity) { return (uint32_t)(((uint64_t)capacity * 2) / 3); }
}

// xxHash32 with the engine's seed 0x8F37154B over the bytes.
uint32_t ComputeHashMapXXH32(const void* data, size_t length);

// ---- hashers: operator() gives the full 32-bit hash, kIndexShift places it in the table ----

// Signed or unsigned 32-bit integer keys (instance ids, class ids).
struct IntHashFunctor
{
    enum { kIndexShift = 3 };
    uint32_t operator()(int32_t key) const { return hash_table_detail::JenkinsHash32((uint32_t)key); }
    uint32_t operator()(uint32_t key) const { return hash_table_detail::JenkinsHash32(key); }
};

// Pointer keys: the low 32 bits of the address times 0x106689D45497FDB5.
struct PointerHashFunctor
{
    enum { kIndexShift = 4 };
    uint32_t operator()(const void* key) const
    {
        return (uint32_t)((uint64_t)(uintptr_t)key * 0x106689D45497FDB5ull);
    }
};

// Zero-terminated texts hashed with 32-bit FNV-1a (class names).
struct ConstCharPtrFNV1aHash
{
    enum { kIndexShift = 3 };
    uint32_t operator()(const char* key) const
    {
        uint32_t hash = 0x811C9DC5u;
        for (const unsigned char* p = (const unsigned char*)key; *p != 0; ++p)
        {
            hash ^= *p;
            hash *= 16777619u;
        }
        return hash;
    }
};

struct ConstCharPtrEqualTo
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }
};

// Engine strings hashed with xxHash32 over their bytes.
struct StringXXH32Hash
{
    enum { kIndexShift = 3 };
    uint32_t operator()(const core::string& key) const { return ComputeHashMapXXH32(key.c_str(), key.size()); }
};

// Plain keys (padding-free records) hashed with xxHash32 over their bytes and compared bytewise.
template<typename TKey>
struct PlainKeyXXH32Hash
{
    enum { kIndexShift = 3 };
    uint32_t operator()(const TKey& key) const { return ComputeHashMapXXH32(&key, sizeof(TKey)); }
};

template<typename TKey>
struct PlainKeyEqualTo
{
    bool operator()(const TKey& a, const TKey& b) const { return std::memcmp(&a, &b, sizeof(TKey)) == 0; }
};

template<typename TKey>
struct HashDefaultEqualTo
{
    bool operator()(const TKey& a, const TKey& b) const { return a == b; }
};

// ---- buckets ----

template<typename TKey, typename TValue>
struct HashMapBucket
{
    typedef TKey key_type;
    uint32_t word; // hash_table_detail::BucketWord of the stored hash
    TKey key;
    TValue value;

    const TKey& GetKey() const { return key; }
    uint32_t stored_hash() const { return hash_table_detail::StoredHash(word); }
};

template<typename TKey>
struct HashSetBucket
{
    typedef TKey key_type;
    uint32_t word; // hash_table_detail::BucketWord of the stored hash
    TKey key;

    const TKey& GetKey() const { return key; }
    uint32_t stored_hash() const { return hash_table_detail::StoredHash(word); }
};

// ---- the table ----

template<typename TBucket, typename THash, typename TEqual>
class HashTable
{
public:
    typedef typename TBucket::key_type key_type;
    typedef TBucket bucket_type;

    template<typename TTable, typename TBucketRef>
    class iterator_base
    {
    public:
        iterator_base() : m_Bucket(nullptr), m_End(nullptr) {}
        iterator_base(TBucketRef* bucket, TBucketRef* end) : m_Bucket(bucket), m_End(end) { SkipUnused(); }
        // A const iterator from a mutable one.
        template<typename TOther>
        iterator_base(const TOther& other) : m_Bucket(other.bucket()), m_End(other.bucket_end()) {}

        TBucketRef& operator*() const { return *m_Bucket; }
        TBucketRef* operator->() const { return m_Bucket; }
        iterator_base& operator++()
        {
            ++m_Bucket;
            SkipUnused();
            return *this;
        }
        iterator_base operator++(int)
        {
            iterator_base old = *this;
            ++*this;
            return old;
        }
        template<typename TOther>
        bool operator==(const TOther& other) const { return m_Bucket == other.bucket(); }
        template<typename TOther>
        bool operator!=(const TOther& other) const { return m_Bucket != other.bucket(); }

        TBucketRef* bucket() const { return m_Bucket; }
        TBucketRef* bucket_end() const { return m_End; }

    private:
        void SkipUnused()
        {
            while (m_Bucket < m_End && m_Bucket->word <= hash_table_detail::kDeletedWord)
                ++m_Bucket;
        }

        TBucketRef* m_Bucket;
        TBucketRef* m_End;
    };

    typedef iterator_base<HashTable, TBucket> iterator;
    typedef iterator_base<const HashTable, const TBucket> const_iterator;

    explicit HashTable(MemLabelId label = kMemHashMap)
        : m_Buckets(EmptyBuckets()), m_Mask(0), m_Count(0), m_FreeCount(0), m_Label(label), m_HasStorage(false)
    {
    }

    HashTable(const HashTable& other)
        : m_Buckets(EmptyBuckets()), m_Mask(0), m_Count(0), m_FreeCount(0), m_Label(other.m_Label), m_HasStorage(false)
    {
        CopyFrom(other);
    }

    HashTable(HashTable&& other) noexcept
        : m_Buckets(other.m_Buckets), m_Mask(other.m_Mask), m_Count(other.m_Count), m_FreeCount(other.m_FreeCount),
          m_Label(other.m_Label), m_HasStorage(other.m_HasStorage)
    {
        other.ResetToEmpty();
    }

    HashTable& operator=(const HashTable& other)
    {
        if (this != &other)
        {
            clear_dealloc();
            CopyFrom(other);
        }
        return *this;
    }

    HashTable& operator=(HashTable&& other) noexcept
    {
        if (this != &other)
        {
            clear_dealloc();
            m_Buckets = other.m_Buckets;
            m_Mask = other.m_Mask;
            m_Count = other.m_Count;
            m_FreeCount = other.m_FreeCount;
            m_Label = other.m_Label;
            m_HasStorage = other.m_HasStorage;
            other.ResetToEmpty();
        }
        return *this;
    }

    ~HashTable() { clear_dealloc(); }

    // ---- queries ----

    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    // Number of buckets (0 for a table without storage).
    size_t bucket_count() const { return m_HasStorage ? (size_t)m_Mask + 1 : 0; }
    // Never-used buckets that may still be filled before the next rebuild.
    size_t free_count() const { return m_FreeCount; }
    MemLabelId get_memory_label() const { return m_Label; }
    // The label may change only while the table owns no storage.
    void set_memory_label(MemLabelId label)
    {
        if (!m_HasStorage)
            m_Label = label;
    }

    // Position of an entry's bucket in the bucket array.
    size_t bucket_index(const_iterator it) const { return (size_t)(it.bucket() - m_Buckets); }

    iterator begin() { return iterator(m_Buckets, BucketsEnd()); }
    iterator end() { return iterator(BucketsEnd(), BucketsEnd()); }
    const_iterator begin() const { return const_iterator(m_Buckets, BucketsEnd()); }
    const_iterator end() const { return const_iterator(BucketsEnd(), BucketsEnd()); }

    template<typename TLookup>
    iterator find(const TLookup& key)
    {
        return iterator(FindBucket(key), BucketsEnd());
    }

    template<typename TLookup>
    const_iterator find(const TLookup& key) const
    {
        return const_iterator(const_cast<HashTable*>(this)->FindBucket(key), BucketsEnd());
    }

    template<typename TLookup>
    bool contains(const TLookup& key) const { return const_cast<HashTable*>(this)->FindBucket(key) != BucketsEnd(); }

    template<typename TLookup>
    size_t count(const TLookup& key) const { return contains(key) ? 1 : 0; }

    // ---- changes ----

    // Erases the key's entry; false when it was absent.
    template<typename TLookup>
    bool erase(const TLookup& key)
    {
        TBucket* bucket = FindBucket(key);
        if (bucket == BucketsEnd())
            return false;
        EraseBucket(bucket);
        return true;
    }

    void erase(iterator it)
    {
        if (it.bucket() != BucketsEnd())
            EraseBucket(it.bucket());
    }

    // Removes every entry; the storage is kept.
    void clear()
    {
        if (!m_HasStorage)
            return;
        TBucket* end = BucketsEnd();
        for (TBucket* b = m_Buckets; b != end; ++b)
        {
            if (b->word > hash_table_detail::kDeletedWord)
                DestroyBucket(b);
            b->word = hash_table_detail::kEmptyWord;
        }
        m_Count = 0;
        m_FreeCount = hash_table_detail::MaxLoad(m_Mask + 1);
    }

    // Removes every entry and frees the storage.
    void clear_dealloc()
    {
        if (!m_HasStorage)
            return;
        TBucket* end = BucketsEnd();
        for (TBucket* b = m_Buckets; b != end; ++b)
            if (b->word > hash_table_detail::kDeletedWord)
                DestroyBucket(b);
        FreeWithLabel(m_Buckets, m_Label);
        ResetToEmpty();
    }

    // Rebuilds the table with at least the given number of buckets (rounded up to a power of two,
    // at least 64); never shrinks below what the live entries need.
    void reserve_buckets(size_t bucketCount)
    {
        uint32_t capacity = hash_table_detail::kMinimumCapacity;
        while (capacity < bucketCount && capacity < 0x80000000u)
            capacity *= 2;
        while (hash_table_detail::MaxLoad(capacity) <= m_Count)
            capacity *= 2;
        if (m_HasStorage && capacity <= m_Mask + 1)
            return;
        Rebuild(capacity);
    }

protected:
    // Inserts a bucket for key unless present. Returns the bucket and whether it is new; a new
    // bucket has its hash and key set and the caller constructs the rest.
    template<typename TLookup>
    std::pair<TBucket*, bool> InsertKey(const TLookup& key)
    {
        if (m_FreeCount == 0)
            Grow();

        const uint32_t hash = THash()(key) & hash_table_detail::kHashMask;
        const uint32_t word = hash_table_detail::BucketWord(hash);
        uint32_t index = (hash >> THash::kIndexShift) & m_Mask;
        TBucket* firstDeleted = nullptr;
        for (uint32_t step = 1;; ++step)
        {
            TBucket* b = m_Buckets + index;
            if (b->word == word && TEqual()(b->GetKey(), key))
                return std::make_pair(b, false);
            if (b->word == hash_table_detail::kEmptyWord)
            {
                if (firstDeleted != nullptr)
                    b = firstDeleted;
                else
                    --m_FreeCount;
                b->word = word;
                new (&b->key) key_type(key);
                ++m_Count;
                return std::make_pair(b, true);
            }
            if (b->word == hash_table_detail::kDeletedWord && firstDeleted == nullptr)
                firstDeleted = b;
            index = (index + step) & m_Mask;
        }
    }

    template<typename TLookup>
    TBucket* FindBucket(const TLookup& key)
    {
        const uint32_t hash = THash()(key) & hash_table_detail::kHashMask;
        const uint32_t word = hash_table_detail::BucketWord(hash);
        uint32_t index = (hash >> THash::kIndexShift) & m_Mask;
        for (uint32_t step = 1;; ++step)
        {
            TBucket* b = m_Buckets + index;
            if (b->word == word && TEqual()(b->GetKey(), key))
                return b;
            if (b->word == hash_table_detail::kEmptyWord)
                return BucketsEnd();
            index = (index + step) & m_Mask;
        }
    }

    TBucket* BucketsEnd() const { return m_Buckets + (m_HasStorage ? m_Mask + 1 : 0); }

    void EraseBucket(TBucket* bucket)
    {
        DestroyBucket(bucket);
        bucket->word = hash_table_detail::kDeletedWord;
        --m_Count;
    }

    static void DestroyBucket(TBucket* bucket)
    {
        if constexpr (!std::is_trivially_destructible_v<TBucket>)
        {
            // Only the key (and the value) were constructed; the bucket word is plain.
            DestroyMembers(bucket);
        }
    }

private:
    static void DestroyMembers(HashSetBucket<key_type>* bucket) { bucket->key.~key_type(); }
    template<typename TValue>
    static void DestroyMembers(HashMapBucket<key_type, TValue>* bucket)
    {
        bucket->key.~key_type();
        bucket->value.~TValue();
    }

    static void MoveMembers(HashSetBucket<key_type>* to, HashSetBucket<key_type>* from)
    {
        new (&to->key) key_type(std::move(from->key));
    }
    template<typename TValue>
    static void MoveMembers(HashMapBucket<key_type, TValue>* to, HashMapBucket<key_type, TValue>* from)
    {
        new (&to->key) key_type(std::move(from->key));
        new (&to->value) TValue(std::move(from->value));
    }
    static void CopyMembers(HashSetBucket<key_type>* to, const HashSetBucket<key_type>* from)
    {
        new (&to->key) key_type(from->key);
    }
    template<typename TValue>
    static void CopyMembers(HashMapBucket<key_type, TValue>* to, const HashMapBucket<key_type, TValue>* from)
    {
        new (&to->key) key_type(from->key);
        new (&to->value) TValue(from->value);
    }

    static TBucket* EmptyBuckets()
    {
        return reinterpret_cast<TBucket*>(const_cast<uint32_t*>(hash_table_detail::kEmptyBucketStorage));
    }

    void ResetToEmpty()
    {
        m_Buckets = EmptyBuckets();
        m_Mask = 0;
        m_Count = 0;
        m_FreeCount = 0;
        m_HasStorage = false;
    }

    void Grow()
    {
        const uint32_t capacity = m_HasStorage ? m_Mask + 1 : 0;
        if (capacity == 0)
            Rebuild(hash_table_detail::kMinimumCapacity);
        else if (2 * (uint64_t)m_Count < hash_table_detail::MaxLoad(capacity))
            Rebuild(capacity);
        else
            Rebuild(capacity * 2);
    }

    void Rebuild(uint32_t capacity)
    {
        TBucket* buckets = (TBucket*)MallocWithLabel((size_t)capacity * sizeof(TBucket),
                                                     alignof(TBucket) > 16 ? alignof(TBucket) : 16, m_Label,
                                                     kAllocateOptionNone, __FILE__, __LINE__);
        // Every bucket empty: all zero bytes, the whole pages of a large array left untouched.
        LowLevelAllocator::ZeroFill(buckets, (size_t)capacity * sizeof(TBucket));

        const uint32_t mask = capacity - 1;
        if (m_HasStorage)
        {
            TBucket* end = BucketsEnd();
            for (TBucket* b = m_Buckets; b != end; ++b)
            {
                if (b->word <= hash_table_detail::kDeletedWord)
                    continue;
                uint32_t index = (hash_table_detail::StoredHash(b->word) >> THash::kIndexShift) & mask;
                for (uint32_t step = 1; buckets[index].word != hash_table_detail::kEmptyWord; ++step)
                    index = (index + step) & mask;
                buckets[index].word = b->word;
                MoveMembers(&buckets[index], b);
                DestroyBucket(b);
            }
            FreeWithLabel(m_Buckets, m_Label);
        }
        m_Buckets = buckets;
        m_Mask = mask;
        m_HasStorage = true;
        m_FreeCount = hash_table_detail::MaxLoad(capacity) - m_Count;
    }

    void CopyFrom(const HashTable& other)
    {
        if (other.m_Count == 0)
            return;
        Rebuild(other.m_Mask + 1);
        // Same capacity and probing: every live entry lands in the bucket it has in the source.
        for (uint32_t i = 0; i <= other.m_Mask; ++i)
        {
            const TBucket* from = other.m_Buckets + i;
            if (from->word <= hash_table_detail::kDeletedWord)
                continue;
            uint32_t index = (hash_table_detail::StoredHash(from->word) >> THash::kIndexShift) & m_Mask;
            for (uint32_t step = 1; m_Buckets[index].word != hash_table_detail::kEmptyWord; ++step)
                index = (index + step) & m_Mask;
            m_Buckets[index].word = from->word;
            CopyMembers(&m_Buckets[index], from);
            ++m_Count;
            --m_FreeCount;
        }
    }

protected:
    TBucket* m_Buckets;
    uint32_t m_Mask;
    uint32_t m_Count;
    uint32_t m_FreeCount;
    MemLabelId m_Label;
    bool m_HasStorage;
};

// Map form: buckets {hash, key, value}; iterators give the bucket (->key, ->value).
template<typename TKey, typename TValue, typename THash, typename TEqual = HashDefaultEqualTo<TKey> >
class HashMap : public HashTable<HashMapBucket<TKey, TValue>, THash, TEqual>
{
    typedef HashTable<HashMapBucket<TKey, TValue>, THash, TEqual> Base;

public:
    typedef TKey key_type;
    typedef TValue mapped_type;
    typedef typename Base::iterator iterator;
    typedef typename Base::const_iterator const_iterator;

    explicit HashMap(MemLabelId label = kMemHashMap) : Base(label) {}

    // Inserts (key, value) unless the key is present; an existing entry keeps its value. The bool
    // tells whether something was inserted.
    std::pair<iterator, bool> insert(const TKey& key, const TValue& value)
    {
        std::pair<HashMapBucket<TKey, TValue>*, bool> result = this->InsertKey(key);
        if (result.second)
            new (&result.first->value) TValue(value);
        return std::make_pair(iterator(result.first, this->BucketsEnd()), result.second);
    }

    // Inserts or overwrites.
    iterator insert_or_assign(const TKey& key, const TValue& value)
    {
        std::pair<HashMapBucket<TKey, TValue>*, bool> result = this->InsertKey(key);
        if (result.second)
            new (&result.first->value) TValue(value);
        else
            result.first->value = value;
        return iterator(result.first, this->BucketsEnd());
    }

    // The value of key, inserted default-constructed when absent.
    TValue& operator[](const TKey& key)
    {
        std::pair<HashMapBucket<TKey, TValue>*, bool> result = this->InsertKey(key);
        if (result.second)
            new (&result.first->value) TValue();
        return result.first->value;
    }

    // The value of key, or fallback when absent.
    template<typename TLookup>
    TValue find_value(const TLookup& key, const TValue& fallback) const
    {
        const HashMapBucket<TKey, TValue>* bucket = const_cast<HashMap*>(this)->FindBucket(key);
        return bucket != this->BucketsEnd() ? bucket->value : fallback;
    }
};

// Set form: buckets {hash, key}; iterators give the bucket (->key).
template<typename TKey, typename THash, typename TEqual = HashDefaultEqualTo<TKey> >
class HashSet : public HashTable<HashSetBucket<TKey>, THash, TEqual>
{
    typedef HashTable<HashSetBucket<TKey>, THash, TEqual> Base;

public:
    typedef TKey key_type;
    typedef typename Base::iterator iterator;
    typedef typename Base::const_iterator const_iterator;

    explicit HashSet(MemLabelId label = kMemHashMap) : Base(label) {}

    std::pair<iterator, bool> insert(const TKey& key)
    {
        std::pair<HashSetBucket<TKey>*, bool> result = this->InsertKey(key);
        return std::make_pair(iterator(result.first, this->BucketsEnd()), result.second);
    }
};

// ---- the names other parts of the engine use ----

// Keyed by 32-bit int with the Jenkins hash (the instance-id map's design).
template<typename TValue>
using IntHashMap = HashMap<int32_t, TValue, IntHashFunctor>;
typedef HashSet<int32_t, IntHashFunctor> IntHashSet;

// Keyed by pointer with the multiplicative pointer hash.
template<typename TPointer, typename TValue>
using PointerHashMap = HashMap<TPointer, TValue, PointerHashFunctor>;
template<typename TPointer>
using PointerHashSet = HashSet<TPointer, PointerHashFunctor>;

// Keyed by a plain record: xxHash32 over its bytes, compared bytewise.
template<typename TKey, typename TValue>
using PlainKeyHashMap = HashMap<TKey, TValue, PlainKeyXXH32Hash<TKey>, PlainKeyEqualTo<TKey> >;

// Keyed by engine string: xxHash32 over the characters. A set may take another hasher.
template<typename TValue>
using StringHashMap = HashMap<core::string, TValue, StringXXH32Hash>;
template<typename THash = StringXXH32Hash>
using BasicStringHashSet = HashSet<core::string, THash>;
typedef BasicStringHashSet<> StringHashSet;

// Keyed by zero-terminated text held elsewhere (the class registry's name map): FNV-1a, strcmp.
template<typename TValue>
using ConstCharPtrHashMap = HashMap<const char*, TValue, ConstCharPtrFNV1aHash, ConstCharPtrEqualTo>;
