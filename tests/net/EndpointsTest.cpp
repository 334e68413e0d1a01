/*
 * Checks how service addresses are put together from a JSON object and which requests the IP
 * lookup makes from them. No connection is made: the tests compare only the resulting authorities
 * and address strings.
 */
#include "net/Endpoints.h"
#include "places/IpLocation.h"

#include <gtest/gtest.h>

TEST (Endpoints, FileNamesHostsAndPortsPerServiceOverAllAndTheRealOnes)
{
    // The forecast and nominatim entries win over "all", which fills in the two services not
    // named. An entry may be an object or a plain string, with or without a port.
    const auto json = juce::JSON::parse (R"({"all": "127.0.0.1:8080", "forecast": {"host": "localhost", "port": 9000},
                                            "nominatim": "geo.test"})");
    Endpoints e;
    juce::String error;
    ASSERT_TRUE (Endpoints::fromJson (json, Endpoints::real(), e, error)) << error;
    EXPECT_EQ (e.forecast.authority(), "localhost:9000");
    EXPECT_EQ (e.nominatim.authority(), "geo.test");
    EXPECT_EQ (e.ipApi.authority(), "127.0.0.1:8080");
    EXPECT_EQ (e.ipapi.authority(), "127.0.0.1:8080");

    // The same object is filled again: forecast returns to the real one, so nothing stays from the
    // first call.
    ASSERT_TRUE (Endpoints::fromJson (juce::JSON::parse (R"({"ipRoot": "ip.test"})"), Endpoints::real(), e, error));
    EXPECT_EQ (e.ipRoot.authority(), "ip.test");
    EXPECT_EQ (e.forecast.authority(), Endpoints::real().forecast.authority());
}

TEST (Endpoints, IpServicesAreAskedInTheirOrderWithTheirPaths)
{
    const auto requests = IpLocation::requests (Endpoints::allAt ("h", 1));
    ASSERT_EQ (requests.size(), 4u);
    EXPECT_EQ (requests[0].address, "h:1/json/?fields=status,message,country,countryCode,regionName,city,lat,lon");
    EXPECT_TRUE (requests[0].plainHttpOnly);
    EXPECT_EQ (requests[1].address, "h:1/");
    EXPECT_EQ (requests[2].address, "h:1/api/json/");
    EXPECT_EQ (requests[3].address, "h:1/json/");
    // Starts at 1 because only the first service is limited to plain HTTP.
    for (size_t i = 1; i < requests.size(); ++i)
        EXPECT_FALSE (requests[i].plainHttpOnly);
}
