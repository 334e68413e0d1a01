/*
 * Drives the whole audio processor as a host would and pins down its fixed answers, its rendered
 * samples, its meters and its saved state. A typical test builds its own processor, sets
 * parameters or freezes a weather, prepares, renders in place and compares the buffer or the
 * meters. The order of those calls matters: a weather frozen before prepare holds from the first
 * block, while one frozen after a block has been rendered fades in over fifteen seconds.
 * Comparisons are bitwise where nothing may alter the signal or where two renders must agree, and
 * use a tolerance or a bound elsewhere.
 */
#include "processor/PluginProcessor.h"
#include "support/AudioTestUtils.h"
#include "support/BusLayouts.h"
#include "weather/WeatherPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace TestAudio;

TEST (ProcessorShell, HostFacingAnswers)
{
    StratolumeAudioProcessor p;
    EXPECT_EQ (p.getName(), "Stratolume");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 15.0);
    // JUCE expects at least one program even from a plug-in without presets, so a lone "Default"
    // stands in.
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
}

TEST (ProcessorShell, BusLayoutRules)
{
    StratolumeAudioProcessor p;
    // Each case carries its own verdict, so accepted and refused pairs go through the same check.
    // The query applies no layout, which lets one processor serve the whole table.
    for (const auto& c : BusLayouts::cases())
        EXPECT_EQ (p.checkBusesLayoutSupported (BusLayouts::layoutOf (c)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST (ProcessorShell, ParametersAreWholePercentages)
{
    StratolumeAudioProcessor p;
    struct Case
    {
        const char* id;
        const char* name;
    };
    for (const Case c : { Case { "influence", "Weather Influence" }, Case { "mix", "Mix" } })
    {
        // An unknown id and a parameter of another type both end up as null here. The ASSERT below
        // then stops the test before the pointer is used.
        auto* param = dynamic_cast<juce::AudioParameterFloat*> (p.apvts.getParameter (c.id));
        ASSERT_NE (param, nullptr) << c.id;
        EXPECT_EQ (param->getName (100), c.name);
        EXPECT_EQ (param->getLabel(), "%");
        EXPECT_EQ (param->getVersionHint(), 1);
        // Both defaults are 100, so a test that sets neither parameter renders fully wet at full
        // influence. Several tests below depend on that.
        EXPECT_FLOAT_EQ (param->get(), 100.0f);
        EXPECT_EQ (param->getCurrentValueAsText(), "100");
        EXPECT_FLOAT_EQ (param->range.start, 0.0f);
        EXPECT_FLOAT_EQ (param->range.end, 100.0f);
        EXPECT_FLOAT_EQ (param->range.interval, 1.0f);

        // 42.4 lies between two steps of the interval of 1, so it must settle on 42 and be shown
        // without decimals.
        param->setValueNotifyingHost (param->convertTo0to1 (42.4f));
        EXPECT_EQ (param->getCurrentValueAsText(), "42");
        // The cast is needed because AudioParameterFloat overrides getValueForText privately while
        // the base class has it public. The answer is normalised: "73" has to come back as 0.73,
        // not as 73.
        EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (param)->getValueForText ("73"), param->convertTo0to1 (73.0f));
    }
}

TEST (ProcessorBlocks, MixZeroIsBitIdenticalToInput)
{
    for (const auto& preset : WeatherPresets::all())
    {
        for (int channels : { 1, 2 })
        {
            StratolumeAudioProcessor p;
            // Set before prepare, because the comparison starts at sample 0: a ramp down from the
            // default of 100 would already fail it.
            setPercent (p, "mix", 0.0f);
            freeze (p, preset.weather);
            prepare (p, 48000.0, channels, 512);

            // A level of 0.9 is above the 0.85 at which the soft clip starts, so a dry signal sent
            // through the clip would show up as a difference.
            const auto input = makeTestSignal (channels, 48000 / 2, 48000.0, 0.9f);
            auto output = input;
            // Blocks of 700 are larger than the 512 announced to prepare, so this also covers a
            // host that exceeds its own maximum.
            processInBlocks (p, output, 700);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << preset.name << " ch " << ch << " i " << i;
        }
    }
}

TEST (ProcessorBlocks, FullMixNeverReachesBeyondFullScale)
{
    for (const char* name : { "calm", "worst", "thunderstorm", "heatwave" })
    {
        StratolumeAudioProcessor p;
        freeze (p, *WeatherPresets::find (name));
        prepare (p, 44100.0, 2, 512);

        // Loud, clipped and far over full scale: the soft clip keeps the wet
        // signal inside +-1 whatever comes in.
        auto buffer = makeTestSignal (2, 44100, 44100.0, 8.0f);
        // One extreme spike of each sign, on different channels, tests both ends of the clip far
        // beyond the level of the test signal.
        buffer.setSample (0, 100, 1.0e6f);
        buffer.setSample (1, 200, -1.0e6f);
        processInBlocks (p, buffer, 512);

        EXPECT_LE (buffer.getMagnitude (0, buffer.getNumSamples()), 1.0f) << name;
    }
}

TEST (ProcessorBlocks, SoftClipPassesUpTo085AndApproachesOne)
{
    // Calm weather at zero influence leaves only units that are idle, so the
    // wet path equals the input and the mix stage's clip is visible alone.
    StratolumeAudioProcessor p;
    setPercent (p, "influence", 0.0f);
    prepare (p, 48000.0, 1, 512);

    // The levels sit below the knee, exactly on it, just above it and far beyond it, with both
    // signs among them.
    const float levels[] { 0.2f, -0.85f, 0.9f, -1.5f, 4.0f };
    juce::AudioBuffer<float> buffer (1, 5);
    for (int i = 0; i < 5; ++i)
        buffer.setSample (0, i, levels[i]);

    // Rain echo stays quietly on while the influence is up; at zero influence
    // its wet level is zero, so only the clip shapes the output.
    processInBlocks (p, buffer, 5);

    for (int i = 0; i < 5; ++i)
    {
        const float x = levels[i];
        const float a = std::abs (x);
        // The curve leaves the knee at slope 1, so there is no corner at 0.85. For 0.9 it gives
        // 0.85 + 0.15 * tanh (0.333), about 0.898; for -1.5 about -0.99995.
        const float expected = a <= 0.85f ? x : std::copysign (0.85f + 0.15f * std::tanh ((a - 0.85f) / 0.15f), x);
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), expected) << x;
        // The bound includes 1 because tanh saturates in float: an input of 4 lands on full scale
        // itself.
        EXPECT_LE (std::abs (buffer.getSample (0, i)), 1.0f);
    }
}

