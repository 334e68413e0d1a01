// The service's lifecycle and its pass. The pass's parts live beside this
// file: city search (WeatherServiceCitySearch.cpp), location and fetch
// (WeatherServiceLocation.cpp), HTTP access and spacing
// (WeatherServiceHttp.cpp) and the settings store (WeatherServiceSettings.cpp).
#include "service/WeatherService.h"

#include <mutex>

namespace
{
    // A function-local static is built on first use, so the default configuration can be set even
    // while other globals are being initialised.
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
    // Changes only this field; a later setDefaultConfig replaces the whole configuration, this
    // flag included.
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
    // Has to happen in this destructor: the thread runs this class's cycle() and uses its members,
    // which are destroyed right after. JUCE kills a thread that outlasts the time-out.
    stopThread (config.stopTimeoutMs);
}

//==============================================================================
void WeatherService::ensureStarted()
{
    // Held across the load, so a second caller returns only once the startup state is there. An
    // inactive service leaves started false.
    const juce::ScopedLock sl (startLock);
    if (started || ! config.active)
        return;

    started = true;
    loadStartupState();
    if (config.startsThread)
        startThread (juce::Thread::Priority::normal);
}

// The ticket is the number the next pass will get: with 4 passes taken it is 5, and requests made
// before that pass starts share it. It is computed under the lock cycle() takes requests with, so
// no pass can slip in between.
int WeatherService::requestRefresh()
{
    int ticket = 0;
    {
        const juce::ScopedLock sl (requestLock);
        ticket = passesTaken + 1;
    }
    // Comes after the request is recorded, so that the first pass of a newly started thread
    // already finds it.
    ensureStarted();
    notify();
    return ticket;
}

int WeatherService::requestCity (const juce::String& text)
{
    int ticket = 0;
    {
        const juce::ScopedLock sl (requestLock);
        // Replaces a city not yet taken up. Blank text leaves nothing to search, yet the ticket is
        // still answered by an ordinary pass.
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
        // The last pick before a pass wins; a negative index is ignored by cycle().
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
    // Only a search waiting for a choice is reset; a running one or a shown failure keeps its
    // state and text.
    if (info.searchState == searchChoose)
    {
        info.searchState = searchIdle;
        info.searchText = {};
    }
}

void WeatherService::setLanguage (int setting)
{
    modify ([setting] (Settings& s) { s.language = setting; });
    const juce::ScopedLock sl (infoLock);
    // Published here as well, so readers of Info see the choice without waiting for a pass.
    info.language = setting;
}

WeatherService::Info WeatherService::getInfo() const
{
    const juce::ScopedLock sl (infoLock);
    return info;
}

WeatherService::Info WeatherService::getFinishedPassInfo() const
{
    const juce::ScopedLock sl (infoLock);
    return finishedPass;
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
        // Stored before the count goes up, so whoever sees the new count also sees the wait of
        // that pass or a later one. Passes an owner runs through cycle() directly are not counted
        // here, only in Info::passesDone.
        nextWaitMs.store (waitMs);
        completedPasses.fetch_add (1);

        if (threadShouldExit())
            return;
        wait (waitMs);
    }
}

int WeatherService::cycle()
{
    // The pass works on its own copy, so the settings lock is not held during network requests.
    // The steps below change this copy, and later steps see the result.
    Settings snapshot;
    {
        const juce::ScopedLock sl (settingsLock);
        snapshot = settings;
    }

    // A wake-up left by a request this pass is about to take (one made
    // before the thread first waited, or while it ran a pass) would start a
    // second pass at once for nothing, and that pass would overwrite what
    // this one publishes while a caller reads it. Consumed before taking
    // the requests, so a request made after this point still wakes the
    // thread for the pass that serves it.
    wait (0);

    juce::String city;
    bool wantsAuto = false;
    int pick = -1;
    {
        const juce::ScopedLock sl (requestLock);
        // Swapping with the neutral local values takes each request and clears it in one go.
        // Raising passesTaken under the same lock is what makes the tickets exact.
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

    // A stopping pass leaves early without raising passesDone, so its tickets stay unanswered.
    if (threadShouldExit())
        return 0;

    bool usingDefault = false;
    auto place = locate (snapshot, usingDefault);

    if (threadShouldExit())
        return 0;

    // The place is shown before its weather, and naming waits until after the fetch so that a slow
    // name lookup cannot delay the weather.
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
        // The default place is a stand-by, not the user's location, so its name is not committed
        // to the settings.
        if (place.nameOk && ! usingDefault)
        {
            snapshot.loc = place;
            commitLocation (snapshot);
        }
    }

    // nameReady is true even if naming failed: the attempt is over, and the display need not wait
    // for it.
    publishPlace (place, usingDefault, snapshot.autoLocation, true);
    {
        const juce::ScopedLock sl (infoLock);
        ++info.passesDone;
        // Copied under the same lock as the increment, so a caller that finds its ticket number
        // here also gets that pass's results.
        finishedPass = info;
    }
    return wait;
}

//==============================================================================
int WeatherService::locationModeFor (const SavedLocation& place, bool usingDefault, bool autoLocation)
{
    if (usingDefault)
        return locDefault;
    // A place chosen as a city counts as manual even while autoLocation is set.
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
    // The flag follows the weather with release order; readWeather's acquire load then guarantees
    // that a reader seeing true finds weather already stored.
    publishedWeatherValid.store (true, std::memory_order_release);
}
