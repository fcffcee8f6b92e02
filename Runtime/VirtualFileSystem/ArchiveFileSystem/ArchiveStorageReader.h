#pragma once

// Reads one archive container inside any file the file system reaches and serves any byte range
// of its uncompressed data stream. Blocks are decoded on demand; decoded blocks (and 64 KiB
// windows of streamed blocks) are kept in a small cache that every thread reading through the
// reader shares. A read that covers a whole block decodes straight into the caller's buffer.
//
// Lifetime: reference counted (Retain / Release). Initialize leaves the archive file open for its
// caller, who ends that with CloseFile; each further user brackets its reads with OpenFile /
// CloseFile. With close-when-idle the file closes, and the cache empties, when the last user
// closes it.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Threading/ReadWriteLock.h"
#include "Runtime/Utilities/SharedObject.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageFormat.h"

#include <atomic>
#include <cstdint>

class IDecompressor;
class MultiBlocksMemoryFileData;
struct CachedBlock;

class ArchiveStorageReader : public ThreadSharedObject<ArchiveStorageReader>
{
public:
    enum { kCodecSlots = 5 };
    // Streamed blocks are decoded in windows of this size.
    static const std::uint32_t kStreamWindowSize = 0x10000;
    // The largest LZMA dictionary a streamed block gets (that of the strongest standard preset):
    // the block's size, which the file states, lowers it further. Data that refers further back
    // is refused as corrupt.
    static const std::uint32_t kMaxLzmaDictionarySize = 64u << 20;

    explicit ArchiveStorageReader(MemLabelId label);
    ~ArchiveStorageReader() override;

    // Reads header, block table and (where the kind has it there) the directory of the archive
    // at baseOffset in the entry's file. 0 success (the file stays open: CloseFile when done), 1
    // the bytes could not be read, -1 the archive is not acceptable. Failures are logged.
    int Initialize(const FileEntryData& archiveEntry, std::uint64_t baseOffset, bool closeWhenIdle);

    // Why the last Initialize failed (also for result 1, which it does not log).
    const core::string& GetInitializeError() const { return m_InitializeError; }

    // Adds a user of the archive file, opening it when it is not open. False (logged) when the
    // file cannot be opened; the user is counted either way, so CloseFile still follows.
    bool OpenFile();
    // With close-when-idle: ends a user; the last one closes the file and frees the idle cache.
    void CloseFile();

    // Bytes at offset of the uncompressed data stream (at most 2^32 - 1 per call). False when the
    // offset lies outside the data or a block could not be decoded; a short count when the
    // stored bytes end early.
    bool Read(std::uint64_t offset, std::uint64_t size, void* buffer, std::uint64_t* bytesRead);

    // The block holding the data offset; false outside the data.
    bool FindBlockByOffset(std::uint64_t offset, std::uint32_t& blockIndex) const;
    // Some block is one compressed stream: the archive can only be read front to back.
    bool HasStreamedCompressedBlocks() const;
    // Where the node's bytes lie as a plain range of a local file: only when every block it
    // touches is stored raw.
    bool GetNodePhysicalLocation(const ArchiveNode& node, core::string& outPath, std::uint64_t& outOffset, std::uint64_t& outSize);
    // The stored blocks end within the archive file as it is now. A complete file that fails this
    // is truncated: reads of its last blocks would come up short. Logs the shortfall.
    bool CheckStoredDataInFile();

    const ArchiveStorageHeader& GetHeader() const { return m_Layout.header; }
    const ArchiveStorageLayout& GetLayout() const { return m_Layout; }
    ArchiveStorageKind GetKind() const { return m_Layout.kind; }
    const std::uint8_t* GetContentHash() const { return m_Hash; }
    const dynamic_array<StorageBlock>& GetBlocks() const { return m_Blocks; }
    // Complete only once IsDirectoryComplete() is true ("ZolvaWeb" streams fill it as they are
    // read from the start).
    const dynamic_array<ArchiveNode>& GetNodes() const { return m_Nodes; }
    bool IsDirectoryComplete() const { return m_DirectoryComplete.load(std::memory_order_acquire); }
    // Running sums of the blocks' uncompressed and stored sizes, one entry more than blocks.
    const dynamic_array<std::uint64_t>& GetUncompressedStarts() const { return m_UncompressedStarts; }
    const dynamic_array<std::uint64_t>& GetStoredStarts() const { return m_StoredStarts; }
    std::uint64_t GetTotalUncompressedSize() const { return m_UncompressedStarts.empty() ? 0 : m_UncompressedStarts.back(); }
    // Buffer a converter needs to hold a block's worth of stored data at the worst ratio.
    std::uint32_t GetBufferEstimate() const { return m_BufferEstimate; }
    // Absolute file position of the first stored byte.
    std::uint64_t GetDataStart() const { return m_DataStart; }
    const FileEntryData& GetArchiveEntry() const { return m_ArchiveEntry; }
    const char* GetArchivePath() const { return m_ArchiveEntry.GetPath(); }

    const core::string& GetMountPrefix() const { return m_MountPrefix; }
    void SetMountPrefix(const core::string& prefix) { m_MountPrefix = prefix; }
    const core::string& GetArchiveFolder() const { return m_ArchiveFolder; }
    void SetArchiveFolder(const core::string& folder) { m_ArchiveFolder = folder; }

