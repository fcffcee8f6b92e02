/*
 * Packs floats, integers and rotations into byte arrays with a chosen number of bits per item, and
 * unpacks them again. Items follow one another without gaps, lowest bit first, through
 * WritePackedBits and ReadPackedBits. Packers zero the byte array before writing, because the
 * writer only adds bits. Unpackers first check that the array is long enough for the stored count
 * and bit size, and otherwise log an error and return false without touching the output.
 */
#include "Runtime/Graphics/Mesh/PackedBitVector.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Rounds up to whole bytes: 3 items of 5 bits are 15 bits and take 2 bytes. The 64-bit count
    // keeps the product from overflowing.
    uint64_t PackedByteCount(uint64_t items, uint32_t bitSize) { return (items * bitSize + 7) / 8; }

    void LogCorruptPackedBitVector() { ErrorString("Corrupt packed bit vector"); }

    template<typename T>
    void PackIntsImpl(PackedBitVectorInt& v, const T* values, uint32_t count)
    {
        uint32_t largest = 0;
        for (uint32_t i = 0; i < count; ++i)
            largest = std::max<uint32_t>(largest, values[i]);
        v.m_NumItems = count;
        // The largest value sets the width for all items: 5 has 29 leading zeros, so 3 bits are
        // used. If all values are 0 the width is 0 and no data is stored, just the count. The zero
        // test also avoids __builtin_clz(0), which is undefined.
        v.m_BitSize = largest == 0 ? 0 : static_cast<uint8_t>(32 - __builtin_clz(largest));
        v.m_Data.clear();
        v.m_Data.resize_initialized(static_cast<size_t>(PackedByteCount(count, v.m_BitSize)), 0);
        if (v.m_BitSize == 0 || v.m_Data.empty())
            return;
        for (uint32_t i = 0; i < count; ++i)
            WritePackedBits(v.m_Data.data(), uint64_t(i) * v.m_BitSize, values[i], v.m_BitSize);
    }

    // The caller's array must have room for m_NumItems values, as no size is passed in.
    template<typename T>
    bool UnpackIntsImpl(const PackedBitVectorInt& v, T* out)
    {
        if (!v.IsConsistent())
        {
            LogCorruptPackedBitVector();
            return false;
        }
        for (uint32_t i = 0; i < v.m_NumItems; ++i)
            out[i] = v.m_BitSize == 0 ? T(0) : static_cast<T>(ReadPackedBits(v.m_Data.data(), uint64_t(i) * v.m_BitSize, v.m_BitSize));
        return true;
    }
}

// Splits the value at byte borders. Writing 5 (binary 101) in 3 bits at bit 6 puts the low two
// bits, 01, into bits 6 and 7 of the first byte and the remaining 1 into bit 0 of the next.
void WritePackedBits(uint8_t* data, uint64_t bit, uint32_t value, int bitSize)
{
    // Shifting a 32-bit value by 32 is undefined, so the full width skips the mask.
    if (bitSize < 32)
        value &= (1u << bitSize) - 1u;
    for (int written = 0; written < bitSize;)
    {
        uint64_t byte = bit >> 3;
        int shift = static_cast<int>(bit & 7);
        int take = std::min(8 - shift, bitSize - written);
        // Bits are combined with OR, so the target bits must be 0 beforehand; writing twice to one
        // place would mix the two values.
        data[byte] = static_cast<uint8_t>(data[byte] | (((value >> written) & ((1u << take) - 1u)) << shift));
        written += take;
        bit += take;
    }
}

// Gathers the pieces in the order WritePackedBits stored them. It does not check the array's
// length; the unpackers do that through IsConsistent.
uint32_t ReadPackedBits(const uint8_t* data, uint64_t bit, int bitSize)
{
    uint32_t value = 0;
    for (int read = 0; read < bitSize;)
    {
        uint64_t byte = bit >> 3;
        int shift = static_cast<int>(bit & 7);
        int take = std::min(8 - shift, bitSize - read);
        value |= ((static_cast<uint32_t>(data[byte]) >> shift) & ((1u << take) - 1u)) << read;
        read += take;
        bit += take;
    }
    return value;
}

// ---- floats

