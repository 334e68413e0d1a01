/*
 * Checks where the service believes the computer is: which IP location services it asks, when it
 * trusts a saved place instead, and what it falls back to. Tests write a settings file where one
 * is needed, program the loopback server's answers, run one pass by calling cycle() directly, and
 * then compare the requests received, the published Info and the settings file. ensureStarted()
 * comes before cycle(), and programmed answers must be in place before the pass.
 */
#include "support/Fixtures.h"
#include "support/ServiceTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ServiceTestKit;

namespace
{
    using Mode = LoopbackServer::Mode;
    constexpr juce::int64 minutes = 60000;

    // Makes a saved place as an earlier automatic pass would leave it. The time is set back by
    // ageMs from now, so a negative age gives a time in the future.
    SavedLocation autoLocation (double lat, double lon, juce::int64 ageMs, bool nameOk = true)
    {
        SavedLocation loc;
        loc.valid = true;
        loc.lat = lat;
        loc.lon = lon;
        loc.name = juce::String::fromUTF8 ("宮町, 府中市");
        loc.source = "auto";
        loc.country = "JP";
        loc.nameOk = nameOk;
        loc.time = juce::Time::currentTimeMillis() - ageMs;
        return loc;
    }

    void failAllIpServices (LoopbackServer& server)
    {
        for (auto* service : { "ip-api", "ipwho", "freeipapi", "ipapi" })
            server.on (service, LoopbackServer::Reply { 503, "", Mode::normal });
    }

    // Leaves out the forecast and naming requests and keeps the rest in order of arrival, repeats
    // included, so comparing with a list also proves that no service was asked twice.
    juce::StringArray servicesAsked (const LoopbackServer& server)
    {
        juce::StringArray asked;
        for (const auto& r : server.requests())
            if (r.service != "forecast" && r.service != "reverse" && r.service != "lookup")
                asked.add (r.service);
        return asked;
    }
}

TEST (IpLocation, ServicesAreAskedInOrderUntilOneAnswers)
{
    TempFolder folder;
    LoopbackServer server;
    server.serveFixtures();
    server.on ("ip-api", Fixtures::ipApiFail);

    WeatherService service (configFor (server.getPort(), folder.get()));
    service.ensureStarted();
    service.cycle();

    EXPECT_EQ (servicesAsked (server), juce::StringArray ("ip-api", "ipwho"));
    const auto ipApi = server.requestsFor ("ip-api").at (0);
    EXPECT_EQ (ipApi.query, "fields=status%2Cmessage%2Ccountry%2CcountryCode%2CregionName%2Ccity%2Clat%2Clon");

    const auto saved = readSettings (folder.get());
    EXPECT_TRUE (saved.autoLocation);
    EXPECT_EQ (saved.loc.source, "auto");
    // These coordinates come from the second service's answer, as the first one reported a
    // failure.
    EXPECT_DOUBLE_EQ (saved.loc.lat, 34.69);
    EXPECT_DOUBLE_EQ (saved.loc.lon, 135.50);
    EXPECT_EQ (service.getInfo().locationMode, WeatherService::locAuto);

    // ip-api is plain HTTP only: no TLS attempt before it; the other
    // services and the forecast try HTTPS first.
    const auto requests = server.requests();
    EXPECT_EQ (requests.front().service, "ip-api");
}

TEST (IpLocation, EveryServiceFailingFallsBackToTheSavedPlaceOrTokyo)
{
    // No saved place: the default place stands in, nothing is saved, and
    // passes repeat every five minutes while the weather comes through.
    {
        TempFolder folder;
        LoopbackServer server;
        server.serveFixtures();
        failAllIpServices (server);
        // Replaces the 503 set just above: the last service does answer, but with a latitude that
        // is no number, which must count as a failure like the others.
        server.on ("ipapi", R"({"ip":"1.2.3.4","latitude":"abc","longitude":2})");

        WeatherService service (configFor (server.getPort(), folder.get()));
        service.ensureStarted();
        // cycle() returns the wait until the next pass in milliseconds: 300000 is five minutes,
        // against the usual 900000, or fifteen, in the second half of this test.
        EXPECT_EQ (service.cycle(), 300000);

        EXPECT_EQ (servicesAsked (server), juce::StringArray ("ip-api", "ipwho", "freeipapi", "ipapi"));
        const auto info = service.getInfo();
        EXPECT_EQ (info.locationMode, WeatherService::locDefault);
        EXPECT_EQ (info.placeName, juce::String::fromUTF8 ("東京"));
        EXPECT_EQ (server.requestsFor ("forecast").at (0).parameter ("latitude"), "35.70");
        EXPECT_TRUE (server.requestsFor ("reverse").empty());

        const auto saved = readSettings (folder.get());
        EXPECT_FALSE (saved.loc.valid);
        // The weather is kept even though the default place itself is not saved.
        EXPECT_TRUE (saved.lastWeather.valid);
    }

    // A saved city stays in use while automatic location is on.
    {
        TempFolder folder;
        LoopbackServer server;
        server.serveFixtures();
        failAllIpServices (server);
        Settings s;
        s.loc = city ("Fuchu", 35.67, 139.48);
        writeSettings (folder.get(), s);

        WeatherService service (configFor (server.getPort(), folder.get()));
        service.ensureStarted();
        EXPECT_EQ (service.cycle(), 900000);
        EXPECT_EQ (service.getInfo().locationMode, WeatherService::locManual);
        EXPECT_EQ (server.requestsFor ("forecast").at (0).parameter ("latitude"), "35.67");
        EXPECT_EQ (readSettings (folder.get()).loc.name, "Fuchu");
    }
}

