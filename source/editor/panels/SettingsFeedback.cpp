/*
 * Chooses one line of text from the user's last request and the service's current Info. A request
 * counts as answered once the service has completed the pass named by its ticket; until then a
 * waiting text is shown, whatever the other fields say.
 */
#include "editor/panels/SettingsFeedback.h"

#include "editor/text/L10n.h"

namespace SettingsFeedback
{
    namespace
    {
        juce::String placeOf (const WeatherService::Info& info, const juce::String& otherwise)
        {
            if (info.nameReady && info.placeName.isNotEmpty() && info.locationMode != WeatherService::locUnknown)
                return info.placeName;
            return otherwise;
        }

        juce::String noConnection (const WeatherService::Info& info)
        {
            return L10n::tr (info.hasWeather ? Str::NotReachedLast : Str::NotReachedFixed);
        }
    }

    juce::String textFor (const Pending& pending, const WeatherService::Info& info)
    {
        // With ticket 5, passesDone 4 still means waiting and 5 means answered. Without this test,
        // results left from an earlier pass would be taken for the answer.
        const bool answered = info.passesDone >= pending.ticket;

        switch (pending.action)
        {
            case Action::setCity:
            case Action::pickCity:
                // The typed query is shown here because info.searchText may still belong to an
                // earlier search.
                if (! answered || info.searchState == WeatherService::searchBusy)
                    return L10n::format (Str::Searching, pending.query);
                if (info.searchState == WeatherService::searchChoose)
                    return L10n::format (Str::PickOne, info.searchText);
                if (info.searchState == WeatherService::searchNotFound)
                    return L10n::format (Str::CityNotFound, info.searchText);
                // Until the service has a final name, the typed city stands in for it.
                return L10n::format (Str::LocationSetTo, placeOf (info, pending.query));

            case Action::autoIp:
                if (! answered)
                    return L10n::tr (Str::LocatingByIp);
                // Tested ahead of the offline status, so a failed lookup is reported as an unknown
                // location even when the service is offline as well.
                if (info.locationMode == WeatherService::locDefault)
                    return L10n::tr (Str::LocationUnknown);
                if (info.status == WeatherService::offline)
                    return noConnection (info);
                return L10n::format (Str::LocatedByIp, placeOf (info, "..."));

            case Action::refresh:
                if (! answered)
                    return L10n::tr (Str::Refreshing);
                if (info.status == WeatherService::offline)
                    return noConnection (info);
                return L10n::tr (Str::Refreshed);

            case Action::none:
            default:
                return {};
        }
    }
}
