/*
 * Runs the weather service through one complete pass and reports what it found, as text or as one
 * JSON object. The options are turned into a service configuration, a typed city is queued before
 * the service's thread starts, and the caller's thread polls until the first pass is done. The
 * service thread is then stopped, so the report is built from a snapshot that no longer changes
 * plus a few values asked of the idle service. Notes about the settings file go to the error
 * stream and the report to the output stream. The exit code depends on the outcome of the city
 * search, if there was one.
 */
#include "WeatherCommand.h"

#include "JsonOutput.h"
#include "ToolArguments.h"

#include "editor/text/L10n.h"
#include "net/JsonReaders.h"
#include "net/Utf8Text.h"
#include "service/SettingsFile.h"
#include "service/WeatherService.h"
#include "weather/WeatherPresets.h"

#include <iomanip>
#include <sstream>

namespace
{
    // Long enough for every request of a pass to reach its own deadline.
    constexpr int kFirstPassLimitMs = 240000;

    // A default File or an empty city means that the option was not given; run tests for exactly
    // that.
    struct Options
    {
        bool json = false;
        juce::File settingsFolder;
        juce::File endpointsFile;
        juce::String city;
    };

    // Accepts options only, with no positional words, and stops at the first one it cannot use
    // after telling why on err. A repeated option keeps its last value.
    bool parseOptions (const juce::StringArray& args, Options& options, std::ostream& err)
    {
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& word = args[i];
            if (word == "--json")
            {
                options.json = true;
                continue;
            }
            if (word == "--city")
            {
                // The word after --city is taken as the name even if it begins with a dash; only a
                // missing or blank one is refused.
                if (i + 1 >= args.size() || args[i + 1].trim().isEmpty())
                {
                    err << "stratolume weather: --city needs a place name.\n";
                    return false;
                }
                options.city = args[++i].trim();
                continue;
            }
            if (word == "--settings" || word == "--endpoints")
            {
                if (i + 1 >= args.size())
                {
                    err << "stratolume weather: " << word << " needs a value.\n";
                    return false;
                }
                // A relative path is resolved against the current directory and an absolute one is
                // kept. word still refers to the option's name after i has moved on, which the
                // next line relies on.
                const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
                (word == "--settings" ? options.settingsFolder : options.endpointsFile) = file;
                continue;
            }
            err << "stratolume weather: unknown argument '" << word << "'.\n"
                << WeatherCommand::helpText();
            return false;
        }
        return true;
    }

    // The status number is the index, so the names must stay in the order of the service's status
    // values and the 6 must match their count. A negative or larger number gives "unknown".
    const char* statusName (int status)
    {
        const char* names[] { "starting", "locating", "fetching", "cached", "live", "offline" };
        return juce::isPositiveAndBelow (status, 6) ? names[status] : "unknown";
    }

    // Indexed by the mode number like statusName, with 4 names.
    const char* locationModeName (int mode)
    {
        const char* names[] { "unknown", "automatic (IP)", "manual (chosen place)", "default place (location unknown)" };
        return juce::isPositiveAndBelow (mode, 4) ? names[mode] : "unknown";
    }

    // The status line as the editor words it.
    juce::String statusText (const WeatherService::Info& info)
    {
        switch (info.status)
        {
            case WeatherService::locating: return L10n::tr (Str::Locating);
            case WeatherService::fetching: return L10n::tr (Str::Fetching);
            case WeatherService::cached: return L10n::tr (Str::Cached);
            case WeatherService::live: return L10n::tr (Str::Live);
            // Offline has two wordings: one for when an earlier weather is still at hand and one
            // for when only the fixed weather is left.
            case WeatherService::offline: return L10n::tr (info.hasWeather ? Str::OfflineLast : Str::OfflineFixed);
            default: return L10n::tr (Str::Starting);
        }
    }

    // Drops the remainder at each step: 119999 ms is "119 s", 120000 ms is "2 min", 7199 s is "119
    // min" and 9000 s is "2 h 30 min".
    juce::String duration (juce::int64 ms)
    {
        const auto seconds = ms / 1000;
        if (seconds < 120)
            return juce::String (seconds) + " s";
        if (seconds < 2 * 3600)
            return juce::String (seconds / 60) + " min";
        return juce::String (seconds / 3600) + " h " + juce::String ((seconds % 3600) / 60) + " min";
    }

    // Mixes two sources: info is the finished pass as it was left, while the weather in force, the
    // next wait and the request count are asked of the service. Fields that do not apply are set
    // to null rather than left out, so a reader of the JSON finds the same top-level keys on each
    // run.
    juce::var reportJson (const WeatherService& service, const WeatherService::Info& info, juce::int64 now)
    {
        // The var returned at the end takes over this reference-counted object, so there must be
        // no early return between here and there.
        auto* o = new juce::DynamicObject();
        o->setProperty ("status", info.status);
        o->setProperty ("statusName", statusName (info.status));
        o->setProperty ("statusText", statusText (info));
        o->setProperty ("locationMode", info.locationMode);
        o->setProperty ("locationModeName", locationModeName (info.locationMode));
        o->setProperty ("placeName", info.placeName);
        o->setProperty ("lat", info.lat);
        o->setProperty ("lon", info.lon);
        o->setProperty ("hasWeather", info.hasWeather);
        o->setProperty ("weather", WeatherPresets::toJson (info.weather));
        o->setProperty ("updatedMs", info.updatedMs);
        // Without a fetch time there is no age; null keeps that apart from an age of 0.
        o->setProperty ("ageMs", info.updatedMs > 0 ? juce::var (now - info.updatedMs) : juce::var());
        o->setProperty ("nameReady", info.nameReady);
        o->setProperty ("searchState", info.searchState);
        o->setProperty ("searchText", info.searchText);
        juce::Array<juce::var> labels;
        for (const auto& label : info.choiceLabels)
            labels.add (label);
        o->setProperty ("choiceLabels", labels);
        o->setProperty ("choiceGeneration", info.choiceGeneration);

        const auto& limits = service.getConfig().http;
        // Gives null for a result that is fine and a readable reason otherwise.
        const auto problem = [&limits] (const HttpResult& r) { return r.ok() ? juce::var() : juce::var (HttpAccess::describe (r, limits)); };
        // Each failure is shown only while the matching state holds, so a fetchFailure left in
        // info is not reported once the status is something other than offline.
        o->setProperty ("searchFailure", info.searchState == WeatherService::searchUnanswered ? problem (info.searchFailure) : juce::var());
        o->setProperty ("locationUnanswered", info.locationUnanswered);
        o->setProperty ("locationFailure", info.locationUnanswered ? problem (info.locationFailure) : juce::var());
        o->setProperty ("fetchFailure", info.status == WeatherService::offline ? problem (info.fetchFailure) : juce::var());
        // null when nothing was written this run.
        o->setProperty ("settingsSaved", info.savesTried > 0 ? juce::var (info.lastSave.ok()) : juce::var());
        // Stays null when the last write succeeded; settingsSaved tells whether there was a write
        // at all.
        o->setProperty ("settingsSaveProblem", info.lastSave.ok() ? juce::var() : juce::var (info.lastSave.detail));
        if (info.settingsDamage.found)
        {
            auto* damage = new juce::DynamicObject();
            damage->setProperty ("why", info.settingsDamage.why);
            // Empty strings become null, so a reader can tell "not kept" from a file name without
            // comparing text.
            damage->setProperty ("keptAs", info.settingsDamage.keptAs.isNotEmpty() ? juce::var (info.settingsDamage.keptAs) : juce::var());
            damage->setProperty ("keepProblem", info.settingsDamage.keepProblem.isNotEmpty() ? juce::var (info.settingsDamage.keepProblem) : juce::var());
            o->setProperty ("settingsDamaged", juce::var (damage));
        }
        else
        {
            o->setProperty ("settingsDamaged", juce::var());
        }

        // What the audio thread reads: the published weather, or the defaults.
        WeatherState inForce;
        // inForce is used whatever the answer: false means that it holds the fallback, which the
        // flag below reports.
        const bool published = service.readWeather (inForce);
        o->setProperty ("weatherInForce", WeatherPresets::toJson (inForce));
        o->setProperty ("weatherInForceIsFallback", ! published);

        o->setProperty ("nextPassMs", service.getNextWaitMs());
        o->setProperty ("requests", service.getRequestCount());
        o->setProperty ("settingsFile", service.settingsFile().getFullPathName());
        o->setProperty ("endpoints", service.getConfig().endpoints.toJson());
        return juce::var (o);
    }

    // The accepted place is on disk only when the pass wrote the settings
    // and the last write succeeded.
    bool placeSaved (const WeatherService::Info& info)
    {
        // The count is needed as well as the result, because a run that wrote nothing has not
        // saved the place either.
        return info.savesTried > 0 && info.lastSave.ok();
    }

    // What a typed city came to: the accepted place, the choices, nothing
    // found, or no answer from the search.
    void printSearchOutcome (const WeatherService& service, const WeatherService::Info& info, std::ostream& out)
    {
        // Meant to be called only when a city was typed. The three unsuccessful states are picked
        // out first, and what remains is taken as an accepted place, saved or not.
        if (info.searchState == WeatherService::searchChoose)
        {
            out << "City:      \"" << info.searchText << "\" matches several places; choose one in the plug-in:\n";
            for (size_t i = 0; i < info.choiceLabels.size(); ++i)
                out << "  " << (i + 1) << ". " << info.choiceLabels[i] << "\n";
        }
        else if (info.searchState == WeatherService::searchNotFound)
        {
            out << "City:      \"" << info.searchText << "\" was not found\n";
        }
        else if (info.searchState == WeatherService::searchUnanswered)
        {
            out << "City:      \"" << info.searchText << "\" could not be looked up: the place search at "
                << service.getConfig().endpoints.nominatim.authority() << " gave no usable answer ("
                << HttpAccess::describe (info.searchFailure, service.getConfig().http) << ")\n";
        }
        else if (placeSaved (info))
        {
            out << "City:      accepted and saved as the manual location\n";
        }
        else
        {
            out << "City:      accepted for this run, but NOT saved: " << SettingsFile::describe (info.lastSave) << "\n";
        }
    }

    // Told once, on the error stream, whatever else is printed.
    void printSettingsNotes (const WeatherService& service, const WeatherService::Info& info, bool citySearched, std::ostream& err)
    {
        // These notes go to err so that the output stream carries nothing but the JSON object
        // under --json.
        const auto& damage = info.settingsDamage;
        if (damage.found)
        {
            err << "stratolume weather: the settings file " << service.settingsFile().getFullPathName() << " was damaged ("
                << damage.why << "); ";
            // Both endings leave the defaults in force; they differ in whether the damaged file
            // was moved to another name or stays in place and blocks writing.
            if (damage.keptAs.isNotEmpty())
                err << "it was kept as " << damage.keptAs << " and the defaults are in force.\n";
            else
                err << "it could not be set aside (" << damage.keepProblem << "), so it stays as it is, nothing is written over it,"
                    << " and the defaults are in force.\n";
        }

        // A city's failed save is the city line's own news.
        const bool cityTold = citySearched && info.searchState == WeatherService::searchIdle;
        // For an accepted city the failed save is left out here, since printSearchOutcome tells it
        // in the text report and settingsSaveProblem holds it under --json. For the other search
        // outcomes, and without a city, this is where it is told.
        if (info.savesTried > 0 && ! info.lastSave.ok() && ! cityTold)
            err << "stratolume weather: the settings were not saved: " << SettingsFile::describe (info.lastSave) << "\n";
    }

    void printReport (const WeatherService& service, const WeatherService::Info& info, juce::int64 now, std::ostream& out)
    {
        // Pads only the label, to 11 characters; the longest one, "Next pass:", has 10 and so
        // keeps one space. The "City:" lines of printSearchOutcome are padded by hand to the same
        // column.
        const auto line = [&out] (const char* label, const juce::String& value) {
            out << std::left << std::setw (11) << label << value << "\n";
        };

        line ("Place:", (info.placeName.isNotEmpty() ? info.placeName : juce::String ("(none)"))
                            + " (" + juce::String (info.lat, 2) + ", " + juce::String (info.lon, 2) + ")");
        const auto& limits = service.getConfig().http;
        line ("Location:", juce::String (locationModeName (info.locationMode))
                               + (info.locationUnanswered ? " - no location service answered ("
                                                                + HttpAccess::describe (info.locationFailure, limits) + ")"
                                                          : juce::String()));
        // The fixed name comes first and the editor's wording second. The reason is added only
        // when the status is offline and the last fetch really failed, so an offline state without
        // a failed request shows no empty explanation.
        line ("Status:", juce::String (statusName (info.status)) + " - " + statusText (info)
                             + (info.status == WeatherService::offline && ! info.fetchFailure.ok()
                                    ? " - the forecast service: " + HttpAccess::describe (info.fetchFailure, limits)
                                    : juce::String()));

        WeatherState w;
        // Asks the service rather than info, so the line shows the weather in force even when that
        // is the fallback.
        const bool published = service.readWeather (w);
        juce::String weather;
        // Values with a fine scale keep one decimal, while humidity, cloud and pressure are
        // rounded to whole numbers. Kinds other than 1 and 2 add no word.
        weather << juce::String (w.temperature, 1) << " C, humidity " << juce::String (juce::roundToInt (w.humidity)) << " %, rain "
                << juce::String (w.rain, 1) << " mm, snow " << juce::String (w.snow, 1) << " cm, wind "
                << juce::String (w.wind, 1) << " m/s (gust " << juce::String (w.gust, 1) << "), cloud "
                << juce::String (juce::roundToInt (w.cloud)) << " %, " << juce::String (juce::roundToInt (w.pressure)) << " hPa, "
                << (w.isDay ? "day" : "night")
                << (w.kind == 2 ? ", thunderstorm" : (w.kind == 1 ? ", fog" : ""));
        line ("Weather:", weather);

        // Three cases: fallback weather has no age, published weather with a fetch time shows one,
        // and published weather without a fetch time gets no such line. The jmax shows "0 s" when
        // the clock has been set back since the fetch.
        if (! published)
            line ("Age:", "none - the fixed default weather is in force");
        else if (info.updatedMs > 0)
            line ("Age:", duration (juce::jmax<juce::int64> (0, now - info.updatedMs)) + " (fetched "
                              + juce::Time (info.updatedMs).toString (true, true, true, true) + ")");

        line ("Next pass:", "in " + duration (service.getNextWaitMs()));
        line ("Requests:", juce::String (service.getRequestCount()));
        line ("Settings:", service.settingsFile().getFullPathName());
    }
}

