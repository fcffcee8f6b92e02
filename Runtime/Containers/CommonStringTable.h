#pragma once

// The common-string buffer: one static block of the names that occur most often in type trees
// and objects, each followed by one zero byte and ending with the empty string. A name's byte
// offset inside the buffer is written into serialized type trees, so the order is fixed for good.
// CommonStringTable finds a name's copy in the buffer by its FNV-1a hash.

#include "Runtime/Containers/dynamic_array.h"

#include <cstdint>

// The buffer and its size in bytes (the empty string's terminator included).
const char* GetCommonStringBufferBegin();
const char* GetCommonStringBufferEnd();
size_t GetCommonStringBufferSize();
// The empty string that ends the buffer.
const char* GetEmptyCommonString();
// True when the pointer lies inside the buffer.
bool IsCommonStringPointer(const char* text);

class CommonStringTable
{
public:
    enum { kBucketCount = 21 };

    struct Entry
    {
        uint32_t hash;
        const char* text;
    };

    // Hashes every text of the buffer (the final empty one included) into its bucket.
    explicit CommonStringTable(MemLabelId label);

    // Null, or a pointer already inside the buffer, is returned as it is; otherwise the
    // buffer's copy of the text or null.
    const char* Find(const char* text) const;

    MemLabelId GetMemoryLabel() const { return m_Label; }
    const dynamic_array<Entry>& GetBucket(int index) const { return m_Buckets[index]; }

    // The static-initialisation node (order -1) creates the process-wide table under label 68
    // and destroys it at shutdown.
    static void StaticInitialize(void* userData);
    static void StaticDestroy(void* userData);

private:
    MemLabelId m_Label;
    dynamic_array<Entry> m_Buckets[kBucketCount];
};

// The process-wide table, or null before start-up created it.
CommonStringTable* GetCommonStringTable();
