// A local fetch of a 16 MiB file through the web request.
//
// FetchFileIntoBuffer: a request on a "file://" URL with a buffer download handler, from Begin to
// done (the file transport on a background job, 32 KiB chunks, one reservation of the file size).
// Anchor, FreadWholeFile: the same file read with fread into a vector of its size, the least any
// reader does. The ratio of the two is the figure.

#include "Modules/ZolvaWebRequest/Public/DownloadHandler/DownloadHandlerBuffer.h"
#include "Modules/ZolvaWebRequest/Public/ZolvaWebRequest.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    const size_t kWebBenchFileSize = 16u << 20;

    const std::string& WebBenchFile()
    {
        static const std::string path = [] {
            char pattern[] = "/tmp/zolva-webbench-XXXXXX";
            const int fd = mkstemp(pattern);
            std::vector<char> bytes(kWebBenchFileSize);
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = char(i * 131 + (i >> 9));
            if (fd >= 0)
            {
                size_t at = 0;
                while (at < bytes.size())
                {
                    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
                    if (n <= 0)
                        break;
                    at += size_t(n);
                }
                close(fd);
            }
            return std::string(pattern);
        }();
        return path;
    }

    void FetchFileIntoBuffer(benchmark::State& state)
    {
        const std::string url = "file://" + WebBenchFile();
        for (auto _ : state)
        {
            ZolvaWebRequest* request = ZolvaWebRequest::Create();
            DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create(nullptr);
            request->SetUrl(url.c_str());
            request->SetDownloadHandler(buffer);
            request->Begin();
            while (!request->IsDone())
                std::this_thread::yield();
            if (buffer->GetDataSize() != kWebBenchFileSize)
                state.SkipWithError("short fetch");
            buffer->Release();
            // The chain drops its reference right after it marks the request done.
            while (request->GetRefCount() > 1)
                std::this_thread::yield();
            request->Release();
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kWebBenchFileSize));
    }
    BENCHMARK(FetchFileIntoBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

    void FreadWholeFile(benchmark::State& state)
    {
        const std::string& path = WebBenchFile();
        for (auto _ : state)
        {
            FILE* file = std::fopen(path.c_str(), "rb");
            std::vector<char> bytes(kWebBenchFileSize);
            const size_t n = file != nullptr ? std::fread(bytes.data(), 1, bytes.size(), file) : 0;
            if (file != nullptr)
                std::fclose(file);
            if (n != kWebBenchFileSize)
                state.SkipWithError("short read");
            benchmark::DoNotOptimize(bytes.data());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kWebBenchFileSize));
    }
    BENCHMARK(FreadWholeFile)->Unit(benchmark::kMillisecond)->UseRealTime();
}

int main(int argc, char** argv)
{
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    InitializeFileSystem();
    CreateJobSystem();
    ZolvaWebRequestManager::Get().Initialize();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(WebBenchFile().c_str());
    return 0;
}