TEST (IpLocation, RecentAutomaticLocationsAreReused)
{
    struct Case
    {
        const char* what;
        SavedLocation loc;
        bool asks;
    };
    // The limit is six hours: 359 minutes is 21540000 ms and leaves a minute for the test's own
    // running time, while 360 minutes is 21600000 ms and already asks again. A time in the future
    // is not taken as recent, and a city is not an automatic location however new it is.
    const Case cases[] {
        { "5 h 59 min old", autoLocation (35.67, 139.48, 359 * minutes), false },
        { "6 h old", autoLocation (35.67, 139.48, 360 * minutes), true },
        { "from the future", autoLocation (35.67, 139.48, -10 * minutes), true },
        { "a city while automatic location is on", city ("Kyoto", 35.01, 135.77), true },
    };

    for (const auto& c : cases)
    {
        TempFolder folder;
        LoopbackServer server;
        server.serveFixtures();
        Settings s;
        s.loc = c.loc;
        writeSettings (folder.get(), s);

        WeatherService service (configFor (server.getPort(), folder.get()));
        service.ensureStarted();
        service.cycle();

        EXPECT_EQ (! servicesAsked (server).isEmpty(), c.asks) << c.what;
        const auto saved = readSettings (folder.get());
        EXPECT_EQ (saved.loc.source, "auto") << c.what;
        if (c.asks)
        {
            EXPECT_DOUBLE_EQ (saved.loc.lat, 35.67) << c.what; // the ip-api fixture, rounded
        }
    }
}

TEST (IpLocation, ANamedPlaceKeepsItsNameWhileTheComputerStays)
{
    // ip-api answers 35.6689, 139.4776, which rounds to 35.67, 139.48.
    struct Case
    {
        const char* what;
        double previousLat;
        bool keepsName;
    };
    // The new latitude is 35.67, so 35.66 is one hundredth away and keeps its name, while 35.65 is
    // two hundredths away and is named afresh.
    const Case cases[] {
        { "0.01 degrees away", 35.66, true },
        { "0.02 degrees away", 35.65, false },
    };

    for (const auto& c : cases)
    {
        TempFolder folder;
        LoopbackServer server;
        server.serveFixtures();
        server.on ("reverse", Fixtures::reverseJa);
        Settings s;
        // Seven hours is past the six-hour limit, so the services are asked again; a newer place
        // would be reused whole and the distance would not be tested.
        s.loc = autoLocation (c.previousLat, 139.48, 7 * 60 * minutes);
        s.loc.name = "Previously resolved";
        writeSettings (folder.get(), s);

        WeatherService service (configFor (server.getPort(), folder.get()));
        service.ensureStarted();
        service.cycle();

        const auto saved = readSettings (folder.get());
        EXPECT_TRUE (saved.loc.nameOk) << c.what;
        // A kept name costs no naming request, so the naming service is asked exactly when the
        // place has moved too far.
        EXPECT_EQ (server.requestsFor ("reverse").empty(), c.keepsName) << c.what;
        EXPECT_EQ (saved.loc.name, c.keepsName ? juce::String ("Previously resolved")
                                               : juce::String::fromUTF8 ("宮町, 府中市"))
            << c.what;
        EXPECT_EQ (service.getInfo().placeName, saved.loc.name) << c.what;
        EXPECT_TRUE (service.getInfo().nameReady) << c.what;
    }
}

TEST (IpLocation, AutomaticLocationOffUsesTheSavedPlaceWithoutAsking)
{
    TempFolder folder;
    LoopbackServer server;
    server.serveFixtures();
    Settings s;
    s.autoLocation = false;
    // At 100 hours the place is far past the six-hour limit, which does not apply while automatic
    // location is off.
    s.loc = autoLocation (35.67, 139.48, 100 * 60 * minutes);
    writeSettings (folder.get(), s);

    WeatherService service (configFor (server.getPort(), folder.get()));
    service.ensureStarted();
    service.cycle();

    EXPECT_TRUE (servicesAsked (server).isEmpty());
    // The mode is locManual although the saved source is "auto": with the setting off, the place
    // counts as a fixed choice.
    EXPECT_EQ (service.getInfo().locationMode, WeatherService::locManual);
}