void PackedBitVectorFloat::PackFloats(const float* values, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize, bool adjustBitSize)
{
    // The first pass finds the range over all chunks. chunkStride is in bytes, from the start of
    // one chunk to the start of the next, so values can be picked out of interleaved data.
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    const uint8_t* base = reinterpret_cast<const uint8_t*>(values);
    for (int c = 0; c < chunkCount; ++c)
    {
        const float* chunk = reinterpret_cast<const float*>(base + static_cast<ptrdiff_t>(c) * chunkStride);
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            minimum = std::min(minimum, chunk[i]);
            maximum = std::max(maximum, chunk[i]);
        }
    }
    m_NumItems = static_cast<uint32_t>(std::max(0, itemsPerChunk) * std::max(0, chunkCount));
    // Without items the infinities above would still be in place and make the range meaningless.
    if (m_NumItems == 0)
    {
        minimum = maximum = 0.0f;
    }
    m_Range = maximum - minimum;
    m_Start = minimum;
    // Adds bits for larger ranges so the step size stays about the same: 10 bits with a range of 8
    // become 13. Ranges of 1 or less add nothing.
    if (adjustBitSize && m_Range > 0.0f && std::isfinite(m_Range))
        bitSize += std::max(0, static_cast<int>(std::ceil(std::log2(m_Range))));
    // IsConsistent refuses more than 24 bits, so wider data could not be unpacked again.
    bitSize = std::min(bitSize, 24);
    // Equal values need no bits, since m_Start alone restores them.
    if (minimum == maximum)
        bitSize = 0;
    m_BitSize = static_cast<uint8_t>(std::max(bitSize, 0));
    m_Data.clear();
    m_Data.resize_initialized(static_cast<size_t>(PackedByteCount(m_NumItems, m_BitSize)), 0);
    if (m_BitSize == 0 || m_Data.empty())
        return;
    const uint32_t maxQ = (1u << m_BitSize) - 1u;
    const float scale = m_Range > 0.0f ? 1.0f / m_Range : 0.0f;
    uint64_t bit = 0;
    for (int c = 0; c < chunkCount; ++c)
    {
        const float* chunk = reinterpret_cast<const float*>(base + static_cast<ptrdiff_t>(c) * chunkStride);
        for (int i = 0; i < itemsPerChunk; ++i, bit += m_BitSize)
        {
            float t = std::min(std::max((chunk[i] - m_Start) * scale, 0.0f), 1.0f);
            // Adding 0.5 rounds to the nearest step. At 24 bits the float sum 16777215 + 0.5
            // rounds up to 16777216, one more than fits, so the result is limited to maxQ below.
            uint32_t q = static_cast<uint32_t>(static_cast<float>(maxQ) * t + 0.5f);
            WritePackedBits(m_Data.data(), bit, std::min(q, maxQ), m_BitSize);
        }
    }
}

bool PackedBitVectorFloat::IsConsistent() const
{
    return m_BitSize <= 24 && m_Data.size() >= PackedByteCount(m_NumItems, m_BitSize);
}

bool PackedBitVectorFloat::UnpackFloats(float* out, int itemsPerChunk, int chunkStride, int firstItem, int chunkCount) const
{
    // Negative and zero arguments are refused first, because the division and the unsigned
    // arithmetic below rely on it.
    if (!IsConsistent() || itemsPerChunk <= 0 || firstItem < 0)
    {
        LogCorruptPackedBitVector();
        return false;
    }
    // -1 asks for as many whole chunks as the entire vector holds: 7 items in chunks of 3 give 2,
    // and the last item is left out. firstItem is not subtracted.
    if (chunkCount == -1)
        chunkCount = static_cast<int>(m_NumItems / itemsPerChunk);
    if (chunkCount < 0 || uint64_t(firstItem) + uint64_t(itemsPerChunk) * uint64_t(chunkCount) > m_NumItems)
    {
        LogCorruptPackedBitVector();
        return false;
    }
    // With 0 bits the divisor would be 0; q is 0 then, so each item becomes m_Start. Otherwise the
    // largest q lands on the maximum: start 1, range 2 and 8 bits turn 255 into 3.
    const double scale = m_BitSize == 0 ? double(m_Range) : double(m_Range) / double((1u << m_BitSize) - 1u);
    uint8_t* base = reinterpret_cast<uint8_t*>(out);
    uint64_t bit = uint64_t(firstItem) * m_BitSize;
    for (int c = 0; c < chunkCount; ++c)
    {
        float* chunk = reinterpret_cast<float*>(base + static_cast<ptrdiff_t>(c) * chunkStride);
        for (int i = 0; i < itemsPerChunk; ++i, bit += m_BitSize)
        {
            uint32_t q = m_BitSize == 0 ? 0 : ReadPackedBits(m_Data.data(), bit, m_BitSize);
            chunk[i] = static_cast<float>(double(m_Start) + scale * double(q));
        }
    }
    return true;
}

template<class TransferFunction>
void PackedBitVectorFloat::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NumItems);
    TRANSFER(m_Range);
    TRANSFER(m_Start);
    TRANSFER(m_Data);
    TRANSFER(m_BitSize);
    transfer.Align();
}

// ---- integers

