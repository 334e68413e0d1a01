#pragma once

#include "places/SavedLocation.h"
#include "weather/WeatherState.h"

#include <juce_core/juce_core.h>

// The records the service keeps in memory and in settings.json.

// The last weather fetched successfully, for the place it was fetched for.
struct LastWeather
{
    bool valid = false;
    double lat = 0.0;
    double lon = 0.0;
    WeatherState weather;
    juce::int64 time = 0; // ms since the epoch
};

struct Settings
{
    bool autoLocation = true;
    int language = 0; // 0 automatic, 1 English, 2 Japanese
    SavedLocation loc;
    LastWeather lastWeather;
};

// Why settings.json could not be written. The kinds the settings panel can
// word in either language; the detail (English, with the path and the
// system's reason) is for the tool and logs.
enum class SaveProblem
{
    none,
    folderNotCreatable, // the settings folder is missing and cannot be made
    notWritable,        // permission refused or a read-only file system
    diskFull,
    isFolder,       // settings.json is a folder
    damagedNotKept, // a damaged file is there that could not be kept aside
    other
};

struct SaveOutcome
{
    SaveProblem problem = SaveProblem::none;
    juce::String detail;

    bool ok() const noexcept { return problem == SaveProblem::none; }
};

// A settings.json that could not be read as settings: why, and whether it
// was kept beside it (as settings.json.damaged) before anything replaced it.
struct DamagedSettings
{
    bool found = false;
    juce::String why;
    juce::String keptAs; // the full path of the copy, empty when not kept
    juce::String keepProblem;
};
