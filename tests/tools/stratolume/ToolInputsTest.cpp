#include "support/ToolTestKit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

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
        { { "generate", out, "--seconds", "0.0001", "--rate", "8000" }, "--seconds 0.0001 at 8000 Hz makes no sample" },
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

// The files options name (a timeline, a state block, an endpoints file) are
// read as streams under a limit: a pipe such as `<(command)` is read whole,
// and a device that never ends is refused, not read until memory runs out
// (the tool crashed on /dev/zero).
TEST_F (Tool, TheFilesOptionsNameAreReadAsStreamsUnderALimit)
{
    const auto in = path ("in.wav");
    writeWav (in, 1, 480, 48000.0);
    ASSERT_EQ (run ({ "state", "make", "--mix", "30", path ("mix.state") }).exitCode, 0);
    juce::MemoryBlock state;
    juce::File (path ("mix.state")).loadFileAsData (state);
    const juce::String steps = R"([{"at": 0, "weather": "calm"}])";
    const juce::String endpoints = R"({"all": "127.0.0.1:9"})";

    struct Case
    {
        const char* what;
        std::function<juce::StringArray (const juce::String& file)> args;
        juce::MemoryBlock content;
        int refusedWith;
        const char* limit;
    };
    const Case cases[] {
        { "render --timeline", [&] (const juce::String& f) { return juce::StringArray { "render", in, path ("out.wav"), "--timeline", f }; },
          juce::MemoryBlock (steps.toRawUTF8(), steps.getNumBytesAsUTF8()), 1, "larger than 1 MiB" },
        { "render --state", [&] (const juce::String& f) { return juce::StringArray { "render", in, path ("out.wav"), "--state", f }; }, state, 1,
          "larger than 16 MiB" },
        { "state show", [&] (const juce::String& f) { return juce::StringArray { "state", "show", f }; }, state, 1, "larger than 16 MiB" },
        { "weather --endpoints",
          [&] (const juce::String& f) { return juce::StringArray { "weather", "--endpoints", f, "--settings", path ("settings") }; },
          juce::MemoryBlock (endpoints.toRawUTF8(), endpoints.getNumBytesAsUTF8()), 2, "larger than 1 MiB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto r = run (c.args ("/dev/zero"));
        EXPECT_EQ (r.exitCode, c.refusedWith) << r.output;
        EXPECT_TRUE (r.output.contains ("/dev/zero") && r.output.contains (c.limit)) << r.output;

        // A pipe, as `<(command)` gives: read whole, and taken.
        const auto fifo = path ("pipe");
        juce::File (fifo).deleteFile();
        ASSERT_EQ (::mkfifo (fifo.toRawUTF8(), 0600), 0);
        auto feeder = std::async (std::launch::async, [&] {
            // Waits for the tool to open it, but not for ever if it never does.
            int fd = -1;
            for (int tries = 0; fd < 0 && tries < 2000; ++tries)
                if ((fd = ::open (fifo.toRawUTF8(), O_WRONLY | O_NONBLOCK)) < 0)
                    juce::Thread::sleep (5);
            if (fd >= 0)
            {
                ::fcntl (fd, F_SETFL, 0);
                [[maybe_unused]] const auto written = ::write (fd, c.content.getData(), c.content.getSize());
                ::close (fd);
            }
        });
        r = run (c.args (fifo));
        feeder.get();
        EXPECT_EQ (r.exitCode, 0) << r.output;
    }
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

// An input cut short, or whose header claims more than follows it, is
// rendered for what it holds (plus the tail), with one warning naming the
// file and both lengths; what it holds renders as it does in the whole file.
// A FLAC file's length is what decodes; an Ogg file states none, so one cut
// short is told by the closing page it lacks.
TEST_F (Tool, AnInputThatHoldsLessThanItsHeaderClaimsIsRenderedForWhatItHolds)
{
    constexpr int kFrames = 96000, kFrameBytes = 6; // 2 s of 24-bit stereo at 48 kHz
    constexpr juce::int64 kDecoded = -1, kNoClaim = -1;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    writeClip (wav, path ("whole.wav"), 2, kFrames, 48000.0, 24, 0);
    writeClip (aiff, path ("whole.aiff"), 2, kFrames, 48000.0, 24, 0);
    writeClip (flac, path ("whole.flac"), 2, kFrames, 48000.0, 24, 5);
    writeClip (ogg, path ("whole.ogg"), 2, kFrames, 48000.0, 16, 4);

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
    // A compressed file less its last `bytes`.
    const auto shortened = [&] (const char* from, const char* to, size_t bytes) {
        juce::MemoryBlock data;
        juce::File (path (from)).loadFileAsData (data);
        juce::File (path (to)).replaceWithData (data.getData(), data.getSize() - bytes);
        return kDecoded;
    };
    // A whole FLAC file whose STREAMINFO claims more samples than it holds.
    const auto overclaimed = [&] (const char* from, const char* to) {
        juce::MemoryBlock data;
        juce::File (path (from)).loadFileAsData (data);
        const juce::uint8 count[] { 0x00, 0x00, 0x10, 0x00, 0x00 }; // 1048576 samples
        data[21] = (char) ((juce::uint8) data[21] & 0xf0);
        data.copyFrom (count + 1, 22, 4);
        juce::File (path (to)).replaceWithData (data.getData(), data.getSize());
        return (juce::int64) kFrames;
    };

    struct Case
    {
        const char* what;
        juce::String file;
        juce::int64 holds, claims; // kDecoded: fewer than claimed, as many as decode
        const char* whole;
    };
    const Case cases[] {
        { "a WAV cut at 100000 bytes", path ("cut.wav"), cut ("whole.wav", "cut.wav", 100000, 0), kFrames, "whole.wav" },
        { "an AIFF cut at 100000 bytes", path ("cut.aiff"), cut ("whole.aiff", "cut.aiff", 100000, 0), kFrames, "whole.wav" },
        { "a 6 KB WAV claiming 100 MB", path ("liar.wav"), cut ("whole.wav", "liar.wav", 6000, 100u << 20), (100 << 20) / kFrameBytes, "whole.wav" },
        { "a WAV with its header alone", path ("empty.wav"), cut ("whole.wav", "empty.wav", 0, 0), kFrames, "whole.wav" },
        { "a FLAC less its last 100000 bytes", path ("cut.flac"), shortened ("whole.flac", "cut.flac", 100000), kFrames, "whole.wav" },
        { "a FLAC claiming 1048576 samples", path ("liar.flac"), overclaimed ("whole.flac", "liar.flac"), 1048576, "whole.wav" },
        { "an Ogg less its last 100 bytes", path ("cut.ogg"), shortened ("whole.ogg", "cut.ogg", 100), kNoClaim, "whole.ogg" },
    };

    std::map<juce::String, juce::AudioBuffer<float>> wholeRenders;
    for (const char* name : { "whole.wav", "whole.ogg" })
    {
        const auto out = path ("whole-out.wav");
        ASSERT_EQ (run ({ "render", path (name), out, "--weather", "storm" }).exitCode, 0);
        wholeRenders[name] = readAll (out);
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto out = path ("out.wav");
        const auto r = run ({ "render", c.file, out, "--weather", "storm", "--tail", "0.5" });
        ASSERT_EQ (r.exitCode, 0) << r.output;

        auto reader = open (out);
        ASSERT_NE (reader, nullptr);
        const auto holds = c.holds == kDecoded ? reader->lengthInSamples - 24000 : c.holds;
        EXPECT_EQ (reader->lengthInSamples, holds + 24000);
        reader.reset();
        EXPECT_LT (juce::File (out).getSize(), 1 << 20);
        if (c.holds == kDecoded)
        {
            EXPECT_TRUE (holds > 0 && holds < kFrames) << holds;
        }

        EXPECT_TRUE (r.output.contains ("warning") && r.output.contains (juce::File (c.file).getFileName())
                     && r.output.contains ("holds " + juce::String (holds) + " samples")
                     && (c.claims == kNoClaim ? r.output.contains ("cut short") : r.output.contains ("claims " + juce::String (c.claims))))
            << r.output;
        EXPECT_EQ (r.output.indexOf ("warning"), r.output.lastIndexOf ("warning")) << r.output;

        const auto rendered = readAll (out);
        const auto& wholeRender = wholeRenders[c.whole];
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < (int) holds; ++i)
                ASSERT_EQ (rendered.getSample (ch, i), wholeRender.getSample (ch, i)) << i;
    }

    // A whole file says nothing.
    for (const char* name : { "whole.aiff", "whole.flac", "whole.ogg" })
    {
        const auto r = run ({ "render", path (name), path ("out.wav") });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_FALSE (r.output.contains ("warning")) << name << ": " << r.output;
    }
}
