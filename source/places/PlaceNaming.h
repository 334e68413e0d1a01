#pragma once

#include "places/GeoCore.h"
#include "places/SavedLocation.h"

#include <juce_core/juce_core.h>

#include <functional>

// Giving a place a short readable name in its country's language, by reverse
// geocoding (and, for a chosen city, looking that exact place up again).
namespace PlaceNaming
{
    // One Nominatim request: the path and query after the host and "/".
    using NominatimGet = std::function<bool (const juce::String& pathAndQuery, juce::String& out)>;

    // The address parts of an answer's "address" property (may be void).
    GeoCore::Address parseAddress (const juce::var& address);

    // Tokyo, standing in while no place can be found.
    SavedLocation defaultLocation();

    juce::String reversePath (double lat, double lon, const std::string& language);
    juce::String lookupPath (const juce::String& osmReference, const std::string& language);

    // Names location in place; success shows as nameOk becoming true. A
    // failed request or an unusable answer leaves the name as it was.
    void resolveName (SavedLocation& location, const NominatimGet& getNominatim);
}
