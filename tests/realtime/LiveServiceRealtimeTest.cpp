// The audio path reading live weather while the shared service publishes it.
// Built into the realtime test binary only, where the allocation and lock
// guard exists and TestMain points the service at a loopback server that
// answers with a new temperature on every pass.
#if STRATOLUME_LIVE_TEST_SERVICE

#include "realtime/RealtimeGuard.h"

#include "processor/PluginProcessor.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

#include <set>

TEST (LiveService, ProcessBlockReadsPublishedWeatherWithoutAllocatingOrLocking)
{
    StratolumeAudioProcessor p;
    TestAudio::prepare (p, 48000.0, 2, 512);

    auto& service = p.getService();
    WeatherState w;
    for (int waited = 0; ! service.readWeather (w) && waited < 20000; waited += 10)
        juce::Thread::sleep (10);
    ASSERT_TRUE (service.readWeather (w));

    juce::AudioBuffer<float> buffer = TestAudio::makeTestSignal (2, 512, 48000.0, 0.7f);
    juce::MidiBuffer midi;
    std::set<float> temperaturesSeen;
    RealtimeGuard::Counts counts;

    // Blocks at about real-time pace for long enough that several passes
    // publish new weather in between.
    for (int b = 0; b < 1000 && temperaturesSeen.size() < 3; ++b)
    {
        RealtimeGuard::arm();
        p.processBlock (buffer, midi);
        const bool read = service.readWeather (w);
        const auto c = RealtimeGuard::disarm();
        counts.allocations += c.allocations;
        counts.locks += c.locks;
        if (read)
            temperaturesSeen.insert (w.temperature);
        juce::Thread::sleep (10);
    }

    EXPECT_GE (temperaturesSeen.size(), 2u);
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.locks, 0);
    EXPECT_EQ (service.getInfo().status, WeatherService::live);
}

#endif
