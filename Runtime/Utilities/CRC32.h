#pragma once

// CRC-32 as zlib computes it (polynomial 0x04C11DB7, reflected input and output, initial value
// 0xFFFFFFFF, final complement). Data may be fed in several CRC32Update calls.

#include <cstddef>
#include <cstdint>

// The reflected lookup table, built by a static-initialisation node (or on first use).
extern uint32_t CRC32Table[256];
// The same table under the name other parts of the engine use.
inline uint32_t (&Crc32Table)[256] = CRC32Table;
bool IsCRC32TableBuilt();
void BuildCRC32Table();

inline uint32_t CRC32Begin() { return 0xFFFFFFFFu; }
uint32_t CRC32Update(uint32_t state, const void* bytes, size_t count);
inline uint32_t CRC32Finish(uint32_t state) { return ~state; }

// Begin, one update and finish.
uint32_t ComputeCRC32(const void* bytes, size_t count);
