// The service's settings store: loading, saving and merging the shared
// settings file, and the state loaded at startup.
#include "service/WeatherService.h"

#include "places/Coordinates.h"
#include "service/ServiceClock.h"
#include "service/SettingsFile.h"

//==============================================================================
juce::File WeatherService::settingsFile() const
{
    // A default-constructed File means that no folder was configured.
    const auto folder = config.settingsFolder == juce::File() ? SettingsFile::defaultFolder() : config.settingsFolder;
    return SettingsFile::fileIn (folder);
}

bool WeatherService::tryLoadSettings (Settings& s) const
{
    return SettingsFile::tryLoad (settingsFile(), s);
}

SaveOutcome WeatherService::saveSettings (const Settings& s) const
{
    return SettingsFile::save (settingsFile(), s);
}

// Records the file's time and text for the comparison in reloadIfChangedByOthers. The caller holds
// settingsLock.
void WeatherService::rememberFileState (const juce::String& text)
{
    knownSettingsTime = SettingsFile::modificationTimeMs (settingsFile());
    knownSettingsText = text;
}

// Returns true when the damaged file was moved out of the way, so that a new one may be written.
// Callers hold settingsLock and the cross-process file lock.
bool WeatherService::setDamagedFileAside (const juce::File& file, const juce::String& why)
{
    // Compared before the fields change below: the same damage means that the file was left in
    // place last time and is unreadable for the same reason.
    const bool sameAsBefore = damagedFileInPlace && damageFound.why == why;
    DamagedSettings damage;
    damage.found = true;
    damage.why = why;
    juce::String problem;
    if (SettingsFile::keepDamaged (file, problem))
    {
        damage.keptAs = SettingsFile::damagedCopyOf (file).getFullPathName();
        damagedFileInPlace = false;
    }
    else
    {
        damage.keepProblem = problem;
        damagedFileInPlace = true;
    }

    // A file that stays where it is would be found at every write; it is
    // told once.
    if (! sameAsBefore)
    {
        damageFound = damage;
        damageUnpublished = true;
    }
    return ! damagedFileInPlace;
}

// Copies the damage under settingsLock, then publishes it under infoLock, without holding both. A
// null save means that none was tried, so savesTried stays as it is.
void WeatherService::publishSettingsState (const SaveOutcome* save)
{
    DamagedSettings damage;
    bool newDamage = false;
    {
        const juce::ScopedLock sl (settingsLock);
        // Reads and clears the flag in one step, so each finding is published once.
        std::swap (newDamage, damageUnpublished);
        damage = damageFound;
    }

    const juce::ScopedLock sl (infoLock);
    if (save != nullptr)
    {
        info.lastSave = *save;
        ++info.savesTried;
    }
    if (newDamage)
        info.settingsDamage = damage;
}

void WeatherService::reloadIfChangedByOthers()
{
    // modify already holds this lock; a juce::CriticalSection may be taken again by the same
    // thread.
    const juce::ScopedLock sl (settingsLock);
    const auto file = settingsFile();
    // With no file there is nothing to merge: the settings in memory stay, and the next save
    // writes them.
    if (! file.existsAsFile())
    {
        damagedFileInPlace = false;
        return;
    }

    const auto time = SettingsFile::modificationTimeMs (file);
    Settings fresh;
    const auto read = SettingsFile::load (file, fresh);
    if (read.state == SettingsFile::LoadState::damaged)
    {
        // modify holds the file lock, so no other process writes between
        // this judgement and the move; what is in memory stays in force.
        setDamagedFileAside (file, read.why);
        knownSettingsTime = SettingsFile::modificationTimeMs (file);
        knownSettingsText = {};
        return;
    }
    damagedFileInPlace = false;
    // Both must match, because two writes close together can leave the same time with different
    // text.
    if (time == knownSettingsTime && read.text == knownSettingsText)
        return;

    // Any other state keeps the settings in memory, but the file's time and text are still
    // remembered, so it is not judged anew until it changes.
    if (read.state == SettingsFile::LoadState::loaded)
        settings = fresh;
    knownSettingsTime = time;
    knownSettingsText = read.text;
}

