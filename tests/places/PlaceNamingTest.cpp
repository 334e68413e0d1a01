/*
 * Runs resolveName of a real WeatherService against a loopback server standing in for Nominatim,
 * and checks both the requests sent and what changes in the location. The country sets the
 * language of the reverse request, whose answer gives district and municipality; a city that was
 * searched for may need a second lookup for its own name. Name, country and nameOk change together
 * on success, and a failure leaves them alone. The last test covers the waiting time between
 * requests.
 */
#include "places/PlaceNaming.h"
#include "support/Fixtures.h"
#include "support/ServiceTestKit.h"

#include <gtest/gtest.h>

using namespace ServiceTestKit;

namespace
{
    using Mode = LoopbackServer::Mode;

    // A location as found by IP address, with a provisional name. The name "Fuchu" is what the
    // failure tests expect to find again.
    SavedLocation automatic (const juce::String& country)
    {
        SavedLocation loc;
        loc.valid = true;
        loc.lat = 35.67;
        loc.lon = 139.48;
        loc.name = "Fuchu";
        loc.source = "auto";
        loc.country = country;
        return loc;
    }

    // The fields go in front of a fixed country code, so they must be non-empty and without a
    // comma at the end. That code is why successful cases end with the country JP.
    juce::String address (const char* fields)
    {
        return R"({"place_id":1,"address":{)" + juce::String::fromUTF8 (fields) + R"(,"country_code":"jp"}})";
    }

    // Built anew for each case, so recorded requests do not carry over. The order of the members
    // matters: the service is made from the server's port and the folder, and is destroyed before
    // them.
    struct Naming
    {
        TempFolder folder;
        LoopbackServer server;
        WeatherService service { configFor (server.getPort(), folder.get()) };

        juce::StringArray languagesAsked (const char* kind) const
        {
            juce::StringArray languages;
            for (const auto& r : server.requestsFor (kind))
                languages.add (r.parameter ("accept-language"));
            return languages;
        }
    };
}

TEST (PlaceNaming, TheDefaultPlaceIsNamedWithoutAnyRequest)
{
    Naming n;
    auto loc = PlaceNaming::defaultLocation();
    EXPECT_EQ (loc.name, "Tokyo");
    EXPECT_DOUBLE_EQ (loc.lat, 35.7);
    EXPECT_DOUBLE_EQ (loc.lon, 139.7);

    // The built-in place gets its local name, country and nameOk without the network, which the
    // empty request list confirms.
    n.service.resolveName (loc);
    EXPECT_EQ (loc.name, juce::String::fromUTF8 ("東京"));
    EXPECT_EQ (loc.country, "JP");
    EXPECT_TRUE (loc.nameOk);
    EXPECT_TRUE (n.server.requests().empty());
}

TEST (PlaceNaming, NamesAreAskedInTheCountrysLanguage)
{
    struct Case
    {
        const char* country;
        const char* languages;
        const char* finalCountry;
    };
    // A usable code settles the language at once, and the answer's country replaces it without a
    // second request, as US becomes JP. Without a usable code English is asked first; the answer
    // then reveals JP, and the request is repeated in Japanese.
    const Case cases[] {
        { "US", "en", "JP" },
        { "jp", "ja", "JP" },
        { "JPN", "en,ja", "JP" },
        { "", "en,ja", "JP" },
    };

    for (const auto& c : cases)
    {
        Naming n;
        n.server.on ("reverse", [] (const LoopbackServer::Request& r) {
            return LoopbackServer::Reply { 200, r.parameter ("accept-language") == "ja" ? Fixtures::reverseJa : Fixtures::reverseEn, Mode::normal };
        });

        auto loc = automatic (c.country);
        n.service.resolveName (loc);
        // The joined list checks the number and the order of the requests together: "en,ja" means
        // exactly two.
        EXPECT_EQ (n.languagesAsked ("reverse").joinIntoString (","), c.languages) << c.country;
        EXPECT_TRUE (loc.nameOk) << c.country;
        EXPECT_EQ (loc.country, c.finalCountry) << c.country;
    }
}

TEST (PlaceNaming, ReverseRequestCarriesTheCoordinates)
{
    Naming n;
    n.server.on ("reverse", Fixtures::reverseJa);
    auto loc = automatic ("JP");
    // Rounds to zero from below, so the request must say 0.00 and not -0.00.
    loc.lat = -0.004;
    n.service.resolveName (loc);

    const auto request = n.server.requestsFor ("reverse").at (0);
    EXPECT_EQ (request.path, "/reverse");
    EXPECT_EQ (request.query, "format=jsonv2&zoom=12&addressdetails=1&lat=0.00&lon=139.48&accept-language=ja");
}

TEST (PlaceNaming, NamesJoinDistrictAndMunicipality)
{
    struct Case
    {
        const char* fields;
        const char* name;
    };
    // The district comes first, then the municipality. A district equal to the municipality is
    // passed over for the next one, so T with borough U gives "U, T". city_district goes before
    // suburb, and it can stand alone when there is no municipality.
    const Case cases[] {
        { R"("city":"A","suburb":"B")", "B, A" },
        { R"("city":"A","suburb":"A")", "A" },
        { R"("county":"C")", "C" },
        { R"("town":"T","city_district":"T","borough":"U")", "U, T" },
        { R"("village":"V","suburb":"S","city_district":"D")", "D, V" },
        { R"("municipality":"M")", "M" },
        { R"("city_district":"D","suburb":"S")", "D" },
    };

    for (const auto& c : cases)
    {
        Naming n;
        n.server.on ("reverse", address (c.fields));
        auto loc = automatic ("JP");
        n.service.resolveName (loc);
        EXPECT_EQ (loc.name, c.name) << c.fields;
        EXPECT_TRUE (loc.nameOk) << c.fields;
    }
}

