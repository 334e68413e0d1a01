// The weather service's figures: what the audio thread pays to read the
// weather, how many requests a pass sends, and how long destroying the last
// service takes while a server hangs. Everything talks to a loopback server;
// nothing here reaches the internet or the user's settings.

#include "service/WeatherService.h"
#include "support/LoopbackServer.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
    struct BenchFolder
    {
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("stratolume-service-bench-", {}, false);
        ~BenchFolder() { folder.deleteRecursively(); }
    };

    WeatherService::Config configFor (int port, const juce::File& folder)
    {
        WeatherService::Config config;
        config.endpoints = Endpoints::allAt ("127.0.0.1", port);
        config.settingsFolder = folder;
        config.nominatimSpacingMs = 0;
        return config;
    }

    void waitUntil (const std::function<bool()>& done)
    {
        while (! done())
            juce::Thread::sleep (1);
    }

    void BM_ReadWeather (benchmark::State& state)
    {
        BenchFolder folder;
        LoopbackServer server;
        server.serveFixtures();
        auto config = configFor (server.getPort(), folder.folder);
        config.startsThread = false;
        WeatherService service (config);
        service.ensureStarted();
        service.cycle();

        WeatherState w;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize (service.readWeather (w));
            benchmark::DoNotOptimize (w);
        }
    }
    BENCHMARK (BM_ReadWeather);

    // First pass from an empty settings folder (IP lookup, forecast, naming)
    // and a later pass (forecast only). Against the plain loopback server
    // every HTTPS try is refused and repeated over HTTP, so each request that
    // goes through getText counts twice here and once against the real hosts.
    void BM_RequestsPerPass (benchmark::State& state)
    {
        double first = 0, later = 0, firstMs = 0, laterMs = 0;
        for (auto _ : state)
        {
            BenchFolder folder;
            LoopbackServer server;
            server.serveFixtures();
            auto config = configFor (server.getPort(), folder.folder);
            config.startsThread = false;
            WeatherService service (config);
            service.ensureStarted();

            auto start = std::chrono::steady_clock::now();
            service.cycle();
            firstMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            first = service.getRequestCount();

            start = std::chrono::steady_clock::now();
            service.cycle();
            laterMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            later = service.getRequestCount() - first;
        }
        state.counters["first pass requests"] = first;
        state.counters["later pass requests"] = later;
        state.counters["first pass ms"] = firstMs;
        state.counters["later pass ms"] = laterMs;
    }
    BENCHMARK (BM_RequestsPerPass)->Iterations (3)->Unit (benchmark::kMillisecond);

    // Destroying the last service while its forecast request hangs on a
    // server that accepted and then stalls (or trickles).
    void BM_StopWhileAServerHangs (benchmark::State& state)
    {
        const auto mode = state.range (0) == 0 ? LoopbackServer::Mode::stall : LoopbackServer::Mode::trickle;
        for (auto _ : state)
        {
            BenchFolder folder;
            LoopbackServer server;
            server.serveFixtures();
            server.on ("forecast", LoopbackServer::Reply { 200, {}, mode });

            auto service = std::make_unique<WeatherService> (configFor (server.getPort(), folder.folder));
            service->ensureStarted();
            waitUntil ([&] { return ! server.requestsFor ("forecast").empty(); });
            juce::Thread::sleep (200);

            const auto start = std::chrono::steady_clock::now();
            service.reset();
            state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        }
    }
    BENCHMARK (BM_StopWhileAServerHangs)->Arg (0)->Arg (1)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
}
