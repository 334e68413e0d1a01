// Where a pass takes place and what weather it finds there: IP geolocation
// or the saved or default place, the weather fetch with its offline
// fallback, and naming the place.
#include "service/WeatherService.h"

#include "net/JsonReaders.h"
#include "places/Coordinates.h"
#include "places/IpLocation.h"
#include "places/PlaceNaming.h"
#include "service/ServiceClock.h"

void WeatherService::handleAutoLocationRequest (Settings& snapshot)
{
    snapshot.autoLocation = true;
    // A place found automatically before is kept, so locate may reuse it. One from another source,
    // such as a chosen city, is dropped so that it cannot pass for the result of geolocation.
    if (snapshot.loc.source != "auto")
        snapshot.loc = SavedLocation {};
    commitLocation (snapshot);
    endSearch (searchIdle, {});
}

// Falls back step by step: a reusable automatic place, the first geolocation service with a
// readable answer, the saved place, then the default. usingDefault is true only for the last.
WeatherService::SavedLocation WeatherService::locate (Settings& snapshot, bool& usingDefault)
{
    usingDefault = false;

    if (snapshot.autoLocation)
    {
        if (IpLocation::isReusable (snapshot.loc, ServiceClock::nowMs()))
        {
            const juce::ScopedLock sl (infoLock);
            info.locationUnanswered = false;
            return snapshot.loc;
        }

        setLocatingUnlessWeatherShown();

        // Whether any service answered at all tells "no connection" from
        // "no service knows where this is".
        bool anyAnswered = false;
        HttpResult lastFailure;
        for (const auto& request : IpLocation::requests (config.endpoints))
        {
            if (threadShouldExit())
                break;

            juce::String text;
            const auto result = request.plainHttpOnly ? fetchOnce ("http://" + request.address, text)
                                                      : fetchText (request.address, text);
            // A request that failed although the server answered still proves a connection. One
            // such answer is enough to keep locationUnanswered false, even if the other requests
            // got none.
            anyAnswered = anyAnswered || result.ok() || result.serverAnswered();
            if (! result)
            {
                lastFailure = result;
                continue;
            }

            double lat = 0.0, lon = 0.0;
            juce::String name, country;
            // An answer that holds no readable place moves on to the next service, but has already
            // counted as answered.
            if (! IpLocation::parse (JsonReaders::parseJson (text), lat, lon, name, country))
                continue;

            {
                const juce::ScopedLock sl (infoLock);
                info.locationUnanswered = false;
                info.locationFailure = {};
            }
            auto fresh = IpLocation::makeLocation (lat, lon, name, country, ServiceClock::nowMs());
            // Must run before snapshot.loc is overwritten, because the old place is where an
            // already resolved name comes from.
            IpLocation::keepResolvedName (snapshot.loc, fresh);
            snapshot.loc = fresh;
            commitLocation (snapshot);
            return fresh;
        }

        // Reached when no service gave a place, or when a stop request ended the loop early.
        const juce::ScopedLock sl (infoLock);
        info.locationUnanswered = ! anyAnswered;
        info.locationFailure = lastFailure;
    }

    if (snapshot.loc.valid)
        return snapshot.loc;

    // The default is only returned, not stored in snapshot or the settings, so it does not become
    // the saved place.
    usingDefault = true;
    return PlaceNaming::defaultLocation();
}

// Returns the wait before the next try, taken from config.waits, or 0 when the thread is asked to
// stop.
int WeatherService::fetchWeather (const SavedLocation& place, bool usingDefault)
{
    juce::String text;
    WeatherState weather;
    auto fetched = fetchText (config.endpoints.forecast.authority() + WeatherFetch::requestPath (place.lat, place.lon), text);
    if (fetched)
    {
        // Parsed once: a forecast that cannot be read is told apart as not
        // JSON at all or JSON without a usable weather.
        const auto answer = JsonReaders::parseJson (text);
        if (! WeatherFetch::parseForecast (answer, weather))
            fetched.failure = answer.isVoid() ? HttpFailure::notJson : HttpFailure::unusable;
    }
    // Worked out after parsing, which may have turned a completed request into a failure, so ok
    // means a usable forecast and not just a received body.
    const bool ok = fetched.ok();

    // A request cut short by a stop request is no verdict on the network.
    if (threadShouldExit())
        return 0;

    if (ok)
    {
        // One moment serves both the displayed and the saved weather, so their times agree.
        const auto now = ServiceClock::nowMs();
        publishWeather (weather);
        failCount = 0;
        {
            const juce::ScopedLock sl (infoLock);
            info.fetchFailure = {};
            info.status = live;
            info.hasWeather = true;
            info.weather = weather;
            info.updatedMs = now;
        }

        // Called with infoLock released, since modify takes settingsLock and afterwards infoLock.
        // The coordinates are stored with the weather so that it is later shown only for the same
        // place.
        modify ([&] (Settings& s) {
            s.lastWeather.valid = true;
            s.lastWeather.lat = place.lat;
            s.lastWeather.lon = place.lon;
            s.lastWeather.weather = weather;
            s.lastWeather.time = now;
        });

        return usingDefault ? config.waits.afterSuccessAtDefaultPlace : config.waits.afterSuccess;
    }

    ++failCount;

    LastWeather saved;
    {
        const juce::ScopedLock sl (settingsLock);
        saved = settings.lastWeather;
    }

    const auto now = ServiceClock::nowMs();
    // Saved weather only fills a gap: nothing published yet, the same place, and recent enough.
    // Weather already published in this run is not replaced by it.
    const bool showSaved = ! publishedWeatherValid.load() && saved.valid
                           && Coordinates::isSamePlace (saved.lat, saved.lon, place.lat, place.lon)
                           && ServiceClock::isRecent (saved.time, now, ServiceClock::kLastWeatherWhenOfflineMs);
    if (showSaved)
        publishWeather (saved.weather);

    {
        const juce::ScopedLock sl (infoLock);
        // Without saved weather to show, hasWeather and the earlier reading stay as they are, so
        // the display can be offline and still hold weather.
        info.status = offline;
        info.fetchFailure = fetched;
        if (showSaved)
        {
            info.hasWeather = true;
            info.weather = saved.weather;
            // The time the weather was saved, not now, so its real age stays visible.
            info.updatedMs = saved.time;
        }
    }

    return WeatherFetch::waitAfterFailure (failCount, config.waits);
}

// Lookups go through getNominatim and so share the request spacing with the city search.
void WeatherService::resolveName (SavedLocation& location)
{
    PlaceNaming::resolveName (location, [this] (const juce::String& pathAndQuery, juce::String& out) {
        return getNominatim (pathAndQuery, out);
    });
}
