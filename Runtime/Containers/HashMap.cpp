#include "Runtime/Containers/HashMap.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace hash_table_detail
{
    alignas(64) const uint32_t kEmptyBucketStorage[16] = {
        kEmptyHash, kEmptyHash, kEmptyHash, kEmptyHash, kEmptyHash, kEmptyHash, kEmptyHash, kEmptyHash,
        kEmptyHash, kEmptyHash, kEmptyHash, kEmptyHash, kEmptyHash, kEmptyHash, kEmptyHash, kEmptyHash
    };
}

uint32_t ComputeHashMapXXH32(const void* data, size_t length)
{
    return XXH32(data, length, 0x8F37154Bu);
}
