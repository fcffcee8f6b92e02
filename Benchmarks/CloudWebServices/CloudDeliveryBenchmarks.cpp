// Cloud delivery hot paths, each timed against a plain anchor in the same run (PairedSamples).
//
// CloudEventsBuildAndArchive10000: 10,000 keyed events turned into lines (ToJson), queued in a
// session container and written to its session folder; the parameters are plain values, written
// straight into the line, and the records come from the record pool. Anchor: RapidJSON's Writer
// making the same lines into one std::string, written with fwrite. Goal: ratio within 1.5.
// CloudBodyWithBlockId30: a mode 1 body of 30 events with its "data_block_id". Anchor: the same
// bytes joined in a std::string and hashed. Goal: ratio within 1.2.

#include "Benchmarks/PairedSamples.h"
#include "Modules/CloudWebServices/CloudServiceEvent.h"
#include "Modules/CloudWebServices/DataDispatcher.h"
#include "Modules/CloudWebServices/SessionEventManager.h"
#include "Runtime/Utilities/SpookyHash.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace ZolvaEngine::CloudWebService;

namespace
{
// Both sides loop to this one count, so the ratio compares equal work. The benchmark's name and
// its printed line spell the number out and have to be changed with it.
const int kArchiveEvents = 10000;

// Each engine sample returns only the seconds of its inner lambda, which covers building the
// events, Write and the container's destruction. Deleting the session folder happens after that
// value is taken.
void CloudEventsBuildAndArchive10000(benchmark::State& state)
{
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char folderTemplate[] = "/tmp/cloud_bench_XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr)
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder = folderTemplate;
    const std::string archive = folder + "/ArchivedEvents";
    std::filesystem::create_directory(archive);
    // The anchor's file lies beside the archive folder, not in it, so the container's root holds
    // session folders only.
    const std::string anchorPath = folder + "/anchor_e";
    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                // Declared outside the timed lambda because the container is destroyed when that
                // lambda ends, and the folder name is still needed for the cleanup.
                core::string written;
                const double seconds = PairedSamples::Seconds([&] {
                    SessionContainer container;
                    container.root = archive.c_str();
                    container.sessionHeader = "{\"s\":1}";
                    container.headerChanged = true;
                    for (int i = 0; i < kArchiveEvents; ++i)
                    {
                        CloudServiceEventWithParam event("custom", 0);
                        event.SetParameterKey("custom_params");
                        event.SetTimestamp(1700000000000ull + uint64_t(i));
                        event.AddParameter("level", int32_t(i));
                        event.AddParameter("where", "menu");
                        CloudEventRecord* record = CloudEventRecord::Create();
                        ToJson(event, record->text, 1, "p");
                        container.AddEvent(record);
                        // Gives up the loop's own reference once the container has the record; the
                        // record has to stay alive in the container until Write.
                        record->Release();
                    }
                    container.Write();
                    written = container.folderName;
                });
                // Not timed: the anchor overwrites its one file, the session folder is new each time.
                SessionContainer cleanup;
                cleanup.root = archive.c_str();
                cleanup.DeleteSession(written.c_str());
                return seconds;
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    std::string lines;
                    for (int i = 0; i < kArchiveEvents; ++i)
                    {
                        // A Writer produces one complete JSON root, so each line gets a fresh
                        // buffer and writer. Event 0 becomes
                        // {"type":"p.custom.v1","msg":{"custom_params":{"level":0,"where":"menu"},"ts":1700000000000}},
                        // where the engine side passes "p", "custom" and 1 separately.
                        rapidjson::StringBuffer buffer;
                        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
                        writer.StartObject();
                        writer.Key("type");
                        writer.String("p.custom.v1");
                        writer.Key("msg");
                        writer.StartObject();
                        writer.Key("custom_params");
                        writer.StartObject();
                        writer.Key("level");
                        writer.Int(i);
                        writer.Key("where");
                        writer.String("menu");
                        writer.EndObject();
                        writer.Key("ts");
                        writer.Uint64(1700000000000ull + uint64_t(i));
                        writer.EndObject();
                        writer.EndObject();
                        lines.append(buffer.GetString(), buffer.GetSize());
                        lines += '\n';
                    }
                    if (FILE* f = std::fopen(anchorPath.c_str(), "wb"))
                    {
                        std::fwrite(lines.data(), 1, lines.size(), f);
                        // Closing inside the timed lambda counts the flush of stdio's buffer as
                        // part of the anchor's write.
                        std::fclose(f);
                    }
                });
            });
    }
    std::filesystem::remove_all(folder);
    samples.Report(state, "ratio_to_rapidjson_fwrite");
    // Medians keep a few slow disk writes from deciding the result: 12 ms against 10 ms prints
    // 1.200, which meets the goal.
    std::printf("CloudEventsBuildAndArchive10000: engine/anchor %.3f (goal 1.5)\n", samples.EngineMedian() / samples.AnchorMedian());
}
BENCHMARK(CloudEventsBuildAndArchive10000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The container is filled once, before timing, and Write is not called, so the samples measure
// work in memory only. Both sides read the same 30 records.
void CloudBodyWithBlockId30(benchmark::State& state)
{
    SessionContainer container;
    container.sessionHeader = "{\"appid\":\"0123456789abcdef\",\"platform\":\"IPhonePlayer\"}";
    for (int i = 0; i < 30; ++i)
    {
        CloudEventRecord* record = new CloudEventRecord(
            ("{\"type\":\"custom.v1\",\"msg\":{\"name\":\"level_done\",\"n\":" + std::to_string(i) + ",\"ts\":1700000000000}}").c_str(), 0);
        container.AddEvent(record);
        record->Release();
    }
    DispatchConfig config;
    config.maxEventsPerRequest = 0;
    DataDispatcher dispatcher(nullptr);
    core::string body;
    uint64_t valid = 0, skipped = 0;
    PairedSamples samples;
    // One sample covers 200 bodies, which makes it long enough to time steadily. The reported
    // times are therefore per 200 bodies, while the ratio is unaffected because both sides use the
    // same count.
    const int rounds = 200;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int r = 0; r < rounds; ++r)
                    {
                        // The same body string is handed to every round, whereas the anchor
                        // constructs a new one each time; that difference is part of the ratio.
                        dispatcher.BuildBody(container, container.events.size(), body, valid, skipped);
                        const DataBlockId id = MakeDataBlockId(body.data(), body.size());
                        // The id is otherwise unused, so this keeps the compiler from dropping the
                        // hashing.
                        benchmark::DoNotOptimize(id.text);
                    }
                });
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int r = 0; r < rounds; ++r)
                    {
                        std::string joined = "{\"header\":";
                        joined += container.sessionHeader.c_str();
                        joined += ",\"events\":[";
                        for (size_t i = 0; i < container.events.size(); ++i)
                        {
                            // The comma goes before every event but the first, so 30 events get 29
                            // commas and none trails before the closing bracket.
                            if (i != 0)
                                joined += ',';
                            joined.append(container.events[i]->text.data(), container.events[i]->text.size());
                        }
                        joined += "]}";
                        // SpookyHash takes its two seeds through the variables that receive the
                        // hash, so they are set to zero again in each round; otherwise one round's
                        // result would seed the next.
                        uint64_t h1 = 0, h2 = 0;
                        SpookyHashV2Hash128(joined.data(), joined.size(), &h1, &h2);
                        benchmark::DoNotOptimize(h1);
                        benchmark::DoNotOptimize(h2);
                    }
                });
            });
    }
    samples.Report(state, "ratio_to_join_and_hash");
    std::printf("CloudBodyWithBlockId30: engine/anchor %.3f (goal 1.2)\n", samples.EngineMedian() / samples.AnchorMedian());
}
BENCHMARK(CloudBodyWithBlockId30)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
}
