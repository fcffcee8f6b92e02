// Archive node reads against the bare work underneath them, in the same process:
//  - an LZ4 node read front to back in 64 KiB pieces, against LZ4_decompress_safe over the same
//    blocks already in memory;
//  - an uncompressed node read the same way, against pread of the same bytes;
//  - 8 threads each reading their own slice of one archive's node through their own open file,
//    against the same slices read per thread with pread (and, for LZ4, decoded block by block).
// The pread anchors read the archive files themselves (the stored blocks where the reader finds
// them), so that both sides read the same pages of the page cache.
// Times are nanoseconds per MiB of node data. Files are generated here, in a temporary folder.

#include "Benchmarks/HotPaths/HotPathRow.h"
#include "Benchmarks/AssetLikeData.h"
#include "Benchmarks/SingleNodeArchive.h"

#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageCreator.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"

#include <lz4.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    const std::uint64_t kNodeSize = 32ull << 20;
    const std::uint64_t kBlockSize = 128 * 1024;
    const std::uint64_t kReadSize = 64 * 1024;
    const int kThreads = 8;
    const char* const kPrefix = "/hotpath-archives";

    double Now()
    {
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    std::vector<std::uint8_t> MakeData() { return MakeAssetLikeData(kNodeSize, 1234); }

    bool WriteArchive(const std::string& path, const std::vector<std::uint8_t>& data, int compression)
    {
        return WriteSingleNodeArchive(path, data, compression, kBlockSize);
    }

    // Where an archive's stored blocks lie in its file.
    bool FindStoredBlocks(const std::string& path, std::vector<std::uint64_t>& offsets)
    {
        ArchiveStorageReader* reader = NewSharedObject<ArchiveStorageReader>(kMemFile);
        const bool ok = reader->Initialize(FileEntryData(path.c_str()), 0, true) == 0;
        if (ok)
        {
            for (size_t i = 0; i < reader->GetStoredStarts().size(); ++i)
                offsets.push_back(reader->GetDataStart() + reader->GetStoredStarts()[i]);
            reader->CloseFile();
        }
        reader->Release();
        return ok;
    }

    struct Fixture
    {
        std::string folder;
        std::vector<std::vector<char>> lz4Blocks;
        std::vector<std::uint64_t> lz4Offsets;   // of each stored block in the LZ4 archive, and its end
        std::vector<std::uint64_t> rawOffsets;
        int rawFd = -1;
        int lz4Fd = -1;
        bool ok = false;

        Fixture()
        {
            char pattern[] = "/tmp/zolva-hotpath-archive-XXXXXX";
            if (::mkdtemp(pattern) == nullptr)
                return;
            folder = pattern;
            const std::vector<std::uint8_t> data = MakeData();
            if (!WriteArchive(folder + "/lz4.zolva", data, 2) || !WriteArchive(folder + "/raw.zolva", data, 0)
                || !FindStoredBlocks(folder + "/lz4.zolva", lz4Offsets) || !FindStoredBlocks(folder + "/raw.zolva", rawOffsets))
                return;
            rawFd = ::open((folder + "/raw.zolva").c_str(), O_RDONLY);
            lz4Fd = ::open((folder + "/lz4.zolva").c_str(), O_RDONLY);
            if (rawFd < 0 || lz4Fd < 0 || lz4Offsets.size() != kNodeSize / kBlockSize + 1)
                return;
            for (size_t i = 0; i + 1 < lz4Offsets.size(); ++i)
            {
                std::vector<char> block(lz4Offsets[i + 1] - lz4Offsets[i]);
                if (::pread(lz4Fd, block.data(), block.size(), static_cast<off_t>(lz4Offsets[i])) != static_cast<ssize_t>(block.size()))
                    return;
                lz4Blocks.push_back(block);
            }
            ArchiveFileSystem* lz4Handler = new ArchiveFileSystem(kMemFile, (std::string(kPrefix) + "/lz4").c_str());
            ArchiveFileSystem* rawHandler = new ArchiveFileSystem(kMemFile, (std::string(kPrefix) + "/raw").c_str());
            ok = lz4Handler->MountArchive((folder + "/lz4.zolva").c_str(), nullptr)
                && rawHandler->MountArchive((folder + "/raw.zolva").c_str(), nullptr) && GetFileSystem().Mount(lz4Handler)
                && GetFileSystem().Mount(rawHandler);
            if (!ok)
                std::fprintf(stderr, "archive hot paths: fixture failed\n");
        }

        // The handlers stay mounted for the process; only the files go.
        ~Fixture()
        {
            for (const std::string& f : { folder + "/lz4.zolva", folder + "/raw.zolva" })
                std::remove(f.c_str());
            std::remove(folder.c_str());
        }
    };

    Fixture& GetFixture()
    {
        static Fixture fixture;
        return fixture;
    }

    const double kMiB = static_cast<double>(kNodeSize) / (1 << 20);

    // Reads [start, start + size) of a node through the file system, kReadSize at a time.
    bool ReadNodeSlice(const std::string& path, std::uint64_t start, std::uint64_t size, std::vector<std::uint8_t>& buffer)
    {
        FileAccessor file;
        if (!file.Open(path.c_str(), kFilePermissionRead))
            return false;
        std::uint64_t done = 0, got = 0;
        while (done < size && file.ReadAt(start + done, std::min<std::uint64_t>(kReadSize, size - done), buffer.data(), &got) && got != 0)
            done += got;
        return done == size;
    }

    bool PreadSlice(int fd, std::uint64_t start, std::uint64_t size, std::vector<std::uint8_t>& buffer)
    {
        std::uint64_t done = 0;
        while (done < size)
        {
            const ssize_t got = ::pread(fd, buffer.data(), std::min<std::uint64_t>(kReadSize, size - done), static_cast<off_t>(start + done));
            if (got <= 0)
                return false;
            done += static_cast<std::uint64_t>(got);
        }
        return true;
    }

    // The stored blocks of [start, start + size) read with pread and decoded, block by block.
    bool PreadDecodeSlice(int fd, std::uint64_t start, std::uint64_t size, std::vector<char>& stored, std::vector<char>& out)
    {
        const Fixture& fixture = GetFixture();
        for (std::uint64_t block = start / kBlockSize; block < (start + size) / kBlockSize; ++block)
        {
            const std::uint64_t length = fixture.lz4Offsets[block + 1] - fixture.lz4Offsets[block];
            if (::pread(fd, stored.data(), length, static_cast<off_t>(fixture.lz4Offsets[block])) != static_cast<ssize_t>(length))
                return false;
            if (LZ4_decompress_safe(stored.data(), out.data(), static_cast<int>(length), static_cast<int>(out.size())) != static_cast<int>(kBlockSize))
                return false;
        }
        return true;
    }

    void Fail(const char* what)
    {
        std::fprintf(stderr, "archive hot paths: %s failed\n", what);
        std::exit(1);
    }

    double Lz4InMemory()
    {
        Fixture& fixture = GetFixture();
        std::vector<char> out(kBlockSize);
        const double start = Now();
        std::uint64_t total = 0;
        for (const std::vector<char>& block : fixture.lz4Blocks)
            total += LZ4_decompress_safe(block.data(), out.data(), static_cast<int>(block.size()), static_cast<int>(out.size()));
        const double end = Now();
        if (total != kNodeSize)
            Fail("LZ4 decode");
        return (end - start) / kMiB;
    }

    // The same decode with the delivery a reader of 64 KiB pieces cannot skip: a block is twice a
    // read, so each block is decoded whole into a block buffer and handed out in two copies into
    // the read buffer (the decoder cannot start in the middle of a block).
    double Lz4InMemoryCopyOut()
    {
        Fixture& fixture = GetFixture();
        std::vector<char> out(kBlockSize);
        std::vector<char> read(kReadSize);
        const double start = Now();
        std::uint64_t total = 0;
        for (const std::vector<char>& block : fixture.lz4Blocks)
        {
            const int made = LZ4_decompress_safe(block.data(), out.data(), static_cast<int>(block.size()), static_cast<int>(out.size()));
            for (int at = 0; at < made; at += static_cast<int>(kReadSize))
            {
                const size_t count = std::min<size_t>(kReadSize, static_cast<size_t>(made - at));
                std::memcpy(read.data(), out.data() + at, count);
                // The copy is the caller's data: kept, as a read into a buffer the caller then uses.
                asm volatile("" : : "r"(read.data()) : "memory");
                total += count;
            }
        }
        const double end = Now();
        if (total != kNodeSize)
            Fail("LZ4 decode");
        return (end - start) / kMiB;
    }

    double NodeSequential(const char* kind)
    {
        if (!GetFixture().ok)
            Fail("fixture");
        std::vector<std::uint8_t> buffer(kReadSize);
        const std::string path = std::string(kPrefix) + "/" + kind + "/node";
        const double start = Now();
        const bool ok = ReadNodeSlice(path, 0, kNodeSize, buffer);
        const double end = Now();
        if (!ok)
            Fail("node read");
        return (end - start) / kMiB;
    }

    double Lz4NodeSequential() { return NodeSequential("lz4"); }
    double RawNodeSequential() { return NodeSequential("raw"); }

    double PlainPread()
    {
        Fixture& fixture = GetFixture();
        std::vector<std::uint8_t> buffer(kReadSize);
        const double start = Now();
        const bool ok = PreadSlice(fixture.rawFd, fixture.rawOffsets[0], kNodeSize, buffer);
        const double end = Now();
        if (!ok)
            Fail("pread");
        return (end - start) / kMiB;
    }

    // Runs work(thread, start, size) on kThreads threads over equal slices of the node.
    template <typename Work>
    double OnThreads(Work work)
    {
        if (!GetFixture().ok)
            Fail("fixture");
        const std::uint64_t slice = kNodeSize / kThreads;
        std::vector<std::thread> threads;
        std::vector<char> results(kThreads, 0);
        const double start = Now();
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] { results[i] = work(slice * i, slice) ? 1 : 0; });
        for (std::thread& t : threads)
            t.join();
        const double end = Now();
        for (char r : results)
            if (!r)
                Fail("threaded read");
        return (end - start) / kMiB;
    }

    double Lz4NodeThreads()
    {
        return OnThreads([](std::uint64_t start, std::uint64_t size) {
            std::vector<std::uint8_t> buffer(kReadSize);
            return ReadNodeSlice(std::string(kPrefix) + "/lz4/node", start, size, buffer);
        });
    }

    double Lz4PreadThreads()
    {
        return OnThreads([](std::uint64_t start, std::uint64_t size) {
            std::vector<char> stored(LZ4_compressBound(static_cast<int>(kBlockSize))), out(kBlockSize);
            return PreadDecodeSlice(GetFixture().lz4Fd, start, size, stored, out);
        });
    }

    double RawNodeThreads()
    {
        return OnThreads([](std::uint64_t start, std::uint64_t size) {
            std::vector<std::uint8_t> buffer(kReadSize);
            return ReadNodeSlice(std::string(kPrefix) + "/raw/node", start, size, buffer);
        });
    }

    double RawPreadThreads()
    {
        return OnThreads([](std::uint64_t start, std::uint64_t size) {
            std::vector<std::uint8_t> buffer(kReadSize);
            return PreadSlice(GetFixture().rawFd, GetFixture().rawOffsets[0] + start, size, buffer);
        });
    }
}

// Goals: at least 0.9x the anchor's speed single-threaded, at least 0.8x with 8 threads. The
// sequential LZ4 reads are held against the decode with its copies out; the bare decode, which
// never hands its bytes to a reader, is shown for information.
HOTPATH_ROW("archive LZ4 node, sequential 64 KiB reads", "LZ4_decompress_safe + copies", Lz4InMemoryCopyOut, Lz4NodeSequential, 1.0 / 0.9);
HOTPATH_ROW("archive LZ4 node, sequential 64 KiB reads (information)", "LZ4_decompress_safe", Lz4InMemory, Lz4NodeSequential, 0.0);
HOTPATH_ROW("archive raw node, sequential 64 KiB reads", "pread", PlainPread, RawNodeSequential, 1.0 / 0.9);
HOTPATH_ROW("archive LZ4 node, 8 threads", "pread + LZ4 per thread", Lz4PreadThreads, Lz4NodeThreads, 1.0 / 0.8);
HOTPATH_ROW("archive raw node, 8 threads", "pread per thread", RawPreadThreads, RawNodeThreads, 1.0 / 0.8);
