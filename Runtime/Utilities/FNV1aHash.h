#pragma once

#include <cstddef>
#include <cstdint>

// 32-bit FNV-1a: start at the offset basis, XOR each byte in, multiply by the prime.
inline uint32_t ComputeFNV1aHash(const void* data, size_t length)
{
    const unsigned char* bytes = (const unsigned char*)data;
    uint32_t hash = 0x811C9DC5u;
    for (size_t i = 0; i < length; ++i)
    {
        hash ^= bytes[i];
        hash *= 16777619u;
    }
    return hash;
}
