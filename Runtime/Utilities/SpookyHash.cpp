/*
 * Computes a 128-bit non-cryptographic hash along one of two paths. Inputs under 192 bytes go
 * through a state of four words, longer ones through a state of twelve words fed 96 bytes at a
 * time. On both paths the two seeds start the state, and two of its words are written back over
 * them. Input words are loaded in the machine's own byte order, so results agree only between
 * machines of the same endianness. Each rotation count and the order of the statements shape the
 * result, so changing one makes stored hashes stale.
 */
#include "Runtime/Utilities/SpookyHash.h"

#include <cstring>

namespace
{
    const size_t kNumVars = 12;
    const size_t kBlockSize = kNumVars * 8; // 96
    const size_t kBufferSize = 2 * kBlockSize; // 192
    // Fills the state words that no seed supplies, and stands in for the tail when the short path
    // has no bytes left.
    const uint64_t kConst = 0xdeadbeefdeadbeefULL;

    // k must lie between 1 and 63: a shift by 64 is undefined. The counts used below run from 5 to
    // 63.
    inline uint64_t Rot64(uint64_t x, int k)
    {
        return (x << k) | (x >> (64 - k));
    }

    // memcpy reads from any address without breaking alignment or aliasing rules; p needs 8
    // readable bytes.
    inline uint64_t Load64(const unsigned char* p)
    {
        uint64_t value;
        memcpy(&value, p, 8);
        return value;
    }

    inline uint32_t Load32(const unsigned char* p)
    {
        uint32_t value;
        memcpy(&value, p, 4);
        return value;
    }

    // Folds one 96-byte block into the state, a row per input word. The rows depend on each other:
    // row 0 changes s11 and s2 before rows 11 and 2 use them, so they can't be reordered.
    inline void Mix(const uint64_t* data, uint64_t& s0, uint64_t& s1, uint64_t& s2, uint64_t& s3, uint64_t& s4, uint64_t& s5,
                    uint64_t& s6, uint64_t& s7, uint64_t& s8, uint64_t& s9, uint64_t& s10, uint64_t& s11)
    {
        s0 += data[0];   s2 ^= s10;  s11 ^= s0;  s0 = Rot64(s0, 11);   s11 += s1;
        s1 += data[1];   s3 ^= s11;  s0 ^= s1;   s1 = Rot64(s1, 32);   s0 += s2;
        s2 += data[2];   s4 ^= s0;   s1 ^= s2;   s2 = Rot64(s2, 43);   s1 += s3;
        s3 += data[3];   s5 ^= s1;   s2 ^= s3;   s3 = Rot64(s3, 31);   s2 += s4;
        s4 += data[4];   s6 ^= s2;   s3 ^= s4;   s4 = Rot64(s4, 17);   s3 += s5;
        s5 += data[5];   s7 ^= s3;   s4 ^= s5;   s5 = Rot64(s5, 28);   s4 += s6;
        s6 += data[6];   s8 ^= s4;   s5 ^= s6;   s6 = Rot64(s6, 39);   s5 += s7;
        s7 += data[7];   s9 ^= s5;   s6 ^= s7;   s7 = Rot64(s7, 57);   s6 += s8;
        s8 += data[8];   s10 ^= s6;  s7 ^= s8;   s8 = Rot64(s8, 55);   s7 += s9;
        s9 += data[9];   s11 ^= s7;  s8 ^= s9;   s9 = Rot64(s9, 54);   s8 += s10;
        s10 += data[10]; s0 ^= s8;   s9 ^= s10;  s10 = Rot64(s10, 22); s9 += s11;
        s11 += data[11]; s1 ^= s9;   s10 ^= s11; s11 = Rot64(s11, 46); s10 += s0;
    }

