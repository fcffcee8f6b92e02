// The download road of a bundle: converting a 32 MiB LZMA-streamed archive into LZ4 blocks,
// set against Debian's LZMA decoder and the LZ4 compressor run directly over the same bytes (the
// ratio is the figure to watch); and opening a download cache of 1,000 bundle folders (index
// scan) against a bare directory walk of the same folders. Data is generated here.

#include "Runtime/AssetBundles/Cache.h"
#include "Benchmarks/AssetLikeData.h"
#include "Runtime/AssetBundles/CacheFolders.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageConverter.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageFormat.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lzma.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{
    // Measures two stages of getting a bundle onto disk, each beside a bare version of the same
    // work. GetFixture holds one generated block of data, its LZMA stream and a hand-built archive
    // around that stream; both conversion benchmarks draw on it, so they handle the same bytes.
    // CacheWith1000Entries plays the same part for the two cache benchmarks with a folder tree on
    // disk. These files land under TempFolder, which main deletes after the last run.
    const size_t kDataSize = 32u << 20;
    const std::uint32_t kBlockSize = 0x20000;

    // Makes the folder on the first call and hands out the same path afterwards. mkdtemp writes
    // the final name into pattern, which is why that is a local array and not a pointer to a
    // literal.
    std::string TempFolder()
    {
        static std::string folder;
        if (folder.empty())
        {
            char pattern[] = "/tmp/zolva-bundle-bench-XXXXXX";
            folder = mkdtemp(pattern);
        }
        return folder;
    }

    std::vector<std::uint8_t> MakeData() { return MakeAssetLikeData(kDataSize, 99); }

    // Properties and data of one LZMA stream (the 8-byte length liblzma writes is left out).
    std::vector<std::uint8_t> LzmaEncode(const std::vector<std::uint8_t>& data)
    {
        lzma_options_lzma options;
        lzma_lzma_preset(&options, 1);
        // Set after the preset, which fills in the options and would overwrite it.
        options.dict_size = 1u << 20;
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_alone_encoder(&stream, &options) != LZMA_OK)
            return {};
        // One lzma_code call has to take the whole input, as there is no loop to supply more room.
        // Half as much again plus 4096 bytes leaves space even for data that does not shrink.
        std::vector<std::uint8_t> out(data.size() + data.size() / 2 + 4096);
        stream.next_in = data.data();
        stream.avail_in = data.size();
        stream.next_out = out.data();
        stream.avail_out = out.size();
        const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
        const size_t size = out.size() - stream.avail_out;
        lzma_end(&stream);
        // A full output buffer would end with LZMA_OK instead, so a cut-off stream is returned as
        // empty and not as data.
        if (result != LZMA_STREAM_END)
            return {};
        out.resize(size);
        // The .lzma header is 13 bytes: one of properties, four of dictionary size, eight of
        // length. Dropping bytes 5 to 12 leaves the first five directly before the compressed
        // data.
        out.erase(out.begin() + 5, out.begin() + 13);
        return out;
    }

    // Members are initialised in declaration order, and LzmaEncode reads data, so data has to stay
    // declared before lzma.
    struct Fixture
    {
        std::vector<std::uint8_t> data;
        std::vector<std::uint8_t> lzma;     // the streamed block
        std::vector<std::uint8_t> archive;  // the whole stream

        Fixture() : data(MakeData()), lzma(LzmaEncode(data))
        {
            // Archive fields are big-endian: 0x20000 is written as 00 02 00 00. Strings end with a
            // zero byte.
            auto be32 = [](std::vector<std::uint8_t>& v, std::uint32_t x) { for (int i = 3; i >= 0; --i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i))); };
            auto be64 = [&](std::vector<std::uint8_t>& v, std::uint64_t x) { be32(v, static_cast<std::uint32_t>(x >> 32)); be32(v, static_cast<std::uint32_t>(x)); };
            auto str = [](std::vector<std::uint8_t>& v, const char* s) { while (*s) v.push_back(static_cast<std::uint8_t>(*s++)); v.push_back(0); };
            std::vector<std::uint8_t> table(16, 0);
            // One block follows (unpacked size, packed size, 16-bit flags), then one node (offset,
            // size, flags, name) that spans all the data.
            be32(table, 1);
            be32(table, static_cast<std::uint32_t>(data.size()));
            be32(table, static_cast<std::uint32_t>(lzma.size()));
            table.push_back(0);
            table.push_back(static_cast<std::uint8_t>(kCompressionLzma | kBlockStreamed));
            be32(table, 1);
            be64(table, 0);
            be64(table, data.size());
            be32(table, kNodeSerializedFile);
            str(table, "CAB-bench");
            std::vector<std::uint8_t> header;
            str(header, "ZolvaFS");
            be32(header, 6);
            str(header, "5.x.x");
            str(header, "2018.2.8f1");
            // The size covers the whole archive, itself included. The 20 bytes are the header
            // fields still to be written: 8 for this size and 4 each for two table sizes and the
            // flags.
            const std::uint64_t total = header.size() + 20 + table.size() + lzma.size();
            be64(header, total);
            // The table is stored uncompressed, so its packed and unpacked sizes are the same.
            be32(header, static_cast<std::uint32_t>(table.size()));
            be32(header, static_cast<std::uint32_t>(table.size()));
            be32(header, kArchiveDirectoryInTable);
            archive = header;
            archive.insert(archive.end(), table.begin(), table.end());
            archive.insert(archive.end(), lzma.begin(), lzma.end());
        }
    };

    Fixture& GetFixture()
    {
        static Fixture fixture;
        return fixture;
    }

    class OpenLz4Output : public IArchiveStorageConverterListener
    {
    public:
        std::string path;
        // Returns OpenOutput's result, so a failed open reaches the converter.
        bool OnArchiveHeaderReady(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
        {
            return converter.OpenOutput(core::string(path.c_str()), kCompressionLz4, kBlockSize);
        }
        bool OnArchiveDirectoryReady(ArchiveStorageConverter&, ArchiveStorageReader&) override { return true; }
    };

    void ConvertLzmaStreamToLz4(benchmark::State& state)
    {
        const Fixture& fixture = GetFixture();
        const bool worker = state.range(0) != 0;
        OpenLz4Output listener;
        listener.path = TempFolder() + "/converted";
        std::uint32_t peakBlocks = 0;
        for (auto _ : state)
        {
            // A new converter for each iteration: its construction and destruction are timed, and
            // it writes to the same path as the one before.
            ArchiveStorageConverter converter(&listener, worker);
            for (size_t at = 0; at < fixture.archive.size(); at += 65536)
            {
                const size_t size = std::min<size_t>(65536, fixture.archive.size() - at);
                if (converter.Feed(fixture.archive.data() + at, size) < 0)
                    state.SkipWithError("feed failed");
                peakBlocks = std::max(peakBlocks, converter.GetIncomingBlockCount());
            }
            if (!converter.Finish(nullptr))
                state.SkipWithError("finish failed");
        }
        state.SetBytesProcessed(state.iterations() * fixture.data.size());
        // Counts a block as 32 KiB, so a peak of 4 is shown as 128.
        state.counters["incoming_KiB"] = peakBlocks * 32.0;
        std::remove(listener.path.c_str());
    }
    // The argument turns the worker on or off. Wall time is used because the CPU time of the
    // benchmark thread would miss work done on another thread.
    BENCHMARK(ConvertLzmaStreamToLz4)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

    // The anchor: liblzma decodes the stream in 64 KiB pieces of output, LZ4 compresses every
    // 128 KiB; nothing touches the disk.
    void LzmaDecodeThenLz4Directly(benchmark::State& state)
    {
        const Fixture& fixture = GetFixture();
        // liblzma's decoder expects the full 13-byte header, so the length LzmaEncode removed is
        // put back, lowest byte first: 32 MiB becomes 00 00 00 02 00 00 00 00.
        std::vector<std::uint8_t> alone(fixture.lzma.begin(), fixture.lzma.begin() + 5);
        for (int i = 0; i < 8; ++i)
            alone.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(fixture.data.size()) >> (8 * i)));
        alone.insert(alone.end(), fixture.lzma.begin() + 5, fixture.lzma.end());
        std::vector<std::uint8_t> block(kBlockSize);
        std::vector<char> compressed(LZ4_compressBound(kBlockSize));
        for (auto _ : state)
        {
            lzma_stream stream = LZMA_STREAM_INIT;
            if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK)
            {
                state.SkipWithError("the decoder did not start");
                break;
            }
            stream.next_in = alone.data();
            stream.avail_in = alone.size();
            lzma_ret result = LZMA_OK;
            // Each pass offers an empty block of kBlockSize bytes, 128 KiB; LZMA_STREAM_END or an
            // error ends the loop. The last pass may yield nothing, hence the size test.
            while (result == LZMA_OK)
            {
                stream.next_out = block.data();
                stream.avail_out = block.size();
                result = lzma_code(&stream, LZMA_RUN);
                const int size = static_cast<int>(block.size() - stream.avail_out);
                if (size > 0)
                    benchmark::DoNotOptimize(LZ4_compress_default(reinterpret_cast<const char*>(block.data()), compressed.data(), size,
                        static_cast<int>(compressed.size())));
            }
            lzma_end(&stream);
        }
        // Unpacked bytes, as in ConvertLzmaStreamToLz4, so the two rates compare directly.
        state.SetBytesProcessed(state.iterations() * fixture.data.size());
    }
    BENCHMARK(LzmaDecodeThenLz4Directly)->Unit(benchmark::kMillisecond)->UseRealTime();

    // Builds the tree on the first call. Both cache benchmarks call it before their timed loop, so
    // the cost of building stays out of the figures.
    const std::string& CacheWith1000Entries()
    {
        static std::string path;
        if (path.empty())
        {
            path = TempFolder() + "/cache";
            dynamic_array<core::string> names;
            names.push_back("__data");
            for (int i = 0; i < 1000; ++i)
            {
                const std::string folder = path + "/bundle" + std::to_string(i) + "/0123456789abcdef0123456789abcdef";
                std::filesystem::create_directories(folder);
                FILE* file = std::fopen((folder + "/__data").c_str(), "wb");
                std::fwrite("data", 1, 4, file);
                std::fclose(file);
                WriteCachedBundleInfo(core::string(folder.c_str()), names, GetCacheTimeNow());
            }
        }
        return path;
    }

    void CacheIndexScan1000(benchmark::State& state)
    {
        const std::string& path = CacheWith1000Entries();
        for (auto _ : state)
        {
            // A fresh Cache object each time, so no iteration starts from entries that an earlier
            // object has read.
            Cache* cache = NewSharedObject<Cache>(kMemDefault);
            cache->SetPath(core::string(path.c_str()));
            // 1 TiB, far above what a thousand such small folders take, so the limit plays no
            // part.
            cache->SetMaximumBytes(1ll << 40);
            cache->ReadIndex(true);
            cache->WaitUntilReady(600);
            if (cache->GetEntries().size() != 1000)
                state.SkipWithError("wrong entry count");
            cache->Release();
        }
    }
    BENCHMARK(CacheIndexScan1000)->Unit(benchmark::kMillisecond)->UseRealTime();

    // The anchor: the same folders walked and their files sized and read, with nothing else.
    void DirectoryWalk1000(benchmark::State& state)
    {
        const std::string& path = CacheWith1000Entries();
        for (auto _ : state)
        {
            std::uintmax_t total = 0;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
            {
                if (entry.is_regular_file())
                {
                    total += entry.file_size();
                    if (entry.path().filename() == "__info")
                    {
                        // Reads at most the first 64 bytes of an info file; the __data files are
                        // sized but not opened.
                        char buffer[64];
                        FILE* file = std::fopen(entry.path().c_str(), "rb");
                        total += std::fread(buffer, 1, sizeof(buffer), file);
                        std::fclose(file);
                    }
                }
            }
            benchmark::DoNotOptimize(total);
        }
    }
    BENCHMARK(DirectoryWalk1000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Memory manager, static initialisation and the file system first.
int main(int argc, char** argv)
{
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    InitializeFileSystem();
    // The bundle-load benchmark reads objects.
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    ObjectLayerInitializeGraphics();
    InitPathNamePersistentManager();
    benchmark::Initialize(&argc, argv);
    // An unknown option ends the program here, before any benchmark has run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Comes after the last benchmark, since the cache tree and the converted file live there. If
    // no benchmark asked for the folder, this call creates it and removes it again.
    std::filesystem::remove_all(TempFolder());
    CleanupFileSystem();
    return 0;
}
