#pragma once

#include "places/GeoCore.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// The pure rules of a typed city search: splitting the text, reading the
// answer, ranking the hits and deciding between accepting the best one and
// offering choices. The service does the requests around them.
namespace CitySearch
{
    using GeoCore::Candidate;

    struct CityQuery
    {
        std::string city;
        std::vector<std::string> qualifiers;
    };

    constexpr int kSearchLimit = 20;
    constexpr int kMaxChoices = 8;

    // "Fuchu, Tokyo", "府中、東京" and "府中，東京" all split at their separators.
    CityQuery splitCityQuery (const std::string& typed);

    // "ja,en" for a text with any non-ASCII character, else "en".
    std::string searchLanguage (const std::string& typed);

    // city, then ", " and each qualifier.
    std::string queryText (const CityQuery& query);

    // The Nominatim search request after the host and "/".
    juce::String searchPath (const std::string& query, const std::string& language, int limit);

    // Appends the usable hits of a search answer (elements with numeric
    // "lat" and "lon") to out. False when the answer is not an array.
    bool readSearchResults (const juce::var& answer, std::vector<Candidate>& out);

    // Blanks and tabs off both ends; nothing else counts as space.
    std::string trimSpaces (const std::string& text);

    // The candidate's name begins with the typed city, ignoring ASCII case.
    bool nameMatches (const std::string& city, const Candidate& candidate);

    // A town-sized place rather than a region or a neighbourhood.
    bool isMunicipalLevel (const Candidate& candidate);

    // "Fuchu, Tokyo, JP": the one-line label of a choice.
    std::string describeCandidate (const Candidate& candidate);

    // Great-circle distance in km.
    double distanceKm (double lat1, double lon1, double lat2, double lon2);

    // Indices into results, best first, without duplicates (same label less
    // than 10 km apart) and at most maxResults of them.
    std::vector<int> rankNominatim (const std::vector<Candidate>& results, const std::string& city, int maxResults);

    // Whether the top hit is clearly the place meant: it matches the typed
    // name at the right level, is important enough without qualifiers, and
    // leads every comparable rival by half as much again.
    bool shouldAcceptTopHit (const std::vector<Candidate>& results, const std::vector<int>& ranked, const CityQuery& query);
}