// Applies one change to the newest settings: lock, take over what others wrote, change, save.
// Loading before changing keeps another process's edits from being overwritten. The change runs
// under settingsLock, so it should be short.
void WeatherService::modify (const std::function<void (Settings&)>& change)
{
    SaveOutcome outcome;
    {
        const juce::ScopedLock sl (settingsLock);

        // An inert service keeps its changes to itself.
        if (! config.active)
        {
            change (settings);
            return;
        }

        const auto file = settingsFile();
        // Held until the end of the block, so no other process taking this lock can write between
        // the reload and the save.
        const SettingsFile::CrossProcessLock fileLock (file);
        reloadIfChangedByOthers();
        change (settings);

        // If the damaged file could not be moved, the change stays in memory only and the outcome
        // says why.
        if (damagedFileInPlace)
            outcome = { SaveProblem::damagedNotKept, "the damaged " + file.getFullPathName() + " could not be set aside ("
                                                         + damageFound.keepProblem + "), so nothing was written over it" };
        else
            outcome = saveSettings (settings);

        // After a save, the text just written is remembered, so our own write is not mistaken for
        // another's. After a failure only the time is updated: a file still holding the known text
        // then counts as unchanged, and the change in memory survives the next reload.
        if (outcome.ok())
            rememberFileState (SettingsFile::toText (settings));
        else
            knownSettingsTime = SettingsFile::modificationTimeMs (file);
    }
    publishSettingsState (&outcome);
}

void WeatherService::commitLocation (const Settings& s)
{
    // Copies just the two location fields, so other settings changed since the snapshot was taken
    // are kept.
    modify ([&s] (Settings& target) {
        target.autoLocation = s.autoLocation;
        target.loc = s.loc;
    });
}

void WeatherService::loadStartupState()
{
    const auto file = settingsFile();
    Settings loaded;
    auto read = SettingsFile::load (file, loaded);

    {
        const juce::ScopedLock sl (settingsLock);
        if (read.state == SettingsFile::LoadState::damaged)
        {
            // Judged again under the file lock: another process may have
            // set it aside, or written a good file, since it was read.
            const SettingsFile::CrossProcessLock fileLock (file);
            // Reset so that nothing from the first, damaged read remains in what the second one
            // fills.
            loaded = Settings {};
            read = SettingsFile::load (file, loaded);
            if (read.state == SettingsFile::LoadState::damaged)
                setDamagedFileAside (file, read.why);
        }
        settings = loaded;
    }
    publishSettingsState (nullptr);
    const auto& text = read.text;

    {
        const juce::ScopedLock sl (infoLock);
        info.language = loaded.language;
    }

    if (loaded.loc.valid)
        publishPlace (loaded.loc, false, loaded.autoLocation, loaded.loc.nameOk);

    {
        // Without this the first modify would take the content just loaded for a change by another
        // process.
        const juce::ScopedLock sl (settingsLock);
        rememberFileState (text);
    }

    const auto& last = loaded.lastWeather;
    // Saved weather is shown at startup only if it belongs to the saved place and is recent by the
    // startup limit, which is separate from the offline limit in fetchWeather.
    if (last.valid && loaded.loc.valid && ServiceClock::isRecent (last.time, ServiceClock::nowMs(), ServiceClock::kCachedAtStartMs)
        && Coordinates::isSamePlace (last.lat, last.lon, loaded.loc.lat, loaded.loc.lon))
    {
        publishWeather (last.weather);
        const juce::ScopedLock sl (infoLock);
        info.status = cached;
        info.hasWeather = true;
        info.weather = last.weather;
        info.updatedMs = last.time;
    }
}
