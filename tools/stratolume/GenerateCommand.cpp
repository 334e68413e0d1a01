/*
 * Synthesises a short stereo music clip and writes it as a WAV to a file or to standard output.
 * The arguments are checked in full before the target is opened, so bad usage returns 2 without
 * touching the output. Samples are then computed in chunks and handed to the writer, and the
 * target is committed only once the writer has finished; output failures return 1. The limits
 * given to numberOption are repeated by hand in kUsage, so change both together.
 */
#include "GenerateCommand.h"

#include "OutputTarget.h"
#include "ToolArguments.h"
#include "WavWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>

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
    // The || stops at the first refusal, so two bad options give one message.
    if (! ToolArguments::numberOption (parsed, { "--seconds", 0.0, 600.0, "seconds", false, true }, seconds, "generate", err)
        || ! ToolArguments::numberOption (parsed, { "--rate", 8000.0, 192000.0, "Hz", true }, rate, "generate", err))
        return 2;
    // Truncates to whole samples: 8 s at 48000 Hz is 384000, while 0.00001 s gives 0 and is
    // refused below. The largest product, 600 * 192000 = 115200000, fits an int.
    const int length = (int) (seconds * rate);
    if (length < 1)
    {
        err << "stratolume generate: --seconds " << juce::String (seconds) << " at " << juce::String (rate) << " Hz makes no sample; give at least "
            << juce::String (1.0 / rate) << " s.\n";
        return 2;
    }

    OutputTarget target (parsed.positional[0], true);
    if (! target.open())
    {
        err << "stratolume generate: " << target.problem() << ".\n";
        return 1;
    }

    WavWriter writer (target.stream(), rate, 2, 24, length);

    // Two bars of a I-vi-IV-V progression at 120 bpm: plucked triads spread
    // across the stereo field, a sine bass and noise hats, so every effect of
    // the chain has something to act on. Made and written a chunk at a time,
    // so a long clip at a high rate costs no more memory than a short one.
    const double pi2 = juce::MathConstants<double>::twoPi;
    // Samples per beat: half a second, or 24000 samples at 48000 Hz. A chord lasts four beats, so
    // the four roots take 8 s, the default length.
    const double beat = rate / 2.0;
    const double roots[] { 261.63, 220.0, 174.61, 196.0 };
    // The fixed seed and one draw per sample make the hats the same on each run, whatever the
    // chunk size.
    juce::Random random (2024);
    juce::AudioBuffer<float> chunk (2, 32768);
    for (int chunkStart = 0; chunkStart < length; chunkStart += chunk.getNumSamples())
    {
        // The last chunk is usually shorter: 384000 samples make eleven full chunks and one of
        // 23552.
        const int chunkLength = std::min (chunk.getNumSamples(), length - chunkStart);
        for (int n = 0; n < chunkLength; ++n)
        {
            // Time comes from the position in the clip, not in the chunk, so the waves run on
            // across chunk borders.
            const int i = chunkStart + n;
            const double t = i / rate;
            const int beatIndex = (int) (i / beat);
            const double inBeat = (i - beatIndex * beat) / rate;
            const double root = roots[(beatIndex / 4) % 4];
            // The envelope restarts every 2 s, together with the chord.
            const double env = std::exp (-3.5 * std::fmod (t, 2.0));
            // The second chord gets a minor third, three semitones (1.1892), and the others a
            // major third, four semitones (1.2599).
            const double third = root * ((beatIndex / 4) % 4 == 1 ? 1.1892 : 1.2599);
            const double left = std::sin (pi2 * root * t) + 0.7 * std::sin (pi2 * third * t);
            const double right = std::sin (pi2 * root * 1.4983 * t) + 0.7 * std::sin (pi2 * third * t);
            const double bass = 0.8 * std::sin (pi2 * root * 0.25 * t) * std::exp (-2.0 * inBeat);
            // inBeat is in seconds, so the remainder by 0.25 strikes the hat twice per beat,
            // louder on odd beats.
            const double hat = (beatIndex % 2 == 1 ? 0.25 : 0.12) * (random.nextFloat() * 2.0 - 1.0) * std::exp (-60.0 * std::fmod (inBeat, 0.25));
            // The loudest possible left sample is 0.22 * (1.7 + 0.8) + 0.25 = 0.8, which leaves
            // headroom below full scale.
            chunk.setSample (0, n, (float) (0.22 * (env * left + bass) + hat));
            chunk.setSample (1, n, (float) (0.22 * (env * right + bass) + hat * 0.8));
        }
        if (! writer.writeFromAudioSampleBuffer (chunk, 0, chunkLength))
        {
            target.abandon();
            err << "stratolume generate: " << target.problem() << ".\n";
            return 1;
        }
    }
    if (! (writer.finish() ? target.commit() : target.abandon()))
    {
        err << "stratolume generate: " << target.problem() << ".\n";
        return 1;
    }

    // Standard output carries the clip; the summary goes beside it.
    (target.isStandardOutput() ? err : out) << "Wrote " << target.name() << " (" << seconds << " s, " << rate << " Hz, stereo)\n";
    return 0;
}
