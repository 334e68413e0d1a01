/*
 * Runs the command-line tool through the Tool fixture and checks what a user would meet: its exit
 * code, its printed text and the files it leaves. Exit code 0 goes with a result, 2 with a command
 * line that is refused, and 1 with a well-formed command whose files cannot be used. Expected
 * values come from the engine itself, from the input audio, or from a second render that must
 * agree with the first. State tests run in order within themselves: "state make" writes the file
 * that "state show" or "render --state" then reads. Inputs are written into the fixture's folder
 * first, so each test sets up what it reads.
 */
#include "weather/ModEngine.h"
#include "weather/WeatherPresets.h"

#include "support/ToolTestKit.h"

#include <gtest/gtest.h>

TEST_F (Tool, TargetsPrintsEveryFieldInOrder)
{
    const auto r = run ({ "targets", "--weather", "fog-night", "--influence", "50" });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    const auto json = juce::JSON::parse (r.output);
    auto* object = json.getDynamicObject();
    ASSERT_NE (object, nullptr) << r.output;

    // The same computation done in process gives the expected values; the command line's 50
    // percent is the engine's 0.5.
    const auto expected = ModEngine::compute (*WeatherPresets::find ("fog-night"), 0.5f);
    const auto& props = object->getProperties();
    // Stops the test on a mismatch, because the loop below uses one index for the printed
    // properties, the field names and the expected values.
    ASSERT_EQ (props.size(), ModTargets::numFields);
    for (int i = 0; i < ModTargets::numFields; ++i)
    {
        EXPECT_EQ (props.getName (i).toString(), ModTargets::fieldNames()[(size_t) i]);
        // The tolerance is relative with a small absolute part, so a target of exactly 0 still has
        // some room: an expected 0.5 allows a difference of 6e-7, an expected 0 allows 1e-7.
        EXPECT_NEAR ((double) props.getValueAt (i), expected[i], std::abs (expected[i]) * 1e-6 + 1e-7) << props.getName (i).toString();
    }
}

TEST_F (Tool, WeatherAcceptsJsonFieldsWithinSnapshotRanges)
{
    // Values outside a field's range are limited and a fractional kind is rounded, both with
    // success, whereas an --influence of 120 is refused in BadUsageExplainsAndFails.
    const auto r = run ({ "targets", "--weather", R"({"temperature": -200, "kind": 1.6, "isDay": false})" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto json = juce::JSON::parse (r.output);
    EXPECT_DOUBLE_EQ ((double) json["cold"], 1.0); // limited to -90, still fully cold
    EXPECT_DOUBLE_EQ ((double) json["fog"], 0.0);  // 1.6 rounds to 2: thunder, not fog
    EXPECT_DOUBLE_EQ ((double) json["thunder"], 1.0);
    EXPECT_DOUBLE_EQ ((double) json["night"], 1.0);
}

TEST_F (Tool, BadUsageExplainsAndFails)
{
    struct Case
    {
        juce::StringArray args;
        const char* mentions;
    };
    // The expected words show that the message helps as well as refuses: a misspelt preset gets
    // the list of presets, and so does JSON that breaks off, while an unknown field gets the JSON
    // fields.
    const Case cases[] {
        { { "targets", "--weather", "hurricane" }, "thunderstorm" }, // lists the presets
        { { "targets", "--weather", "{\"temperature\": " }, "fog-night" },
        { { "targets", "--weather", "{\"sunshine\": 3}" }, "JSON fields" },
        { { "targets", "--influence", "120" }, "percentage" },
        { { "render", "a.wav" }, "Usage" },
        { { "render", "a.wav", "b.wav", "--block", "0" }, "--block" },
        { { "render", "a.wav", "b.wav", "--frobnicate", "1" }, "unknown option" },
        { { "teleport" }, "unknown command" },
    };
    for (const auto& c : cases)
    {
        const auto r = run (c.args);
        EXPECT_EQ (r.exitCode, 2) << c.args.joinIntoString (" ") << "\n"
                                  << r.output;
        EXPECT_TRUE (r.output.contains (c.mentions)) << c.args.joinIntoString (" ") << "\n"
                                                     << r.output;
    }
}

TEST_F (Tool, RenderKeepsChannelsRateAndLengthAndAddsTail)
{
    for (int channels : { 1, 2 })
    {
        const auto in = path (channels == 1 ? "mono.wav" : "stereo.wav");
        writeWav (in, channels, 30000, 44100.0);

        const auto out = path ("out.wav");
        // 333 does not divide 30000: after 90 full blocks (29970 samples) 30 are left, so the
        // length check below also covers a short last block.
        auto r = run ({ "render", in, out, "--weather", "worst", "--block", "333" });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        auto reader = open (out);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->numChannels, channels);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->lengthInSamples, 30000);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);

        r = run ({ "render", in, out, "--weather", "snow", "--tail", "1.5" });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        // 1.5 s at 44100 Hz is 66150 samples. The tail is added only on request; the render above,
        // without --tail, keeps the input's 30000.
        EXPECT_EQ (open (out)->lengthInSamples, 30000 + 66150);
    }
}

