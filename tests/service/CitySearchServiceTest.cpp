/*
 * Tests how typed city text becomes a saved place, a list of choices or a reported failure. Each
 * test scripts the loopback server's search answer, places a request and runs the service's pass
 * by hand on the test's own thread, so the result can be read as soon as the pass returns. The
 * outcome is then checked in three places: the service's info, the settings saved in a temporary
 * folder, and the requests the server recorded. Picks and automatic location go the same way: the
 * request is placed first and takes effect in the next pass.
 */
#include "support/LoopbackServer.h"
#include "support/ServiceTestKit.h"

#include <gtest/gtest.h>

using namespace ServiceTestKit;

namespace
{
    // One Nominatim search hit in the answer form.
    juce::String hit (const char* name, double lat, double lon, double importance, const char* region,
                      const char* countryCode = "jp", int placeRank = 16, const char* addressType = "city",
                      long long osmId = 1000)
    {
        // Both objects are reference counted and start without an owner; wrapping them in a
        // juce::var below takes ownership, so neither needs a delete.
        auto* address = new juce::DynamicObject();
        address->setProperty ("city", juce::String::fromUTF8 (name));
        address->setProperty ("state", juce::String::fromUTF8 (region));
        address->setProperty ("country_code", countryCode);

        auto* o = new juce::DynamicObject();
        o->setProperty ("osm_type", "relation");
        o->setProperty ("osm_id", (juce::int64) osmId);
        // Coordinates go out as strings, the way Nominatim sends them, so 35.66891 becomes
        // "35.6689100" and the service has to parse it back.
        o->setProperty ("lat", juce::String (lat, 7));
        o->setProperty ("lon", juce::String (lon, 7));
        o->setProperty ("name", juce::String::fromUTF8 (name));
        o->setProperty ("addresstype", addressType);
        o->setProperty ("place_rank", placeRank);
        o->setProperty ("importance", importance);
        o->setProperty ("address", juce::var (address));
        return juce::JSON::toString (juce::var (o), true);
    }

    juce::String answer (std::initializer_list<juce::String> hits)
    {
        return "[" + juce::StringArray (hits).joinIntoString (",") + "]";
    }

    class CitySearchService : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The server has to be set up first because the service's configuration needs its
            // port. The fixtures are installed before a test sets its own search answer.
            server.serveFixtures();
            service = std::make_unique<WeatherService> (configFor (server.getPort(), folder.get()));
            service->ensureStarted();
        }

        // Places a city request and runs one pass, as the thread would.
        WeatherService::Info search (const juce::String& text)
        {
            // Placing the request alone changes nothing a test can rely on; the info is read after
            // the pass that handles it.
            service->requestCity (text);
            service->cycle();
            return service->getInfo();
        }

        std::vector<LoopbackServer::Request> searches() const { return server.requestsFor ("search"); }

        // The declaration order matters: members are destroyed in reverse, so the service goes
        // away while its server and settings folder still exist.
        LoopbackServer server;
        TempFolder folder;
        std::unique_ptr<WeatherService> service;
    };
}

TEST_F (CitySearchService, AClearHitIsAcceptedCommittedAndNamed)
{
    server.on ("search", LoopbackServer::Body (answer ({ hit ("Fuchu", 35.66891, 139.47762, 0.52, "Tokyo") })));

    const auto info = search ("Fuchu");
    EXPECT_EQ (info.searchState, WeatherService::searchIdle);
    EXPECT_TRUE (info.searchText.isEmpty());
    EXPECT_TRUE (info.choiceLabels.empty());

    const auto saved = readSettings (folder.get());
    EXPECT_FALSE (saved.autoLocation);
    ASSERT_TRUE (saved.loc.valid);
    EXPECT_EQ (saved.loc.source, "city");
    // The place is saved to two decimals: 35.66891 becomes 35.67 and 139.47762 becomes 139.48. The
    // detailed place is kept as an OSM reference instead, "R1000" from the type "relation" and the
    // default id 1000.
    EXPECT_DOUBLE_EQ (saved.loc.lat, 35.67);
    EXPECT_DOUBLE_EQ (saved.loc.lon, 139.48);
    EXPECT_EQ (saved.loc.detailOsm, "R1000");
    EXPECT_EQ (info.locationMode, WeatherService::locManual);

    const auto requests = searches();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].parameter ("q"), "Fuchu");
    EXPECT_EQ (requests[0].parameter ("accept-language"), "en");
    EXPECT_EQ (requests[0].parameter ("limit"), "20");
    EXPECT_EQ (requests[0].parameter ("featureType"), "settlement");
    EXPECT_TRUE (requests[0].headers["User-Agent"].isNotEmpty());
}

