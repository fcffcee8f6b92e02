#pragma once

// 128-bit identifiers and the text forms of identifiers and hashes.

#include "Runtime/Containers/CoreString.h"

#include <cstdint>

struct Hash128;

// 16 bytes, read as four 32-bit words.
struct GUID
{
    std::uint32_t data[4] = { 0, 0, 0, 0 };

    constexpr GUID() = default;
    constexpr GUID(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) : data { a, b, c, d } {}

    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }
    void Clear() { data[0] = data[1] = data[2] = data[3] = 0; }

    friend bool operator==(const GUID& a, const GUID& b)
    {
        return a.data[0] == b.data[0] && a.data[1] == b.data[1] && a.data[2] == b.data[2] && a.data[3] == b.data[3];
    }
    friend bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
    friend bool operator<(const GUID& a, const GUID& b)
    {
        for (int i = 0; i < 4; ++i)
            if (a.data[i] != b.data[i])
                return a.data[i] < b.data[i];
        return false;
    }
};

static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

enum { kGUIDStringLength = 32 };

// The 16 bytes of a new platform UUID.
GUID GenerateGUID();

// 32 lower-case hex digits: for each word in order, its nibbles from the least significant to
// the most significant (0x12345678 is written 87654321).
core::string GUIDToString(const GUID& guid);
// Writes the 32 digits and a terminator into `out` (33 bytes).
void GUIDToString(const GUID& guid, char* out);
// The inverse of GUIDToString: exactly 32 hex digits (either case). False, with `out`
// cleared, for any other text.
bool StringToGUID(const char* text, size_t length, GUID& out);
GUID StringToGUID(const core::string& text);

// Each of the 16 bytes in order as two lower-case hex digits.
core::string Hash128ToString(const Hash128& hash);
// XOR of the four 32-bit words (a hash-table key).
std::uint32_t Hash128ToUInt32(const Hash128& hash);

// Sets a 64-bit value to 0.
inline void ClearPointer(std::uint64_t* value) { *value = 0; }

// A {count, pointer} pair heading a free list.
struct FreeListHead
{
    std::uint64_t count = 0;
    void* pointer = nullptr;

    void Clear()
    {
        count = 0;
        pointer = nullptr;
    }
};
