#pragma once

// The base layer of our realtime-GI kit: GUIDs, the aligned allocator every kit structure and
// buffer goes through (each call carries a description of what it is for, kept for leak reports),
// and the kit's error channel, which lands in the engine log.

#include <cstddef>
#include <cstdint>
#include <new>

namespace Geo
{
    struct GeoGuid
    {
        uint64_t a = 0;
        uint64_t b = 0;
        static GeoGuid Invalid() { GeoGuid g; g.a = ~0ull; g.b = ~0ull; return g; }
        bool operator==(const GeoGuid& o) const { return a == o.a && b == o.b; }
        bool operator!=(const GeoGuid& o) const { return !(*this == o); }
    };
    static_assert(sizeof(GeoGuid) == 16, "kit GUIDs are 16 bytes");

    // Null for a zero size, a non-power-of-two alignment or when memory runs out.
    void* AlignedMalloc(size_t size, size_t alignment, const char* description);
    void AlignedFree(void* memory, const char* description);
    // Live blocks of the allocator (tests check that every structure is released).
    size_t AlignedLiveCount();
    // The description of the newest live block, or null (tests check what a block is for).
    const char* AlignedLastDescription();

    // The kit's error channel: the handler the engine installs (its log), else standard error.
    void GeoPrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));
    typedef void (*GeoErrorHandler)(const char* text);
    void SetErrorHandler(GeoErrorHandler handler);
    // Text to standard output (the kit's progress notes), through the engine's console when set.
    typedef void (*GeoPrintHandler)(const char* text);
    void GeoPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    void SetPrintHandler(GeoPrintHandler handler);
}

// Allocates a kit object with the aligned allocator and constructs it; null when memory runs out.
template<typename T, typename... Args> T* GeoNew(size_t alignment, const char* description, Args&&... args)
{
    void* memory = Geo::AlignedMalloc(sizeof(T), alignment, description);
    return memory == nullptr ? nullptr : new (memory) T(static_cast<Args&&>(args)...);
}
template<typename T> void GeoDelete(T* object, const char* description)
{
    if (object == nullptr)
        return;
    object->~T();
    Geo::AlignedFree(object, description);
}
