/*
 * Holds the bucket shared by tables without storage and the seeded xxHash32 wrapper.
 */
#include "Runtime/Containers/HashMap.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace hash_table_detail
{
    // kEmptyWord throughout.
    alignas(64) const uint32_t kEmptyBucketStorage[16] = {};
    // Otherwise a lookup on a table without storage would probe forever.
    static_assert(kEmptyWord == 0, "an empty bucket is zero bytes");
}

uint32_t ComputeHashMapXXH32(const void* data, size_t length)
{
    return XXH32(data, length, 0x8F37154Bu);
}
