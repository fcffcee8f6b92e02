/*
 * Supplies this benchmark program's entry point by expanding one shared macro.
 */
#include "Benchmarks/EngineBenchmarkMain.h"

ZOLVA_ENGINE_BENCHMARK_MAIN()
