#include "audio/PluginProcessor.h"
#include "audio/WeatherPresets.h"

#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
