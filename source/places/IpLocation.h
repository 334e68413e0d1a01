#pragma once

#include "net/Endpoints.h"
#include "places/SavedLocation.h"

#include <juce_core/juce_core.h>

#include <vector>

// Finding the computer by IP geolocation: the four services, the reading of
// their answers and the location made from one; no I/O here.
namespace IpLocation
{
    struct ServiceRequest
    {
        juce::String name;
        // Without scheme, e.g. "ipwho.is/"; plainHttpOnly requests are sent
        // once as "http://" + address, the others HTTPS first.
        juce::String address;
        bool plainHttpOnly = false;
    };

    // The four services, in the order they are asked.
    std::vector<ServiceRequest> requests (const Endpoints& endpoints);

    // Reads the answer of any of the four services. The out-values are
    // meaningful only when it returns true.
    bool parse (const juce::var& answer, double& lat, double& lon, juce::String& name, juce::String& countryCode);

    // The automatic location made from an accepted answer.
    SavedLocation makeLocation (double lat, double lon, const juce::String& name,
                                const juce::String& countryCode, juce::int64 nowMs);

    // A name already resolved for the previous automatic location survives
    // while the computer has not moved.
    void keepResolvedName (const SavedLocation& previous, SavedLocation& fresh);

    // An automatic location is reused without asking while younger than this.
    constexpr juce::int64 kReuseMs = 21600000;

    bool isReusable (const SavedLocation& loc, juce::int64 nowMs);
}
