// The service's settings store: loading, saving and merging the shared
// settings file, and the state loaded at startup.
#include "service/WeatherService.h"

#include "places/WeatherCore.h"
#include "service/ServiceClock.h"
#include "service/SettingsFile.h"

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
    modify ([&s] (Settings& target) {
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

    {
        const juce::ScopedLock sl (infoLock);
        info.language = loaded.language;
    }

    if (loaded.loc.valid)
        publishPlace (loaded.loc, false, loaded.autoLocation, loaded.loc.nameOk);

    {
        const juce::ScopedLock sl (settingsLock);
        rememberFileState (text);
    }

    const auto& last = loaded.lastWeather;
    if (last.valid && loaded.loc.valid && ServiceClock::isRecent (last.time, ServiceClock::nowMs(), ServiceClock::kCachedAtStartMs)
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
