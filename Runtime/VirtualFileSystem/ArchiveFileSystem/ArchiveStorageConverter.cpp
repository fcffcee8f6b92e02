/*
 * Converts an archive that arrives in pieces into an archive file, either byte for byte or by
 * recompressing its data. Feed appends to a ring buffer, and Step, run by Feed itself or by a
 * worker thread, recognises the header, informs the listener and then copies or recompresses what
 * is readable. The listener is expected to call OpenOutput from its callbacks, since a step that
 * finds no output fails. Consumed bytes are discarded from the buffer as the work advances. Finish
 * stops the worker, converts the rest on the calling thread and completes the output.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageConverter.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/File/MemoryFileData.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/MemoryFile.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageCreator.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"

#include <algorithm>
#include <cstring>
#include <thread>

// The reader's view of the incoming data. It remembers how far the reader has read: everything
// before that is consumed and can leave the ring buffer (the reader reads front to back).
class ConverterSourceFile : public MemoryFile
{
public:
    ConverterSourceFile(MemLabelId label, MemoryFileData* data) : MemoryFile(label, data, kFilePermissionRead), m_ReadEnd(nullptr) {}

    bool ReadAt(std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t* bytesRead) override
    {
        // Counted locally, since the caller may pass no counter while Note needs the number.
        std::uint64_t got = 0;
        const bool ok = MemoryFile::ReadAt(position, size, buffer, &got);
        Note(position + got);
        if (bytesRead != nullptr)
            *bytesRead = got;
        return ok;
    }
    bool Read(std::uint64_t size, void* buffer, std::uint64_t* bytesRead) override
    {
        std::uint64_t got = 0;
        const bool ok = MemoryFile::Read(size, buffer, &got);
        Note(GetPosition());
        if (bytesRead != nullptr)
            *bytesRead = got;
        return ok;
    }
    void SetReadEndTarget(std::atomic<std::uint64_t>* target) { m_ReadEnd = target; }

private:
    // The mark only rises: reads ending at 500 and then at 300 leave it at 500. Load and store are
    // separate steps, so this holds with one reading thread at a time.
    void Note(std::uint64_t end)
    {
        if (m_ReadEnd != nullptr && end > m_ReadEnd->load(std::memory_order_relaxed))
            m_ReadEnd->store(end, std::memory_order_relaxed);
    }
    // Null for files whose reads are not tracked, such as the header probe and the copy source.
    std::atomic<std::uint64_t>* m_ReadEnd;
};

namespace
{
    std::uint64_t SourceHeaderSize(const ArchiveStorageHeader& header)
    {
        // Asked on a copy, so the reader's const header stays untouched.
        ArchiveStorageHeader copy = header;
        return copy.GetHeaderSize();
    }
}

ArchiveStorageConverter::ArchiveStorageConverter(IArchiveStorageConverterListener* listener, bool useWorkerThread)
    : m_Listener(listener), m_Incoming(nullptr), m_Received(0), m_Consumed(0), m_Reader(nullptr), m_ReaderFile(nullptr),
    m_HeaderAndTableBytes(0), m_Processed(0), m_Total(0), m_HeaderReady(false), m_DirectoryAnnounced(false),
    m_CopySource(nullptr), m_CopyOutput(nullptr), m_Creator(nullptr), m_Transfer(kMemFile), m_BlockSize(0),
    m_UseWorkerThread(useWorkerThread), m_WorkerStarted(false), m_WorkerFailed(false), m_ReaderReadEnd(0)
{
    m_Incoming = NewSharedObject<RingBufferMemoryFileData>(kMemFile);
    // Nothing is discarded until an output is open, so the buffer must be free to grow until then;
    // OpenOutput sets the limit for a worker.
    m_Incoming->SetGrowPastMaximum(true);
    // Blocking needs a second thread to end the wait. Without a worker, Feed and Step share one
    // thread and would wait for themselves.
    m_Incoming->SetBlocking(useWorkerThread);
    m_Worker.SetName("ArchiveStorageConverter");
}

ArchiveStorageConverter::~ArchiveStorageConverter()
{
    // Comes before StopWorker: a worker waiting for bytes would not get back to its quit check,
    // and the join would hang.
    m_Incoming->SetBlocking(false);
    StopWorker();
    if (m_CopyOutput != nullptr)
    {
        m_CopyOutput->Close();
        ZOLVA_DELETE(m_CopyOutput, kMemFile);
    }
    if (m_CopySource != nullptr)
    {
        m_CopySource->Close();
        ZOLVA_DELETE(m_CopySource, kMemFile);
    }
    if (m_Creator != nullptr)
        ZOLVA_DELETE(m_Creator, kMemFile);
    if (m_Reader != nullptr)
    {
        m_Reader->CloseFile();
        m_Reader->Release();
    }
    // Released last, because the copy source and the reader above read from this buffer.
    m_Incoming->Release();
}

void ArchiveStorageConverter::StopWorker()
{
    if (m_WorkerStarted)
    {
        // WorkerMain leaves its loop on the quit signal. Clearing the flag afterwards makes a
        // repeated call do nothing.
        m_Worker.WaitForExit(true);
        m_WorkerStarted = false;
    }
}

FileEntryData ArchiveStorageConverter::MakeSourceEntry(bool trackReads)
{
    ConverterSourceFile* file = ZOLVA_NEW(ConverterSourceFile, kMemFile)(kMemFile, m_Incoming);
    if (trackReads)
    {
        // Only the reader's file is tracked. CopyStep advances m_Consumed by itself, and the
        // probe's reads must not count as consumed.
        m_ReaderFile = file;
        file->SetReadEndTarget(&m_ReaderReadEnd);
    }
    return CreateFileEntryForFile(kMemFile, file, true);
}

int ArchiveStorageConverter::Feed(const void* data, std::uint64_t size)
{
    if (m_UseWorkerThread && m_WorkerFailed.load(std::memory_order_acquire))
        return kStepFailed;
    const std::uint64_t written = m_Incoming->Write(m_Received.load(), size, data);
    // Counts what was really stored, so the next piece continues right behind it even after a
    // short write.
    m_Received.fetch_add(written);
    if (written < size)
        return kStepFailed;
    // Without a worker the conversion happens inside this call, and kStepNeedMoreData is the
    // normal answer between pieces. With one, kStepDone means only that the bytes were accepted.
    if (!m_UseWorkerThread)
        return Step();
    // Checked again, because the write may have waited for room and been released by a worker that
    // failed meanwhile.
    if (m_WorkerFailed.load(std::memory_order_acquire))
        return kStepFailed;
    if (!m_WorkerStarted)
    {
        if (!m_Worker.Run(&ArchiveStorageConverter::WorkerMain, this))
            return kStepFailed;
        m_WorkerStarted = true;
    }
    return kStepDone;
}

void* ArchiveStorageConverter::WorkerMain(void* self)
{
    ArchiveStorageConverter& converter = *static_cast<ArchiveStorageConverter*>(self);
    while (!converter.m_Worker.IsQuitSignaled())
    {
        // Both kStepDone and kStepNeedMoreData keep the loop polling, as more data may come until
        // quit is signalled.
        if (converter.Step() == kStepFailed)
        {
            // Set before the discard, so a feeder released by it finds the failure. The release
            // order pairs with the acquire loads in Feed and Finish.
            converter.m_WorkerFailed.store(true, std::memory_order_release);
            // A feeder waiting for room must not wait for a worker that is gone.
            converter.m_Incoming->DiscardBefore(converter.m_Incoming->GetSize());
            break;
        }
        std::this_thread::yield();
    }
    return nullptr;
}

int ArchiveStorageConverter::RecogniseHeader()
{
    // The size of header and table is kept once known, so later calls skip the probe and just wait
    // for that many bytes.
    if (m_HeaderAndTableBytes == 0)
    {
        // The signature compared below takes 13 bytes, so 12 or fewer cannot decide the kind.
        if (m_Received <= 12)
            return kStepNeedMoreData;
        FileAccessor probe;
        // Each attempt opens a fresh entry and reads from the start; nothing has been discarded
        // yet.
        if (!probe.Open(MakeSourceEntry(false), kFilePermissionRead))
            return kStepFailed;
        // An indexed archive needs its index at the end of the file: it can never be streamed.
        char signature[13] = {};
        std::uint64_t got = 0;
        probe.ReadAt(0, sizeof(signature), signature, &got);
        if (got == sizeof(signature) && std::memcmp(signature, kArchiveSignatureIndexed, sizeof(signature)) == 0)
        {
            probe.Close();
            ErrorString("The archive stream cannot be read: archives of kind \"ZolvaArchive\" cannot be streamed");
            return kStepFailed;
        }
        ArchiveStorageLayout layout;
        core::string error;
        const int result = ReadArchiveStorageHeader(probe, 0, layout, &error);
        probe.Close();
        if (result == kArchiveReadIncomplete)
            return kStepNeedMoreData;
        if (result != kArchiveReadSuccess)
        {
            ErrorStringFormat("The archive stream cannot be read: %s", error.c_str());
            return kStepFailed;
        }
        if (layout.kind == kArchiveKindIndexed)
            return kStepFailed;
        m_HeaderAndTableBytes = layout.headerAndTableEnd;
        if (m_HeaderAndTableBytes == 0)
            return kStepNeedMoreData;
    }
    // Readable bytes, not fed ones: the ring buffer shows its last block only when it is full.
    if (m_Incoming->GetSize() < m_HeaderAndTableBytes)
        return kStepNeedMoreData;

    ArchiveStorageReader* reader = NewSharedObject<ArchiveStorageReader>(kMemFile);
    // The reader's file stays open for the converter's life: its entry can be opened only once.
    const int result = reader->Initialize(MakeSourceEntry(true), 0, false);
    if (result != kArchiveReadSuccess)
    {
        // The failed reader's file is not kept, so the pointer to it must not stay behind.
        m_ReaderFile = nullptr;
        reader->Release();
        return result;
    }
    m_Reader = reader;
    m_Consumed = m_Reader->GetDataStart();
    m_Processed = 0;
    // Counted in uncompressed bytes, which suits recompression. OpenOutput replaces it with the
    // stored size when it chooses a plain copy.
    m_Total = m_Reader->GetTotalUncompressedSize();
    m_HeaderReady = true;
    return kStepDone;
}

int ArchiveStorageConverter::Step()
{
    if (!m_HeaderReady)
    {
        const int result = RecogniseHeader();
        if (result != kStepDone)
            return result;
        // The header counts as ready before the callback runs, so the listener can call OpenOutput
        // from it.
        if (m_Listener != nullptr && !m_Listener->OnArchiveHeaderReady(*this, *m_Reader))
            return kStepFailed;
    }
    // Not tied to the header, because the directory may become complete only in a later step. The
    // flag is set first, so the callback comes at most once.
    if (!m_DirectoryAnnounced && m_Reader->IsDirectoryComplete())
    {
        m_DirectoryAnnounced = true;
        if (m_Listener != nullptr && !m_Listener->OnArchiveDirectoryReady(*this, *m_Reader))
            return kStepFailed;
    }
    if (m_CopyOutput != nullptr)
        return CopyStep();
    if (m_Creator != nullptr)
        return RecompressStep();
    return kStepFailed;
}

int ArchiveStorageConverter::CopyStep()
{
    m_Transfer.resize_uninitialized(kCopyChunkSize);
    while (m_Processed < m_Total)
    {
        // In a copy, m_Processed is a position in the source file, starting at 0 so that header
        // and table are copied too.
        const std::uint64_t want = std::min<std::uint64_t>(m_Total - m_Processed, kCopyChunkSize);
        std::uint64_t got = 0;
        // A read that fails but delivers some bytes is still used; only one with nothing is
        // examined further.
        if (!m_CopySource->ReadAt(m_Processed, want, m_Transfer.data(), &got) && got == 0)
        {
            // Past the readable end the memory file answers false with nothing read: not yet fed.
            if (m_Processed < m_Incoming->GetSize())
                return kStepFailed;
            return kStepNeedMoreData;
        }
        if (got == 0)
            return kStepNeedMoreData;
        std::uint64_t written = 0;
        if (!m_CopyOutput->Write(got, m_Transfer.data(), &written) || written != got)
        {
            ErrorStringFormat("Unable to write the converted archive: %llu of %llu bytes written", (unsigned long long)written, (unsigned long long)got);
            return kStepFailed;
        }
        m_Processed += got;
        // Copied bytes are not needed again, so their room goes back to the feeder at once.
        m_Consumed = m_Processed;
        m_Incoming->DiscardBefore(m_Consumed);
    }
    return kStepDone;
}

// Without a worker the ring buffer never blocks, so the reader is given only whole blocks whose
// stored bytes have all arrived: a half-arrived block would read as damaged.
std::uint64_t ArchiveStorageConverter::ReadableLimit() const
{
    // With a worker, a read waits in the blocking buffer for missing bytes, so no limit is needed.
    if (m_UseWorkerThread)
        return m_Total;
    const std::uint64_t readable = m_Incoming->GetSize();
    const dynamic_array<std::uint64_t>& stored = m_Reader->GetStoredStarts();
    const dynamic_array<std::uint64_t>& starts = m_Reader->GetUncompressedStarts();
    const std::uint64_t dataStart = m_Reader->GetDataStart();
    std::uint64_t limit = 0;
    for (size_t block = 0; block + 1 < stored.size(); ++block)
    {
        // With data start 100, stored starts 0, 40, 90, uncompressed starts 0, 64, 128 and 150
        // readable bytes, the first block ends at 140 and counts, the second at 190 does not: the
        // limit is 64.
        if (dataStart + stored[block + 1] > readable)
            break;
        limit = starts[block + 1];
    }
    return limit;
}

int ArchiveStorageConverter::RecompressStep()
{
    m_Transfer.resize_uninitialized(m_BlockSize);
    while (m_Processed < m_Total)
    {
        const std::uint64_t limit = ReadableLimit();
        if (limit <= m_Processed)
            return kStepNeedMoreData;
        // Takes the smallest of what is left, what is readable and one block. With 64 readable, 50
        // processed and a block size of 32, it asks for 14.
        const std::uint64_t want = std::min<std::uint64_t>(std::min<std::uint64_t>(m_Total, limit) - m_Processed, m_BlockSize);
        std::uint64_t got = 0;
        if (!m_Reader->Read(m_Processed, want, m_Transfer.data(), &got))
            return kStepFailed;
        if (got == 0)
            return kStepNeedMoreData;
        if (!m_Creator->AddData(m_Transfer.data(), got))
            return kStepFailed;
        m_Processed += got;
        // m_Processed counts uncompressed bytes and cannot serve as a source position, so the
        // reader's own read mark decides what may be discarded.
        m_Consumed = std::max(m_Consumed, m_ReaderReadEnd.load(std::memory_order_relaxed));
        m_Incoming->DiscardBefore(m_Consumed);
    }
    return kStepDone;
}

bool ArchiveStorageConverter::NeedsRecompression(int compression) const
{
    if (m_Reader == nullptr)
        return false;
    const dynamic_array<StorageBlock>& blocks = m_Reader->GetBlocks();
    // One unsuitable block is enough to recompress the whole archive. An archive without blocks is
    // simply copied.
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const int code = blocks[i].GetCompression();
        // A streamed block that is compressed is redone even when its compression is the wanted
        // one.
        if (blocks[i].IsStreamed() && code != kCompressionNone)
            return true;
        // Data stored as LZ4HC is accepted for an LZ4 target, but a target of LZ4HC does not
        // accept plain LZ4.
        const bool matches = compression == kCompressionLz4 ? (code == kCompressionLz4 || code == kCompressionLz4HC) : code == compression;
        if (!matches)
            return true;
    }
    return false;
}

bool ArchiveStorageConverter::OpenOutput(const core::string& path, int compression, std::uint32_t blockSize)
{
    // One output per converter, and not before the header is known, as the choice below depends on
    // the block list.
    if (m_CopyOutput != nullptr || m_Creator != nullptr || !m_HeaderReady)
        return false;
    if (NeedsRecompression(compression))
    {
        if (compression != kCompressionNone && blockSize == 0)
            return false;
        // For uncompressed output this only sets how much is moved at a time, so a small or zero
        // block size is raised to the copy chunk.
        m_BlockSize = compression == kCompressionNone ? std::max<std::uint32_t>(blockSize, kCopyChunkSize) : blockSize;
        ArchiveStorageCreator* creator = ZOLVA_NEW(ArchiveStorageCreator, kMemFile)();
        const bool ok = creator->Create(path, false) &&
            (compression == kCompressionNone ? creator->BeginBlock(true, kCompressionNone, 1, 0xFFFFFFFFu)
                                              : creator->BeginBlock(false, compression, 1, blockSize));
        if (!ok)
        {
            // m_Creator is still null here, so OpenOutput may be tried again.
            ZOLVA_DELETE(creator, kMemFile);
            return false;
        }
        m_Creator = creator;
        if (m_UseWorkerThread)
        {
            // The feeder waits once the worker is this far behind. Computed wide: a huge estimate
            // from a hostile table must not wrap to a tiny limit.
            const std::uint64_t window = std::max<std::uint64_t>(3ull * m_Reader->GetBufferEstimate(), blockSize);
            // Twice the window in ring blocks, plus two: a window of 10 ring blocks gives 22. The
            // upper bound keeps the cast to 32 bits from cutting the number.
            const std::uint64_t blocks = std::min<std::uint64_t>(window * 2 / RingBufferMemoryFileData::kBlockSize + 2, 0xFFFFFFFFull);
            m_Incoming->SetGrowPastMaximum(false);
            m_Incoming->SetMaximumBlocks(static_cast<std::uint32_t>(blocks));
        }
        return true;
    }

    FileAccessor* output = ZOLVA_NEW(FileAccessor, kMemFile)();
    if (!output->Open(path.c_str(), kFilePermissionWrite))
    {
        ErrorStringFormat("Unable to open archive file for writing: '%s'", path.c_str());
        ZOLVA_DELETE(output, kMemFile);
        return false;
    }
    FileAccessor* source = ZOLVA_NEW(FileAccessor, kMemFile)();
    if (!source->Open(MakeSourceEntry(false), kFilePermissionRead))
    {
        ZOLVA_DELETE(source, kMemFile);
        output->Close();
        ZOLVA_DELETE(output, kMemFile);
        return false;
    }
    m_CopySource = source;
    m_CopyOutput = output;
    // A copy is measured in stored bytes, header and table included, not in the uncompressed size
    // set earlier.
    m_Total = m_Reader->GetHeader().totalSize;
    if (m_UseWorkerThread)
    {
        m_Incoming->SetGrowPastMaximum(false);
        // Room for two copy chunks plus two blocks; beyond that the feeder waits for the worker.
        m_Incoming->SetMaximumBlocks(kCopyChunkSize * 2 / RingBufferMemoryFileData::kBlockSize + 2);
    }
    return true;
}

bool ArchiveStorageConverter::Finish(std::uint32_t* outChecksum)
{
    if (outChecksum != nullptr)
        *outChecksum = 0;
    // The order matters: the end of the data is marked first, then waits are switched off so the
    // worker can reach its quit check, and only then is it joined. The failure flag is final after
    // that.
    m_Incoming->FinishWriting();
    m_Incoming->SetBlocking(false);
    StopWorker();
    if (m_WorkerFailed.load(std::memory_order_acquire))
        return false;
    // The worker is gone: what is left converts here, with every byte readable.
    m_UseWorkerThread = false;
    // No more data can come, so kStepNeedMoreData now means the stream ended early and counts as
    // failure.
    if (Step() != kStepDone)
        return false;

    if (m_CopyOutput != nullptr)
    {
        const bool closed = m_CopyOutput->Close();
        ZOLVA_DELETE(m_CopyOutput, kMemFile);
        // Cleared so the destructor does not close and delete it again. A copy leaves the checksum
        // at 0.
        m_CopyOutput = nullptr;
        if (!closed)
        {
            ErrorString("Failed to close archive file after conversion");
            return false;
        }
        return true;
    }
    // The nodes are written from the source's directory, so it must have arrived in full.
    if (m_Creator == nullptr || !m_Reader->IsDirectoryComplete())
        return false;
    const dynamic_array<ArchiveNode>& nodes = m_Reader->GetNodes();
    // Offsets carry over unchanged, because the creator received the same uncompressed bytes in
    // the same order from 0.
    for (size_t i = 0; i < nodes.size(); ++i)
        m_Creator->AddNode(nodes[i].path, nodes[i].flags, nodes[i].offset, nodes[i].size);
    return m_Creator->Finish(outChecksum);
}

float ArchiveStorageConverter::GetProgress() const
{
    // Also avoids dividing by zero for an archive without data, which reports 0 throughout.
    if (!m_HeaderReady || m_Total == 0)
        return 0.0f;
    return static_cast<float>(static_cast<double>(m_Processed) / static_cast<double>(m_Total));
}

std::uint64_t ArchiveStorageConverter::GetSourceTotalSize() const
{
    return m_HeaderReady ? m_Reader->GetHeader().totalSize : 0;
}

std::uint64_t ArchiveStorageConverter::EstimateRecompressedSize() const
{
    if (!m_HeaderReady)
        return 0;
    // Counts the data as if stored uncompressed. For 1000 bytes in 2 blocks with one node path of
    // 5 characters: 1000, the header, the fixed table part, 2 block entries, 5 and one fixed node
    // entry.
    std::uint64_t size = m_Reader->GetTotalUncompressedSize() + SourceHeaderSize(m_Reader->GetHeader()) + kArchiveTableFixedSize +
        static_cast<std::uint64_t>(kArchiveBlockEntrySize) * m_Reader->GetBlocks().size();
    const dynamic_array<ArchiveNode>& nodes = m_Reader->GetNodes();
    for (size_t i = 0; i < nodes.size(); ++i)
        size += nodes[i].path.size() + kArchiveNodeEntryFixedSize;
    return size;
}

const dynamic_array<ArchiveNode>* ArchiveStorageConverter::GetSourceNodes() const
{
    // The pointer leads into the reader's own array, so it is good only while this converter
    // lives.
    return m_Reader != nullptr && m_Reader->IsDirectoryComplete() ? &m_Reader->GetNodes() : nullptr;
}

void ArchiveStorageConverter::SetWorkerPriority(int priority)
{
    m_Worker.SetPriority(priority);
}

std::uint32_t ArchiveStorageConverter::GetIncomingBlockCount() const
{
    return m_Incoming->GetAllocatedBlockCount();
}