TEST_F (CitySearchService, TypedTextArrivesPercentEncoded)
{
    server.on ("search", LoopbackServer::Body ("[]"));
    search (juce::String::fromUTF8 ("A&q=evil=1, 東京"));

    const auto requests = searches();
    // The number of requests is left open: the text contains a comma and finds nothing, so a
    // second search with the part before the comma may follow. The full text is in the first
    // request.
    ASSERT_FALSE (requests.empty());
    // Nothing typed can add or change a parameter of the request.
    EXPECT_TRUE (requests[0].query.contains ("&q=A%26q%3Devil%3D1%2C%20%E6%9D%B1%E4%BA%AC")) << requests[0].query;
    EXPECT_EQ (requests[0].parameter ("q"), juce::String::fromUTF8 ("A&q=evil=1, 東京"));
    // The Japanese characters in the text put Japanese ahead of English here, while the plain
    // "Fuchu" of the test above asks for English alone.
    EXPECT_EQ (requests[0].parameter ("accept-language"), "ja,en");
    EXPECT_EQ (requests[0].parameter ("format"), "jsonv2");
}

TEST_F (CitySearchService, CloseRivalsAreOfferedAsLabelledChoices)
{
    // The ids 1, 2 and 3 tell the hits apart later. The importances 0.6 and 0.5 are too close for
    // the first to win outright, so the user has to choose.
    server.on ("search", LoopbackServer::Body (answer ({
                             hit ("Fuchu", 35.6689, 139.4776, 0.6, "Tokyo", "jp", 16, "city", 1),
                             hit ("Fuchu", 34.5683, 133.2366, 0.5, "Hiroshima", "jp", 16, "city", 2),
                             hit ("Fuchu", 35.7000, 139.4776, 0.4, "Tokyo", "jp", 16, "city", 3), // same label 3.5 km away
                         })));

    const auto info = search ("Fuchu, Japan");
    EXPECT_EQ (info.searchState, WeatherService::searchChoose);
    EXPECT_EQ (info.searchText, "Fuchu, Japan");
    // The third hit would read "Fuchu, Tokyo, JP" again, so it is left out and two labels remain,
    // the more important first.
    EXPECT_EQ (info.choiceLabels, (std::vector<juce::String> { "Fuchu, Tokyo, JP", "Fuchu, Hiroshima, JP" }));
    EXPECT_EQ (info.choiceGeneration, 1);
    EXPECT_NE (readSettings (folder.get()).loc.source, "city"); // nothing chosen yet

    // Picking the second commits it; the choices are gone.
    service->chooseCandidate (1);
    service->cycle();
    const auto after = service->getInfo();
    EXPECT_EQ (after.searchState, WeatherService::searchIdle);
    EXPECT_TRUE (after.choiceLabels.empty());
    const auto saved = readSettings (folder.get());
    EXPECT_DOUBLE_EQ (saved.loc.lat, 34.57);
    EXPECT_EQ (saved.loc.detailOsm, "R2");

    // A later pick has nothing left to pick from.
    service->chooseCandidate (0);
    service->cycle();
    // Index 0 was Tokyo in the old list; a latitude of 35.67 here would mean that the dropped
    // choices could still be picked.
    EXPECT_DOUBLE_EQ (readSettings (folder.get()).loc.lat, 34.57);
}

