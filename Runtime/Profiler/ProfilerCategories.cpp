/*
 * Keeps one constant table of names and display colours, indexed by category number, and three
 * bounds-checked lookups into it. Two lookups answer null for an index past the end, while the
 * third returns a reference and so falls back to a real row. The table is never written, so no
 * lookup takes a lock and the returned pointers stay valid while the program's static data lives.
 */
#include "Runtime/Profiler/ProfilerCategories.h"

namespace
{
    // For Render (123, 158, 5, 255) this gives 0x7B9E05FF and the reversed form gives 0xFF059E7B,
    // which a little-endian machine stores as the bytes 7B 9E 05 FF.
    constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return (r << 24) | (g << 16) | (b << 8) | a; }
    constexpr uint32_t ReversedRgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return (a << 24) | (b << 16) | (g << 8) | r; }

#define CATEGORY(name, r, g, b, a) { name, Rgba(r, g, b, a), ReversedRgba(r, g, b, a) }
    // Rows must follow the order of the ProfilerCategory enum, since the index is the only link
    // between them. A missing row would still compile and leave a null name at the end.
    const ProfilerCategoryInfo kCategories[kProfilerCategoryCount] = {
        CATEGORY("Render", 123, 158, 5, 255),
        CATEGORY("Scripts", 52, 136, 167, 255),
        CATEGORY("Managed Jobs", 52, 136, 167, 255),
        CATEGORY("Sarvo Jobs", 52, 136, 167, 255),
        CATEGORY("GUI", 122, 123, 30, 255),
        CATEGORY("Physics", 204, 112, 0, 255),
        CATEGORY("Animation", 90, 178, 188, 255),
        CATEGORY("AI", 122, 123, 30, 255),
        CATEGORY("Audio", 122, 123, 30, 255),
        CATEGORY("Video", 122, 123, 30, 255),
        CATEGORY("Particles", 122, 123, 30, 255),
        CATEGORY("Gi", 136, 40, 7, 255),
        CATEGORY("Network", 122, 123, 30, 255),
        CATEGORY("Loading", 122, 123, 30, 255),
        CATEGORY("Other", 122, 123, 30, 255),
        CATEGORY("GC", 114, 104, 12, 255),
        CATEGORY("VSync", 197, 162, 6, 255),
        CATEGORY("Overhead", 122, 123, 30, 255),
        CATEGORY("PlayerLoop", 122, 123, 30, 255),
        CATEGORY("Director", 122, 123, 30, 255),
        CATEGORY("VR", 122, 123, 30, 255),
        CATEGORY("NativeMem", 178, 25, 76, 255),
        CATEGORY("Internal", 100, 100, 100, 191),
        CATEGORY("FileIO", 122, 123, 30, 255),
        CATEGORY("UI Layout", 97, 73, 133, 255),
        CATEGORY("UI Render", 97, 73, 133, 255),
        CATEGORY("Build Interface", 78, 201, 176, 255),
    };
#undef CATEGORY
}

const char* GetProfilerCategoryName(uint16_t index)
{
    return index < kProfilerCategoryCount ? kCategories[index].name : nullptr;
}

const uint32_t* GetProfilerCategoryColor(uint16_t index)
{
    return index < kProfilerCategoryCount ? &kCategories[index].colorReversed : nullptr;
}

const ProfilerCategoryInfo& GetProfilerCategoryInfo(uint16_t index)
{
    // Index 27 or above yields row 14, "Other".
    return kCategories[index < kProfilerCategoryCount ? index : uint16_t(kProfilerOther)];
}
