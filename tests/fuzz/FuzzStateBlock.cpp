// Whatever a host hands back as our saved state: it must never crash, and a
// block that loads must save and load again to the same bytes.
#include "processor/PluginProcessor.h"

#include <cstdint>
#include <cstdlib>

namespace
{
    StratolumeAudioProcessor& processor()
    {
        // Initialised once and never shut down: the processor lives for the
        // whole run, and JUCE's shutdown would race the exit handlers.
        static StratolumeAudioProcessor* p = [] {
            juce::initialiseJuce_GUI();
            WeatherService::keepDefaultInactive();
            return new StratolumeAudioProcessor();
        }();
        return *p;
    }
}

// The entry point the fuzzing engine calls, declared for -Wmissing-prototypes.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    p.setStateInformation (data, (int) size);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    p.getStateInformation (again);
    if (saved != again)
        std::abort();

    for (int i = 0; i < 2; ++i)
    {
        const float v = p.apvts.getRawParameterValue (i == 0 ? "influence" : "mix")->load();
        if (! (v >= 0.0f && v <= 100.0f))
            std::abort();
    }
    for (const auto& element : Depths::kElements)
    {
        const float v = p.apvts.getRawParameterValue (element.parameterId)->load();
        if (! (v >= Depths::kMinPercent && v <= Depths::kMaxPercent))
            std::abort();
    }
    if (p.isFrozen())
    {
        const auto w = p.getFrozenSnapshot().weather;
        if (! (w.temperature >= -90.0f && w.temperature <= 60.0f && w.gust >= w.wind && w.kind >= 0 && w.kind <= 2))
            std::abort();
    }
    return 0;
}
