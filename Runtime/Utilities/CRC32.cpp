/*
 * Builds a 256-entry lookup table and runs CRC-32 over byte buffers with it. The table is filled
 * by a static-initialisation node or by the first CRC32Update, whichever comes first, and an
 * atomic state makes later callers skip or wait for that work. The running state is carried
 * uncomplemented between updates, so CRC32Finish belongs only after the last piece.
 */
#include "Runtime/Utilities/CRC32.h"

#include "Runtime/Utilities/StaticInitialize.h"

#include <sched.h>

uint32_t CRC32Table[256];

namespace
{
    int gCRC32TableState = 0;

    // Reverses the order of the low `bits` bits: Reflect(0x01, 8) gives 0x80.
    uint32_t Reflect(uint32_t value, int bits)
    {
        uint32_t result = 0;
        for (int i = 0; i < bits; ++i)
        {
            if (value & (1u << i))
                result |= 1u << (bits - 1 - i);
        }
        return result;
    }

    void BuildCRC32TableNode(void*)
    {
        BuildCRC32Table();
    }

    StaticInitRegistration gCRC32TableNode(&BuildCRC32TableNode, nullptr, -1);
}

void BuildCRC32Table()
{
    // 0 not built, 1 being built, 2 built: the table is written by exactly one thread.
    int expected = 0;
    if (!__atomic_compare_exchange_n(&gCRC32TableState, &expected, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    {
        // Returning early would let the caller read a half-filled table; this acquire load pairs
        // with the release store of 2.
        while (__atomic_load_n(&gCRC32TableState, __ATOMIC_ACQUIRE) != 2)
            sched_yield();
        return;
    }
    const uint32_t polynomial = 0x04C11DB7u;
    for (uint32_t i = 0; i < 256; ++i)
    {
        // Most-significant-bit-first CRC of the byte i.
        uint32_t crc = 0;
        for (int bit = 7; bit >= 0; --bit)
        {
            uint32_t inputBit = (i >> bit) & 1u;
            bool top = ((crc >> 31) ^ inputBit) != 0;
            crc <<= 1;
            if (top)
                crc ^= polynomial;
        }
        // Reflecting index and value suits the right-shifting loop in CRC32Update: i = 1 stores
        // 0xEDB88320 at index 0x80.
        CRC32Table[Reflect(i, 8)] = Reflect(crc, 32);
    }
    __atomic_store_n(&gCRC32TableState, 2, __ATOMIC_RELEASE);
}

bool IsCRC32TableBuilt()
{
    return __atomic_load_n(&gCRC32TableState, __ATOMIC_ACQUIRE) == 2;
}

uint32_t CRC32Update(uint32_t state, const void* bytes, size_t count)
{
    // Callers that run before start-up (static initialisers, tests) still get correct sums.
    if (!IsCRC32TableBuilt())
        BuildCRC32Table();
    const unsigned char* p = (const unsigned char*)bytes;
    for (size_t i = 0; i < count; ++i)
        state = CRC32Table[(state ^ p[i]) & 0xFFu] ^ (state >> 8);
    return state;
}

uint32_t ComputeCRC32(const void* bytes, size_t count)
{
    return CRC32Finish(CRC32Update(CRC32Begin(), bytes, count));
}
