/*
 * Turns typed text into a Nominatim search path, and the JSON answer into a ranked choice of
 * places, without sending anything itself. The text is split into a city and qualifiers, which are
 * joined again for the query; the city alone later serves to match names. Ranking returns indices
 * into the result vector rather than copies, so that vector must stay unchanged until the decision
 * on the top hit has been made. That decision takes the first index as the favourite and weighs
 * the others against it.
 */
#include "places/CitySearch.h"

#include "net/HttpAccess.h"
#include "net/JsonReaders.h"
#include "places/PlaceNaming.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Twice the mean radius of 6371 km, because the haversine formula multiplies the arcsine by
    // 2r.
    constexpr double kEarthDiameterKm = 12742.0;
    constexpr double kDuplicateRadiusKm = 10.0;
    constexpr double kLowestImportanceAlone = 0.25;
    constexpr double kLeadOverRival = 1.5;
    // A weaker rival is counted as having this importance, so a top hit with any rival needs at
    // least 1.5 * 0.01 = 0.015.
    constexpr double kRivalImportanceFloor = 0.01;

    std::string toStd (const juce::String& s) { return s.toStdString(); }

    // The municipality among the address parts, as names are chosen.
    std::string municipalityOf (const GeoCore::Address& a)
    {
        // The first part that is not empty wins, so the county serves only when the answer names
        // nothing smaller.
        for (const auto* part : { &a.city, &a.town, &a.village, &a.municipality, &a.cityDistrict, &a.county })
            if (! part->empty())
                return *part;
        return {};
    }

    // Unlike Coordinates::areUsableCoordinates, this lets 0, 0 through.
    bool usableCoordinates (const GeoCore::Candidate& c)
    {
        return std::abs (c.lat) <= 90.0 && std::abs (c.lon) <= 180.0; // false for NaN too
    }
}

namespace CitySearch
{
    std::string trimSpaces (const std::string& text)
    {
        const auto isSpace = [] (char c) { return c == ' ' || c == '\t'; };
        size_t begin = 0, end = text.size();
        while (begin < end && isSpace (text[begin]))
            ++begin;
        while (end > begin && isSpace (text[end - 1]))
            --end;
        return text.substr (begin, end - begin);
    }

    CityQuery splitCityQuery (const std::string& typed)
    {
        // "、" is E3 80 81 and "，" is EF BC 8C in UTF-8.
        std::vector<std::string> parts (1);
        for (size_t i = 0; i < typed.size(); ++i)
        {
            // Gives 0 past the end, so a separator cut short at the end of the text is neither
            // matched nor read beyond the string.
            const auto byte = [&] (size_t k) { return i + k < typed.size() ? (unsigned char) typed[i + k] : 0u; };
            if (typed[i] == ',')
            {
                parts.emplace_back();
            }
            else if ((byte (0) == 0xE3 && byte (1) == 0x80 && byte (2) == 0x81)
                     || (byte (0) == 0xEF && byte (1) == 0xBC && byte (2) == 0x8C))
            {
                parts.emplace_back();
                // Skips two bytes of the separator; the loop's own ++i takes the third.
                i += 2;
            }
            else
            {
                parts.back() += typed[i];
            }
        }

        CityQuery query;
        for (const auto& part : parts)
        {
            auto trimmed = trimSpaces (part);
            if (trimmed.empty())
                continue;
            // The first part with any text becomes the city, wherever it stands: ", Tokyo" gives
            // the city "Tokyo" and no qualifiers. Text made only of separators and blanks leaves
            // the city empty.
            if (query.city.empty())
                query.city = std::move (trimmed);
            else
                query.qualifiers.push_back (std::move (trimmed));
        }
        return query;
    }

    std::string searchLanguage (const std::string& typed)
    {
        const bool anyNonAscii = std::any_of (typed.begin(), typed.end(), [] (char c) { return (unsigned char) c >= 0x80; });
        return anyNonAscii ? "ja,en" : "en";
    }

    std::string queryText (const CityQuery& query)
    {
        auto text = query.city;
        for (const auto& q : query.qualifiers)
            text += ", " + q;
        return text;
    }

    juce::String searchPath (const std::string& query, const std::string& language, int limit)
    {
        // Both texts are escaped, since a typed "&" would otherwise end the q parameter and start
        // another one.
        return "search?format=jsonv2&addressdetails=1&dedupe=1&featureType=settlement&limit=" + juce::String (limit)
               + "&accept-language=" + HttpAccess::escapeParameter (juce::String::fromUTF8 (language.c_str()))
               + "&q=" + HttpAccess::escapeParameter (juce::String::fromUTF8 (query.c_str()));
    }

