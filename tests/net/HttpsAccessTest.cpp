#include "net/HttpAccess.h"
#include "support/LoopbackServer.h"
#include "support/TlsTestKit.h"

#include <gtest/gtest.h>

// Requests over real TLS: the loopback server holds a certificate from an
// authority made for the test, and the request layer is told to trust that
// authority, and only it, through its limits.
namespace
{
    using Mode = LoopbackServer::Mode;

    class HttpsAccess : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (tls.isValid());
            ASSERT_TRUE (tls.serveOn (server));
            limits.connectTimeoutMs = 1000;
            limits.deadlineMs = 600;
            limits.trustedCertificatesFile = tls.trustedFile();
        }

        juce::String address (const juce::String& host = "localhost") const
        {
            return "https://" + host + ":" + juce::String (server.getPort()) + "/";
        }

        const TlsTestKit::TrustedLocalhost tls;
        LoopbackServer server;
        HttpLimits limits;
    };
}

TEST_F (HttpsAccess, AnAnswerArrivesOverVerifiedTlsByNameAndByAddress)
{
    server.on ("ipwho", R"({"ok":true})");

    // By name the lookup is ours and curl gets the address; the name still
    // goes into the handshake and is what the certificate is checked against.
    for (const auto* host : { "localhost", "127.0.0.1" })
    {
        juce::String body;
        EXPECT_TRUE (HttpAccess::getOnce (address (host), body, limits)) << host;
        EXPECT_EQ (body, R"({"ok":true})") << host;
    }

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 2u);
    for (const auto& request : requests)
    {
        EXPECT_TRUE (request.overTls);
        EXPECT_EQ (request.headers["User-Agent"], HttpAccess::userAgent());
    }
    EXPECT_EQ (server.tlsFailures(), 0);
}

TEST_F (HttpsAccess, EveryFaultInsideTlsIsAFalseResult)
{
    struct Case
    {
        const char* what;
        LoopbackServer::Reply reply;
        LoopbackServer::Handshake handshake;
    };
    const auto complete = LoopbackServer::Handshake::complete;
    const Case cases[] {
        { "404", { 404, R"({"error":"nope"})", Mode::normal }, complete },
        { "empty body", { 200, "", Mode::emptyBody }, complete },
        { "closed without answer", { 200, "", Mode::closeAtOnce }, complete },
        { "stalls in the handshake", { 200, R"({"ok":true})", Mode::normal }, LoopbackServer::Handshake::stall },
        { "stalls before the headers", { 200, "", Mode::stall }, complete },
        { "stalls after the headers", { 200, R"({"ok":true})", Mode::stallAfterHeaders }, complete },
        { "trickles for ever", { 200, "", Mode::trickle }, complete },
        { "larger than the cap", { 200, "[" + juce::String::repeatedString ("0,", 600000) + "0]", Mode::normal }, complete },
        { "reset in mid-body", { 200, "[" + juce::String::repeatedString ("0,", 50000) + "0]", Mode::resetMidBody }, complete },
    };

    for (const auto& c : cases)
    {
        server.on ("ipwho", c.reply);
        server.setHandshake (c.handshake);
        juce::String body = "untouched";
        EXPECT_FALSE (HttpAccess::getOnce (address(), body, limits)) << c.what;
        EXPECT_TRUE (body == "untouched" || body.isEmpty()) << c.what;
    }
}

TEST_F (HttpsAccess, ACertificateThatDoesNotVerifyIsNeverAccepted)
{
    const TestCertificates::Authority stranger (tls.getFolder(), "stranger");
    const auto& authority = tls.getAuthority();
    struct Case
    {
        const char* what;
        TestCertificates::ServerIdentity served;
        juce::String trusted;
    };
    const Case cases[] {
        { "signed by an unknown authority", stranger.issue ("stranger-localhost", { "localhost" }), tls.trustedFile() },
        { "for another name", authority.issue ("elsewhere", { "elsewhere.test" }, false), tls.trustedFile() },
        { "expired", authority.issue ("expired", { "localhost" }, true, true), tls.trustedFile() },
        // Without the test's file the system's store is used, which has
        // never heard of the test's authority.
        { "our authority, unknown to the system's store", tls.getLocalhost(), {} },
    };

    server.on ("ipwho", R"({"ok":true})");
    for (const auto& c : cases)
    {
        LoopbackServer faulty;
        faulty.on ("ipwho", R"({"ok":true})");
        ASSERT_TRUE (faulty.serveTls (c.served.certificate, c.served.key)) << c.what;
        auto checked = limits;
        checked.trustedCertificatesFile = c.trusted;

        juce::String body;
        EXPECT_FALSE (HttpAccess::getOnce ("https://localhost:" + juce::String (faulty.getPort()) + "/", body, checked)) << c.what;
        EXPECT_TRUE (body.isEmpty()) << c.what;
        EXPECT_TRUE (faulty.requests().empty()) << c.what << ": a request went through";
        // The server notices the refusal a moment after the client has gone.
        for (int waited = 0; waited < 5000 && faulty.tlsFailures() < faulty.tlsAttempts(); waited += 10)
            juce::Thread::sleep (10);
        EXPECT_EQ (faulty.tlsFailures(), faulty.tlsAttempts()) << c.what;
        EXPECT_GE (faulty.tlsAttempts(), 1) << c.what;
    }
}

TEST_F (HttpsAccess, AStopRequestEndsARequestInEveryState)
{
    struct Case
    {
        const char* what;
        Mode mode;
        LoopbackServer::Handshake handshake;
    };
    const Case cases[] {
        { "in the handshake", Mode::normal, LoopbackServer::Handshake::stall },
        { "before the headers", Mode::stall, LoopbackServer::Handshake::complete },
        { "after the headers", Mode::stallAfterHeaders, LoopbackServer::Handshake::complete },
        { "while trickling", Mode::trickle, LoopbackServer::Handshake::complete },
    };

    auto patient = limits;
    patient.connectTimeoutMs = 60000;
    patient.deadlineMs = 60000;
    for (const auto& c : cases)
    {
        server.on ("ipwho", LoopbackServer::Reply { 200, R"({"ok":true})", c.mode });
        server.setHandshake (c.handshake);

        // The check turns true at its 20th look, some 0.5 s in: the request
        // must end at that very look, not at its deadline a minute later.
        std::atomic<int> checks { 0 };
        juce::String body;
        EXPECT_FALSE (HttpAccess::getOnce (address(), body, patient, [&checks] { return ++checks >= 20; })) << c.what;
        EXPECT_EQ (checks.load(), 20) << c.what;
    }
}
