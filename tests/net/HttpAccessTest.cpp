/*
 * Runs the HTTP client against a small server on the loopback interface, so that good answers,
 * broken answers, redirects and stalls can be produced at will. Each test registers a reply under
 * a route name, makes a request and then compares the result with what the server recorded; a
 * request for the bare root gets the reply registered as "ipwho". The choice between two results
 * and the spacing rule are checked as plain functions, without a server.
 */
#include "net/HttpAccess.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

namespace
{
    using Mode = LoopbackServer::Mode;

    // The short deadline keeps the stalling and trickling cases quick. The size cap is left at its
    // default, which the oversized case relies on.
    HttpLimits shortLimits()
    {
        HttpLimits limits;
        limits.connectTimeoutMs = 1000;
        limits.deadlineMs = 600;
        return limits;
    }

    juce::String base (const LoopbackServer& server)
    {
        return "http://127.0.0.1:" + juce::String (server.getPort());
    }
}

TEST (HttpAccess, GetOnceSendsOurHeadersAndReturnsTheBody)
{
    LoopbackServer server;
    server.on ("ipwho", R"({"ok":true})");

    juce::String body;
    ASSERT_TRUE (HttpAccess::getOnce (base (server) + "/", body, shortLimits()));
    EXPECT_EQ (body, R"({"ok":true})");

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].headers["User-Agent"], "Stratolume/0.1 (+https://stratolume.audio)");
    EXPECT_EQ (requests[0].headers["Accept"], "application/json");
    // The same two headers as one block of text, each line ended by CR LF.
    EXPECT_EQ (HttpAccess::headerBlock(), "User-Agent: Stratolume/0.1 (+https://stratolume.audio)\r\nAccept: application/json\r\n");
}

TEST (HttpAccess, EveryFailedAnswerIsAFalseResultThatSaysWhy)
{
    struct Case
    {
        const char* what;
        LoopbackServer::Reply reply;
        HttpFailure failure;
        long status;
        const char* described;
    };
    // The status tells how far the answer got: 0 when no status line arrived, 200 when the headers
    // came and the body then failed. The 600 ms deadline is worded as 1 s. The oversized body is 2
    // * 600000 + 3 = 1200003 bytes, above the 1048576 of 1 MiB, while the reset one has about
    // 100000 and so cannot fail for its size.
    const Case cases[] {
        { "404", { 404, R"({"error":"nope"})", Mode::normal }, HttpFailure::httpStatus, 404, "HTTP status 404" },
        { "500", { 500, "oops", Mode::normal }, HttpFailure::httpStatus, 500, "HTTP status 500" },
        { "empty body", { 200, "", Mode::emptyBody }, HttpFailure::emptyBody, 200, "an empty answer" },
        { "closed without answer", { 200, "", Mode::closeAtOnce }, HttpFailure::connectionLost, 0, "the connection was lost" },
        { "reset in mid-body", { 200, "[" + juce::String::repeatedString ("0,", 50000) + "0]", Mode::resetMidBody }, HttpFailure::connectionLost, 200, "the connection was lost" },
        { "stalls after accepting", { 200, "", Mode::stall }, HttpFailure::timedOut, 0, "no answer within 1 s" },
        { "stalls after the headers", { 200, "{}", Mode::stallAfterHeaders }, HttpFailure::timedOut, 200, "no answer within 1 s" },
        { "trickles for ever", { 200, "", Mode::trickle }, HttpFailure::timedOut, 200, "no answer within 1 s" },
        { "larger than the cap", { 200, "[" + juce::String::repeatedString ("0,", 600000) + "0]", Mode::normal }, HttpFailure::tooLarge, 200, "the answer is larger than 1 MiB" },
    };

    for (const auto& c : cases)
    {
        LoopbackServer server;
        server.on ("ipwho", c.reply);
        // A marker that shows whether a failed request leaves part of an answer behind: the body
        // may stay as it was or be emptied, nothing else.
        juce::String body = "untouched";
        EXPECT_FALSE (HttpAccess::getOnce (base (server) + "/", body, shortLimits())) << c.what;
        EXPECT_TRUE (body == "untouched" || body.isEmpty()) << c.what;

        // A second request to the same server, because getOnce gives only true or false while
        // fetch also gives the reason and the status.
        const auto result = HttpAccess::fetch (base (server) + "/", body, shortLimits());
        EXPECT_EQ (result.failure, c.failure) << c.what;
        EXPECT_EQ (result.status, c.status) << c.what;
        EXPECT_TRUE (HttpAccess::describe (result, shortLimits()).startsWith (c.described)) << c.what << ": "
                                                                                            << HttpAccess::describe (result, shortLimits());
    }
}

