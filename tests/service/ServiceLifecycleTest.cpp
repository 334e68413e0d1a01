/*
 * Checks the life of the weather service: how processors share and start it, how it stops in the
 * middle of a request, how requests made around a pass are served, and what it shows before any
 * weather arrives. Some tests run the real background thread and wait with eventually() for an
 * observable sign, because the thread's timing is not theirs to control; others call cycle() or
 * loadStartupState() themselves. A Gate holds a server answer back so that a test can act at a
 * known point of a pass.
 */
#include "processor/PluginProcessor.h"
#include "support/Fixtures.h"
#include "support/ServiceTestKit.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

using namespace ServiceTestKit;

namespace
{
    using Mode = LoopbackServer::Mode;

    // Points default-constructed services (those of processors) elsewhere
    // for one test and puts the binary's default back afterwards.
    class DefaultConfigScope
    {
    public:
        explicit DefaultConfigScope (const WeatherService::Config& config) { WeatherService::setDefaultConfig (config); }
        ~DefaultConfigScope() { WeatherService::setDefaultConfig (saved); }

    private:
        // Member initialisers run before the constructor's body, so this copies the old default
        // before it is replaced. The destructor depends on that order.
        WeatherService::Config saved = WeatherService::getDefaultConfig();
    };

    // A forecast answer that waits until the test lets it go.
    class Gate
    {
    public:
        // The flag stays set, so a later or repeated wait returns at once.
        void open()
        {
            const std::lock_guard<std::mutex> guard (m);
            isOpen = true;
            cv.notify_all();
        }

        // The predicate is tested under the lock before sleeping and after each wake-up, so an
        // open() that came first is not missed and a spurious wake-up does not let the answer go.
        void waitUntilOpen()
        {
            std::unique_lock<std::mutex> guard (m);
            cv.wait (guard, [this] { return isOpen; });
        }

    private:
        std::mutex m;
        std::condition_variable cv;
        bool isOpen = false;
    };
}

