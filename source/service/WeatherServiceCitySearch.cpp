// The city search of a pass: a typed city, a picked choice, and the place
// that an accepted city becomes.
#include "service/WeatherService.h"

#include "net/JsonReaders.h"
#include "places/CitySearch.h"
#include "places/Coordinates.h"
#include "service/ServiceClock.h"

// Ends in one of four ways: not found, unanswered, a committed city, or a list of choices for
// handlePickedChoice. Only the committed city changes snapshot.
void WeatherService::handleCityRequest (const juce::String& text, Settings& snapshot)
{
    {
        // The status goes to locating only while no weather is shown, so a search leaves the
        // status of weather already on display alone.
        const juce::ScopedLock sl (infoLock);
        if (! info.hasWeather)
            info.status = locating;
        info.searchState = searchBusy;
        info.searchText = text;
    }

    const auto typed = text.toStdString();
    const auto query = CitySearch::splitCityQuery (typed);
    if (query.city.empty())
    {
        publishSearchNotFound (text);
        return;
    }

    const auto language = CitySearch::searchLanguage (typed);
    std::vector<GeoCore::Candidate> results;
    // A failed request and an empty answer are kept apart: the first ends as unanswered with its
    // reason, the second goes on to the retry or to not found.
    const auto searched = searchNominatim (CitySearch::queryText (query), language, CitySearch::kSearchLimit, results);
    if (! searched)
    {
        publishSearchUnanswered (text, searched);
        return;
    }

    // Qualifiers that match nothing may be misspelt or in another language:
    // the city alone still finds something to choose from.
    bool cityOnlyRetry = false;
    if (results.empty() && ! query.qualifiers.empty())
    {
        // results is empty at this point, so everything ranked below comes from the query without
        // qualifiers.
        const auto again = searchNominatim (query.city, language, CitySearch::kSearchLimit, results);
        if (! again)
        {
            publishSearchUnanswered (text, again);
            return;
        }
        cityOnlyRetry = true;
    }

    // ranked holds indexes into results, not candidates, so results must stay unchanged until the
    // hits have been copied out below.
    const auto ranked = CitySearch::rankNominatim (results, query.city, CitySearch::kMaxChoices);
    if (ranked.empty())
    {
        publishSearchNotFound (text);
        return;
    }

    // After a city-only retry the qualifiers were left out of the query, so even a single hit is
    // offered for the user to confirm instead of being accepted.
    if (! cityOnlyRetry && CitySearch::shouldAcceptTopHit (results, ranked, query))
    {
        const auto location = locationFromCandidate (results[(size_t) ranked.front()]);
        if (! location.valid)
        {
            publishSearchNotFound (text);
            return;
        }
        commitChosenCity (location, snapshot);
        return;
    }

    std::vector<GeoCore::Candidate> offered;
    std::vector<juce::String> labels;
    for (int index : ranked)
    {
        // Both lists are filled in the same order, so label n describes candidate n and a picked
        // index fits either of them.
        offered.push_back (results[(size_t) index]);
        labels.push_back (juce::String::fromUTF8 (CitySearch::describeCandidate (offered.back()).c_str()));
    }
    {
        // The candidates are stored before their labels are published, so whoever sees the choices
        // under infoLock can already pick from the matching list.
        const juce::ScopedLock sl (candidatesLock);
        candidates = std::move (offered);
    }
    const juce::ScopedLock sl (infoLock);
    info.choiceLabels = std::move (labels);
    info.searchState = searchChoose;
    info.searchText = text;
    // Goes up with each published list, so a new list can be told from the last one even if its
    // labels are the same.
    ++info.choiceGeneration;
}

