#pragma once

// Concurrent get-or-create cache of graphics objects keyed by a plain record. Lookups of keys
// seen before take no lock and do not allocate; creation, insertion and growth are serialized by
// a mutex. The table is our own open-addressing table built for this: a bucket's key is written
// before its state is published (release), values are stored with release and read with
// acquire, and a table that must grow is copied, the copy published, and the old table freed at
// the end of the next frame, so a reader never probes memory that a writer changes under it.
//
// Keys are hashed (xxHash32, seed 0x8F37154B) and compared as raw bytes: they must be free of
// padding, and whoever builds one zero-fills it first.

#include "Runtime/GfxDevice/GfxEndOfFrame.h"
#include "Runtime/Threading/ReadWriteLock.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>

uint32_t GfxGenericHash(const void* key, size_t size);

// Keys are compared as raw bytes: no padding. Integer-only keys prove it by their type; a key
// with float members (no unique representation) declares itself padding-free by specialising this.
template<class Key> struct GfxCacheKeyIsPaddingFree : std::bool_constant<std::has_unique_object_representations_v<Key>> {};

// LocklessGet: lookups take no lock; a replaced table is freed at the end of the next frame.
// ReadWriteLocked: lookups take the read side of a ReadWriteLock; a replaced table is freed at
// once (no reader can be inside it while the writer holds the lock).
enum class GfxDoubleCacheConcurrencyPolicy
{
    LocklessGet,
    ReadWriteLocked,
};

template<class Key, class Value, GfxDoubleCacheConcurrencyPolicy Policy = GfxDoubleCacheConcurrencyPolicy::LocklessGet>
class GfxDoubleCache
{
    static constexpr bool kLockless = Policy == GfxDoubleCacheConcurrencyPolicy::LocklessGet;

    static_assert(std::is_trivially_copyable_v<Key> && GfxCacheKeyIsPaddingFree<Key>::value,
                  "cache keys are compared as raw bytes and must have no padding");
    static_assert(std::is_pointer_v<Value>, "cache values are published atomically");

public:
    enum { kMinBuckets = 32 };

    GfxDoubleCache() { m_Table.store(NewTable(kMinBuckets), std::memory_order_release); }
    ~GfxDoubleCache() { FreeTable(m_Table.load(std::memory_order_relaxed)); }

    GfxDoubleCache(const GfxDoubleCache&) = delete;
    GfxDoubleCache& operator=(const GfxDoubleCache&) = delete;

    // The value for key; create(key) makes it, once, when the key is new. A stored null stays:
    // create is not called again for that key.
    template<class Create>
    Value Get(const Key& key, Create&& create)
    {
        const uint32_t hash = GfxGenericHash(&key, sizeof(Key));
        if constexpr (kLockless)
        {
            Table* table = m_Table.load(std::memory_order_acquire);
            if (Bucket* b = Find(table, key, hash))
            {
                Value v = b->value.load(std::memory_order_acquire);
                if (v != nullptr)
                    return v;
            }
        }
        else
        {
            ReadWriteLock::AutoReadLock read(m_Lock);
            if (Bucket* b = Find(m_Table.load(std::memory_order_acquire), key, hash))
            {
                Value v = b->value.load(std::memory_order_acquire);
                if (v != nullptr)
                    return v;
            }
        }

        WriterLock lock(*this);
        Table* table;
        table = m_Table.load(std::memory_order_relaxed);
        if (Bucket* b = Find(table, key, hash))
            return b->value.load(std::memory_order_relaxed);
        if ((table->occupied + 1) * 2 > table->bucketCount)
        {
            uint32_t count = kMinBuckets;
            while (count / 2 <= table->occupied + 1)
                count *= 2;
            Table* grown = NewTable(count);
            for (uint32_t i = 0; i < table->bucketCount; ++i)
            {
                Bucket& old = table->buckets[i];
                if (old.state.load(std::memory_order_relaxed) != 0)
                    Insert(grown, old.key, GfxGenericHash(&old.key, sizeof(Key)))->value.store(old.value.load(std::memory_order_relaxed), std::memory_order_relaxed);
            }
            m_Table.store(grown, std::memory_order_release);
            if constexpr (kLockless)
                RetireTable(table);
            else
                FreeTable(table);
            table = grown;
        }
        // The key is visible before its value: readers that see a null value take the lock.
        Bucket* inserted = Insert(table, key, hash);
        Value v = create(key);
        inserted->value.store(v, std::memory_order_release);
        return v;
    }

