/*
 * Creates 128-bit identifiers and converts them, and Hash128 values, to text. GenerateGUID fills
 * the four words from a platform UUID; GUIDToString and StringToGUID walk them in the same nibble
 * order, so text read back gives the same GUID. Hash128ToString goes byte by byte instead, so
 * StringToGUID does not undo it.
 */
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdio>
#include <cstring>
#include <uuid/uuid.h>

namespace
{
    const char kHexDigits[] = "0123456789abcdef";

    int HexValue(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
}

GUID GenerateGUID()
{
    uuid_t uuid;
    uuid_generate(uuid);
    static_assert(sizeof(uuid_t) == sizeof(GUID));
    GUID guid;
    // The bytes are copied unchanged, so word values follow the machine's byte order: bytes 12 34
    // 56 78 become 0x78563412 on a little-endian one and print as 21436587.
    std::memcpy(guid.data, uuid, sizeof(guid.data));
    return guid;
}

void GUIDToString(const GUID& guid, char* out)
{
    for (int word = 0; word < 4; ++word)
    {
        std::uint32_t value = guid.data[word];
        for (int nibble = 0; nibble < 8; ++nibble)
        {
            out[word * 8 + nibble] = kHexDigits[value & 0xF];
            value >>= 4;
        }
    }
    out[kGUIDStringLength] = '\0';
}

core::string GUIDToString(const GUID& guid)
{
    char text[kGUIDStringLength + 1];
    GUIDToString(guid, text);
    return core::string(text, static_cast<size_t>(kGUIDStringLength));
}

bool StringToGUID(const char* text, size_t length, GUID& out)
{
    out.Clear();
    if (text == nullptr || length != kGUIDStringLength)
        return false;
    GUID result;
    for (int word = 0; word < 4; ++word)
    {
        std::uint32_t value = 0;
        // The text holds the lowest nibble first, so the word is rebuilt from the end of its eight
        // digits: 87654321 is taken from the 1 to the 8 and gives 0x12345678.
        for (int nibble = 7; nibble >= 0; --nibble)
        {
            const int digit = HexValue(text[word * 8 + nibble]);
            if (digit < 0)
                return false;
            value = (value << 4) | static_cast<std::uint32_t>(digit);
        }
        result.data[word] = value;
    }
    out = result;
    return true;
}

GUID StringToGUID(const core::string& text)
{
    GUID guid;
    StringToGUID(text.c_str(), text.size(), guid);
    return guid;
}

core::string Hash128ToString(const Hash128& hash)
{
    char text[33];
    // Each call also writes a terminator, which the next pair overwrites; the last one lands in
    // text[32].
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + i * 2, 3, "%02hhx", hash.hashData.bytes[i]);
    return core::string(text, static_cast<size_t>(32));
}

std::uint32_t Hash128ToUInt32(const Hash128& hash)
{
    return hash.hashData.u32[0] ^ hash.hashData.u32[1] ^ hash.hashData.u32[2] ^ hash.hashData.u32[3];
}
