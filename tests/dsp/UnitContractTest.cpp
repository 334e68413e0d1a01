#include "chain/UnitFeed.h"
#include "dsp/ColdFx.h"
#include "dsp/GustGate.h"
#include "dsp/OttComp.h"
#include "dsp/PitchWobble.h"
#include "dsp/RainEcho.h"
#include "dsp/RoomReverb.h"
#include "dsp/ThunderFx.h"
#include "dsp/ToneEq.h"
#include "support/UnitTestUtils.h"
#include "weather/WeatherPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

// The contract every effect unit keeps, checked over every unit at once: in
// mono and stereo, in the worst weather, silence in becomes silence out once
// the unit's tail has passed, prepare leaves nothing of an earlier run behind
// (not even NaN and infinities), and the size of the sub-blocks changes the
// output by no more than float rounding. Each unit is driven the way the
// chain drives it (UnitFeed). A new unit gets an adapter below and a place in
// EveryUnit.
namespace
{
    using Buffer = juce::AudioBuffer<float>;

    // One adapter per unit: prepare, feed the targets, process a sub-block,
    // and how long the unit may keep sounding after its input falls silent
    // (the rain echo's feedback and the reverb ring longest in the worst
    // weather; the processor cuts the reverb off after ten seconds).
    struct ColdUnit
    {
        static constexpr const char* name = "ColdFx";
        static constexpr double tailSeconds = 0.1;
        ColdFx unit;
        void prepare (double rate, int channels) { unit.prepare (UnitTest::processSpec (rate, channels)); }
        void feed (const ModTargets& f, double) { UnitFeed::cold (unit, f); }
        void process (Buffer& view) { unit.process (view); }
    };

    struct StormUnit
    {
        static constexpr const char* name = "PitchWobble";
        static constexpr double tailSeconds = 0.2;
        PitchWobble unit;
        void prepare (double rate, int channels) { unit.prepare (UnitTest::processSpec (rate, channels)); }
        void feed (const ModTargets& f, double) { UnitFeed::storm (unit, f); }
        void process (Buffer& view) { unit.process (view); }
    };

    struct CompUnit
    {
        static constexpr const char* name = "OttComp";
        static constexpr double tailSeconds = 0.2;
        OttComp unit;
        void prepare (double rate, int channels) { unit.prepare (UnitTest::processSpec (rate, channels)); }
        void feed (const ModTargets& f, double) { UnitFeed::comp (unit, f); }
        void process (Buffer& view) { unit.process (view); }
    };

    struct GustUnit
    {
        static constexpr const char* name = "GustGate";
        static constexpr double tailSeconds = 0.1;
        GustGate unit;
        void prepare (double rate, int channels) { unit.prepare (UnitTest::processSpec (rate, channels)); }
        void feed (const ModTargets& f, double) { UnitFeed::gust (unit, f, 0.0); }
        void process (Buffer& view)
        {
            unit.setPosition (-1.0);
            unit.process (view);
        }
    };

    struct ThunderUnit
    {
        static constexpr const char* name = "ThunderFx";
        static constexpr double tailSeconds = 0.1;
        ThunderFx unit;
        void prepare (double rate, int channels) { unit.prepare (UnitTest::processSpec (rate, channels)); }
        void feed (const ModTargets& f, double rate) { UnitFeed::thunder (unit, f, rate); }
        void process (Buffer& view) { unit.process (view); }
    };

    struct RainUnit
    {
        static constexpr const char* name = "RainEcho";
        static constexpr double tailSeconds = 150.0;
        RainEcho unit;
        void prepare (double rate, int channels) { unit.prepare (UnitTest::processSpec (rate, channels)); }
        void feed (const ModTargets& f, double rate) { UnitFeed::rain (unit, f, rate); }
        void process (Buffer& view) { unit.process (view); }
    };

    struct ReverbUnit
    {
        static constexpr const char* name = "RoomReverb";
        static constexpr double tailSeconds = 25.0;
        RoomReverb unit;
        // Built with the dry level every block asks for, as the processor
        // builds its reverb, so that its gains ramp from where a fed reverb's
        // stand.
        ReverbUnit() { unit.setParameters (UnitFeed::reverb (ModTargets {})); }
        void prepare (double rate, int)
        {
            unit.setSampleRate (rate);
            unit.reset();
        }
        void feed (const ModTargets& f, double) { unit.setParameters (UnitFeed::reverb (f)); }
        void process (Buffer& view)
        {
            if (view.getNumChannels() >= 2)
                unit.processStereo (view.getWritePointer (0), view.getWritePointer (1), view.getNumSamples());
            else
                unit.processMono (view.getWritePointer (0), view.getNumSamples());
        }
    };

    struct ToneUnit
    {
        static constexpr const char* name = "ToneEq";
        static constexpr double tailSeconds = 0.2;
        ToneEq unit;
        void prepare (double rate, int channels) { unit.prepare (UnitTest::processSpec (rate, channels)); }
        void feed (const ModTargets& f, double) { UnitFeed::tone (unit, f); }
        void process (Buffer& view) { unit.process (view); }
    };