// Every input format the tool names, in clips longer than its reads and its
// chunks: the lossless ones decode to the same samples, so they render to the
// same file as the WAV; the lossy one keeps its channels and length.
TEST_F (Tool, RenderReadsEveryFormatItNames)
{
    constexpr int kSamples = 100000;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Case
    {
        juce::AudioFormat& format;
        const char* name;
        int bits, quality;
        bool lossless;
    };
    // The WAV has to stay first: its render fills fromWav, which the other lossless formats are
    // compared with.
    const Case cases[] {
        { wav, "in.wav", 24, 0, true },
        { aiff, "in.aiff", 24, 0, true },
        { flac, "in.flac", 24, 5, true },
        { ogg, "in.ogg", 16, 4, false },
    };

    juce::MemoryBlock fromWav;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeClip (c.format, path (c.name), 2, kSamples, 48000.0, c.bits, c.quality);
        const auto out = path ("out.wav");
        const auto r = run ({ "render", path (c.name), out, "--weather", "storm", "--block", "500" });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        auto reader = open (out);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->numChannels, 2);
        EXPECT_EQ (reader->lengthInSamples, kSamples);
        // Lets go of the reader before the same file is loaded whole below.
        reader.reset();

        juce::MemoryBlock rendered;
        juce::File (out).loadFileAsData (rendered);
        // The format is recognised by its address, which works because Case holds a reference to
        // the object and not a copy.
        if (&c.format == &wav)
        {
            fromWav = rendered;
        }
        else if (c.lossless)
        {
            // Compares whole files, header included, so a difference in length or sample format
            // would fail here too.
            EXPECT_EQ (rendered, fromWav);
        }
    }
}

TEST_F (Tool, RenderAtZeroMixReturnsTheInputAndRendersRepeatably)
{
    const auto in = path ("in.wav");
    writeWav (in, 2, 20000, 48000.0);

    ASSERT_EQ (run ({ "render", in, path ("dry.wav"), "--weather", "worst", "--mix", "0" }).exitCode, 0);
    const auto source = readAll (in);
    const auto dry = readAll (path ("dry.wav"));
    // Exact equality at the same index means that zero mix neither rounds a sample nor shifts the
    // audio by a delay, even under the "worst" weather.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            ASSERT_EQ (dry.getSample (ch, i), source.getSample (ch, i));

    // Two runs with equal arguments must give equal bytes, so nothing that varies between runs,
    // such as the time or a random seed, may reach the audio or the header.
    ASSERT_EQ (run ({ "render", in, path ("a.wav"), "--weather", "worst" }).exitCode, 0);
    ASSERT_EQ (run ({ "render", in, path ("b.wav"), "--weather", "worst" }).exitCode, 0);
    juce::MemoryBlock a, b;
    juce::File (path ("a.wav")).loadFileAsData (a);
    juce::File (path ("b.wav")).loadFileAsData (b);
    EXPECT_EQ (a, b);
}