TEST_F (CitySearchService, MoreThanEightHitsOfferTheBestEightAndANewSearchReplacesThem)
{
    juce::StringArray hits;
    // Importance rises with i from 0 to 0.5, so the server lists the best hit last. The service
    // has to sort before it cuts to eight, or Springfield10 would be lost.
    for (int i = 0; i < 11; ++i)
        hits.add (hit (("Springfield" + std::to_string (i)).c_str(), 30.0 + i, -90.0, 0.05 * i, "Somewhere", "us"));
    server.on ("search", LoopbackServer::Body ("[" + hits.joinIntoString (",") + "]"));

    auto info = search ("Springfield");
    ASSERT_EQ (info.searchState, WeatherService::searchChoose);
    ASSERT_EQ (info.choiceLabels.size(), 8u);
    EXPECT_EQ (info.choiceLabels.front(), "Springfield10, Somewhere, US");

    // The same search gives the same labels, so only the generation number shows that the list is
    // a new one.
    info = search ("Springfield");
    EXPECT_EQ (info.choiceGeneration, 2);
}

TEST_F (CitySearchService, QualifiersThatFindNothingAreRetriedWithTheCityAlone)
{
    // The answer depends on the text: the qualified search gets an empty list, and only the bare
    // city name gets a hit. Its importance of 0.9 rules out a weak match as the reason for
    // offering it.
    server.on ("search", [] (const LoopbackServer::Request& r) {
        LoopbackServer::Reply reply;
        reply.body = r.parameter ("q") == "Fuchu" ? answer ({ hit ("Fuchu", 35.6689, 139.4776, 0.9, "Tokyo") }) : juce::String ("[]");
        return reply;
    });

    const auto info = search ("Fuchu, Nowhere");
    const auto requests = searches();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].parameter ("q"), "Fuchu, Nowhere");
    EXPECT_EQ (requests[1].parameter ("q"), "Fuchu");
    // Even a single clear hit is offered after a retry, never taken silently.
    EXPECT_EQ (info.searchState, WeatherService::searchChoose);
    EXPECT_EQ (info.choiceLabels.size(), 1u);
}

