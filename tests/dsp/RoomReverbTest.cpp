#include "dsp/RoomReverb.h"
#include "support/UnitTestUtils.h"

#include <gtest/gtest.h>

#include <string>

using namespace UnitTest;

// The reverb runs every comb of both channels side by side in pieces that
// end where some comb wraps, and its all-passes four samples at a time;
// juce::Reverb steps every comb and all-pass sample by sample. Through
// parameter changes (their ramps), a freeze and back, at a rate where the
// combs are shorter than a block and at the usual ones, in stereo and mono,
// the output must stay within the sound bounds of the framework's.
TEST (RoomReverb, MatchesTheFrameworksReverb)
{
    struct Step
    {
        float room, damping, wet, dry, width, freeze;
    };
    const Step steps[] { { 0.5f, 0.5f, 0.33f, 0.4f, 1.0f, 0.0f },
                         { 0.9f, 0.2f, 0.5f, 0.5f, 0.6f, 0.0f },
                         { 0.9f, 0.2f, 0.5f, 0.5f, 0.6f, 1.0f },
                         { 0.3f, 0.8f, 0.2f, 0.7f, 1.0f, 0.0f } };

    for (const double rate : { 8000.0, 44100.0, 96000.0 })
    {
        for (const int channels : { 1, 2 })
        {
            RoomReverb ours;
            juce::Reverb theirs;
            ours.setSampleRate (rate);
            theirs.setSampleRate (rate);

            auto a = noise (2, (int) rate * 2, 0.5f);
            auto b = a;
            const int perStep = a.getNumSamples() / 4, block = 480;
            for (int start = 0; start < a.getNumSamples(); start += block)
            {
                const auto& s = steps[std::min (3, start / perStep)];
                juce::Reverb::Parameters p;
                p.roomSize = s.room;
                p.damping = s.damping;
                p.wetLevel = s.wet;
                p.dryLevel = s.dry;
                p.width = s.width;
                p.freezeMode = s.freeze;
                ours.setParameters (p);
                theirs.setParameters (p);

                const int len = std::min (block, a.getNumSamples() - start);
                if (channels == 2)
                {
                    ours.processStereo (a.getWritePointer (0, start), a.getWritePointer (1, start), len);
                    theirs.processStereo (b.getWritePointer (0, start), b.getWritePointer (1, start), len);
                }
                else
                {
                    ours.processMono (a.getWritePointer (0, start), len);
                    theirs.processMono (b.getWritePointer (0, start), len);
                }
            }
            EXPECT_TRUE (withinSoundBounds (a, b, "RoomReverb " + std::to_string ((int) rate) + " Hz, " + std::to_string (channels) + " ch"));
        }
    }
}
