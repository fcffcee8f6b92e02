/*
 * Hashes a key's raw bytes with XXH32, compiled inline here.
 */
#include "Runtime/GfxDevice/GfxDoubleCache.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

uint32_t GfxGenericHash(const void* key, size_t size)
{
    return XXH32(key, size, 0x8F37154Bu);
}
