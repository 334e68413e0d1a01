#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Writes a WAV file front to back, its length given in advance: the header
// comes first and already holds every size, so the file is whole on an
// output that cannot seek (a pipe, a device, standard output) as well as in
// a file. 32-bit samples are IEEE floats, with the fmt chunk's extension size
// and a fact chunk that strict readers ask for; 8 to 24 bits are integer PCM.
// Past 4 GiB the file is RF64 (EBU Tech 3306), as the framework's reader reads it.
// The samples are laid out exactly as the framework's own WAV writer lays them.
class WavWriter : public juce::AudioFormatWriter
{
public:
    // Writes to `out`, which must outlive the writer.
    WavWriter (juce::OutputStream& out, double sampleRate, int channels, int bitsPerSample, juce::int64 frames);
    ~WavWriter() override;

    bool write (const int** samples, int numSamples) override;

    // True when the header was written and exactly the promised frames
    // followed it (with the pad byte of an odd-sized data chunk).
    bool finish();

    // The header alone, for that format and length.
    static juce::MemoryBlock header (double sampleRate, int channels, int bitsPerSample, juce::int64 frames);

private:
    juce::int64 declaredFrames, framesWritten = 0;
    bool failed = false;
    juce::MemoryBlock pendingHeader, interleaved;
};
