#pragma once

// Hand-written fixtures of the serialized layouts: a little-endian byte builder with the layout's
// 4-byte alignment and length-prefixed strings, and a record that writes given bytes as they are
// (the content of a written object whose layout the test spells out).

#include "Runtime/Serialization/TransferForward.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace SerializationTests
{
    struct LayoutBytes
    {
        std::vector<uint8_t> b;
        LayoutBytes& U8(uint8_t v) { b.push_back(v); return *this; }
        LayoutBytes& U16(uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); return *this; }
        LayoutBytes& U32(uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); return *this; }
        LayoutBytes& F32(float f) { uint32_t v; std::memcpy(&v, &f, 4); return U32(v); }
        LayoutBytes& Align() { while (b.size() % 4) b.push_back(0); return *this; }
        LayoutBytes& Zeros(size_t n) { b.insert(b.end(), n, 0); return *this; }
        LayoutBytes& Str(const char* s) { U32(uint32_t(std::strlen(s))); for (const char* p = s; *p; ++p) b.push_back(uint8_t(*p)); return Align(); }
        LayoutBytes& Raw(const std::vector<uint8_t>& r) { b.insert(b.end(), r.begin(), r.end()); return *this; }
    };

    struct RawRecord
    {
        DECLARE_SERIALIZE_NO_PPTR(RawRecord)
        std::vector<uint8_t>* bytes = nullptr;
    };
    template<class TransferFunction>
    void RawRecord::Transfer(TransferFunction& transfer)
    {
        transfer.TransferTypelessData((uint32_t)bytes->size(), bytes->data());
    }
}
