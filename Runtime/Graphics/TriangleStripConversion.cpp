/*
 * Expands strips by sliding a three-index window along them one index at a time. Counting and
 * converting use the same length guard and the same degenerate test, so the count matches exactly
 * what the converter writes. The append path depends on that: it sizes the list from the count,
 * then writes into it through a bare pointer.
 */
#include "Runtime/Graphics/TriangleStripConversion.h"

namespace
{
    template<typename Index>
    bool IsDegenerateWindow(const Index* s)
    {
        return s[0] == s[1] || s[1] == s[2] || s[0] == s[2];
    }

    template<typename Index>
    size_t CountStripTrianglesImpl(const Index* strip, size_t count)
    {
        if (strip == nullptr || count < 3)
            return 0;
        size_t triangles = 0;
        for (size_t j = 0; j + 2 < count; ++j)
            triangles += IsDegenerateWindow(strip + j) ? 0 : 1;
        return triangles;
    }

    template<typename Index>
    void ConvertStripToTrianglesImpl(const Index* strip, size_t count, uint32_t* destination)
    {
        if (strip == nullptr || count < 3)
            return;
        // A strip of n indices has n - 2 windows: 5 indices give j = 0, 1 and 2.
        for (size_t j = 0; j + 2 < count; ++j)
        {
            const Index* s = strip + j;
            if (IsDegenerateWindow(s))
                continue;
            // Strip 0 1 2 3 becomes 0 1 2 and then 2 1 3.
            if ((j & 1) == 0)
            {
                *destination++ = s[0];
                *destination++ = s[1];
            }
            else
            {
                *destination++ = s[1];
                *destination++ = s[0];
            }
            *destination++ = s[2];
        }
    }

    template<typename Index>
    bool AppendStripAsTrianglesImpl(const Index* strip, size_t count, dynamic_array<uint32_t>& list)
    {
        size_t added = 3 * CountStripTrianglesImpl(strip, count);
        // A null, short or fully degenerate strip counts as success and leaves the list alone.
        if (added == 0)
            return true;
        size_t start = list.size();
        list.resize_initialized(start + added, 0u);
        if (list.size() != start + added)
            return false;
        // The data pointer is taken after the resize, since growing may move the storage.
        ConvertStripToTrianglesImpl(strip, count, list.data() + start);
        return true;
    }
}

size_t CountStripTriangles(const uint16_t* strip, size_t count) { return CountStripTrianglesImpl(strip, count); }
size_t CountStripTriangles(const uint32_t* strip, size_t count) { return CountStripTrianglesImpl(strip, count); }
void ConvertStripToTriangles(const uint16_t* strip, size_t count, uint32_t* destination) { ConvertStripToTrianglesImpl(strip, count, destination); }
void ConvertStripToTriangles(const uint32_t* strip, size_t count, uint32_t* destination) { ConvertStripToTrianglesImpl(strip, count, destination); }
bool AppendStripAsTriangles(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& list) { return AppendStripAsTrianglesImpl(strip, count, list); }
bool AppendStripAsTriangles(const uint32_t* strip, size_t count, dynamic_array<uint32_t>& list) { return AppendStripAsTrianglesImpl(strip, count, list); }
