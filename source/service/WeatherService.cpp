#include "WeatherService.h"

#include "../places/CitySearch.h"

#include "IpLocation.h"
#include "SettingsFile.h"
#include "../editor/L10n.h"
#include "../places/JsonReaders.h"
#include "../places/PlaceNaming.h"
#include "../places/WeatherCore.h"

#include <mutex>

namespace
{
    // Saved last weather is shown at startup while younger than this...
    constexpr juce::int64 kCachedAtStartMs = 21600000;
    // ...and after a failed fetch while younger than this.
    constexpr juce::int64 kLastWeatherWhenOfflineMs = 172800000;

    juce::int64 nowMs()
    {
        return juce::Time::currentTimeMillis();
    }

    std::mutex& defaultConfigMutex()
    {
        static std::mutex m;
        return m;
    }

    WeatherService::Config& defaultConfigStorage()
    {
        static WeatherService::Config config;
        return config;
    }

    bool isRecent (juce::int64 time, juce::int64 now, juce::int64 limit)
    {
        return time > 0 && time <= now && now - time < limit;
    }
}

//==============================================================================
void WeatherService::setDefaultConfig (const Config& newConfig)
{
    const std::lock_guard<std::mutex> lock (defaultConfigMutex());
    defaultConfigStorage() = newConfig;
}

WeatherService::Config WeatherService::getDefaultConfig()
{
    const std::lock_guard<std::mutex> lock (defaultConfigMutex());
    return defaultConfigStorage();
}

void WeatherService::keepDefaultInactive()
{
    const std::lock_guard<std::mutex> lock (defaultConfigMutex());
    defaultConfigStorage().active = false;
}

WeatherService::WeatherService() : WeatherService (getDefaultConfig()) {}

WeatherService::WeatherService (Config c)
    : juce::Thread ("Stratolume service"), config (std::move (c))
{
}

WeatherService::~WeatherService()
{
    // A request in flight looks at the stop request every few ms, so the
    // thread normally ends long before the time-out.
    signalThreadShouldExit();
    notify();
    stopThread (config.stopTimeoutMs);
}

//==============================================================================
void WeatherService::ensureStarted()
{
    const juce::ScopedLock sl (startLock);
    if (started || ! config.active)
        return;

    started = true;
    loadStartupState();
    if (config.startsThread)
        startThread (juce::Thread::Priority::normal);
}

int WeatherService::requestRefresh()
{
    int ticket = 0;
    {
        const juce::ScopedLock sl (requestLock);
        ticket = passesTaken + 1;
    }
    ensureStarted();
    notify();
    return ticket;
}

int WeatherService::requestCity (const juce::String& text)
{
    int ticket = 0;
    {
        const juce::ScopedLock sl (requestLock);
        pendingCity = text.trim();
        ticket = passesTaken + 1;
    }
    ensureStarted();
    notify();
    return ticket;
}

int WeatherService::requestAutoLocation()
{
    int ticket = 0;
    {
        const juce::ScopedLock sl (requestLock);
        pendingAuto = true;
        ticket = passesTaken + 1;
    }
    ensureStarted();
    notify();
    return ticket;
}

int WeatherService::chooseCandidate (int index)
{
    int ticket = 0;
    {
        const juce::ScopedLock sl (requestLock);
        pendingPick = index;
        ticket = passesTaken + 1;
    }
    ensureStarted();
    notify();
    return ticket;
}

void WeatherService::dismissChoices()
{
    {
        const juce::ScopedLock sl (candidatesLock);
        candidates.clear();
    }
    const juce::ScopedLock sl (infoLock);
    info.choiceLabels.clear();
    if (info.searchState == searchChoose)
    {
        info.searchState = searchIdle;
        info.searchText = {};
    }
}

void WeatherService::setLanguage (int setting)
{
    modify ([setting] (Settings& s) { s.language = setting; });
}

