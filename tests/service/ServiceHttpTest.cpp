/*
 * Checks what the service makes of HTTP failures, first in getText alone and then in whole passes.
 * A loopback server plays every outside service and counts TLS attempts apart from the plain
 * requests it records, which shows how often each address was tried. The pass tests write settings
 * first, call ensureStarted and cycle, and read the file back to see what survived.
 */
#include "support/ServiceTestKit.h"

#include <gtest/gtest.h>

using namespace ServiceTestKit;

TEST (ServiceHttp, GetTextTriesHttpsThenPlainHttp)
{
    TempFolder folder;
    LoopbackServer server;
    // The server treats its root path as ipwho, which is why host + "/" gets this body below.
    server.on ("ipwho", R"({"ok":1})");
    WeatherService service (configFor (server.getPort(), folder.get()));
    // Has no scheme: getText puts https and then http in front itself.
    const auto host = "127.0.0.1:" + juce::String (server.getPort());

    juce::String body;
    EXPECT_TRUE (service.getText (host + "/", body));
    EXPECT_EQ (body, R"({"ok":1})");
    EXPECT_EQ (server.tlsAttempts(), 1);
    EXPECT_EQ (server.requests().size(), 1u);

    // Refused over HTTPS and 404 over HTTP: no answer.
    EXPECT_FALSE (service.getText (host + "/nowhere", body));
    EXPECT_EQ (server.tlsAttempts(), 2);
    EXPECT_EQ (server.requests().size(), 2u);
    // Both tries count: two addresses, each asked over HTTPS and over HTTP.
    EXPECT_EQ (service.getRequestCount(), 4);

    // Once the service is stopping nothing more is sent.
    service.signalThreadShouldExit();
    EXPECT_FALSE (service.getText (host + "/", body));
    EXPECT_FALSE (service.getNominatim ("reverse?format=jsonv2", body));
    EXPECT_EQ (server.tlsAttempts(), 2);
    EXPECT_EQ (server.requests().size(), 2u);
}

TEST (ServiceHttp, IpServicesFailingEveryWayEndAtTheDefaultPlaceWithTheFileIntact)
{
    using Mode = LoopbackServer::Mode;
    struct Case
    {
        const char* what;
        LoopbackServer::Reply reply;
    };
    // The failures cover the status, the body and the connection. The nested row opens 20,000
    // objects and closes none, so reading it has to end as a failure, not in endless recursion.
    const Case cases[] {
        { "404", { 404, "{}", Mode::normal } },
        { "empty body", { 200, "", Mode::emptyBody } },
        { "not JSON", { 200, "<html>", Mode::normal } },
        { "nested too deep", { 200, juce::String::repeatedString ("{\"a\":", 20000), Mode::normal } },
        { "refused answer", { 200, R"({"success":false,"latitude":35.1,"longitude":139.1})", Mode::normal } },
        { "stalls", { 200, "", Mode::stall } },
        { "trickles", { 200, "", Mode::trickle } },
        { "hangs up", { 200, "", Mode::closeAtOnce } },
    };

    for (const auto& c : cases)
    {
        TempFolder folder;
        LoopbackServer server;
        server.serveFixtures();
        for (auto* ipService : { "ip-api", "ipwho", "freeipapi", "ipapi" })
            server.on (ipService, c.reply);

        Settings s;
        // Language 2 is a marker: finding it again after the pass shows that saving the weather
        // kept the other settings.
        s.language = 2;
        s.lastWeather.valid = true;
        s.lastWeather.lat = 1.0;
        s.lastWeather.lon = 1.0;
        s.lastWeather.time = 1;
        writeSettings (folder.get(), s);

        auto config = configFor (server.getPort(), folder.get());
        // The stalling and trickling replies end only at this limit, so it sets how long their
        // rows take.
        config.http.deadlineMs = 300;
        WeatherService service (config);
        service.ensureStarted();
        EXPECT_EQ (service.cycle(), 300000) << c.what;

        EXPECT_EQ (service.getInfo().locationMode, WeatherService::locDefault) << c.what;
        EXPECT_EQ (service.getInfo().status, WeatherService::live) << c.what;
        const auto saved = readSettings (folder.get());
        EXPECT_FALSE (saved.loc.valid) << c.what;
        EXPECT_EQ (saved.language, 2) << c.what;
        EXPECT_TRUE (saved.autoLocation) << c.what;
    }
}

TEST (ServiceHttp, AFailedNamingKeepsTheSavedCityAndTriesAgainNextPass)
{
    TempFolder folder;
    LoopbackServer server;
    server.serveFixtures();
    server.on ("reverse", LoopbackServer::Reply { 500, "", LoopbackServer::Mode::normal });

    Settings s;
    s.autoLocation = false;
    // The last argument leaves nameOk false, which is what makes the pass ask for a name.
    s.loc = city ("Fuchu", 35.67, 139.48, false);
    s.loc.detail = "Fuchu";
    writeSettings (folder.get(), s);

    WeatherService service (configFor (server.getPort(), folder.get()));
    service.ensureStarted();
    service.cycle();

    auto saved = readSettings (folder.get());
    EXPECT_EQ (saved.loc.name, "Fuchu");
    EXPECT_FALSE (saved.loc.nameOk);
    EXPECT_TRUE (saved.lastWeather.valid);
    EXPECT_TRUE (service.getInfo().nameReady); // the raw name is shown

    // Puts the working naming reply back. The recorded requests stay, so the count at the end
    // covers both passes.
    server.serveFixtures();
    service.cycle();
    saved = readSettings (folder.get());
    EXPECT_TRUE (saved.loc.nameOk);
    EXPECT_EQ (saved.loc.name, juce::String::fromUTF8 ("Fuchu, 府中市"));
    EXPECT_EQ (server.requestsFor ("reverse").size(), 2u);
}
