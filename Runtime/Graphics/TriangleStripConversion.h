#pragma once

// Expansion of triangle strips into triangle lists, for 16-bit and 32-bit source indices. Windows
// with a repeated index are skipped; odd windows swap their first two indices so every triangle
// keeps the winding of the first one (the parity is the window's place in the strip, not the
// number of triangles written so far). No state, runs on the calling thread.

#include "Runtime/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

size_t CountStripTriangles(const uint16_t* strip, size_t count);
size_t CountStripTriangles(const uint32_t* strip, size_t count);

// Writes 3 indices per non-degenerate triangle; destination holds 3 x CountStripTriangles.
void ConvertStripToTriangles(const uint16_t* strip, size_t count, uint32_t* destination);
void ConvertStripToTriangles(const uint32_t* strip, size_t count, uint32_t* destination);

// Grows the list by 3 x CountStripTriangles entries and converts the strip into the new tail;
// false (list unchanged) when the list cannot grow.
bool AppendStripAsTriangles(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& list);
bool AppendStripAsTriangles(const uint32_t* strip, size_t count, dynamic_array<uint32_t>& list);
