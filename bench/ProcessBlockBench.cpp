// Whole-chain cost of processBlock per weather preset, at 48 kHz stereo in
// 512-sample host blocks. The "x realtime" counter is how many times faster
// than real time one core renders.

#include "processor/PluginProcessor.h"
#include "weather/WeatherPresets.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
    constexpr double kSampleRate = 48000.0;

    // The library may call this several times with growing iteration counts, and each call builds,
    // prepares and warms up a fresh processor, all outside the timed loop. presetName must be one
    // that find knows, since its result is dereferenced.
    void processPreset (benchmark::State& state, const char* presetName, int blockSize, int channels)
    {
        StratolumeAudioProcessor processor;
        FreezeCore::Snapshot snapshot;
        snapshot.valid = true;
        snapshot.weather = *WeatherPresets::find (presetName);
        processor.applyFrozen (snapshot);

        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        // The layout is set before prepareToPlay, so preparation sees the same channel count as
        // the buffer below.
        processor.setBusesLayout (layout);
        processor.prepareToPlay (kSampleRate, blockSize);

        juce::AudioBuffer<float> buffer (channels, blockSize);
        // The fixed seed gives each run the same noise, so timings compare on equal input.
        juce::Random random (1);
        juce::MidiBuffer midi;

        // Let the first fade, smoothers and reverb tail settle into their
        // steady state before timing.
        for (int i = 0; i < (int) (kSampleRate / blockSize); ++i)
        {
            // Warm-up lasts about a second of audio: 48000 / 512 = 93.75 gives 93 blocks, and
            // blocks of 64 give 750. Samples lie in [-0.25, 0.25).
            for (int ch = 0; ch < channels; ++ch)
                for (int s = 0; s < blockSize; ++s)
                    buffer.setSample (ch, s, random.nextFloat() * 0.5f - 0.25f);
            processor.processBlock (buffer, midi);
        }

        for (auto _ : state)
        {
            // processBlock works in place, so without a refill each pass would process its own
            // output. The pause keeps the noise generation out of the figure.
            state.PauseTiming();
            for (int ch = 0; ch < channels; ++ch)
                for (int s = 0; s < blockSize; ++s)
                    buffer.setSample (ch, s, random.nextFloat() * 0.5f - 0.25f);
            state.ResumeTiming();

            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
        // kInvert turns frames per second into seconds per frame: 512 frames in 10.24 us show as
        // 20n.
        state.counters["ns/frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                         benchmark::Counter::kIs1000);
        // Seconds of audio rendered per second of CPU time: 1000 blocks of 512 are 10.67 s, so
        // taking 0.1 s gives about 107.
        state.counters["x realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / kSampleRate,
                                                           benchmark::Counter::kIsRate);
    }

    void registerChainBenchmarks()
    {
        for (const auto& preset : WeatherPresets::all())
        {
            const std::string name = std::string ("Chain/") + preset.name + "/stereo/512";
            // The name is captured by value because the body runs only in RunSpecifiedBenchmarks,
            // after this loop has ended.
            benchmark::RegisterBenchmark (name.c_str(), [n = preset.name] (benchmark::State& s) { processPreset (s, n, 512, 2); })
                ->Unit (benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark ("Chain/worst/mono/512", [] (benchmark::State& s) { processPreset (s, "worst", 512, 1); })
            ->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark ("Chain/worst/stereo/64", [] (benchmark::State& s) { processPreset (s, "worst", 64, 2); })
            ->Unit (benchmark::kMicrosecond);
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // The benchmarks play frozen weather; keep the shared service idle.
    WeatherService::keepDefaultInactive();
    // Registering only stores the bodies, and must come before the run, which picks from what is
    // registered.
    registerChainBenchmarks();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
