/*
 * Fetches an hourly forecast for one place and stores the service's answer as a file that the
 * render command can take as a timeline. The place comes either from coordinates on the command
 * line or from a city search that must give one clear match. Arguments, the endpoints file and the
 * output target are checked before the first request, and the answer is parsed and read as a
 * forecast before a byte of it is written. Each failure ends the run with its own message and exit
 * code.
 */
#include "TimelineCommand.h"

#include "OutputTarget.h"
#include "ToolArguments.h"
#include "WeatherCommand.h"

#include "net/HttpAccess.h"
#include "net/JsonReaders.h"
#include "places/CitySearch.h"
#include "service/HourlyForecast.h"
#include "service/WeatherService.h"

#include <cmath>

const char* const TimelineCommand::kUsage =
    "  stratolume timeline --city TEXT | --lat X --lon Y [--days D] [--endpoints FILE] OUT.json\n"
    "      Fetch the hourly forecast of a place for D days (1 to 16, default 1) from the forecast\n"
    "      service, with the plug-in's own requests, deadlines and limits, and write it to OUT.json\n"
    "      for 'render --timeline'. --city searches the place as the plug-in does and stops with\n"
    "      the choices when the name is ambiguous. --endpoints as for 'weather'.\n";

namespace
{
    constexpr int kMaxDays = 16;

    struct Place
    {
        double lat = 0.0, lon = 0.0;
        juce::String label;
    };

    // Rounds to two decimals, so 35.6789 becomes 35.68. A small negative value such as -0.001
    // rounds to minus zero, which the last line turns into plain 0 so that it is not printed or
    // requested as "-0.00".
    double roundTo2 (double v)
    {
        const double r = std::round (v * 100.0) / 100.0;
        return r == 0.0 ? 0.0 : r;
    }

    // The city search of the settings panel, without saving anything: a clear
    // match is taken, otherwise the choices are listed and the user asked to
    // be more precise.
    bool findCity (WeatherService& service, const juce::String& text, Place& place, std::ostream& err)
    {
        const auto typed = text.toStdString();
        const auto query = CitySearch::splitCityQuery (typed);
        const auto language = CitySearch::searchLanguage (typed);
        std::vector<GeoCore::Candidate> results;

        if (query.city.empty())
        {
            err << "stratolume timeline: --city needs a place name.\n";
            return false;
        }

        bool cityOnlyRetry = false;
        auto searched = service.searchNominatim (CitySearch::queryText (query), language, CitySearch::kSearchLimit, results);
        // The second search drops the qualifiers and runs only when the first one was answered but
        // found nothing. A failed request is not retried; it goes straight to the message below,
        // which also serves a failed second search.
        if (searched && results.empty() && ! query.qualifiers.empty())
        {
            searched = service.searchNominatim (query.city, language, CitySearch::kSearchLimit, results);
            cityOnlyRetry = true;
        }
        if (! searched)
        {
            err << "stratolume timeline: the place search at " << service.getConfig().endpoints.nominatim.authority()
                << " gave no usable answer: " << HttpAccess::describe (searched, service.getConfig().http)
                << ". Nothing was written.\n";
            return false;
        }

        // ranked holds indexes into results, best first, so results must stay unchanged while they
        // are used.
        const auto ranked = CitySearch::rankNominatim (results, query.city, CitySearch::kMaxChoices);
        if (ranked.empty())
        {
            err << "stratolume timeline: \"" << text << "\" was not found. Nothing was written.\n";
            return false;
        }

        // After the retry even a single hit is only listed, because the part of the name that was
        // dropped has not been matched.
        if (cityOnlyRetry || ! CitySearch::shouldAcceptTopHit (results, ranked, query))
        {
            err << "stratolume timeline: \"" << text << "\" matches several places; name one more precisely, or give its"
                                                        " coordinates with --lat and --lon:\n";
            for (int index : ranked)
            {
                const auto& c = results[(size_t) index];
                // These are rounded as an accepted place is, so typing a listed pair after --lat
                // and --lon requests the same point that accepting the place would have.
                err << "  " << CitySearch::describeCandidate (c) << "  (--lat " << juce::String (roundTo2 (c.lat), 2)
                    << " --lon " << juce::String (roundTo2 (c.lon), 2) << ")\n";
            }
            return false;
        }

        const auto& best = results[(size_t) ranked.front()];
        // Written as a negated "in range" so that NaN, for which both comparisons are false, is
        // refused as well.
        if (! (std::abs (best.lat) <= 90.0 && std::abs (best.lon) <= 180.0))
        {
            err << "stratolume timeline: \"" << text << "\" was found without usable coordinates. Nothing was written.\n";
            return false;
        }
        place.lat = roundTo2 (best.lat);
        place.lon = roundTo2 (best.lon);
        place.label = juce::String::fromUTF8 (CitySearch::describeCandidate (best).c_str());
        return true;
    }
}