TEST (ProcessorBlocks, MetersFollowTheWeatherFromTheFirstBlock)
{
    StratolumeAudioProcessor p;
    WeatherState cold;
    cold.temperature = 0.0f;
    cold.isDay = false;
    // Frozen before prepare, so there is no earlier weather to fade from and a single block is
    // enough to reach the final meter values.
    freeze (p, cold);
    prepare (p, 48000.0, 2, 512);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    processInBlocks (p, buffer, 256);

    // The 1.0 matches the default influence of 100 %. The input is silent, so the meters must come
    // from the weather and not from the audio level.
    const auto expected = ModEngine::compute (cold, 1.0f);
    for (int i = 0; i < ModTargets::numMeters; ++i)
        EXPECT_FLOAT_EQ (p.getMeter (i), expected[ModTargets::firstMeter + i]) << Meters::kMeterNames[(size_t) i];
}

TEST (ProcessorBlocks, FreezingFadesOverFifteenSeconds)
{
    StratolumeAudioProcessor p;
    prepare (p, 48000.0, 2, 480);
    juce::AudioBuffer<float> buffer (2, 480);

    // 480 samples at 48 kHz last 10 ms, hence 100 blocks for each second.
    auto runSeconds = [&] (double seconds) {
        for (int i = 0; i < (int) (seconds * 100.0); ++i)
        {
            // Processing is in place, so without this each block would take the previous output as
            // its input.
            buffer.clear();
            processInBlocks (p, buffer, 480);
        }
    };

    // These ten blocks make calm the weather in force. Without a rendered block the freeze below
    // would be taken at once instead of fading.
    runSeconds (0.1);
    EXPECT_FLOAT_EQ (p.getMeter (0), 0.0f); // calm: no cold

    WeatherState cold;
    cold.temperature = 0.0f;
    freeze (p, cold);

    runSeconds (7.5);
    // At the midpoint the curve rises by about 0.1 per second, so a tolerance of 0.01 allows
    // roughly ten blocks of timing error.
    EXPECT_NEAR (p.getMeter (0), 0.5f, 0.01f); // smooth step at half way

    // 7.5 s and 7.6 s add up to 15.1 s, a little past the end of the fade, so the meter must have
    // arrived exactly.
    runSeconds (7.6);
    EXPECT_FLOAT_EQ (p.getMeter (0), 1.0f);
}

