#pragma once

// Lets the GI kit read its structures from an engine file: small reads are served from a
// 4096-byte window (one file read per page touched), larger ones go to the file directly.

#include "Platform/Enlighten/GeoStream.h"

#include <cstdint>

class FileAccessor;

class ZolvaGeoStream : public Geo::IGeoStream
{
public:
    static constexpr uint64_t kPageSize = 4096;
    static constexpr uint64_t kDirectChunk = 0x20000000;

    explicit ZolvaGeoStream(FileAccessor* file) : m_File(file) {}
    ~ZolvaGeoStream() override {}

    size_t Read(void* destination, size_t elementSize, size_t count) override;
    uint64_t GetPosition() const override { return m_Position; }
    bool SetPosition(uint64_t position) override
    {
        m_Position = position;
        return true;
    }
    bool IsEof() const override { return m_Eof; }
    bool IsOk() const override { return m_Ok; }
    size_t Write(const void* source, size_t elementSize, size_t count) override;
    // Writes pending bytes to the file (writers call it once at the end).
    bool Flush();

    uint64_t GetBufferStart() const { return m_BufferStart; }
    uint64_t GetBufferFill() const { return m_BufferFill; }

private:
    bool InBuffer(uint64_t total) const { return m_Position >= m_BufferStart && m_Position + total <= m_BufferStart + m_BufferFill; }

    FileAccessor* m_File;
    bool m_Ok = true;
    bool m_Eof = false;
    uint64_t m_Position = 0;
    uint64_t m_BufferStart = 0;
    uint64_t m_BufferFill = 0;
    uint8_t m_Buffer[kPageSize];
};
