#pragma once

// The entry of a benchmark program that uses the engine: the memory manager and the static
// initialisation first, then Google Benchmark. A program includes this once and writes
// ZOLVA_ENGINE_BENCHMARK_MAIN() at file scope.

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <benchmark/benchmark.h>

inline int RunEngineBenchmarks(int argc, char** argv)
{
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#define ZOLVA_ENGINE_BENCHMARK_MAIN() \
    int main(int argc, char** argv) { return RunEngineBenchmarks(argc, argv); }