    // One closing round that takes no input and only spreads the state words into one another.
    inline void EndPartial(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3, uint64_t& h4, uint64_t& h5,
                           uint64_t& h6, uint64_t& h7, uint64_t& h8, uint64_t& h9, uint64_t& h10, uint64_t& h11)
    {
        h11 += h1;  h2 ^= h11;  h1 = Rot64(h1, 44);
        h0 += h2;   h3 ^= h0;   h2 = Rot64(h2, 15);
        h1 += h3;   h4 ^= h1;   h3 = Rot64(h3, 34);
        h2 += h4;   h5 ^= h2;   h4 = Rot64(h4, 21);
        h3 += h5;   h6 ^= h3;   h5 = Rot64(h5, 38);
        h4 += h6;   h7 ^= h4;   h6 = Rot64(h6, 33);
        h5 += h7;   h8 ^= h5;   h7 = Rot64(h7, 10);
        h6 += h8;   h9 ^= h6;   h8 = Rot64(h8, 13);
        h7 += h9;   h10 ^= h7;  h9 = Rot64(h9, 38);
        h8 += h10;  h11 ^= h8;  h10 = Rot64(h10, 53);
        h9 += h11;  h0 ^= h9;   h11 = Rot64(h11, 42);
        h10 += h0;  h1 ^= h10;  h0 = Rot64(h0, 54);
    }

    // Adds the final block and runs three closing rounds. This block does not pass through Mix.
    inline void End(const uint64_t* data, uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3, uint64_t& h4, uint64_t& h5,
                    uint64_t& h6, uint64_t& h7, uint64_t& h8, uint64_t& h9, uint64_t& h10, uint64_t& h11)
    {
        h0 += data[0];   h1 += data[1];   h2 += data[2];   h3 += data[3];
        h4 += data[4];   h5 += data[5];   h6 += data[6];   h7 += data[7];
        h8 += data[8];   h9 += data[9];   h10 += data[10]; h11 += data[11];
        EndPartial(h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11);
        EndPartial(h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11);
        EndPartial(h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11);
    }

    // Twelve rows, so each of the four words is rotated three times. Input is added by the caller
    // between calls.
    inline void ShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
    {
        h2 = Rot64(h2, 50);  h2 += h3;  h0 ^= h2;
        h3 = Rot64(h3, 52);  h3 += h0;  h1 ^= h3;
        h0 = Rot64(h0, 30);  h0 += h1;  h2 ^= h0;
        h1 = Rot64(h1, 41);  h1 += h2;  h3 ^= h1;
        h2 = Rot64(h2, 54);  h2 += h3;  h0 ^= h2;
        h3 = Rot64(h3, 48);  h3 += h0;  h1 ^= h3;
        h0 = Rot64(h0, 38);  h0 += h1;  h2 ^= h0;
        h1 = Rot64(h1, 37);  h1 += h2;  h3 ^= h1;
        h2 = Rot64(h2, 62);  h2 += h3;  h0 ^= h2;
        h3 = Rot64(h3, 34);  h3 += h0;  h1 ^= h3;
        h0 = Rot64(h0, 5);   h0 += h1;  h2 ^= h0;
        h1 = Rot64(h1, 36);  h1 += h2;  h3 ^= h1;
    }

    // Closing step of the short path; it ends on h0 and h1, the two words the caller returns.
    inline void ShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
    {
        h3 ^= h2;  h2 = Rot64(h2, 15);  h3 += h2;
        h0 ^= h3;  h3 = Rot64(h3, 52);  h0 += h3;
        h1 ^= h0;  h0 = Rot64(h0, 26);  h1 += h0;
        h2 ^= h1;  h1 = Rot64(h1, 51);  h2 += h1;
        h3 ^= h2;  h2 = Rot64(h2, 28);  h3 += h2;
        h0 ^= h3;  h3 = Rot64(h3, 9);   h0 += h3;
        h1 ^= h0;  h0 = Rot64(h0, 47);  h1 += h0;
        h2 ^= h1;  h1 = Rot64(h1, 54);  h2 += h1;
        h3 ^= h2;  h2 = Rot64(h2, 32);  h3 += h2;
        h0 ^= h3;  h3 = Rot64(h3, 25);  h0 += h3;
        h1 ^= h0;  h0 = Rot64(h0, 63);  h1 += h0;
    }
}

