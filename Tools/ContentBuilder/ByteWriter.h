/*
 * Integers of each width go through Integer, which cuts them into bytes by shifting, so the output
 * follows the chosen order whatever the host's own order is. Text, raw data and padding are
 * appended to the same vector untouched by that choice.
 */
#pragma once

// A growable byte buffer written in a chosen byte order, with alignment counted from its start.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ContentBuilder
{
    class ByteWriter
    {
    public:
        explicit ByteWriter(bool bigEndian) : m_BigEndian(bigEndian) {}

        bool IsBigEndian() const { return m_BigEndian; }
        size_t Size() const { return m_Bytes.size(); }
        const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
        std::vector<uint8_t>& Bytes() { return m_Bytes; }

        void U8(uint8_t value) { m_Bytes.push_back(value); }
        void U16(uint16_t value) { Integer(value, 2); }
        void S16(int16_t value) { Integer((uint16_t)value, 2); }
        void U32(uint32_t value) { Integer(value, 4); }
        void S32(int32_t value) { Integer((uint32_t)value, 4); }
        void U64(uint64_t value) { Integer(value, 8); }
        void S64(int64_t value) { Integer((uint64_t)value, 8); }
        // Text and its terminating zero.
        void CString(const std::string& text)
        {
            m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
            m_Bytes.push_back(0);
        }
        // No byte order is applied, so multi-byte values in data must already be in the target
        // order. The data must not lie in this writer's own buffer, since the insert may
        // reallocate it.
        void Raw(const void* data, size_t size)
        {
            const uint8_t* bytes = (const uint8_t*)data;
            m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
        }
        void Zeros(size_t count) { m_Bytes.insert(m_Bytes.end(), count, 0); }
        // Zero bytes up to the next multiple of alignment (counted from the buffer start).
        void Align(size_t alignment)
        {
            // At size 5 with alignment 4 this adds three zeros; at size 8 none. The alignment must
            // not be 0.
            while (m_Bytes.size() % alignment != 0)
                m_Bytes.push_back(0);
        }

    private:
        // Writes the low size bytes of value. For 0x1234 and size 2, big-endian shifts by 8 then 0
        // and gives 12 34; little-endian gives 34 12.
        void Integer(uint64_t value, int size)
        {
            for (int i = 0; i < size; ++i)
            {
                int shift = m_BigEndian ? (size - 1 - i) * 8 : i * 8;
                m_Bytes.push_back((uint8_t)(value >> shift));
            }
        }

        bool m_BigEndian;
        std::vector<uint8_t> m_Bytes;
    };
}