std::string WeatherCommand::helpText()
{
    return "  stratolume weather [--city TEXT] [--json] [--settings DIR] [--endpoints FILE]\n"
           "      Run the weather service until its first pass has ended and print the place, location\n"
           "      mode, status, weather with its age and the wait before the next pass (--json: all of\n"
           "      it as one JSON object). --settings uses DIR instead of the user's settings folder;\n"
           "      --endpoints names the host (and port) of each outside service in a JSON object, e.g.\n"
           "      {\"all\": \"127.0.0.1:8080\"} or {\"forecast\": {\"host\": \"localhost\", \"port\": 8080}}.\n"
           "      --city searches a typed place first (\"Fuchu, Tokyo\") and prints the outcome: the place\n"
           "      accepted and saved, the choices offered, not found, or no answer from the search (exit\n"
           "      code 1 for these two, and for a place accepted that could not be saved).\n";
}

// Returns 2 for bad arguments or an unusable endpoints file, both found before the service exists.
// It returns 1 when the first pass does not end in time or a typed city was not settled, and 0
// otherwise.
int WeatherCommand::run (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    Options options;
    if (! parseOptions (args, options, err))
        return 2;

    auto config = WeatherService::getDefaultConfig();
    config.active = true;
    config.startsThread = true;
    // Without --settings the folder of the default configuration stays, so the user's own settings
    // are read and a typed city is saved there.
    if (options.settingsFolder != juce::File())
        config.settingsFolder = options.settingsFolder;

    if (options.endpointsFile != juce::File() && ! readEndpointsFile (options.endpointsFile, config.endpoints, "weather", err))
        return 2;

    WeatherService service (config);
    // Placed before the thread starts, so the first pass searches it.
    if (options.city.isNotEmpty())
        service.requestCity (options.city);
    service.ensureStarted();

    // Only a finished pass is reported: its Info as the pass left it, read
    // once the thread has stopped, so no later pass can show through.
    for (int waited = 0; service.getFinishedPassInfo().passesDone < 1; waited += 20)
    {
        // waited adds up the sleeps and not the clock, so the limit comes after about 12000 sleeps
        // of 20 ms and the real time is a little longer.
        if (waited > kFirstPassLimitMs)
        {
            err << "stratolume weather: the first pass did not end within " << kFirstPassLimitMs / 1000 << " s.\n";
            return 1;
        }
        juce::Thread::sleep (20);
    }
    // The exit flag is set before notify, so a thread woken from its wait for the next pass
    // already sees it. In the other order it could wake, find no flag and wait again. stopThread
    // then waits for the thread to end.
    service.signalThreadShouldExit();
    service.notify();
    service.stopThread (config.stopTimeoutMs);

    const auto info = service.getFinishedPassInfo();
    // Taken once, so that every age in the report is measured from the same moment.
    const auto now = juce::Time::currentTimeMillis();
    const bool citySearched = options.city.isNotEmpty();
    printSettingsNotes (service, info, citySearched, err);
    if (options.json)
    {
        out << JsonOutput::toText (reportJson (service, info, now)) << "\n";
    }
    else
    {
        if (citySearched)
            printSearchOutcome (service, info, out);
        printReport (service, info, now, out);
    }

    // Without a typed city a finished pass counts as success even when it ended offline; the
    // report tells the status.
    if (! citySearched)
        return 0;
    // A list of choices counts as an answer, so it gives 0 like an accepted and saved place. Not
    // found, no answer from the search and an accepted place that could not be saved give 1.
    const bool answered = info.searchState == WeatherService::searchChoose
                          || (info.searchState == WeatherService::searchIdle && placeSaved (info));
    return answered ? 0 : 1;
}

// Shared with the timeline command, which is why the command's name is passed in for the messages.
// On false the reason has already been printed, and the callers just return 2.
bool WeatherCommand::readEndpointsFile (const juce::File& file, Endpoints& endpoints, const char* command, std::ostream& err)
{
    juce::String error;
    juce::MemoryBlock bytes;
    if (! ToolArguments::readSmallFile (file, (size_t) SettingsFile::kMaxFileBytes, bytes, error))
    {
        // readSmallFile answers either "cannot read ..." with the path in it or a bare "larger
        // than ..."; only the second needs the path put in front.
        err << "stratolume " << command << ": " << (error.startsWith ("cannot") ? error : "cannot read '" + file.getFullPathName() + "': " + error)
            << ".\n";
        return false;
    }
    // The parse result is not checked here; fromJson receives it as it is and supplies the reason
    // for a refusal.
    const auto json = JsonReaders::parseJson (Utf8Text::fromUntrusted (bytes.getData(), bytes.getSize()));
    if (! Endpoints::fromJson (json, endpoints, endpoints, error))
    {
        err << "stratolume " << command << ": " << file.getFullPathName() << ": " << error << ".\n";
        return false;
    }
    return true;
}
