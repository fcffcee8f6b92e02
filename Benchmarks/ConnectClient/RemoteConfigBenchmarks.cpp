// Applying a remote configuration, timed against a plain anchor in the same run (PairedSamples).
//
// RemoteConfigApply64KiB: a 64 KiB document (the connect member with its event limits, most of the
// bytes) hashed, parsed and read by the "connect" listener into a published record. Anchor:
// RapidJSON's DOM parse of the same text. Goal: ratio within 2.

#include "Benchmarks/PairedSamples.h"
#include "Modules/JsonSerialization/JSONRead.h"
#include "Modules/ZolvaAnalytics/ConnectConfig.h"
#include "Modules/ZolvaAnalytics/RemoteConfigHandler.h"

#include <rapidjson/document.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace
{
std::string MakeConfigDocument64KiB()
{
    std::string doc = "{\"connect\":{\"enabled\":true,\"protocol_version\":1,\"app_running_timeout_in_sec\":[60,120,300],"
                      "\"session\":{\"dispatch_retry_in_sec\":[1,2,30],\"grouping\":{\"max_num_in_queue\":300}},"
                      "\"events\":{\"limits\":{";
    for (int i = 0; doc.size() < 64 * 1024 - 200; ++i)
    {
        if (i != 0)
            doc += ',';
        doc += "\"event" + std::to_string(i) + "\":{\"enabled\":true,\"limits\":" + std::to_string(i % 97) +
               ",\"max_event_per_hour\":50,\"max_num_of_items\":5,\"max_total_items_size\":400}";
    }
    doc += "}}}}";
    return doc;
}

void ApplyConnectForBenchmark(const void* store, const core::string&, JSONRead& reader, bool)
{
    static_cast<ConnectConfigStore*>(const_cast<void*>(store))->ApplyDocument(reader, ConnectEndpointPolicy());
}

void RemoteConfigApply64KiB(benchmark::State& state)
{
    const std::string text = MakeConfigDocument64KiB();
    const core::string contents(text.c_str(), text.size());
    RemoteConfigHandler* handler = new RemoteConfigHandler();
    ConnectConfigStore store;
    handler->GetKeyCallbacks("connect").Register(&ApplyConnectForBenchmark, &store);
    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    handler->ClearLastConfigHash();
                    handler->ApplyConfig(contents, true, true, 200);
                });
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    rapidjson::Document document;
                    document.Parse(text.data(), text.size());
                    benchmark::DoNotOptimize(document.IsObject());
                });
            });
    }
    if (store.Current()->events.limits.empty())
        state.SkipWithError("the configuration was not read");
    handler->Release();
    samples.Report(state, "ratio_to_rapidjson_dom");
    std::printf("RemoteConfigApply64KiB: engine/anchor %.3f (goal 2)\n", samples.EngineMedian() / samples.AnchorMedian());
}
BENCHMARK(RemoteConfigApply64KiB)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
}
