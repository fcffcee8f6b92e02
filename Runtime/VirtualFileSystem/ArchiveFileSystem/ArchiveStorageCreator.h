#pragma once

// Writes an archive container of the current kind: the caller begins blocks, adds the
// uncompressed data of all nodes in order, declares the nodes with their offsets in that data and
// finishes. Data is compressed chunk by chunk (a chunk that does not shrink is stored raw) or
// written as one stream; the block table goes at the end of the file, or after the header with
// the data staged in "<path>.tmp" first. Used by one thread at a time.
//
//   ArchiveStorageCreator creator;
//   creator.Create(path, false);
//   creator.BeginBlock(false, kCompressionLz4, 1, 128 * 1024);
//   creator.AddData(bytes, size);
//   creator.AddNode("level0", kNodeSerializedFile, 0, size);
//   creator.Finish(nullptr);

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageFormat.h"

#include <cstdint>
#include <map>

class ICompressor;

class ArchiveStorageCreator
{
public:
    ArchiveStorageCreator();
    // Ends an open stream and closes the output; an unfinished archive stays as written.
    ~ArchiveStorageCreator();
    ArchiveStorageCreator(const ArchiveStorageCreator&) = delete;
    ArchiveStorageCreator& operator=(const ArchiveStorageCreator&) = delete;

    // Starts the archive at path; tableAfterHeader stages the data in path + ".tmp".
    bool Create(const core::string& path, bool tableAfterHeader);
    // Closes an open block first. Chunked blocks are compressed per blockSize bytes; a streamed
    // block is one stream (only code 0 can be streamed: LZ4 has no stream form).
    bool BeginBlock(bool streamed, int compression, int level, std::uint64_t blockSize);
    bool AddData(const void* data, std::uint64_t size);
    // Writes what is pending; final also closes a streamed block's entry.
    bool EndBlock(bool final);
    // A node of the data added so far or later: unique path, no overlap with another node.
    bool AddNode(const core::string& path, std::uint32_t flags, std::uint64_t offset, std::uint64_t size);
    // Writes the table and header. outChecksum (when given) receives the CRC-32 of all data with
    // the table after the header, else 0.
    bool Finish(std::uint32_t* outChecksum);

    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    const dynamic_array<StorageBlock>& GetBlocks() const { return m_Blocks; }
    const dynamic_array<ArchiveNode>& GetNodes() const { return m_Nodes; }
    std::uint64_t GetTotalUncompressed() const { return m_TotalUncompressed; }
    std::uint64_t GetTotalStored() const { return m_TotalStored; }
    // 24 + 10 per block + (path length + 21) per node.
    std::uint64_t GetBlockTableSize() const;

    // The largest uncompressed size of one block (2^32 - 1); a streamed block that would grow
    // past it is closed and continued in a new one. Smaller values serve tests.
    void SetMaximumBlockSize(std::uint64_t size) { m_MaximumBlockSize = size; }

private:
    const std::uint8_t* PendingData() const { return m_PendingExternal != nullptr ? m_PendingExternal : m_Pending.data(); }
    std::uint64_t PendingSize() const { return m_PendingExternal != nullptr ? m_PendingExternalSize : m_Pending.size(); }
    void ClearPending();
    bool WriteChunk();
    bool WriteStream(bool final);
    bool WriteStreamed(const std::uint8_t* data, std::uint64_t size, bool final);
    bool WriteBlockTable();
    bool ReserveHeader();
    bool WriteAll(FileAccessor& file, const void* data, std::uint64_t size);
    // The archive file gets its bytes in writes that start and end on kOutputAlignment
    // boundaries of the file where they can: a freshly written archive then sits in the page
    // cache in large pieces and reads back as fast as a file written in one go (written from
    // just after the header, in pieces of the block size, it read back about 1.3 times slower).
    bool WriteOutput(const void* data, std::uint64_t size);
    bool FlushOutput();

    core::string m_Path;
    core::string m_TempPath;
    bool m_TableAfterHeader;
    FileAccessor m_Output;
    dynamic_array<std::uint8_t> m_OutputStaging;
    std::uint64_t m_OutputPosition;     // file position of the first staged byte
    std::map<core::string, size_t> m_NodesByPath;
    ArchiveStorageHeader m_Header;
    std::uint8_t m_Hash[16];
    dynamic_array<StorageBlock> m_Blocks;
    dynamic_array<ArchiveNode> m_Nodes;
    std::uint64_t m_TotalUncompressed;
    std::uint64_t m_TotalStored;
    std::uint32_t m_Checksum;
    std::uint32_t m_Level;
    std::uint64_t m_BlockSize;
    ICompressor* m_Compressor;
    void* m_StreamState;
    dynamic_array<std::uint8_t> m_Pending;
    const std::uint8_t* m_PendingExternal;
    std::uint64_t m_PendingExternalSize;
    dynamic_array<std::uint8_t> m_CompressedOutput;
    StorageBlock m_CurrentBlock;
    bool m_BlockOpen;
    std::uint64_t m_MaximumBlockSize;
};