WeatherService::Info WeatherService::getInfo() const
{
    const juce::ScopedLock sl (infoLock);
    return info;
}

WeatherService::Settings WeatherService::getSettings() const
{
    const juce::ScopedLock sl (settingsLock);
    return settings;
}

//==============================================================================
void WeatherService::run()
{
    while (! threadShouldExit())
    {
        const int waitMs = cycle();
        nextWaitMs.store (waitMs);
        completedPasses.fetch_add (1);

        if (threadShouldExit())
            return;
        wait (waitMs);
    }
}

int WeatherService::cycle()
{
    Settings snapshot;
    {
        const juce::ScopedLock sl (settingsLock);
        snapshot = settings;
    }

    juce::String city;
    bool wantsAuto = false;
    int pick = -1;
    {
        const juce::ScopedLock sl (requestLock);
        std::swap (city, pendingCity);
        std::swap (wantsAuto, pendingAuto);
        std::swap (pick, pendingPick);
        ++passesTaken;
    }

    if (city.isNotEmpty())
        handleCityRequest (city, snapshot);
    if (pick >= 0)
        handlePickedChoice (pick, snapshot);
    if (wantsAuto)
        handleAutoLocationRequest (snapshot);

    if (threadShouldExit())
        return 0;

    bool usingDefault = false;
    auto place = locate (snapshot, usingDefault);

    if (threadShouldExit())
        return 0;

    publishPlace (place, usingDefault, snapshot.autoLocation, place.nameOk);
    {
        const juce::ScopedLock sl (infoLock);
        if (! info.hasWeather)
            info.status = fetching;
    }

    const int wait = fetchWeather (place, usingDefault);

    if (threadShouldExit())
        return 0;

    if (! place.nameOk)
    {
        resolveName (place);
        if (place.nameOk && ! usingDefault)
        {
            snapshot.loc = place;
            commitLocation (snapshot);
        }
    }

    publishPlace (place, usingDefault, snapshot.autoLocation, true);
    {
        const juce::ScopedLock sl (infoLock);
        ++info.passesDone;
    }
    return wait;
}

void WeatherService::handleCityRequest (const juce::String& text, Settings& snapshot)
{
    {
        const juce::ScopedLock sl (infoLock);
        if (! info.hasWeather)
            info.status = locating;
        info.searchState = searchBusy;
        info.searchText = text;
    }

    const auto typed = text.toStdString();
    const auto query = GeoCore::splitCityQuery (typed);
    if (query.city.empty())
    {
        publishSearchNotFound (text);
        return;
    }

    const auto language = GeoCore::searchLanguage (typed);
    std::vector<GeoCore::Candidate> results;
    if (! searchNominatim (GeoCore::queryText (query), language, GeoCore::kSearchLimit, results))
    {
        publishSearchNotFound (text);
        return;
    }

    // Qualifiers that match nothing may be misspelt or in another language:
    // the city alone still finds something to choose from.
    bool cityOnlyRetry = false;
    if (results.empty() && ! query.qualifiers.empty())
    {
        if (! searchNominatim (query.city, language, GeoCore::kSearchLimit, results))
        {
            publishSearchNotFound (text);
            return;
        }
        cityOnlyRetry = true;
    }

    const auto ranked = GeoCore::rankNominatim (results, query.city, GeoCore::kMaxChoices);
    if (ranked.empty())
    {
        publishSearchNotFound (text);
        return;
    }

    if (! cityOnlyRetry && GeoCore::shouldAcceptTopHit (results, ranked, query))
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
        offered.push_back (results[(size_t) index]);
        labels.push_back (juce::String::fromUTF8 (GeoCore::describeCandidate (offered.back()).c_str()));
    }
    {
        const juce::ScopedLock sl (candidatesLock);
        candidates = std::move (offered);
    }
    const juce::ScopedLock sl (infoLock);
    info.choiceLabels = std::move (labels);
    info.searchState = searchChoose;
    info.searchText = text;
    ++info.choiceGeneration;
}