TEST_F (CitySearchService, FailuresEndAsNotFoundOrUnansweredAndKeepTheSavedPlace)
{
    Settings saved;
    saved.autoLocation = false;
    saved.loc = city ("Kyoto", 35.01, 135.77);
    writeSettings (folder.get(), saved);
    // A new service is built once the file is written, because the one from SetUp was started
    // before Kyoto was saved.
    service = std::make_unique<WeatherService> (configFor (server.getPort(), folder.get()));
    service->ensureStarted();

    // "Not found" only when the search answered with no match; a search
    // that gave no usable answer says why, so nobody corrects the spelling
    // of a place that was never looked up.
    constexpr int notFound = WeatherService::searchNotFound;
    constexpr int unanswered = WeatherService::searchUnanswered;
    using Mode = LoopbackServer::Mode;
    struct Case
    {
        const char* what;
        LoopbackServer::Reply reply;
        const char* typed;
        // How many searches must reach the server: 0 for ",,,", which leaves no city to ask for,
        // and 1 for "Fuchu", which has no qualifier to drop for a retry.
        size_t requests;
        int state;
        HttpFailure failure;
        // The HTTP status expected with the failure: 200 when a reply came but its body was
        // unusable, 0 when no reply came at all. Like failure, it is compared only for unanswered
        // cases.
        long status;
    };
    const Case cases[] {
        { "only separators", {}, ",,,", 0, notFound, HttpFailure::none, 0 },
        { "an object, not a list", { 200, LoopbackServer::Body (R"({"error":"x"})") }, "Fuchu", 1, notFound, HttpFailure::none, 0 },
        { "no usable coordinates", { 200, LoopbackServer::Body (R"([{"name":"Fuchu","lat":"north","lon":"east"}])") }, "Fuchu", 1, notFound, HttpFailure::none, 0 },
        { "a hit at 0, 0", { 200, LoopbackServer::Body (answer ({ hit ("Fuchu", 0.0, 0.0, 0.9, "Null Island") })) }, "Fuchu", 1, notFound, HttpFailure::none, 0 },
        { "a hit off the globe", { 200, LoopbackServer::Body (answer ({ hit ("Fuchu", 95.0, 10.0, 0.9, "Up") })) }, "Fuchu", 1, notFound, HttpFailure::none, 0 },
        { "server error", { 500, LoopbackServer::Body ("[]") }, "Fuchu", 1, unanswered, HttpFailure::httpStatus, 500 },
        { "empty body", { 200, LoopbackServer::Body (""), Mode::emptyBody }, "Fuchu", 1, unanswered, HttpFailure::emptyBody, 200 },
        { "not JSON", { 200, LoopbackServer::Body ("<html>busy</html>") }, "Fuchu", 1, unanswered, HttpFailure::notJson, 200 },
        { "cut short", { 200, LoopbackServer::Body::bytes ("[{\"name\":\"Fu\xE5\xE5\",\"lat\":1") }, "Fuchu", 1, unanswered, HttpFailure::notJson, 200 },
        { "nested too deep", { 200, LoopbackServer::Body (juce::String::repeatedString ("[", 1000)) }, "Fuchu", 1, unanswered, HttpFailure::tooDeep, 200 },
        { "never answers", { 200, LoopbackServer::Body ("[]"), Mode::stall }, "Fuchu", 1, unanswered, HttpFailure::timedOut, 0 },
        { "closes at once", { 200, LoopbackServer::Body ("[]"), Mode::closeAtOnce }, "Fuchu", 1, unanswered, HttpFailure::connectionLost, 0 },
    };

    // One service runs through all the cases in turn, so each search also has to replace the state
    // and text left by the one before.
    for (const auto& c : cases)
    {
        // The server keeps its requests from case to case; without clearing them the count below
        // would include earlier searches.
        server.clearRequests();
        server.on ("search", c.reply);
        const auto info = search (c.typed);
        EXPECT_EQ (info.searchState, c.state) << c.what;
        EXPECT_EQ (info.searchText, c.typed) << c.what;
        if (c.state == unanswered)
        {
            EXPECT_EQ (info.searchFailure.failure, c.failure) << c.what;
            EXPECT_EQ (info.searchFailure.status, c.status) << c.what;
        }
        EXPECT_TRUE (info.choiceLabels.empty()) << c.what;
        EXPECT_EQ (searches().size(), c.requests) << c.what;

        const auto after = readSettings (folder.get());
        EXPECT_EQ (after.loc.name, "Kyoto") << c.what;
        EXPECT_FALSE (after.autoLocation) << c.what;
    }

    // A closed port: nothing answers at all.
    auto config = configFor (1, folder.get());
    // From here on the loopback server is out of play: every endpoint points at a port where the
    // connection itself is expected to fail.
    config.endpoints = Endpoints::allAt ("127.0.0.1", 9);
    service = std::make_unique<WeatherService> (config);
    service->ensureStarted();
    const auto info = search ("Fuchu, Tokyo");
    EXPECT_EQ (info.searchState, unanswered);
    EXPECT_EQ (info.searchFailure.failure, HttpFailure::connectFailed);
    EXPECT_FALSE (info.searchFailure.serverAnswered());
}

TEST_F (CitySearchService, AutomaticLocationDropsOfferedChoices)
{
    server.on ("search", LoopbackServer::Body (answer ({
                             hit ("Fuchu", 35.6689, 139.4776, 0.2, "Tokyo"),
                         })));
    // A lone hit of importance 0.2 is offered, while 0.52 was accepted outright in the first test.
    // The assertion stops the test here if no choice is open, since the pick below would then
    // prove nothing.
    ASSERT_EQ (search ("Fuchu").searchState, WeatherService::searchChoose); // not important enough alone

    // Both requests wait for the same pass, and the pick is placed last. Automatic location must
    // still win, so the result does not depend on which call came last.
    service->requestAutoLocation();
    service->chooseCandidate (0);
    service->cycle();
    // The pick is handled first, then automatic location wins the pass.
    const auto saved = readSettings (folder.get());
    EXPECT_TRUE (saved.autoLocation);
    EXPECT_EQ (service->getInfo().searchState, WeatherService::searchIdle);
    EXPECT_TRUE (service->getInfo().choiceLabels.empty());
}
