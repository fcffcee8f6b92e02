/*
 * Reads, checks and writes the header, block table and node list of an archive container. Reading
 * takes two steps in a fixed order: ReadArchiveStorageHeader recognises the signature and fills an
 * ArchiveStorageLayout, then ReadArchiveStorageTable uses that layout to find and decode the
 * blocks and nodes. ValidateArchiveStorageTable afterwards checks the decoded entries against each
 * other and the header. Bytes come from a file or a buffer through a ByteSource into a Parser,
 * which decodes big-endian fields and keeps the first failure, so readers can chain calls and
 * report once at the end. WriteArchiveStorageHeader emits the fields in the order
 * ReadCurrentHeader takes them.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageFormat.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <cstdio>
#include <cstring>

// ReadSignature matches a file's first bytes against these four strings, terminating NUL included.
// A new signature must also go into its kKnown list, and one longer than 12 characters needs a
// larger kMaxSignatureLength.
const char* const kArchiveSignatureCurrent = "ZolvaFS";
const char* const kArchiveSignatureWeb = "ZolvaWeb";
const char* const kArchiveSignatureRaw = "ZolvaRaw";
const char* const kArchiveSignatureIndexed = "ZolvaArchive";

// The defaults describe an archive about to be written: sizes and flags start at zero until the
// real values are known.
ArchiveStorageHeader::ArchiveStorageHeader()
    : signature(kArchiveSignatureCurrent), version(kArchiveCurrentFormatVersion), versionString("5.x.x"),
    engineRevision("2018.2.8f1"), totalSize(0), compressedTableSize(0), uncompressedTableSize(0), flags(0)
{
}

std::uint64_t ArchiveStorageHeader::GetHeaderSize() const
{
    if ((flags & kArchiveWebSignature) != 0)
        return 36 + versionString.size() + engineRevision.size();
    // The 27 fixed bytes are three string terminators, the 4-byte version, the 8-byte total size
    // and three 4-byte fields. With the default strings this gives 7 + 5 + 10 + 27 = 49. It has to
    // stay in step with WriteArchiveStorageHeader, because the reader derives the table and data
    // offsets from it.
    return signature.size() + versionString.size() + engineRevision.size() + 27;
}

ArchiveStorageLayout::ArchiveStorageLayout()
    : kind(kArchiveKindCurrent), headerSize(0), tableOffset(0), dataOffset(0), headerAndTableEnd(0), indexedTablePosition(0)
{
    // The block is cleared field by field here so that a layout of a kind that has no single
    // stream still holds defined values.
    singleStreamBlock.uncompressedSize = 0;
    singleStreamBlock.compressedSize = 0;
    singleStreamBlock.flags = 0;
}

namespace
{
    // Longest string any field may hold: the engine's path limit.
    const size_t kMaxArchiveStringLength = 1039;
    // Length of "ZolvaArchive", the longest known signature. ReadSignature sizes its buffer from
    // this, plus one for the NUL.
    const size_t kMaxSignatureLength = 12;

    // Where the parser takes its bytes from.
    class ByteSource
    {
    public:
        virtual ~ByteSource() {}
        // Up to size bytes at position; false when nothing could be read.
        virtual bool ReadAt(std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t& got) = 0;
    };

    // Serves bytes from a buffer it does not own, so the buffer has to outlive the source and must
    // not be reallocated while a parser uses it.
    class MemorySource : public ByteSource
    {
    public:
        MemorySource(const void* data, std::uint64_t size) : m_Data(static_cast<const std::uint8_t*>(data)), m_Size(size) {}

        bool ReadAt(std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t& got) override
        {
            got = 0;
            // Testing this first keeps m_Size - position below from wrapping around. A position
            // exactly at the end also counts as nothing read.
            if (position >= m_Size)
                return false;
            // A request that crosses the end is shortened, not refused: 8 bytes asked at position
            // 95 of 100 give 5. Callers detect the shortage by comparing got with the size they
            // wanted.
            got = size < m_Size - position ? size : m_Size - position;
            std::memcpy(buffer, m_Data + position, static_cast<size_t>(got));
            return true;
        }

    private:
        const std::uint8_t* m_Data;
        std::uint64_t m_Size;
    };

    // Reads through a small window so that field-by-field parsing does not turn into one file
    // read per byte.
    class FileSource : public ByteSource
    {
    public:
        explicit FileSource(FileAccessor& file) : m_File(file), m_WindowStart(0), m_WindowSize(0) {}

        // Loops until the request is filled or the file yields nothing more, so one request may be
        // served partly from the window and partly from a refill. A 4-byte read at 4094 with a
        // window over 0 to 4095 takes two bytes from it, reloads at 4096 and takes the other two.
        // A request of size 0 returns false, since got stays 0.
        bool ReadAt(std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t& got) override
        {
            got = 0;
            std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
            while (got < size)
            {
                const std::uint64_t at = position + got;
                // The window covers the half-open range from its start to start + size. Its
                // initial size of 0 makes that range empty, which forces a load on the first read.
                if (at >= m_WindowStart && at < m_WindowStart + m_WindowSize)
                {
                    const std::uint64_t inWindow = m_WindowStart + m_WindowSize - at;
                    const std::uint64_t count = inWindow < size - got ? inWindow : size - got;
                    std::memcpy(out + got, m_Window + (at - m_WindowStart), static_cast<size_t>(count));
                    got += count;
                    continue;
                }
                // A remainder at least as large as the window goes straight to the caller's
                // buffer, because passing it through the window would only add a copy. The window
                // keeps its old contents, which are still valid for their own range.
                if (size - got >= sizeof(m_Window))
                {
                    std::uint64_t direct = 0;
                    if (!m_File.ReadAt(at, size - got, out + got, &direct) || direct == 0)
                        break;
                    got += direct;
                    continue;
                }
                std::uint64_t filled = 0;
                // The window is emptied before its buffer is overwritten. If the read then fails,
                // later calls cannot mistake half-replaced bytes for those of the old range.
                m_WindowSize = 0;
                if (!m_File.ReadAt(at, sizeof(m_Window), m_Window, &filled) || filled == 0)
                    break;
                m_WindowStart = at;
                m_WindowSize = filled;
            }
            // A partial read counts as success here; the caller has to look at got.
            return got != 0;
        }

    private:
        FileAccessor& m_File;
        std::uint64_t m_WindowStart;
        std::uint64_t m_WindowSize;
        std::uint8_t m_Window[4096];
    };

    // Big-endian fields from a source, with a sticky result: the first problem decides it.
    class Parser
    {
    public:
        // The parser keeps a reference to the source, so the source must live at least as long.
        // The position is in the source's own coordinates: a file position for FileSource, a
        // buffer index for MemorySource.
        Parser(ByteSource& source, std::uint64_t position) : m_Source(source), m_Position(position), m_Result(kArchiveReadSuccess) {}

        bool Ok() const { return m_Result == kArchiveReadSuccess; }
        int Result() const { return m_Result; }
        const core::string& Error() const { return m_Error; }
        std::uint64_t Position() const { return m_Position; }
        // Moves without checking against the end of the source. A position past the end shows up
        // as an incomplete read at the next field.
        void SetPosition(std::uint64_t position) { m_Position = position; }

        void Fail(int result, const char* text)
        {
            // Later failures are mostly consequences of the first, so the first code and text are
            // kept and anything after is dropped.
            if (m_Result != kArchiveReadSuccess)
                return;
            m_Result = result;
            m_Error = text;
        }
        void Fail(int result, const core::string& text) { Fail(result, text.c_str()); }

        // The numeric fields and Skip go through here. After an earlier failure it does nothing,
        // and the position moves only when the full size was read, so a failed read leaves it at
        // the start of the missing bytes.
        bool Bytes(void* out, std::uint64_t size, const char* what)
        {
            if (!Ok())
                return false;
            std::uint64_t got = 0;
            // Size 0 has to bypass the source, because both sources can return false for an empty
            // request, which would be taken for the end of the data.
            if (size != 0 && (!m_Source.ReadAt(m_Position, size, out, got) || got != size))
            {
                Fail(kArchiveReadIncomplete, core::string("the data ends inside the ") + what);
                return false;
            }
            m_Position += size;
            return true;
        }

        // The output value is written only on success, so a caller's initial value survives a
        // failed read. The U32 and U64 readers behave the same way.
        bool U16(std::uint16_t& value, const char* what)
        {
            std::uint8_t b[2];
            if (!Bytes(b, 2, what))
                return false;
            value = static_cast<std::uint16_t>((b[0] << 8) | b[1]);
            return true;
        }

        bool U32(std::uint32_t& value, const char* what)
        {
            std::uint8_t b[4];
            if (!Bytes(b, 4, what))
                return false;
            // Each byte is widened to unsigned before shifting; without the cast a first byte of
            // 0x80 or more would be shifted into the sign bit of an int. Bytes 00 01 00 02 give
            // 65538.
            value = (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) | (static_cast<std::uint32_t>(b[2]) << 8) | b[3];
            return true;
        }

        bool U64(std::uint64_t& value, const char* what)
        {
            std::uint32_t high = 0, low = 0;
            if (!U32(high, what) || !U32(low, what))
                return false;
            value = (static_cast<std::uint64_t>(high) << 32) | low;
            return true;
        }

        // Reads and discards the bytes instead of moving the position, so data that ends within
        // the skipped range is reported here as incomplete. A skip of 100 takes a step of 64 and
        // one of 36.
        bool Skip(std::uint64_t size, const char* what)
        {
            std::uint8_t scratch[64];
            while (size != 0 && Ok())
            {
                const std::uint64_t step = size < sizeof(scratch) ? size : sizeof(scratch);
                Bytes(scratch, step, what);
                size -= step;
            }
            return Ok();
        }

        // A NUL-terminated string of at most maxLength characters; a longer one is refused, never
        // cut.
        bool String(core::string& out, size_t maxLength, const char* what)
        {
            if (!Ok())
                return false;
            // The buffer has the size of the largest limit, so maxLength must not exceed
            // kMaxArchiveStringLength.
            char buffer[kMaxArchiveStringLength + 1];
            size_t length = 0;
            for (;;)
            {
                std::uint8_t c = 0;
                std::uint64_t got = 0;
                // Bytes are looked at relative to m_Position, which moves only once the terminator
                // is found. With a FileSource these one-byte reads are served from its window.
                if (!m_Source.ReadAt(m_Position + length, 1, &c, got) || got != 1)
                {
                    Fail(kArchiveReadIncomplete, core::string("the data ends inside the ") + what);
                    return false;
                }
                if (c == 0)
                    break;
                // This test comes after the one for NUL, so a string of exactly maxLength
                // characters is accepted and the first character beyond it fails before it is
                // stored.
                if (length == maxLength)
                {
                    Fail(kArchiveReadInvalid, core::string("the ") + what + " is longer than " + FormatCount(maxLength) + " characters");
                    return false;
                }
                buffer[length++] = static_cast<char>(c);
            }
            out.assign(buffer, length);
            // The extra one steps over the terminator: "abc" starting at 10 leaves the position at
            // 14.
            m_Position += length + 1;
            return true;
        }

        static core::string FormatCount(std::uint64_t value)
        {
            char text[32];
            std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value));
            return core::string(text);
        }

    private:
        ByteSource& m_Source;
        std::uint64_t m_Position;
        int m_Result;
        core::string m_Error;
    };

    // Turns the parser's sticky state into the return value of a public function. The caller's
    // error text is touched only on failure and is left as it was on success.
    int Finish(Parser& parser, core::string* error)
    {
        if (!parser.Ok() && error != nullptr)
            *error = parser.Error();
        return parser.Result();
    }

    // Reads the signature, stopping as soon as the bytes cannot begin any known one.
    bool ReadSignature(Parser& parser, ByteSource& source, core::string& out)
    {
        static const char* const kKnown[] = { kArchiveSignatureCurrent, kArchiveSignatureWeb, kArchiveSignatureRaw, kArchiveSignatureIndexed };
        char text[kMaxSignatureLength + 1];
        size_t length = 0;
        for (;;)
        {
            std::uint8_t c = 0;
            std::uint64_t got = 0;
            // Reads from the source directly, one byte at a time, so that a foreign file is
            // refused at its first wrong byte even when it is shorter than a signature. Incomplete
            // is returned only while the bytes seen so far still fit a known signature.
            if (!source.ReadAt(parser.Position() + length, 1, &c, got) || got != 1)
            {
                parser.Fail(kArchiveReadIncomplete, "the data ends inside the signature");
                return false;
            }
            text[length] = static_cast<char>(c);
            bool prefixOfKnown = false;
            // The comparison covers length + 1 characters including a NUL just read, so "ZolvaF"
            // followed by NUL is refused: the known string has 'S' there. It also bounds the
            // buffer, since at index 12 only the NUL that ends the longest signature can match.
            for (const char* known : kKnown)
                if (std::strncmp(known, text, length + 1) == 0 && std::strlen(known) >= length)
                    prefixOfKnown = true;
            if (!prefixOfKnown)
            {
                parser.Fail(kArchiveReadInvalid, "the signature is not one of an archive");
                return false;
            }
            if (c == 0)
                break;
            ++length;
        }
        out.assign(text, length);
        // Only now does the parser move, to the first byte after the terminator, where each kind's
        // header fields begin.
        parser.SetPosition(parser.Position() + length + 1);
        return true;
    }

    // Fills the layout for the current kind. The offsets it stores count from the start of the
    // archive, and ReadArchiveStorageTable adds the base. With a 49-byte header and a stored table
    // of 100 bytes, a table after the header gives table 49 and data 149; a table at the end of a
    // 1000-byte archive gives table 900 and data 49.
    void ReadCurrentHeader(Parser& parser, ArchiveStorageLayout& layout, bool webSignature)
    {
        ArchiveStorageHeader& header = layout.header;
        layout.kind = kArchiveKindCurrent;
        header.signature = kArchiveSignatureCurrent;
        header.flags = webSignature ? kArchiveWebSignature : 0;
        if (!parser.U32(header.version, "header") || !parser.String(header.versionString, kMaxArchiveStringLength, "version string")
            || !parser.String(header.engineRevision, kMaxArchiveStringLength, "engine revision") || !parser.U64(header.totalSize, "header")
            || !parser.U32(header.compressedTableSize, "header") || !parser.U32(header.uncompressedTableSize, "header")
            || !parser.U32(header.flags, "header"))
            return;
        if (header.version > kArchiveCurrentFormatVersion)
        {
            parser.Fail(kArchiveReadInvalid, FormatString("format version %u is not supported", header.version));
            return;
        }
        // Compression must not enlarge the table, so a stored size above the decoded size marks a
        // corrupt header. Equal sizes are accepted, as for a raw table.
        if (header.compressedTableSize > header.uncompressedTableSize)
        {
            parser.Fail(kArchiveReadInvalid, FormatString("the stored block table (%u bytes) is larger than the block table (%u bytes)",
                header.compressedTableSize, header.uncompressedTableSize));
            return;
        }
        layout.headerSize = header.GetHeaderSize();
        if ((header.flags & kArchiveTableAtEnd) != 0)
        {
            // The first comparison keeps the subtraction in the second from wrapping. Together
            // they ensure that the table at the end starts at or after the end of the header. A
            // total size of 0 is let through here.
            if (header.totalSize != 0 && (header.totalSize < header.compressedTableSize || header.totalSize - header.compressedTableSize < layout.headerSize))
            {
                parser.Fail(kArchiveReadInvalid, FormatString("the total size %llu cannot hold the header and a block table of %u bytes",
                    static_cast<unsigned long long>(header.totalSize), header.compressedTableSize));
                return;
            }
            // With a total size of 0 the table cannot be located, so its offset stays 0 and
            // ReadArchiveStorageTable refuses the archive. The header itself still reads
            // successfully.
            layout.tableOffset = header.totalSize != 0 ? header.totalSize - header.compressedTableSize : 0;
            layout.dataOffset = layout.headerSize;
            layout.headerAndTableEnd = header.totalSize != 0 ? header.totalSize : 0;
        }
        else
        {
            layout.tableOffset = layout.headerSize;
            layout.dataOffset = layout.headerSize + header.compressedTableSize;
            layout.headerAndTableEnd = layout.dataOffset;
        }
    }

    // Reads the older layout in which all data is one stream, with fields that depend on the
    // version. The stream becomes a single streamed block, LZMA for the web kind and uncompressed
    // for the raw one, so later code can treat it like other blocks.
    void ReadSingleStreamHeader(Parser& parser, ArchiveStorageLayout& layout, bool web, std::uint64_t base)
    {
        ArchiveStorageHeader& header = layout.header;
        layout.kind = web ? kArchiveKindWebStream : kArchiveKindRawStream;
        header.signature = web ? kArchiveSignatureWeb : kArchiveSignatureRaw;
        header.flags = 0;
        if (!parser.U32(header.version, "header") || !parser.String(header.versionString, kMaxArchiveStringLength, "version string")
            || !parser.String(header.engineRevision, kMaxArchiveStringLength, "engine revision"))
            return;
        if (header.version >= 4)
            parser.Skip(20, "header");
        std::uint32_t minimumStreamedBytes = 0, headerSize = 0, levelsBeforeStreaming = 0, levelCount = 0;
        if (!parser.U32(minimumStreamedBytes, "header") || !parser.U32(headerSize, "header")
            || !parser.U32(levelsBeforeStreaming, "header") || !parser.U32(levelCount, "header"))
            return;
        // The level list and the fields after it belong to the header, which ends where the data
        // starts.
        const std::uint64_t tail = (header.version >= 2 ? 4 : 0) + (header.version >= 3 ? 4 : 0);
        // Computes where the header must end at the least: bytes read so far, 8 per level and the
        // version's trailing fields. With 60 bytes read, 2 levels and version 3 that is 60 + 16 +
        // 8 = 84. The multiplication is done in 64 bits because 0x20000000 levels times 8 would
        // become 0 in 32 bits and pass the check.
        const std::uint64_t headerEnd = parser.Position() - base + static_cast<std::uint64_t>(levelCount) * 8 + tail;
        if (headerEnd > headerSize)
        {
            parser.Fail(kArchiveReadInvalid, FormatString("the header of %u bytes cannot hold %u levels", headerSize, levelCount));
            return;
        }
        if (levelsBeforeStreaming > levelCount)
        {
            parser.Fail(kArchiveReadIncomplete, FormatString("%u levels before streaming exceed the %u levels", levelsBeforeStreaming, levelCount));
            return;
        }
        std::uint32_t compressedEnd = 0, uncompressedEnd = 0;
        if (levelCount != 0)
        {
            // Jumps to the last entry of the level list, as its pair of end positions gives the
            // stored and decoded size of the whole stream. With 3 levels it passes over 16 bytes.
            // An empty list leaves both sizes at 0.
            parser.SetPosition(parser.Position() + static_cast<std::uint64_t>(levelCount - 1) * 8);
            if (!parser.U32(compressedEnd, "level list") || !parser.U32(uncompressedEnd, "level list"))
                return;
        }
        std::uint32_t completeFileSize = 0, dataHeaderSize = 0;
        if (header.version >= 2 && !parser.U32(completeFileSize, "header"))
            return;
        if (header.version >= 3 && !parser.U32(dataHeaderSize, "header"))
            return;

        header.totalSize = completeFileSize;
        // This kind has no separate block table, so both table sizes repeat the header size, and
        // the table and data offsets both point to the end of the header.
        header.compressedTableSize = headerSize;
        header.uncompressedTableSize = headerSize;
        layout.headerSize = headerSize;
        layout.tableOffset = headerSize;
        layout.dataOffset = headerSize;
        layout.headerAndTableEnd = headerSize;
        layout.singleStreamBlock.uncompressedSize = uncompressedEnd;
        layout.singleStreamBlock.compressedSize = compressedEnd;
        layout.singleStreamBlock.flags = static_cast<std::uint16_t>(static_cast<int>(kBlockStreamed) | (web ? static_cast<int>(kCompressionLzma) : 0));
    }

    // Follows two jumps: the bytes after the signature give the position of the real header, and
    // that header gives the distance from itself to the table. The table opens with the data
    // offset, which is read here; the node and block lists behind it are left to
    // ReadArchiveStorageTable.
    void ReadIndexedHeader(Parser& parser, ArchiveStorageLayout& layout)
    {
        ArchiveStorageHeader& header = layout.header;
        layout.kind = kArchiveKindIndexed;
        header.signature = kArchiveSignatureIndexed;
        std::uint64_t headerPosition = 0;
        if (!parser.U64(headerPosition, "header"))
            return;
        parser.SetPosition(headerPosition);
        std::uint32_t ignored = 0, tableDistance = 0;
        if (!parser.U32(header.version, "header"))
            return;
        if (header.version != 5)
        {
            parser.Fail(kArchiveReadInvalid, FormatString("format version %u is not supported for this kind", header.version));
            return;
        }
        if (!parser.String(header.versionString, kMaxArchiveStringLength, "version string")
            || !parser.String(header.engineRevision, kMaxArchiveStringLength, "engine revision")
            || !parser.Skip(16, "header") || !parser.U32(ignored, "header") || !parser.U32(ignored, "header")
            || !parser.U32(tableDistance, "header"))
            return;
        // The header position is an arbitrary 64-bit value from the file. An unsigned sum smaller
        // than one of its parts has wrapped, and would send the parser to an unrelated place near
        // the start.
        if (headerPosition + tableDistance < headerPosition)
        {
            parser.Fail(kArchiveReadInvalid, "the table position wraps around");
            return;
        }
        layout.indexedTablePosition = headerPosition + tableDistance;
        parser.SetPosition(layout.indexedTablePosition);
        std::uint32_t dataOffset = 0;
        if (!parser.U32(dataOffset, "header"))
            return;
        header.totalSize = 0;
        header.compressedTableSize = dataOffset;
        header.uncompressedTableSize = dataOffset;
        // This kind lists its nodes next to its blocks, so the flag of the current kind for a
        // directory in the table is set to describe it.
        header.flags = kArchiveDirectoryInTable;
        layout.headerSize = dataOffset;
        layout.tableOffset = layout.indexedTablePosition;
        layout.dataOffset = dataOffset;
        layout.headerAndTableEnd = dataOffset;
    }

    // Reads one entry of 20 bytes plus the path and its NUL. A failure stays in the parser, and
    // the node may then be only partly filled, so callers have to check Ok before relying on it.
    void ReadNode(Parser& parser, ArchiveNode& node)
    {
        parser.U64(node.offset, "node list") && parser.U64(node.size, "node list") && parser.U32(node.flags, "node list")
            && parser.String(node.path, kMaxArchiveStringLength, "node path");
    }

    // The directory of the single-stream kinds, from any source.
    void ReadSingleStreamDirectory(Parser& parser, std::uint64_t available, std::uint64_t streamSize, dynamic_array<ArchiveNode>& nodes)
    {
        std::uint32_t count = 0;
        if (!parser.U32(count, "node list"))
            return;
        // Each entry takes at least 9 bytes (NUL, offset, size).
        if (static_cast<std::uint64_t>(count) * 9 > streamSize)
        {
            parser.Fail(kArchiveReadInvalid, FormatString("%u nodes cannot fit in %llu bytes of data", count, static_cast<unsigned long long>(streamSize)));
            return;
        }
        if (static_cast<std::uint64_t>(count) * 9 > available)
        {
            parser.Fail(kArchiveReadIncomplete, "the data ends inside the node list");
            return;
        }
        // Grown entry by entry: the count only says how many to look for.
        dynamic_array<ArchiveNode> read(kMemFile);
        for (std::uint32_t i = 0; i < count && parser.Ok(); ++i)
        {
            // Entries go into a local list that replaces the caller's only after the last one was
            // read, so a failure leaves the caller's nodes unchanged.
            ArchiveNode& node = read.emplace_back();
            std::uint32_t offset = 0, size = 0;
            if (parser.String(node.path, kMaxArchiveStringLength, "node path") && parser.U32(offset, "node list") && parser.U32(size, "node list"))
            {
                node.offset = offset;
                node.size = size;
                // These directories store no flags, so they are derived from the path.
                node.flags = GetSingleStreamNodeFlags(node.path);
            }
        }
        if (parser.Ok())
            nodes.swap(read);
    }

    // Returns 0 for a position at or past the end, so a caller can compare sizes without risk of
    // the subtraction wrapping.
    std::uint64_t GetAvailable(FileAccessor& file, std::uint64_t position)
    {
        const std::uint64_t size = file.GetSize();
        return size > position ? size - position : 0;
    }
}

// The layout is reset first, so nothing of an earlier archive remains in it. If a later field
// fails, the layout may be partly filled and only the return code tells that it is unusable. base
// is the file position at which the archive starts.
int ReadArchiveStorageHeader(FileAccessor& file, std::uint64_t base, ArchiveStorageLayout& layout, core::string* error)
{
    layout = ArchiveStorageLayout();
    FileSource source(file);
    Parser parser(source, base);
    core::string signature;
    if (!ReadSignature(parser, source, signature))
        return Finish(parser, error);

    if (signature == kArchiveSignatureCurrent)
    {
        ReadCurrentHeader(parser, layout, false);
    }
    else if (signature == kArchiveSignatureWeb)
    {
        // Version 6 of this signature is the current layout.
        const std::uint64_t afterSignature = parser.Position();
        std::uint32_t version = 0;
        if (parser.U32(version, "header"))
        {
            // The version was only looked at to choose a reader. Both readers take it themselves,
            // so the position goes back to just after the signature.
            parser.SetPosition(afterSignature);
            if (version == kArchiveCurrentFormatVersion)
                ReadCurrentHeader(parser, layout, true);
            else
                ReadSingleStreamHeader(parser, layout, true, base);
        }
    }
    else if (signature == kArchiveSignatureRaw)
    {
        ReadSingleStreamHeader(parser, layout, false, base);
    }
    else
    {
        // ReadSignature accepts four signatures only, so the indexed one is what remains here.
        ReadIndexedHeader(parser, layout);
    }
    return Finish(parser, error);
}

// Needs a layout that ReadArchiveStorageHeader filled successfully from the same file and base.
// The outputs are cleared first, but a failure further on can leave entries already read in them,
// so they count only when the result is kArchiveReadSuccess.
int ReadArchiveStorageTable(FileAccessor& file, std::uint64_t base, const ArchiveStorageLayout& layout,
    std::uint8_t hash[16], dynamic_array<StorageBlock>& blocks, dynamic_array<ArchiveNode>& nodes, core::string* error)
{
    // Only the table of the current kind carries a hash; for the other kinds it stays zero.
    std::memset(hash, 0, 16);
    blocks.clear();
    nodes.clear();
    const ArchiveStorageHeader& header = layout.header;

    if (layout.kind == kArchiveKindWebStream || layout.kind == kArchiveKindRawStream)
    {
        blocks.push_back(layout.singleStreamBlock);
        // The directory of a web stream lies inside its compressed data, so nodes stays empty
        // here. It can be read with ParseSingleStreamDirectory once the beginning of the stream
        // has been decoded.
        if (layout.kind == kArchiveKindWebStream)
            return kArchiveReadSuccess;
        FileSource source(file);
        Parser parser(source, base + layout.dataOffset);
        ReadSingleStreamDirectory(parser, GetAvailable(file, base + layout.dataOffset), layout.singleStreamBlock.uncompressedSize, nodes);
        return Finish(parser, error);
    }

    if (layout.kind == kArchiveKindIndexed)
    {
        FileSource source(file);
        // The 4 bytes passed over are the data offset that ReadIndexedHeader already took from the
        // start of the table.
        Parser parser(source, layout.indexedTablePosition + 4);
        std::uint32_t nodeCount = 0;
        if (!parser.U32(nodeCount, "node list"))
            return Finish(parser, error);
        // The count is compared with the bytes left in the file before the list grows, so a
        // corrupt count cannot drive a huge allocation. Paths add to the fixed size, so this is a
        // lower bound, and the parser catches a shortage within the entries.
        if (static_cast<std::uint64_t>(nodeCount) * kArchiveNodeEntryFixedSize > GetAvailable(file, parser.Position()))
        {
            parser.Fail(kArchiveReadIncomplete, FormatString("%u nodes do not fit in the rest of the file", nodeCount));
            return Finish(parser, error);
        }
        for (std::uint32_t i = 0; i < nodeCount && parser.Ok(); ++i)
            ReadNode(parser, nodes.emplace_back());
        std::uint32_t blockCount = 0;
        if (!parser.U32(blockCount, "block list"))
            return Finish(parser, error);
        if (blockCount == 0)
            return Finish(parser, error);
        // Sizes are differences of neighbouring positions, so B blocks need B + 1 entries. Each
        // takes 8 bytes in the first list and 8 + 4 + 4 in the second: 3 blocks occupy 4 * 24 = 96
        // bytes. Widening before adding one keeps the largest 32-bit count from becoming 0.
        const std::uint64_t entries = static_cast<std::uint64_t>(blockCount) + 1;
        if (entries * 24 > GetAvailable(file, parser.Position()))
        {
            parser.Fail(kArchiveReadIncomplete, FormatString("%u blocks do not fit in the rest of the file", blockCount));
            return Finish(parser, error);
        }
        // B + 1 uncompressed positions, then B + 1 {stored position, code, streamed flag}; block i
        // spans entries i and i + 1 and takes its code and flag from entry i.
        dynamic_array<std::uint64_t> uncompressed(kMemTempAlloc);
        dynamic_array<std::uint64_t> stored(kMemTempAlloc);
        dynamic_array<std::uint16_t> flags(kMemTempAlloc);
        uncompressed.resize_uninitialized(entries);
        stored.resize_uninitialized(entries);
        flags.resize_uninitialized(entries);
        for (std::uint64_t i = 0; i < entries && parser.Ok(); ++i)
            parser.U64(uncompressed[i], "block list");
        for (std::uint64_t i = 0; i < entries && parser.Ok(); ++i)
        {
            std::uint32_t code = 0, streamed = 0;
            if (parser.U64(stored[i], "block list") && parser.U32(code, "block list") && parser.U32(streamed, "block list"))
                flags[i] = static_cast<std::uint16_t>((code & kBlockCompressionMask) | ((streamed & 1) != 0 ? kBlockStreamed : 0));
        }
        // The arrays were sized without initialisation and the loops stop at the first failure, so
        // their contents may be used only after this check.
        if (!parser.Ok())
            return Finish(parser, error);
        blocks.reserve(blockCount);
        for (std::uint64_t i = 0; i < blockCount; ++i)
        {
            // The order tests come first because the unsigned differences are meaningful only for
            // ascending positions. Positions 0, 100 and 250 give blocks of 100 and 150 bytes. The
            // upper limit is what the 32-bit size fields of StorageBlock can hold.
            if (uncompressed[i + 1] < uncompressed[i] || stored[i + 1] < stored[i]
                || uncompressed[i + 1] - uncompressed[i] > 0xFFFFFFFFull || stored[i + 1] - stored[i] > 0xFFFFFFFFull)
            {
                parser.Fail(kArchiveReadInvalid, FormatString("block %llu has a position before the previous block's or a size of 4 GiB or more",
                    static_cast<unsigned long long>(i)));
                blocks.clear();
                break;
            }
            StorageBlock block;
            block.uncompressedSize = static_cast<std::uint32_t>(uncompressed[i + 1] - uncompressed[i]);
            block.compressedSize = static_cast<std::uint32_t>(stored[i + 1] - stored[i]);
            block.flags = flags[i];
            blocks.push_back(block);
        }
        return Finish(parser, error);
    }

    // The current kind.
    if ((header.flags & kArchiveTableAtEnd) != 0 && header.totalSize == 0)
    {
        // Without a total size the header reader could not work out where the table starts, so its
        // offset of 0 must not be used.
        if (error != nullptr)
            *error = "the block table is at the end of an archive whose total size is 0";
        return kArchiveReadInvalid;
    }
    const std::uint64_t tableStart = base + layout.tableOffset;
    const std::uint32_t storedSize = header.compressedTableSize;
    // Checked before the buffer is allocated, because the stored size is a 32-bit value straight
    // from the file. The result is incomplete and not invalid, as a longer file could still
    // contain the table.
    if (GetAvailable(file, tableStart) < storedSize)
    {
        if (error != nullptr)
            *error = FormatString("the block table of %u bytes at offset %llu reaches past the end of the file (%llu bytes)",
                storedSize, static_cast<unsigned long long>(layout.tableOffset), static_cast<unsigned long long>(file.GetSize()));
        return kArchiveReadIncomplete;
    }
    dynamic_array<std::uint8_t> stored(kMemTempAlloc);
    stored.resize_uninitialized(storedSize);
    std::uint64_t got = 0;
    if (storedSize != 0 && (!file.ReadAt(tableStart, storedSize, stored.data(), &got) || got != storedSize))
    {
        if (error != nullptr)
            *error = "the block table could not be read";
        return kArchiveReadIncomplete;
    }

    dynamic_array<std::uint8_t> table(kMemTempAlloc);
    const int tableCompression = header.flags & kArchiveCompressionMask;
    if (tableCompression != kCompressionNone)
    {
        IDecompressor* decompressor = CreateDecompressor(tableCompression, kMemTempAlloc);
        if (decompressor == nullptr)
        {
            if (error != nullptr)
                *error = FormatString("the block table's compression %d cannot be decoded", tableCompression);
            return kArchiveReadInvalid;
        }
        // The decoded size is also just a claim in the header. Comparing it with the most this
        // compression can produce from the stored bytes refuses an impossible size before it is
        // allocated.
        if (header.uncompressedTableSize > GetMaxDecompressedSize(tableCompression, storedSize))
        {
            ZOLVA_DELETE(decompressor, kMemTempAlloc);
            if (error != nullptr)
                *error = FormatString("a block table of %u bytes cannot decode to %u bytes", storedSize, header.uncompressedTableSize);
            return kArchiveReadInvalid;
        }
        table.resize_uninitialized(header.uncompressedTableSize);
        std::uint64_t sourceSize = storedSize;
        // Goes in as the capacity of the table buffer and comes back as the number of bytes
        // produced, which must match the header exactly.
        std::uint64_t produced = header.uncompressedTableSize;
        const bool decoded = decompressor->Decompress(stored.data(), &sourceSize, table.data(), &produced);
        ZOLVA_DELETE(decompressor, kMemTempAlloc);
        if (!decoded || produced != header.uncompressedTableSize)
        {
            if (error != nullptr)
                *error = "the block table could not be decompressed to its stated size";
            return kArchiveReadIncomplete;
        }
    }
    else
    {
        // A raw table is used as read; swapping the buffers avoids a copy.
        table.swap(stored);
    }

    // The table is wholly in memory: running out of it is corruption, not missing data.
    MemorySource source(table.data(), table.size());
    Parser parser(source, 0);
    std::uint32_t blockCount = 0;
    // The results are not tested one by one: after a failure the next read does nothing and
    // blockCount keeps its 0, so the steps below fall through to the error handling.
    parser.Bytes(hash, 16, "block table");
    parser.U32(blockCount, "block table");
    // Testing Ok first guarantees that the position lies within the table, so the subtraction
    // cannot wrap. After the hash and count it is 20, so a 50-byte table has 30 bytes left, enough
    // for 3 blocks of 10 bytes.
    if (parser.Ok() && static_cast<std::uint64_t>(blockCount) * kArchiveBlockEntrySize > table.size() - parser.Position())
        parser.Fail(kArchiveReadInvalid, FormatString("%u blocks do not fit in a block table of %llu bytes", blockCount, static_cast<unsigned long long>(table.size())));
    if (parser.Ok())
        blocks.reserve(blockCount);
    for (std::uint32_t i = 0; i < blockCount && parser.Ok(); ++i)
    {
        StorageBlock block;
        if (parser.U32(block.uncompressedSize, "block table") && parser.U32(block.compressedSize, "block table") && parser.U16(block.flags, "block table"))
            blocks.push_back(block);
    }
    // Without this flag the table holds blocks only, and nodes stays empty although the call
    // succeeds.
    if ((header.flags & kArchiveDirectoryInTable) != 0 && parser.Ok())
    {
        std::uint32_t nodeCount = 0;
        // Same check as for the blocks: it must pass before the reserve below, which would
        // otherwise take its size from an unchecked count.
        if (parser.U32(nodeCount, "block table") && static_cast<std::uint64_t>(nodeCount) * kArchiveNodeEntryFixedSize > table.size() - parser.Position())
            parser.Fail(kArchiveReadInvalid, FormatString("%u nodes do not fit in a block table of %llu bytes", nodeCount, static_cast<unsigned long long>(table.size())));
        if (parser.Ok())
            nodes.reserve(nodeCount);
        for (std::uint32_t i = 0; i < nodeCount && parser.Ok(); ++i)
            ReadNode(parser, nodes.emplace_back());
    }
    if (parser.Result() == kArchiveReadIncomplete)
    {
        // Everything the table claims must lie inside it: running out is corruption.
        if (error != nullptr)
            *error = parser.Error() + " (the block table is cut short)";
        return kArchiveReadInvalid;
    }
    return Finish(parser, error);
}

// Reads the directory from the first size bytes of a decoded stream, where streamSize is the
// length of the whole stream. If size is too small the result is kArchiveReadIncomplete and nodes
// is unchanged, so the call can be repeated with a longer prefix.
int ParseSingleStreamDirectory(const void* data, std::uint64_t size, std::uint64_t streamSize, dynamic_array<ArchiveNode>& nodes, core::string* error)
{
    MemorySource source(data, size);
    Parser parser(source, 0);
    ReadSingleStreamDirectory(parser, size, streamSize, nodes);
    return Finish(parser, error);
}

// Decides by extension alone: "level0" has none and "shared.assets" has a listed one, so both get
// kNodeSerializedFile, while "movie.dat" gets 0.
std::uint32_t GetSingleStreamNodeFlags(const core::string& path)
{
    const core::string extension = GetPathNameExtension(path);
    if (extension.empty() || extension == "assets" || extension == "sharedAssets")
        return kNodeSerializedFile;
    return 0;
}

// Reports the first problem found, and the order matters: the empty case must come before path[0]
// is read, and the length limit before the path is scanned. The path is taken with an explicit
// length so that an embedded NUL is noticed and does not silently shorten it.
bool IsValidArchiveNodePath(const char* path, size_t length, core::string* reason)
{
    const char* problem = nullptr;
    if (length == 0)
        problem = "the path is empty";
    else if (length > kMaxArchiveStringLength)
        problem = "the path is longer than the engine's path limit";
    else if (std::memchr(path, 0, length) != nullptr)
        problem = "the path holds a NUL byte";
    else if (path[0] == '/' || path[0] == '\\')
        problem = "the path is absolute";
    else
    {
        // Any ".." component would lead out of the folder the archive is mounted in.
        size_t start = 0;
        // Runs up to and including length so that the last component is checked as well; the test
        // for the end comes first, so path[length] is not read. Both slash styles separate
        // components. In "a/../b" the component from 2 to 4 is refused, while "a..b" is one
        // component of 4 characters and passes.
        for (size_t i = 0; i <= length; ++i)
        {
            if (i == length || path[i] == '/' || path[i] == '\\')
            {
                if (i - start == 2 && path[start] == '.' && path[start + 1] == '.')
                {
                    problem = "the path has a \"..\" component";
                    break;
                }
                start = i + 1;
            }
        }
    }
    if (problem != nullptr && reason != nullptr)
        *reason = problem;
    return problem == nullptr;
}

// Stops at the first refused node. An empty list passes.
int ValidateArchiveNodes(const dynamic_array<ArchiveNode>& nodes, core::string* error)
{
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const ArchiveNode& node = nodes[i];
        core::string reason;
        if (!IsValidArchiveNodePath(node.path.c_str(), node.path.size(), &reason))
        {
            if (error != nullptr)
                *error = FormatString("node %zu ('%s') is refused: %s", i, node.path.c_str(), reason.c_str());
            return kArchiveReadInvalid;
        }
        // Later code can then compute offset + size as an end position. An offset of
        // 0xFFFFFFFFFFFFFFF0 with size 0x20 would end at 0x10, before its own start.
        if (node.offset + node.size < node.offset)
        {
            if (error != nullptr)
                *error = FormatString("node '%s' has a range (offset %llu, size %llu) that wraps around", node.path.c_str(),
                    static_cast<unsigned long long>(node.offset), static_cast<unsigned long long>(node.size));
            return kArchiveReadInvalid;
        }
    }
    return kArchiveReadSuccess;
}

// Compares claims with each other without reading or decoding block data. The layout has to come
// from a successful ReadArchiveStorageHeader, because the arithmetic on the total size relies on
// the limits checked there. Blocks are checked first, then their sum, then the nodes.
int ValidateArchiveStorageTable(const ArchiveStorageLayout& layout, const dynamic_array<StorageBlock>& blocks, const dynamic_array<ArchiveNode>& nodes, core::string* error)
{
    std::uint64_t storedTotal = 0;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const StorageBlock& block = blocks[i];
        const int code = block.GetCompression();
        const char* problem = nullptr;
        // A block with both sizes 0 is allowed; only decoded bytes without stored ones are
        // impossible.
        if (block.compressedSize == 0 && block.uncompressedSize != 0)
            problem = "it has no stored bytes";
        else if (code == kCompressionNone && block.compressedSize != block.uncompressedSize)
            problem = "it is stored raw with two different sizes";
        else if (code == kCompressionLzma || code == kCompressionLz4 || code == kCompressionLz4HC)
        {
            // Catches a few stored bytes that claim a huge decoded size before anyone allocates a
            // buffer for it.
            if (block.uncompressedSize > GetMaxDecompressedSize(code, block.compressedSize))
                problem = "its stored bytes cannot decode to that many";
        }
        if (problem != nullptr)
        {
            if (error != nullptr)
                *error = FormatString("block %zu (%u bytes, %u stored, flags 0x%x) is refused: %s", i, block.uncompressedSize,
                    block.compressedSize, block.flags, problem);
            return kArchiveReadInvalid;
        }
        // The sum is kept in 64 bits because each block alone can come close to 4 GiB.
        storedTotal += block.compressedSize;
    }

    const ArchiveStorageHeader& header = layout.header;
    if (layout.kind == kArchiveKindCurrent && header.totalSize != 0)
    {
        std::uint64_t dataEnd = header.totalSize;
        // A table at the end lies behind the data and is taken off the total. ReadCurrentHeader
        // has already refused a total smaller than the table in this case, so this cannot wrap. A
        // table after the header needs no such step, as dataOffset already lies past it.
        if ((header.flags & kArchiveTableAtEnd) != 0)
            dataEnd -= header.compressedTableSize;
        // The first test protects the subtraction in the second. With a total of 1000, a table of
        // 100 at the end and data from 49, the blocks may hold up to 851 stored bytes; holding
        // fewer is accepted.
        if (layout.dataOffset > dataEnd || storedTotal > dataEnd - layout.dataOffset)
        {
            if (error != nullptr)
                *error = FormatString("the blocks hold %llu stored bytes, more than the archive's total size of %llu leaves for them",
                    static_cast<unsigned long long>(storedTotal), static_cast<unsigned long long>(header.totalSize));
            return kArchiveReadInvalid;
        }
    }
    return ValidateArchiveNodes(nodes, error);
}

// Appends to out without clearing it. For the default signature the number of bytes added equals
// GetHeaderSize, and the field order must match ReadCurrentHeader. The sizes and flags must be
// final when this is called, since the values are copied as they are.
void WriteArchiveStorageHeader(const ArchiveStorageHeader& header, dynamic_array<std::uint8_t>& out)
{
    auto put32 = [&out](std::uint32_t value)
    {
        // Emits the most significant byte first, the order Parser::U32 expects: 258 becomes 00 00
        // 01 02.
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    auto putString = [&out](const core::string& text)
    {
        out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(text.c_str()), reinterpret_cast<const std::uint8_t*>(text.c_str()) + text.size());
        // The terminator is what ends the field for the reader, as no length is stored.
        out.push_back(0);
    };
    putString(header.signature);
    put32(header.version);
    putString(header.versionString);
    putString(header.engineRevision);
    // The 64-bit total goes out as two halves, high one first, which Parser::U64 joins again:
    // 0x100000002 is written as 1 and then 2.
    put32(static_cast<std::uint32_t>(header.totalSize >> 32));
    put32(static_cast<std::uint32_t>(header.totalSize));
    put32(header.compressedTableSize);
    put32(header.uncompressedTableSize);
    put32(header.flags);
}
