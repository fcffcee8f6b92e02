/*
 * Serves random reads of an archive's uncompressed data stream, decoding compressed blocks as they
 * are needed. Initialize must succeed first: it reads the header and block table and builds the
 * running sums by which Read finds blocks. Read then walks the blocks: runs of raw ones go to
 * ReadStored, compressed ones wanted whole to DecodeIntoBuffer, and partly wanted ones to
 * ReadThroughCache, which borrows a CachedBlock and releases it afterwards. Stored bytes come from
 * a mapping, from pread on a second descriptor or from the accessor. For the web-stream kind the
 * node list is filled only once reads have brought in the start of the stream.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/File/MemoryFileData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threading/Thread.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
    // Marks a cache record that holds no block. Lookups compare blockIndex with the wanted block,
    // so an emptied record is never matched.
    const std::uint32_t kNoBlock = 0xFFFFFFFFu;
    // Upper bound for one Read call. A larger request is cut to this size and ends as a short
    // read, so callers must look at bytesRead.
    const std::uint64_t kMaxReadSize = 0xFFFFFFFFull;
    // Stored bytes are read in pieces that grow from this size, so that a block size taken from
    // the file reserves memory only as the bytes really arrive.
    const std::uint64_t kFirstStoredChunk = 1u << 20;
    const std::uint32_t kDirectoryBlockSize = 8192;

    // Raw, and stored at its full size: its bytes are the stream's bytes.
    bool IsPlainStored(const StorageBlock& block)
    {
        return block.GetCompression() == kCompressionNone && block.compressedSize == block.uncompressedSize;
    }

    // A stream never refers further back than it has produced, so its dictionary need not be
    // larger than its block (nor than the fixed maximum, as the block's size is only what the
    // file says): lower what the properties ask for before the decoder reserves it.
    void LimitLzmaDictionary(dynamic_array<std::uint8_t>& stored, std::uint32_t blockSize)
    {
        // LZMA properties are five bytes: one for the coding parameters, then the dictionary size
        // as a little-endian 32-bit number. With fewer bytes there is nothing to lower.
        if (stored.size() < 5)
            return;
        // The floor of 4096 is the smallest dictionary LZMA uses. A block of 1000 bytes therefore
        // gets a limit of 4096, written below as the bytes 00 10 00 00.
        const std::uint32_t limit = std::max<std::uint32_t>(std::min(blockSize, ArchiveStorageReader::kMaxLzmaDictionarySize), 4096);
        // The top byte is widened before the shift because a plain uint8_t becomes a signed int,
        // where a shift by 24 could reach the sign bit.
        const std::uint32_t dictionary = stored[1] | (stored[2] << 8) | (stored[3] << 16) | (static_cast<std::uint32_t>(stored[4]) << 24);
        // The size is only ever lowered. A smaller one is what the stream was made with and is
        // enough for it.
        if (dictionary <= limit)
            return;
        stored[1] = static_cast<std::uint8_t>(limit);
        stored[2] = static_cast<std::uint8_t>(limit >> 8);
        stored[3] = static_cast<std::uint8_t>(limit >> 16);
        stored[4] = static_cast<std::uint8_t>(limit >> 24);
    }
}

// One decoded block, or one window of a streamed block.
struct CachedBlock
{
    // Changed only by ResetCachedBlock. For records in the cache that happens under m_CacheMutex,
    // which makes the block lookup reliable.
    std::uint32_t blockIndex;
    // Position of the first decoded byte within the block. It stays 0 for blocks decoded whole and
    // moves forward for streamed ones.
    std::uint32_t windowStart;
    // Count of valid bytes in Window(). After a short or failed decode it can be less than the
    // size of the buffer.
    std::uint32_t windowLength;
    dynamic_array<std::uint8_t> decoded;
    // The caller's buffer when a whole block is decoded in place (not owned).
    std::uint8_t* external;
    // Readers that hold the record. While this is above zero the record is neither given to
    // another block nor freed.
    std::atomic<int> users;
    // Works as a try-lock: 1 while a whole block is being decoded, and for a streamed block during
    // the reader's entire use, since reading moves its window.
    std::atomic<int> busy;
    // Value of m_Stamp at the last use. The idle record with the lowest stamp is the first to be
    // reused.
    int stamp;
    // Decoder state of a streamed block, created by the codec. It has no destructor of its own, so
    // it must go to KeepSpareStreamState or EndStream before the record disappears.
    void* streamState;
    // Codec that streamState belongs to. It is needed after blockIndex has changed, to return the
    // state to the right codec.
    int streamCode;
    // Stored bytes waiting for the decoder: the entire block when it is decoded whole, or the
    // latest piece when it is streamed.
    dynamic_array<std::uint8_t> stored;
    // How much of stored the decoder has taken. A new piece is read only when this reaches the end
    // of the current one.
    std::uint32_t inputConsumed;
    // How much of the block's stored data has been read so far, and so the position of the next
    // piece within the block.
    std::uint32_t storedRead;

    explicit CachedBlock(MemLabelId label)
        : blockIndex(kNoBlock), windowStart(0), windowLength(0), decoded(label), external(nullptr), users(0), busy(0),
        stamp(0), streamState(nullptr), streamCode(0), stored(label), inputConsumed(0), storedRead(0) {}

    std::uint8_t* Window() { return external != nullptr ? external : decoded.data(); }
};

ArchiveStorageReader::ArchiveStorageReader(MemLabelId label)
    : ThreadSharedObject<ArchiveStorageReader>(label), m_Blocks(kMemFile), m_Nodes(kMemFile), m_UncompressedStarts(kMemDynamicArray),
    m_StoredStarts(kMemDynamicArray), m_BufferEstimate(0), m_PendingDirectory(nullptr), m_DirectoryComplete(false),
    m_DirectoryFailed(false), m_CloseWhenIdle(true), m_FileOpen(false), m_DataStart(0), m_OpenCount(0), m_DirectFd(-1),
    m_DirectBase(0), m_DirectLimit(0), m_Mapping(nullptr), m_MappingStart(0), m_MappingSize(0), m_MappingDevice(0), m_MappingInode(0), m_MappingTried(false),
    m_SkipLength(false),
    m_CachedBlocks(label), m_Stamp(0), m_ReportedUndecodable(false)
{
    std::memset(m_Hash, 0, sizeof(m_Hash));
    for (int i = 0; i < kCodecSlots; ++i)
    {
        // The slots are atomics so that GetDecompressor can look at them without a lock. They need
        // a defined null before the first lookup.
        m_Codecs[i].store(nullptr);
        m_CodecTried[i] = false;
    }
}

// Tears down in order of dependence: stream states can only be ended by their codec, so the cached
// records and the spare states go before the codecs. No reader may still be using the object.
ArchiveStorageReader::~ArchiveStorageReader()
{
    if (m_PendingDirectory != nullptr)
        m_PendingDirectory->Release();
    // Destroys records whatever their user count is, unlike FreeIdleCachedBlocks, which leaves
    // held ones alone.
    for (size_t i = 0; i < m_CachedBlocks.size(); ++i)
        DestroyCachedBlock(m_CachedBlocks[i]);
    m_CachedBlocks.clear();
    for (int code = 0; code < kCodecSlots; ++code)
    {
        IDecompressor* codec = m_Codecs[code].load();
        // Spare states belong to no record, so DestroyCachedBlock has not seen them and they are
        // ended here.
        for (void* state : m_SpareStreamStates[code])
            if (codec != nullptr)
                codec->EndStream(state);
        m_SpareStreamStates[code].clear();
    }
    for (int i = 0; i < kCodecSlots; ++i)
    {
        IDecompressor* codec = m_Codecs[i].load();
        if (codec != nullptr)
            ZOLVA_DELETE(codec, m_Label);
    }
    if (m_FileOpen)
        m_Accessor.Close();
    // Closing the file does not drop the mapping, which is meant to survive idle closes, so both
    // calls are needed.
    CloseDirectFile();
    UnmapStoredData();
}

// Opens the file, reads and checks the tables, and leaves the file open on success with one open
// counted. On failure the lists are empty and that open has been given back, so the call can be
// repeated when more bytes have arrived.
int ArchiveStorageReader::Initialize(const FileEntryData& archiveEntry, std::uint64_t baseOffset, bool closeWhenIdle)
{
    m_ArchiveEntry = archiveEntry;
    m_CloseWhenIdle = closeWhenIdle;
    // OpenFile raises the open count even when it fails, so the failure path has to call CloseFile
    // as well.
    if (!OpenFile())
    {
        CloseFile();
        return kArchiveReadInvalid;
    }

    core::string error;
    int result = ReadArchiveStorageHeader(m_Accessor, baseOffset, m_Layout, &error);
    if (result == kArchiveReadSuccess)
        result = ReadArchiveStorageTable(m_Accessor, baseOffset, m_Layout, m_Hash, m_Blocks, m_Nodes, &error);
    // The size check keeps the subtraction from wrapping. A stream of 1008 stored bytes becomes
    // one of 1000: 5 property bytes and the 995 that follow the length.
    if (result == kArchiveReadSuccess && m_Layout.kind == kArchiveKindWebStream && m_Blocks[0].compressedSize > 8)
    {
        // The stream's 8-byte length after its properties is never handed to the decoder.
        m_Blocks[0].compressedSize -= 8;
        m_SkipLength = true;
    }
    // Runs after the size adjustment, so that the sizes checked are the ones used for decoding.
    if (result == kArchiveReadSuccess)
        result = ValidateArchiveStorageTable(m_Layout, m_Blocks, m_Nodes, &error);

    if (result != kArchiveReadSuccess)
    {
        // Too few bytes is not an error here: a caller reading a download as it arrives tries
        // again with more. The reason stays for callers that give up.
        m_InitializeError = error;
        // Only data that is not acceptable is logged. Incomplete data leaves its reason in
        // m_InitializeError and nothing in the log.
        if (result == kArchiveReadInvalid)
        {
            ErrorStringFormat("Archive file '%s' cannot be read: %s", m_ArchiveEntry.GetPath(), error.c_str());
            ErrorStringFormat("Unable to read header from archive file: %s", m_ArchiveEntry.GetPath());
        }
        // With no blocks left, Read and FindBlockByOffset refuse any offset instead of working
        // with a half-read table.
        m_Blocks.clear();
        m_Nodes.clear();
        CloseFile();
        return result;
    }

    m_DataStart = baseOffset + m_Layout.dataOffset;
    m_Accessor.Seek(static_cast<std::int64_t>(m_DataStart), kFileSeekBegin);
    ComputeDerivedTables();
    // The web-stream kind keeps its node list inside the compressed data, so it starts out
    // incomplete and CollectDirectory finishes it. The other kinds have their nodes already.
    m_DirectoryComplete.store(m_Layout.kind != kArchiveKindWebStream, std::memory_order_release);
    return kArchiveReadSuccess;
}

// Builds running sums with one entry more than there are blocks, the last being the total. Blocks
// of 100, 0 and 50 bytes give the starts 0, 100, 100, 150. It must run again whenever the block
// sizes change.
void ArchiveStorageReader::ComputeDerivedTables()
{
    const size_t count = m_Blocks.size();
    m_UncompressedStarts.resize_uninitialized(count + 1);
    m_StoredStarts.resize_uninitialized(count + 1);
    m_UncompressedStarts[0] = 0;
    m_StoredStarts[0] = 0;
    // The estimate is the largest stored size of a block decoded whole, at least 65536, divided by
    // the smallest ratio of stored to uncompressed size. With 65536 and a ratio of 0.25 it is
    // 262144 bytes.
    std::uint64_t largestStored = 65536;
    float smallestRatio = FLT_MAX;
    for (size_t i = 0; i < count; ++i)
    {
        const StorageBlock& block = m_Blocks[i];
        m_UncompressedStarts[i + 1] = m_UncompressedStarts[i] + block.uncompressedSize;
        m_StoredStarts[i + 1] = m_StoredStarts[i] + block.compressedSize;
        if (!block.IsStreamed() && block.compressedSize > largestStored)
            largestStored = block.compressedSize;
        // Blocks without data have no ratio (and would divide by zero).
        if (block.uncompressedSize != 0)
        {
            const float ratio = static_cast<float>(block.compressedSize) / static_cast<float>(block.uncompressedSize);
            if (ratio < smallestRatio)
                smallestRatio = ratio;
        }
    }
    m_BufferEstimate = 0;
    if (count != 0 && smallestRatio > 0.0f)
    {
        const float estimate = static_cast<float>(largestStored) / smallestRatio;
        // Converting a float beyond the range of the integer is undefined in C++, so a large
        // estimate is set to the maximum first.
        m_BufferEstimate = estimate >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<std::uint32_t>(estimate);
    }
}

// Counts users of the open file, and only the first one really opens it. Each call needs a
// matching CloseFile, also after a false result.
bool ArchiveStorageReader::OpenFile()
{
    Mutex::AutoLock lock(m_FileMutex);
    ++m_OpenCount;
    if (m_FileOpen)
        return true;
    if (!m_Accessor.Open(m_ArchiveEntry, kFilePermissionRead))
    {
        ErrorStringFormat("Unable to open archive file: %s", m_ArchiveEntry.GetPath());
        return false;
    }
    m_FileOpen = true;
    OpenDirectFile();
    return true;
}

// Opens a second, plain descriptor for the archive where the file system can name a physical file.
// Failing is not an error: m_DirectFd stays -1 and reads go through the accessor. Both callers
// hold m_FileMutex, so two threads cannot open it at once.
void ArchiveStorageReader::OpenDirectFile()
{
    if (m_DirectFd >= 0)
        return;
    FileEntryData entry(m_ArchiveEntry);
    core::string path;
    std::uint64_t offset = 0, size = 0;
    if (entry.GetOwner() == nullptr || !entry.GetOwner()->GetPhysicalLocation(entry, path, offset, size))
        return;
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return;
    ReadWriteLock::AutoWriteLock lock(m_DirectLock);
    // The mapping outlives idle closes (it holds no descriptor); it is kept only while it still
    // maps this very file, whole.
    struct stat status;
    // Device and inode tell whether the path still names the same file, as another file may have
    // taken its place while this one was closed. A file now shorter than the mapped range also
    // loses its mapping.
    if (m_Mapping != nullptr && (::fstat(fd, &status) != 0 || status.st_dev != m_MappingDevice || status.st_ino != m_MappingInode
            || static_cast<std::uint64_t>(status.st_size) < m_MappingStart + m_MappingSize))
        UnmapStoredData();
    // Allows another attempt after each reopening. A file that was too short to map the last time
    // may have grown since.
    if (m_Mapping == nullptr)
        m_MappingTried.store(false, std::memory_order_release);
    m_DirectFd = fd;
    // Where the archive starts in the physical file. It is not 0 when the archive lies inside a
    // larger file, and every direct offset has to add it.
    m_DirectBase = offset;
    // An archive inside a larger file (a node of another archive) ends where its range ends; an
    // archive that is the whole file may still grow.
    m_DirectLimit = path == m_ArchiveEntry.GetPath() && offset == 0 ? ~0ull : offset + size;
}

// The write lock waits for readers that are inside pread or decoding from the mapping, so the
// descriptor is not closed and its number reused under them.
void ArchiveStorageReader::CloseDirectFile()
{
    ReadWriteLock::AutoWriteLock lock(m_DirectLock);
    if (m_DirectFd >= 0)
        ::close(m_DirectFd);
    m_DirectFd = -1;
}

// Takes no lock itself. OpenDirectFile calls it with the write lock held, and the destructor when
// no reader is left.
void ArchiveStorageReader::UnmapStoredData()
{
    if (m_Mapping != nullptr)
        ::munmap(const_cast<std::uint8_t*>(m_Mapping), static_cast<size_t>(m_MappingSize));
    m_Mapping = nullptr;
    m_MappingTried.store(false, std::memory_order_release);
}

// Tries once per opening to map the stored data of all blocks. Every early return leaves m_Mapping
// null, and blocks are then read into memory before decoding.
void ArchiveStorageReader::MapStoredData()
{
    if (m_MappingTried.load(std::memory_order_acquire))
        return;
    ReadWriteLock::AutoWriteLock lock(m_DirectLock);
    // Looked at again under the lock, because another thread may have finished the attempt while
    // this one waited.
    if (m_MappingTried.load(std::memory_order_relaxed))
        return;
    m_MappingTried.store(true, std::memory_order_release);
    // A stream with a skipped length cannot be mapped for decoding, since its stored bytes are not
    // contiguous in the file. An empty range is refused because mmap fails for length 0.
    if (m_DirectFd < 0 || m_SkipLength || m_StoredStarts.empty() || m_StoredStarts.back() == 0)
        return;
    const std::uint64_t start = m_DirectBase + m_DataStart;
    const std::uint64_t end = start + m_StoredStarts.back();
    struct stat status;
    // A file that does not hold every stored byte now is read with pread: a mapping of it would
    // fault at the missing pages.
    if (end < start || end > m_DirectLimit || ::fstat(m_DirectFd, &status) != 0 || static_cast<std::uint64_t>(status.st_size) < end)
        return;
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // mmap needs an offset on a page boundary. With 4096-byte pages, data from 10000 to 30000 is
    // mapped from 8192 with a size of 21808.
    const std::uint64_t mapStart = start / page * page;
    const std::uint64_t mapSize = end - mapStart;
    // Where size_t has 32 bits, an archive too large for it is left to pread instead of being
    // mapped with a cut-off size.
    if (mapSize != static_cast<size_t>(mapSize))
        return;
    void* mapping = ::mmap(nullptr, static_cast<size_t>(mapSize), PROT_READ, MAP_SHARED, m_DirectFd, static_cast<off_t>(mapStart));
    if (mapping == MAP_FAILED)
        return;
    m_Mapping = static_cast<const std::uint8_t*>(mapping);
    m_MappingStart = mapStart;
    m_MappingSize = mapSize;
    m_MappingDevice = status.st_dev;
    m_MappingInode = status.st_ino;
}

// Decodes straight from the mapping, without a copy of the stored bytes. Returns 0 when the block
// is decoded, -1 when its data does not decode to the expected size, and 1 when there is no
// mapping and the caller must read the bytes itself.
int ArchiveStorageReader::DecodeMappedBlock(std::uint32_t block, IDecompressor& codec, std::uint8_t* out)
{
    // Has to come before the read lock is taken: mapping takes the write lock on the same
    // m_DirectLock, and would wait for this thread's own read lock.
    MapStoredData();
    ReadWriteLock::AutoReadLock lock(m_DirectLock);
    // Used only while the descriptor is open: opening it is where the mapping is checked against
    // the file now at the path.
    if (m_Mapping == nullptr || m_DirectFd < 0)
        return 1;
    const StorageBlock& info = m_Blocks[block];
    // Turns a stored position into one in the mapping. If the data starts at file offset 10000 and
    // the mapping at 8192, a block stored at 500 is found at 2308.
    const std::uint64_t at = m_DirectBase + m_DataStart + m_StoredStarts[block] - m_MappingStart;
    std::uint64_t sourceSize = info.compressedSize;
    std::uint64_t produced = info.uncompressedSize;
    if (!codec.Decompress(m_Mapping + at, &sourceSize, out, &produced) || produced != info.uncompressedSize)
        return -1;
    return 0;
}

// Gives back one open. When the reader is set to stay open this does nothing, not even count, and
// the destructor closes the file.
void ArchiveStorageReader::CloseFile()
{
    if (!m_CloseWhenIdle)
        return;
    Mutex::AutoLock lock(m_FileMutex);
    if (m_OpenCount > 0)
        --m_OpenCount;
    if (m_OpenCount == 0)
    {
        if (m_FileOpen)
            m_Accessor.Close();
        m_FileOpen = false;
        CloseDirectFile();
        // Decoded blocks are dropped along with the file, so an idle reader holds no block memory.
        // The locks are taken in the order m_FileMutex, then m_CacheMutex, and decoding keeps to
        // it by reading the file without the cache lock.
        FreeIdleCachedBlocks();
    }
}

bool ArchiveStorageReader::IsFileOpen()
{
    Mutex::AutoLock lock(m_FileMutex);
    return m_FileOpen;
}

size_t ArchiveStorageReader::GetCachedBlockCount()
{
    Mutex::AutoLock lock(m_CacheMutex);
    return m_CachedBlocks.size();
}

bool ArchiveStorageReader::IsBlockCached(std::uint32_t block)
{
    Mutex::AutoLock lock(m_CacheMutex);
    for (size_t i = 0; i < m_CachedBlocks.size(); ++i)
        if (m_CachedBlocks[i]->blockIndex == block)
            return true;
    return false;
}

bool ArchiveStorageReader::CheckStoredDataInFile()
{
    // The 8 skipped bytes were taken off the block's stored size in Initialize but still occupy
    // the file, so they are added back here.
    const std::uint64_t storedEnd = m_DataStart + (m_StoredStarts.empty() ? 0 : m_StoredStarts.back()) + (m_SkipLength ? 8 : 0);
    std::uint64_t fileSize = 0;
    {
        Mutex::AutoLock lock(m_FileMutex);
        if (m_FileOpen)
            fileSize = m_Accessor.GetSize();
        else
        {
            FileEntryData entry(m_ArchiveEntry);
            fileSize = entry.GetOwner() != nullptr ? entry.GetOwner()->GetSize(entry) : 0;
        }
    }
    if (storedEnd <= fileSize)
        return true;
    ErrorStringFormat("Archive file '%s' is truncated: its blocks end at byte %llu but the file has %llu bytes",
        m_ArchiveEntry.GetPath(), static_cast<unsigned long long>(storedEnd), static_cast<unsigned long long>(fileSize));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Reading

bool ArchiveStorageReader::FindBlockByOffset(std::uint64_t offset, std::uint32_t& blockIndex) const
{
    const size_t count = m_Blocks.size();
    if (count == 0 || m_UncompressedStarts.size() != count + 1 || offset >= m_UncompressedStarts[count])
        return false;
    // The first start greater than the offset follows the block that holds it (empty blocks
    // share their start with the next block and are passed over).
    const std::uint64_t* begin = m_UncompressedStarts.data();
    const std::uint64_t* found = std::upper_bound(begin, begin + count + 1, offset);
    blockIndex = static_cast<std::uint32_t>((found - begin) - 1);
    return true;
}

bool ArchiveStorageReader::HasStreamedCompressedBlocks() const
{
    for (size_t i = 0; i < m_Blocks.size(); ++i)
        if (m_Blocks[i].IsStreamed() && m_Blocks[i].GetCompression() != kCompressionNone)
            return true;
    return false;
}

// Copies up to size bytes of the uncompressed stream. An offset at or past the end is a failure
// even for size 0, while a range running over the end gives true with a smaller bytesRead. On
// failure bytesRead still counts the blocks delivered before the failing one.
bool ArchiveStorageReader::Read(std::uint64_t offset, std::uint64_t size, void* buffer, std::uint64_t* bytesRead)
{
    if (bytesRead != nullptr)
        *bytesRead = 0;
    std::uint32_t block = 0;
    if (m_Blocks.empty() || !FindBlockByOffset(offset, block))
        return false;
    if (size == 0)
        return true;
    if (size > kMaxReadSize)
        size = kMaxReadSize;

    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
    std::uint64_t total = 0;
    bool first = true;
    const std::uint32_t count = static_cast<std::uint32_t>(m_Blocks.size());
    for (; total < size && block < count; ++block)
    {
        const StorageBlock& info = m_Blocks[block];
        const std::uint64_t blockSize = info.uncompressedSize;
        // Only the first block is entered in the middle; each later one is read from its start.
        const std::uint64_t inBlock = first ? offset - m_UncompressedStarts[block] : 0;
        first = false;
        // An empty block holds nothing of the stream; the data goes on in the next one.
        if (blockSize == 0)
            continue;
        std::uint64_t part = std::min(size - total, blockSize - inBlock);
        std::uint64_t delivered = 0;
        bool ok;
        if (info.GetCompression() == kCompressionNone)
        {
            // Raw blocks that follow on in the file are read together, in one call.
            const std::uint32_t firstRaw = block;
            // Joining needs both blocks to have equal stored and uncompressed sizes, so that one
            // range of the file is one range of the stream. With three raw blocks of 100 bytes, a
            // read of 250 at offset 50 grows from 50 to 150 to 250 and becomes a single file read.
            while (total + part < size && block + 1 < count && IsPlainStored(m_Blocks[block]) && IsPlainStored(m_Blocks[block + 1]))
            {
                ++block;
                part += std::min(size - total - part, static_cast<std::uint64_t>(m_Blocks[block].uncompressedSize));
            }
            const std::int64_t got = ReadStored(m_StoredStarts[firstRaw] + inBlock, part, out + total);
            ok = got >= 0;
            delivered = ok ? static_cast<std::uint64_t>(got) : 0;
        }
        else if (part == blockSize)
        {
            ok = DecodeIntoBuffer(block, out + total, delivered);
        }
        else
        {
            ok = ReadThroughCache(block, inBlock, part, out + total, delivered);
        }
        if (!ok)
        {
            if (bytesRead != nullptr)
                *bytesRead = total;
            return false;
        }
        total += delivered;
        // A short part leaves a gap: what follows it must not be placed as if it joined on.
        if (delivered < part)
            break;
    }

    // Until the node list is known, the bytes of each successful read are offered to it. The
    // acquire pairs with the release store that follows the filling of m_Nodes.
    if (total != 0 && !m_DirectoryComplete.load(std::memory_order_acquire))
        CollectDirectory(offset, buffer, total);
    if (bytesRead != nullptr)
        *bytesRead = total;
    return true;
}

// Decodes a block straight into the caller's buffer, which must have room for its full
// uncompressed size. The record is local and never enters the cache, so no other thread can see it
// and nothing is evicted for it.
bool ArchiveStorageReader::DecodeIntoBuffer(std::uint32_t block, void* buffer, std::uint64_t& delivered)
{
    delivered = 0;
    const StorageBlock& info = m_Blocks[block];
    CachedBlock record(kMemTempAlloc);
    record.external = static_cast<std::uint8_t*>(buffer);
    // The stamp is left alone because m_Stamp is guarded by m_CacheMutex, which is not held here,
    // and this record never competes for reuse.
    ResetCachedBlock(record, block, false);
    const int result = info.IsStreamed() ? DecodeNextWindow(record, info.uncompressedSize) : DecodeWholeBlock(record);
    // The record ends with this call and would lose the pointer, so the decoder state is kept for
    // the next streamed block of the same codec.
    if (record.streamState != nullptr)
    {
        KeepSpareStreamState(record.streamCode, record.streamState);
        record.streamState = nullptr;
    }
    if (result < 0)
        return false;
    // An incomplete block delivers nothing: the caller sees a short read.
    delivered = result == 0 ? record.windowLength : 0;
    return true;
}

// Copies part of a block out of a cached record. The range must lie inside the block, as Read
// ensures by limiting each part to what the block has left.
bool ArchiveStorageReader::ReadThroughCache(std::uint32_t block, std::uint64_t positionInBlock, std::uint64_t size, void* buffer, std::uint64_t& delivered)
{
    delivered = 0;
    CachedBlock* record = FindOrAcquireCachedBlock(block, positionInBlock);
    if (record == nullptr)
        return false;
    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
    std::uint64_t copied = 0;
    int result = 0;
    // For a streamed block the window moves forward until it holds the position. With windows of W
    // bytes, a new record starts with window 0, and a position at 2.5 W makes the loop decode
    // windows 1 and 2 before it copies.
    while (copied < size)
    {
        const std::uint64_t position = positionInBlock + copied;
        const std::uint64_t windowEnd = static_cast<std::uint64_t>(record->windowStart) + record->windowLength;
        // A window cannot move back, since the decoder only runs forward.
        if (position < record->windowStart)
        {
            result = -1;
            break;
        }
        if (position < windowEnd)
        {
            const std::uint64_t count = std::min(size - copied, windowEnd - position);
            std::memcpy(out + copied, record->Window() + (position - record->windowStart), static_cast<size_t>(count));
            copied += count;
            continue;
        }
        // Reached for streamed blocks only, which this reader holds alone. A block decoded whole
        // has its full range in the window, so a record shared with other readers is never changed
        // here.
        result = DecodeNextWindow(*record, kStreamWindowSize);
        if (result != 0)
            break;
    }
    ReleaseCachedBlock(record);
    delivered = copied;
    return result >= 0;
}

namespace
{
    // Stored positions as file offsets: with the skipped length, positions from 5 on lie 8 bytes
    // further on, and a range crossing position 5 is read in two parts. read(at, count, out, got)
    // answers false when the file cannot be used.
    template <typename ReadFunction>
    std::int64_t ReadStoredRanges(bool skipLength, std::uint64_t position, std::uint64_t size, void* buffer, ReadFunction read)
    {
        std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
        std::uint64_t total = 0;
        // With a skipped length, a read of 20 bytes from position 0 takes 5 bytes at offset 0 and
        // then 15 at offset 13, so the caller sees one unbroken stream.
        while (total < size)
        {
            std::uint64_t at = position + total;
            std::uint64_t count = size - total;
            if (skipLength && at >= 5)
                at += 8;
            else if (skipLength && at + count > 5)
                count = 5 - at;     // the part before the skipped length; the rest follows
            std::uint64_t got = 0;
            if (!read(at, count, out + total, got))
                return -1;
            // Getting nothing means the end of the available data. Without this the loop would
            // repeat the same read for ever.
            if (got == 0)
                break;
            total += got;
            if (got < count)
                break;
        }
        return static_cast<std::int64_t>(total);
    }
}

// Reads stored bytes by position in the blocks' data, not in the file. Returns the count, which is
// short at the end of the file, or -1 when the file cannot be opened.
std::int64_t ArchiveStorageReader::ReadStored(std::uint64_t position, std::uint64_t size, void* buffer)
{
    {
        // A shared lock is enough, because pread takes its offset as an argument and moves no
        // common file position. Several threads can read at once, and only opening, closing and
        // mapping shut them out.
        ReadWriteLock::AutoReadLock lock(m_DirectLock);
        if (m_DirectFd >= 0)
        {
            return ReadStoredRanges(m_SkipLength, position, size, buffer,
                [this](std::uint64_t at, std::uint64_t count, std::uint8_t* out, std::uint64_t& got) {
                    const std::uint64_t offset = m_DirectBase + m_DataStart + at;
                    // Past the archive's own range there may be other data of the enclosing file,
                    // so the read gives nothing here and is cut at the limit below.
                    if (offset >= m_DirectLimit)
                        return true;
                    count = std::min(count, m_DirectLimit - offset);
                    ssize_t result;
                    do
                        result = ::pread(m_DirectFd, out, static_cast<size_t>(count), static_cast<off_t>(offset));
                    while (result < 0 && errno == EINTR);
                    // An error reads as nothing, as a failed read through the accessor does.
                    got = result > 0 ? static_cast<std::uint64_t>(result) : 0;
                    return true;
                });
        }
    }
    // Called after the read lock has gone out of scope. OpenFile takes m_FileMutex before
    // m_DirectLock, and holding them the other way round could deadlock.
    return ReadStoredThroughAccessor(position, size, buffer);
}

// Used when there is no direct descriptor. Reads through the accessor run one at a time, under
// m_FileMutex.
std::int64_t ArchiveStorageReader::ReadStoredThroughAccessor(std::uint64_t position, std::uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_FileMutex);
    if (!m_FileOpen)
    {
        // A reader whose users all closed it opens the file again for a late read.
        if (!m_Accessor.Open(m_ArchiveEntry, kFilePermissionRead))
            return -1;
        m_FileOpen = true;
        OpenDirectFile();
    }
    return ReadStoredRanges(m_SkipLength, position, size, buffer,
        [this](std::uint64_t at, std::uint64_t count, std::uint8_t* out, std::uint64_t& got) {
            // A read at or past the end answers false with nothing: that is a short read here.
            if (!m_Accessor.ReadAt(m_DataStart + at, count, out, &got))
                got = 0;
            return true;
        });
}

// Fills the array piece by piece, doubling the piece each time: 5 MiB arrive as 1, 2 and 2 MiB. If
// the file ends early, the array has just the bytes that were read, and the count tells the
// caller.
std::int64_t ArchiveStorageReader::ReadStoredInto(dynamic_array<std::uint8_t>& array, std::uint64_t position, std::uint64_t size)
{
    array.clear();
    std::uint64_t total = 0;
    std::uint64_t chunk = kFirstStoredChunk;
    while (total < size)
    {
        const std::uint64_t count = std::min(chunk, size - total);
        array.resize_uninitialized(static_cast<size_t>(total + count));
        const std::int64_t got = ReadStored(position + total, count, array.data() + total);
        if (got < 0)
        {
            array.clear();
            return -1;
        }
        total += static_cast<std::uint64_t>(got);
        if (static_cast<std::uint64_t>(got) < count)
            break;
        chunk *= 2;
    }
    array.resize_uninitialized(static_cast<size_t>(total));
    return static_cast<std::int64_t>(total);
}

// Decodes a block in one go into the record's buffer or the caller's. Returns 0 when complete, 1
// when the file does not yet hold all its bytes, -1 when it cannot be decoded and -2 when the file
// cannot be used. windowLength tells how many bytes are valid.
int ArchiveStorageReader::DecodeWholeBlock(CachedBlock& record)
{
    const std::uint32_t block = record.blockIndex;
    const StorageBlock& info = m_Blocks[block];
    const std::uint64_t size = info.uncompressedSize;
    const int code = info.GetCompression();
    record.windowStart = 0;
    record.windowLength = 0;

    // Equal sizes mean the bytes are copied as they are, even if the flags name a codec.
    if (code == kCompressionNone || info.uncompressedSize == info.compressedSize)
    {
        std::int64_t got;
        if (record.external != nullptr)
            got = ReadStored(m_StoredStarts[block], size, record.external);
        else
            got = ReadStoredInto(record.decoded, m_StoredStarts[block], size);
        if (got < 0)
            return -2;
        record.windowLength = static_cast<std::uint32_t>(got);
        return static_cast<std::uint64_t>(got) == size ? 0 : 1;
    }

    IDecompressor* codec = GetDecompressor(code);
    if (codec == nullptr)
    {
        ReportUndecodableBlock(block);
        return -1;
    }
    std::uint8_t* out = record.external;
    if (out == nullptr)
    {
        record.decoded.resize_uninitialized(static_cast<size_t>(size));
        out = record.decoded.data();
    }
    const int mapped = DecodeMappedBlock(block, *codec, out);
    // Here 1 means that there is no mapping, not that the block is incomplete, so it falls through
    // to reading the stored bytes. The results 0 and -1 are final.
    if (mapped <= 0)
    {
        if (mapped == 0)
            record.windowLength = static_cast<std::uint32_t>(size);
        return mapped;
    }
    const std::int64_t got = ReadStoredInto(record.stored, m_StoredStarts[block], info.compressedSize);
    if (got < 0)
        return -2;
    if (static_cast<std::uint64_t>(got) < info.compressedSize)
        return 1;
    std::uint64_t sourceSize = info.compressedSize;
    std::uint64_t produced = size;
    // A decoder that succeeds but gives another number of bytes than the table says counts as a
    // failure, since the running sums depend on that size.
    if (!codec->Decompress(record.stored.data(), &sourceSize, out, &produced) || produced != size)
        return -1;
    record.stored.clear();
    record.windowLength = static_cast<std::uint32_t>(size);
    return 0;
}

// Decodes the stretch that follows the record's current window and makes it the new window, with
// the same results as DecodeWholeBlock. The caller must hold the record alone. A block of 150000
// bytes in windows of 65536 comes as 65536, 65536 and 18928 bytes.
int ArchiveStorageReader::DecodeNextWindow(CachedBlock& record, std::uint64_t windowSize)
{
    const std::uint32_t block = record.blockIndex;
    const StorageBlock& info = m_Blocks[block];
    const int code = info.GetCompression();
    IDecompressor* codec = code != kCompressionNone ? GetDecompressor(code) : nullptr;
    if (code != kCompressionNone && codec == nullptr)
    {
        ReportUndecodableBlock(block);
        return -1;
    }

    // A freshly reset record has start and length 0, so its first window begins at the start of
    // the block.
    const std::uint64_t start = static_cast<std::uint64_t>(record.windowStart) + record.windowLength;
    const std::uint64_t length = std::min<std::uint64_t>(windowSize, info.uncompressedSize - start);
    record.windowStart = static_cast<std::uint32_t>(start);
    record.windowLength = 0;
    if (length == 0)
        return 0;
    std::uint8_t* out = record.external;
    if (out == nullptr)
    {
        record.decoded.resize_uninitialized(static_cast<size_t>(length));
        out = record.decoded.data();
    }

    const bool windowReachesEnd = start + length == info.uncompressedSize;
    std::uint64_t produced = 0;
    int result = 0;
    while (produced < length)
    {
        // The piece is replaced only after the decoder has taken all of it, so no input is lost.
        // Decoder, input and counters stay in the record from one window to the next.
        if (record.inputConsumed >= record.stored.size() && record.storedRead < info.compressedSize)
        {
            // The 1 MiB cap matters when DecodeIntoBuffer asks for an entire block as one window:
            // the stored bytes still pass through a small buffer.
            const std::uint64_t count = std::min<std::uint64_t>(std::min<std::uint64_t>(windowSize, info.compressedSize - record.storedRead), kFirstStoredChunk);
            record.stored.resize_uninitialized(static_cast<size_t>(count));
            const std::int64_t got = ReadStored(m_StoredStarts[block] + record.storedRead, count, record.stored.data());
            if (got < 0)
            {
                result = -2;
                break;
            }
            record.stored.resize_uninitialized(static_cast<size_t>(got));
            // Only the first piece begins with the LZMA properties. In a later one the same bytes
            // are compressed data and must not be touched.
            if (record.storedRead == 0 && code == kCompressionLzma)
                LimitLzmaDictionary(record.stored, info.uncompressedSize);
            record.storedRead += static_cast<std::uint32_t>(got);
            record.inputConsumed = 0;
        }
        // The decoder may be told to finish only when all input has been read and the output space
        // runs to the end of the block.
        const bool final = record.storedRead == info.compressedSize && windowReachesEnd;
        const std::uint64_t inHand = record.stored.size() - record.inputConsumed;
        // At the very end of a compressed block the decoder is called even without input, as it
        // may still have output to hand over. Otherwise having no input ends the window as
        // incomplete.
        if (inHand == 0 && (!final || code == kCompressionNone))
        {
            result = 1;
            break;
        }
        if (code == kCompressionNone)
        {
            const std::uint64_t count = std::min(inHand, length - produced);
            std::memcpy(out + produced, record.stored.data() + record.inputConsumed, static_cast<size_t>(count));
            record.inputConsumed += static_cast<std::uint32_t>(count);
            produced += count;
            continue;
        }
        std::uint64_t taken = inHand;
        std::uint64_t made = length - produced;
        if (!codec->DecompressStream(record.streamState, inHand != 0 ? record.stored.data() + record.inputConsumed : nullptr, &taken,
                out + produced, &made, final ? kDecompressFinishEnd : kDecompressFinishAny))
        {
            result = -1;
            break;
        }
        // A decoder that neither takes nor gives anything would keep this loop running for ever,
        // so the window ends as incomplete.
        if (taken == 0 && made == 0)
        {
            result = 1;
            break;
        }
        record.inputConsumed += static_cast<std::uint32_t>(taken);
        produced += made;
    }
    // Records what was really produced, so the next call goes on directly behind it even after a
    // short window.
    record.windowLength = static_cast<std::uint32_t>(produced);
    if (result == 0 && produced < length)
        result = 1;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Cache

void ArchiveStorageReader::ResetCachedBlock(CachedBlock& record, std::uint32_t block, bool renewStamp)
{
    const bool newStreamed = block != kNoBlock && m_Blocks[block].IsStreamed();
    const int newCode = block != kNoBlock ? m_Blocks[block].GetCompression() : 0;
    // A decoder state fits only its own codec, so it is put aside when the new block uses another
    // one or is not streamed. Otherwise it stays and is started again below.
    if (record.streamState != nullptr && (!newStreamed || newCode != record.streamCode))
    {
        KeepSpareStreamState(record.streamCode, record.streamState);
        record.streamState = nullptr;
    }
    record.blockIndex = block;
    record.windowStart = 0;
    record.windowLength = 0;
    if (newStreamed && newCode != kCompressionNone)
    {
        IDecompressor* codec = GetDecompressor(newCode);
        // An earlier state of the same codec is taken up when there is one. BeginStream receives
        // the pointer by address, so it can also create the state.
        if (codec != nullptr && record.streamState == nullptr)
            record.streamState = TakeSpareStreamState(newCode);
        if (codec != nullptr && codec->BeginStream(&record.streamState))
            record.streamCode = newCode;
    }
    record.stored.clear();
    record.inputConsumed = 0;
    record.storedRead = 0;
    if (renewStamp)
        record.stamp = ++m_Stamp;
}

// Returns a record that holds the block, already counted as used, or null when decoding failed. A
// whole block comes back ready to be shared; a streamed one comes back still marked busy, for this
// reader alone. Each record returned needs one ReleaseCachedBlock.
CachedBlock* ArchiveStorageReader::FindOrAcquireCachedBlock(std::uint32_t block, std::uint64_t positionInBlock)
{
    const bool streamed = m_Blocks[block].IsStreamed();
    m_CacheMutex.Lock();
    for (size_t i = 0; i < m_CachedBlocks.size(); ++i)
    {
        CachedBlock* record = m_CachedBlocks[i];
        if (record->blockIndex != block)
            continue;
        if (!streamed)
        {
            // Shared: counted as a user before the lock is let go (so that it is not taken over),
            // then wait for whoever is decoding it and copy from it.
            record->users.fetch_add(1);
            m_CacheMutex.Unlock();
            for (int spin = 0; record->busy.load() != 0; ++spin)
            {
                if (spin < 100)
                    std::this_thread::yield();
                else
                    Thread::Sleep(0.01);
            }
            m_CacheMutex.Lock();
            if (record->blockIndex != block)
            {
                // Its decode failed and it was emptied: decode the block afresh below.
                record->users.fetch_sub(1);
                break;
            }
            record->stamp = ++m_Stamp;
            m_CacheMutex.Unlock();
            return record;
        }
        // Streamed windows move forward as they are read, so they are held by one reader at a time.
        int expected = 0;
        if (record->busy.compare_exchange_strong(expected, 1))
        {
            // The end of the window is accepted too, because the next window begins there. A
            // position behind the window needs another record that starts the block again, so
            // several readers can go through one streamed block independently.
            if (positionInBlock >= record->windowStart && positionInBlock <= static_cast<std::uint64_t>(record->windowStart) + record->windowLength)
            {
                record->users.fetch_add(1);
                record->stamp = ++m_Stamp;
                m_CacheMutex.Unlock();
                return record;
            }
            record->busy.store(0);
        }
    }

    // Take the least recently used idle record, or a new one.
    CachedBlock* chosen = nullptr;
    for (size_t i = 0; i < m_CachedBlocks.size(); ++i)
    {
        CachedBlock* record = m_CachedBlocks[i];
        int expected = 0;
        if (!record->busy.compare_exchange_strong(expected, 1))
            continue;
        // The best candidate so far stays marked busy while the search goes on, and is let go when
        // an older one turns up.
        if (record->users.load() == 0 && (chosen == nullptr || record->stamp < chosen->stamp))
        {
            if (chosen != nullptr)
                chosen->busy.store(0);
            chosen = record;
        }
        else
        {
            record->busy.store(0);
        }
    }
    // The cache gains a record only when all the others are in use, so its size follows the number
    // of readers active at once.
    if (chosen == nullptr)
    {
        chosen = ZOLVA_NEW(CachedBlock, m_Label)(m_Label);
        chosen->busy.store(1);
        chosen->stamp = ++m_Stamp;
        m_CachedBlocks.push_back(chosen);
    }
    // The block is entered before the lock is let go. Another reader of the same whole block then
    // finds this record and waits for it, instead of decoding the block a second time.
    ResetCachedBlock(*chosen, block, true);
    chosen->users.store(1);
    m_CacheMutex.Unlock();

    // Decoding runs without the cache lock, so other blocks stay available meanwhile. The busy
    // mark protects the record.
    const int result = streamed ? DecodeNextWindow(*chosen, kStreamWindowSize) : DecodeWholeBlock(*chosen);
    // An incomplete whole block is dropped, and a later read decodes it afresh. A streamed record
    // with a short window is kept, since its decoder can go on from there.
    if (result < 0 || (result == 1 && !streamed))
    {
        Mutex::AutoLock lock(m_CacheMutex);
        ResetCachedBlock(*chosen, kNoBlock, true);
        chosen->decoded.clear();
        chosen->users.fetch_sub(1);
        // Cleared last: a waiting reader that sees 0 must find the record already emptied, which
        // tells it to decode the block itself.
        chosen->busy.store(0);
        return nullptr;
    }
    if (!streamed)
        chosen->busy.store(0);
    return chosen;
}

void ArchiveStorageReader::ReleaseCachedBlock(CachedBlock* record)
{
    // Found out before the user count drops. After that a shared record may be given to another
    // block or freed, and must not be touched again.
    const bool streamed = record->blockIndex != kNoBlock && m_Blocks[record->blockIndex].IsStreamed();
    record->users.fetch_sub(1);
    if (streamed)
        record->busy.store(0);
}

// Hands over a kept decoder state of this codec, or null when there is none. The caller owns it
// from then on.
void* ArchiveStorageReader::TakeSpareStreamState(int code)
{
    if (code < 0 || code >= kCodecSlots)
        return nullptr;
    Mutex::AutoLock lock(m_SpareStreamMutex);
    dynamic_array<void*>& spares = m_SpareStreamStates[code];
    if (spares.empty())
        return nullptr;
    void* state = spares.back();
    spares.pop_back();
    return state;
}

// Keeps a decoder state for reuse instead of ending it, which saves setting up a new one for each
// streamed block. The reader owns the kept states and ends them in its destructor.
void ArchiveStorageReader::KeepSpareStreamState(int code, void* state)
{
    IDecompressor* codec = GetDecompressor(code);
    if (codec == nullptr || code < 0 || code >= kCodecSlots)
        return;
    Mutex::AutoLock lock(m_SpareStreamMutex);
    m_SpareStreamStates[code].push_back(state);
}

void ArchiveStorageReader::DestroyCachedBlock(CachedBlock* record)
{
    if (record->streamState != nullptr)
    {
        IDecompressor* codec = GetDecompressor(record->streamCode);
        if (codec != nullptr)
            codec->EndStream(record->streamState);
        record->streamState = nullptr;
    }
    ZOLVA_DELETE(record, m_Label);
}

void ArchiveStorageReader::FreeIdleCachedBlocks()
{
    Mutex::AutoLock lock(m_CacheMutex);
    size_t kept = 0;
    // Kept records are moved to the front over the freed ones, and the list is then cut to their
    // number. The cache lock keeps lookups away from the half-moved list.
    for (size_t i = 0; i < m_CachedBlocks.size(); ++i)
    {
        CachedBlock* record = m_CachedBlocks[i];
        int expected = 0;
        // A record still held by a reader stays until it is released.
        if (record->users.load() == 0 && record->busy.compare_exchange_strong(expected, 1))
            DestroyCachedBlock(record);
        else
            m_CachedBlocks[kept++] = record;
    }
    m_CachedBlocks.resize_uninitialized(kept);
}

// Creates the codec for a compression code at first use and shares it between all readers. Gives
// null for raw data, codes outside the table and codes for which none could be created.
IDecompressor* ArchiveStorageReader::GetDecompressor(int code)
{
    if (code <= kCompressionNone || code >= kCodecSlots)
        return nullptr;
    // The usual case takes no lock. The acquire pairs with the release store below, so a thread
    // that sees the pointer also sees the finished codec.
    IDecompressor* codec = m_Codecs[code].load(std::memory_order_acquire);
    if (codec != nullptr)
        return codec;
    Mutex::AutoLock lock(m_CacheMutex);
    // Looked up again under the lock, as another thread may have created the codec in the
    // meantime.
    codec = m_Codecs[code].load(std::memory_order_acquire);
    if (codec == nullptr && !m_CodecTried[code])
    {
        // A code without codec is reported once, not at every read.
        m_CodecTried[code] = true;
        codec = CreateDecompressor(code, m_Label);
        m_Codecs[code].store(codec, std::memory_order_release);
    }
    return codec;
}

void ArchiveStorageReader::ReportUndecodableBlock(std::uint32_t block)
{
    // One message per reader, for whichever block comes first. The exchange lets a single thread
    // through even if several fail together.
    bool expected = false;
    if (m_ReportedUndecodable.compare_exchange_strong(expected, true))
        ErrorStringFormat("Archive file '%s': block %u uses compression %d, which cannot be decoded", m_ArchiveEntry.GetPath(),
            block, m_Blocks[block].GetCompression());
}

// ---------------------------------------------------------------------------------------------
// Node locations and the directory of "ZolvaWeb" streams

bool ArchiveStorageReader::GetNodePhysicalLocation(const ArchiveNode& node, core::string& outPath, std::uint64_t& outOffset, std::uint64_t& outSize)
{
    if (node.size == 0 || node.offset + node.size < node.offset)
        return false;
    // The last byte is looked up, not the end, because the end may already belong to the next
    // block or lie past the stream.
    std::uint32_t first = 0, last = 0;
    if (!FindBlockByOffset(node.offset, first) || !FindBlockByOffset(node.offset + node.size - 1, last))
        return false;
    for (std::uint32_t block = first; block <= last; ++block)
        if (m_Blocks[block].GetCompression() != kCompressionNone)
            return false;
    FileEntryData entry(m_ArchiveEntry);
    FileSystemHandler* owner = entry.GetOwner();
    if (owner == nullptr)
        return false;
    core::string path;
    std::uint64_t archiveOffset = 0, archiveSize = 0;
    if (!owner->GetPhysicalLocation(entry, path, archiveOffset, archiveSize))
        return false;
    outPath = path;
    // Moves the position from the uncompressed stream to the stored data. If a first block of 100
    // bytes is stored in 40 and a raw one follows, a node at offset 150 lies at stored position
    // 150 + 40 - 100 = 90.
    outOffset = archiveOffset + m_DataStart + node.offset + m_StoredStarts[first] - m_UncompressedStarts[first];
    outSize = node.size;
    return true;
}

// Builds the node list of the web-stream kind from the bytes that reads deliver. Pieces are
// gathered until the directory can be parsed, and the result, good or bad, is settled once.
void ArchiveStorageReader::CollectDirectory(std::uint64_t position, const void* bytes, std::uint64_t size)
{
    Mutex::AutoLock lock(m_DirectoryMutex);
    if (m_DirectoryComplete.load(std::memory_order_acquire) || m_DirectoryFailed)
        return;
    const std::uint64_t streamSize = GetTotalUncompressedSize();
    dynamic_array<ArchiveNode> parsed(kMemFile);
    core::string error;
    int result = kArchiveReadIncomplete;

    // If the first read already covers the directory, it is parsed in the caller's buffer and
    // nothing is copied.
    if (position == 0 && m_PendingDirectory == nullptr)
        result = ParseSingleStreamDirectory(bytes, size, streamSize, parsed, &error);
    if (result == kArchiveReadIncomplete)
    {
        if (m_PendingDirectory == nullptr)
            m_PendingDirectory = NewSharedObject<MultiBlocksMemoryFileData>(m_Label, static_cast<std::uint64_t>(kDirectoryBlockSize));
        // Only bytes that join on to what is collected count; the directory is read from the
        // start of the stream.
        const std::uint64_t collected = m_PendingDirectory->GetSize();
        if (position > collected || position + size <= collected)
            return;
        // Drops what has been collected already. With 100 bytes collected, a read of 90 bytes at
        // position 60 skips 40 and adds 50.
        const std::uint64_t skip = collected - position;
        m_PendingDirectory->Write(collected, size - skip, static_cast<const std::uint8_t*>(bytes) + skip);
        void* contents = nullptr;
        if (!m_PendingDirectory->LockContents(contents))
            return;
        result = ParseSingleStreamDirectory(contents, m_PendingDirectory->GetSize(), streamSize, parsed, &error);
        m_PendingDirectory->UnlockContents(contents);
    }
    // The collected bytes stay in m_PendingDirectory, and the next read that joins on to them
    // tries again.
    if (result == kArchiveReadIncomplete)
        return;
    if (result == kArchiveReadSuccess)
        result = ValidateArchiveNodes(parsed, &error);
    if (m_PendingDirectory != nullptr)
    {
        m_PendingDirectory->Release();
        m_PendingDirectory = nullptr;
    }
    if (result != kArchiveReadSuccess)
    {
        // Stops further attempts, so a bad directory is reported once and not with every read.
        m_DirectoryFailed = true;
        ErrorStringFormat("Archive file '%s' has an unreadable node directory: %s", m_ArchiveEntry.GetPath(), error.c_str());
        return;
    }
    // The nodes are in place before the flag is stored with release, so a thread that sees the
    // flag set sees the full list.
    m_Nodes.swap(parsed);
    m_DirectoryComplete.store(true, std::memory_order_release);
}