    // Cache records held (decoded blocks and stream windows), and whether one holds the block.
    size_t GetCachedBlockCount();
    bool IsBlockCached(std::uint32_t block);
    bool IsFileOpen();

private:
    // Cache management.
    CachedBlock* FindOrAcquireCachedBlock(std::uint32_t block, std::uint64_t positionInBlock);
    void ReleaseCachedBlock(CachedBlock* record);
    void ResetCachedBlock(CachedBlock& record, std::uint32_t block, bool renewStamp);
    void DestroyCachedBlock(CachedBlock* record);
    void FreeIdleCachedBlocks();

    // Decoding; results 0 done, 1 fewer bytes than wanted, -1 not decodable, -2 the file failed.
    int DecodeWholeBlock(CachedBlock& record);
    int DecodeNextWindow(CachedBlock& record, std::uint64_t windowSize);
    bool DecodeIntoBuffer(std::uint32_t block, void* buffer, std::uint64_t& delivered);
    bool ReadThroughCache(std::uint32_t block, std::uint64_t positionInBlock, std::uint64_t size, void* buffer, std::uint64_t& delivered);

    // Stored bytes relative to the data start; the bytes read, or -1 when the file cannot be used.
    std::int64_t ReadStored(std::uint64_t position, std::uint64_t size, void* buffer);
    // The same through the accessor, under the file mutex (files that are not plain local files).
    std::int64_t ReadStoredThroughAccessor(std::uint64_t position, std::uint64_t size, void* buffer);
    // Opens / closes the descriptor for positional reads; called under the file mutex.
    void OpenDirectFile();
    void CloseDirectFile();
    // Maps the stored data of a plain local archive once per open, when all of it is in the file.
    void MapStoredData();
    void UnmapStoredData();
    // Decodes a stored block straight from the mapping: 0 done, 1 no mapping (read it instead),
    // -1 not decodable.
    int DecodeMappedBlock(std::uint32_t block, IDecompressor& codec, std::uint8_t* out);
    // The same into an array that grows only as the bytes arrive.
    std::int64_t ReadStoredInto(dynamic_array<std::uint8_t>& array, std::uint64_t position, std::uint64_t size);

    IDecompressor* GetDecompressor(int code);
    void ReportUndecodableBlock(std::uint32_t block);
    void CollectDirectory(std::uint64_t position, const void* bytes, std::uint64_t size);
    void ComputeDerivedTables();

    ArchiveStorageLayout m_Layout;
    std::uint8_t m_Hash[16];
    dynamic_array<StorageBlock> m_Blocks;
    dynamic_array<ArchiveNode> m_Nodes;
    dynamic_array<std::uint64_t> m_UncompressedStarts;
    dynamic_array<std::uint64_t> m_StoredStarts;
    std::uint32_t m_BufferEstimate;

    MultiBlocksMemoryFileData* m_PendingDirectory;
    std::atomic<bool> m_DirectoryComplete;
    bool m_DirectoryFailed;
    Mutex m_DirectoryMutex;

    FileEntryData m_ArchiveEntry;
    FileAccessor m_Accessor;
    bool m_CloseWhenIdle;
    bool m_FileOpen;
    std::uint64_t m_DataStart;
    int m_OpenCount;
    Mutex m_FileMutex;
    // When the archive lies in a plain local file, reads use pread on a descriptor of their own
    // and take no file mutex, so threads read in parallel. The lock keeps the descriptor from
    // closing under a read; -1 when there is none.
    int m_DirectFd;
    std::uint64_t m_DirectBase;
    std::uint64_t m_DirectLimit;
    ReadWriteLock m_DirectLock;
    // Compressed blocks decode from a read-only mapping of the stored data, so their bytes are
    // not first copied out of the page cache. Mapped only when the file holds all of the stored
    // data at that moment; kept over idle closes while the reopened file is the same one (its
    // pages stay mapped, so a reopened archive does not fault them in again).
    const std::uint8_t* m_Mapping;
    std::uint64_t m_MappingStart;   // file offset of the mapping's first byte
    std::uint64_t m_MappingSize;
    std::uint64_t m_MappingDevice;
    std::uint64_t m_MappingInode;
    std::atomic<bool> m_MappingTried;

    core::string m_InitializeError;
    core::string m_MountPrefix;
    core::string m_ArchiveFolder;
    bool m_SkipLength;

    dynamic_array<CachedBlock*> m_CachedBlocks;
    Mutex m_CacheMutex;
    int m_Stamp;

    std::atomic<IDecompressor*> m_Codecs[kCodecSlots];
    bool m_CodecTried[kCodecSlots];
    std::atomic<bool> m_ReportedUndecodable;

    // Stream states (with the dictionary each decoder reserved) of streams that ended, kept for
    // the next stream of the same codec: a reader reserves a dictionary once per stream it decodes
    // at the same time, not once per read or restart.
    void* TakeSpareStreamState(int code);
    void KeepSpareStreamState(int code, void* state);
    dynamic_array<void*> m_SpareStreamStates[kCodecSlots];
    Mutex m_SpareStreamMutex;
};
