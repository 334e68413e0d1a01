#include "service/WeatherService.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if STRATOLUME_LIVE_TEST_SERVICE
 #include "support/LoopbackServer.h"
#endif

namespace
{
    // A loopback port on which nothing listens: requests fail at once.
    int closedLoopbackPort()
    {
        juce::StreamingSocket probe;
        probe.createListener (0, "127.0.0.1");
        const int port = probe.getBoundPort();
        probe.close();
        return port > 0 ? port : 9;
    }
}

// Every test binary runs with JUCE's message machinery initialised; this works
// without a display.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // Services made through juce::SharedResourcePointer (by every processor)
    // never reach the internet or the user's settings: their hosts are on
    // loopback and their settings live in a folder of this run.
    const auto settingsFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getNonexistentChildFile ("stratolume-test-settings-", {}, false);
    WeatherService::Config config;
    config.settingsFolder = settingsFolder;

   #if STRATOLUME_LIVE_TEST_SERVICE
    // The realtime tests run with a service that really publishes weather,
    // served by a local stand-in for the outside services.
    LoopbackServer server;
    server.serveFixtures();
    config.endpoints = Endpoints::allAt ("127.0.0.1", server.getPort());
    config.nominatimSpacingMs = 0;
    config.waits.afterSuccess = config.waits.afterSuccessAtDefaultPlace = 200;
   #else
    config.endpoints = Endpoints::allAt ("127.0.0.1", closedLoopbackPort());
   #endif
    config.http.deadlineMs = 3000;
    config.stopTimeoutMs = 3000;
    WeatherService::setDefaultConfig (config);

    const int result = RUN_ALL_TESTS();
    settingsFolder.deleteRecursively();
    return result;
}
