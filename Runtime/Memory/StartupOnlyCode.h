#pragma once

#include <cstddef>

// The player's link lays the functions that only its start-up runs side by side, between these
// two empty functions (tools/order_code.sh writes that order). Once the engine has started, the
// pages of that stretch are given back: the start-up code is a few megabytes a run never runs
// again, and without this it would stay resident for the whole run.
extern "C" void zolva_startup_only_code_begin();
extern "C" void zolva_startup_only_code_end();
// The same for the code the rest of the start-up runs (graphics, the first scene's load, the first
// frame) and the frames after it do not.
extern "C" void zolva_load_only_code_begin();
extern "C" void zolva_load_only_code_end();

// Drops the process's pages of the whole pages in [begin, end) of a private file mapping (code):
// the mapping stays and a page that is touched again is read back from the file. Returns the
// bytes dropped; 0 when the range holds no whole page or the system refuses.
size_t ReleaseCodePages(const void* begin, const void* end);

// ReleaseCodePages over the program's own relocation table (the loader's list of the addresses
// it patches as it loads the program, some hundreds of kilobytes read once), when it lies in a
// segment that is never written. Returns the bytes dropped.
size_t ReleaseProgramRelocations();

// ReleaseProgramRelocations, then ReleaseCodePages over the stretch between the two marker
// functions; returns the bytes dropped by both. A program linked without the order has the
// markers next to each other (or reversed, or far apart in unrelated code): no code is released
// unless begin comes first and the stretch is at most kMaxStartupOnlyCodeBytes.
size_t ReleaseStartupOnlyCode();

// ReleaseCodePages over the stretch between the two load-only markers, under the same rule; for
// once the first frame is presented.
size_t ReleaseLoadOnlyCode();

// ReleaseCodePages from one marker function to another, nothing when end does not follow begin or
// the stretch is longer than kMaxStartupOnlyCodeBytes.
size_t ReleaseMarkedCode(void (*beginMarker)(), void (*endMarker)());

enum : size_t
{
    kMaxStartupOnlyCodeBytes = 32u << 20
};
