// A second OS process for the tests of a name lookup that never ends: the
// tests start it under the hanging resolver (tests/programs/HangingResolver.c)
// so that every request of its weather service waits on a lookup.
//
//   stratolume_lookup_peer FOLDER HOST destroy   one processor, dropped while its service looks HOST up
//   stratolume_lookup_peer FOLDER HOST churn     processors made and dropped on four threads meanwhile
//
// Prints "slowest-destroy-ms N" and exits 0 once every processor is gone.
#include "processor/PluginProcessor.h"
#include "service/WeatherService.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    // Prepares a processor, waits until its service has a request (so a
    // lookup) in flight, drops it and returns how long the drop took in ms.
    double dropWhileLookingUp (int round)
    {
        auto processor = std::make_unique<StratolumeAudioProcessor>();
        processor->prepareToPlay (round % 2 == 0 ? 48000.0 : 44100.0, 256);
        auto& service = processor->getService();
        for (int waited = 0; waited < 3000 && service.getRequestCount() == 0; waited += 5)
            juce::Thread::sleep (5);
        juce::Thread::sleep (50 + (round % 3) * 20);

        const auto start = Clock::now();
        processor.reset();
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    if (argc < 4)
    {
        std::cerr << "usage: stratolume_lookup_peer FOLDER HOST destroy|churn\n";
        return 2;
    }

    // The shipped configuration (request deadline, stop time-out) with the
    // services at a name that the resolver never answers.
    WeatherService::Config config;
    config.settingsFolder = juce::File (juce::String::fromUTF8 (argv[1]));
    config.endpoints = Endpoints::allAt (juce::String::fromUTF8 (argv[2]), 9);
    WeatherService::setDefaultConfig (config);
    const juce::String mode (argv[3]);

    std::atomic<double> slowest { 0.0 };
    const auto note = [&slowest] (double ms) {
        for (double seen = slowest.load(); ms > seen && ! slowest.compare_exchange_weak (seen, ms);)
        {
        }
    };

    if (mode == "destroy")
    {
        note (dropWhileLookingUp (0));
    }
    else if (mode == "churn")
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back ([t, &note] {
                for (int i = 0; i < 6; ++i)
                    note (dropWhileLookingUp (t + i));
            });
        for (auto& thread : threads)
            thread.join();
    }
    else
    {
        std::cerr << "unknown mode " << mode << "\n";
        return 2;
    }

    std::cout << "slowest-destroy-ms " << slowest.load() << std::endl;
    return 0;
}
