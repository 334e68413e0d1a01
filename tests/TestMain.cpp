#include "service/WeatherService.h"
#include "support/TempFolders.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if STRATOLUME_LIVE_TEST_SERVICE
#include "support/LoopbackServer.h"
#endif

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace
{
    // A loopback port that refuses every connection for the whole run: the
    // socket is bound (so no test server can be handed the same port) but
    // never listens.
    class RefusingPort
    {
    public:
        RefusingPort()
        {
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
            handle = ::socket (AF_INET, SOCK_STREAM, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            socklen_t length = sizeof (address);
            if (handle >= 0 && ::bind (handle, (sockaddr*) &address, sizeof (address)) == 0
                && ::getsockname (handle, (sockaddr*) &address, &length) == 0)
                port = ntohs (address.sin_port);
#endif
        }

        ~RefusingPort()
        {
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
            if (handle >= 0)
                ::close (handle);
#endif
        }

        // Port 9 (discard) where no socket could be bound.
        int get() const noexcept { return port > 0 ? port : 9; }

    private:
        int handle = -1;
        int port = 0;
    };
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
    const auto settingsFolder = TempFolders::createUnique ("stratolume-test-settings-");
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
    const RefusingPort refusingPort;
    config.endpoints = Endpoints::allAt ("127.0.0.1", refusingPort.get());
#endif
    config.http.deadlineMs = 3000;
    config.stopTimeoutMs = 3000;
    WeatherService::setDefaultConfig (config);

    const int result = RUN_ALL_TESTS();
    settingsFolder.deleteRecursively();
    return result;
}
