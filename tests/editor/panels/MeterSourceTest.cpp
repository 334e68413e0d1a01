#include "editor/panels/MeterSource.h"

#include "editor/panels/Audition.h"
#include "support/EditorTestKit.h"
#include "weather/ElementDepths.h"
#include "weather/ModEngine.h"
#include "weather/WeatherPresets.h"

#include <gtest/gtest.h>

using EditorTestKit::Rig;

namespace
{
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 4800; // one block per 100 ms poll

    int itemOf (const char* preset)
    {
        for (size_t i = 0; i < Audition::choices().size(); ++i)
            if (juce::String (Audition::choices()[i].preset) == preset)
                return 1 + (int) i;
        return Audition::kLive;
    }

    void play (StratolumeAudioProcessor& p)
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        buffer.clear();
        p.processBlock (buffer, midi);
    }

    void setDepth (StratolumeAudioProcessor& p, int element, float percent)
    {
        auto* parameter = p.apvts.getParameter (Depths::kElements[(size_t) element].parameterId);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (percent));
    }

    MeterSource::Meters metersOf (const StratolumeAudioProcessor& p)
    {
        MeterSource::Meters m {};
        for (int i = 0; i < ModTargets::numMeters; ++i)
            m[(size_t) i] = p.getMeter (i);
        return m;
    }

    MeterSource::Meters metersOf (const WeatherState& w)
    {
        const auto t = ModEngine::compute (w, 1.0f);
        MeterSource::Meters m {};
        for (int i = 0; i < ModTargets::numMeters; ++i)
            m[(size_t) i] = t[ModTargets::firstMeter + i];
        return m;
    }

    void expectNear (const MeterSource::Meters& shown, const MeterSource::Meters& expected, const char* when)
    {
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_NEAR (shown[i], expected[i], 1.0e-4f) << when << ", meter " << i;
    }
}

// A processor that is never given a block (no audio device, a stopped host)
// with an audition chosen: the editor's meters rise over the same 15 s as a
// processor playing audio, and fade back when Live is chosen again; the
// processor's own meters stay untouched.
TEST (MeterSource, WithoutAudioTheMetersRiseAndFadeAsTheProcessorsWould)
{
    Rig rig;
    auto editor = rig.openEditor();
    auto& panel = editor->getWeatherPanel();

    StratolumeAudioProcessor playing;
    // A depth other than 100 % shapes both alike.
    for (auto* p : { rig.processor.get(), &playing })
        setDepth (*p, 0, 150.0f);
    playing.setRateAndBufferSizeDetails (kRate, kBlock);
    playing.prepareToPlay (kRate, kBlock);
    play (playing); // the fade starts from the weather of the first block

    double now = juce::Time::getMillisecondCounterHiRes();
    editor->refreshAt (now);
    const auto before = panel.meters;
    expectNear (before, metersOf (playing), "before the audition");

    const int storm = itemOf ("storm");
    for (int item : { storm, (int) Audition::kLive })
    {
        editor->getSettingsPanel().auditionControl.choose (item);
        Audition::apply (playing, item, juce::Time::currentTimeMillis());
        ASSERT_EQ (rig.processor->isFrozen(), item != Audition::kLive);

        for (int poll = 1; poll <= 160; ++poll)
        {
            now += 100.0;
            editor->refreshAt (now);
            play (playing);
            expectNear (panel.meters, metersOf (playing), "while fading");
            if (poll == 75)
            {
                // Half way: between where it started and where it goes.
                const float wind = panel.meters[2];
                EXPECT_GT (wind, juce::jmin (before[2], metersOf (*WeatherPresets::find ("storm"))[2]) + 0.05f);
                EXPECT_LT (wind, juce::jmax (before[2], metersOf (*WeatherPresets::find ("storm"))[2]) - 0.05f);
            }
        }
        // Settled: on the storm's meters (its wind at full), or back where
        // they started.
        if (item == storm)
            EXPECT_FLOAT_EQ (panel.meters[2], metersOf (*WeatherPresets::find ("storm"))[2]);
        else
            expectNear (panel.meters, before, "after the fade back");
    }

    EXPECT_EQ (rig.processor->getBlocksProcessed(), 0u);
    for (int i = 0; i < ModTargets::numMeters; ++i)
        EXPECT_EQ (rig.processor->getMeter (i), 0.0f) << "the processor's own meters are the audio thread's alone";
}

// While blocks come the meters are the processor's; half a second after the
// last one the editor carries on from the weather in force, in step with the
// fade the processor had reached.
TEST (MeterSource, TakesOverHalfASecondAfterTheLastBlock)
{
    MeterSource source;
    MeterSource::Reading r;
    r.weather = *WeatherPresets::find ("calm");
    r.nowMs = 1000.0;
    r.blocksProcessed = 0;
    EXPECT_EQ (source.update (r), metersOf (r.weather)) << "never a block: worked out at once";
    EXPECT_TRUE (source.isWorkingOut());

    MeterSource::Meters fromProcessor {};
    fromProcessor.fill (0.25f);
    r.processorMeters = fromProcessor;
    r.weather = *WeatherPresets::find ("worst");
    for (int poll = 1; poll <= 30; ++poll)
    {
        r.blocksProcessed = (juce::uint32) poll;
        r.nowMs += 100.0;
        EXPECT_EQ (source.update (r), fromProcessor) << "audio runs: the processor's meters";
        EXPECT_FALSE (source.isWorkingOut());
    }

    r.nowMs += 400.0;
    EXPECT_EQ (source.update (r), fromProcessor) << "a pause shorter than half a second";

    WeatherCrossfade reference;
    reference.step (*WeatherPresets::find ("calm"), 1.0f, 0.0);
    reference.step (*WeatherPresets::find ("worst"), 1.0f, 3.5); // 30 polls, the pause and this poll
    r.nowMs += 100.0;
    const auto own = source.update (r);
    EXPECT_TRUE (source.isWorkingOut());
    for (int i = 0; i < ModTargets::numMeters; ++i)
        EXPECT_NEAR (own[(size_t) i], reference.step (*WeatherPresets::find ("worst"), 1.0f, 0.0)[ModTargets::firstMeter + i], 1.0e-5f);

    r.blocksProcessed += 1;
    r.nowMs += 100.0;
    EXPECT_EQ (source.update (r), fromProcessor) << "audio again";
}
