#pragma once

// The name registries of shaders (property names, keywords, tags) own a heap copy of every name
// they key on, under the shaders' label; these are the copy and the final release of such a map.

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/ReadWriteSpinLock.h"

#include <cstring>

// A copy of the text with its terminating zero (16-byte aligned).
inline char* CopyShaderName(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(ZOLVA_MALLOC_ALIGNED(kMemShader, length + 1, 16));
    std::memcpy(copy, text, length + 1);
    return copy;
}

inline void FreeShaderName(const char* copy)
{
    ZOLVA_FREE(kMemShader, const_cast<char*>(copy));
}

// Creates the registry's empty map under its write lock; false when it already exists.
template<class NameMap>
bool CreateShaderNameMap(NameMap*& registry, ReadWriteSpinLock& lock)
{
    lock.WriteLock();
    const bool create = registry == nullptr;
    if (create)
        registry = ZOLVA_NEW(NameMap, kMemShader)();
    lock.WriteUnlock();
    return create;
}

// Detaches the registry's map under its write lock, then frees every key copy and the map.
template<class NameMap>
void DeleteShaderNameMap(NameMap*& registry, ReadWriteSpinLock& lock)
{
    lock.WriteLock();
    NameMap* map = registry;
    registry = nullptr;
    lock.WriteUnlock();
    if (map == nullptr)
        return;
    for (auto& entry : *map)
        FreeShaderName(entry.first);
    ZOLVA_DELETE(map, kMemShader);
}