// index is a position in the list last offered. Once endSearch has cleared that list, its size is
// 0 and every index is turned away.
void WeatherService::handlePickedChoice (int index, Settings& snapshot)
{
    GeoCore::Candidate picked;
    {
        const juce::ScopedLock sl (candidatesLock);
        if (index < 0 || index >= (int) candidates.size())
            return;
        // Copied out so that candidatesLock is not held while the place is named, which may ask
        // the geocoder, and so that the later clear in endSearch cannot touch it.
        picked = candidates[(size_t) index];
    }

    setLocatingUnlessWeatherShown();
    const auto location = locationFromCandidate (picked);
    // An unusable place leaves the choices offered, so the user can pick another.
    if (location.valid)
        commitChosenCity (location, snapshot);
}

void WeatherService::commitChosenCity (const SavedLocation& location, Settings& snapshot)
{
    // With autoLocation off, later passes skip IP geolocation in locate and stay at this place.
    snapshot.autoLocation = false;
    snapshot.loc = location;
    commitLocation (snapshot);
    endSearch (searchIdle, {});
}

void WeatherService::publishSearchNotFound (const juce::String& text)
{
    endSearch (searchNotFound, text);
}

void WeatherService::publishSearchUnanswered (const juce::String& text, const HttpResult& why)
{
    {
        // The reason is stored before endSearch sets the state, so a reader who sees
        // searchUnanswered finds it in place. This block also lets go of infoLock before endSearch
        // takes candidatesLock.
        const juce::ScopedLock sl (infoLock);
        info.searchFailure = why;
    }
    endSearch (searchUnanswered, text);
}

void WeatherService::endSearch (int state, const juce::String& text)
{
    // The two locks one after the other, never both at once.
    {
        const juce::ScopedLock sl (candidatesLock);
        candidates.clear();
    }
    const juce::ScopedLock sl (infoLock);
    info.choiceLabels.clear();
    info.searchState = state;
    info.searchText = text;
}

// An ok result with nothing added to out means the search answered and found nothing. On failure
// out is not touched.
HttpResult WeatherService::searchNominatim (const std::string& query, const std::string& language, int limit,
                                            std::vector<GeoCore::Candidate>& out)
{
    juce::String text;
    auto result = fetchNominatim (CitySearch::searchPath (query, language, limit), text);
    if (! result)
        return result;

    const auto answer = JsonReaders::parseJson (text);
    if (answer.isVoid())
    {
        // Not an answer of the search at all (a proxy's page, a cut body).
        result.failure = JsonReaders::nestingDepth (text) > JsonReaders::kMaxNesting ? HttpFailure::tooDeep : HttpFailure::notJson;
        return result;
    }
    CitySearch::readSearchResults (answer, out);
    return result;
}

// Callers must test valid: unusable coordinates return the location before it is set or a name is
// looked up.
WeatherService::SavedLocation WeatherService::locationFromCandidate (const GeoCore::Candidate& candidate)
{
    SavedLocation location;
    if (! Coordinates::areUsableCoordinates (candidate.lat, candidate.lon))
        return location;

    location.valid = true;
    location.lat = Coordinates::roundCoord2 (candidate.lat);
    location.lon = Coordinates::roundCoord2 (candidate.lon);
    location.name = candidate.name.empty() ? juce::String ("Unknown") : juce::String::fromUTF8 (candidate.name.c_str());
    location.source = "city";
    location.country = juce::String::fromUTF8 (GeoCore::asciiUpper (candidate.countryCode).c_str());
    location.geoId = 0;
    location.detail = juce::String::fromUTF8 ((candidate.rawName.empty() ? candidate.name : candidate.rawName).c_str());
    // Type and id are joined into one text: type 'R' with id 123 gives "R123". If either is 0,
    // detailOsm keeps its initial value.
    if (candidate.osmType != 0 && candidate.osmId != 0)
        location.detailOsm = juce::String::charToString ((juce::juce_wchar) (unsigned char) candidate.osmType) + juce::String (candidate.osmId);
    location.nameOk = false;
    location.time = ServiceClock::nowMs();

    // Comes last because it works on the location in place and needs the coordinates and the
    // provisional name already filled in.
    resolveName (location);
    return location;
}