TEST (ProcessorBlocks, PrepareTwiceLeavesCrossfadeUnseeded)
{
    StratolumeAudioProcessor p;
    prepare (p, 48000.0, 2, 512);

    WeatherState hot;
    hot.temperature = 40.0f;
    freeze (p, hot);
    // The second call must not count the first as a start: no block has run in between, so there
    // is still nothing to fade from.
    p.prepareToPlay (44100.0, 256);
    p.prepareToPlay (44100.0, 256);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    // 64 samples are about 1.5 ms, far too short for a fifteen-second fade to show. A full meter
    // therefore means that the heat was applied directly.
    processInBlocks (p, buffer, 64);
    // The first block after prepare takes the weather straight away.
    EXPECT_FLOAT_EQ (p.getMeter (1), 1.0f);
}

TEST (ProcessorBlocks, ExtraBufferChannelsAreClearedAndMissingPlayHeadIsFine)
{
    StratolumeAudioProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p.setBusesLayout (layout));
    prepare (p, 48000.0, 1, 512);

    // Three channels against a mono layout. They are filled with 0.25 so that a channel left alone
    // can be told from one that was cleared.
    juce::AudioBuffer<float> buffer (3, 128);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 128; ++i)
            buffer.setSample (ch, i, 0.25f);

    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (1, 0, 128), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (2, 0, 128), 0.0f);
    EXPECT_GT (buffer.getMagnitude (0, 0, 128), 0.0f);
}

// A host that calls processBlock before prepareToPlay (the rate unknown, no
// delay line sized yet) hears its signal unchanged, and a later prepare
// starts the chain as usual.
TEST (ProcessorBlocks, ProcessBeforePrepareLeavesTheSignalUntouched)
{
    StratolumeAudioProcessor p;
    // A harsh weather, so that a chain running too early would visibly change the samples.
    freeze (p, *WeatherPresets::find ("worst"));
    const auto input = makeTestSignal (2, 2000, 44100.0, 0.5f);
    auto buffer = input;
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (0, std::memcmp (buffer.getReadPointer (ch), input.getReadPointer (ch), sizeof (float) * 2000));

    prepare (p, 44100.0, 2, 512);
    // The buffer still holds the untouched input, so any difference now comes from this call. Its
    // 2000 samples also exceed the prepared 512.
    p.processBlock (buffer, midi);
    EXPECT_TRUE (allFinite (buffer));
    EXPECT_NE (0, std::memcmp (buffer.getReadPointer (0), input.getReadPointer (0), sizeof (float) * 2000));
}

TEST (ProcessorBlocks, SameInputAndWeatherRenderBitIdentically)
{
    // Each call builds its own processor, so anything random in the chain has to start from the
    // same state every time for the results to match.
    auto render = [] {
        StratolumeAudioProcessor p;
        freeze (p, *WeatherPresets::find ("worst"));
        prepare (p, 48000.0, 2, 512);
        auto buffer = makeTestSignal (2, 48000 * 3, 48000.0, 0.5f);
        processInBlocks (p, buffer, 512);
        return buffer;
    };

    const auto a = render();
    const auto b = render();
    for (int ch = 0; ch < 2; ++ch)
        ASSERT_EQ (0, std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()));
}

TEST (ProcessorState, ParametersAndFreezeSurviveARoundTrip)
{
    StratolumeAudioProcessor source;
    setPercent (source, "influence", 37.0f);
    setPercent (source, "mix", 64.0f);
    FreezeCore::Snapshot snapshot;
    snapshot.valid = true;
    snapshot.weather = *WeatherPresets::find ("fog-night");
    // 20.3 has no exact binary form, so the exact comparison below fails if the state stores too
    // few digits.
    snapshot.weather.temperature = 20.3f;
    snapshot.name = "東京都 渋谷区";
    // Too large for 32 bits and precise to the millisecond, so a narrowed or rounded time would
    // not survive.
    snapshot.time = 1765000000123;
    source.applyFrozen (snapshot);

    juce::MemoryBlock block;
    source.getStateInformation (block);

    // This processor is never prepared: restoring state must not depend on prepareToPlay having
    // run.
    StratolumeAudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (restored.apvts.getRawParameterValue ("influence")->load(), 37.0f);
    EXPECT_FLOAT_EQ (restored.apvts.getRawParameterValue ("mix")->load(), 64.0f);
    ASSERT_TRUE (restored.isFrozen());
    const auto back = restored.getFrozenSnapshot();
    EXPECT_EQ (back.name, snapshot.name);
    EXPECT_EQ (back.time, snapshot.time);
    EXPECT_EQ (back.weather.temperature, snapshot.weather.temperature);
    EXPECT_EQ (back.weather.isDay, false);
    EXPECT_EQ (back.weather.kind, 1);

    // Saving the restored state must give the same bytes, so repeated saving and loading cannot
    // drift.
    juce::MemoryBlock again;
    restored.getStateInformation (again);
    EXPECT_EQ (block, again);
}

