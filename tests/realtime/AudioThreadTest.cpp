/*
 * Checks that processBlock neither allocates from the heap nor locks a mutex on the calling
 * thread. The first test proves that the guard counts real allocations and locks, so that a zero
 * in the second means something. The second drives a processor through each preset with one and
 * two channels, with and without a play head, at five block sizes, and adds up two armed stretches
 * per size.
 */
#include "RealtimeGuard.h"

#include "processor/PluginProcessor.h"
#include "support/AudioTestUtils.h"
#include "weather/WeatherPresets.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

using namespace TestAudio;

namespace
{
    // A host that plays at 120 bpm, so the tempo-synchronised gust path runs too.
    class PlayingHost : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setIsPlaying (true);
            info.setPpqPosition (ppq);
            return info;
        }

        double ppq = 0.0;
    };
}

TEST (RealtimeGuard, SeesAllocationsAndLocks)
{
    std::mutex mutex;
    RealtimeGuard::Scope scope;
    auto p = std::make_unique<int> (3);
    // The volatile pointer keeps the compiler from dropping an otherwise unused malloc and free
    // pair, which would leave one allocation fewer to count.
    void* volatile raw = std::malloc (16);
    std::free (raw);
    std::vector<float> grown;
    grown.resize (100);
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }
    // Counting stops before the expectations, so whatever they allocate stays out. The minimum of
    // 3 stands for make_unique, malloc and resize.
    const auto counts = scope.finish();
    EXPECT_GE (counts.allocations, 3);
    EXPECT_GE (counts.locks, 1);
}

TEST (AudioThread, ProcessBlockNeverAllocatesOrLocks)
{
    for (const auto& preset : WeatherPresets::all())
    {
        for (int channels : { 1, 2 })
        {
            for (bool withHost : { false, true })
            {
                StratolumeAudioProcessor p;
                PlayingHost host;
                if (withHost)
                    p.setPlayHead (&host);
                freeze (p, preset.weather);
                prepare (p, 48000.0, channels, 512);

                // 1300 and 4096 exceed the 512 samples given to prepare, which covers a host that
                // sends larger blocks than announced.
                for (int blockSize : { 1, 64, 512, 1300, 4096 })
                {
                    juce::AudioBuffer<float> buffer = makeTestSignal (channels, blockSize, 48000.0, 0.7f);
                    juce::MidiBuffer midi;
                    // Enough blocks for fades, events and smoothers to be busy,
                    // and a weather change mid-way so the crossfade runs.
                    const int blocks = std::max (4, 48000 / blockSize);

                    RealtimeGuard::Counts counts;
                    auto run = [&] (int blockCount) {
                        RealtimeGuard::arm();
                        for (int b = 0; b < blockCount; ++b)
                        {
                            // At 120 bpm and 48 kHz a beat lasts 24000 samples, so a 512-sample
                            // block advances the position by about 0.021 beats.
                            host.ppq += blockSize / 24000.0;
                            p.processBlock (buffer, midi);
                        }
                        const auto c = RealtimeGuard::disarm();
                        counts.allocations += c.allocations;
                        counts.locks += c.locks;
                    };

                    // Only the processing loops are armed; freeze and setPercent run outside them,
                    // so their own allocations and locks do not count.
                    run (blocks / 2);
                    freeze (p, *WeatherPresets::find ("thunderstorm"));
                    // Moved depths too: the blocks after work out the
                    // targets again through them.
                    setPercent (p, "depthRain", 180.0f);
                    setPercent (p, "depthCold", 0.0f);
                    run (blocks - blocks / 2);
                    setPercent (p, "depthRain", 100.0f);
                    setPercent (p, "depthCold", 100.0f);

                    EXPECT_EQ (counts.allocations, 0) << preset.name << " ch " << channels << " block " << blockSize << " host " << withHost;
                    EXPECT_EQ (counts.locks, 0) << preset.name << " ch " << channels << " block " << blockSize << " host " << withHost;
                }
                // The host is declared after the processor and so destroyed before it; the
                // processor must let go of the pointer first.
                p.setPlayHead (nullptr);
            }
        }
    }
}
