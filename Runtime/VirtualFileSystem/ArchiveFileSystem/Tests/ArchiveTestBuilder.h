#pragma once

// Byte-level builders of archive containers for tests: every kind and layout the reader accepts,
// including those the engine's writer never makes (LZMA blocks, compressed tables, the older
// kinds) and deliberately broken ones. Big-endian throughout, like the format.

#include "Runtime/Compression/Compression.h"
#include "Runtime/Compression/Tests/LzmaTestEncoder.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageFormat.h"

#include <lz4.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ArchiveTests
{
    typedef std::vector<std::uint8_t> Bytes;

    class ByteBuilder
    {
    public:
        Bytes bytes;

        ByteBuilder& U8(std::uint8_t v) { bytes.push_back(v); return *this; }
        ByteBuilder& U16(std::uint16_t v) { U8(static_cast<std::uint8_t>(v >> 8)); return U8(static_cast<std::uint8_t>(v)); }
        ByteBuilder& U32(std::uint32_t v) { U16(static_cast<std::uint16_t>(v >> 16)); return U16(static_cast<std::uint16_t>(v)); }
        ByteBuilder& U64(std::uint64_t v) { U32(static_cast<std::uint32_t>(v >> 32)); return U32(static_cast<std::uint32_t>(v)); }
        ByteBuilder& Str(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); return U8(0); }
        ByteBuilder& Raw(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); return *this; }
        ByteBuilder& Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); return *this; }
        size_t Size() const { return bytes.size(); }
        void PatchU32(size_t at, std::uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                bytes[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
        }
        void PatchU64(size_t at, std::uint64_t v)
        {
            PatchU32(at, static_cast<std::uint32_t>(v >> 32));
            PatchU32(at + 4, static_cast<std::uint32_t>(v));
        }
    };

    inline Bytes MakeText(size_t size, unsigned seed)
    {
        static const char* const kWords[] = { "level ", "asset ", "mesh ", "texture ", "shader ", "scene ", "prefab ", "clip " };
        std::mt19937 random(seed);
        Bytes data;
        data.reserve(size);
        while (data.size() < size)
        {
            const char* word = kWords[random() % 8];
            for (const char* c = word; *c != 0 && data.size() < size; ++c)
                data.push_back(static_cast<std::uint8_t>(*c));
            if (random() % 8 == 0 && data.size() < size)
                data.push_back(static_cast<std::uint8_t>('0' + random() % 10));
        }
        return data;
    }

    inline Bytes MakeNoise(size_t size, unsigned seed)
    {
        std::mt19937 random(seed);
        Bytes data(size);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(random());
        return data;
    }

    inline Bytes Slice(const Bytes& data, size_t offset, size_t size)
    {
        return Bytes(data.begin() + offset, data.begin() + offset + size);
    }

    inline Bytes Concat(const std::vector<Bytes>& parts)
    {
        Bytes all;
        for (const Bytes& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    }

    // One stored block: its bytes on disk, its uncompressed size and its flags.
    struct TestBlock
    {
        Bytes stored;
        std::uint32_t uncompressedSize;
        std::uint16_t flags;
        // The stored size the block table gives (-1: the real one).
        std::int64_t tableStoredSize = -1;
    };

    inline TestBlock RawBlock(const Bytes& data, bool streamed = false)
    {
        return TestBlock { data, static_cast<std::uint32_t>(data.size()), static_cast<std::uint16_t>(streamed ? kBlockStreamed : 0) };
    }

    inline Bytes Lz4Encode(const Bytes& data)
    {
        Bytes out(LZ4_compressBound(static_cast<int>(data.size())));
        const int size = LZ4_compress_default(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(out.data()),
            static_cast<int>(data.size()), static_cast<int>(out.size()));
        out.resize(size > 0 ? size : 0);
        return out;
    }

    inline TestBlock Lz4Block(const Bytes& data, int code = kCompressionLz4)
    {
        return TestBlock { Lz4Encode(data), static_cast<std::uint32_t>(data.size()), static_cast<std::uint16_t>(code) };
    }

    inline TestBlock LzmaBlock(const Bytes& data, bool streamed, bool endMark = false)
    {
        LzmaTestEncoderOptions options;
        options.endMark = endMark;
        return TestBlock { LzmaEncodeForTests(data.data(), data.size(), options), static_cast<std::uint32_t>(data.size()),
            static_cast<std::uint16_t>(kCompressionLzma | (streamed ? kBlockStreamed : 0)) };
    }

    struct TestNode
    {
        std::uint64_t offset;
        std::uint64_t size;
        std::uint32_t flags;
        std::string path;
    };

    // The current kind ("ZolvaFS"), with every field open to override.
    struct CurrentArchiveSpec
    {
        std::string signature = "ZolvaFS";
        std::uint32_t version = 6;
        std::string versionString = "5.x.x";
        std::string engineRevision = "2018.2.8f1";
        std::uint32_t flags = kArchiveDirectoryInTable;     // table compression in the low bits
        Bytes hash = Bytes(16, 0);
        std::vector<TestBlock> blocks;
        std::vector<TestNode> nodes;
        size_t paddingAfterHeader = 0;
        // Overrides of the computed values (-1: computed).
        std::int64_t totalSize = -1;
        std::int64_t compressedTableSize = -1;
        std::int64_t uncompressedTableSize = -1;
        std::int64_t blockCount = -1;
        std::int64_t nodeCount = -1;
    };

    inline Bytes BuildBlockTable(const CurrentArchiveSpec& spec)
    {
        ByteBuilder table;
        table.Raw(spec.hash);
        table.U32(spec.blockCount >= 0 ? static_cast<std::uint32_t>(spec.blockCount) : static_cast<std::uint32_t>(spec.blocks.size()));
        for (const TestBlock& b : spec.blocks)
            table.U32(b.uncompressedSize).U32(static_cast<std::uint32_t>(b.tableStoredSize >= 0 ? b.tableStoredSize : static_cast<std::int64_t>(b.stored.size()))).U16(b.flags);
        if ((spec.flags & kArchiveDirectoryInTable) != 0)
        {
            table.U32(spec.nodeCount >= 0 ? static_cast<std::uint32_t>(spec.nodeCount) : static_cast<std::uint32_t>(spec.nodes.size()));
            for (const TestNode& n : spec.nodes)
                table.U64(n.offset).U64(n.size).U32(n.flags).Str(n.path);
        }
        return table.bytes;
    }

    inline Bytes BuildCurrentArchive(const CurrentArchiveSpec& spec)
    {
        const Bytes table = BuildBlockTable(spec);
        Bytes storedTable = table;
        const int tableCode = spec.flags & kArchiveCompressionMask;
        if (tableCode == kCompressionLz4 || tableCode == kCompressionLz4HC)
            storedTable = Lz4Encode(table);
        else if (tableCode == kCompressionLzma)
            storedTable = LzmaEncodeForTests(table.data(), table.size());
        Bytes data;
        for (const TestBlock& b : spec.blocks)
            data.insert(data.end(), b.stored.begin(), b.stored.end());

        ByteBuilder header;
        header.Str(spec.signature).U32(spec.version).Str(spec.versionString).Str(spec.engineRevision);
        const size_t headerSize = header.Size() + 20 + spec.paddingAfterHeader;
        const std::uint64_t total = headerSize + storedTable.size() + data.size();
        header.U64(spec.totalSize >= 0 ? static_cast<std::uint64_t>(spec.totalSize) : total);
        header.U32(spec.compressedTableSize >= 0 ? static_cast<std::uint32_t>(spec.compressedTableSize) : static_cast<std::uint32_t>(storedTable.size()));
        header.U32(spec.uncompressedTableSize >= 0 ? static_cast<std::uint32_t>(spec.uncompressedTableSize) : static_cast<std::uint32_t>(table.size()));
        header.U32(spec.flags);
        header.Zeros(spec.paddingAfterHeader);
        if ((spec.flags & kArchiveTableAtEnd) != 0)
            header.Raw(data).Raw(storedTable);
        else
            header.Raw(storedTable).Raw(data);
        return header.bytes;
    }

    // A file of the single-stream kinds; offsets are positions in the uncompressed stream,
    // which begins with the directory.
    struct SingleStreamSpec
    {
        bool web = true;
        std::uint32_t version = 3;
        std::string versionString = "3.x.x";
        std::string engineRevision = "4.7.2f1";
        std::vector<std::pair<std::string, Bytes>> files;
        std::uint32_t levelCount = 1;
        std::uint32_t levelsBeforeStreaming = 1;
        std::int64_t headerSizeOverride = -1;
    };

    struct SingleStreamArchive
    {
        Bytes file;
        Bytes stream;                   // the uncompressed data stream (directory and files)
        std::vector<TestNode> nodes;    // where each file lies in the stream
        std::uint32_t compressedEnd;    // the last level's compressed end as written
    };

    inline SingleStreamArchive BuildSingleStreamArchive(const SingleStreamSpec& spec)
    {
        SingleStreamArchive result;
        std::uint64_t directorySize = 4;
        for (const auto& f : spec.files)
            directorySize += f.first.size() + 1 + 8;
        ByteBuilder stream;
        stream.U32(static_cast<std::uint32_t>(spec.files.size()));
        std::uint64_t offset = directorySize;
        for (const auto& f : spec.files)
        {
            stream.Str(f.first).U32(static_cast<std::uint32_t>(offset)).U32(static_cast<std::uint32_t>(f.second.size()));
            result.nodes.push_back(TestNode { offset, f.second.size(), 0, f.first });
            offset += f.second.size();
        }
        for (const auto& f : spec.files)
            stream.Raw(f.second);
        result.stream = stream.bytes;

        Bytes stored = stream.bytes;
        if (spec.web)
        {
            // Properties, an 8-byte length the reader skips, then the LZMA data.
            const Bytes encoded = LzmaEncodeForTests(stream.bytes.data(), stream.bytes.size());
            stored.assign(encoded.begin(), encoded.begin() + 5);
            ByteBuilder length;
            length.U64(stream.bytes.size());
            stored.insert(stored.end(), length.bytes.rbegin(), length.bytes.rend());
            stored.insert(stored.end(), encoded.begin() + 5, encoded.end());
        }
        result.compressedEnd = static_cast<std::uint32_t>(stored.size());

        ByteBuilder header;
        header.Str(spec.web ? "ZolvaWeb" : "ZolvaRaw").U32(spec.version).Str(spec.versionString).Str(spec.engineRevision);
        if (spec.version >= 4)
            header.Zeros(16).U32(0x12345678);
        header.U32(0);                   // minimum streamed bytes
        const size_t headerSizeAt = header.Size();
        header.U32(0).U32(spec.levelsBeforeStreaming).U32(spec.levelCount);
        for (std::uint32_t i = 0; i + 1 < spec.levelCount; ++i)
            header.U32(result.compressedEnd / 2).U32(static_cast<std::uint32_t>(stream.bytes.size() / 2));
        if (spec.levelCount != 0)
            header.U32(result.compressedEnd).U32(static_cast<std::uint32_t>(stream.bytes.size()));
        const size_t completeSizeAt = header.Size();
        if (spec.version >= 2)
            header.U32(0);
        if (spec.version >= 3)
            header.U32(0);
        const size_t headerSize = header.Size();
        header.PatchU32(headerSizeAt, spec.headerSizeOverride >= 0 ? static_cast<std::uint32_t>(spec.headerSizeOverride) : static_cast<std::uint32_t>(headerSize));
        if (spec.version >= 2)
            header.PatchU32(completeSizeAt, static_cast<std::uint32_t>(headerSize + stored.size()));
        header.Raw(stored);
        result.file = header.bytes;
        return result;
    }

    // "ZolvaArchive": signature, u64 header position, header, then at header + D the data
    // offset, nodes and block positions; the data at the data offset.
    struct IndexedArchiveSpec
    {
        std::uint32_t version = 5;
        std::vector<TestBlock> blocks;
        std::vector<TestNode> nodes;
    };

    inline Bytes BuildIndexedArchive(const IndexedArchiveSpec& spec)
    {
        ByteBuilder file;
        file.Str("ZolvaArchive");
        const size_t headerPositionAt = file.Size();
        file.U64(0);
        const size_t headerPosition = file.Size();
        file.PatchU64(headerPositionAt, headerPosition);
        file.U32(spec.version).Str("4.x.x").Str("4.6.0f1").Zeros(16).U32(7).U32(9);
        const size_t distanceAt = file.Size();
        file.U32(0);
        const size_t tablePosition = file.Size();
        file.PatchU32(distanceAt, static_cast<std::uint32_t>(tablePosition - headerPosition));
        const size_t dataOffsetAt = file.Size();
        file.U32(0).U32(static_cast<std::uint32_t>(spec.nodes.size()));
        for (const TestNode& n : spec.nodes)
            file.U64(n.offset).U64(n.size).U32(n.flags).Str(n.path);
        file.U32(static_cast<std::uint32_t>(spec.blocks.size()));
        if (!spec.blocks.empty())
        {
            std::uint64_t position = 0;
            for (const TestBlock& b : spec.blocks)
            {
                file.U64(position);
                position += b.uncompressedSize;
            }
            file.U64(position);
            position = 0;
            for (const TestBlock& b : spec.blocks)
            {
                file.U64(position).U32(b.flags & kBlockCompressionMask).U32((b.flags & kBlockStreamed) != 0 ? 1 : 0);
                position += b.stored.size();
            }
            file.U64(position).U32(0).U32(0);
        }
        file.PatchU32(dataOffsetAt, static_cast<std::uint32_t>(file.Size()));
        for (const TestBlock& b : spec.blocks)
            file.Raw(b.stored);
        return file.bytes;
    }
}
