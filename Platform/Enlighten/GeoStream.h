#pragma once

// The kit's stream interfaces: the kit reads (and writes) its structures through these, and the
// engine supplies the implementation over its own files.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Geo
{
    class IGeoInputStream
    {
    public:
        virtual ~IGeoInputStream() {}
        // Elements read (all or nothing per call as the stream decides).
        virtual size_t Read(void* destination, size_t elementSize, size_t count) = 0;
        // Skips bytes forward; the default reads them away in small steps.
        virtual bool Skip(uint64_t bytes);
        virtual uint64_t GetPosition() const = 0;
        virtual bool SetPosition(uint64_t position) = 0;
        virtual bool IsEof() const = 0;
        virtual bool IsOk() const = 0;
    };

    class IGeoStream : public IGeoInputStream
    {
    public:
        virtual size_t Write(const void* source, size_t elementSize, size_t count) = 0;
    };

    // A stream over a block of memory (the kit's own, used by tests and benchmarks).
    class MemoryInputStream : public IGeoInputStream
    {
    public:
        MemoryInputStream(const void* data, size_t size) : m_Data(static_cast<const uint8_t*>(data)), m_Size(size) {}
        size_t Read(void* destination, size_t elementSize, size_t count) override;
        uint64_t GetPosition() const override { return m_Position; }
        bool SetPosition(uint64_t position) override { m_Position = position; return true; }
        bool IsEof() const override { return m_Position >= m_Size; }
        bool IsOk() const override { return m_Ok; }

    private:
        const uint8_t* m_Data;
        size_t m_Size;
        uint64_t m_Position = 0;
        bool m_Ok = true;
    };

    // A stream that appends to a byte vector (writers of the kit's files).
    class MemoryOutputStream : public IGeoStream
    {
    public:
        size_t Read(void*, size_t, size_t) override { return 0; }
        uint64_t GetPosition() const override { return m_Bytes.size(); }
        bool SetPosition(uint64_t position) override { return position == m_Bytes.size(); }
        bool IsEof() const override { return true; }
        bool IsOk() const override { return true; }
        size_t Write(const void* source, size_t elementSize, size_t count) override;

        std::vector<uint8_t> m_Bytes;
    };
}