TEST_F (Tool, RenderFailuresLeaveNoFileUnderTheOutputName)
{
    const auto in = path ("in.wav");
    writeWav (in, 2, 1000, 48000.0);
    const auto surround = path ("surround.wav");
    writeWav (surround, 6, 1000, 48000.0);
    juce::File (path ("text.wav")).replaceWithText ("not audio");

    struct Case
    {
        juce::String input, output;
        const char* mentions;
    };
    // These command lines are all well formed, so the failures give 1 and not 2. The last case
    // names the fixture's own folder as the output.
    const Case cases[] {
        { path ("missing.wav"), path ("o1.wav"), "cannot read" },
        { path ("text.wav"), path ("o2.wav"), "cannot read" },
        { surround, path ("o3.wav"), "6 channels" },
        { in, path ("no/such/folder/o4.wav"), "cannot write" },
        { in, folder.getFullPathName(), "cannot write" },
    };
    for (const auto& c : cases)
    {
        const auto r = run ({ "render", c.input, c.output });
        EXPECT_EQ (r.exitCode, 1) << r.output;
        EXPECT_TRUE (r.output.contains (c.mentions)) << r.output;
        // The folder exists before and after the run, so the check for a missing output cannot
        // apply to it.
        if (c.output != folder.getFullPathName())
        {
            EXPECT_FALSE (juce::File (c.output).exists()) << c.output;
        }
    }

    // A failed render does not clobber an earlier result either.
    const auto kept = juce::File (path ("kept.wav"));
    // Plain text serves as the earlier result, since only its survival matters; the six-channel
    // input then makes the render fail although the output path is writable.
    kept.replaceWithText ("earlier result");
    EXPECT_EQ (run ({ "render", surround, kept.getFullPathName() }).exitCode, 1);
    EXPECT_EQ (kept.loadFileAsString(), "earlier result");

    // Nothing but the fixtures and the kept file remain: no temporary leftovers.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 4);
    // The four are in.wav, surround.wav, text.wav and kept.wav. This count includes hidden files,
    // so a temporary file with a hidden name would show up here.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 4);
}

TEST_F (Tool, GenerateWritesAStereoClip)
{
    const auto r = run ({ "generate", path ("clip.wav"), "--seconds", "1.5", "--rate", "32000" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    auto reader = open (path ("clip.wav"));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    // 1.5 s at 32000 Hz is 48000 samples.
    EXPECT_EQ (reader->lengthInSamples, 48000);
    const auto clip = readAll (path ("clip.wav"));
    // The peak bounds tell a real signal from silence and keep it below full scale.
    EXPECT_GT (clip.getMagnitude (0, clip.getNumSamples()), 0.1f);
    EXPECT_LT (clip.getMagnitude (0, clip.getNumSamples()), 1.0f);
}

TEST_F (Tool, StateMakeAndShowRoundTrip)
{
    const auto file = path ("frozen.state");
    auto r = run ({ "state", "make", "--weather", "storm", "--name", "Saint-Malo", "--influence", "60", "--mix", "25", file });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    r = run ({ "state", "show", file });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto json = juce::JSON::parse (r.output);
    // Parameters are shown in percent, as they were given, not as fractions.
    EXPECT_DOUBLE_EQ ((double) json["parameters"]["influence"], 60.0);
    EXPECT_DOUBLE_EQ ((double) json["parameters"]["mix"], 25.0);
    EXPECT_TRUE ((bool) json["frozen"]);
    EXPECT_EQ (json["name"].toString(), "Saint-Malo");
    // The pressure was not on the command line; it comes from the "storm" preset, so the state
    // holds the whole weather and not just the preset's name.
    EXPECT_DOUBLE_EQ ((double) json["weather"]["pressure"], 970.0);
    EXPECT_GT ((juce::int64) json["time"], 0);

    // Without --weather the state holds parameters but no frozen weather.
    ASSERT_EQ (run ({ "state", "make", path ("plain.state") }).exitCode, 0);
    r = run ({ "state", "show", path ("plain.state") });
    EXPECT_FALSE ((bool) juce::JSON::parse (r.output)["frozen"]) << r.output;
}

TEST_F (Tool, RenderFromAStateMatchesTheSameWeatherGivenDirectly)
{
    const auto in = path ("in.wav");
    writeWav (in, 2, 12000, 44100.0);
    ASSERT_EQ (run ({ "state", "make", "--weather", "rain", "--mix", "50", path ("rain.state") }).exitCode, 0);

    // No --mix here: the 50 percent must come from the state, or the samples would differ from
    // those of the direct render below.
    ASSERT_EQ (run ({ "render", in, path ("a.wav"), "--state", path ("rain.state") }).exitCode, 0);
    ASSERT_EQ (run ({ "render", in, path ("b.wav"), "--weather", "rain", "--mix", "50" }).exitCode, 0);
    const auto a = readAll (path ("a.wav"));
    const auto b = readAll (path ("b.wav"));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i));
}