TEST (HttpAccess, OfTwoAttemptsTheOneTheServerAnsweredIsTold)
{
    const HttpResult refused { HttpFailure::connectFailed }, status { HttpFailure::httpStatus, 500 }, fine {};
    // Both orders are tried, so the choice depends on the results and not on which attempt came
    // first.
    EXPECT_EQ (HttpAccess::moreTelling (status, refused).failure, HttpFailure::httpStatus);
    EXPECT_EQ (HttpAccess::moreTelling (refused, status).failure, HttpFailure::httpStatus);
    EXPECT_EQ (HttpAccess::moreTelling (refused, HttpResult { HttpFailure::timedOut }).failure, HttpFailure::timedOut);
    EXPECT_TRUE (HttpAccess::moreTelling (status, fine).ok());
}

TEST (HttpAccess, NothingListeningAndForeignSchemesFail)
{
    // Port 0 lets the system choose a free port; closing the socket again leaves a port number on
    // which nothing listens.
    juce::StreamingSocket probe;
    probe.createListener (0, "127.0.0.1");
    const int closedPort = probe.getBoundPort();
    probe.close();

    juce::String body;
    EXPECT_EQ (HttpAccess::fetch ("http://127.0.0.1:" + juce::String (closedPort) + "/", body, shortLimits()).failure,
               HttpFailure::connectFailed);
    EXPECT_EQ (HttpAccess::fetch ("file:///etc/hostname", body, shortLimits()).failure, HttpFailure::badAddress);
    // An address without a scheme is turned down like a foreign one, not completed to http.
    EXPECT_EQ (HttpAccess::fetch ("127.0.0.1/", body, shortLimits()).failure, HttpFailure::badAddress);
    EXPECT_FALSE (HttpAccess::getOnce ("http://127.0.0.1:" + juce::String (closedPort) + "/", body, shortLimits()));
}

TEST (HttpAccess, AStopRequestEndsARequestInFlight)
{
    LoopbackServer server;
    server.on ("ipwho", LoopbackServer::Reply { 200, "", Mode::stall });

    HttpLimits patient;
    patient.deadlineMs = 60000;
    std::atomic<int> checks { 0 };
    juce::String body;
    // The check turns true after a few polls: the request must end then,
    // long before its deadline.
    EXPECT_EQ (HttpAccess::fetch (base (server) + "/", body, patient, [&checks] { return ++checks > 5; }).failure, HttpFailure::stopped);
    // One recorded request shows that the server was reached before the stop and that a stopped
    // request is not tried again.
    EXPECT_EQ (server.requests().size(), 1u);
}

TEST (HttpAccess, RedirectsAreFollowedUpToTheLimitAndOnlyToWebAddresses)
{
    // Each hop is looked up and connected anew, by name as real services are.
    LoopbackServer server;
    const auto at = [&server] (const juce::String& path) { return "http://localhost:" + juce::String (server.getPort()) + path; };
    const auto hop = [] (int status, const juce::String& to) { return LoopbackServer::Reply { status, "", Mode::normal, to }; };
    // Counts down one hop per request: /reverse/3 answers 301 to 2, then 302 to 1, then 301 to 0,
    // which answers 200. That makes four requests for three redirects, and both status codes are
    // covered.
    server.on ("reverse", [&] (const LoopbackServer::Request& r) {
        const int n = r.path.fromFirstOccurrenceOf ("/reverse/", false, false).getIntValue();
        return n > 0 ? hop (n % 2 == 0 ? 302 : 301, at ("/reverse/" + juce::String (n - 1))) : LoopbackServer::Reply { 200, R"({"at":0})" };
    });
    server.on ("lookup", hop (307, "file:///etc/hostname"));
    server.on ("search", hop (302, ""));

    struct Case
    {
        juce::String path;
        HttpFailure failure;
        size_t requests;
    };
    const Case cases[] {
        { "/reverse/3", HttpFailure::none, 4 },             // three redirects: the limit
        { "/reverse/4", HttpFailure::tooManyRedirects, 4 }, // a fourth is not followed
        { "/lookup", HttpFailure::redirectRefused, 1 },     // not a web address
        { "/search", HttpFailure::httpStatus, 1 },          // a redirect status without a target
    };

    for (const auto& c : cases)
    {
        // The server is shared by all cases, so the record is emptied to count only this case's
        // hops.
        server.clearRequests();
        juce::String body;
        EXPECT_EQ (HttpAccess::fetch (at (c.path), body, shortLimits()).failure, c.failure) << c.path;
        EXPECT_EQ (body, c.failure == HttpFailure::none ? R"({"at":0})" : "") << c.path;
        EXPECT_EQ (server.requests().size(), c.requests) << c.path;
    }
}

