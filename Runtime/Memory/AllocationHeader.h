#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The 8 bytes before a user pointer of the default allocator and of the large blocks of
// the dynamic heap allocator: (requested size << 1) | has-padding. With padding, the
// 32-bit word before the header holds the padding length and the bytes before it are
// filled with 0xAB. The raw block is requested with size + alignment + 7 bytes.
struct AllocationHeader
{
    static constexpr size_t kHeaderSize = 8;
    static constexpr uint8_t kPaddingFill = 0xAB;

    static size_t GetRequiredRawSize(size_t size, size_t alignment) { return size + alignment + 7; }

    // Bytes between the raw start and the header that make the user pointer aligned.
    static size_t CalculatePadding(const void* rawStart, size_t alignment)
    {
        return (alignment - 1) & (size_t)(-(intptr_t)rawStart - (intptr_t)kHeaderSize);
    }

    // Writes the header (and the padding marks) and returns the user pointer.
    static void* Init(void* rawStart, size_t size, size_t alignment)
    {
        size_t padding = CalculatePadding(rawStart, alignment);
        uint8_t* header = (uint8_t*)rawStart + padding;
        if (padding != 0)
        {
            uint32_t paddingWord = (uint32_t)padding;
            memset(rawStart, kPaddingFill, padding - sizeof(uint32_t));
            memcpy(header - sizeof(uint32_t), &paddingWord, sizeof(uint32_t));
        }
        uint64_t word = ((uint64_t)size << 1) | (padding != 0 ? 1u : 0u);
        memcpy(header, &word, sizeof(word));
        return header + kHeaderSize;
    }

    static uint64_t ReadWord(const void* userPtr)
    {
        uint64_t word;
        memcpy(&word, (const uint8_t*)userPtr - kHeaderSize, sizeof(word));
        return word;
    }
    static size_t GetRequestedSize(const void* userPtr) { return (size_t)(ReadWord(userPtr) >> 1); }
    static bool HasPadding(const void* userPtr) { return (ReadWord(userPtr) & 1) != 0; }
    static size_t GetPadding(const void* userPtr)
    {
        if (!HasPadding(userPtr))
            return 0;
        uint32_t paddingWord;
        memcpy(&paddingWord, (const uint8_t*)userPtr - kHeaderSize - sizeof(uint32_t), sizeof(paddingWord));
        return paddingWord;
    }
    static void* GetRawStart(const void* userPtr)
    {
        return (uint8_t*)userPtr - kHeaderSize - GetPadding(userPtr);
    }
};
