#pragma once

// Bit-packed arrays of the compressed mesh and the compressed animation curves: values stored one
// after another without gaps, least significant bit first (bit k of the stream is bit k mod 8 of
// byte k div 8). Three layouts share the serialized type name "PackedBitVector".
//
// Data read from a file is untrusted: every unpack first checks that the bit size is in range
// and that the bytes hold the items (IsConsistent); an inconsistent vector logs
// "Corrupt packed bit vector" and unpacks nothing.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstddef>
#include <cstdint>

struct PackedBitVectorFloat
{
    DECLARE_SERIALIZE_NO_PPTR(PackedBitVector)

    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data;

    // itemsPerChunk floats at each of chunkCount addresses chunkStride bytes apart.
    void PackFloats(const float* values, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize, bool adjustBitSize);
    // Writes itemsPerChunk floats per chunk from value number firstItem; chunkCount -1: all.
    // False (nothing written) when the vector is inconsistent or holds too few values.
    bool UnpackFloats(float* out, int itemsPerChunk, int chunkStride, int firstItem, int chunkCount) const;
    bool IsConsistent() const;
};

struct PackedBitVectorInt
{
    DECLARE_SERIALIZE_NO_PPTR(PackedBitVector)

    uint32_t m_NumItems = 0;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data;

    void PackInts(const uint32_t* values, uint32_t count);
    void PackInts(const uint16_t* values, uint32_t count);
    // out holds m_NumItems values; false (nothing written) when the vector is inconsistent.
    bool UnpackInts(uint32_t* out) const;
    bool UnpackInts(uint16_t* out) const;
    bool IsConsistent() const;
};

struct PackedBitVectorRotation
{
    DECLARE_SERIALIZE_NO_PPTR(PackedBitVector)

    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data;

    void Pack(const Quaternionf* values, uint32_t count);
    bool Unpack(Quaternionf* out) const;
    bool IsConsistent() const;
};

// Writes value's low bitSize bits at stream bit `bit` (the bytes must be zero there).
void WritePackedBits(uint8_t* data, uint64_t bit, uint32_t value, int bitSize);
uint32_t ReadPackedBits(const uint8_t* data, uint64_t bit, int bitSize);
