#pragma once

#include <cstdint>
#include <string>

// Plain records and pure rules about places found through OpenStreetMap.
namespace GeoCore
{
    // The address parts of one Nominatim answer; each is empty when the
    // answer lacks it. countryCode is upper case.
    struct Address
    {
        std::string city, town, village, municipality, cityDistrict, borough, suburb,
            county, state, province, region, country, countryCode;
    };

    // One hit of a city search, as offered to the user.
    struct Candidate
    {
        int64_t osmId = 0;
        double lat = 0.0;
        double lon = 0.0;
        std::string name;
        std::string countryCode;
        std::string country;
        std::string region;
        std::string area;
        char osmType = 0;
        std::string rawName;
        std::string addressType;
        int32_t placeRank = 0;
        double importance = 0.0;
    };

    // The language in which names in the country of code are asked for
    // ("en" for anything not in the table).
    std::string localLanguageForCountry (const std::string& code);

    // ASCII letters upper-cased, every other byte unchanged.
    std::string asciiUpper (std::string text);
    std::string asciiLower (std::string text);

    // Number of Unicode characters of a UTF-8 text.
    size_t utf8Length (const std::string& text);
}