TEST_F (Tool, StateCommandsRefuseWhatIsNotAState)
{
    juce::File (path ("noise.bin")).replaceWithText ("VC2!garbage");
    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* mentions;
    };
    // The two render cases differ only in the added --weather, which turns 1 into 2: the clash of
    // options is reported before the state's content is looked at. Their audio input is no audio
    // either, yet the message is about the state.
    const Case cases[] {
        { { "state", "show", path ("noise.bin") }, 1, "not a Stratolume state" },
        { { "state", "show", path ("missing.bin") }, 1, "cannot read" },
        { { "render", path ("noise.bin"), path ("o.wav"), "--state", path ("noise.bin") }, 1, "not a Stratolume state" },
        { { "render", path ("noise.bin"), path ("o.wav"), "--state", path ("noise.bin"), "--weather", "calm" }, 2, "exclude" },
        { { "state", "make", "--name", "Nowhere", path ("x.state") }, 2, "--weather" },
        { { "state", "make", "--weather", "tornado", path ("x.state") }, 2, "preset" },
        { { "state", "explode" }, 2, "unknown action" },
    };
    for (const auto& c : cases)
    {
        const auto r = run (c.args);
        EXPECT_EQ (r.exitCode, c.exitCode) << c.args.joinIntoString (" ") << "\n"
                                           << r.output;
        EXPECT_TRUE (r.output.contains (c.mentions)) << c.args.joinIntoString (" ") << "\n"
                                                     << r.output;
    }
    EXPECT_FALSE (juce::File (path ("x.state")).exists());
    EXPECT_FALSE (juce::File (path ("o.wav")).exists());
}

TEST_F (Tool, StateMadeAsAnAuditionShowsItAndPlaysThePreset)
{
    auto r = run ({ "state", "make", "--audition", "storm", path ("storm.state") });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    r = run ({ "state", "show", path ("storm.state") });
    const auto json = juce::JSON::parse (r.output);
    EXPECT_EQ (json["audition"].toString(), "storm") << r.output;
    // The shown name is made from the preset, as no --name was given.
    EXPECT_EQ (json["name"].toString(), "Storm (audition)");

    const auto in = path ("in.wav");
    writeWav (in, 2, 12000, 44100.0);
    ASSERT_EQ (run ({ "render", in, path ("a.wav"), "--state", path ("storm.state") }).exitCode, 0);
    ASSERT_EQ (run ({ "render", in, path ("b.wav"), "--weather", "storm" }).exitCode, 0);
    juce::MemoryBlock a, b;
    juce::File (path ("a.wav")).loadFileAsData (a);
    juce::File (path ("b.wav")).loadFileAsData (b);
    // An auditioned preset must render byte for byte like the same preset given by --weather.
    EXPECT_EQ (a, b);

    // The first case names no preset; the second is refused because --audition and --weather
    // cannot be combined, though each is valid alone.
    for (const juce::StringArray& bad : { juce::StringArray { "--audition", "tornado" },
                                          juce::StringArray { "--audition", "storm", "--weather", "calm" } })
    {
        juce::StringArray args { "state", "make" };
        args.addArray (bad);
        args.add (path ("x.state"));
        r = run (args);
        EXPECT_EQ (r.exitCode, 2) << r.output;
        EXPECT_TRUE (r.output.contains ("--audition")) << r.output;
    }
    // Both refusals must come before the output file is created.
    EXPECT_FALSE (juce::File (path ("x.state")).exists());
}
