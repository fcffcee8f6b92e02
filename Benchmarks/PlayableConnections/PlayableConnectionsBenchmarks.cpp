// 100,000 connect and disconnect calls (50,000 of each) on a graph of 256 mixers with 4 inputs
// each and 1,024 leaves with one output each: every leaf is connected to input (leaf / 256) of
// mixer (leaf % 256) and disconnected again, round after round.
//
// ConnectDisconnectThroughHandles: the director's path, each edit reaching its playables
// through their handles (the validity test, the cycle test, both link entries, the flags).
// Anchor: the same edits on a std::vector adjacency list (one input vector and one output
// vector per node) indexed directly. The ratio of the two is the figure.

#include "Benchmarks/EngineBenchmarkMain.h"
#include "Benchmarks/PairedSamples.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    enum { kMixers = 256, kInputsPerMixer = 4, kLeaves = kMixers * kInputsPerMixer, kEditCalls = 100000 };

    struct HandleBenchGraph
    {
        PlayableGraph* graph = CreateGraph("bench");
        std::vector<HPlayable> mixers, leaves;

        HandleBenchGraph()
        {
            for (int i = 0; i < kMixers; ++i)
            {
                Playable* mixer = CreatePlayable<Playable>(*graph, nullptr, nullptr, 0);
                mixer->SetInputCount(kInputsPerMixer);
                mixers.push_back(GetHandle(*mixer));
            }
            for (int i = 0; i < kLeaves; ++i)
            {
                Playable* leaf = CreatePlayable<Playable>(*graph, nullptr, nullptr, 0);
                leaf->SetOutputCount(1);
                leaves.push_back(GetHandle(*leaf));
            }
        }
        ~HandleBenchGraph() { DestroyGraphNow(*graph); }

        // Returns the number of calls that succeeded (all of them).
        int Run()
        {
            int ok = 0;
            for (int left = kEditCalls / 2; left > 0; left -= kLeaves)
            {
                const int round = left < kLeaves ? left : kLeaves;
                for (int leaf = 0; leaf < round; ++leaf)
                {
                    Playable* source = GetPlayableFromHandle(leaves[leaf]);
                    Playable* mixer = GetPlayableFromHandle(mixers[leaf % kMixers]);
                    ok += Connect(source, 0, mixer, leaf / kMixers) ? 1 : 0;
                }
                for (int leaf = 0; leaf < round; ++leaf)
                {
                    Playable* mixer = GetPlayableFromHandle(mixers[leaf % kMixers]);
                    if (mixer != nullptr)
                    {
                        DisconnectInput(mixer, leaf / kMixers);
                        ++ok;
                    }
                }
            }
            return ok;
        }
    };

    struct AdjacencyInput
    {
        float weight;
        int source;
        int port;
    };

    struct AdjacencyBenchGraph
    {
        // Nodes 0 .. kMixers - 1 are the mixers, the leaves follow.
        std::vector<std::vector<AdjacencyInput> > inputs;
        std::vector<std::vector<int> > outputs;

        AdjacencyBenchGraph() : inputs(kMixers + kLeaves), outputs(kMixers + kLeaves)
        {
            for (int i = 0; i < kMixers; ++i)
                inputs[i].assign(kInputsPerMixer, AdjacencyInput{0.0f, -1, 0});
            for (int i = 0; i < kLeaves; ++i)
                outputs[kMixers + i].assign(1, -1);
        }

        bool Connect(int source, int destination, int port)
        {
            if (outputs[source][0] != -1 || port >= (int)inputs[destination].size())
                return false;
            outputs[source][0] = destination;
            inputs[destination][port].source = source;
            inputs[destination][port].port = 0;
            return true;
        }

        void Disconnect(int destination, int port)
        {
            AdjacencyInput& entry = inputs[destination][port];
            if (entry.source >= 0)
                outputs[entry.source][entry.port] = -1;
            entry = AdjacencyInput{1.0f, -1, -1};
        }

        int Run()
        {
            int ok = 0;
            for (int left = kEditCalls / 2; left > 0; left -= kLeaves)
            {
                const int round = left < kLeaves ? left : kLeaves;
                for (int leaf = 0; leaf < round; ++leaf)
                    ok += Connect(kMixers + leaf, leaf % kMixers, leaf / kMixers) ? 1 : 0;
                for (int leaf = 0; leaf < round; ++leaf)
                {
                    Disconnect(leaf % kMixers, leaf / kMixers);
                    ++ok;
                }
            }
            return ok;
        }
    };

    void ConnectDisconnectThroughHandles(benchmark::State& state)
    {
        HandleBenchGraph director;
        AdjacencyBenchGraph anchor;
        PairedSamples samples;
        int directorCalls = 0, anchorCalls = 0;
        for (auto _ : state)
        {
            samples.Run([&] { return PairedSamples::Seconds([&] { directorCalls = director.Run(); }); },
                        [&] {
                            return PairedSamples::Seconds([&] {
                                anchorCalls = anchor.Run();
                                benchmark::DoNotOptimize(anchor.inputs.data());
                            });
                        });
        }
        if (directorCalls != anchorCalls)
            state.SkipWithError("the two sides made different numbers of calls");
        samples.Report(state, "ratio");
        state.counters["calls"] = directorCalls;
    }
}

BENCHMARK(ConnectDisconnectThroughHandles)->Unit(benchmark::kMicrosecond);

ZOLVA_ENGINE_BENCHMARK_MAIN()
