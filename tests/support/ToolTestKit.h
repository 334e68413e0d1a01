/*
 * A GoogleTest fixture for end-to-end checks of the tool: a test can write sine clips into its own
 * folder, pass their paths to the tool, then read audio files back as samples. GoogleTest builds a
 * new fixture object for each test, so each one starts with its own folder.
 */
#pragma once

#include "support/ToolRunner.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

// Runs the built `stratolume` binary as a user would, in a temporary folder.
class Tool : public testing::Test
{
protected:
    using Result = ToolRunner::Result;

    // Standard error is mixed into the output here; a test that parses the output needs
    // ToolRunner::run with standardOutputOnly.
    Result run (juce::StringArray args) { return ToolRunner::run (std::move (args)); }

    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    std::unique_ptr<juce::AudioFormatReader> open (const juce::String& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (juce::File (file)));
    }

    juce::AudioBuffer<float> readAll (const juce::String& file)
    {
        auto reader = open (file);
        juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&b, 0, b.getNumSamples(), 0, true, true);
        return b;
    }

    void writeWav (const juce::String& file, int channels, int samples, double rate)
    {
        juce::WavAudioFormat wav;
        writeClip (wav, file, channels, samples, rate, 24, 0);
    }

    // A clip of sines in any format the framework writes.
    void writeClip (juce::AudioFormat& format, const juce::String& file, int channels, int samples, double rate,
                    int bits, int quality)
    {
        // Each channel gets its own frequency, so swapped channels can be told apart: at 48000 Hz
        // the first two are about 382 and 764 Hz.
        juce::AudioBuffer<float> b (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                b.setSample (ch, i, 0.5f * (float) std::sin (0.05 * i * (ch + 1)));
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
            new juce::FileOutputStream (juce::File (file)), rate, (unsigned) channels, bits, {}, quality));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (b, 0, samples);
    }

    // Must stay declared before folder, whose initialiser uses it.
    juce::TemporaryFile temporaryFolder;
    juce::File folder = [this] { temporaryFolder.getFile().createDirectory(); return temporaryFolder.getFile(); }();
};
