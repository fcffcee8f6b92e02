// Throughput of the file layer: the cross-handler streamed copy (one buffer of at most 64 KiB),
// memory file data growth (blocks never move), the memory handler's lookups, and background reads
// with files kept open between requests. Data is generated here, never read from the repository.

#include "Runtime/File/MemoryFileData.h"
#include "Runtime/FileSystem/AsyncReadManager.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/MemoryFileSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    std::string MakeScratchFolder()
    {
        char pattern[] = "/tmp/zolva-bench-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return made != nullptr ? std::string(made) : std::string("/tmp");
    }

    void RemoveScratchFolder(const std::string& folder)
    {
        FileEntryData entry(folder.c_str());
        entry.Delete(true);
    }

    bool WriteFile(const char* path, const std::vector<char>& bytes)
    {
        FileAccessor file;
        std::uint64_t written = 0;
        return file.Open(path, kFilePermissionWrite) && file.Write(bytes.size(), bytes.data(), &written) && written == bytes.size();
    }

    std::vector<char> Pattern(size_t size)
    {
        std::vector<char> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
        return bytes;
    }

    // A "mem:/" file copied to the device and back, through the streamed copy.
    void StreamedCopyMemoryToDevice(benchmark::State& state)
    {
        const size_t size = static_cast<size_t>(state.range(0));
        GetFileSystem().AcquireMemoryFileSystem();
        const std::string folder = MakeScratchFolder();
        const std::string local = folder + "/copy";
        if (!WriteFile("mem:/bench/source", Pattern(size)))
            state.SkipWithError("cannot write the source");
        for (auto _ : state)
        {
            FileEntryData from("mem:/bench/source");
            FileEntryData to(local.c_str());
            if (!FileEntryData::Copy(from, to, 0))
                state.SkipWithError("copy failed");
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
        FileEntryData source("mem:/bench");
        source.Delete(true);
        GetFileSystem().ReleaseMemoryFileSystem();
        RemoveScratchFolder(folder);
    }
    BENCHMARK(StreamedCopyMemoryToDevice)->Arg(64 << 10)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

    // Appending in 64 KiB pieces: multi-block data never moves what it holds; single-block data
    // grows its buffer by doubling.
    template<class Data>
    Data* MakeData();
    template<>
    MultiBlocksMemoryFileData* MakeData<MultiBlocksMemoryFileData>() { return NewSharedObject<MultiBlocksMemoryFileData>(kMemFile, static_cast<std::uint64_t>(8192)); }
    template<>
    SingleBlockMemoryFileData* MakeData<SingleBlockMemoryFileData>() { return NewSharedObject<SingleBlockMemoryFileData>(kMemFile, nullptr, static_cast<std::uint64_t>(0), false); }

    template<class Data>
    void AppendToMemoryFileData(benchmark::State& state)
    {
        const size_t total = static_cast<size_t>(state.range(0));
        const std::vector<char> piece = Pattern(64 << 10);
        for (auto _ : state)
        {
            Data* data = MakeData<Data>();
            for (size_t done = 0; done < total; done += piece.size())
                data->Write(done, piece.size(), piece.data());
            benchmark::DoNotOptimize(data->GetSize());
            data->Release();
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(total));
    }
    BENCHMARK_TEMPLATE(AppendToMemoryFileData, MultiBlocksMemoryFileData)->Arg(32 << 20)->Unit(benchmark::kMillisecond);
    BENCHMARK_TEMPLATE(AppendToMemoryFileData, SingleBlockMemoryFileData)->Arg(8 << 20)->Arg(32 << 20)->Arg(128 << 20)->Unit(benchmark::kMillisecond);

    // Existence queries against a memory handler holding many entries.
    void MemoryHandlerLookup(benchmark::State& state)
    {
        MemoryFileSystem memory("bench:/");
        GetFileSystem().Mount(&memory);
        const int count = static_cast<int>(state.range(0));
        for (int i = 0; i < count; ++i)
        {
            const std::string path = "bench:/Folder" + std::to_string(i % 50) + "/File" + std::to_string(i) + ".bin";
            FileEntryData entry(path.c_str());
            entry.CreateFile();
        }
        int i = 0;
        for (auto _ : state)
        {
            const std::string path = "bench:/folder" + std::to_string(i % 50) + "/FILE" + std::to_string(i % count) + ".BIN";
            FileEntryData entry(path.c_str());
            benchmark::DoNotOptimize(entry.Exists());
            ++i;
        }
        GetFileSystem().Unmount(&memory);
    }
    BENCHMARK(MemoryHandlerLookup)->Arg(10000);

    // 4 KiB background reads spread over a set of files: ten files stay open, twelve make every
    // read reopen one.
    void AsyncReadsOverFiles(benchmark::State& state)
    {
        const int files = static_cast<int>(state.range(0));
        const std::string folder = MakeScratchFolder();
        std::vector<core::string> paths;
        const std::vector<char> bytes = Pattern(1 << 20);
        for (int i = 0; i < files; ++i)
        {
            const std::string path = folder + "/file" + std::to_string(i);
            WriteFile(path.c_str(), bytes);
            paths.push_back(core::string(path.c_str()));
        }
        AsyncReadManager manager;
        manager.Start();
        std::vector<char> buffer(4096);
        AsyncReadCommand command;
        command.buffer = buffer.data();
        command.size = buffer.size();
        int i = 0;
        for (auto _ : state)
        {
            command.path = paths[i % files];
            command.offset = static_cast<std::uint64_t>((i * 40961) % (bytes.size() - buffer.size()));
            manager.Request(command);
            manager.WaitForCompletion(command);
            if (command.status.load() != kAsyncReadDone)
                state.SkipWithError("read failed");
            ++i;
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
        manager.Stop();
        RemoveScratchFolder(folder);
    }
    BENCHMARK(AsyncReadsOverFiles)->Arg(10)->Arg(12);
}

// The benchmark program's entry: memory manager, static initialisation and the file system first.
// Weak, like the other entries of this program; the linker keeps one.
__attribute__((weak)) int main(int argc, char** argv)
{
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    InitializeFileSystem();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CleanupFileSystem();
    return 0;
}
