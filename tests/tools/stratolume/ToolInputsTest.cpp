#include "support/ToolTestKit.h"

#include <gtest/gtest.h>

// Every number option takes its whole word as the number, whole where a
// count is meant, within its range; the refusal names the option and the
// range, and nothing is done (no file written, no forecast fetched).
TEST_F (Tool, NumberOptionsTakeTheirWholeWordWithinRange)
{
    const auto in = path ("in.wav");
    writeWav (in, 2, 4800, 48000.0);
    const auto steps = path ("steps.json");
    juce::File (steps).replaceWithText (R"({"hourly": {"time": ["2026-12-16T00:00"], "temperature_2m": [3]}})");
    // A port where nothing answers: a coordinate taken by mistake would try
    // it and fail with exit code 1, not 2.
    const auto endpoints = path ("endpoints.json");
    juce::File (endpoints).replaceWithText (R"({"all": {"host": "127.0.0.1", "port": 9}})");
    const auto out = path ("out.wav");
    const auto json = path ("out.json");

    struct Case
    {
        juce::StringArray args;
        const char* says;
    };
    const Case cases[] {
        { { "render", in, out, "--timeline", steps, "--hour-seconds", "1.2.3" }, "--hour-seconds takes a number of seconds above 0, up to 86400, not '1.2.3'" },
        { { "render", in, out, "--tail", "1.5.5" }, "--tail takes a number of seconds from 0 to 3600, not '1.5.5'" },
        { { "render", in, out, "--mix", "1-2" }, "--mix takes a percentage from 0 to 100, not '1-2'" },
        { { "render", in, out, "--influence", "50x" }, "--influence takes a percentage" },
        { { "render", in, out, "--block", "4294967808" }, "--block takes a whole number of samples from 1 to 65536, not '4294967808'" },
        { { "render", in, out, "--block", "512.5" }, "--block takes a whole number" },
        { { "timeline", "--lat", "1.2.3", "--lon", "2", "--endpoints", endpoints, json }, "--lat takes a number of degrees from -90 to 90, not '1.2.3'" },
        { { "timeline", "--lat", "-", "--lon", "2", "--endpoints", endpoints, json }, "--lat takes a number of degrees from -90 to 90, not '-'" },
        { { "timeline", "--lat", "1", "--lon", "2e", "--endpoints", endpoints, json }, "--lon takes a number of degrees from -180 to 180" },
        { { "timeline", "--lat", "1", "--lon", "2", "--days", "4294967297", "--endpoints", endpoints, json },
          "--days takes a whole number of days from 1 to 16, not '4294967297'" },
        { { "generate", out, "--seconds", "5abc" }, "--seconds takes a number of seconds above 0, up to 600, not '5abc'" },
        { { "generate", out, "--rate", "44100.7" }, "--rate takes a whole number of Hz from 8000 to 192000, not '44100.7'" },
        { { "targets", "--weather", "calm", "--influence", "1e999" }, "--influence takes a percentage from 0 to 100" },
        { { "state", "make", "--mix", "nan", path ("x.state") }, "--mix takes a percentage from 0 to 100, not 'nan'" },
        { { "screenshot", "--width", "600.0", path ("x.png") }, "--width takes a whole number of pixels from 400 to 1200" },
    };
    for (const auto& c : cases)
    {
        const auto r = run (c.args);
        EXPECT_EQ (r.exitCode, 2) << c.args.joinIntoString (" ") << "\n"
                                  << r.output;
        EXPECT_TRUE (r.output.contains (c.says)) << c.args.joinIntoString (" ") << "\n"
                                                 << r.output;
    }
    for (const char* name : { "out.wav", "out.json", "x.state", "x.png" })
        EXPECT_FALSE (juce::File (path (name)).exists()) << name;

    // The same words, well formed, are taken.
    EXPECT_EQ (run ({ "render", in, out, "--tail", "0.5", "--mix", "50%", "--block", "+300" }).exitCode, 0);
    EXPECT_EQ (open (out)->lengthInSamples, 4800 + 24000);
}

