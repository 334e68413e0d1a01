#pragma once

#include <juce_core/juce_core.h>

// Answers of the outside services, written from the fields the service reads.
namespace Fixtures
{
    inline juce::String forecast (double temperature)
    {
        return juce::String (R"({"latitude":35.7,"longitude":139.7,"current_units":{"temperature_2m":"C"},)")
             + R"("current":{"time":"2026-12-16T09:00","interval":900,"temperature_2m":)" + juce::String (temperature, 1)
             + R"(,"relative_humidity_2m":71,"rain":0.4,"showers":0.2,"snowfall":0.0,"weather_code":61,)"
             + R"("cloud_cover":88,"pressure_msl":1008.4,"wind_speed_10m":4.5,"wind_gusts_10m":9.5,"is_day":1}})";
    }

    constexpr const char* ipApi =
        R"({"status":"success","country":"Japan","countryCode":"JP","regionName":"Tokyo","city":"Fuchu","lat":35.6689,"lon":139.4776})";
    constexpr const char* ipApiFail = R"({"status":"fail","message":"reserved range"})";
    constexpr const char* ipwho =
        R"({"ip":"203.0.113.7","success":true,"type":"IPv4","city":"Osaka","region":"Osaka","country":"Japan",)"
        R"("country_code":"JP","latitude":34.6937,"longitude":135.5023})";
    constexpr const char* freeIpApi =
        R"({"ipVersion":4,"ipAddress":"203.0.113.7","latitude":"51.5085","longitude":"-0.1257","countryName":"United Kingdom",)"
        R"("countryCode":"GB","cityName":"London","regionName":"England"})";
    constexpr const char* ipapi =
        R"({"ip":"203.0.113.7","city":"Paris","region":"Ile-de-France","country_code":"fr","latitude":48.8534,"longitude":2.3488})";

    // Reverse geocoding around Fuchu (Tokyo), in Japanese and in English.
    constexpr const char* reverseJa =
        R"({"place_id":1,"lat":"35.67","lon":"139.48","display_name":"宮町, 府中市, 東京都, 日本",)"
        R"("address":{"suburb":"宮町","city":"府中市","province":"東京都","country":"日本","country_code":"jp"}})";
    constexpr const char* reverseEn =
        R"({"place_id":1,"lat":"35.67","lon":"139.48","display_name":"Miyamachi, Fuchu, Tokyo, Japan",)"
        R"("address":{"suburb":"Miyamachi","city":"Fuchu","province":"Tokyo","country":"Japan","country_code":"jp"}})";
    constexpr const char* reverseAtSea = R"({"error":"Unable to geocode"})";

    constexpr const char* lookup = R"([{"place_id":2,"osm_type":"relation","osm_id":1758858,"name":"府中市"}])";
}
