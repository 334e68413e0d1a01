/*
 * Builds a place's display name from reverse geocoding answers, fetched through a callback the
 * caller supplies. resolveName drives the rest: it requests the address at the coordinates, reads
 * it with parseAddress, and may ask once more when the answer reveals the country and so another
 * language. A city with a known OSM object also gets its own name looked up. Each early return
 * after a failed step leaves nameOk as it was, so naming can be tried again later.
 */
#include "places/PlaceNaming.h"

#include "net/HttpAccess.h"
#include "net/JsonReaders.h"
#include "places/Coordinates.h"

namespace
{
    // The order of the arguments is the priority; the result is empty when all parts are.
    std::string firstNonEmpty (std::initializer_list<const std::string*> parts)
    {
        for (auto* part : parts)
            if (! part->empty())
                return *part;
        return {};
    }

    bool hasTwoCharacters (const std::string& text)
    {
        return GeoCore::utf8Length (text) == 2;
    }

    std::string stringOf (const juce::String& text)
    {
        return text.toStdString();
    }
}

namespace PlaceNaming
{
    GeoCore::Address parseAddress (const juce::var& address)
    {
        const auto read = [&address] (const char* key) { return JsonReaders::readFirstString (address, { key }).toStdString(); };

        GeoCore::Address a;
        a.city = read ("city");
        a.town = read ("town");
        a.village = read ("village");
        a.municipality = read ("municipality");
        a.cityDistrict = read ("city_district");
        a.borough = read ("borough");
        a.suburb = read ("suburb");
        a.county = read ("county");
        a.state = read ("state");
        a.province = read ("province");
        a.region = read ("region");
        a.country = read ("country");
        // Upper case, to match the form SavedLocation keeps its country in.
        a.countryCode = GeoCore::asciiUpper (read ("country_code"));
        return a;
    }

    SavedLocation defaultLocation()
    {
        // nameOk stays false, so resolveName still has to put the local name in place of this one.
        SavedLocation loc;
        loc.valid = true;
        loc.lat = 35.7;
        loc.lon = 139.7;
        loc.name = "Tokyo";
        loc.source = "default";
        loc.country = "JP";
        return loc;
    }

    juce::String reversePath (double lat, double lon, const std::string& language)
    {
        // addressdetails=1 asks for the "address" object that parseAddress reads.
        return juce::String ("reverse?format=jsonv2&zoom=12&addressdetails=1&lat=") + Coordinates::formatCoord2 (lat)
               + "&lon=" + Coordinates::formatCoord2 (lon)
               + "&accept-language=" + HttpAccess::escapeParameter (language);
    }

    juce::String lookupPath (const juce::String& osmReference, const std::string& language)
    {
        return "lookup?format=jsonv2&osm_ids=" + HttpAccess::escapeParameter (osmReference)
               + "&accept-language=" + HttpAccess::escapeParameter (language);
    }

    void resolveName (SavedLocation& location, const NominatimGet& getNominatim)
    {
        if (location.source == "default")
        {
            location.name = juce::String::fromUTF8 ("東京");
            location.country = "JP";
            location.nameOk = true;
            return;
        }

        std::string country = stringOf (location.country);
        std::string language = GeoCore::localLanguageForCountry (country);
        bool retried = false;
        GeoCore::Address address;

        for (;;)
        {
            juce::String text;
            if (! getNominatim (reversePath (location.lat, location.lon, language), text))
                return;

            const auto answer = JsonReaders::parseJson (text);
            // Nominatim reports a place it cannot name as an object with "error". The object test
            // must come first, because getDynamicObject gives null for other values.
            if (! JsonReaders::isObject (answer) || answer.getDynamicObject()->hasProperty ("error"))
                return;

            address = parseAddress (answer["address"]);
            // A borough or suburb alone is not enough for a name. Past this check municipal below
            // cannot be empty, as it picks from the same parts.
            if (firstNonEmpty ({ &address.city, &address.town, &address.village, &address.municipality,
                                 &address.cityDistrict, &address.county })
                    .empty())
                return;

            // Entered only while the country is unknown. With an empty country and an answer of
            // "JP", the language for JP is worked out, and if it differs from the first one the
            // address is requested again in it. By then country has two characters, so the second
            // pass goes straight to the break.
            if (! hasTwoCharacters (country) && hasTwoCharacters (address.countryCode))
            {
                country = address.countryCode;
                const auto local = GeoCore::localLanguageForCountry (country);
                if (local != language && ! retried)
                {
                    language = local;
                    retried = true;
                    continue;
                }
            }
            break;
        }

        const auto municipal = firstNonEmpty ({ &address.city, &address.town, &address.village, &address.municipality,
                                                &address.cityDistrict, &address.county });
        // Leaves out the district and county, unlike municipal: when one of those is the main
        // name, nothing is put in front of it.
        const auto base = firstNonEmpty ({ &address.city, &address.town, &address.village, &address.municipality });
        std::string district;
        // With city "Osaka", no city district and borough "Kita", the district is "Kita" and a
        // suburb is ignored. A candidate equal to the base is skipped.
        if (! base.empty())
            for (auto* candidate : { &address.cityDistrict, &address.borough, &address.suburb })
                if (! candidate->empty() && *candidate != base)
                {
                    district = *candidate;
                    break;
                }

        // The answer's code wins over the stored one; if neither has two characters,
        // location.country stays as it is.
        const auto newCountry = hasTwoCharacters (address.countryCode) ? address.countryCode : country;
        if (hasTwoCharacters (newCountry))
            location.country = juce::String::fromUTF8 (newCountry.c_str());

        const bool isCity = location.source == "city";
        // The lookup language comes from location.country, so the country must be set before this.
        // It stays updated even if the lookup then fails.
        if (isCity && location.detail.isNotEmpty() && location.detailOsm.isNotEmpty())
        {
            juce::String text;
            if (! getNominatim (lookupPath (location.detailOsm, GeoCore::localLanguageForCountry (stringOf (location.country))), text))
                return;
            const auto answer = JsonReaders::parseJson (text);
            if (! answer.isArray())
                return;
            juce::String name;
            // A lookup answers with an array; the first element with a non-empty name is taken.
            for (const auto& element : *answer.getArray())
                if ((name = JsonReaders::readFirstString (element, { "name" })).isNotEmpty())
                    break;
            if (name.isEmpty())
                return;
            location.detail = name;
        }

        // A chosen city uses its own detail, others the district. "Kita" and "Osaka" give "Kita,
        // Osaka", while an equal pair gives the single name instead of repeating it.
        const auto part = isCity ? stringOf (location.detail) : district;
        const auto name = (part.empty() || part == municipal) ? municipal : part + ", " + municipal;
        location.name = juce::String::fromUTF8 (name.c_str());
        // Set last, after every step that can fail, so it marks only a complete name.
        location.nameOk = true;
    }
}
