#include "support/Fixtures.h"
#include "support/ServiceTestKit.h"
#include "support/TlsTestKit.h"

#include <gtest/gtest.h>

using namespace ServiceTestKit;

// Whole passes of the service with every outside service behind a loopback
// server that speaks TLS (and plain HTTP on the same port, for the fallback),
// reached by name as the real ones are.
namespace
{
    using Mode = LoopbackServer::Mode;

    class ServiceHttps : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (tls.isValid());
            server.serveFixtures();
        }

        WeatherService::Config config() const
        {
            auto c = configFor (server.getPort(), tls.getFolder());
            c.endpoints = Endpoints::allAt ("localhost", server.getPort());
            c.http.trustedCertificatesFile = tls.trustedFile();
            return c;
        }

        std::vector<LoopbackServer::Request> plainRequests() const
        {
            std::vector<LoopbackServer::Request> plain;
            for (const auto& r : server.requests())
                if (! r.overTls)
                    plain.push_back (r);
            return plain;
        }

        const TlsTestKit::TrustedLocalhost tls;
        LoopbackServer server;
    };
}

TEST_F (ServiceHttps, APassRunsWhollyOverVerifiedTls)
{
    ASSERT_TRUE (tls.serveOn (server));

    WeatherService service (config());
    service.ensureStarted();
    service.cycle();

    EXPECT_EQ (service.getInfo().status, WeatherService::live);
    EXPECT_EQ (service.getInfo().placeName, juce::String::fromUTF8 ("宮町, 府中市"));
    // ip-api speaks plain HTTP only; everything else went over TLS once.
    const auto plain = plainRequests();
    ASSERT_EQ (plain.size(), 1u);
    EXPECT_EQ (plain[0].service, "ip-api");
    EXPECT_EQ (server.requestsFor ("forecast").size(), 1u);
    EXPECT_TRUE (server.requestsFor ("forecast")[0].overTls);
    EXPECT_EQ (server.tlsFailures(), 0);
}

TEST_F (ServiceHttps, ACertificateThatDoesNotVerifyFallsBackToPlainHttpAndIsNeverUsed)
{
    const TestCertificates::Authority stranger (tls.getFolder(), "stranger");
    const auto identity = stranger.issue ("localhost", { "localhost" });
    ASSERT_TRUE (server.serveTls (identity.certificate, identity.key));

    WeatherService service (config());
    service.ensureStarted();
    service.cycle();

    // Each request tried HTTPS, was refused in the handshake, and came again
    // over plain HTTP, which answered.
    EXPECT_EQ (service.getInfo().status, WeatherService::live);
    EXPECT_GE (server.tlsAttempts(), 2); // the forecast and the naming
    EXPECT_TRUE (eventually ([&] { return server.tlsFailures() == server.tlsAttempts(); }));
    for (const auto& r : server.requests())
        EXPECT_FALSE (r.overTls) << r.service;
    EXPECT_EQ (server.requestsFor ("forecast").size(), 1u);
}

TEST_F (ServiceHttps, AForecastFaultOverTlsIsTriedAgainOverPlainHttpAsAnyFailureIs)
{
    ASSERT_TRUE (tls.serveOn (server));

    // The fault happens over TLS only; plain HTTP answers the fixture. A body
    // that arrives whole is an answer, even one nested too deep to read: it
    // is not asked again, and the pass ends offline.
    struct Case
    {
        const char* what;
        LoopbackServer::Reply overTls;
        bool triedAgain;
        int status;
    };
    const Case cases[] {
        { "stalls after the headers", { 200, "{}", Mode::stallAfterHeaders }, true, WeatherService::live },
        { "trickles", { 200, "", Mode::trickle }, true, WeatherService::live },
        { "larger than the cap", { 200, "[" + juce::String::repeatedString ("0,", 600000) + "0]", Mode::normal }, true, WeatherService::live },
        { "reset in mid-body", { 200, "[" + juce::String::repeatedString ("0,", 50000) + "0]", Mode::resetMidBody }, true, WeatherService::live },
        { "nested too deep", { 200, juce::String::repeatedString ("[", 100000), Mode::normal }, false, WeatherService::offline },
    };

    for (const auto& c : cases)
    {
        server.clearRequests();
        server.on ("forecast", [&c] (const LoopbackServer::Request& r) {
            return r.overTls ? c.overTls : LoopbackServer::Reply { 200, Fixtures::forecast (12.0), Mode::normal };
        });

        Settings s;
        s.autoLocation = false;
        s.loc = city ("Sapporo", 43.06, 141.35);
        writeSettings (tls.getFolder(), s);
        WeatherService service (config());
        service.ensureStarted();
        service.cycle();

        EXPECT_EQ (service.getInfo().status, c.status) << c.what;
        const auto forecasts = server.requestsFor ("forecast");
        ASSERT_EQ (forecasts.size(), c.triedAgain ? 2u : 1u) << c.what;
        EXPECT_TRUE (forecasts[0].overTls) << c.what;
        if (c.triedAgain)
        {
            EXPECT_FALSE (forecasts[1].overTls) << c.what;
        }
    }
}
