/*
 * Checks how answers from several IP location services, each with its own field names, become one
 * position, name and country, and how such a position becomes a stored location. parse refuses an
 * answer that reports failure or has no usable position; makeLocation rounds and labels what parse
 * accepted.
 */
#include "places/IpLocation.h"
#include "net/JsonReaders.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (IpLocation, AnswersOfAllFourServicesAreRead)
{
    struct Case
    {
        const char* what;
        const char* json;
        bool ok;
        double lat, lon;
        const char* name;
        const char* country;
    };
    // A missing name or country does not spoil an answer: the name falls back from city to region
    // to empty, and a code such as "JPN" that is not two letters becomes empty. A reported failure
    // does spoil it, even beside good coordinates, and so does the position 0, 0.
    const Case cases[] {
        { "ip-api", Fixtures::ipApi, true, 35.6689, 139.4776, "Fuchu", "JP" },
        { "ipwho", Fixtures::ipwho, true, 34.6937, 135.5023, "Osaka", "JP" },
        { "freeipapi, numeric strings", Fixtures::freeIpApi, true, 51.5085, -0.1257, "London", "GB" },
        { "ipapi, lower-case code", Fixtures::ipapi, true, 48.8534, 2.3488, "Paris", "FR" },
        { "region when city is empty", R"({"city":"","regionName":"Kanto","lat":35.1,"lon":139.1})", true, 35.1, 139.1, "Kanto", "" },
        { "no name at all", R"({"lat":35.1,"lng":139.1,"country_code":"JPN"})", true, 35.1, 139.1, "", "" },
        { "ip-api fail", Fixtures::ipApiFail, false, 0, 0, "", "" },
        { "success false", R"({"success":false,"latitude":35.1,"longitude":139.1})", false, 0, 0, "", "" },
        { "error true", R"({"error":true,"reason":"RateLimited","latitude":35.1,"longitude":139.1})", false, 0, 0, "", "" },
        { "0, 0", R"({"lat":0,"lon":0,"city":"Null Island"})", false, 0, 0, "", "" },
        { "latitude 91", R"({"lat":91,"lon":10})", false, 0, 0, "", "" },
        { "longitude -181", R"({"lat":10,"lon":-181})", false, 0, 0, "", "" },
        { "no longitude", R"({"lat":10})", false, 0, 0, "", "" },
        { "array", R"([{"lat":10,"lon":10}])", false, 0, 0, "", "" },
    };

    for (const auto& c : cases)
    {
        double lat = 0, lon = 0;
        juce::String name, country;
        ASSERT_EQ (IpLocation::parse (juce::JSON::parse (c.json), lat, lon, name, country), c.ok) << c.what;
        // After a refusal only the result counts; the outputs are not compared.
        if (! c.ok)
            continue;
        EXPECT_DOUBLE_EQ (lat, c.lat) << c.what;
        EXPECT_DOUBLE_EQ (lon, c.lon) << c.what;
        EXPECT_EQ (name, c.name) << c.what;
        EXPECT_EQ (country, c.country) << c.what;
    }
}

TEST (IpLocation, LocationsAreRoundedAndNamedUnknownWhenNameless)
{
    const auto loc = IpLocation::makeLocation (35.6895, 139.6917, "", "JP", 1234);
    EXPECT_DOUBLE_EQ (loc.lat, 35.69);
    EXPECT_DOUBLE_EQ (loc.lon, 139.69);
    EXPECT_EQ (loc.name, "Unknown");
    EXPECT_EQ (loc.source, "auto");
    // The name from such a service is provisional, so the location is not marked as properly
    // named, whether or not a name was given.
    EXPECT_FALSE (loc.nameOk);
    EXPECT_EQ (loc.time, 1234);

    EXPECT_FALSE (std::signbit (IpLocation::makeLocation (-0.004, 10.0, "X", "", 1).lat));
}