TEST (WeatherServiceLifecycle, ProcessorsShareOneServiceStartedOnceAndStoppedWithTheLast)
{
    TempFolder folder;
    LoopbackServer server;
    server.serveFixtures();
    auto config = configFor (server.getPort(), folder.get());
    config.startsThread = true;
    // Declared before the processors, so it is undone after they are gone: each processor here is
    // created under this config.
    const DefaultConfigScope scope (config);

    std::vector<std::thread> threads;
    std::mutex created;
    std::vector<WeatherService*> services;

    {
        auto first = std::make_unique<StratolumeAudioProcessor>();
        first->prepareToPlay (48000.0, 512);
        ASSERT_TRUE (first->getService().isThreadRunning());
        // The first pass must be over before the count is taken, or its own end would look like a
        // pass caused by the other processors.
        ASSERT_TRUE (eventually ([&] { return first->getService().getCompletedPasses() >= 1; }));
        const auto passesBefore = first->getService().getCompletedPasses();

        for (int t = 0; t < 4; ++t)
            threads.emplace_back ([&] {
                for (int i = 0; i < 10; ++i)
                {
                    StratolumeAudioProcessor p;
                    p.prepareToPlay (44100.0, 256);
                    const std::lock_guard<std::mutex> guard (created);
                    services.push_back (&p.getService());
                }
            });
        for (auto& t : threads)
            t.join();

        // Only the addresses are compared. The first processor is still alive here and has held
        // the service throughout, so each entry must be that same object.
        for (auto* s : services)
            EXPECT_EQ (s, &first->getService());

        // The later prepareToPlay calls neither reloaded the settings nor
        // started anything: no further pass ran (the next is 15 minutes away).
        EXPECT_EQ (first->getService().getCompletedPasses(), passesBefore);
        // One pass, one forecast answered (the refused HTTPS try is not a request).
        EXPECT_EQ (server.requestsFor ("forecast").size(), 1u);
    }

    // The last processor took the service with it; the next one gets a new,
    // idle service.
    {
        StratolumeAudioProcessor later;
        EXPECT_FALSE (later.getService().isThreadRunning());
        EXPECT_EQ (later.getService().getInfo().status, WeatherService::starting);
    }

    // Processors made and dropped on several threads with no one holding the
    // service: it is created, started and stopped over and over, passes and
    // all, without a crash or a thread left behind.
    threads.clear();
    // Counts the processors that found their service running right after prepareToPlay: 4 threads
    // times 15 rounds must give 60, even while other threads drop what may be the last processor.
    // The sleep in rounds 0, 3, 6, 9 and 12 holds some processors longer, which varies how their
    // lives overlap.
    std::atomic<int> prepared { 0 };
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&] {
            for (int i = 0; i < 15; ++i)
            {
                StratolumeAudioProcessor p;
                p.prepareToPlay (44100.0, 256);
                if (p.getService().isThreadRunning())
                    ++prepared;
                if (i % 3 == 0)
                    juce::Thread::sleep (5);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (prepared.load(), 60);

    StratolumeAudioProcessor afterwards;
    EXPECT_FALSE (afterwards.getService().isThreadRunning());
}

TEST (WeatherServiceLifecycle, DestroyingTheLastProcessorEndsAHangingRequest)
{
    for (auto mode : { Mode::stall, Mode::trickle })
    {
        TempFolder folder;
        LoopbackServer server;
        server.serveFixtures();
        server.on ("forecast", LoopbackServer::Reply { 200, "", mode });
        auto config = configFor (server.getPort(), folder.get());
        config.startsThread = true;
        // Long enough that the request is still hanging when the processor goes, so it is the stop
        // that ends it and not its own deadline.
        config.http.deadlineMs = 15000;
        config.stopTimeoutMs = 60000; // only a prompt stop keeps this test short
        const DefaultConfigScope scope (config);

        auto processor = std::make_unique<StratolumeAudioProcessor>();
        processor->prepareToPlay (48000.0, 512);
        // Waits until the server has the request, so the processor is destroyed in the middle of
        // it and not before the pass gets that far.
        ASSERT_TRUE (eventually ([&] { return ! server.requestsFor ("forecast").empty(); }));

        processor.reset();
        StratolumeAudioProcessor next;
        EXPECT_FALSE (next.getService().isThreadRunning());
    }
}

TEST (WeatherServiceLifecycle, ARequestDuringAPassIsServedRightAfterIt)
{
    TempFolder folder;
    LoopbackServer server;
    server.serveFixtures();
    Gate gate;
    std::atomic<int> forecasts { 0 };
    server.on ("forecast", [&] (const LoopbackServer::Request&) {
        // The counter's old value is tested, so only the first forecast waits at the gate and the
        // following pass runs through.
        if (forecasts++ == 0)
            gate.waitUntilOpen();
        return LoopbackServer::Reply { 200, Fixtures::forecast (5.0), Mode::normal };
    });

    auto config = configFor (server.getPort(), folder.get());
    config.startsThread = true;
    config.http.deadlineMs = 15000;
    WeatherService service (config);
    service.ensureStarted();

    // Once the server is handling the first forecast, the pass is under way, so the refresh below
    // falls inside it. Opening the gate any earlier could let the pass end first.
    ASSERT_TRUE (eventually ([&] { return forecasts.load() == 1; }));
    service.requestRefresh();
    gate.open();

    // Without the request the next pass would be 15 minutes away.
    EXPECT_TRUE (eventually ([&] { return service.getCompletedPasses() >= 2; }));
    EXPECT_EQ (service.getNextWaitMs(), 900000);
    EXPECT_EQ (service.getInfo().status, WeatherService::live);
}

// A request taken by the pass it woke leaves no wake-up behind: the pass
// that serves it is the only one, and what it published stays, while the
// finished pass's Info is there for a caller to read whole.
TEST (WeatherServiceLifecycle, ARequestTakenByAPassStartsNoSecondPass)
{
    TempFolder folder;
    LoopbackServer server;
    server.serveFixtures();
    auto config = configFor (server.getPort(), folder.get());
    config.startsThread = true;
    WeatherService service (config);

    const auto ticket = service.requestCity ("Nowhere"); // also starts the thread
    // The ticket is measured against passesDone: when the count reaches it, the pass serving the
    // request has finished and its Info can be read as one piece.
    ASSERT_TRUE (eventually ([&] { return service.getFinishedPassInfo().passesDone >= ticket; }));
    // A leftover wake-up would start its pass at once; this pause gives such a pass time to show
    // in the count below.
    juce::Thread::sleep (300);
    EXPECT_EQ (service.getCompletedPasses(), 1);
    const auto finished = service.getFinishedPassInfo();
    EXPECT_EQ (finished.passesDone, 1);
    // A city that is not found does not spoil the pass: the search reports its failure while the
    // weather still comes through as live.
    EXPECT_EQ (finished.searchState, WeatherService::searchNotFound);
    EXPECT_EQ (finished.status, WeatherService::live);

    // A request made after the pass took its requests still gets a pass.
    service.requestRefresh();
    EXPECT_TRUE (eventually ([&] { return service.getCompletedPasses() == 2; }));
}

TEST (WeatherServiceLifecycle, StatusStepsBeforeTheFirstWeather)
{
    TempFolder folder;
    LoopbackServer server;
    server.serveFixtures();
    Gate gate;
    // Holding back the location answer keeps the service in its locating state, which would
    // otherwise pass too quickly to be seen reliably.
    server.on ("ip-api", [&] (const LoopbackServer::Request&) {
        gate.waitUntilOpen();
        return LoopbackServer::Reply { 200, Fixtures::ipApi, Mode::normal };
    });

    auto config = configFor (server.getPort(), folder.get());
    config.startsThread = true;
    config.http.deadlineMs = 15000;
    WeatherService service (config);

    WeatherState w;
    EXPECT_FALSE (service.readWeather (w));
    EXPECT_EQ (service.getInfo().status, WeatherService::starting);
    EXPECT_EQ (service.getInfo().locationMode, WeatherService::locUnknown);

    service.ensureStarted();
    EXPECT_TRUE (eventually ([&] { return service.getInfo().status == WeatherService::locating; }));
    EXPECT_FALSE (service.readWeather (w));
    gate.open();

    EXPECT_TRUE (eventually ([&] { return service.getCompletedPasses() >= 1; }));
    EXPECT_TRUE (service.readWeather (w));
    const auto info = service.getInfo();
    EXPECT_EQ (info.status, WeatherService::live);
    EXPECT_EQ (info.locationMode, WeatherService::locAuto);
    EXPECT_EQ (info.placeName, juce::String::fromUTF8 ("宮町, 府中市"));
    EXPECT_TRUE (info.nameReady);
}

TEST (WeatherServiceLifecycle, StartupShowsFreshCachedWeatherOfTheSavedPlace)
{
    struct Case
    {
        const char* what;
        juce::int64 ageMs;
        double lat;
        bool cached;
    };
    // Cached weather has to be both recent and of the saved place: 5 hours is accepted and 7 is
    // not, and one hour old is no help when its latitude is 35.70 and the saved place is at 35.67.
    const Case cases[] {
        { "5 h old", 5 * 3600000LL, 35.67, true },
        { "7 h old", 7 * 3600000LL, 35.67, false },
        { "another place", 1 * 3600000LL, 35.70, false },
    };

    for (const auto& c : cases)
    {
        TempFolder folder;
        Settings s;
        s.language = 2;
        s.loc = city ("Fuchu", 35.67, 139.48);
        s.lastWeather.valid = true;
        s.lastWeather.lat = c.lat;
        s.lastWeather.lon = 139.48;
        s.lastWeather.weather.temperature = 31.0f;
        s.lastWeather.time = juce::Time::currentTimeMillis() - c.ageMs;
        writeSettings (folder.get(), s);

        // No server at all: what is shown comes from the file alone.
        WeatherService service (configFor (9, folder.get()));
        service.loadStartupState();

        WeatherState w;
        EXPECT_EQ (service.readWeather (w), c.cached) << c.what;
        const auto info = service.getInfo();
        EXPECT_EQ (info.status, c.cached ? WeatherService::cached : WeatherService::starting) << c.what;
        EXPECT_EQ (info.placeName, "Fuchu") << c.what;
        EXPECT_EQ (info.locationMode, WeatherService::locManual) << c.what;
        if (c.cached)
        {
            EXPECT_FLOAT_EQ (w.temperature, 31.0f);
            // The time shown is when the weather was fetched, not when the file was read.
            EXPECT_EQ (info.updatedMs, s.lastWeather.time);
        }
    }
}

TEST (WeatherServiceLifecycle, AutomaticLocationRequestDropsTheCity)
{
    TempFolder folder;
    LoopbackServer server;
    server.serveFixtures();
    Settings s;
    s.autoLocation = false;
    s.language = 1;
    s.loc = city ("Kyoto", 35.01, 135.77);
    writeSettings (folder.get(), s);

    WeatherService service (configFor (server.getPort(), folder.get()));
    service.ensureStarted();
    // An index with no offered choices behind it is ignored.
    service.chooseCandidate (3);
    // The request takes effect in the next pass, so cycle() has to follow before anything can be
    // checked.
    service.requestAutoLocation();
    service.cycle();

    const auto saved = readSettings (folder.get());
    EXPECT_TRUE (saved.autoLocation);
    EXPECT_EQ (saved.loc.source, "auto");
    EXPECT_DOUBLE_EQ (saved.loc.lat, 35.67);
    // The pass rewrites the place in the settings file, and the language stored beside it must
    // survive that.
    EXPECT_EQ (saved.language, 1);
    EXPECT_EQ (service.getInfo().locationMode, WeatherService::locAuto);
    EXPECT_EQ (service.getInfo().searchState, WeatherService::searchIdle);
}

TEST (WeatherServiceLifecycle, LanguageChoiceIsSavedAndPublishedAtStart)
{
    TempFolder folder;
    {
        // No pass and no ensureStarted() is needed here: setLanguage() publishes and saves on its
        // own. The inner scope ends this service before the file is read back.
        WeatherService service (configFor (9, folder.get()));
        EXPECT_EQ (service.getInfo().language, -1) << "nothing read yet";
        service.setLanguage (2);
        EXPECT_EQ (service.getInfo().language, 2);
    }
    EXPECT_EQ (readSettings (folder.get()).language, 2);

    WeatherService next (configFor (9, folder.get()));
    // Constructing a service does not read the settings; the saved language appears only after
    // ensureStarted().
    EXPECT_EQ (next.getInfo().language, -1);
    next.ensureStarted();
    EXPECT_EQ (next.getInfo().language, 2);
}

TEST (WeatherServiceLifecycle, AnInertServiceTouchesNothing)
{
    TempFolder folder;
    LoopbackServer server;
    server.serveFixtures();
    auto config = configFor (server.getPort(), folder.get());
    config.active = false;
    // The thread is allowed, so that only the active flag can be what keeps it from starting.
    config.startsThread = true;

    WeatherService service (config);
    service.ensureStarted();
    service.requestRefresh();
    service.setLanguage (2);
    // Gives a thread or request started by mistake time to show itself before the checks.
    juce::Thread::sleep (50);

    EXPECT_FALSE (service.isThreadRunning());
    EXPECT_TRUE (server.requests().empty());
    // Even the language choice, which an active service writes straight away, leaves no file.
    EXPECT_FALSE (folder.settingsFile().exists());
    WeatherState w;
    EXPECT_FALSE (service.readWeather (w));
}