    // An empty array is a valid answer and returns true with nothing added. A hit without readable
    // coordinates is skipped and does not spoil the others. Earlier contents of out are kept.
    bool readSearchResults (const juce::var& answer, std::vector<Candidate>& out)
    {
        const auto* hits = answer.getArray();
        if (hits == nullptr)
            return false;

        for (const auto& hit : *hits)
        {
            Candidate c;
            if (! JsonReaders::readNumber (hit, { "lat" }, c.lat) || ! JsonReaders::readNumber (hit, { "lon" }, c.lon))
                continue;

            double osmId = 0.0;
            // Converting a double outside the range of int64_t is undefined, so the value is
            // checked first; 9.0e18 lies just below 2^63. An id that fails stays 0.
            if (JsonReaders::readNumber (hit, { "osm_id" }, osmId) && std::isfinite (osmId)
                && std::abs (osmId) < 9.0e18)
                c.osmId = (int64_t) osmId;

            const auto address = PlaceNaming::parseAddress (hit["address"]);
            const auto osmType = JsonReaders::readText (hit["osm_type"]);
            // Reduced to its first letter in upper case: "relation" becomes 'R'. 0 means that no
            // type was given.
            c.osmType = osmType.isEmpty() ? 0 : (char) juce::CharacterFunctions::toUpperCase (osmType[0]);
            if ((unsigned char) c.osmType >= 0x80)
                c.osmType = 0;
            c.rawName = toStd (JsonReaders::readText (hit["name"]));
            c.addressType = toStd (JsonReaders::readText (hit["addresstype"]));

            double rank = 0.0;
            // The same guard for int32_t, whose largest value is 2147483647. A rank left at 0
            // makes isMunicipalLevel go by the address type instead.
            if (JsonReaders::readNumber (hit, { "place_rank" }, rank) && std::isfinite (rank) && std::abs (rank) < 2.0e9)
                c.placeRank = (int32_t) rank;

            const auto municipality = municipalityOf (address);
            c.name = ! c.rawName.empty() ? c.rawName : municipality;
            c.countryCode = GeoCore::asciiUpper (address.countryCode);
            c.country = address.country;
            c.region = ! address.state.empty() ? address.state : (! address.province.empty() ? address.province : address.region);
            // The municipality is used only where it adds something to the name: "Gion" in the
            // city of Kyoto gets the area "Kyoto", whereas a hit named "Kyoto" itself gets its
            // county, which may be empty.
            c.area = (! municipality.empty() && municipality != c.name) ? municipality : address.county;

            double importance = 0.0;
            // NaN must not get through: the ranking sorts by this value, and std::stable_sort
            // needs a consistent order.
            if (JsonReaders::readNumber (hit, { "importance" }, importance) && std::isfinite (importance))
                c.importance = importance;

            out.push_back (std::move (c));
        }
        return true;
    }

    bool nameMatches (const std::string& city, const Candidate& candidate)
    {
        const auto query = GeoCore::asciiLower (trimSpaces (city));
        // Every name begins with an empty text, so without this test a blank city would match all
        // candidates.
        if (query.empty())
            return false;
        const auto name = GeoCore::asciiLower (candidate.rawName.empty() ? candidate.name : candidate.rawName);
        // A prefix is enough: "fuch" matches "Fuchu". A name shorter than the query compares as
        // unequal, and letters outside ASCII must agree byte for byte.
        return name.compare (0, query.size(), query) == 0;
    }

    bool isMunicipalLevel (const Candidate& c)
    {
        // A known rank decides together with the address type; without one the type alone decides,
        // and a missing type counts as municipal.
        if (c.placeRank > 0)
        {
            if (c.placeRank >= 20)
                return false;
            return c.addressType != "state" && c.addressType != "county" && c.addressType != "region"
                   && c.addressType != "province";
        }
        for (const char* type : { "", "city", "town", "village", "borough", "municipality", "city_district" })
            if (c.addressType == type)
                return true;
        return false;
    }

    std::string describeCandidate (const Candidate& c)
    {
        // Parts that would repeat an earlier one are left out, so a city Kyoto in the region Kyoto
        // reads "Kyoto, JP". The ranking also compares these labels to find duplicates, so a
        // change of format changes what is merged.
        auto label = c.name;
        if (! c.area.empty() && c.area != c.name && c.area != c.region)
            label += ", " + c.area;
        if (! c.region.empty() && c.region != c.name)
            label += ", " + c.region;
        if (! c.countryCode.empty())
            label += ", " + GeoCore::asciiUpper (c.countryCode);
        return label;
    }

