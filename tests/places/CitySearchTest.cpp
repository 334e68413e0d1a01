/*
 * Follows a typed city name through the search: splitCityQuery separates the city from its
 * qualifiers, queryText and searchPath build the request, and readSearchResults turns the answer
 * into candidates. rankNominatim then returns positions in that candidate list, best first, and
 * shouldAcceptTopHit decides from them whether the first one can be taken without asking. No
 * request is sent here; the answers are written out in the tests or built with hit().
 */
#include "places/CitySearch.h"
#include "net/JsonReaders.h"

#include <gtest/gtest.h>

using namespace GeoCore;
using namespace CitySearch;

namespace
{
    // The defaults describe a municipality in Tokyo, so a test names only what differs. The area
    // stays empty and therefore does not show up in the label.
    Candidate hit (std::string name, double lat, double lon, double importance, int placeRank = 16,
                   std::string addressType = "city", std::string region = "Tokyo", std::string countryCode = "JP")
    {
        Candidate c;
        c.name = c.rawName = std::move (name);
        c.lat = lat;
        c.lon = lon;
        c.importance = importance;
        c.placeRank = placeRank;
        c.addressType = std::move (addressType);
        c.region = std::move (region);
        c.countryCode = std::move (countryCode);
        return c;
    }

    // Turns ranked positions back into readable labels. The positions are valid only for the very
    // list that was ranked.
    std::vector<std::string> labels (const std::vector<Candidate>& results, const std::vector<int>& ranked)
    {
        std::vector<std::string> out;
        for (int i : ranked)
            out.push_back (describeCandidate (results[(size_t) i]));
        return out;
    }
}

TEST (CityQuery, SplitsAtAsciiAndFullWidthSeparators)
{
    struct Case
    {
        const char* typed;
        const char* city;
        std::vector<std::string> qualifiers;
        const char* language;
        const char* query;
    };
    // The ASCII comma, the ideographic comma and the full-width comma all separate, and queryText
    // joins the parts again with an ASCII comma and a space. Empty parts vanish, so " , Tokyo"
    // makes Tokyo the city instead of a qualifier. Japanese is asked for first as soon as the text
    // leaves ASCII, which is why München gets "ja,en" too.
    const Case cases[] {
        { "Fuchu, Tokyo", "Fuchu", { "Tokyo" }, "en", "Fuchu, Tokyo" },
        { "府中、東京", "府中", { "東京" }, "ja,en", "府中, 東京" },
        { "府中，東京", "府中", { "東京" }, "ja,en", "府中, 東京" },
        { " , Tokyo", "Tokyo", {}, "en", "Tokyo" },
        { ",,,", "", {}, "en", "" },
        { "München", "München", {}, "ja,en", "München" },
        { "\tSpringfield ,  Illinois , US ", "Springfield", { "Illinois", "US" }, "en", "Springfield, Illinois, US" },
        { "\xE3\x80\x80Kyoto", "\xE3\x80\x80Kyoto", {}, "ja,en", "\xE3\x80\x80Kyoto" }, // an ideographic space stays
    };
    for (const auto& c : cases)
    {
        const auto q = splitCityQuery (c.typed);
        EXPECT_EQ (q.city, c.city) << c.typed;
        EXPECT_EQ (q.qualifiers, c.qualifiers) << c.typed;
        EXPECT_EQ (searchLanguage (c.typed), c.language) << c.typed;
        EXPECT_EQ (queryText (q), c.query) << c.typed;
    }
}

TEST (CityQuery, SearchPathEncodesEveryParameter)
{
    // The "&" and "=" in the typed text must be encoded, or they would end the q parameter and
    // begin another. Spaces become %20, and the comma in the language list is encoded as well.
    EXPECT_EQ (searchPath ("A&b=c, 東京", "ja,en", 20),
               "search?format=jsonv2&addressdetails=1&dedupe=1&featureType=settlement&limit=20"
               "&accept-language=ja%2Cen&q=A%26b%3Dc%2C%20%E6%9D%B1%E4%BA%AC");
}