    // Forgets every entry (values are not destroyed). Readers still inside the old table finish
    // safely: it is freed at the end of the next frame.
    void Clear()
    {
        WriterLock lock(*this);
        Table* old = m_Table.load(std::memory_order_relaxed);
        m_Table.store(NewTable(kMinBuckets), std::memory_order_release);
        if constexpr (kLockless)
            RetireTable(old);
        else
            FreeTable(old);
    }

    uint32_t GetBucketCount() const { return m_Table.load(std::memory_order_acquire)->bucketCount; }
    uint32_t GetEntryCount() const { return m_Table.load(std::memory_order_acquire)->occupied; }

    // Calls f(key, value) for every entry, under the writer lock.
    template<class F> void ForEach(F&& f)
    {
        WriterLock lock(*this);
        Table* table = m_Table.load(std::memory_order_relaxed);
        for (uint32_t i = 0; i < table->bucketCount; ++i)
            if (table->buckets[i].state.load(std::memory_order_relaxed) != 0)
                f(table->buckets[i].key, table->buckets[i].value.load(std::memory_order_relaxed));
    }

private:
    // The writers' lock of either policy.
    struct WriterLock
    {
        explicit WriterLock(GfxDoubleCache& cache) : m_Cache(cache)
        {
            if constexpr (kLockless)
                m_Cache.m_Mutex.lock();
            else
                m_Cache.m_Lock.WriteLock();
        }
        ~WriterLock()
        {
            if constexpr (kLockless)
                m_Cache.m_Mutex.unlock();
            else
                m_Cache.m_Lock.WriteUnlock();
        }
        GfxDoubleCache& m_Cache;
    };

    struct Bucket
    {
        std::atomic<uint32_t> state; // 0 empty, 1 key present
        Key key;
        std::atomic<Value> value;
    };
    struct Table
    {
        uint32_t bucketCount;
        uint32_t occupied; // written under the mutex only
        Bucket buckets[1];
    };

    static Table* NewTable(uint32_t count)
    {
        const size_t bytes = offsetof(Table, buckets) + sizeof(Bucket) * count;
        void* memory = ::operator new(bytes, std::align_val_t(alignof(Table)));
        Table* t = static_cast<Table*>(memory);
        t->bucketCount = count;
        t->occupied = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            // Value-initialised: the whole bucket, key included, is zeroed before any constructor runs.
            Bucket* b = new (&t->buckets[i]) Bucket();
            b->state.store(0, std::memory_order_relaxed);
            b->value.store(nullptr, std::memory_order_relaxed);
        }
        return t;
    }
    static void FreeTable(Table* t)
    {
        ::operator delete(t, std::align_val_t(alignof(Table)));
    }
    static void RetireTable(Table* t)
    {
        RegisterEndOfFrameCallback([t]() { FreeTable(t); }, true);
    }

    static Bucket* Find(Table* t, const Key& key, uint32_t hash)
    {
        const uint32_t mask = t->bucketCount - 1;
        uint32_t pos = hash & mask;
        for (uint32_t probe = 1; probe <= t->bucketCount; ++probe)
        {
            Bucket& b = t->buckets[pos];
            if (b.state.load(std::memory_order_acquire) == 0)
                return nullptr;
            if (memcmp(&b.key, &key, sizeof(Key)) == 0)
                return &b;
            pos = (pos + probe) & mask;
        }
        return nullptr;
    }
    // Under the mutex, with room for one more key that is known to be absent.
    static Bucket* Insert(Table* t, const Key& key, uint32_t hash)
    {
        const uint32_t mask = t->bucketCount - 1;
        uint32_t pos = hash & mask;
        for (uint32_t probe = 1;; ++probe)
        {
            Bucket& b = t->buckets[pos];
            if (b.state.load(std::memory_order_relaxed) == 0)
            {
                memcpy(&b.key, &key, sizeof(Key));
                b.state.store(1, std::memory_order_release);
                ++t->occupied;
                return &b;
            }
            pos = (pos + probe) & mask;
        }
    }

    std::atomic<Table*> m_Table;
    std::mutex m_Mutex;
    ReadWriteLock m_Lock;
};
