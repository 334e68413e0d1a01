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

    // Larger files are refused as damaged without being read: no real
    // settings file comes near it, and reading one whole would cost the
    // host its memory and seconds.
    constexpr juce::int64 kMaxFileBytes = 1 << 20;

    enum class LoadState
    {
        loaded,
        missing, // no file, or a folder in its place: nothing to lose
        damaged  // there, but not settings (see why)
    };

    struct LoadResult
    {
        LoadState state = LoadState::missing;
        juce::String why;  // for damaged: "not JSON", "larger than 1 MiB"...
        juce::String text; // the text read, for loaded
    };

    // Fills the fields present in the file into settings when it is loaded;
    // settings stay untouched otherwise. Damaged: over kMaxFileBytes, not
    // readable, not well-formed UTF-8 or holding a zero byte (UTF-16, say),
    // nested too deeply, not JSON, or not a JSON object.
    LoadResult load (const juce::File& file, Settings& settings);

    // The same judgement of bytes already read (load's second half).
    LoadResult fromBytes (const void* bytes, size_t size, Settings& settings);

    // load's verdict as a bool: true when loaded. textRead, when given,
    // receives the text that was read.
    bool tryLoad (const juce::File& file, Settings& settings, juce::String* textRead = nullptr);

    // Where a damaged file is kept: settings.json.damaged beside it.
    juce::File damagedCopyOf (const juce::File& file);

    // Moves the damaged file to damagedCopyOf (replacing an older copy) in
    // one rename, so it is kept whole however large it is. Call with the
    // CrossProcessLock held and only after judging the file again under it,
    // so a good file another process just wrote is never moved aside.
    bool keepDamaged (const juce::File& file, juce::String& problem);

    // Writes the whole file through a temporary sibling that is checked to be
    // complete before it replaces the file; on any failure the old file stays
    // and the outcome says what failed and why.
    SaveOutcome save (const juce::File& file, const Settings& settings);

    // What the settings panel and the tool say for a failed save.
    juce::String describe (const SaveOutcome& outcome);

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
