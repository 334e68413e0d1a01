// Whatever the forecast, IP-location and Nominatim services answer, or
// whoever answers in their place: reading it must never crash and must only
// ever yield values inside their ranges. The first byte picks the reader.
#include "net/JsonReaders.h"
#include "net/Utf8Text.h"
#include "places/IpLocation.h"
#include "places/PlaceNaming.h"
#include "service/HourlyForecast.h"
#include "service/WeatherFetch.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
    void check (bool condition)
    {
        if (! condition)
            std::abort();
    }
}

// The entry point the fuzzing engine calls, declared for -Wmissing-prototypes.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto text = Utf8Text::fromUntrusted (data + 1, size - 1);

    switch (data[0] % 4)
    {
        case 0:
        {
            // A forecast answer, current or hourly: every weather read from
            // it lies within the live ranges.
            const auto checkRanges = [] (const WeatherState& w) {
                check (w.temperature >= -20.0f && w.temperature <= 45.0f);
                check (w.rain >= 0.0f && w.rain <= 30.0f && w.snow >= 0.0f && w.snow <= 5.0f);
                check (w.wind >= 0.0f && w.wind <= 30.0f && w.gust >= w.wind && w.gust <= 45.0f);
                check (w.pressure >= 950.0f && w.pressure <= 1050.0f && w.kind >= 0 && w.kind <= 2);
            };
            const auto answer = JsonReaders::parseJson (text);
            WeatherState w;
            if (WeatherFetch::parseForecast (answer, w))
                checkRanges (w);

            std::vector<HourlyForecast::Hour> hours;
            juce::String reason;
            if (HourlyForecast::read (answer, hours, reason))
            {
                check (! hours.empty());
                for (const auto& hour : hours)
                    checkRanges (hour.weather);
            }
            else
            {
                check (reason.isNotEmpty());
            }
            break;
        }
        case 1:
        {
            double lat = 0, lon = 0;
            juce::String name, country;
            if (IpLocation::parse (JsonReaders::parseJson (text), lat, lon, name, country))
                check (std::isfinite (lat) && std::isfinite (lon) && std::abs (lat) <= 90.0 && std::abs (lon) <= 180.0);
            break;
        }
        default:
        {
            // Reverse (2) and lookup (3) answers, through the whole naming step.
            auto place = PlaceNaming::defaultLocation();
            place.nameOk = false;
            if (data[0] % 4 == 3)
            {
                place.source = "city";
                place.detailOsm = "R1543125";
            }
            PlaceNaming::resolveName (place, [&] (const juce::String&, juce::String& out) { out = text; return true; });
            break;
        }
    }
    return 0;
}
