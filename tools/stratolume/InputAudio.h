#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The audio file `render` reads, with the length it really holds. A WAV or
// AIFF header states its length; a file cut short, or a header that claims
// more than follows it, holds fewer frames, and the framework's readers give
// silence for the missing ones as if it were there. A FLAC file is measured
// by decoding it; an Ogg file states no length, but one cut short lacks the
// page that ends its stream.
struct InputAudio
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 claimedLength = 0; // frames, as the header says
    juce::int64 length = 0;        // frames the file holds, at most claimedLength
    bool endMissing = false;       // an Ogg file cut short: length is what it holds

    // Nothing in reader when the file cannot be read as audio.
    static InputAudio open (const juce::File& file);
};