    constexpr double kRate = 48000.0;
    // Silence: 200 dB below full scale, far below what any converter plays
    // (filters may settle on a few units of 1e-38 rather than on zero).
    constexpr float kSilence = 1.0e-10f;

    const ModTargets& worstTargets()
    {
        static const ModTargets targets = ModEngine::compute (*WeatherPresets::find ("worst"), 1.0f);
        return targets;
    }

    // Runs buffer through the unit in sub-blocks of blockSize, fed before each
    // one as the chain feeds it, with denormals flushed as the processor does.
    template <typename Unit>
    void run (Unit& unit, Buffer& buffer, int blockSize)
    {
        const juce::ScopedNoDenormals noDenormals;
        UnitTest::run (unit, buffer, blockSize, [&unit] (int) { unit.feed (worstTargets(), kRate); });
    }

    Buffer silence (int channels, double seconds)
    {
        Buffer b (channels, (int) (seconds * kRate));
        b.clear();
        return b;
    }

    // The last sample that is not exactly zero, or -1.
    int lastSound (const Buffer& b)
    {
        int last = -1;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (std::abs (b.getSample (ch, i)) > kSilence)
                    last = std::max (last, i);
        return last;
    }
}

template <typename Unit>
class UnitContract : public ::testing::Test
{
};

using EveryUnit = ::testing::Types<ColdUnit, StormUnit, CompUnit, GustUnit, ThunderUnit, RainUnit, ReverbUnit, ToneUnit>;
// The tests are named after the units (UnitContract/ColdFx.…).
struct UnitNames
{
    template <typename Unit>
    static std::string GetName (int)
    {
        return Unit::name;
    }
};
TYPED_TEST_SUITE (UnitContract, EveryUnit, UnitNames);

TYPED_TEST (UnitContract, SilenceStaysSilenceOnceTheTailHasPassed)
{
    for (const int channels : { 1, 2 })
    {
        TypeParam unit;
        unit.prepare (kRate, channels);
        auto sound = UnitTest::noise (channels, (int) kRate, 0.5f);
        run (unit, sound, 512);
        auto after = silence (channels, TypeParam::tailSeconds + 1.0);
        run (unit, after, 512);
        const int last = lastSound (after);
        EXPECT_LT (last, (int) (TypeParam::tailSeconds * kRate)) << channels << " ch";
    }
}

TYPED_TEST (UnitContract, PrepareLeavesNothingOfAnEarlierRun)
{
    for (const int channels : { 1, 2 })
    {
        const auto input = UnitTest::noise (channels, (int) kRate, 0.5f, 3);

        TypeParam fresh;
        fresh.prepare (kRate, channels);
        auto expected = input;
        run (fresh, expected, 512);

        // The earlier run ends in a burst of NaN and infinities, which most
        // units would keep in their states for ever: the processor silences
        // non-finite input before the chain, and prepare clears them.
        TypeParam used;
        used.prepare (44100.0, 2);
        auto earlier = UnitTest::noise (2, 44100, 0.9f, 5);
        const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() };
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 44100 - 700; i < 44100; ++i)
                earlier.setSample (ch, i, bad[(size_t) (i + ch) % 3]);
        run (used, earlier, 333);
        used.prepare (kRate, channels);
        auto got = input;
        run (used, got, 512);

        for (int ch = 0; ch < channels; ++ch)
            EXPECT_TRUE (UnitTest::sameBits (got, expected, ch)) << channels << " ch, channel " << ch;
    }
}

// Once the units' smoothers have settled (the tone's filters follow theirs
// once per chunk of a block, so while they glide the output depends on where
// the blocks start), the sub-block size changes nothing but float rounding.
TYPED_TEST (UnitContract, SubBlockSizesAgreeWithinFloatRounding)
{
    const int kWarmUp = (int) kRate / 2;
    for (const int channels : { 1, 2 })
    {
        const auto input = UnitTest::noise (channels, (int) kRate, 0.5f, 9);
        auto whole = input;
        {
            TypeParam unit;
            unit.prepare (kRate, channels);
            run (unit, whole, 512);
        }
        for (const int blockSize : { 1, 37, 128, 500 })
        {
            TypeParam unit;
            unit.prepare (kRate, channels);
            auto pieces = input;
            juce::AudioBuffer<float> warmUp (pieces.getArrayOfWritePointers(), channels, 0, kWarmUp);
            juce::AudioBuffer<float> rest (pieces.getArrayOfWritePointers(), channels, kWarmUp, pieces.getNumSamples() - kWarmUp);
            run (unit, warmUp, 512);
            run (unit, rest, blockSize);
            const auto d = UnitTest::difference (pieces, whole);
            EXPECT_LE (d.largest, 1.0e-6) << "blocks of " << blockSize << ", " << channels << " ch";
        }
    }
}
