#pragma once

// An engine path timed against its anchor inside one benchmark, on a shared machine: each
// iteration runs both, the side that goes first alternating, and the figures are the median of
// each side and the ratio of the medians (engine over anchor). Load that hits one repetition
// moves one sample, not the sums.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

class PairedSamples
{
public:
    // Times engine() and anchor() (each returns its own seconds) once each, in turn order.
    template<class Engine, class Anchor>
    void Run(Engine engine, Anchor anchor)
    {
        if ((m_Engine.size() & 1) == 0)
        {
            m_Engine.push_back(engine());
            m_Anchor.push_back(anchor());
        }
        else
        {
            m_Anchor.push_back(anchor());
            m_Engine.push_back(engine());
        }
    }

    double EngineMedian() const { return Median(m_Engine); }
    double AnchorMedian() const { return Median(m_Anchor); }

    // Counters "engine_us", "anchor_us" (medians) and ratioName (their ratio).
    void Report(benchmark::State& state, const char* ratioName) const
    {
        const double engine = EngineMedian(), anchor = AnchorMedian();
        state.counters["engine_us"] = engine * 1e6;
        state.counters["anchor_us"] = anchor * 1e6;
        state.counters[ratioName] = anchor > 0 ? engine / anchor : 0.0;
    }

    template<class Work>
    static double Seconds(Work work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    static double Median(std::vector<double> samples)
    {
        if (samples.empty())
            return 0;
        const size_t middle = samples.size() / 2;
        std::nth_element(samples.begin(), samples.begin() + middle, samples.end());
        return samples[middle];
    }

private:

    std::vector<double> m_Engine, m_Anchor;
};
