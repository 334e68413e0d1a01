// The ten depths as the host and the audio see them: parameters, saved
// state, meters, frozen weathers and how smoothly a moving depth sounds.
#include "editor/panels/Audition.h"
#include "processor/PluginProcessor.h"
#include "support/AudioTestUtils.h"
#include "weather/WeatherPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace TestAudio;

namespace
{
    const char* depthId (int element) { return Depths::kElements[(size_t) element].parameterId; }

    float param (StratolumeAudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

    void load (StratolumeAudioProcessor& p, const juce::String& xmlText)
    {
        juce::MemoryBlock block;
        auto xml = juce::parseXML (xmlText);
        ASSERT_NE (xml, nullptr);
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    void runSilence (StratolumeAudioProcessor& p, int samples)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        buffer.clear();
        processInBlocks (p, buffer, 256);
    }

    // The largest step between two samples in a row, over both channels,
    // from sample `from` up to `to`.
    float largestStep (const juce::AudioBuffer<float>& b, int from, int to)
    {
        float largest = 0.0f;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = std::max (1, from); i < std::min (to, b.getNumSamples()); ++i)
                largest = std::max (largest, std::abs (b.getSample (ch, i) - b.getSample (ch, i - 1)));
        return largest;
    }
}

TEST (Depths, TenParametersAsHostsShowThem)
{
    StratolumeAudioProcessor p;
    const char* const names[] { "Cold depth", "Heat depth", "Wind depth", "Rain depth", "Snow depth",
                                "Fog depth", "Thunder depth", "Cloud depth", "Storm depth", "Night depth" };
    const auto& parameters = p.getParameters();
    ASSERT_EQ (parameters.size(), 12);
    for (int i = 0; i < ElementDepths::count; ++i)
    {
        // After influence and mix, in the meters' order.
        auto* ranged = dynamic_cast<juce::AudioParameterFloat*> (parameters[2 + i]);
        ASSERT_NE (ranged, nullptr);
        auto& asParameter = static_cast<juce::AudioProcessorParameter&> (*ranged);
        EXPECT_EQ (ranged->paramID, juce::String (depthId (i)));
        EXPECT_EQ (ranged->getName (64), juce::String (names[i]));
        EXPECT_EQ (ranged->getLabel(), "%");
        EXPECT_EQ (ranged->getVersionHint(), 2);
        EXPECT_FLOAT_EQ (ranged->range.start, 0.0f);
        EXPECT_FLOAT_EQ (ranged->range.end, 200.0f);
        EXPECT_FLOAT_EQ (ranged->range.interval, 1.0f);
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (asParameter.getDefaultValue()), 100.0f);
        EXPECT_EQ (asParameter.getText (ranged->convertTo0to1 (150.0f), 16), "150");
        EXPECT_FLOAT_EQ (param (p, depthId (i)), 100.0f);
    }
    // The first two keep the ids and version hint hosts have automation for.
    for (int i = 0; i < 2; ++i)
    {
        auto* ranged = dynamic_cast<juce::AudioParameterFloat*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->paramID, i == 0 ? "influence" : "mix");
        EXPECT_EQ (ranged->getVersionHint(), 1);
    }
}

