/*
 * Runs the tool with --depth lists and checks how they change what it computes, stores and
 * renders. Commands go through the fixture's run, which gives back an exit code and the output,
 * searched as text or parsed as JSON. The first test holds the printed targets against ModEngine
 * called directly, and the second covers refused lists. The last two carry depths through a state
 * file and compare rendered audio.
 */
#include "weather/ModEngine.h"
#include "weather/WeatherPresets.h"

#include "support/ToolTestKit.h"

#include <gtest/gtest.h>

namespace
{
    // Exact equality with no tolerance, so it suits renders expected to be identical. The shapes
    // are compared first because the loops index both buffers by the sizes of a.
    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return false;
        return true;
    }
}

TEST_F (Tool, TargetsTakeDepthsPerElement)
{
    // The list mixes a space after a comma, a capital letter and a percent sign, so each of these
    // spellings has to be read.
    const auto r = run ({ "targets", "--weather", "worst", "--influence", "80", "--depth", "rain=0, Snow=150%,cloud=50" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto json = juce::JSON::parse (r.output);

    ElementDepths depths;
    // The engine takes factors by element index, not percentages by name: rain=0 is 0.0 at 3,
    // Snow=150% is 1.5 at 4, cloud=50 is 0.5 at 7. Reordering the elements would break these
    // indices.
    depths[3] = 0.0f;
    depths[4] = 1.5f;
    depths[7] = 0.5f;
    const auto expected = ModEngine::compute (*WeatherPresets::find ("worst"), 0.8f, depths);
    // The absolute 1e-7 keeps a usable tolerance where the expected value is 0 and the relative
    // part vanishes.
    for (int i = 0; i < ModTargets::numFields; ++i)
        EXPECT_NEAR ((double) json[ModTargets::fieldNames()[(size_t) i]], expected[i], std::abs (expected[i]) * 1e-6 + 1e-7)
            << ModTargets::fieldNames()[(size_t) i];
    EXPECT_DOUBLE_EQ ((double) json["rain"], 0.0);
    // 0.4 is the influence 0.8 times the cloud depth 0.5.
    EXPECT_NEAR ((double) json["cloud"], 0.4, 1e-6);
}

TEST_F (Tool, DepthsRefusedNameTheElementAndTheRange)
{
    struct Case
    {
        const char* depth;
        const char* mentions;
    };
    const Case cases[] {
        { "hail=50", "unknown element 'hail'" },
        { "rain=201", "rain takes a percentage from 0 to 200" },
        { "snow=-1", "snow takes a percentage from 0 to 200" },
        { "fog=1e3", "fog takes a percentage from 0 to 200, not '1e3'" },
        { "fog=12abc", "fog takes a percentage from 0 to 200" },
        { "night=", "night takes a percentage from 0 to 200" },
        { "cold", "cold takes a percentage from 0 to 200" },
        { "wind=50,wind=60", "wind is given twice" },
        { "rain=50,,", "unknown element ''" },
        { "", "ELEMENT=P" },
    };
    // A real input file, so that render has only the depth to refuse.
    const auto in = path ("in.wav");
    writeWav (in, 2, 4000, 44100.0);
    for (const auto& c : cases)
    {
        const juce::StringArray commands[] {
            { "targets", "--weather", "rain", "--depth", c.depth },
            { "render", in, path ("out.wav"), "--weather", "rain", "--depth", c.depth },
            { "state", "make", "--depth", c.depth, path ("out.state") },
        };
        for (const auto& args : commands)
        {
            const auto r = run (args);
            EXPECT_EQ (r.exitCode, 2) << args.joinIntoString (" ") << "\n"
                                      << r.output;
            EXPECT_TRUE (r.output.contains (c.mentions)) << args.joinIntoString (" ") << "\n"
                                                         << r.output;
        }
        EXPECT_FALSE (juce::File (path ("out.wav")).exists()) << c.depth;
        EXPECT_FALSE (juce::File (path ("out.state")).exists()) << c.depth;
    }
}

TEST_F (Tool, StateMakeKeepsTheDepthsAndShowPrintsThem)
{
    const auto file = path ("deep.state");
    ASSERT_EQ (run ({ "state", "make", "--weather", "snow", "--depth", "snow=200,night=0", file }).exitCode, 0);
    const auto r = run ({ "state", "show", file });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto json = juce::JSON::parse (r.output);
    for (const auto& e : Depths::kElements)
    {
        // Elements left out of --depth are shown at 100, and the state prints percentages, so snow
        // reads 200 rather than 2.
        const double expected = juce::String (e.key) == "snow" ? 200.0 : (juce::String (e.key) == "night" ? 0.0 : 100.0);
        EXPECT_DOUBLE_EQ ((double) json["depths"][e.key], expected) << e.key;
    }
}

TEST_F (Tool, RenderTakesDepthsInEveryForm)
{
    const auto in = path ("in.wav");
    writeWav (in, 2, 24000, 44100.0);
    // Each call writes the same out.wav, so the samples are read back before the next one. EXPECT
    // is used because ASSERT returns without a value, which a lambda returning a buffer cannot do.
    const auto render = [&] (juce::StringArray extra) {
        juce::StringArray args { "render", in, path ("out.wav") };
        args.addArray (extra);
        const auto r = run (args);
        EXPECT_EQ (r.exitCode, 0) << args.joinIntoString (" ") << "\n"
                                  << r.output;
        return readAll (path ("out.wav"));
    };

    // A depth at 100 % everywhere is the render without --depth; another
    // depth changes it.
    const auto plain = render ({ "--weather", "rain" });
    EXPECT_TRUE (sameSamples (render ({ "--weather", "rain", "--depth", "rain=100,cold=100" }), plain));
    const auto dry = render ({ "--weather", "rain", "--depth", "rain=0" });
    EXPECT_FALSE (sameSamples (dry, plain));

    // The state's depths play, and --depth overrides them.
    ASSERT_EQ (run ({ "state", "make", "--weather", "rain", "--depth", "rain=0", path ("dry.state") }).exitCode, 0);
    // No --weather here: both the weather and the rain depth have to come from the state.
    EXPECT_TRUE (sameSamples (render ({ "--state", path ("dry.state") }), dry));
    EXPECT_TRUE (sameSamples (render ({ "--state", path ("dry.state"), "--depth", "rain=100" }), plain));

    // A timeline of one step is the same render as --weather, depths and all.
    juce::File (path ("one.json")).replaceWithText (R"([{"at": 0, "weather": "rain"}])");
    EXPECT_TRUE (sameSamples (render ({ "--timeline", path ("one.json"), "--depth", "rain=0" }), dry));
}
