// Loading a 32 MiB LZ4 asset bundle and every asset in it: stream the file in, mount it, open its
// serialized file and read and integrate its 512 objects, then unload. The anchor reads the same
// file with plain reads and decodes the same LZ4 blocks with liblz4 directly, in memory; the ratio
// of the two times is the figure. Peak memory is sampled from the memory manager during the load.

#include "Benchmarks/AssetLikeData.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Tools/ContentBuilder/AssetBundleWriter.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Times a complete load of one generated bundle and, beside it, a plain read and decode of the
    // same file. BundlePath writes the file on its first call and both benchmarks start from it,
    // so either can run alone. The load side counts the objects that came into memory and takes
    // its peak from a PeakSampler, whose thread runs beside the load. The other side uses the
    // engine's reader once, before timing, to learn the block layout.
    const int kAssetCount = 512;
    const size_t kAssetSize = 64 * 1024;

    // The bundle file, written once per run.
    const std::string& BundlePath()
    {
        static std::string path;
        if (!path.empty())
            return path;
        char pattern[] = "/tmp/zolva-bundle-load-XXXXXX";
        path = std::string(mkdtemp(pattern)) + "/large.bundle";
        const std::vector<std::uint8_t> data = MakeAssetLikeData(kAssetCount * kAssetSize, 7);
        ContentBuilder::AssetBundleContent content;
        content.assetBundleName = "bench/large";
        std::vector<Object*> made;
        for (int i = 0; i < kAssetCount; ++i)
        {
            // The payload is the object's name: printable, so that it survives as text.
            std::string name(kAssetSize, ' ');
            // Maps a byte to the range 32 to 126: 200 gives 200 % 95 = 10 and so 42. No zero can
            // appear, which would end the name early in c_str().
            for (size_t j = 0; j < kAssetSize; ++j)
                name[j] = (char)(32 + data[i * kAssetSize + j] % 95);
            Mesh* mesh = CreateObjectFromCode<Mesh>();
            mesh->SetName(name.c_str());
            made.push_back(mesh);
            content.objects.push_back(std::make_pair((Object*)mesh, (std::int64_t)(i + 2)));
            content.container.push_back(ContentBuilder::AssetBundleContent::Entry { "assets/mesh" + std::to_string(i), mesh, { mesh } });
        }
        std::vector<ContentBuilder::BundleNode> nodes;
        std::string error;
        if (!ContentBuilder::BuildAssetBundleNodes(content, nodes, &error) ||
            !ContentBuilder::WriteAssetBundleArchive(nodes, path, ContentBuilder::ArchiveOptions(), nullptr, &error))
            std::fprintf(stderr, "cannot build the bundle: %s\n", error.c_str());
        // The meshes must live until the archive is written. Destroying them here also keeps their
        // 32 MiB of names out of the memory figure the sampler starts from.
        for (Object* object : made)
            DestroySingleObject(object);
        return path;
    }

    // Samples the memory manager's allocated bytes while it lives.
    class PeakSampler
    {
    public:
        // The thread starts in the body, after the other members have been set, because it reads
        // m_Stop and m_Peak at once. The peak begins at the base and can only rise, so PeakMiB
        // cannot subtract below zero.
        PeakSampler() : m_Base(GetMemoryManager().GetTotalAllocatedMemory()), m_Peak(m_Base), m_Stop(false)
        {
            m_Thread = std::thread([this]() {
                while (!m_Stop.load())
                {
                    const size_t now = GetMemoryManager().GetTotalAllocatedMemory();
                    // Load and store are separate steps, which is enough because no other thread
                    // writes m_Peak after construction.
                    if (now > m_Peak.load())
                        m_Peak.store(now);
                    // A spike shorter than this pause can be missed, so the figure is a lower
                    // bound.
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
        }
        ~PeakSampler() { Stop(); }
        // After the join the thread is no longer joinable, so a second call, such as the
        // destructor's, does nothing. The destructor needs this call: destroying a joinable
        // std::thread ends the program, and the benchmark can return early with the sampler
        // running.
        void Stop()
        {
            if (m_Thread.joinable())
            {
                m_Stop.store(true);
                m_Thread.join();
            }
        }
        double PeakMiB() const { return (double)(m_Peak.load() - m_Base) / (1024.0 * 1024.0); }

    private:
        size_t m_Base;
        std::atomic<size_t> m_Peak;
        std::atomic<bool> m_Stop;
        std::thread m_Thread;
    };

    void LoadLz4BundleAndAllAssets(benchmark::State& state)
    {
        const std::string& path = BundlePath();
        double peak = 0;
        for (auto _ : state)
        {
            PeakSampler sampler;
            AssetBundle* bundle = LoadAssetBundleFromFile(path.c_str(), 0);
            if (bundle == nullptr)
            {
                state.SkipWithError("the bundle did not load");
                return;
            }
            AssetBundleLoadAssetOperation* request =
                ZOLVA_NEW(AssetBundleLoadAssetOperation, kMemFile)(kMemFile, bundle, core::string(), TypeOf<Mesh>(), true);
            // Called for its effect, as its result is unused; the candidate ids are read after it.
            request->GetAsset();
            size_t loaded = 0;
            for (InstanceID id : request->GetCandidateIDs())
                loaded += Object::IDToPointer(id) != nullptr ? 1 : 0;
            request->Release();
            // Stops before the unload, so the peak belongs to loading alone, and before PeakMiB,
            // so the value is final.
            sampler.Stop();
            peak = std::max(peak, sampler.PeakMiB());
            if (loaded != kAssetCount)
                state.SkipWithError("not every asset loaded");
            // Unloading is timed too, and lets the next iteration load the bundle from the start.
            UnloadAssetBundle(bundle, true);
        }
        state.counters["peak_MiB"] = peak;
        state.SetBytesProcessed((int64_t)state.iterations() * kAssetCount * kAssetSize);
    }
    BENCHMARK(LoadLz4BundleAndAllAssets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

    void ReadAndDecodeTheSameBlocksDirectly(benchmark::State& state)
    {
        const std::string& path = BundlePath();
        // Where the blocks lie (read once, outside the timing).
        std::vector<StorageBlock> blocks;
        std::uint64_t dataStart = 0;
        {
            ArchiveStorageReader* reader = NewSharedObject<ArchiveStorageReader>(kMemFile);
            FileEntryData entry(path.c_str());
            if (reader->Initialize(entry, 0, true) == 0)
            {
                // Copied, because the reader is released before the timed loop uses the list.
                blocks.assign(reader->GetBlocks().begin(), reader->GetBlocks().end());
                dataStart = reader->GetDataStart();
                reader->CloseFile();
            }
            reader->Release();
        }
        // Kept outside the loop, so after the first iteration the resizes reuse the same memory.
        std::vector<char> file;
        std::vector<char> out;
        for (auto _ : state)
        {
            // Opened at the end so that tellg gives the file size; seekg then goes back to the
            // start.
            std::ifstream input(path, std::ios::binary | std::ios::ate);
            file.resize((size_t)input.tellg());
            input.seekg(0);
            input.read(file.data(), (std::streamsize)file.size());
            std::uint64_t stored = dataStart;
            std::uint64_t total = 0;
            for (const StorageBlock& block : blocks)
                total += block.uncompressedSize;
            out.resize(total);
            std::uint64_t at = 0;
            // Blocks lie back to back in both buffers, with separate offsets: one of 131072 bytes
            // packed to 90000 moves stored by 90000 and at by 131072. Compression 0 means a raw
            // block, which is copied.
            for (const StorageBlock& block : blocks)
            {
                if (block.GetCompression() == 0)
                    std::memcpy(out.data() + at, file.data() + stored, block.uncompressedSize);
                else
                    LZ4_decompress_safe(file.data() + stored, out.data() + at, (int)block.compressedSize, (int)block.uncompressedSize);
                stored += block.compressedSize;
                at += block.uncompressedSize;
            }
            benchmark::DoNotOptimize(out.data());
        }
        state.SetBytesProcessed((int64_t)state.iterations() * kAssetCount * kAssetSize);
    }
    BENCHMARK(ReadAndDecodeTheSameBlocksDirectly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
}
