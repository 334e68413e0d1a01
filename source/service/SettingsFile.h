#pragma once

#include "service/SettingsRecords.h"

#include <juce_core/juce_core.h>

// settings.json: its form, reading and writing. Shared by every instance in
// every host process of the user, so writes replace the file atomically.
namespace SettingsFile
{
    // The platform's folder for it: on macOS ~/Library/Application Support/
    // Stratolume, elsewhere the user application-data folder's "Stratolume"
    // (~/.config/Stratolume on Linux).
    juce::File defaultFolder();

    juce::File fileIn (const juce::File& folder);

    juce::var toJson (const Settings& settings);

    // The file's text: the JSON writer's multi-line layout with CR LF.
    juce::String toText (const Settings& settings);

    // Fills the fields present in json into settings by the loading rules;
    // false (and settings untouched) when json is not an object.
    bool fromJson (const juce::var& json, Settings& settings);

    // Fills the fields present in the file into settings. True when the file
    // exists, is not a folder and parses as a JSON object. textRead, when
    // given, receives the text that was read.
    bool tryLoad (const juce::File& file, Settings& settings, juce::String* textRead = nullptr);

    // Writes the whole file through a temporary sibling that is checked to be
    // complete before it replaces the file; on any failure the old file stays
    // and false is returned.
    bool save (const juce::File& file, const Settings& settings);

    // Modification time in ms since the epoch (with the file system's
    // sub-second part), 0 when the file cannot be examined.
    juce::int64 modificationTimeMs (const juce::File& file);

    // The only form of an OSM object reference: N, W or R, then a decimal id.
    bool isOsmReference (const juce::String& text);

    // Held across one process's read-modify-write of the file, so that two
    // processes writing at once cannot drop each other's change. Best effort:
    // without a lock file (read-only folder) it simply does not lock.
    class CrossProcessLock
    {
    public:
        explicit CrossProcessLock (const juce::File& settingsFile);
        ~CrossProcessLock();

        CrossProcessLock (const CrossProcessLock&) = delete;
        CrossProcessLock& operator= (const CrossProcessLock&) = delete;

    private:
        int descriptor = -1;
    };
}
