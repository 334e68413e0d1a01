/*
 * Derives one line of text from the pending request and the service's Info by testing conditions
 * in a fixed order. A request whose pass is not done gets a progress text; after that the outcome
 * of the search or lookup comes first, a failed save next where the action checks for one, and
 * success last. Nothing is kept between calls, so the same request yields a new line as the Info
 * changes.
 */
#include "editor/panels/SettingsFeedback.h"

#include "editor/text/L10n.h"

namespace SettingsFeedback
{
    namespace
    {
        // The service's name counts only when it is final, not empty and the location is known.
        // Until then the caller's text stands in: the typed query for a city, "..." for Auto (IP).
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

        // The change of the pass is on disk only while its last write succeeded.
        bool saveFailed (const WeatherService::Info& info)
        {
            // With no write tried, lastSave says nothing about this pass, so that does not count
            // as a failure.
            return info.savesTried > 0 && ! info.lastSave.ok();
        }

        Str reasonFor (SaveProblem problem)
        {
            switch (problem)
            {
                case SaveProblem::folderNotCreatable: return Str::NotSavedFolderMissing;
                case SaveProblem::notWritable: return Str::NotSavedReadOnly;
                case SaveProblem::diskFull: return Str::NotSavedDiskFull;
                case SaveProblem::isFolder: return Str::NotSavedIsFolder;
                case SaveProblem::damagedNotKept: return Str::NotSavedDamagedInTheWay;
                case SaveProblem::none:
                case SaveProblem::other:
                default: return Str::NotSavedOther;
            }
        }

        // The text behind what needs a placeholder, which takes the translated reason.
        juce::String notSaved (Str what, const WeatherService::Info& info)
        {
            return L10n::format (what, L10n::tr (reasonFor (info.lastSave.problem)));
        }
    }

    juce::String textFor (const Pending& pending, const WeatherService::Info& info)
    {
        // A request is answered once the count of passes reaches its ticket: ticket 5 still waits
        // at passesDone 4 and is answered from 5 on.
        const bool answered = info.passesDone >= pending.ticket;

        switch (pending.action)
        {
            case Action::setCity:
            case Action::pickCity:
                // The ticket is tested before any outcome, so that the result of an earlier search
                // is not shown as the answer to this one.
                if (! answered || info.searchState == WeatherService::searchBusy)
                    return L10n::format (Str::Searching, pending.query);
                if (info.searchState == WeatherService::searchChoose)
                    return L10n::format (Str::PickOne, info.searchText);
                if (info.searchState == WeatherService::searchNotFound)
                    return L10n::format (Str::CityNotFound, info.searchText);
                if (info.searchState == WeatherService::searchUnanswered)
                    return L10n::format (Str::SearchUnanswered, info.searchText);
                if (saveFailed (info))
                    return notSaved (Str::SetNotSaved, info);
                return L10n::format (Str::LocationSetTo, placeOf (info, pending.query));

            case Action::autoIp:
                if (! answered)
                    return L10n::tr (Str::LocatingByIp);
                // Having no location at all outranks being offline, and being offline outranks the
                // lookup alone having failed, so the order of these returns decides the wording.
                if (info.locationUnanswered)
                {
                    if (info.locationMode == WeatherService::locDefault)
                        return L10n::tr (Str::LocationUnknownNoConnection);
                    if (info.status == WeatherService::offline)
                        return noConnection (info);
                    return L10n::format (Str::LocationServiceNotReached, placeOf (info, "..."));
                }
                if (info.locationMode == WeatherService::locDefault)
                    return L10n::tr (Str::LocationUnknown);
                if (info.status == WeatherService::offline)
                    return noConnection (info);
                if (saveFailed (info))
                    return notSaved (Str::AutoNotSaved, info);
                return L10n::format (Str::LocatedByIp, placeOf (info, "..."));

            case Action::refresh:
                if (! answered)
                    return L10n::tr (Str::Refreshing);
                if (info.status == WeatherService::offline)
                    return noConnection (info);
                return L10n::tr (Str::Refreshed);

            case Action::none:
            default:
                // Nothing asked yet: a damaged settings file found at start
                // is news until the user's next action.
                if (info.settingsDamage.found)
                    return L10n::tr (info.settingsDamage.keptAs.isNotEmpty() ? Str::SettingsDamagedKept : Str::SettingsDamagedNotKept);
                return {};
        }
    }
}