TEST (ProcessorState, UnusableBlocksChangeNothing)
{
    StratolumeAudioProcessor p;
    // Mix and freeze are both moved off their defaults, so a bad block that resets the state is
    // noticed as well as one that overwrites it.
    setPercent (p, "mix", 12.0f);
    FreezeCore::Snapshot snapshot;
    snapshot.valid = true;
    p.applyFrozen (snapshot);

    // Builds the frame of JUCE's binary XML by hand: four magic bytes, a four-byte length, then
    // the text with its terminator. "<STATE/>" takes 9 bytes that way, so the wrong-magic case is
    // faulty in its magic alone.
    auto header = [] (const char* magic, juce::uint32 length, const char* text) {
        juce::MemoryBlock b (magic, 4);
        b.append (&length, 4);
        b.append (text, strlen (text) + 1);
        return b;
    };
    juce::MemoryBlock otherRoot;
    // Correctly framed and valid XML, so what has to turn it away is the check of the root's name.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER"), otherRoot);

    const juce::MemoryBlock blocks[] {
        juce::MemoryBlock ("VC2", 3),              // too short
        header ("VC3!", 9, "<STATE/>"),            // wrong magic
        header ("VC2!", 0, "<STATE/>"),            // zero length
        header ("VC2!", 0x80000000u, "<STATE/>"),  // negative length
        header ("VC2!", 20, "not xml at all <<<"), // not XML
        otherRoot,                                 // another root
    };
    for (const auto& b : blocks)
        p.setStateInformation (b.getData(), (int) b.getSize());
    p.setStateInformation (nullptr, 0);

    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("mix")->load(), 12.0f);
    EXPECT_TRUE (p.isFrozen());
}

// A host that prepares the processor again (another rate, another layout, a
// smaller block) after it has rendered hears exactly what a fresh processor
// prepared the same way renders: nothing of the first run (delay lines,
// reverb, envelopes, the crossfade, smoothers) leaks into the second.
TEST (ProcessorBlocks, PreparedAgainRendersExactlyAsAFreshOne)
{
    struct Setup
    {
        double rate;
        int channels, blockSize;
    };
    struct Case
    {
        const char* weather;
        Setup first, again;
    };
    const Case cases[] {
        { "worst", { 44100.0, 2, 512 }, { 96000.0, 1, 256 } },      // another rate, mono after stereo
        { "thunderstorm", { 48000.0, 1, 64 }, { 48000.0, 2, 64 } }, // stereo after mono
        { "snow", { 96000.0, 2, 480 }, { 44100.0, 2, 37 } },        // the reverb ringing when prepared again
    };

    for (const auto& c : cases)
    {
        // The same weather stays frozen through both prepares, so a difference can only come from
        // what the first run left behind.
        const WeatherState weather = *WeatherPresets::find (c.weather);
        const auto render = [&] (StratolumeAudioProcessor& p) {
            // Two seconds at the second rate, long enough for old echoes or reverb to surface in
            // the comparison.
            auto buffer = makeTestSignal (c.again.channels, (int) c.again.rate * 2, c.again.rate, 0.7f);
            processInBlocks (p, buffer, c.again.blockSize);
            return buffer;
        };

        StratolumeAudioProcessor used;
        freeze (used, weather);
        prepare (used, c.first.rate, c.first.channels, c.first.blockSize);
        auto earlier = makeTestSignal (c.first.channels, (int) c.first.rate * 3, c.first.rate, 0.9f);
        processInBlocks (used, earlier, c.first.blockSize);
        // Follows the three-second run directly, while delay lines and reverb are still full.
        prepare (used, c.again.rate, c.again.channels, c.again.blockSize);
        const auto fromUsed = render (used);

        StratolumeAudioProcessor fresh;
        freeze (fresh, weather);
        prepare (fresh, c.again.rate, c.again.channels, c.again.blockSize);
        const auto fromFresh = render (fresh);

        for (int ch = 0; ch < c.again.channels; ++ch)
            EXPECT_EQ (0, std::memcmp (fromUsed.getReadPointer (ch), fromFresh.getReadPointer (ch),
                                       sizeof (float) * (size_t) fromFresh.getNumSamples()))
                << c.weather << ": channel " << ch << " differs from a fresh processor's";
    }
}
