#include "GenerateCommand.h"

#include "ToolArguments.h"

#include <juce_audio_formats/juce_audio_formats.h>

int GenerateCommand::run (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    const auto parsed = ToolArguments::parseArgs (args, { "--seconds", "--rate" });
    if (parsed.error.isNotEmpty() || parsed.positional.size() != 1)
    {
        err << "stratolume generate: " << (parsed.error.isNotEmpty() ? parsed.error : juce::String ("needs OUT"))
            << ". Usage: stratolume generate OUT [--seconds S] [--rate HZ]\n";
        return 2;
    }

    double seconds = 8.0, rate = 48000.0;
    if (! ToolArguments::numberOption (parsed, { "--seconds", 0.0, 600.0, "seconds", false, true }, seconds, "generate", err)
        || ! ToolArguments::numberOption (parsed, { "--rate", 8000.0, 192000.0, "Hz", true }, rate, "generate", err))
        return 2;

    const auto outFile = juce::File::getCurrentWorkingDirectory().getChildFile (parsed.positional[0]);
    const int length = (int) (seconds * rate);
    juce::AudioBuffer<float> clip (2, length);
    clip.clear();

    // Two bars of a I-vi-IV-V progression at 120 bpm: plucked triads spread
    // across the stereo field, a sine bass and noise hats, so every effect of
    // the chain has something to act on.
    const double pi2 = juce::MathConstants<double>::twoPi;
    const double beat = rate / 2.0;
    const double roots[] { 261.63, 220.0, 174.61, 196.0 };
    juce::Random random (2024);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const int beatIndex = (int) (i / beat);
        const double inBeat = (i - beatIndex * beat) / rate;
        const double root = roots[(beatIndex / 4) % 4];
        const double env = std::exp (-3.5 * std::fmod (t, 2.0));
        const double third = root * ((beatIndex / 4) % 4 == 1 ? 1.1892 : 1.2599);
        const double left = std::sin (pi2 * root * t) + 0.7 * std::sin (pi2 * third * t);
        const double right = std::sin (pi2 * root * 1.4983 * t) + 0.7 * std::sin (pi2 * third * t);
        const double bass = 0.8 * std::sin (pi2 * root * 0.25 * t) * std::exp (-2.0 * inBeat);
        const double hat = (beatIndex % 2 == 1 ? 0.25 : 0.12) * (random.nextFloat() * 2.0 - 1.0) * std::exp (-60.0 * std::fmod (inBeat, 0.25));
        clip.setSample (0, i, (float) (0.22 * (env * left + bass) + hat));
        clip.setSample (1, i, (float) (0.22 * (env * right + bass) + hat * 0.8));
    }

    juce::TemporaryFile temporary (outFile, juce::TemporaryFile::useHiddenFile);
    {
        auto stream = temporary.getFile().createOutputStream();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer;
        if (stream != nullptr && ! stream->failedToOpen())
            writer.reset (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
        if (writer == nullptr)
        {
            err << "stratolume generate: cannot write '" << outFile.getFullPathName() << "'.\n";
            return 1;
        }
        stream.release();
        if (! writer->writeFromAudioSampleBuffer (clip, 0, length))
        {
            err << "stratolume generate: writing '" << outFile.getFullPathName() << "' failed.\n";
            return 1;
        }
    }
    if (! temporary.overwriteTargetFileWithTemporary())
    {
        err << "stratolume generate: cannot write '" << outFile.getFullPathName() << "'.\n";
        return 1;
    }

    out << "Wrote " << outFile.getFullPathName() << " (" << seconds << " s, " << rate << " Hz, stereo)\n";
    return 0;
}