TEST (CitySearchRules, NameLevelAndLabel)
{
    // Case and outer spaces are ignored and the typed text may be shorter than the name, but "ū"
    // is not folded to "u". Blank input matches nothing, otherwise it would match every candidate.
    auto c = hit ("Fuchu-shi", 35.6, 139.4, 0.5);
    EXPECT_TRUE (nameMatches ("fuchu", c));
    EXPECT_TRUE (nameMatches ("  FUCHU ", c));
    EXPECT_FALSE (nameMatches ("Fuchū", c));
    EXPECT_FALSE (nameMatches ("   ", c));
    EXPECT_TRUE (nameMatches ("府中", hit ("府中市", 0, 0, 0)));

    struct Level
    {
        int rank;
        const char* type;
        bool municipal;
    };
    // A positive rank has to fit and the type can still veto it: a city at rank 20 fails on its
    // rank, a county at rank 12 on its type. With a rank of 0 or -1 the type alone decides, and an
    // empty type passes.
    for (const auto& l : { Level { 16, "city", true }, Level { 12, "village", true }, Level { 8, "state", false },
                           Level { 12, "county", false }, Level { 20, "city", false }, Level { 25, "suburb", false },
                           Level { 0, "", true }, Level { 0, "town", true }, Level { -1, "borough", true },
                           Level { 0, "hamlet", false }, Level { 0, "province", false } })
        EXPECT_EQ (isMunicipalLevel (hit ("x", 0, 0, 0, l.rank, l.type)), l.municipal) << l.rank << " " << l.type;

    // An area equal to the region would repeat it in the label, so "Tokyo" is written once; a
    // different area goes between name and region.
    auto fuchu = hit ("Fuchu", 0, 0, 0);
    fuchu.area = "Tokyo";
    EXPECT_EQ (describeCandidate (fuchu), "Fuchu, Tokyo, JP");
    fuchu.area = "Kitatama";
    EXPECT_EQ (describeCandidate (fuchu), "Fuchu, Kitatama, Tokyo, JP");
    // A region equal to the name is dropped too, and the country code is put in capitals.
    auto tokyo = hit ("Tokyo", 0, 0, 0, 16, "city", "Tokyo", "jp");
    EXPECT_EQ (describeCandidate (tokyo), "Tokyo, JP");
}

TEST (CitySearchRules, ReadsHitsFromAnAnswer)
{
    // The fields vary in form on purpose: coordinates and ids come both as numbers and as strings,
    // and the region is under "province" in one hit and "state" in another. The middle hit has an
    // unreadable latitude and is left out without spoiling its neighbours, so three hits give two
    // candidates.
    const auto answer = JsonReaders::parseJson (juce::String::fromUTF8 (R"([
        {"osm_id": 1758858, "osm_type": "relation", "lat": "35.6689", "lon": "139.4776", "name": "府中市",
         "addresstype": "city", "place_rank": 16, "importance": 0.52,
         "address": {"city": "府中市", "province": "東京都", "country": "日本", "country_code": "jp"}},
        {"lat": "x", "lon": "1", "name": "broken"},
        {"osm_id": "42", "osm_type": "node", "lat": 34.6, "lon": 133.2, "name": "",
         "addresstype": "town", "address": {"town": "Fuchu", "county": "Aki", "state": "Hiroshima", "country_code": "jp"}}
    ])"));
    std::vector<Candidate> out;
    ASSERT_TRUE (readSearchResults (answer, out));
    ASSERT_EQ (out.size(), 2u);

    EXPECT_EQ (out[0].osmId, 1758858);
    EXPECT_EQ (out[0].osmType, 'R');
    EXPECT_EQ (out[0].name, "府中市");
    EXPECT_EQ (out[0].region, "東京都");
    EXPECT_EQ (out[0].countryCode, "JP");
    EXPECT_EQ (out[0].area, "");
    EXPECT_DOUBLE_EQ (out[0].importance, 0.52);
    EXPECT_EQ (out[0].placeRank, 16);

    EXPECT_EQ (out[1].osmId, 42);
    EXPECT_EQ (out[1].osmType, 'N');
    EXPECT_EQ (out[1].name, "Fuchu"); // from the address when "name" is empty
    EXPECT_EQ (out[1].rawName, "");
    EXPECT_EQ (out[1].area, "Aki"); // the county when the municipality is the name
    EXPECT_EQ (describeCandidate (out[1]), "Fuchu, Aki, Hiroshima, JP");

    std::vector<Candidate> none;
    // A false result means the answer was no list of hits. An empty list is a valid answer that
    // found nothing, and a caller can tell the two apart.
    EXPECT_FALSE (readSearchResults (JsonReaders::parseJson (R"({"error": "x"})"), none));
    EXPECT_TRUE (readSearchResults (JsonReaders::parseJson ("[]"), none));
    EXPECT_TRUE (none.empty());
}