int TimelineCommand::run (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    const auto parsed = ToolArguments::parseArgs (args, { "--city", "--lat", "--lon", "--days", "--endpoints" });
    const auto has = [&] (const char* name) { return parsed.options.count (name) > 0; };
    const auto usage = [&] (const juce::String& why) {
        err << "stratolume timeline: " << why << ". Usage:\n"
            << kUsage;
        return 2;
    };

    if (parsed.error.isNotEmpty())
        return usage (parsed.error);
    if (parsed.positional.size() != 1)
        return usage ("needs one OUT.json");
    // The first test is true when both ways or neither way of naming a place is used; the second
    // catches half a pair. With --lat alone the first test compares false with true and passes,
    // and the second one refuses it.
    if (has ("--city") == (has ("--lat") || has ("--lon")) || has ("--lat") != has ("--lon"))
        return usage ("give either --city or both --lat and --lon");

    Place place;
    double days = 1;
    // An absent option leaves its variable alone, so days stays 1 and, with --city, the
    // coordinates stay 0 until findCity fills them in. numberOption has already said what was
    // wrong, so only the usage is added here.
    if (! ToolArguments::numberOption (parsed, { "--lat", -90.0, 90.0, "degrees" }, place.lat, "timeline", err)
        || ! ToolArguments::numberOption (parsed, { "--lon", -180.0, 180.0, "degrees" }, place.lon, "timeline", err)
        || ! ToolArguments::numberOption (parsed, { "--days", 1.0, (double) kMaxDays, "days", true }, days, "timeline", err))
    {
        err << "Usage:\n"
            << kUsage;
        return 2;
    }
    if (has ("--lat"))
    {
        // The request and the closing message then use the same two-decimal coordinates.
        place.lat = roundTo2 (place.lat);
        place.lon = roundTo2 (place.lon);
    }
    else if (parsed.options.at ("--city").trim().isEmpty())
    {
        // at() finds its key here: the check above lets a command without --lat through only when
        // it has --city.
        return usage ("--city needs a place name");
    }

    auto config = WeatherService::getDefaultConfig();
    config.startsThread = false;
    // Read before the service is built from config, since findCity goes through the service and
    // the forecast address below is taken from config.
    if (has ("--endpoints")
        && ! WeatherCommand::readEndpointsFile (juce::File::getCurrentWorkingDirectory().getChildFile (parsed.options.at ("--endpoints")),
                                                config.endpoints, "timeline", err))
        return 2;

    // Checked before going to the network, and written only once all is well.
    OutputTarget target (parsed.positional[0], false);
    if (target.problem().isNotEmpty())
    {
        err << "stratolume timeline: " << target.problem() << ".\n";
        return 1;
    }

    // The service's requests, deadlines and limits, run on this thread; it is
    // never started, so it reads and writes no settings.
    WeatherService service (config);

    // findCity has already told the reason on err, so nothing is added here.
    if (has ("--city") && ! findCity (service, parsed.options.at ("--city").trim(), place, err))
        return 1;

    juce::String answer;
    // The cast loses no range, because numberOption has held days between 1 and kMaxDays.
    const auto fetched = service.fetchText (config.endpoints.forecast.authority()
                                                + WeatherFetch::hourlyRequestPath (place.lat, place.lon, (int) days),
                                            answer);
    if (! fetched)
    {
        err << "stratolume timeline: the forecast service at " << config.endpoints.forecast.authority()
            << " gave no usable answer: " << HttpAccess::describe (fetched, config.http) << ". Nothing was written.\n";
        return 1;
    }

    const auto json = JsonReaders::parseJson (answer);
    if (json.isVoid())
    {
        // The depth is measured only after parsing has failed, to choose between the two messages.
        err << "stratolume timeline: the forecast service's answer "
            << (JsonReaders::nestingDepth (answer) > JsonReaders::kMaxNesting ? "is nested deeper than 64 levels"
                                                                              : "is not JSON")
            << ". Nothing was written.\n";
        return 1;
    }

    std::vector<HourlyForecast::Hour> hours;
    juce::String why;
    // The hours serve as a check and for the closing message. What gets written is the answer's
    // own text, which Timeline::fromFile reads again later.
    if (! HourlyForecast::read (json, hours, why))
    {
        err << "stratolume timeline: the forecast service's answer is unusable: " << why << ". Nothing was written.\n";
        return 1;
    }

    const auto text = answer.toStdString();
    if (! target.writeWhole (text.data(), text.size()))
    {
        err << "stratolume timeline: " << target.problem() << ".\n";
        return 1;
    }

    // front() and back() need at least one hour in the list. The label is empty when the place was
    // given by coordinates, and then only the numbers are shown.
    out << "Wrote " << hours.size() << " hours (" << hours.front().time << " to " << hours.back().time << ") of "
        << (place.label.isNotEmpty() ? place.label + " " : juce::String()) << "(" << juce::String (place.lat, 2) << ", "
        << juce::String (place.lon, 2) << ") to " << target.name() << "\n"
        << "Render it with: stratolume render IN OUT --timeline " << target.name() << " [--hour-seconds N]\n";
    return 0;
}
