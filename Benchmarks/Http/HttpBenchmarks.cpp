// HTTP throughput over loopback: a 64 MiB body served by a loopback server in this process.
//
// HttpClientFetch64MiB: our HTTP client fetches the body (callbacks count the bytes).
// Anchor, CurlFetch64MiB: the curl program (Debian's) fetches the same body from the same
// server to /dev/null, started with posix_spawn; its start-up is part of the figure, so the
// anchor is slightly pessimistic for curl. The ratio of the two is the figure.

#include "Platform/HTTP/HttpClient.h"
#include "Platform/HTTP/Tests/LoopbackServer.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
    const size_t kBodyBytes = 64u << 20;

    loopback::Server& BodyServer()
    {
        static const std::string response = [] {
            std::string r = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBodyBytes) + "\r\nContent-Type: application/octet-stream\r\n\r\n";
            r.resize(r.size() + kBodyBytes, 'z');
            return r;
        }();
        static loopback::Server server([](loopback::ServerConnection& c) {
            c.ReadHead();
            c.Write(response);
        });
        return server;
    }

    std::string BodyUrl() { return "http://127.0.0.1:" + std::to_string(BodyServer().Port()) + "/body"; }

    void HttpClientFetch64MiB(benchmark::State& state)
    {
        const std::string url = BodyUrl();
        for (auto _ : state)
        {
            std::atomic<uint64_t> received{0};
            std::atomic<bool> failed{false};
            http::Callbacks callbacks;
            callbacks.data = [&](const uint8_t*, size_t n, uint64_t) { received += n; };
            callbacks.error = [&](int, const std::string&) { failed = true; };
            http::Request request;
            request.url = url;
            request.timeoutSeconds = 60;
            http::Connection connection(request, callbacks);
            connection.Start();
            if (!connection.WaitUntilDone(120) || failed || received != kBodyBytes)
                state.SkipWithError("the fetch failed");
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodyBytes));
    }

    void CurlFetch64MiB(benchmark::State& state)
    {
        const std::string url = BodyUrl();
        for (auto _ : state)
        {
            const char* argv[] = {"curl", "-s", "-f", "-o", "/dev/null", url.c_str(), nullptr};
            pid_t pid = 0;
            if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
            {
                state.SkipWithError("curl cannot be started");
                break;
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                state.SkipWithError("curl failed");
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodyBytes));
    }
}

BENCHMARK(HttpClientFetch64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CurlFetch64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
