/*
 * Builds an archive file from raw or compressed blocks and writes the table and header that
 * describe them. The order is Create, then BeginBlock and AddData as often as needed, then Finish;
 * AddNode fits anywhere between Create and Finish. Chunked data gets one table entry per chunk,
 * streamed data one entry when the block ends. Both go out through the staging buffer of
 * WriteOutput and add to the totals behind the header. A table that follows the header has a size
 * known only after the last block, so the data then waits in a temporary file until Finish copies
 * it behind the table.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageCreator.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CRC32.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Output room offered to the compressor per CompressStream call; longer output simply takes
    // more rounds of the loop in WriteStream.
    const std::uint64_t kStreamOutputSize = 131072;
    const std::uint64_t kCopyPieceSize = 32768;
    // File offsets at which WriteOutput ends its writes. Only the explicit flushes in Finish may
    // stop at another offset.
    const std::uint64_t kOutputAlignment = 131072;
}

// The largest block size starts at 0xFFFFFFFF because a table entry holds its sizes in 32 bits. A
// null m_Compressor means that data is stored raw.
ArchiveStorageCreator::ArchiveStorageCreator()
    : m_TableAfterHeader(false), m_OutputStaging(kMemFile), m_OutputPosition(0), m_Blocks(kMemFile), m_Nodes(kMemFile), m_TotalUncompressed(0), m_TotalStored(0),
    m_Checksum(0), m_Level(5), m_BlockSize(0), m_Compressor(nullptr), m_StreamState(nullptr), m_Pending(kMemFile),
    m_PendingExternal(nullptr), m_PendingExternalSize(0), m_CompressedOutput(kMemFile), m_BlockOpen(false),
    m_MaximumBlockSize(0xFFFFFFFFull)
{
    std::memset(m_Hash, 0, sizeof(m_Hash));
    m_CurrentBlock.uncompressedSize = 0;
    m_CurrentBlock.compressedSize = 0;
    m_CurrentBlock.flags = 0;
}

// Releases the compressor but writes nothing: bytes still pending or staged reach the file only
// through Finish.
ArchiveStorageCreator::~ArchiveStorageCreator()
{
    if (m_Compressor != nullptr)
    {
        // The stream state belongs to the compressor that began it, so it has to end before that
        // compressor is deleted.
        if (m_StreamState != nullptr)
            m_Compressor->EndStream(m_StreamState);
        ZOLVA_DELETE(m_Compressor, kMemFile);
    }
    m_StreamState = nullptr;
    m_Compressor = nullptr;
}

// Must give exactly the number of bytes that WriteBlockTable appends, since the header's table
// sizes and the size check in Finish rest on it. An entry there takes 10 bytes for a block, and 21
// plus the path length for a node: a path of 5 characters makes 26. A field added in one place has
// to be added in the other.
std::uint64_t ArchiveStorageCreator::GetBlockTableSize() const
{
    std::uint64_t size = kArchiveTableFixedSize + static_cast<std::uint64_t>(kArchiveBlockEntrySize) * m_Blocks.size();
    for (size_t i = 0; i < m_Nodes.size(); ++i)
        size += m_Nodes[i].path.size() + kArchiveNodeEntryFixedSize;
    return size;
}

// A short write counts as a failure even when the file reports success. Size 0 succeeds without
// touching the file, so an empty staging buffer can be flushed.
bool ArchiveStorageCreator::WriteAll(FileAccessor& file, const void* data, std::uint64_t size)
{
    if (size == 0)
        return true;
    std::uint64_t written = 0;
    return file.Write(size, data, &written) && written == size;
}

// Gathers output so that file writes end on multiples of kOutputAlignment. With 131000 bytes out
// so far and 300000 coming, 72 are staged and flushed to reach 131072, 262144 go directly to the
// file, and the last 37784 stay staged. A true result therefore doesn't mean that the bytes are in
// the file yet.
bool ArchiveStorageCreator::WriteOutput(const void* data, std::uint64_t size)
{
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    while (size != 0)
    {
        // The logical end of the output: what the file has received plus what is still staged.
        const std::uint64_t end = m_OutputPosition + m_OutputStaging.size();
        if (m_OutputStaging.empty() && end % kOutputAlignment == 0 && size >= kOutputAlignment)
        {
            // Whole aligned pieces go to the file straight from the caller's bytes.
            const std::uint64_t direct = size - size % kOutputAlignment;
            if (!WriteAll(m_Output, bytes, direct))
                return false;
            m_OutputPosition += direct;
            bytes += direct;
            size -= direct;
            continue;
        }
        // Takes no more than the distance to the next boundary, so the staging buffer never holds
        // more than kOutputAlignment bytes.
        const std::uint64_t take = std::min(size, kOutputAlignment - end % kOutputAlignment);
        const size_t staged = m_OutputStaging.size();
        m_OutputStaging.resize_uninitialized(staged + static_cast<size_t>(take));
        std::memcpy(m_OutputStaging.data() + staged, bytes, static_cast<size_t>(take));
        bytes += take;
        size -= take;
        if ((end + take) % kOutputAlignment == 0 && !FlushOutput())
            return false;
    }
    return true;
}

// The staged bytes are dropped and the position moves on even when the write fails, so a failure
// can't be retried and has to end the archive.
bool ArchiveStorageCreator::FlushOutput()
{
    const std::uint64_t count = m_OutputStaging.size();
    const bool ok = WriteAll(m_Output, m_OutputStaging.data(), count);
    m_OutputStaging.resize_uninitialized(0);
    m_OutputPosition += count;
    return ok;
}

// Leaves a gap of the header's size at the start of the file and appends behind it. The header can
// only be written last, because its sizes depend on the table and the data. Starting
// m_OutputPosition at the header size keeps the alignment in WriteOutput tied to real file
// offsets. Staged bytes are discarded, so they must be flushed before this call.
bool ArchiveStorageCreator::ReserveHeader()
{
    m_OutputStaging.resize_uninitialized(0);
    m_OutputPosition = m_Header.GetHeaderSize();
    return m_Output.SetLength(m_Header.GetHeaderSize()) && m_Output.Seek(0, kFileSeekEnd);
}

// Resets the totals, blocks and nodes, so nodes added before this call are lost. With the table at
// the end, data goes into the final file right behind the reserved header. Otherwise it goes to
// path + ".tmp" from offset 0, without a gap, and the final file isn't opened before Finish.
bool ArchiveStorageCreator::Create(const core::string& path, bool tableAfterHeader)
{
    m_Path = path;
    m_TableAfterHeader = tableAfterHeader;
    m_NodesByPath.clear();
    m_Nodes.clear();
    m_Blocks.clear();
    std::memset(m_Hash, 0, sizeof(m_Hash));
    m_TotalUncompressed = 0;
    m_TotalStored = 0;
    m_Header = ArchiveStorageHeader();
    if (tableAfterHeader)
        m_Header.flags &= ~static_cast<std::uint32_t>(kArchiveTableAtEnd);
    else
        m_Header.flags |= kArchiveTableAtEnd;
    // A checksum is computed only when the table follows the header; otherwise Finish reports 0.
    m_Checksum = tableAfterHeader ? CRC32Begin() : 0;

    m_TempPath = path;
    m_TempPath += ".tmp";
    const core::string& target = tableAfterHeader ? m_TempPath : m_Path;
    m_OutputStaging.resize_uninitialized(0);
    m_OutputPosition = 0;
    if (!m_Output.Open(target.c_str(), kFilePermissionWrite))
    {
        ErrorStringFormat("Unable to open archive file for writing: '%s', error: %d", target.c_str(), m_Output.GetEntry().GetError());
        return false;
    }
    if (!tableAfterHeader && !ReserveHeader())
    {
        ErrorStringFormat("Unable to reserve header in the archive file: '%s'", m_Path.c_str());
        return false;
    }
    return true;
}

// Sets up the compressor and the flags for the data that follows. blockSize matters only for
// chunked blocks; a streamed one is bounded by m_MaximumBlockSize alone.
bool ArchiveStorageCreator::BeginBlock(bool streamed, int compression, int level, std::uint64_t blockSize)
{
    // The open block has to end first: writing its rest still needs the old compressor, level,
    // chunk size and flags, which are replaced below.
    if (m_BlockOpen && !EndBlock(true))
        return false;
    if (!streamed && (blockSize == 0 || blockSize > m_MaximumBlockSize))
    {
        // A chunk of 0 bytes never fills; one above the limit cannot be described by its entry.
        ErrorStringFormat("Invalid block size %llu for the archive '%s'", static_cast<unsigned long long>(blockSize), m_Path.c_str());
        return false;
    }

    if (m_Compressor != nullptr)
    {
        const bool sameCode = m_Compressor->GetCompressionType() == compression;
        bool keep = sameCode && !streamed;
        // A streamed block needs a fresh stream, so a kept compressor is asked to restart the
        // state it has. If that fails, the state is ended and the call further down begins a new
        // one.
        if (!keep && sameCode && streamed)
            keep = m_Compressor->BeginStream(&m_StreamState, level);
        if (!keep)
        {
            if (m_StreamState != nullptr)
                m_Compressor->EndStream(m_StreamState);
            m_StreamState = nullptr;
            if (!sameCode)
            {
                ZOLVA_DELETE(m_Compressor, kMemFile);
                m_Compressor = nullptr;
            }
        }
    }
    m_BlockSize = blockSize;
    m_Level = static_cast<std::uint32_t>(level);
    // No compressor is created for kCompressionNone; WriteChunk and WriteStream take the null
    // pointer as the sign to store raw bytes.
    if (compression != kCompressionNone && m_Compressor == nullptr)
    {
        m_Compressor = CreateCompressor(compression, kMemFile);
        if (m_Compressor == nullptr)
            return false;
    }
    if (streamed && m_Compressor != nullptr && m_StreamState == nullptr && !m_Compressor->BeginStream(&m_StreamState, level))
        return false;

    m_CurrentBlock.uncompressedSize = 0;
    m_CurrentBlock.compressedSize = 0;
    // These flags serve as the template for the entries of this block. WriteChunk may replace the
    // compression bits for a single chunk, while a streamed entry keeps them as set here.
    m_CurrentBlock.flags = static_cast<std::uint16_t>((compression & kBlockCompressionMask) | (streamed ? kBlockStreamed : 0));
    m_BlockOpen = true;
    return true;
}

void ArchiveStorageCreator::ClearPending()
{
    m_Pending.clear();
    m_PendingExternal = nullptr;
    m_PendingExternalSize = 0;
}

// Streamed data is handed on at once. Chunked data is cut at m_BlockSize: with chunks of 100, a
// call with 250 bytes writes two chunks and keeps 50, and a further 70 bytes complete a third
// chunk and leave 20 pending.
bool ArchiveStorageCreator::AddData(const void* data, std::uint64_t size)
{
    if (!m_BlockOpen)
    {
        ErrorStringFormat("BeginBlock must be called before adding any data to the archive '%s'!", m_Path.c_str());
        return false;
    }
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    if ((m_CurrentBlock.flags & kBlockStreamed) != 0)
    {
        if (PendingSize() != 0)
        {
            ErrorStringFormat("Compression buffer must not be used for the streamed block!");
            return false;
        }
        return WriteStreamed(bytes, size, false);
    }

    std::uint64_t left = size;
    while (left != 0)
    {
        std::uint64_t take;
        // Taking the chunk from the caller's buffer is allowed only with nothing pending, or these
        // bytes would overtake the older ones.
        if (m_Pending.empty() && left >= m_BlockSize)
        {
            // A whole chunk in the caller's buffer is compressed from there.
            take = m_BlockSize;
            m_PendingExternal = bytes;
            m_PendingExternalSize = take;
        }
        else
        {
            take = std::min(left, m_BlockSize - m_Pending.size());
            m_Pending.insert(m_Pending.end(), bytes, bytes + take);
        }
        bytes += take;
        left -= take;
        // Writing as soon as a chunk is full keeps m_Pending shorter than m_BlockSize between
        // successful calls, so the subtraction above always leaves room.
        const bool ok = PendingSize() < m_BlockSize || WriteChunk();
        // The pointer refers to the caller's memory, which may be gone after this call, so it is
        // dropped on failure too.
        m_PendingExternal = nullptr;
        m_PendingExternalSize = 0;
        if (!ok)
            return false;
    }
    return true;
}

// Writes the pending bytes as one chunk with its own table entry, possibly shorter than
// m_BlockSize when EndBlock calls it. With nothing pending it succeeds and adds no entry.
bool ArchiveStorageCreator::WriteChunk()
{
    const std::uint64_t size = PendingSize();
    if (size == 0)
        return true;
    const std::uint8_t* data = PendingData();
    // The checksum covers the uncompressed bytes, so it doesn't depend on the compression or its
    // level.
    if (m_TableAfterHeader)
        m_Checksum = CRC32Update(m_Checksum, data, static_cast<size_t>(size));

    const std::uint8_t* out = data;
    std::uint64_t written = size;
    int usedCode = kCompressionNone;
    if (m_Compressor != nullptr)
    {
        // Output room of the chunk's own size: compression that saves nothing is dropped.
        m_CompressedOutput.resize_uninitialized(static_cast<size_t>(size));
        std::uint64_t compressed = size;
        // A chunk of 1000 bytes that compresses to 1000 or doesn't fit is stored raw, and its
        // entry says kCompressionNone. Raw and compressed chunks can thus follow each other in one
        // block.
        if (m_Compressor->Compress(data, size, m_CompressedOutput.data(), &compressed, static_cast<int>(m_Level)) && compressed < size)
        {
            out = m_CompressedOutput.data();
            written = compressed;
            usedCode = m_Compressor->GetCompressionType();
        }
    }
    if (!WriteOutput(out, written))
    {
        ErrorStringFormat("Failed to write compressed chunk to the archive '%s'! Error: %d", m_Path.c_str(), m_Output.GetEntry().GetError());
        return false;
    }
    // Has to wait until the write is done, because data and out may point into the pending bytes.
    ClearPending();
    m_TotalUncompressed += size;
    m_TotalStored += written;
    StorageBlock block = m_CurrentBlock;
    block.uncompressedSize = static_cast<std::uint32_t>(size);
    block.compressedSize = static_cast<std::uint32_t>(written);
    block.flags = static_cast<std::uint16_t>((m_CurrentBlock.flags & ~kBlockCompressionMask) | usedCode);
    m_Blocks.push_back(block);
    m_CurrentBlock.uncompressedSize = 0;
    m_CurrentBlock.compressedSize = 0;
    return true;
}

// Pushes the pending bytes through the running stream. Without final, the compressor may hold
// output back for later calls; with final, it is drained and the block's entry is added. Unlike a
// chunk, a streamed block can't fall back to raw storage, since earlier parts are already written.
bool ArchiveStorageCreator::WriteStream(bool final)
{
    const std::uint64_t size = PendingSize();
    const std::uint8_t* data = PendingData();
    if (m_TableAfterHeader && size != 0)
        m_Checksum = CRC32Update(m_Checksum, data, static_cast<size_t>(size));

    std::uint64_t taken = 0;
    std::uint64_t written = 0;
    if (m_Compressor != nullptr)
    {
        m_CompressedOutput.resize_uninitialized(static_cast<size_t>(kStreamOutputSize));
        for (;;)
        {
            // Both sizes go in as limits and come back as the amounts consumed and produced.
            std::uint64_t inSize = size - taken;
            std::uint64_t outSize = kStreamOutputSize;
            const bool last = final && inSize == 0;
            if (!m_Compressor->CompressStream(m_StreamState, data + taken, &inSize, m_CompressedOutput.data(), &outSize, last))
            {
                ErrorStringFormat("Failed to compress stream when creating archive '%s'!", m_Path.c_str());
                return false;
            }
            if (!WriteOutput(m_CompressedOutput.data(), outSize))
            {
                ErrorStringFormat("Failed to write compressed stream to the archive '%s'!", m_Path.c_str());
                return false;
            }
            taken += inSize;
            written += outSize;
            if (taken < size)
                continue;
            // Draining ends with a round that neither consumes nor produces. For 100 final bytes:
            // the first round takes 100, the second runs with last set and gives, say, 60 bytes,
            // the third gives 0 and leaves the loop.
            if (final && (inSize != 0 || outSize != 0))
                continue;
            break;
        }
    }
    else
    {
        if (!WriteOutput(data, size))
        {
            ErrorStringFormat("Failed to write compressed stream to the archive '%s'!", m_Path.c_str());
            return false;
        }
        taken = size;
        written = size;
    }
    ClearPending();
    m_TotalUncompressed += taken;
    m_TotalStored += written;
    m_CurrentBlock.uncompressedSize += static_cast<std::uint32_t>(taken);
    m_CurrentBlock.compressedSize += static_cast<std::uint32_t>(written);
    // Sizes add up over many calls, and the entry is added only at the end. A streamed block
    // without input or output gets no entry.
    if (final && (m_CurrentBlock.uncompressedSize != 0 || m_CurrentBlock.compressedSize != 0))
    {
        m_Blocks.push_back(m_CurrentBlock);
        m_CurrentBlock.uncompressedSize = 0;
        m_CurrentBlock.compressedSize = 0;
    }
    return true;
}

// If the limit were 1000 with 900 bytes in the block, 250 new bytes would be split: 100 complete
// the block and 150 open the next. A block filled exactly stays open until more data or EndBlock
// arrives.
bool ArchiveStorageCreator::WriteStreamed(const std::uint8_t* data, std::uint64_t size, bool final)
{
    // A streamed block never grows past the largest block size: the part that fits ends it and
    // the rest starts the next one.
    while (static_cast<std::uint64_t>(m_CurrentBlock.uncompressedSize) + size > m_MaximumBlockSize)
    {
        const std::uint64_t room = m_MaximumBlockSize - m_CurrentBlock.uncompressedSize;
        m_PendingExternal = data;
        m_PendingExternalSize = room;
        if (!WriteStream(true))
            return false;
        data += room;
        size -= room;
        // The final WriteStream has finished the compressor's stream, so the next block needs a
        // new one at the same level. Flags carry over in m_CurrentBlock.
        if (m_Compressor != nullptr && !m_Compressor->BeginStream(&m_StreamState, static_cast<int>(m_Level)))
            return false;
    }
    m_PendingExternal = data;
    m_PendingExternalSize = size;
    return WriteStream(final);
}

// Writes what is left of the block. A chunked block flushes its partial chunk whatever final says;
// a streamed one is completed only when final is true.
bool ArchiveStorageCreator::EndBlock(bool final)
{
    if (!m_BlockOpen)
    {
        ErrorStringFormat("BeginBlock must be called before adding any data to the archive '%s'!", m_Path.c_str());
        return false;
    }
    if ((m_CurrentBlock.flags & kBlockStreamed) == 0)
        return WriteChunk();
    const std::uint8_t* data = PendingData();
    const std::uint64_t size = PendingSize();
    if (m_PendingExternal == nullptr && size != 0)
    {
        // Owned pending bytes: write them from a copy so that the array can be cleared.
        dynamic_array<std::uint8_t> bytes(m_Pending);
        m_Pending.clear();
        return WriteStreamed(bytes.data(), bytes.size(), final);
    }
    return WriteStreamed(data, size, final);
}

// Registers a path for a byte range. Empty paths of the list aside, the checks compare against
// every node added so far, so the cost of adding grows with their number.
bool ArchiveStorageCreator::AddNode(const core::string& path, std::uint32_t flags, std::uint64_t offset, std::uint64_t size)
{
    core::string reason;
    if (!IsValidArchiveNodePath(path.c_str(), path.size(), &reason))
    {
        ErrorStringFormat("Node '%s' cannot be added to the archive '%s': %s", path.c_str(), m_Path.c_str(), reason.c_str());
        return false;
    }
    // Unsigned addition wraps: an offset 10 below 2^64 with size 20 would end at 10 and slip past
    // the overlap test below.
    if (offset + size < offset)
    {
        ErrorStringFormat("Node '%s' cannot be added to the archive '%s': its range wraps around", path.c_str(), m_Path.c_str());
        return false;
    }
    if (!m_NodesByPath.insert(std::make_pair(path, m_Nodes.size())).second)
    {
        ErrorStringFormat("Node '%s' already exists in the archive", path.c_str());
        return false;
    }
    const std::uint64_t end = offset + size;
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        const ArchiveNode& other = m_Nodes[i];
        // Empty ranges (folders) overlap nothing.
        if (size != 0 && other.size != 0 && offset < other.offset + other.size && other.offset < end)
        {
            ErrorStringFormat("Node '%s' overlaps with existing node '%s' in the archive", path.c_str(), other.path.c_str());
            return false;
        }
    }
    ArchiveNode& node = m_Nodes.emplace_back();
    node.path = path;
    node.flags = flags;
    node.offset = offset;
    node.size = size;
    return true;
}

// Serialises blocks and nodes at the current output position, then completes the header fields in
// memory. All blocks must be written before, since their count, sizes and total go in here.
bool ArchiveStorageCreator::WriteBlockTable()
{
    const std::uint64_t tableSize = GetBlockTableSize();
    if (tableSize > 0xFFFFFFFFull)
        return false;
    dynamic_array<std::uint8_t> table(kMemTempAlloc);
    table.reserve(static_cast<size_t>(tableSize));
    // Numbers are stored with the highest byte first, whatever the machine's byte order:
    // put32(0x00012345) appends 00 01 23 45.
    auto put16 = [&table](std::uint16_t value)
    {
        table.push_back(static_cast<std::uint8_t>(value >> 8));
        table.push_back(static_cast<std::uint8_t>(value));
    };
    auto put32 = [&table](std::uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            table.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    auto put64 = [&put32](std::uint64_t value)
    {
        put32(static_cast<std::uint32_t>(value >> 32));
        put32(static_cast<std::uint32_t>(value));
    };
    table.insert(table.end(), m_Hash, m_Hash + sizeof(m_Hash));
    put32(static_cast<std::uint32_t>(m_Blocks.size()));
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        put32(m_Blocks[i].uncompressedSize);
        put32(m_Blocks[i].compressedSize);
        put16(m_Blocks[i].flags);
    }
    put32(static_cast<std::uint32_t>(m_Nodes.size()));
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        const ArchiveNode& node = m_Nodes[i];
        put64(node.offset);
        put64(node.size);
        put32(node.flags);
        const std::uint8_t* path = reinterpret_cast<const std::uint8_t*>(node.path.c_str());
        table.insert(table.end(), path, path + node.path.size());
        table.push_back(0);
    }
    if (!WriteOutput(table.data(), table.size()))
        return false;

    // Clears the low seven flag bits before marking the directory as part of the table. The table
    // is written as it is, so both of its sizes are equal.
    m_Header.flags = (m_Header.flags & ~0x7Fu) | kArchiveDirectoryInTable;
    m_Header.compressedTableSize = static_cast<std::uint32_t>(tableSize);
    m_Header.uncompressedTableSize = static_cast<std::uint32_t>(tableSize);
    m_Header.totalSize = m_Header.GetHeaderSize() + tableSize + m_TotalStored;
    return true;
}

// Ends the last block, adds the table and writes the header last. It fails when BeginBlock was
// never called, because EndBlock needs an open block.
bool ArchiveStorageCreator::Finish(std::uint32_t* outChecksum)
{
    if (!EndBlock(true))
    {
        ErrorStringFormat("Unable to process final block of to archive file: '%s'", m_Path.c_str());
        return false;
    }
    std::uint32_t checksum = 0;
    if (m_TableAfterHeader)
    {
        // The staged tail still belongs to the temporary file. It must be written before m_Output
        // is closed and reopened on the final path, where ReserveHeader empties the buffer.
        if (!FlushOutput())
        {
            ErrorStringFormat("Unable to write data to temporary archive file: '%s'", m_Path.c_str());
            return false;
        }
        if (!m_Output.Close())
        {
            ErrorStringFormat("Failed to close temporary archive file: '%s'", m_Path.c_str());
            return false;
        }
        if (!m_Output.Open(m_Path.c_str(), kFilePermissionWrite))
        {
            ErrorStringFormat("Unable to open final archive file for writing: %s", m_Path.c_str());
            return false;
        }
        if (!ReserveHeader())
        {
            ErrorStringFormat("Unable to reserve header in the archive file: '%s'", m_Path.c_str());
            return false;
        }
        checksum = CRC32Finish(m_Checksum);
    }
    if (!WriteBlockTable())
    {
        ErrorStringFormat("Unable to write directory to archive file: '%s'", m_Path.c_str());
        return false;
    }
    if (m_TableAfterHeader)
    {
        FileAccessor temporary;
        if (!temporary.Open(m_TempPath.c_str(), kFilePermissionRead))
        {
            ErrorStringFormat("Unable to open temporary archive file for reading: '%s'", m_Path.c_str());
            return false;
        }
        dynamic_array<std::uint8_t> piece(kMemTempAlloc);
        piece.resize_uninitialized(static_cast<size_t>(kCopyPieceSize));
        std::uint64_t copied = 0;
        for (;;)
        {
            std::uint64_t got = 0;
            // End of file, a read error and a failed write all leave the loop the same way; the
            // comparison of copied with m_TotalStored tells a complete copy from a broken one.
            if (!temporary.Read(kCopyPieceSize, piece.data(), &got) || got == 0)
                break;
            if (!WriteOutput(piece.data(), got))
                break;
            copied += got;
        }
        if (copied != m_TotalStored)
        {
            ErrorStringFormat("Copying data failed when creating archive file: '%s'", m_Path.c_str());
            return false;
        }
        temporary.Close();
        GetFileSystem().Delete(m_TempPath.c_str(), false);
    }
    // Staged bytes are written at the file's current position, so they must go out before the seek
    // back to the header.
    if (!FlushOutput())
    {
        ErrorStringFormat("Unable to write data to archive file: '%s'", m_Path.c_str());
        return false;
    }
    if (!m_Output.Seek(0, kFileSeekBegin))
    {
        ErrorStringFormat("Unable to seek archive file: '%s'", m_Path.c_str());
        return false;
    }
    dynamic_array<std::uint8_t> header(kMemTempAlloc);
    // The serialised header must be exactly GetHeaderSize() bytes long: a longer one would
    // overwrite the start of the table or data behind the gap.
    WriteArchiveStorageHeader(m_Header, header);
    if (!WriteAll(m_Output, header.data(), header.size()))
    {
        ErrorStringFormat("Unable to write header to archive file: '%s'", m_Path.c_str());
        return false;
    }
    // With a header of 50 bytes, a table of 200 and 1000 stored bytes, the file must hold 1250. A
    // wrong table size or a lost write shows up here.
    const std::uint64_t expected = m_TotalStored + m_Header.GetHeaderSize() + m_Header.compressedTableSize;
    const std::uint64_t actual = m_Output.GetSize();
    if (actual != expected)
    {
        ErrorStringFormat("Mismatching archive size: '%s'. Expected %llu, got %llu", m_Path.c_str(),
            static_cast<unsigned long long>(expected), static_cast<unsigned long long>(actual));
        return false;
    }
    if (!m_Output.Close())
    {
        ErrorStringFormat("Failed to close archive file: '%s'", m_Path.c_str());
        return false;
    }
    // Set only on full success; on failure the caller's variable keeps its old value.
    if (outChecksum != nullptr)
        *outChecksum = checksum;
    return true;
}