TEST (HttpAccess, QueryValuesArriveEncodedAndUnsplit)
{
    LoopbackServer server;
    server.on ("search", "[]");

    // Holds the characters that would split or change a query if sent as they are: &, =, a space
    // and +, besides text outside ASCII.
    const auto city = juce::String::fromUTF8 ("A&B=C 府中+");
    juce::String body;
    ASSERT_TRUE (HttpAccess::getOnce (base (server) + "/search?accept-language=" + HttpAccess::escapeParameter ("ja,en")
                                          + "&fields=a,b&q=" + HttpAccess::escapeParameter (city),
                                      body, shortLimits()));

    const auto request = server.requests().at (0);
    // The bare comma in fields arrives as %2C too, while the values escaped beforehand are not
    // escaped a second time. A space becomes %20, and a plus sign %2B so that it cannot be read as
    // a space.
    EXPECT_EQ (request.query, "accept-language=ja%2Cen&fields=a%2Cb&q=A%26B%3DC%20%E5%BA%9C%E4%B8%AD%2B");
    EXPECT_EQ (request.parameter ("q"), city);
    EXPECT_EQ (HttpAccess::escapeParameter ("a-b_c.d~(e)"), "a-b_c.d~(e)");
}

TEST (HttpAccess, SpacingWaitsOnlyForTheRestOfTheInterval)
{
    struct Case
    {
        juce::int64 now, previous;
        juce::int64 wait;
    };
    // With an interval of 1100 ms, 300 ms gone leaves 800 to wait, 1099 leaves 1 and 1100 leaves
    // none. With the clock set back by 5000, plain subtraction would give a wait of 6100.
    const Case cases[] {
        { 1000000, 0, 0 }, // first request ever
        { 1000300, 1000000, 800 },
        { 1001100, 1000000, 0 },
        { 1001099, 1000000, 1 },
        { 1000000, 1005000, 0 }, // clock set back: no delay
    };
    for (const auto& c : cases)
        EXPECT_EQ (HttpAccess::spacingWaitMs (c.now, c.previous, 1100), c.wait) << c.now - c.previous;
}

TEST (HttpAccess, MalformedUtf8ArrivesAsReplacementCharacters)
{
    LoopbackServer server;
    // C3 opens a two-byte character and F0 9F a four-byte one, and both are cut off by the closing
    // quote. That quote must survive the repair, or the JSON would no longer parse.
    server.on ("ipwho", LoopbackServer::Reply { 200, LoopbackServer::Body::bytes ("{\"city\":\"Osaka\xC3\",\"x\":\"\xF0\x9F\"}"), Mode::normal });

    juce::String body;
    ASSERT_TRUE (HttpAccess::getOnce (base (server) + "/", body, shortLimits()));
    const auto answer = juce::JSON::parse (body);
    ASSERT_TRUE (answer.isObject());
    EXPECT_EQ (answer["city"].toString(), juce::String::fromUTF8 ("Osaka\xEF\xBF\xBD"));
    // Only the presence of U+FFFD is checked, so the number of replacements for the two stray
    // bytes is left open.
    EXPECT_TRUE (answer["x"].toString().containsChar ((juce::juce_wchar) 0xFFFD));
}