void WeatherService::handlePickedChoice (int index, Settings& snapshot)
{
    GeoCore::Candidate picked;
    {
        const juce::ScopedLock sl (candidatesLock);
        if (index < 0 || index >= (int) candidates.size())
            return;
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
    snapshot.autoLocation = false;
    snapshot.loc = location;
    commitLocation (snapshot);
    endSearch (searchIdle, {});
}

void WeatherService::publishSearchNotFound (const juce::String& text)
{
    endSearch (searchNotFound, text);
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

bool WeatherService::searchNominatim (const std::string& query, const std::string& language, int limit,
                                      std::vector<GeoCore::Candidate>& out)
{
    juce::String text;
    if (! getNominatim (GeoCore::searchPath (query, language, limit), text))
        return false;

    GeoCore::readSearchResults (parseJson (text), out);
    return true;
}

WeatherService::SavedLocation WeatherService::locationFromCandidate (const GeoCore::Candidate& candidate)
{
    SavedLocation location;
    if (! (std::abs (candidate.lon) <= 180.0) || ! (std::abs (candidate.lat) <= 90.0)
        || (candidate.lat == 0.0 && candidate.lon == 0.0))
        return location;

    const auto roundTo2 = [] (double v) {
        const double r = std::round (v * 100.0) / 100.0; // halves away from zero
        return r == 0.0 ? 0.0 : r;
    };

    location.valid = true;
    location.lat = roundTo2 (candidate.lat);
    location.lon = roundTo2 (candidate.lon);
    location.name = candidate.name.empty() ? juce::String ("Unknown") : juce::String::fromUTF8 (candidate.name.c_str());
    location.source = "city";
    location.country = juce::String::fromUTF8 (GeoCore::asciiUpper (candidate.countryCode).c_str());
    location.geoId = 0;
    location.detail = juce::String::fromUTF8 ((candidate.rawName.empty() ? candidate.name : candidate.rawName).c_str());
    if (candidate.osmType != 0 && candidate.osmId != 0)
        location.detailOsm = juce::String::charToString ((juce::juce_wchar) (unsigned char) candidate.osmType) + juce::String (candidate.osmId);
    location.nameOk = false;
    location.time = nowMs();

    resolveName (location);
    return location;
}

void WeatherService::handleAutoLocationRequest (Settings& snapshot)
{
    snapshot.autoLocation = true;
    if (snapshot.loc.source != "auto")
        snapshot.loc = SavedLocation {};
    commitLocation (snapshot);
    endSearch (searchIdle, {});
}

WeatherService::SavedLocation WeatherService::locate (Settings& snapshot, bool& usingDefault)
{
    usingDefault = false;

    if (snapshot.autoLocation)
    {
        if (IpLocation::isReusable (snapshot.loc, nowMs()))
            return snapshot.loc;

        setLocatingUnlessWeatherShown();

        for (const auto& request : IpLocation::requests (config.endpoints))
        {
            if (threadShouldExit())
                break;

            juce::String text;
            const bool answered = request.plainHttpOnly ? fetchOnce ("http://" + request.address, text)
                                                        : getText (request.address, text);
            double lat = 0.0, lon = 0.0;
            juce::String name, country;
            if (! answered || ! parseIpLocation (parseJson (text), lat, lon, name, country))
                continue;

            auto fresh = IpLocation::makeLocation (lat, lon, name, country, nowMs());
            IpLocation::keepResolvedName (snapshot.loc, fresh);
            snapshot.loc = fresh;
            commitLocation (snapshot);
            return fresh;
        }
    }

    if (snapshot.loc.valid)
        return snapshot.loc;

    usingDefault = true;
    return defaultLocation();
}

int WeatherService::fetchWeather (const SavedLocation& place, bool usingDefault)
{
    juce::String text;
    WeatherState weather;
    const bool ok = getText (config.endpoints.forecast.authority() + WeatherFetch::requestPath (place.lat, place.lon), text)
                 && WeatherFetch::parseForecast (parseJson (text), weather);

    // A request cut short by a stop request is no verdict on the network.
    if (threadShouldExit())
        return 0;

    if (ok)
    {
        const auto now = nowMs();
        publishWeather (weather);
        failCount = 0;
        {
            const juce::ScopedLock sl (infoLock);
            info.status = live;
            info.hasWeather = true;
            info.weather = weather;
            info.updatedMs = now;
        }

        modify ([&] (Settings& s)
        {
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

    const auto now = nowMs();
    const bool showSaved = ! publishedWeatherValid.load() && saved.valid
                        && WeatherCore::isSamePlace (saved.lat, saved.lon, place.lat, place.lon)
                        && isRecent (saved.time, now, kLastWeatherWhenOfflineMs);
    if (showSaved)
        publishWeather (saved.weather);

    {
        const juce::ScopedLock sl (infoLock);
        info.status = offline;
        if (showSaved)
        {
            info.hasWeather = true;
            info.weather = saved.weather;
            info.updatedMs = saved.time;
        }
    }

    return WeatherFetch::waitAfterFailure (failCount, config.waits);
}

//==============================================================================
int WeatherService::locationModeFor (const SavedLocation& place, bool usingDefault, bool autoLocation)
{
    if (usingDefault)
        return locDefault;
    if (place.source == "city")
        return locManual;
    return autoLocation ? locAuto : locManual;
}

void WeatherService::publishPlace (const SavedLocation& place, bool usingDefault, bool autoLocation, bool nameReady)
{
    const juce::ScopedLock sl (infoLock);
    info.placeName = place.name;
    info.lat = place.lat;
    info.lon = place.lon;
    info.nameReady = nameReady;
    info.locationMode = locationModeFor (place, usingDefault, autoLocation);
}

void WeatherService::setLocatingUnlessWeatherShown()
{
    const juce::ScopedLock sl (infoLock);
    if (! info.hasWeather)
        info.status = locating;
}

void WeatherService::publishWeather (const WeatherState& w) noexcept
{
    publishedWeather.store (w);
    publishedWeatherValid.store (true, std::memory_order_release);
}

//==============================================================================
bool WeatherService::readNumber (const juce::var& object, std::initializer_list<const char*> names, double& out)
{
    return JsonReaders::readNumber (object, names, out);
}

juce::var WeatherService::parseJson (const juce::String& text)
{
    return JsonReaders::parseJson (text);
}

juce::String WeatherService::readFirstString (const juce::var& object, std::initializer_list<const char*> keys)
{
    return JsonReaders::readFirstString (object, keys);
}

bool WeatherService::parseIpLocation (const juce::var& answer, double& lat, double& lon, juce::String& name, juce::String& countryCode)
{
    return IpLocation::parse (answer, lat, lon, name, countryCode);
}

GeoCore::Address WeatherService::parseAddress (const juce::var& address)
{
    return PlaceNaming::parseAddress (address);
}

WeatherService::SavedLocation WeatherService::defaultLocation()
{
    return PlaceNaming::defaultLocation();
}

//==============================================================================
bool WeatherService::getOnce (const juce::String& url, juce::String& out)
{
    return HttpAccess::getOnce (url, out);
}

bool WeatherService::fetchOnce (const juce::String& url, juce::String& out)
{
    requestCount.fetch_add (1);
    return HttpAccess::getOnce (url, out, config.http, [this] { return threadShouldExit(); });
}

bool WeatherService::getText (const juce::String& hostAndPath, juce::String& out)
{
    if (threadShouldExit())
        return false;
    if (fetchOnce ("https://" + hostAndPath, out))
        return true;
    if (threadShouldExit())
        return false;
    return fetchOnce ("http://" + hostAndPath, out);
}

bool WeatherService::getNominatim (const juce::String& pathAndQuery, juce::String& out)
{
    for (;;)
    {
        const auto wait = HttpAccess::spacingWaitMs (nowMs(), lastNominatimMs, config.nominatimSpacingMs);
        if (wait <= 0)
            break;
        if (threadShouldExit())
            return false;
        // sleep, not wait(): the thread's event belongs to user requests.
        juce::Thread::sleep ((int) juce::jmin<juce::int64> (wait, 100));
    }

    lastNominatimMs = nowMs();
    return getText (config.endpoints.nominatim.authority() + "/" + pathAndQuery, out);
}

void WeatherService::resolveName (SavedLocation& location)
{
    PlaceNaming::resolveName (location, [this] (const juce::String& pathAndQuery, juce::String& out)
    {
        return getNominatim (pathAndQuery, out);
    });
}

//==============================================================================
juce::File WeatherService::settingsFile() const
{
    const auto folder = config.settingsFolder == juce::File() ? SettingsFile::defaultFolder() : config.settingsFolder;
    return SettingsFile::fileIn (folder);
}

bool WeatherService::tryLoadSettings (Settings& s) const
{
    return SettingsFile::tryLoad (settingsFile(), s);
}

bool WeatherService::saveSettings (const Settings& s) const
{
    return SettingsFile::save (settingsFile(), s);
}

void WeatherService::rememberFileState (const juce::String& text)
{
    knownSettingsTime = SettingsFile::modificationTimeMs (settingsFile());
    knownSettingsText = text;
}

void WeatherService::reloadIfChangedByOthers()
{
    const juce::ScopedLock sl (settingsLock);
    const auto file = settingsFile();
    if (! file.existsAsFile())
        return;

    const auto time = SettingsFile::modificationTimeMs (file);
    Settings fresh;
    juce::String text;
    const bool loaded = SettingsFile::tryLoad (file, fresh, &text);
    if (time == knownSettingsTime && text == knownSettingsText)
        return;

    if (loaded)
        settings = fresh;
    knownSettingsTime = time;
    knownSettingsText = text;
}

void WeatherService::modify (const std::function<void (Settings&)>& change)
{
    const juce::ScopedLock sl (settingsLock);

    // An inert service keeps its changes to itself.
    if (! config.active)
    {
        change (settings);
        return;
    }

    const SettingsFile::CrossProcessLock fileLock (settingsFile());
    reloadIfChangedByOthers();
    change (settings);

    if (saveSettings (settings))
        rememberFileState (SettingsFile::toText (settings));
    else
        knownSettingsTime = SettingsFile::modificationTimeMs (settingsFile());
}

void WeatherService::commitLocation (const Settings& s)
{
    modify ([&s] (Settings& target)
    {
        target.autoLocation = s.autoLocation;
        target.loc = s.loc;
    });
}

void WeatherService::loadStartupState()
{
    Settings loaded;
    juce::String text;
    SettingsFile::tryLoad (settingsFile(), loaded, &text);

    {
        const juce::ScopedLock sl (settingsLock);
        settings = loaded;
    }

    L10n::setSetting (loaded.language);

    if (loaded.loc.valid)
        publishPlace (loaded.loc, false, loaded.autoLocation, loaded.loc.nameOk);

    {
        const juce::ScopedLock sl (settingsLock);
        rememberFileState (text);
    }

    const auto& last = loaded.lastWeather;
    if (last.valid && loaded.loc.valid && isRecent (last.time, nowMs(), kCachedAtStartMs)
        && WeatherCore::isSamePlace (last.lat, last.lon, loaded.loc.lat, loaded.loc.lon))
    {
        publishWeather (last.weather);
        const juce::ScopedLock sl (infoLock);
        info.status = cached;
        info.hasWeather = true;
        info.weather = last.weather;
        info.updatedMs = last.time;
    }
}
