#pragma once

// A 128-bit content hash: 16 bytes, also read as two 64-bit or four 32-bit words. Content keys
// (sprite data, reflection probes, GI inputs, web request payloads) are SpookyHash V2 results.

#include <cstddef>
#include <cstdint>

struct Hash128
{
    union
    {
        uint8_t bytes[16];
        uint32_t u32[4];
        uint64_t u64[2];
    } hashData;

    constexpr Hash128() : hashData{ { 0 } } {}
    Hash128(uint64_t first, uint64_t second)
    {
        hashData.u64[0] = first;
        hashData.u64[1] = second;
    }

    bool IsValid() const { return hashData.u64[0] != 0 || hashData.u64[1] != 0; }
    void Reset() { hashData.u64[0] = hashData.u64[1] = 0; }

    // Hashes count more bytes into this value (it is the seed pair and the result).
    void Append(const void* bytes, size_t count);

    bool operator==(const Hash128& other) const { return hashData.u64[0] == other.hashData.u64[0] && hashData.u64[1] == other.hashData.u64[1]; }
    bool operator!=(const Hash128& other) const { return !(*this == other); }
    bool operator<(const Hash128& other) const
    {
        if (hashData.u64[0] != other.hashData.u64[0])
            return hashData.u64[0] < other.hashData.u64[0];
        return hashData.u64[1] < other.hashData.u64[1];
    }
};

static_assert(sizeof(Hash128) == 16, "Hash128 is 16 bytes");

// SpookyHash V2 of the bytes from seeds 0, 0.
Hash128 ComputeHash128(const void* bytes, size_t count);
