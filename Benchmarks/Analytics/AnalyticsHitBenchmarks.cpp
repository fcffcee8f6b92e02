// Building and storing 10,000 event hits against their outside anchor, in one run:
//   StoreEventHits: the tracker offline with its cache: each AnalyticsTracker.SendEventHit builds
//     the hit text (base parameters, category, action, label, value, common values), escapes it
//     and appends its line to the cache file (which keeps itself within its bounds: the oldest
//     lines are cut away whenever it is full).
//   The anchor: the same fields percent-encoded into a std::string and written with fwrite, one
//     line per hit, into a file of its own held to the same bounds: when it holds the cache's
//     largest line count, the whole file is read back and rewritten with its newest lines up to
//     the count a full cache keeps (the new line included), as the tracker does about 90 times
//     over 10,000 hits. Without that the anchor only appends and the ratio measured the cuts.
// Reported: the medians of both and their ratio (engine over anchor); nothing is asserted.

#include "Benchmarks/PairedSamples.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Scripts/App/Services/AnalyticsTracker.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace
{
constexpr int kHits = 10000;

std::map<std::string, int32_t> g_Ints;

std::string BenchUtf8(kavrin::String* s)
{
    size_t length = 0;
    char* text = kavrin_string_to_utf8(s, &length);
    std::string result(text, length);
    kavrin_free(text);
    return result;
}

// The preferences and the log as natives the tracker reaches.
int32_t BenchGetInt(kavrin::String* key, int32_t fallback)
{
    auto found = g_Ints.find(BenchUtf8(key));
    return found == g_Ints.end() ? fallback : found->second;
}
bool BenchSetInt(kavrin::String* key, int32_t value)
{
    g_Ints[BenchUtf8(key)] = value;
    return true;
}
bool BenchHasKey(kavrin::String* key) { return g_Ints.count(BenchUtf8(key)) != 0; }
void BenchDeleteKey(kavrin::String* key) { g_Ints.erase(BenchUtf8(key)); }
void BenchSave() {}
void BenchLog(int32_t, kavrin::String*, kavrin::Object*) {}

std::string g_Folder;

void EnsureStarted()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartBareRuntimeForBenchmarks(
        []
        {
            kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::GetInt", &BenchGetInt);
            kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::TrySetInt", &BenchSetInt);
            kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::HasKey", &BenchHasKey);
            kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::DeleteKey", &BenchDeleteKey);
            kavrin::AddInternalCall("ZolvaEngine.PlayerPrefs::Save", &BenchSave);
            kavrin::AddInternalCall("ZolvaEngine.DebugLogHandler::Internal_Log", &BenchLog);
        });
    g_Folder = (std::filesystem::temp_directory_path() / ("analytics-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(g_Folder);
}


// The tracker's surroundings: offline, a fixed clock and device.
void SetBenchEnvironment()
{
    App::AnalyticsEnvironment environment = {};
    environment.internetReachability = [] { return int32_t(0); };
    environment.nowMillis = [] { return int64_t(1790000000000LL); };
    environment.loopSeconds = [] { return 0.0; };
    environment.deviceModel = [] { return std::string("iPhone10,1"); };
    environment.operatingSystem = [] { return std::string("iOS 12.1.4"); };
    environment.systemLanguage = [] { return int32_t(10); };
    environment.randomRange = [](int32_t, int32_t) { return int32_t(4711); };
    App::AnalyticsTracker_SetEnvironment(environment);
    App::AnalyticsTracker_SetHitLog(false);
}

// The anchor's escaping: the same unreserved set, percent-encoding the rest.
void AnchorEscape(std::string& out, const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text)
    {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

// Keeps the newest `keep` lines of the file at path: read whole, its tail written back.
void AnchorCutToNewest(const std::string& path, int32_t keep)
{
    std::string text;
    if (std::FILE* in = std::fopen(path.c_str(), "rb"))
    {
        char buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            text.append(buffer, got);
        std::fclose(in);
    }
    // `from` stops at the start of the keep-th line from the end (or at 0 for a shorter file).
    size_t from = text.size();
    for (int32_t starts = 0; from > 0; --from)
        if (text[from - 1] == '\n' && from != text.size() && ++starts == keep)
            break;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data() + from, 1, text.size() - from, out);
    std::fclose(out);
}

size_t AnchorStore(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::string line;
    size_t bytes = 0;
    int32_t lines = 0;
    for (int i = 0; i < kHits; ++i)
    {
        line.clear();
        line += "hit\t1790000000000\tp=1&prop=ZA-2026-1&client=6ab13b80000001234559e08b89&kind=event&cat=";
        AnchorEscape(line, "Topic List");
        line += "&act=";
        AnchorEscape(line, "Opened topic " + std::to_string(i));
        line += "&lbl=";
        AnchorEscape(line, "heart/chambers & valves");
        line += "&val=" + std::to_string(i) + "&app=HumanBiology&ver=1.0&lang=en\n";
        if (lines >= App::kAnalyticsCacheMaxLines)
        {
            std::fclose(file);
            AnchorCutToNewest(path, App::kAnalyticsCacheKeepLines - 1);
            lines = App::kAnalyticsCacheKeepLines - 1;
            file = std::fopen(path.c_str(), "ab");
        }
        bytes += std::fwrite(line.data(), 1, line.size(), file);
        std::fflush(file);
        ++lines;
    }
    std::fclose(file);
    return bytes;
}

void StoreEventHitsBody(benchmark::State& state);

// A managed exception (a native the stand-ins lack) ends the benchmark with its message.
void StoreEventHits(benchmark::State& state)
{
    try
    {
        StoreEventHitsBody(state);
    }
    catch (const kavrin::ManagedException& raised)
    {
        auto* exception = reinterpret_cast<kavrin::corlib::Exception*>(raised.exception());
        state.SkipWithError(exception != nullptr ? BenchUtf8(exception->_message).c_str() : "a managed exception");
    }
}

void StoreEventHitsBody(benchmark::State& state)
{
    EnsureStarted();
    const std::string cachePath = g_Folder + "/cache.txt";
    const std::string anchorPath = g_Folder + "/anchor.txt";
    std::vector<kavrin::String*> actions;
    for (int i = 0; i < kHits; ++i)
    {
        actions.push_back(kavrin_string_new(("Opened topic " + std::to_string(i)).c_str()));
        kavrin_gchandle_new(&actions.back()->header, false);
    }
    kavrin::String* category = kavrin_string_new("Topic List");
    kavrin::String* label = kavrin_string_new("heart/chambers & valves");
    kavrin_gchandle_new(&category->header, false);
    kavrin_gchandle_new(&label->header, false);
    PairedSamples samples;
    for (auto _ : state)
    {
        App::AnalyticsTracker_ResetForTests();
        SetBenchEnvironment();
        App::AnalyticsTracker* tracker = App::AnalyticsTracker_get_Instance();
        App::AnalyticsTracker_Initialize(tracker, nullptr, kavrin_string_new("ZA-2026-1"), kavrin_string_new("6ab13b80000001234559e08b89"),
                                         kavrin_string_new("HumanBiology"), kavrin_string_new("1.0"), true, kavrin_string_new(cachePath.c_str()));
        App::AnalyticsTracker_ResetCache(tracker);
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int i = 0; i < kHits; ++i)
                        App::AnalyticsTracker_SendEventHit(tracker, category, actions[static_cast<size_t>(i)], label, i);
                    App::AnalyticsTracker_CloseCacheWriter(tracker);
                });
            },
            [&] { return PairedSamples::Seconds([&] { benchmark::DoNotOptimize(AnchorStore(anchorPath)); }); });
        App::AnalyticsTracker_ResetCache(tracker);
    }
    samples.Report(state, "tracker_over_fwrite");
}
BENCHMARK(StoreEventHits)->Unit(benchmark::kMillisecond)->Iterations(5);
}

BENCHMARK_MAIN();