// A weather given on the command line is read under the limits of a file:
// deep nesting is refused before parsing (it overflowed the parser's stack),
// numbers are read as written or refused, and nothing may follow the object.
TEST_F (Tool, AWeatherOnTheCommandLineIsReadUnderTheLimitsOfAFile)
{
    const auto in = path ("in.wav");
    writeWav (in, 1, 480, 48000.0);
    const auto deepLists = juce::String::repeatedString ("[", 100000);
    const auto deepObjects = juce::String::repeatedString ("{\"a\":", 20000);

    struct Case
    {
        juce::String weather;
        const char* says;
    };
    const Case cases[] {
        { deepLists, "nested deeper than 64 levels" },
        { deepObjects, "nested deeper than 64 levels" },
        { R"({"temperature": 1e999})", "'1e999' at line 1, column 17 is out of range" },
        { R"({"temperature": 1e308})", "\"temperature\" is out of range" },
        { R"({"temperature": -1e39})", "\"temperature\" is out of range" },
        { R"({"rain": 100000000000000000000})", "too large a whole number" },
        { R"({"temperature": -a})", "not a JSON number" },
        { R"({"temperature": 5} and sun)", "more text after the JSON value" },
        { R"({"temperature": "5"})", "\"temperature\" must be a number" },
        { R"([{"temperature": 5}])", "not a JSON object" },
    };
    const auto commands = [&] (const juce::String& weather) {
        return std::vector<juce::StringArray> {
            { "targets", "--weather", weather },
            { "render", in, path ("out.wav"), "--weather", weather },
            { "state", "make", "--weather", weather, path ("out.state") },
            { "screenshot", "--weather", weather, path ("out.png") },
        };
    };
    for (const auto& c : cases)
        for (const auto& args : commands (c.weather))
        {
            const auto r = run (args);
            const auto what = args[0] + " " + c.weather.substring (0, 40);
            EXPECT_EQ (r.exitCode, 2) << what << "\n"
                                      << r.output.substring (0, 2000);
            EXPECT_TRUE (r.output.contains (c.says)) << what << "\n"
                                                     << r.output.substring (0, 2000);
            EXPECT_LT (r.output.length(), 4000) << what; // the word is not echoed whole
        }
    for (const char* name : { "out.wav", "out.state", "out.png" })
        EXPECT_FALSE (juce::File (path (name)).exists()) << name;

    // Within the limits, read as before.
    const auto r = run ({ "targets", "--weather", R"({"temperature": -5e0, "isDay": false})" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_DOUBLE_EQ ((double) juce::JSON::parse (r.output)["night"], 1.0);
}

// A WAV or AIFF cut short, or whose header claims more than follows it, is
// rendered for what it holds (plus the tail), with one warning naming the
// file and both lengths; what it holds renders as it does in the whole file.
TEST_F (Tool, AnInputThatHoldsLessThanItsHeaderClaimsIsRenderedForWhatItHolds)
{
    constexpr int kFrames = 96000, kFrameBytes = 6; // 2 s of 24-bit stereo at 48 kHz
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    writeClip (wav, path ("whole.wav"), 2, kFrames, 48000.0, 24, 0);
    writeClip (aiff, path ("whole.aiff"), 2, kFrames, 48000.0, 24, 0);

    // A copy of the first `bytes` of a file (0: its header alone); with a
    // claim, the WAV's data chunk says it holds that many bytes.
    const auto cut = [&] (const char* from, const char* to, juce::int64 bytes, juce::uint32 claim) {
        juce::MemoryBlock data;
        juce::File (path (from)).loadFileAsData (data);
        const auto dataOffset = (juce::int64) data.getSize() - kFrames * kFrameBytes;
        if (claim > 0)
            data.copyFrom (&claim, (size_t) dataOffset - 4, 4); // little-endian, as RIFF is
        if (bytes == 0)
            bytes = dataOffset;
        juce::File (path (to)).replaceWithData (data.getData(), (size_t) bytes);
        return (bytes - dataOffset) / kFrameBytes;
    };

    struct Case
    {
        const char* what;
        juce::String file;
        juce::int64 holds, claims;
    };
    const Case cases[] {
        { "a WAV cut at 100000 bytes", path ("cut.wav"), cut ("whole.wav", "cut.wav", 100000, 0), kFrames },
        { "an AIFF cut at 100000 bytes", path ("cut.aiff"), cut ("whole.aiff", "cut.aiff", 100000, 0), kFrames },
        { "a 6 KB WAV claiming 100 MB", path ("liar.wav"), cut ("whole.wav", "liar.wav", 6000, 100u << 20), (100 << 20) / kFrameBytes },
        { "a WAV with its header alone", path ("empty.wav"), cut ("whole.wav", "empty.wav", 0, 0), kFrames },
    };

    const auto whole = path ("whole-out.wav");
    ASSERT_EQ (run ({ "render", path ("whole.wav"), whole, "--weather", "storm" }).exitCode, 0);
    const auto wholeRender = readAll (whole);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_GE (c.holds, 0);
        const auto out = path ("out.wav");
        const auto r = run ({ "render", c.file, out, "--weather", "storm", "--tail", "0.5" });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (r.output.contains ("warning") && r.output.contains (juce::File (c.file).getFileName())
                     && r.output.contains ("holds " + juce::String (c.holds) + " samples")
                     && r.output.contains ("claims " + juce::String (c.claims)))
            << r.output;
        EXPECT_EQ (r.output.indexOf ("warning"), r.output.lastIndexOf ("warning")) << r.output;

        auto reader = open (out);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, c.holds + 24000);
        reader.reset();
        EXPECT_LT (juce::File (out).getSize(), 1 << 20);

        const auto rendered = readAll (out);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < (int) c.holds; ++i)
                ASSERT_EQ (rendered.getSample (ch, i), wholeRender.getSample (ch, i)) << i;
    }

    // A whole file says nothing.
    const auto r = run ({ "render", path ("whole.aiff"), path ("out.wav") });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_FALSE (r.output.contains ("warning")) << r.output;
}
