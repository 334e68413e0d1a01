#pragma once

#include "net/Endpoints.h"
#include "net/HttpAccess.h"
#include "places/GeoCore.h"
#include "service/SettingsRecords.h"
#include "service/WeatherFetch.h"
#include "weather/WeatherState.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <vector>

// The one background weather service of a host process, shared by every
// plug-in instance through juce::SharedResourcePointer. Constructing it never
// blocks or starts a thread; ensureStarted() loads the settings file and
// starts the thread "Stratolume service", whose passes find the place, fetch
// and publish the weather and name the place.
class WeatherService : public juce::Thread
{
public:
    using SavedLocation = ::SavedLocation;
    using Settings = ::Settings;

    enum Status
    {
        starting = 0,
        locating,
        fetching,
        cached,
        live,
        offline
    };
    enum LocationMode
    {
        locUnknown = 0,
        locAuto,
        locManual,
        locDefault
    };
    enum SearchState
    {
        searchIdle = 0,
        searchBusy,
        searchNotFound,
        searchChoose,
        // The search service gave no usable answer (searchFailure says why):
        // nothing is known about the place, so it is not "not found".
        searchUnanswered
    };

    // What the service publishes for display.
    struct Info
    {
        int status = starting;
        int locationMode = locUnknown;
        juce::String placeName;
        double lat = 0.0;
        double lon = 0.0;
        bool hasWeather = false;
        WeatherState weather;
        juce::int64 updatedMs = 0; // when weather was fetched; 0 = no time
        bool nameReady = false;
        int searchState = searchIdle;
        juce::String searchText;
        std::vector<juce::String> choiceLabels;
        int choiceGeneration = 0;
        // Passes finished so far; a request's ticket (see requestCity) is
        // answered once this reaches it.
        int passesDone = 0;

        // Why the last search went unanswered (searchUnanswered).
        HttpResult searchFailure;
        // The last IP lookup reached none of the location services (as
        // against services that answered without a usable place), and why
        // the last one asked failed.
        bool locationUnanswered = false;
        HttpResult locationFailure;
        // Why the last weather fetch failed (status offline).
        HttpResult fetchFailure;
        // The last write of the settings file, and how many were tried: a
        // change the user made is on disk only while the last one succeeded.
        SaveOutcome lastSave;
        int savesTried = 0;
        // A damaged settings file this process found and set aside.
        DamagedSettings settingsDamage;
        // The language the user chose, as stored (0 automatic, 1 English,
        // 2 Japanese), for the editor to apply; -1 until the settings are
        // read, and always for a service that reads none.
        int language = -1;
    };

    // Everything about the service's surroundings that tests and the tool
    // replace: where the outside services answer, where the settings live,
    // and how long requests and passes may take.
    struct Config
    {
        Endpoints endpoints = Endpoints::real();
        juce::File settingsFolder; // empty: SettingsFile::defaultFolder()
        // false: the service never starts, reads or writes no file and sends
        // no request; readWeather stays false (for offline rendering).
        bool active = true;
        // false: ensureStarted loads the startup state but starts no thread;
        // the owner runs the passes itself with cycle().
        bool startsThread = true;
        HttpLimits http;
        int nominatimSpacingMs = 1100;
        WeatherFetch::Waits waits;
        int stopTimeoutMs = 8000;
    };

    // Uses the process-wide default configuration (see setDefaultConfig).
    WeatherService();
    explicit WeatherService (Config config);
    ~WeatherService() override;

    // The configuration that default-constructed services (the one made by
    // juce::SharedResourcePointer) use from now on; the real hosts and the
    // platform's settings folder until replaced.
    static void setDefaultConfig (const Config& config);
    static Config getDefaultConfig();

    // For programs that only play weather they are given (rendering,
    // pictures, benchmarks): services made from now on read no file, start
    // no thread and send no request.
    static void keepDefaultInactive();

    const Config& getConfig() const noexcept { return config; }

    //==========================================================================
    // Idempotent; safe from any non-audio thread.
    void ensureStarted();

    // Each request returns its ticket: the number of the pass that takes it
    // up, so a caller can tell from Info::passesDone when it has been answered.
    int requestRefresh();
    int requestCity (const juce::String& text);
    int requestAutoLocation();
    int chooseCandidate (int index);
    void dismissChoices();
    void setLanguage (int setting);

    Info getInfo() const;
    // Info as the last finished pass left it (passesDone tells which), never
    // a pass in progress; the initial Info before the first pass ends.
    Info getFinishedPassInfo() const;

    // Lock-free and allocation-free, for the audio thread: true and the
    // weather when the service has real weather (live, cached or last) to offer.
    bool readWeather (WeatherState& out) const noexcept
    {
        if (! publishedWeatherValid.load (std::memory_order_acquire))
            return false;
        out = publishedWeather.load();
        out.kind = limitKind (out.kind);
        return true;
    }

