#pragma once

// The archive container: named files ("nodes") stored in one data stream that is cut into
// blocks, each stored compressed or raw. All integers are big-endian; strings are their bytes
// and one NUL. The current kind is signed "ZolvaFS"; "ZolvaWeb", "ZolvaRaw" and "ZolvaArchive"
// are older kinds, read and never written. Every kind is read into the same view: one
// ArchiveStorageHeader, a list of StorageBlock and a list of ArchiveNode.
//
// Current layout: header, [block table], data, [block table when kArchiveTableAtEnd].
// Block table: 16-byte hash, u32 block count, blocks {u32 uncompressed, u32 stored, u16 flags},
// and with kArchiveDirectoryInTable u32 node count, nodes {u64 offset, u64 size, u32 flags,
// path}.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"

#include <cstdint>

class FileAccessor;

// Archive flags (the header's flags word).
constexpr std::uint32_t kArchiveCompressionMask = 0x3F;     // compression of the block table
constexpr std::uint32_t kArchiveDirectoryInTable = 0x40;    // the node directory follows the blocks in the table
constexpr std::uint32_t kArchiveTableAtEnd = 0x80;          // the block table ends the file
constexpr std::uint32_t kArchiveWebSignature = 0x100;       // signed "ZolvaWeb" although the layout is the current one

// Block flags.
constexpr std::uint16_t kBlockCompressionMask = 0x3F;
constexpr std::uint16_t kBlockStreamed = 0x40;              // one stream, decodable only from its start, in order

// Node flags.
constexpr std::uint32_t kNodeDirectory = 1;
constexpr std::uint32_t kNodeSerializedFile = 4;

// Results of reading a header, table or directory.
enum ArchiveReadResult
{
    kArchiveReadSuccess = 0,
    kArchiveReadIncomplete = 1,         // the bytes could not be read (more data may help)
    kArchiveReadInvalid = -1            // the data is not acceptable
};

enum ArchiveStorageKind
{
    kArchiveKindCurrent,                // "ZolvaFS", and "ZolvaWeb" of format version 6
    kArchiveKindWebStream,              // "ZolvaWeb" before version 6: one LZMA stream
    kArchiveKindRawStream,              // "ZolvaRaw": one raw stream
    kArchiveKindIndexed                 // "ZolvaArchive"
};

extern const char* const kArchiveSignatureCurrent;   // "ZolvaFS"
extern const char* const kArchiveSignatureWeb;       // "ZolvaWeb"
extern const char* const kArchiveSignatureRaw;       // "ZolvaRaw"
extern const char* const kArchiveSignatureIndexed;   // "ZolvaArchive"

const std::uint32_t kArchiveCurrentFormatVersion = 6;
// The block table's fixed part (hash, block count, node count) and a node entry without its path.
const std::uint32_t kArchiveTableFixedSize = 24;
const std::uint32_t kArchiveBlockEntrySize = 10;
const std::uint32_t kArchiveNodeEntryFixedSize = 21;   // 8 + 8 + 4 + NUL

struct ArchiveStorageHeader
{
    core::string signature;
    std::uint32_t version;
    core::string versionString;
    core::string engineRevision;
    std::uint64_t totalSize;
    std::uint32_t compressedTableSize;
    std::uint32_t uncompressedTableSize;
    std::uint32_t flags;

    // The writer's defaults: "ZolvaFS", 6, "5.x.x", "2018.2.8f1", sizes and flags 0.
    ArchiveStorageHeader();

    // Bytes of the header on disk: the three string lengths + 27; with kArchiveWebSignature
    // 36 + the two string lengths (the count this format has always used for that flag).
    std::uint64_t GetHeaderSize() const;
};

struct StorageBlock
{
    std::uint32_t uncompressedSize;
    std::uint32_t compressedSize;
    std::uint16_t flags;

    int GetCompression() const { return flags & kBlockCompressionMask; }
    bool IsStreamed() const { return (flags & kBlockStreamed) != 0; }
};

struct ArchiveNode
{
    std::uint64_t offset;       // in the uncompressed data stream
    std::uint64_t size;
    std::uint32_t flags;
    core::string path;
};

// What reading the header of an archive finds, for every kind.
struct ArchiveStorageLayout
{
    ArchiveStorageKind kind;
    ArchiveStorageHeader header;
    std::uint64_t headerSize;           // where the current kind's header ends
    std::uint64_t tableOffset;          // relative to the archive's base offset
    std::uint64_t dataOffset;           // relative to the base offset
    // Leading bytes a streaming consumer needs before the table can be read; 0 when it
    // cannot be told (table at the end of an archive of total size 0).
    std::uint64_t headerAndTableEnd;
    // "ZolvaArchive": where its node and block lists start (absolute file position).
    std::uint64_t indexedTablePosition;
    // Single-stream kinds: their one block.
    StorageBlock singleStreamBlock;

    ArchiveStorageLayout();
};

// Reads the signature and header of the archive that starts at base in the file. Results as
// ArchiveReadResult; on failure error (when given) describes the problem. Nothing is logged.
int ReadArchiveStorageHeader(FileAccessor& file, std::uint64_t base, ArchiveStorageLayout& layout, core::string* error = nullptr);

// Reads the block table and, where the kind keeps it there, the node directory. The
// single-stream "ZolvaWeb" kind has its directory inside the compressed data (see
// ParseSingleStreamDirectory); "ZolvaRaw" reads it from the file here. hash receives 16 bytes.
int ReadArchiveStorageTable(FileAccessor& file, std::uint64_t base, const ArchiveStorageLayout& layout,
    std::uint8_t hash[16], dynamic_array<StorageBlock>& blocks, dynamic_array<ArchiveNode>& nodes, core::string* error = nullptr);

// The node directory of the single-stream kinds from the first bytes of their data: u32 count,
// then per node path, u32 offset, u32 size. kArchiveReadIncomplete when the bytes end too soon.
// streamSize is the length of the whole data stream (a directory cannot be longer).
int ParseSingleStreamDirectory(const void* data, std::uint64_t size, std::uint64_t streamSize, dynamic_array<ArchiveNode>& nodes, core::string* error = nullptr);

// Checks the block and node lists of an archive: blocks empty on disk but not in the data, raw
// blocks whose two sizes differ, sizes a block's codec cannot produce from its stored bytes,
// stored data reaching past the archive's total size, invalid node paths and node ranges that
// wrap. kArchiveReadInvalid with a reason for the first problem found.
int ValidateArchiveStorageTable(const ArchiveStorageLayout& layout, const dynamic_array<StorageBlock>& blocks, const dynamic_array<ArchiveNode>& nodes, core::string* error = nullptr);
int ValidateArchiveNodes(const dynamic_array<ArchiveNode>& nodes, core::string* error = nullptr);

// kNodeSerializedFile for a path whose extension is empty, "assets" or "sharedAssets", else 0.
std::uint32_t GetSingleStreamNodeFlags(const core::string& path);

// A node path that can only name something inside the archive: not empty, at most the
// engine's path limit, not absolute, no ".." component (either separator), no NUL.
// False with a reason otherwise.
bool IsValidArchiveNodePath(const char* path, size_t length, core::string* reason = nullptr);

// Serializes the header in file order (big-endian).
void WriteArchiveStorageHeader(const ArchiveStorageHeader& header, dynamic_array<std::uint8_t>& out);