    double distanceKm (double lat1, double lon1, double lat2, double lon2)
    {
        const double toRadians = juce::MathConstants<double>::pi / 180.0;
        const double phi1 = lat1 * toRadians, phi2 = lat2 * toRadians;
        const double dPhi = (lat2 - lat1) * toRadians, dLambda = (lon2 - lon1) * toRadians;
        // Haversine formula. The squared sines make it work across the 180th meridian as well,
        // where the plain difference in longitude is close to 360 degrees.
        const double h = std::sin (dPhi / 2) * std::sin (dPhi / 2)
                         + std::cos (phi1) * std::cos (phi2) * std::sin (dLambda / 2) * std::sin (dLambda / 2);
        // Rounding can lift the root slightly above 1 for opposite points, and asin would then
        // return NaN. One degree of latitude comes out at about 111.2 km.
        return kEarthDiameterKm * std::asin (std::min (1.0, std::sqrt (h)));
    }

    std::vector<int> rankNominatim (const std::vector<Candidate>& results, const std::string& city, int maxResults)
    {
        // labels[k] belongs to kept[k], so both must grow together; the labels are no longer used
        // once the sort reorders kept.
        std::vector<int> kept;
        std::vector<std::string> labels;
        for (int i = 0; i < (int) results.size(); ++i)
        {
            const auto& c = results[(size_t) i];
            if (c.name.empty() || ! usableCoordinates (c))
                continue;

            auto label = describeCandidate (c);
            bool duplicate = false;
            for (size_t k = 0; k < kept.size() && ! duplicate; ++k)
            {
                const auto& other = results[(size_t) kept[k]];
                // Of two duplicates the one earlier in the answer stays, even if the later one has
                // the higher importance.
                duplicate = labels[k] == label && distanceKm (c.lat, c.lon, other.lat, other.lon) < kDuplicateRadiusKm;
            }
            if (duplicate)
                continue;

            kept.push_back (i);
            labels.push_back (std::move (label));
        }

        // Level comes first, then the name match, then importance, so a matching town of
        // importance 0.3 stands before a region of 0.8. Equal candidates keep the order of the
        // answer because the sort is stable.
        std::stable_sort (kept.begin(), kept.end(), [&] (int ia, int ib) {
            const auto& a = results[(size_t) ia];
            const auto& b = results[(size_t) ib];
            const bool municipalA = isMunicipalLevel (a), municipalB = isMunicipalLevel (b);
            if (municipalA != municipalB)
                return municipalA;
            const bool matchA = nameMatches (city, a), matchB = nameMatches (city, b);
            if (matchA != matchB)
                return matchA;
            return a.importance > b.importance;
        });

        if ((int) kept.size() > maxResults)
            kept.resize ((size_t) std::max (0, maxResults));
        return kept;
    }

    // ranked must come from rankNominatim for the same results and city. Rivals cut off there by
    // maxResults are not seen here.
    bool shouldAcceptTopHit (const std::vector<Candidate>& results, const std::vector<int>& ranked, const CityQuery& query)
    {
        if (ranked.empty())
            return false;

        const auto& top = results[(size_t) ranked.front()];
        const bool municipal = isMunicipalLevel (top);
        const bool hasQualifiers = ! query.qualifiers.empty();

        // Qualifiers excuse a top hit that is not municipal, but never one whose name does not
        // match.
        if (! nameMatches (query.city, top) || ! (hasQualifiers || municipal))
            return false;
        // Written as a negated >= so that NaN is refused too.
        if (! hasQualifiers && ! (top.importance >= kLowestImportanceAlone))
            return false;

        bool anyRival = false;
        double highestRival = 0.0;
        for (size_t i = 1; i < ranked.size(); ++i)
        {
            const auto& rival = results[(size_t) ranked[i]];
            // Only a place of the same level whose name also matches could be confused with the
            // top hit; others do not block it.
            if (isMunicipalLevel (rival) != municipal || ! nameMatches (query.city, rival))
                continue;
            highestRival = anyRival ? std::max (highestRival, rival.importance) : rival.importance;
            anyRival = true;
        }

        // With a rival at 0.4 the top hit needs 0.6, so 0.65 is accepted and 0.55 leads to a
        // choice.
        return ! anyRival || top.importance >= kLeadOverRival * std::max (kRivalImportanceFloor, highestRival);
    }
}