TEST (Depths, AnOldStateLoadsEveryDepthAtFullAndSoundsAsBefore)
{
    // A block saved before there were depths, loaded into a processor whose
    // depths had been moved: every depth returns to 100 %.
    const juce::String old = R"(<STATE stateVersion="1"><PARAM id="influence" value="70"/><PARAM id="mix" value="80"/>)"
                             R"(<Frozen t="-10" r="10" s="2" w="15" g="25" h="100" c="100" p="960" d="0" k="2" name="Old" time="5"/></STATE>)";
    StratolumeAudioProcessor moved, fresh;
    for (int i = 0; i < ElementDepths::count; ++i)
        setPercent (moved, depthId (i), (float) (i * 20));
    load (moved, old);
    load (fresh, old);
    for (int i = 0; i < ElementDepths::count; ++i)
        EXPECT_FLOAT_EQ (param (moved, depthId (i)), 100.0f) << depthId (i);
    EXPECT_FLOAT_EQ (param (moved, "influence"), 70.0f);
    EXPECT_FLOAT_EQ (param (moved, "mix"), 80.0f);

    // The same sound as a processor that never had depths moved.
    prepare (moved, 48000.0, 2, 256);
    prepare (fresh, 48000.0, 2, 256);
    auto a = makeTestSignal (2, 24000, 48000.0, 0.5f);
    auto b = a;
    processInBlocks (moved, a, 256);
    processInBlocks (fresh, b, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << ch << " " << i;
}

TEST (Depths, ANewStateRoundTripsAllTwelveParameters)
{
    StratolumeAudioProcessor a;
    setPercent (a, "influence", 61.0f);
    setPercent (a, "mix", 42.0f);
    for (int i = 0; i < ElementDepths::count; ++i)
        setPercent (a, depthId (i), (float) (7 + i * 19));
    juce::MemoryBlock block;
    a.getStateInformation (block);

    StratolumeAudioProcessor b;
    b.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (param (b, "influence"), 61.0f);
    EXPECT_FLOAT_EQ (param (b, "mix"), 42.0f);
    for (int i = 0; i < ElementDepths::count; ++i)
        EXPECT_FLOAT_EQ (param (b, depthId (i)), (float) (7 + i * 19)) << depthId (i);

    // Values off the range or the grid come back as the parameter holds them.
    load (b, R"(<STATE><PARAM id="influence" value="50"/><PARAM id="mix" value="50"/><PARAM id="depthRain" value="999"/>)"
             R"(<PARAM id="depthSnow" value="-4"/><PARAM id="depthFog" value="33.4"/></STATE>)");
    EXPECT_FLOAT_EQ (param (b, "depthRain"), 200.0f);
    EXPECT_FLOAT_EQ (param (b, "depthSnow"), 0.0f);
    EXPECT_FLOAT_EQ (param (b, "depthFog"), 33.0f);
    EXPECT_FLOAT_EQ (param (b, "depthCold"), 100.0f);
}

TEST (Depths, DepthZeroSoundsAsTheWeatherWithoutThatElement)
{
    // Where one reading feeds one element alone, a depth of 0 renders bit for
    // bit as the same weather with that reading at none.
    struct Case
    {
        int element;
        const char* preset;
        void (*remove) (WeatherState&);
    };
    const Case cases[] {
        { 3, "worst", [] (WeatherState& w) { w.rain = 0.0f; } },
        { 4, "worst", [] (WeatherState& w) { w.snow = 0.0f; } },
        { 6, "worst", [] (WeatherState& w) { w.kind = 0; } },
        { 5, "fog-night", [] (WeatherState& w) { w.kind = 0; } },
        { 7, "storm", [] (WeatherState& w) { w.cloud = 0.0f; } },
        { 8, "storm", [] (WeatherState& w) { w.pressure = 1013.0f; } },
        { 9, "fog-night", [] (WeatherState& w) { w.isDay = true; } },
    };
    for (const auto& c : cases)
    {
        const auto weather = *WeatherPresets::find (c.preset);
        auto without = weather;
        c.remove (without);

        StratolumeAudioProcessor a, b;
        setPercent (a, depthId (c.element), 0.0f);
        freeze (a, weather);
        freeze (b, without);
        prepare (a, 48000.0, 2, 256);
        prepare (b, 48000.0, 2, 256);
        auto x = makeTestSignal (2, 24000, 48000.0, 0.5f);
        auto y = x;
        processInBlocks (a, x, 256);
        processInBlocks (b, y, 256);
        bool same = true;
        for (int ch = 0; ch < 2 && same; ++ch)
            for (int i = 0; i < x.getNumSamples() && same; ++i)
                same = x.getSample (ch, i) == y.getSample (ch, i);
        EXPECT_TRUE (same) << Depths::kElements[(size_t) c.element].key << " in " << c.preset;
    }
}

TEST (Depths, MetersShowTheIntensitiesAfterTheDepths)
{
    const auto w = *WeatherPresets::find ("worst");
    StratolumeAudioProcessor p;
    setPercent (p, "influence", 80.0f);
    setPercent (p, depthId (3), 0.0f);   // rain
    setPercent (p, depthId (7), 50.0f);  // cloud
    setPercent (p, depthId (4), 200.0f); // snow
    freeze (p, w);
    prepare (p, 48000.0, 2, 256);
    runSilence (p, 512);

    const auto expected = ModEngine::compute (w, 0.8f, p.getDepths());
    for (int i = 0; i < ModTargets::numMeters; ++i)
        EXPECT_FLOAT_EQ (p.getMeter (i), expected[ModTargets::firstMeter + i]) << Meters::kMeterNames[(size_t) i];
    EXPECT_EQ (p.getMeter (3), 0.0f);
    EXPECT_FLOAT_EQ (p.getMeter (7), 0.4f);

    // A depth moved while the weather stays follows in the next block.
    setPercent (p, depthId (3), 100.0f);
    runSilence (p, 256);
    EXPECT_FLOAT_EQ (p.getMeter (3), 0.8f);
}

TEST (Depths, FrozenAndAuditionedWeatherPlaysThroughTheDepths)
{
    // The depths are the user's: freezing or auditioning keeps them, and
    // the frozen weather is shaped by them as the live one is.
    StratolumeAudioProcessor p;
    setPercent (p, depthId (6), 0.0f); // thunder
    Audition::apply (
        p, 1 + (int) [] {
            for (size_t i = 0; i < Audition::choices().size(); ++i)
                if (juce::String (Audition::choices()[i].preset) == "thunderstorm")
                    return i;
            return (size_t) 0;
        }(),
        1000);
    ASSERT_TRUE (p.isFrozen());
    prepare (p, 48000.0, 2, 256);
    runSilence (p, 512);
    EXPECT_EQ (p.getMeter (6), 0.0f);
    EXPECT_GT (p.getMeter (3), 0.0f); // its rain still acts
    EXPECT_FLOAT_EQ (param (p, depthId (6)), 0.0f);

    // Saved and loaded with the freeze, the depth comes back with it.
    juce::MemoryBlock block;
    p.getStateInformation (block);
    StratolumeAudioProcessor q;
    q.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_TRUE (q.isFrozen());
    EXPECT_FLOAT_EQ (param (q, depthId (6)), 0.0f);
    prepare (q, 48000.0, 2, 256);
    runSilence (q, 512);
    EXPECT_EQ (q.getMeter (6), 0.0f);

    // Unfrozen, the live (here the default calm) weather keeps the depth.
    p.applyFrozen (FreezeCore::Snapshot {});
    EXPECT_FLOAT_EQ (param (p, depthId (6)), 0.0f);
}

TEST (Depths, ADepthSweepIsAsSmoothAsTheHeldDepths)
{
    // A steady tone while one depth sweeps 0 -> 200 -> 0 % within one
    // second, set every host block as automation sets it. A depth reaches
    // the units as a change of their targets, which their own smoothers
    // ramp as they ramp a weather change, so no sample-to-sample step may
    // exceed the largest one of the same tone with the depth held at any of
    // the values passed (every 5 %): what the effect itself does to the tone.
    // A fifth more is allowed: a fast move glides the wobbles' pitch, and the
    // tone's steps with it, upwards, and lets the cold unit's sample hold
    // (0.1 s smoother) run ahead of its low-pass (0.15 s), so a fast rise is
    // briefly brighter. Steps of the tone itself; a click is a step several
    // times as large (those at a unit's waking, left out below, are two to
    // ten times).
    //
    // Left out: the first 12 ms after the depth leaves 0 and everything from
    // the moment it falls below 5 % again, with the repeats of that first
    // moment in the rain echo (380 and 520 ms later, twice). There a unit
    // wakes from idle or falls idle, which in the cold unit and the wobbles
    // has a step of its own whatever brings the element in or out, a weather
    // change included.
    struct Case
    {
        int element;
        const char* preset;
    };
    const Case cases[] {
        { 0, "cold" },
        { 1, "heatwave" },
        { 2, "storm" },
        { 3, "rain" },
        { 4, "snow" },
        { 5, "fog-night" },
        { 6, "thunderstorm" },
        { 7, "storm" },
        { 8, "storm" },
        { 9, "fog-night" },
    };
    constexpr double rate = 48000.0;
    constexpr int block = 256, warmUp = 24064, sweep = 48000, after = 12000;
    constexpr int settle = 576, sweepEnd = warmUp + sweep - sweep / 80;
    constexpr int echoes[] { 18240, 24960, 2 * 18240, 2 * 24960 };

    const auto measured = [&] (int i) {
        if (i < warmUp + settle || i >= sweepEnd)
            return false;
        for (int e : echoes)
            if (i >= warmUp + e && i < warmUp + e + settle)
                return false;
        return true;
    };

    const auto largestMeasuredStep = [&] (const juce::AudioBuffer<float>& b) {
        float largest = 0.0f;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 1; i < b.getNumSamples(); ++i)
                if (measured (i))
                    largest = std::max (largest, std::abs (b.getSample (ch, i) - b.getSample (ch, i - 1)));
        return largest;
    };

    const auto tone = [] (int samples) {
        juce::AudioBuffer<float> b (2, samples);
        for (int i = 0; i < samples; ++i)
        {
            const double phase = 2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate;
            b.setSample (0, i, (float) (0.3 * std::sin (phase)));
            b.setSample (1, i, (float) (0.3 * std::cos (phase)));
        }
        return b;
    };

    const auto render = [&] (const Case& c, int samples, const std::function<float (int)>& depthAt) {
        StratolumeAudioProcessor p;
        freeze (p, *WeatherPresets::find (c.preset));
        setPercent (p, depthId (c.element), depthAt (0));
        prepare (p, rate, 2, block);
        auto out = tone (samples);
        juce::MidiBuffer midi;
        for (int start = 0; start < samples; start += block)
        {
            setPercent (p, depthId (c.element), depthAt (start));
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, std::min (block, samples - start));
            p.processBlock (view, midi);
        }
        return out;
    };

    const auto sweepAt = [] (int sample) {
        const int s = sample - warmUp;
        if (s < 0 || s >= sweep)
            return 0.0f;
        const float u = (float) (s + block) / (float) sweep;
        return std::round (u < 0.5f ? 400.0f * u : std::max (0.0f, 400.0f * (1.0f - u)));
    };

    for (const auto& c : cases)
    {
        float held = 0.0f;
        for (int d = 0; d <= 200; d += 5)
            held = std::max (held, largestStep (render (c, 2 * warmUp, [d] (int) { return (float) d; }), warmUp, 2 * warmUp));
        const auto swept = render (c, warmUp + sweep + after, sweepAt);
        EXPECT_LE (largestMeasuredStep (swept), held * 1.2f + 1.0e-4f)
            << Depths::kElements[(size_t) c.element].key << " in " << c.preset;
        EXPECT_TRUE (allFinite (swept));
    }
}