TEST (PlaceNaming, ACityIsNamedByItsOwnNameAndItsMunicipality)
{
    struct Case
    {
        const char* what;
        const char* detailOsm;
        const char* reverse;
        const char* lookup;
        const char* name;
        bool ok;
    };
    // Without an OSM object the stored detail "P" is the city's own name, and the municipality is
    // added only if it differs. With an object the name must come from the lookup; when that
    // yields none, the old name stays and nameOk remains false, although the reverse answer was
    // good.
    const Case cases[] {
        { "no OSM object, same municipality", "", R"("city":"P")", "", "P", true },
        { "no OSM object, other municipality", "", R"("city":"Q")", "", "P, Q", true },
        { "looked up in the local language", "R1758858", R"("city":"東京都")", Fixtures::lookup, "府中市, 東京都", true },
        { "lookup finds nothing", "R1758858", R"("city":"Q")", "[]", "Fuchu", false },
        { "lookup without names", "R1758858", R"("city":"Q")", R"([{"name":""},{"osm_id":1}])", "Fuchu", false },
    };

    for (const auto& c : cases)
    {
        Naming n;
        n.server.on ("reverse", address (c.reverse));
        n.server.on ("lookup", c.lookup);

        SavedLocation loc = city ("Fuchu", 35.67, 139.48, false);
        loc.detail = "P";
        loc.detailOsm = c.detailOsm;
        n.service.resolveName (loc);

        EXPECT_EQ (loc.name, juce::String::fromUTF8 (c.name)) << c.what;
        EXPECT_EQ (loc.nameOk, c.ok) << c.what;
        // Only the cases with an OSM object send a lookup, so only they have a request to inspect.
        if (*c.detailOsm != 0)
        {
            const auto lookup = n.server.requestsFor ("lookup").at (0);
            EXPECT_EQ (lookup.query, "format=jsonv2&osm_ids=R1758858&accept-language=ja") << c.what;
        }
    }
}

TEST (PlaceNaming, FailuresLeaveTheLocationAsItWas)
{
    struct Case
    {
        const char* what;
        LoopbackServer::Reply reply;
    };
    // The case without a municipality still carries the country code jp, yet the country must stay
    // empty: an answer that gives no name gives nothing at all. A suburb alone is not enough for a
    // name.
    const Case cases[] {
        { "at sea", { 200, Fixtures::reverseAtSea, Mode::normal } },
        { "no municipality", { 200, address (R"("state":"Tokyo","suburb":"S")"), Mode::normal } },
        { "404", { 404, "", Mode::normal } },
        { "not JSON", { 200, "Service Unavailable", Mode::normal } },
        { "empty", { 200, "", Mode::emptyBody } },
        { "stall", { 200, "", Mode::stall } },
    };

    for (const auto& c : cases)
    {
        Naming n;
        n.server.on ("reverse", c.reply);
        auto loc = automatic ("");
        n.service.resolveName (loc);
        EXPECT_EQ (loc.name, "Fuchu") << c.what;
        EXPECT_EQ (loc.country, "") << c.what;
        EXPECT_FALSE (loc.nameOk) << c.what;
    }

    // The language retry failing changes nothing either, not even the country.
    Naming n;
    // The English answer is good and names the country, but the repeat in Japanese fails with 500.
    // Storing the first answer's country before the second arrived would show up here.
    n.server.on ("reverse", [] (const LoopbackServer::Request& r) {
        return r.parameter ("accept-language") == "ja" ? LoopbackServer::Reply { 500, "", Mode::normal }
                                                       : LoopbackServer::Reply { 200, Fixtures::reverseEn, Mode::normal };
    });
    auto loc = automatic ("");
    n.service.resolveName (loc);
    EXPECT_EQ (loc.country, "");
    EXPECT_FALSE (loc.nameOk);
}

TEST (PlaceNaming, NominatimRequestsAreSpacedAndStopPromptly)
{
    TempFolder folder;
    LoopbackServer server;
    server.on ("reverse", Fixtures::reverseJa);
    auto config = configFor (server.getPort(), folder.get());
    // Has to be set before the service is built from the configuration, which is why this test
    // does not use Naming. A minute is long enough that the second request cannot slip out by
    // itself.
    config.nominatimSpacingMs = 60000;
    WeatherService service (config);

    juce::String body;
    // The first request of a service goes out at once.
    EXPECT_TRUE (service.getNominatim ("reverse?format=jsonv2&lat=1.00&lon=1.00", body));

    // The second would wait a minute; a stop request ends the wait unsent.
    std::thread stopper ([&service] { juce::Thread::sleep (150); service.signalThreadShouldExit(); });
    // The wait runs on this thread while the other one gives the stop signal after 150 ms, so the
    // call must notice a signal that arrives during the wait.
    EXPECT_FALSE (service.getNominatim ("reverse?format=jsonv2&lat=2.00&lon=2.00", body));
    // Joined before the checks end, because destroying a std::thread that is still joinable
    // terminates the program.
    stopper.join();
    EXPECT_EQ (server.requestsFor ("reverse").size(), 1u);
}
