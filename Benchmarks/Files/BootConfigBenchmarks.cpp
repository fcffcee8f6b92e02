// Loading a large boot.config: 10 MB of 200,000 distinct keys parsed into the boot-config store,
// set against the same lines split and put into a std::unordered_map of lower-cased keys (the
// bare work of a hashed store). The ratio is the figure to watch: it stays flat as the key count
// grows when lookups are linear in total.

#include "Runtime/Utilities/BootConfig.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
    std::string MakeConfig(int keys)
    {
        std::string text;
        text.reserve(static_cast<size_t>(keys) * 52);
        for (int i = 0; i < keys; ++i)
            text += "option.number." + std::to_string(i) + " = some value of this option " + std::to_string(i) + "\n";
        return text;
    }

    void BootConfigParse(benchmark::State& state)
    {
        const std::string text = MakeConfig(static_cast<int>(state.range(0)));
        for (auto _ : state)
        {
            BootConfig::Data data;
            BootConfig::ParseText(data, nullptr, 0, text.c_str());
            benchmark::DoNotOptimize(BootConfig::GetKeyCount(data));
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    }
    BENCHMARK(BootConfigParse)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

    void UnorderedMapParse(benchmark::State& state)
    {
        const std::string text = MakeConfig(static_cast<int>(state.range(0)));
        for (auto _ : state)
        {
            std::unordered_map<std::string, std::vector<std::string>> map;
            size_t p = 0;
            while (p < text.size())
            {
                const size_t end = text.find('\n', p);
                const size_t equals = text.find('=', p);
                std::string key = text.substr(p, equals - 1 - p);
                for (char& c : key)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                map[key].push_back(text.substr(equals + 2, end - equals - 2));
                p = end + 1;
            }
            benchmark::DoNotOptimize(map.size());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    }
    BENCHMARK(UnorderedMapParse)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);
}