    // Passes finished so far and the wait the last one asked for, in ms.
    int getCompletedPasses() const noexcept { return completedPasses.load(); }
    int getNextWaitMs() const noexcept { return nextWaitMs.load(); }
    // Requests sent (each scheme of each attempt counts).
    int getRequestCount() const noexcept { return requestCount.load(); }

    // One pass: requests, location, weather, naming. Returns the wait in ms
    // before the next pass, 0 when the service is stopping. run() calls it;
    // with Config::startsThread false its owner does.
    int cycle();

    //==========================================================================
    // HTTP access, on the service thread (or, with the thread stopped, its
    // owner). A stop request (signalThreadShouldExit) ends each promptly.
    bool getText (const juce::String& hostAndPath, juce::String& out);
    bool getNominatim (const juce::String& pathAndQuery, juce::String& out);
    // The same requests, saying why they failed (over both schemes, the
    // attempt that says more).
    HttpResult fetchText (const juce::String& hostAndPath, juce::String& out);
    HttpResult fetchNominatim (const juce::String& pathAndQuery, juce::String& out);

    // Names location in place through Nominatim.
    void resolveName (SavedLocation& location);

    // One Nominatim city search; appends the usable hits. A failure when
    // the request failed or the answer is not JSON (an answer without usable
    // hits is still a success).
    HttpResult searchNominatim (const std::string& query, const std::string& language, int limit,
                                std::vector<GeoCore::Candidate>& out);

    // The manual location for a found city, named in its country's language;
    // not valid when the candidate's coordinates are unusable.
    SavedLocation locationFromCandidate (const GeoCore::Candidate& candidate);

    //==========================================================================
    // The settings file of this service's folder.
    juce::File settingsFile() const;
    bool tryLoadSettings (Settings& settings) const;
    SaveOutcome saveSettings (const Settings& settings) const;

    // Caller holds the settings lock (modify does).
    void reloadIfChangedByOthers();
    void modify (const std::function<void (Settings&)>& change);
    void commitLocation (const Settings& s);
    void loadStartupState();

    Settings getSettings() const;

private:
    void run() override;

    // The steps of a pass.
    void handleCityRequest (const juce::String& text, Settings& snapshot);
    void handlePickedChoice (int index, Settings& snapshot);
    void handleAutoLocationRequest (Settings& snapshot);
    void commitChosenCity (const SavedLocation& location, Settings& snapshot);
    void publishSearchNotFound (const juce::String& text);
    void publishSearchUnanswered (const juce::String& text, const HttpResult& why);
    // No choices offered any more; the search ends in state with text shown.
    void endSearch (int state, const juce::String& text);
    SavedLocation locate (Settings& snapshot, bool& usingDefault);
    int fetchWeather (const SavedLocation& place, bool usingDefault);

    void publishPlace (const SavedLocation& place, bool usingDefault, bool autoLocation, bool nameReady);
    void setLocatingUnlessWeatherShown();
    void publishWeather (const WeatherState& w) noexcept;
    HttpResult fetchOnce (const juce::String& url, juce::String& out);
    void rememberFileState (const juce::String& text);
    // Caller holds the settings lock and the file lock: a damaged file is
    // judged again and set aside; false when it is still there.
    bool setDamagedFileAside (const juce::File& file, const juce::String& why);
    void publishSettingsState (const SaveOutcome* save);

    static int locationModeFor (const SavedLocation& place, bool usingDefault, bool autoLocation);

    const Config config;

    AtomicWeather publishedWeather;
    std::atomic<bool> publishedWeatherValid { false };

    juce::CriticalSection startLock;
    bool started = false;

    mutable juce::CriticalSection infoLock;
    Info info;
    Info finishedPass;

    mutable juce::CriticalSection settingsLock;
    Settings settings;
    juce::int64 knownSettingsTime = 0;
    // The text last read from or written to the file. File times can be as
    // coarse as a few ms, so a change by another process within the same
    // tick is noticed by its content.
    juce::String knownSettingsText;
    // A damaged file found and not yet published, or one that could not be
    // set aside (then nothing may be written over it).
    DamagedSettings damageFound;
    bool damageUnpublished = false;
    bool damagedFileInPlace = false;

    juce::CriticalSection requestLock;
    juce::String pendingCity;
    bool pendingAuto = false;
    int pendingPick = -1;
    int passesTaken = 0; // passes that have taken the pending requests

    juce::CriticalSection candidatesLock;
    std::vector<GeoCore::Candidate> candidates;

    int failCount = 0;
    juce::int64 lastNominatimMs = 0;

    std::atomic<int> completedPasses { 0 };
    std::atomic<int> nextWaitMs { 0 };
    std::atomic<int> requestCount { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WeatherService)
};