TEST (CitySearchRules, RankingDropsNearbyDuplicatesAndOrdersByLevelMatchImportance)
{
    // One degree of latitude is about 111 km, so 0.045 degrees is 5 km and 0.135 degrees is 15 km.
    std::vector<Candidate> results {
        hit ("Fuchu", 35.00, 139.00, 0.5),                      // 0
        hit ("Fuchu", 35.045, 139.00, 0.6),                     // 1: same label 5 km away: dropped
        hit ("Fuchu", 35.135, 139.00, 0.4),                     // 2: 15 km away: kept
        hit ("Tokyo Prefecture", 35.6, 139.7, 0.9, 8, "state"), // 3: not municipal
        hit ("Hachioji", 35.6, 139.3, 0.8),                     // 4: municipal, no name match
        hit ("", 35.0, 139.0, 0.99),                            // 5: no name: skipped
        hit ("Fuchu", 95.0, 139.0, 0.99),                       // 6: off range: skipped
    };

    const auto ranked = rankNominatim (results, "Fuchu", 8);
    // Of two duplicates the earlier stays, even though hit 1 has the higher importance. A name
    // match outweighs importance, as hit 4 with 0.8 comes after hit 2 with 0.4, and so does the
    // level, as hit 3 comes last with 0.9.
    EXPECT_EQ (ranked, (std::vector<int> { 0, 2, 4, 3 }));

    std::vector<Candidate> many;
    for (int i = 0; i < 12; ++i)
        many.push_back (hit ("Town" + std::to_string (i), 10.0 + i, 20.0, 0.1 * i));
    // Importance rises with the index, so the limit of 8 must keep 11 down to 4. Cutting the list
    // before sorting it would keep 0 to 7 instead.
    const auto best = rankNominatim (many, "Town", 8);
    ASSERT_EQ (best.size(), 8u);
    EXPECT_EQ (best.front(), 11);
    EXPECT_EQ (best.back(), 4);

    // Equal on every key: Nominatim's order stands.
    std::vector<Candidate> ties { hit ("A", 1, 1, 0.3, 16, "city", "R1"), hit ("A", 1, 1, 0.3, 16, "city", "R2") };
    // Both hits lie on the same point, but their regions give them different labels, so neither is
    // dropped as a duplicate.
    EXPECT_EQ (labels (ties, rankNominatim (ties, "A", 8)), (std::vector<std::string> { "A, R1, JP", "A, R2, JP" }));
}

TEST (CitySearchRules, AcceptOrOffer)
{
    struct Case
    {
        const char* what;
        const char* typed;
        std::vector<Candidate> results;
        bool accepted;
    };
    // Without qualifiers a lone match needs enough importance: 0.3 passes and 0.2 does not.
    // Against a rival the lead counts as a ratio: 0.6 to 0.5 is 1.2 times and too close, 0.8 to
    // 0.5 is 1.6 times and enough. A rival at zero would make any lead sufficient, so a smallest
    // bar of 0.015 applies, and reaching it exactly is enough. Only hits that match the name at
    // the same level are rivals.
    const Case cases[] {
        { "single match important enough", "Fuchu", { hit ("Fuchu", 35, 139, 0.3) }, true },
        { "single match not important enough", "Fuchu", { hit ("Fuchu", 35, 139, 0.2) }, false },
        { "with qualifiers importance does not matter", "Fuchu, Tokyo", { hit ("Fuchu", 35, 139, 0.01) }, true },
        { "close rival", "Fuchu, Tokyo", { hit ("Fuchu", 35, 139, 0.6), hit ("Fuchu", 34, 133, 0.5, 16, "city", "Hiroshima") }, false },
        { "clear lead", "Fuchu, Tokyo", { hit ("Fuchu", 35, 139, 0.8), hit ("Fuchu", 34, 133, 0.5, 16, "city", "Hiroshima") }, true },
        { "rival at zero sets the bar at 0.015", "Fuchu, Tokyo", { hit ("Fuchu", 35, 139, 0.014), hit ("Fuchu", 34, 133, 0.0, 16, "city", "Hiroshima") }, false },
        { "rival at zero, top above the bar", "Fuchu, Tokyo", { hit ("Fuchu", 35, 139, 0.015), hit ("Fuchu", 34, 133, 0.0, 16, "city", "Hiroshima") }, true },
        { "no name match", "Fuchu", { hit ("Hachioji", 35, 139, 0.9) }, false },
        { "not municipal without qualifiers", "Tokyo", { hit ("Tokyo", 35, 139, 0.9, 8, "state") }, false },
        { "not municipal with qualifiers", "Tokyo, Japan", { hit ("Tokyo", 35, 139, 0.9, 8, "state") }, true },
        { "a non-matching rival is no rival", "Fuchu", { hit ("Fuchu", 35, 139, 0.3), hit ("Fuchinobe", 35.5, 139.3, 0.29) }, true },
        { "a different-level rival is no rival", "Fuchu", { hit ("Fuchu", 35, 139, 0.3), hit ("Fuchu", 34, 133, 0.9, 22, "suburb") }, true },
    };

    for (const auto& c : cases)
    {
        const auto query = splitCityQuery (c.typed);
        // The ranking must use the split city, not the whole typed text, since "Fuchu, Tokyo" is
        // not part of a candidate's name.
        const auto ranked = rankNominatim (c.results, query.city, 8);
        EXPECT_EQ (shouldAcceptTopHit (c.results, ranked, query), c.accepted) << c.what;
    }
}