// Takes a length of 60 like this: one set of 32 bytes leaves 28, the 16-byte step leaves 12, and
// case 12 loads the last 8 and 4 bytes.
void SpookyHashV2Short(const void* bytes, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    const unsigned char* p = (const unsigned char*)bytes;
    size_t remainder = length % 32;
    uint64_t a = *hash1;
    uint64_t b = *hash2;
    uint64_t c = kConst;
    uint64_t d = kConst;

    // Below 16 bytes neither step applies, so p stays at the start and remainder equals the
    // length.
    if (length > 15)
    {
        const unsigned char* end = p + (length / 32) * 32;
        // Handle all complete sets of 32 bytes.
        for (; p < end; p += 32)
        {
            // Half of the set goes in before the mix and half after it; the second half is stirred
            // by the next ShortMix or by ShortEnd.
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            a += Load64(p + 16);
            b += Load64(p + 24);
        }
        // Handle the case of 16+ remaining bytes.
        if (remainder >= 16)
        {
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }

    // Handle the last 0..15 bytes, and its length.
    d += ((uint64_t)length) << 56;
    // The length was just added into the top byte of d. Tail bytes are placed below it: the
    // highest, p[14], is shifted by 48.
    switch (remainder)
    {
        case 15: d += ((uint64_t)p[14]) << 48; [[fallthrough]];
        case 14: d += ((uint64_t)p[13]) << 40; [[fallthrough]];
        case 13: d += ((uint64_t)p[12]) << 32; [[fallthrough]];
        // Cases 13 to 15 arrive here with their extra bytes already added above bit 31, so the
        // 4-byte load fills the lower half of d.
        case 12: d += Load32(p + 8); c += Load64(p); break;
        // With 9 to 11 bytes left, a 4-byte load at p + 8 would run past the input, so these are
        // added singly.
        case 11: d += ((uint64_t)p[10]) << 16; [[fallthrough]];
        case 10: d += ((uint64_t)p[9]) << 8; [[fallthrough]];
        case 9: d += (uint64_t)p[8]; [[fallthrough]];
        case 8: c += Load64(p); break;
        case 7: c += ((uint64_t)p[6]) << 48; [[fallthrough]];
        case 6: c += ((uint64_t)p[5]) << 40; [[fallthrough]];
        case 5: c += ((uint64_t)p[4]) << 32; [[fallthrough]];
        case 4: c += Load32(p); break;
        case 3: c += ((uint64_t)p[2]) << 16; [[fallthrough]];
        case 2: c += ((uint64_t)p[1]) << 8; [[fallthrough]];
        case 1: c += (uint64_t)p[0]; break;
        case 0: c += kConst; d += kConst; break;
    }
    ShortEnd(a, b, c, d);
    *hash1 = a;
    *hash2 = b;
}

void SpookyHashV2Hash128(const void* bytes, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    if (length < kBufferSize)
    {
        SpookyHashV2Short(bytes, length, hash1, hash2);
        return;
    }

    uint64_t h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11;
    // The two seeds and the constant repeat through the twelve words in a cycle of three.
    h0 = h3 = h6 = h9 = *hash1;
    h1 = h4 = h7 = h10 = *hash2;
    h2 = h5 = h8 = h11 = kConst;

    const unsigned char* p = (const unsigned char*)bytes;
    // A length of 200 gives two whole blocks, with end at offset 192 and 8 bytes left over.
    const unsigned char* end = p + (length / kBlockSize) * kBlockSize;
    uint64_t block[kNumVars];

    // Handle all whole blocks of 96 bytes.
    for (; p < end; p += kBlockSize)
    {
        // The copy gives Mix properly aligned words whatever the alignment of the input.
        memcpy(block, p, kBlockSize);
        Mix(block, h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11);
    }

    // The last partial block, zero-padded, with its length in the final byte.
    size_t remainder = length - (size_t)(end - (const unsigned char*)bytes);
    // The remainder is at most 95, so the last byte of the block is free for it. It keeps a short
    // tail distinct from the same tail followed by zero bytes.
    memset(block, 0, kBlockSize);
    memcpy(block, end, remainder);
    ((unsigned char*)block)[kBlockSize - 1] = (unsigned char)remainder;

    End(block, h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11);
    *hash1 = h0;
    *hash2 = h1;
}