void PackedBitVectorInt::PackInts(const uint32_t* values, uint32_t count) { PackIntsImpl(*this, values, count); }
void PackedBitVectorInt::PackInts(const uint16_t* values, uint32_t count) { PackIntsImpl(*this, values, count); }
bool PackedBitVectorInt::UnpackInts(uint32_t* out) const { return UnpackIntsImpl(*this, out); }
bool PackedBitVectorInt::UnpackInts(uint16_t* out) const { return UnpackIntsImpl(*this, out); }

bool PackedBitVectorInt::IsConsistent() const
{
    // Data longer than needed is accepted; more than 32 bits would not fit the value
    // ReadPackedBits returns.
    return m_BitSize <= 32 && m_Data.size() >= PackedByteCount(m_NumItems, m_BitSize);
}

template<class TransferFunction>
void PackedBitVectorInt::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NumItems);
    TRANSFER(m_Data);
    TRANSFER(m_BitSize);
    transfer.Align();
}

// ---- rotations: a 3-bit selector (left-out component and its sign), then the three other
// components in index order, 9 bits for the one after the left-out component, 10 for the others.

void PackedBitVectorRotation::Pack(const Quaternionf* values, uint32_t count)
{
    m_NumItems = count;
    m_Data.clear();
    m_Data.resize_initialized(size_t(count) * 4, 0);
    // If the array did not get its full size, the vector is left empty instead of being written
    // past its end.
    if (count != 0 && m_Data.size() != size_t(count) * 4)
    {
        m_NumItems = 0;
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const Quaternionf& q = values[i];
        int largest = 0;
        // The component with the largest magnitude is left out, as Unpack can work it out from the
        // other three when the rotation has length 1. On a tie the lowest index wins.
        float best = std::fabs(q[0]);
        for (int k = 1; k < 4; ++k)
        {
            if (std::fabs(q[k]) > best)
            {
                best = std::fabs(q[k]);
                largest = k;
            }
        }
        // The sign is kept in bit 2 because the square root in Unpack yields just the magnitude.
        uint32_t selector = static_cast<uint32_t>(largest) | (q[largest] < 0.0f ? 4u : 0u);
        uint64_t bit = uint64_t(i) * 32;
        WritePackedBits(m_Data.data(), bit, selector, 3);
        bit += 3;
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            // 3 + 9 + 10 + 10 bits fill exactly 32, which is why item i starts at bit i * 32.
            // Unpack must use the same split and order.
            int bits = k == (largest + 1) % 4 ? 9 : 10;
            float maxQ = static_cast<float>((1u << bits) - 1u);
            float t = std::min(std::max((q[k] + 1.0f) * 0.5f, 0.0f), 1.0f);
            // Maps -1..1 to 0..maxQ and cuts off the fraction. A 0 in 9 bits is 255.5, stored as
            // 255, and comes back as about -0.002.
            WritePackedBits(m_Data.data(), bit, static_cast<uint32_t>(maxQ * t), bits);
            bit += bits;
        }
    }
}

bool PackedBitVectorRotation::IsConsistent() const
{
    return m_Data.size() >= uint64_t(m_NumItems) * 4;
}

bool PackedBitVectorRotation::Unpack(Quaternionf* out) const
{
    if (!IsConsistent())
    {
        LogCorruptPackedBitVector();
        return false;
    }
    for (uint32_t i = 0; i < m_NumItems; ++i)
    {
        uint64_t bit = uint64_t(i) * 32;
        uint32_t selector = ReadPackedBits(m_Data.data(), bit, 3);
        bit += 3;
        int largest = static_cast<int>(selector & 3);
        Quaternionf q(0, 0, 0, 0);
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            int bits = k == (largest + 1) % 4 ? 9 : 10;
            uint32_t stored = ReadPackedBits(m_Data.data(), bit, bits);
            bit += bits;
            q[k] = static_cast<float>(double(stored) / (double((1u << bits) - 1u) * 0.5) - 1.0);
            sum += q[k] * q[k];
        }
        // Quantisation can push the sum of the three stored squares just past 1.
        float rest = std::sqrt(std::max(0.0f, 1.0f - sum));
        q[largest] = (selector & 4) ? -rest : rest;
        out[i] = q;
    }
    return true;
}

// No bit size is stored because Pack and Unpack fix it at 32 bits per rotation.
template<class TransferFunction>
void PackedBitVectorRotation::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NumItems);
    TRANSFER(m_Data);
}

// The Transfer bodies are templates defined in this .cpp, so they must be instantiated here for
// other files to link against them.
INSTANTIATE_TEMPLATE_TRANSFER(PackedBitVectorFloat)
INSTANTIATE_TEMPLATE_TRANSFER(PackedBitVectorInt)
INSTANTIATE_TEMPLATE_TRANSFER(PackedBitVectorRotation)
