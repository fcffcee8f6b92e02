// Reading archive nodes: a 64 MiB node read front to back through the file system's handler and
// the archive reader, set against the bare work underneath it (LZ4_decompress_safe over the same
// blocks in memory; for the raw node, read(2) of the same stored bytes of the archive file), each
// alternated with the node's reads in every iteration and medians compared, and several threads
// reading one archive at once. The ratio of each pair is the figure to watch. Data is generated
// here.
//
// The raw anchor reads the archive file itself, not a copy: a file written in pieces that do not
// start on page boundaries (the archive's header comes first) sits in the page cache in smaller
// folios than one written in one go, and reads back about 1.3 times slower for that alone.

#include "Runtime/FileSystem/FileAccessor.h"
#include "Benchmarks/AssetLikeData.h"
#include "Benchmarks/PairedSamples.h"
#include "Benchmarks/SingleNodeArchive.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageCreator.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    const std::uint64_t kNodeSize = 64ull << 20;
    const std::uint64_t kBlockSize = 128 * 1024;    // the block size bundles are recompressed to
    const char* const kPrefix = "/bench-archives";

    std::vector<std::uint8_t> MakeData() { return MakeAssetLikeData(kNodeSize, 1234); }

    bool WriteArchive(const std::string& path, const std::vector<std::uint8_t>& data, int compression)
    {
        return WriteSingleNodeArchive(path, data, compression, kBlockSize);
    }

    // Archives and files shared by every benchmark, made once.
    struct Fixture
    {
        std::string folder;
        std::string lz4Archive;
        std::string rawArchive;
        std::string plainFile;
        std::vector<std::vector<char>> lz4Blocks;   // the same LZ4 blocks, in memory
        ArchiveFileSystem* lz4Handler = nullptr;
        ArchiveFileSystem* rawHandler = nullptr;
        std::uint64_t rawDataStart = 0;     // where the raw archive's stored bytes begin in its file
        bool ok = false;

        Fixture()
        {
            char pattern[] = "/tmp/zolva-archive-bench-XXXXXX";
            const char* made = ::mkdtemp(pattern);
            if (made == nullptr)
                return;
            folder = made;
            lz4Archive = folder + "/lz4.zolva";
            rawArchive = folder + "/raw.zolva";
            // Outside the archives' folder, which their handlers claim once mounted.
            char plainPattern[] = "/tmp/zolva-plain-bench-XXXXXX";
            const char* plainFolder = ::mkdtemp(plainPattern);
            if (plainFolder == nullptr)
                return;
            plainFile = std::string(plainFolder) + "/plain.bin";
            const std::vector<std::uint8_t> data = MakeData();
            if (!WriteArchive(lz4Archive, data, 2) || !WriteArchive(rawArchive, data, 0))
                return;
            FILE* plain = std::fopen(plainFile.c_str(), "wb");
            if (plain == nullptr)
                return;
            std::fwrite(data.data(), 1, data.size(), plain);
            std::fclose(plain);
            for (std::uint64_t offset = 0; offset < data.size(); offset += kBlockSize)
            {
                std::vector<char> block(LZ4_compressBound(static_cast<int>(kBlockSize)));
                const int size = LZ4_compress_default(reinterpret_cast<const char*>(data.data() + offset), block.data(),
                    static_cast<int>(kBlockSize), static_cast<int>(block.size()));
                block.resize(size);
                lz4Blocks.push_back(block);
            }
            ArchiveStorageReader* probe = NewSharedObject<ArchiveStorageReader>(kMemFile);
            const bool probed = probe->Initialize(FileEntryData(rawArchive.c_str()), 0, true) == 0;
            if (probed)
            {
                rawDataStart = probe->GetDataStart();
                probe->CloseFile();
            }
            probe->Release();
            if (!probed)
                return;
            lz4Handler = new ArchiveFileSystem(kMemFile, (std::string(kPrefix) + "/lz4").c_str());
            rawHandler = new ArchiveFileSystem(kMemFile, (std::string(kPrefix) + "/raw").c_str());
            ok = lz4Handler->MountArchive(lz4Archive.c_str(), nullptr) && rawHandler->MountArchive(rawArchive.c_str(), nullptr)
                && GetFileSystem().Mount(lz4Handler) && GetFileSystem().Mount(rawHandler);
        }

        // The handlers stay: the file system is gone by now. Only the files are removed.
        ~Fixture()
        {
            if (folder.empty())
                return;
            std::remove(lz4Archive.c_str());
            std::remove(rawArchive.c_str());
            std::remove(plainFile.c_str());
            std::remove(plainFile.substr(0, plainFile.rfind('/')).c_str());
            std::remove(folder.c_str());
        }
    };

    Fixture& GetFixture()
    {
        static Fixture fixture;
        return fixture;
    }

    // Reads the whole file front to back, readSize at a time; false when it is not all there.
    bool ReadWholeFile(const std::string& path, std::uint64_t readSize, std::vector<std::uint8_t>& buffer)
    {
        FileAccessor file;
        if (!file.Open(path.c_str(), kFilePermissionRead))
            return false;
        std::uint64_t total = 0, got = 0;
        while (file.Read(readSize, buffer.data(), &got) && got != 0)
            total += got;
        benchmark::DoNotOptimize(buffer.data());
        return total == kNodeSize;
    }

    // read(2) of kNodeSize bytes from start in the file, readSize at a time.
    bool ReadWithSystemCall(const std::string& path, std::uint64_t start, std::uint64_t readSize, std::vector<std::uint8_t>& buffer)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        std::uint64_t total = 0;
        bool ok = ::lseek(fd, static_cast<off_t>(start), SEEK_SET) == static_cast<off_t>(start);
        while (ok && total < kNodeSize)
        {
            const ssize_t got = ::read(fd, buffer.data(), static_cast<size_t>(std::min(readSize, kNodeSize - total)));
            ok = got > 0;
            total += ok ? static_cast<std::uint64_t>(got) : 0;
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
        return ok;
    }

    // LZ4_decompress_safe over the same blocks, already in memory, into one block buffer.
    bool DecodeLz4BlocksInMemory(const Fixture& fixture, std::vector<char>& out)
    {
        std::uint64_t total = 0;
        for (const std::vector<char>& block : fixture.lz4Blocks)
            total += LZ4_decompress_safe(block.data(), out.data(), static_cast<int>(block.size()), static_cast<int>(out.size()));
        benchmark::DoNotOptimize(out.data());
        return total == kNodeSize;
    }

    // The LZ4 node against the decompression alone, alternated in every iteration; "ratio" is the
    // node's median time over the anchor's.
    void ArchiveNodeLz4VsDecompressSafe(benchmark::State& state)
    {
        Fixture& fixture = GetFixture();
        if (!fixture.ok)
        {
            state.SkipWithError("fixture failed");
            return;
        }
        const std::uint64_t readSize = static_cast<std::uint64_t>(state.range(0));
        std::vector<std::uint8_t> buffer(readSize);
        std::vector<char> out(kBlockSize);
        const std::string node = std::string(kPrefix) + "/lz4/node";
        PairedSamples samples;
        bool ok = true;
        for (auto _ : state)
            samples.Run([&] { return PairedSamples::Seconds([&] { ok = ReadWholeFile(node, readSize, buffer) && ok; }); },
                [&] { return PairedSamples::Seconds([&] { ok = DecodeLz4BlocksInMemory(fixture, out) && ok; }); });
        if (!ok)
            state.SkipWithError("short read or decode failure");
        samples.Report(state, "ratio");
    }
    BENCHMARK(ArchiveNodeLz4VsDecompressSafe)->Arg(16 * 1024)->Arg(64 * 1024)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

    // The raw node against read(2) of the same stored bytes, alternated in every iteration.
    // "ratio" is the node's median time over the anchor's (the goal: at most 1 / 0.9);
    // "plain_file_us" is the median of the same reads of a file written in one go, for scale.
    void ArchiveNodeRawVsReadOfTheSameBytes(benchmark::State& state)
    {
        Fixture& fixture = GetFixture();
        if (!fixture.ok)
        {
            state.SkipWithError("fixture failed");
            return;
        }
        const std::uint64_t readSize = static_cast<std::uint64_t>(state.range(0));
        std::vector<std::uint8_t> buffer(readSize);
        const std::string node = std::string(kPrefix) + "/raw/node";
        PairedSamples samples;
        std::vector<double> plainFile;
        bool ok = true;
        for (auto _ : state)
        {
            samples.Run([&] { return PairedSamples::Seconds([&] { ok = ReadWholeFile(node, readSize, buffer) && ok; }); },
                [&] { return PairedSamples::Seconds([&] { ok = ReadWithSystemCall(fixture.rawArchive, fixture.rawDataStart, readSize, buffer) && ok; }); });
            plainFile.push_back(PairedSamples::Seconds([&] { ok = ReadWithSystemCall(fixture.plainFile, 0, readSize, buffer) && ok; }));
        }
        if (!ok)
            state.SkipWithError("short read");
        samples.Report(state, "ratio");
        state.counters["plain_file_us"] = PairedSamples::Median(plainFile) * 1e6;
    }
    BENCHMARK(ArchiveNodeRawVsReadOfTheSameBytes)->Arg(16 * 1024)->Arg(64 * 1024)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

    // Each thread reads its own slice of the one LZ4 node, 64 KiB at a time, through its own open
    // file; all share the reader and its block cache.
    void ArchiveNodeLz4SeveralThreads(benchmark::State& state)
    {
        Fixture& fixture = GetFixture();
        if (!fixture.ok)
        {
            state.SkipWithError("fixture failed");
            return;
        }
        const std::uint64_t slice = kNodeSize / static_cast<std::uint64_t>(state.threads());
        const std::uint64_t start = slice * static_cast<std::uint64_t>(state.thread_index());
        std::vector<std::uint8_t> buffer(64 * 1024);
        const std::string path = std::string(kPrefix) + "/lz4/node";
        for (auto _ : state)
        {
            FileAccessor file;
            if (!file.Open(path.c_str(), kFilePermissionRead))
            {
                state.SkipWithError("open failed");
                return;
            }
            std::uint64_t done = 0, got = 0;
            while (done < slice && file.ReadAt(start + done, std::min<std::uint64_t>(buffer.size(), slice - done), buffer.data(), &got) && got != 0)
                done += got;
            if (done != slice)
                state.SkipWithError("short read");
            benchmark::DoNotOptimize(buffer.data());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(slice));
    }
    BENCHMARK(ArchiveNodeLz4SeveralThreads)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);

    // Several threads at random places of the node, small reads through the cache.
    void ArchiveNodeLz4RandomSeveralThreads(benchmark::State& state)
    {
        Fixture& fixture = GetFixture();
        if (!fixture.ok)
        {
            state.SkipWithError("fixture failed");
            return;
        }
        std::mt19937 random(static_cast<unsigned>(state.thread_index()) + 7);
        std::vector<std::uint8_t> buffer(4096);
        const std::string path = std::string(kPrefix) + "/lz4/node";
        FileAccessor file;
        if (!file.Open(path.c_str(), kFilePermissionRead))
        {
            state.SkipWithError("open failed");
            return;
        }
        for (auto _ : state)
        {
            std::uint64_t got = 0;
            const std::uint64_t offset = (static_cast<std::uint64_t>(random()) * 4096) % (kNodeSize - buffer.size());
            if (!file.ReadAt(offset, buffer.size(), buffer.data(), &got) || got != buffer.size())
                state.SkipWithError("read failed");
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(buffer.size()));
    }
    BENCHMARK(ArchiveNodeLz4RandomSeveralThreads)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
}
