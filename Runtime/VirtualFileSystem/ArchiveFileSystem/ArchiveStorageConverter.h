#pragma once

// Turns an archive that arrives as a byte stream into a locally readable archive file. The bytes
// are fed piece by piece into a bounded ring buffer; once header and block table are in, the
// listener chooses the destination (OpenOutput) and the data follows: copied byte for byte when
// the blocks already have the wanted compression, otherwise decoded and written again by an
// ArchiveStorageCreator. The work runs on the feeding thread or on a worker thread of its own;
// with a worker the feeder waits whenever the worker falls too far behind.
//
//   ArchiveStorageConverter converter(&listener, false);
//   while (piece) converter.Feed(piece.data, piece.size);    // -1: failed
//   converter.Finish(&checksum);

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/Threading/Thread.h"

#include <atomic>
#include <cstdint>

class ArchiveStorageConverter;
class ArchiveStorageCreator;
class ArchiveStorageReader;
class FileAccessor;
class RingBufferMemoryFileData;
class ConverterSourceFile;
struct ArchiveNode;

class IArchiveStorageConverterListener
{
public:
    virtual ~IArchiveStorageConverterListener() {}
    // Header and block table are read: call OpenOutput from here. False stops the conversion.
    virtual bool OnArchiveHeaderReady(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;
    // The node directory of the source is known. False stops the conversion.
    virtual bool OnArchiveDirectoryReady(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;
};

class ArchiveStorageConverter
{
public:
    // Feed results.
    enum { kStepDone = 0, kStepNeedMoreData = 1, kStepFailed = -1 };
    // The transfer size of copy mode.
    static constexpr std::uint32_t kCopyChunkSize = 65536;

    ArchiveStorageConverter(IArchiveStorageConverterListener* listener, bool useWorkerThread);
    // Stops the worker, closes the outputs (an unfinished archive stays as written) and frees
    // the incoming data.
    ~ArchiveStorageConverter();
    ArchiveStorageConverter(const ArchiveStorageConverter&) = delete;
    ArchiveStorageConverter& operator=(const ArchiveStorageConverter&) = delete;

    // Appends a piece of the stream. Without a worker the result of converting what is there
    // (0 all converted, 1 more data needed, -1 failure); with a worker -1 once it has failed,
    // else 0.
    int Feed(const void* data, std::uint64_t size);
    // The destination: a copy when the source's blocks already match compression, else a new
    // archive with blocks of blockSize bytes (compression 0: one raw streamed block).
    bool OpenOutput(const core::string& path, int compression, std::uint32_t blockSize);
    // The stream is complete: converts the rest and closes the destination. outChecksum receives
    // the new archive's checksum (0 for a copy).
    bool Finish(std::uint32_t* outChecksum);

    float GetProgress() const;
    std::uint64_t GetSourceTotalSize() const;
    // What a recompressed archive would take on disk (0 before the header is in).
    std::uint64_t EstimateRecompressedSize() const;
    // The source's nodes once its directory is complete, else null.
    const dynamic_array<ArchiveNode>* GetSourceNodes() const;
    bool NeedsRecompression(int compression) const;
    void SetWorkerPriority(int priority);

    bool IsHeaderReady() const { return m_HeaderReady; }
    bool IsCopying() const { return m_CopyOutput != nullptr; }
    // Blocks the incoming data holds now (memory in use).
    std::uint32_t GetIncomingBlockCount() const;

private:
    int Step();
    int RecogniseHeader();
    int CopyStep();
    int RecompressStep();
    std::uint64_t ReadableLimit() const;
    FileEntryData MakeSourceEntry(bool trackReads);
    void StopWorker();
    static void* WorkerMain(void* self);

    IArchiveStorageConverterListener* m_Listener;
    RingBufferMemoryFileData* m_Incoming;
    std::atomic<std::uint64_t> m_Received;
    std::uint64_t m_Consumed;
    ArchiveStorageReader* m_Reader;
    ConverterSourceFile* m_ReaderFile;
    std::uint64_t m_HeaderAndTableBytes;
    std::uint64_t m_Processed;
    std::uint64_t m_Total;
    std::atomic<bool> m_HeaderReady;
    bool m_DirectoryAnnounced;
    FileAccessor* m_CopySource;
    FileAccessor* m_CopyOutput;
    ArchiveStorageCreator* m_Creator;
    dynamic_array<std::uint8_t> m_Transfer;
    std::uint32_t m_BlockSize;
    Thread m_Worker;
    bool m_UseWorkerThread;
    bool m_WorkerStarted;
    std::atomic<bool> m_WorkerFailed;
    std::atomic<std::uint64_t> m_ReaderReadEnd;
};
