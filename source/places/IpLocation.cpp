/*
 * Lists the geolocation requests to send, turns a service's JSON answer into checked coordinates
 * with a name and country, and makes an automatic SavedLocation from them. What parse yields is
 * meant for makeLocation, and keepResolvedName then works on that fresh location before it
 * replaces the previous one. Nothing is kept between calls: the current time and the earlier
 * location come in as arguments.
 */
#include "places/IpLocation.h"

#include "net/JsonReaders.h"
#include "places/Coordinates.h"

namespace IpLocation
{
    std::vector<ServiceRequest> requests (const Endpoints& e)
    {
        return {
            { "ip-api", e.ipApi.authority() + "/json/?fields=status,message,country,countryCode,regionName,city,lat,lon", true },
            { "ipwho", e.ipRoot.authority() + "/", false },
            { "freeipapi", e.freeIpApi.authority() + "/api/json/", false },
            { "ipapi", e.ipapi.authority() + "/json/", false },
        };
    }

    bool parse (const juce::var& answer, double& lat, double& lon, juce::String& name, juce::String& countryCode)
    {
        if (! JsonReaders::isObject (answer))
            return false;
        // A missing flag counts as success here and as no error below, so an answer is refused
        // only for a failure it states.
        if (! JsonReaders::readBool (answer, "success", true))
            return false;
        if (JsonReaders::readBool (answer, "error", false))
            return false;
        if (answer["status"].toString() == "fail")
            return false;

        // Read into locals first, so a refused answer leaves the caller's values untouched.
        double la = 0.0, lo = 0.0;
        if (! JsonReaders::readNumber (answer, { "latitude", "lat" }, la)
            || ! JsonReaders::readNumber (answer, { "longitude", "lon", "lng" }, lo))
            return false;
        if (! Coordinates::areUsableCoordinates (la, lo))
            return false;

        lat = la;
        lon = lo;
        name = JsonReaders::readFirstString (answer, { "city", "cityName", "region", "regionName", "country", "countryName" });
        countryCode = JsonReaders::readFirstString (answer, { "countryCode", "country_code" }).toUpperCase();
        // "jp" has become "JP" by now; a longer code such as "JPN" is dropped, and an empty
        // country lets resolveName take the code from its own answer.
        if (countryCode.length() != 2)
            countryCode = {};
        return true;
    }

    SavedLocation makeLocation (double lat, double lon, const juce::String& name,
                                const juce::String& countryCode, juce::int64 nowMs)
    {
        SavedLocation loc;
        loc.valid = true;
        loc.lat = Coordinates::roundCoord2 (lat);
        loc.lon = Coordinates::roundCoord2 (lon);
        loc.name = name.isNotEmpty() ? name : juce::String ("Unknown");
        loc.source = "auto";
        loc.country = countryCode;
        loc.nameOk = false;
        loc.time = nowMs;
        return loc;
    }

    void keepResolvedName (const SavedLocation& previous, SavedLocation& fresh)
    {
        if (previous.valid && previous.source == "auto" && previous.nameOk
            && Coordinates::isSamePlace (previous.lat, previous.lon, fresh.lat, fresh.lon))
        {
            fresh.name = previous.name;
            fresh.country = previous.country;
            fresh.geoId = previous.geoId;
            fresh.nameOk = true;
        }
    }

    bool isReusable (const SavedLocation& loc, juce::int64 nowMs)
    {
        // The limit is six hours: an age of 21599999 ms still passes, 21600000 does not. A
        // negative age, after the clock was set back, also fails.
        const auto age = nowMs - loc.time;
        return loc.valid && loc.source == "auto" && age >= 0 && age < kReuseMs;
    }
}
