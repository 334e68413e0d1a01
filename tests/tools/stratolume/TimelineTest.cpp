/*
 * Tests the tool's render command with a timeline of weathers, and the timeline command that
 * fetches such a file from a forecast server. Render tests write a WAV and a timeline into the
 * fixture's folder, run the tool, and compare the output sample by sample with a reference: a
 * plain render, or the live processor fed by a loopback server. Fetch tests point the tool at that
 * server through an endpoints file, then look at the requests it received and the file written.
 * Across both, exit code 1 stands for input or a service that failed and 2 for bad usage.
 */
#include "support/ToolTestKit.h"

#include "net/HttpAccess.h"
#include "processor/PluginProcessor.h"
#include "service/WeatherFetch.h"
#include "support/Fixtures.h"
#include "support/ServiceTestKit.h"

#include <gtest/gtest.h>

namespace
{
    // Two forecast readings, as "current" fields: a cool grey day, then a
    // thunderstorm, so the crossfade between them moves every unit.
    constexpr const char* kGrey = R"({"temperature_2m": 4, "relative_humidity_2m": 70, "rain": 0, "showers": 0, "snowfall": 0,
        "weather_code": 3, "cloud_cover": 40, "pressure_msl": 1015, "wind_speed_10m": 3, "wind_gusts_10m": 5, "is_day": 1})";
    constexpr const char* kThunder = R"({"temperature_2m": 22, "relative_humidity_2m": 95, "rain": 8, "showers": 2, "snowfall": 0,
        "weather_code": 95, "cloud_cover": 100, "pressure_msl": 985, "wind_speed_10m": 9, "wind_gusts_10m": 18, "is_day": 1})";

    // The readings as an hourly answer, one hour each.
    juce::String hourlyAnswer (std::initializer_list<const char*> currents)
    {
        // Held by a raw pointer while it is filled; the var made from it near the end takes over
        // its reference-counted lifetime.
        auto* hourly = new juce::DynamicObject();
        juce::Array<juce::var> time;
        for (auto* current : currents)
        {
            // The list's size before the add is the hour, so two readings get 2026-12-16T00:00 and
            // 2026-12-16T01:00. The padding to two digits keeps the form of a real timestamp.
            time.add ("2026-12-16T" + juce::String (time.size()).paddedLeft ('0', 2) + ":00");
            const auto readings = juce::JSON::parse (current);
            // Turns readings into columns: kGrey then kThunder gives "temperature_2m" the list [4,
            // 22]. The readings must have the same fields, or a later value would slide into an
            // earlier hour.
            for (auto& field : readings.getDynamicObject()->getProperties())
            {
                if (! hourly->hasProperty (field.name))
                    hourly->setProperty (field.name, juce::Array<juce::var>());
                // getArray points at the list inside the property, so the add grows it in place
                // and nothing has to be set again.
                hourly->getProperty (field.name).getArray()->add (field.value);
            }
        }
        hourly->setProperty ("time", time);
        auto* answer = new juce::DynamicObject();
        answer->setProperty ("hourly", juce::var (hourly));
        return juce::JSON::toString (juce::var (answer));
    }

    // Index of the first sample that differs in any channel, or the length.
    int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // Samples are compared exactly, without a tolerance. The channel count comes from a, so b
        // needs at least as many channels.
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            for (int ch = 0; ch < a.getNumChannels(); ++ch)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return i;
        // This is the shorter length, so a longer buffer with the same start counts as equal.
        // Callers that want full equality check the lengths as well.
        return std::min (a.getNumSamples(), b.getNumSamples());
    }

    // Swaps the default service config for the length of a scope, so a test that stops early at a
    // failed assertion still puts the old one back.
    class DefaultConfigScope
    {
    public:
        explicit DefaultConfigScope (const WeatherService::Config& config) { WeatherService::setDefaultConfig (config); }
        ~DefaultConfigScope() { WeatherService::setDefaultConfig (saved); }

    private:
        // This initialiser runs before the constructor's body, so it holds the config from before
        // the swap.
        WeatherService::Config saved = WeatherService::getDefaultConfig();
    };
}

class TimelineRender : public Tool
{
protected:
    // Returns the path so that a call can stand inside an argument list. Reusing a name replaces
    // the earlier file, which the loops over cases rely on.
    juce::String write (const char* name, const juce::String& text)
    {
        juce::File (path (name)).replaceWithText (text);
        return path (name);
    }
};

TEST_F (TimelineRender, OneStepEqualsTheSameWeatherGivenDirectly)
{
    const auto in = path ("in.wav");
    writeWav (in, 2, 30000, 44100.0);

    struct Case
    {
        const char* weather;
        const char* step;
    };
    // The same weather is written twice, once as the --weather argument and once as a single step
    // at 0. One pair uses a preset name and the other an object with its own fields.
    const Case cases[] {
        { "storm", R"([{"at": 0, "weather": "storm"}])" },
        { R"({"rain": 8, "isDay": false})", R"([{"at": 0, "weather": {"rain": 8, "isDay": false}}])" },
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ (run ({ "render", in, path ("direct.wav"), "--weather", c.weather, "--block", "300" }).exitCode, 0);
        const auto r = run ({ "render", in, path ("timeline.wav"), "--timeline", write ("one.json", c.step), "--block", "300" });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto direct = readAll (path ("direct.wav"));
        const auto timeline = readAll (path ("timeline.wav"));
        // firstDifference looks at the common part alone, so the lengths have to match before its
        // result can mean equality.
        ASSERT_EQ (timeline.getNumSamples(), direct.getNumSamples());
        EXPECT_EQ (firstDifference (direct, timeline), direct.getNumSamples()) << c.weather;
    }
}

TEST_F (TimelineRender, BeforeTheFirstChangeTheOutputIsTheFirstWeathersRender)
{
    const auto in = path ("in.wav");
    writeWav (in, 2, 96000, 48000.0);

    ASSERT_EQ (run ({ "render", in, path ("calm.wav"), "--weather", "calm", "--block", "480" }).exitCode, 0);
    // At 48 kHz, 0.5 s is sample 24000, which is exactly 50 blocks of 480. The change therefore
    // falls on a block's first sample.
    const auto steps = write ("steps.json", R"([{"at": 0, "weather": "calm"}, {"at": 0.5, "weather": "worst"}])");
    const auto r = run ({ "render", in, path ("change.wav"), "--timeline", steps, "--block", "480" });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    // Bit for bit up to the block that starts at 0.5 s; the new weather is
    // heard from within that block.
    const int difference = firstDifference (readAll (path ("calm.wav")), readAll (path ("change.wav")));
    // The first difference must lie in samples 24000 to 24479: earlier would mean the change
    // leaked backwards, later that it missed its block.
    EXPECT_GE (difference, 24000);
    EXPECT_LT (difference, 24000 + 480);
}

// A timeline is heard as the plug-in hears the same weathers arrive live
// from the forecast service: same block, same 15 s crossfade, same voices.
TEST_F (TimelineRender, AChangeIsCrossfadedExactlyAsALiveChange)
{
    constexpr double rate = 48000.0;
    // Block 100 starts at sample 100 * 480 = 48000, which is 1.0 s, the start of the second hour
    // when --hour-seconds is 1. Rate, block size and that option have to change together.
    constexpr int block = 480, changeBlock = 100; // the change at 1.0 s
    const auto in = path ("in.wav");
    // The change at 1 s and the 15 s crossfade end at 16 s, so 17 s leaves one second of the new
    // weather alone.
    writeWav (in, 2, (int) (17 * rate), rate);

    const auto timeline = write ("hours.json", hourlyAnswer ({ kGrey, kThunder }));
    const auto r = run ({ "render", in, path ("timeline.wav"), "--timeline", timeline, "--hour-seconds", "1", "--block", "480" });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    // The live plug-in: a processor whose shared service fetches the grey
    // day, plays a second of it, then fetches the thunderstorm.
    ServiceTestKit::TempFolder settings;
    LoopbackServer server;
    server.serveFixtures();
    std::atomic<int> forecasts { 0 };
    // Replaces the fixture's forecast answer, so it has to come after serveFixtures. The counter
    // picks the reading: the first request gets the grey day, later ones the thunderstorm.
    server.on ("forecast", [&] (const LoopbackServer::Request&) {
        return LoopbackServer::Reply { 200, juce::String ("{\"current\": ") + (forecasts++ == 0 ? kGrey : kThunder) + "}",
                                       LoopbackServer::Mode::normal };
    });
    // Must be in place before the processor is built, as its service takes its settings from the
    // default config. Being declared after the server and the folder, it is undone before they go
    // away.
    const DefaultConfigScope scope (ServiceTestKit::configFor (server.getPort(), settings.get()));

    auto input = readAll (in);
    juce::AudioBuffer<float> live (2, input.getNumSamples());
    {
        // The inner scope destroys the processor while the server, the folder and the config it
        // worked with still exist.
        StratolumeAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
        // Fetches by hand, so the moment a weather arrives is fixed by block number and not by a
        // timer. The count after it proves that the grey day was requested before any audio is
        // played.
        processor.getService().cycle();
        ASSERT_EQ (forecasts.load(), 1);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, block);
        for (int start = 0, index = 0; start < input.getNumSamples(); start += block, ++index)
        {
            // The fetch comes before block 100 is processed, so that block is the first that can
            // hear the thunderstorm, as in the rendered timeline.
            if (index == changeBlock)
            {
                processor.getService().cycle();
                ASSERT_EQ (forecasts.load(), 2);
            }
            // Guards a shorter last block. With these numbers 816000 samples make 1700 whole
            // blocks, so the length stays at 480 unless the clip or the block size is changed.
            const int len = std::min (block, input.getNumSamples() - start);
            // The last argument keeps the allocated memory when the size shrinks. Old content need
            // not be kept, because both channels are overwritten next.
            buffer.setSize (2, len, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input, ch, start, len);
            // Works in place: the buffer goes in as input and comes out as the plug-in's sound,
            // which is then copied to the same position in live.
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                live.copyFrom (ch, start, buffer, ch, 0, len);
        }
    }

    auto rendered = readAll (path ("timeline.wav"));
    ASSERT_EQ (rendered.getNumSamples(), live.getNumSamples());
    // Equality down to the last sample covers the crossfade's start, shape and end, and whatever
    // the voices do during it.
    EXPECT_EQ (firstDifference (rendered, live), live.getNumSamples());

    // And it is a crossfade, not a switch: halfway through the fade the
    // output is neither weather's own.
    ASSERT_EQ (run ({ "render", in, path ("thunder.wav"), "--timeline", write ("t.json", hourlyAnswer ({ kThunder })),
                      "--block", "480" })
                   .exitCode,
               0);
    auto thunder = readAll (path ("thunder.wav"));
    // The fade runs from 1 s to 16 s, so its middle is 1 + 15 / 2 = 8.5 s, sample 408000.
    const int halfway = (int) (8.5 * rate);
    // These buffers refer to the samples of rendered and thunder without copying them, which is
    // why both are non-const and must stay alive here. A difference within the 4800 samples, 0.1
    // s, shows that the thunderstorm has not fully taken over.
    EXPECT_LT (firstDifference (juce::AudioBuffer<float> (rendered.getArrayOfWritePointers(), 2, halfway, 4800),
                                juce::AudioBuffer<float> (thunder.getArrayOfWritePointers(), 2, halfway, 4800)),
               4800);
}

TEST_F (TimelineRender, BadTimelinesAreExplainedAndWriteNothing)
{
    const auto in = path ("in.wav");
    writeWav (in, 1, 4800, 48000.0);

    // Each pass wraps the text in one more pair of brackets, giving 100 nested lists, well past
    // the limit of 64 named in the expected message.
    juce::String deep;
    for (int i = 0; i < 100; ++i)
        deep = "[" + deep + "]";

    struct Case
    {
        const char* what;
        juce::String file;
        const char* mentions;
    };
    // Each case pairs a timeline with a fragment of the message it must cause, so a file refused
    // for the wrong reason still fails the test. "Two at once" expects the out-of-order message
    // because step times have to rise strictly.
    const Case cases[] {
        { "unknown preset", R"([{"at": 0, "weather": "hurricane"}])", "unknown preset 'hurricane'" },
        { "unknown field", R"([{"at": 0, "weather": {"sunshine": 3}}])", "weather object" },
        { "out of order", R"([{"at": 5, "weather": "calm"}, {"at": 2, "weather": "rain"}])", "out of order" },
        { "two at once", R"([{"at": 0, "weather": "calm"}, {"at": 0, "weather": "rain"}])", "out of order" },
        { "negative", R"([{"at": -1, "weather": "calm"}])", "negative" },
        { "time as text", R"([{"at": "0", "weather": "calm"}])", "number of seconds" },
        { "no weather", R"([{"at": 0}])", "no \"weather\"" },
        { "empty list", "[]", "empty" },
        { "hourly without time", R"({"hourly": {"temperature_2m": [3, 4]}})", "\"time\" list" },
        { "hourly without temperature", R"({"hourly": {"time": ["a", "b"], "rain": [1, 2]}})", "usable temperature" },
        { "hourly, temperatures all null", R"({"hourly": {"time": ["a"], "temperature_2m": [null]}})", "usable temperature" },
        { "hourly, no hours", R"({"hourly": {"time": [], "temperature_2m": []}})", "empty" },
        { "not JSON", "rain at noon, then sun", "not JSON" },
        { "nested too deep", deep, "nested deeper than 64" },
        { "some other object", R"({"current": {"temperature_2m": 3}})", "neither" },
    };
    for (const auto& c : cases)
    {
        const auto r = run ({ "render", in, path ("out.wav"), "--timeline", write ("bad.json", c.file) });
        EXPECT_EQ (r.exitCode, 1) << c.what << "\n"
                                  << r.output;
        EXPECT_TRUE (r.output.contains (c.mentions)) << c.what << "\n"
                                                     << r.output;
        EXPECT_FALSE (juce::File (path ("out.wav")).exists()) << c.what;
    }

    // A valid timeline, so the refusals below that use it come from the options beside it and not
    // from the file.
    const auto steps = write ("steps.json", R"([{"at": 0, "weather": "calm"}])");
    struct Usage
    {
        juce::StringArray extra;
        int exitCode;
        const char* mentions;
    };
    // A file that cannot be read gives 1; options that contradict each other or have a bad value
    // give 2. --hour-seconds is refused with a list of steps, which carry their own times in
    // seconds, and without a timeline.
    const Usage usages[] {
        { { "--timeline", path ("missing.json") }, 1, "cannot read" },
        { { "--timeline", steps, "--weather", "calm" }, 2, "exclude" },
        { { "--timeline", steps, "--hour-seconds", "30" }, 2, "hourly forecast answer" },
        { { "--timeline", steps, "--hour-seconds", "0" }, 2, "--hour-seconds" },
        { { "--hour-seconds", "30" }, 2, "--hour-seconds" },
    };
    for (const auto& u : usages)
    {
        juce::StringArray args { "render", in, path ("out.wav") };
        args.addArray (u.extra);
        const auto r = run (args);
        EXPECT_EQ (r.exitCode, u.exitCode) << args.joinIntoString (" ") << "\n"
                                           << r.output;
        EXPECT_TRUE (r.output.contains (u.mentions)) << args.joinIntoString (" ") << "\n"
                                                     << r.output;
        EXPECT_FALSE (juce::File (path ("out.wav")).exists());
    }
}

//==============================================================================
class TimelineCommand : public Tool
{
protected:
    // Runs "timeline", then the given arguments, then --endpoints with a freshly written file. The
    // subcommand is inserted at the front so that callers list just what differs between cases.
    Result fetch (juce::StringArray args, const juce::String& endpoints)
    {
        juce::File (path ("endpoints.json")).replaceWithText (endpoints);
        args.insert (0, "timeline");
        args.addArray ({ "--endpoints", path ("endpoints.json") });
        return run (args);
    }

    // The port is known once the server runs, so the text is built at the time of the call. The
    // "all" key sends the place search as well as the forecast to the loopback server.
    juce::String atServer() const { return "{\"all\": \"127.0.0.1:" + juce::String (server.getPort()) + "\"}"; }

    // GoogleTest builds a new fixture for each test, so handlers and recorded requests do not
    // carry over from one test to the next.
    LoopbackServer server;
};

TEST_F (TimelineCommand, WritesTheHourlyAnswerFetchedWithTheServicesOwnRequests)
{
    server.serveFixtures();
    // Two days of 24 hours make the 48 hours expected in the output.
    const auto r = fetch ({ "--lat", "35.6689", "--lon", "139.4776", "--days", "2", path ("day.json") }, atServer());
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("48 hours")) << r.output;
    // The file holds the same text as the server's answer, so a parse and rewrite that altered
    // spacing or number format would fail here.
    EXPECT_EQ (juce::File (path ("day.json")).loadFileAsString(), Fixtures::hourlyForecast (2));

    const auto requests = server.requestsFor ("forecast");
    ASSERT_EQ (requests.size(), 1u);
    const auto& q = requests[0];
    EXPECT_EQ (q.path, "/v1/forecast");
    // Coordinates are sent rounded to two decimals: 35.6689 becomes 35.67 and 139.4776 becomes
    // 139.48.
    EXPECT_EQ (q.parameter ("latitude"), "35.67");
    EXPECT_EQ (q.parameter ("longitude"), "139.48");
    // The hourly request names the fields the service asks for as current weather, so an hour of
    // the file can be read like a live reading. The "current" parameter itself must be absent.
    EXPECT_EQ (q.parameter ("hourly"), WeatherFetch::kCurrentFields);
    EXPECT_EQ (q.parameter ("wind_speed_unit"), "ms");
    EXPECT_EQ (q.parameter ("forecast_days"), "2");
    EXPECT_TRUE (q.parameter ("current").isEmpty());
    EXPECT_EQ (q.headers["User-Agent"], HttpAccess::userAgent());
    EXPECT_GE (server.tlsAttempts(), 1); // HTTPS first, as every request of the service

    // What it wrote is a timeline.
    const auto in = path ("in.wav");
    writeWav (in, 2, 9600, 48000.0);
    // 48 hours of 0.004 s take 0.192 s, which fits the clip of 9600 samples, 0.2 s, so the whole
    // file is used.
    const auto render = run ({ "render", in, path ("out.wav"), "--timeline", path ("day.json"), "--hour-seconds", "0.004" });
    EXPECT_EQ (render.exitCode, 0) << render.output;
}

TEST_F (TimelineCommand, ACityIsSearchedAsTheSettingsPanelSearchesIt)
{
    server.serveFixtures();
    // Builds one search result for the same city name. Region, latitude and importance are the
    // parts that vary, so two results can be made to tie or not.
    const auto hit = [] (const char* region, double lat, double importance) {
        return juce::String (R"({"osm_type":"relation","osm_id":1,"name":"Fuchu","addresstype":"city","place_rank":16,"importance":)")
               + juce::String (importance) + R"(,"lat":")" + juce::String (lat, 5) + R"(","lon":"139.47762","address":{"city":"Fuchu","state":")"
               + region + R"(","country_code":"jp"}})";
    };

    server.on ("search", LoopbackServer::Body ("[" + hit ("Tokyo", 35.66891, 0.52) + "]"));
    auto r = fetch ({ "--city", "Fuchu", path ("fuchu.json") }, atServer());
    ASSERT_EQ (r.exitCode, 0) << r.output;
    ASSERT_EQ (server.requestsFor ("forecast").size(), 1u);
    EXPECT_EQ (server.requestsFor ("forecast")[0].parameter ("latitude"), "35.67");
    // No --days was given, so this pins the default of one day.
    EXPECT_EQ (server.requestsFor ("forecast")[0].parameter ("forecast_days"), "1");
    EXPECT_TRUE (juce::File (path ("fuchu.json")).existsAsFile());

    // Two equal candidates: the choices are listed and nothing is fetched.
    server.clearRequests();
    // With the importance equal at 0.5, neither place wins and the tool must not pick one. The
    // hint it prints uses the rounded latitude, 34.56830 as 34.57, ready to be passed as --lat.
    // The requests were cleared first because the earlier forecast would otherwise still be
    // counted.
    server.on ("search", LoopbackServer::Body ("[" + hit ("Tokyo", 35.66891, 0.5) + "," + hit ("Hiroshima", 34.56830, 0.5) + "]"));
    r = fetch ({ "--city", "Fuchu", path ("which.json") }, atServer());
    EXPECT_EQ (r.exitCode, 1) << r.output;
    EXPECT_TRUE (r.output.contains ("Hiroshima") && r.output.contains ("--lat 34.57")) << r.output;
    EXPECT_TRUE (server.requestsFor ("forecast").empty());
    EXPECT_FALSE (juce::File (path ("which.json")).exists());
}

TEST_F (TimelineCommand, NoUsableAnswerGivesAClearMessageAndNoFile)
{
    // An existing file at the output path shows more than an absent one would: a failed fetch must
    // neither empty nor replace it.
    juce::File (path ("kept.json")).replaceWithText ("an earlier timeline");
    struct Case
    {
        const char* what;
        // Called just before the command runs. The table is built in full before the loop, so
        // handlers set while building it would overwrite one another and leave the last one for
        // every case.
        std::function<void()> serve;
        juce::String endpoints;
        const char* mentions;
    };
    using Mode = LoopbackServer::Mode;
    // Returns a function that holds its own copy of the reply and installs it when called, which
    // delays the change to the server until the case's turn.
    const auto reply = [this] (LoopbackServer::Reply r) { return [this, r] { server.on ("forecast", r); }; };
    const auto body = [] (const juce::String& text) { return LoopbackServer::Body (text); };
    // Leads away from the loopback server, so the two offline cases have nothing to install. It
    // also uses the longer form of an endpoint, with host and port apart.
    const juce::String closedPort = R"({"all": {"host": "127.0.0.1", "port": 9}})";
    // Each failure is named for what it is; none is just "offline".
    const Case cases[] {
        { "offline", [] {}, closedPort, "no connection (refused or unreachable)" },
        { "error status", reply ({ 500, body ("{}") }), atServer(), "HTTP status 500" },
        { "over the size limit", [this] { server.on ("forecast", LoopbackServer::Body (juce::String::repeatedString (" ", (1 << 20) + 10) + "{}")); },
          atServer(), "larger than 1 MiB" },
        { "a redirect loop", reply ({ 302, body (""), Mode::normal, "/v1/forecast?again=1" }), atServer(), "more than 3 redirects" },
        { "a redirect to a file", reply ({ 302, body (""), Mode::normal, "file:///etc/passwd" }), atServer(), "redirect to a non-HTTP address was refused" },
        { "closed mid-body", reply ({ 200, body ("[" + juce::String::repeatedString ("0,", 50000) + "0]"), Mode::resetMidBody }),
          atServer(), "connection was lost" },
        { "an empty body", reply ({ 200, body (""), Mode::emptyBody }), atServer(), "an empty answer" },
        { "not JSON", reply ({ 200, body ("<html>busy</html>") }), atServer(), "is not JSON" },
        { "nested too deep", reply ({ 200, body (juce::String::repeatedString ("[", 100000)) }), atServer(), "nested deeper than 64 levels" },
        { "no time list", [this] { server.on ("forecast", LoopbackServer::Body (R"({"hourly": {"temperature_2m": [1]}})")); },
          atServer(), "\"time\" list" },
        { "current only", [this] { server.on ("forecast", LoopbackServer::Body (Fixtures::forecast (3.0))); }, atServer(), "\"hourly\"" },
        { "city search offline", [] {}, closedPort, "the place search at 127.0.0.1:9 gave no usable answer: no connection" },
        { "city search failing", [this] { server.on ("search", LoopbackServer::Reply { 503, "[]", Mode::normal }); }, atServer(),
          "gave no usable answer: HTTP status 503" },
    };
    for (const auto& c : cases)
    {
        c.serve();
        // The label decides which command runs: one that starts with "city" goes through the place
        // search, the others give coordinates. Renaming a case can therefore change what it tests.
        const bool city = juce::String (c.what).startsWith ("city");
        const auto r = fetch (city ? juce::StringArray { "--city", "Fuchu", path ("kept.json") }
                                   : juce::StringArray { "--lat", "1", "--lon", "2", path ("kept.json") },
                              c.endpoints);
        EXPECT_EQ (r.exitCode, 1) << c.what << "\n"
                                  << r.output;
        EXPECT_TRUE (r.output.contains (c.mentions)) << c.what << "\n"
                                                     << r.output;
        EXPECT_TRUE (r.output.contains ("Nothing was written")) << c.what << "\n"
                                                                << r.output;
        EXPECT_EQ (juce::File (path ("kept.json")).loadFileAsString(), "an earlier timeline") << c.what;
    }
    // Counting the folder's entries also catches a partial or temporary file left behind under
    // another name.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2); // kept.json, endpoints.json
}

TEST_F (TimelineCommand, BadUsageIsRefused)
{
    const auto out = path ("o.json");
    // In order: no output file, a city together with coordinates, a latitude without a longitude,
    // a latitude past 90, one that is not a number, too few and too many days, and a blank city.
    const juce::StringArray cases[] {
        { "--lat", "1", "--lon", "2" },
        { "--city", "Fuchu", "--lat", "1", "--lon", "2", out },
        { "--lat", "1", out },
        { "--lat", "91", "--lon", "2", out },
        { "--lat", "north", "--lon", "2", out },
        { "--lat", "1", "--lon", "2", "--days", "0", out },
        { "--lat", "1", "--lon", "2", "--days", "17", out },
        { "--city", " ", out },
    };
    for (const auto& args : cases)
    {
        const auto r = fetch (args, atServer());
        EXPECT_EQ (r.exitCode, 2) << args.joinIntoString (" ") << "\n"
                                  << r.output;
        EXPECT_TRUE (r.output.contains ("Usage")) << r.output;
    }
    // The endpoints lead to a running server, so an empty request list proves that the arguments
    // were refused before anything was sent.
    EXPECT_TRUE (server.requests().empty());
    EXPECT_FALSE (juce::File (out).exists());
}

//==============================================================================
// A step at or past the end of the render is never heard, however far: its
// time in samples must not overflow into the start of the clip.
TEST_F (TimelineRender, AStepAtOrPastTheEndIsNeverHeard)
{
    const auto in = path ("in.wav");
    writeWav (in, 2, 24000, 48000.0); // 0.5 s
    // The 0.25 s tail makes the render 0.75 s long, 36000 samples. This plain calm render is the
    // reference for the late steps.
    ASSERT_EQ (run ({ "render", in, path ("calm.wav"), "--weather", "calm", "--tail", "0.25" }).exitCode, 0);
    const auto calm = readAll (path ("calm.wav"));

    // Kept as text so the JSON holds the number as written. 0.75 is the first moment past the end.
    // At 48 kHz, 1e14 s is 4.8e18 samples and still fits a signed 64-bit integer, 1e15 s is 4.8e19
    // and does not, and 1e300 is far beyond.
    for (const char* at : { "0.75", "1", "1e14", "1e15", "1e300" })
    {
        const auto steps = write ("late.json", juce::String (R"([{"at": 0, "weather": "calm"}, {"at": )") + at + R"(, "weather": "worst"}])");
        const auto r = run ({ "render", in, path ("late.wav"), "--timeline", steps, "--tail", "0.25" });
        ASSERT_EQ (r.exitCode, 0) << at << "\n"
                                  << r.output;
        const auto late = readAll (path ("late.wav"));
        ASSERT_EQ (late.getNumSamples(), calm.getNumSamples());
        EXPECT_EQ (firstDifference (calm, late), calm.getNumSamples()) << at;
        EXPECT_TRUE (r.output.contains ("only 1 of the timeline's 2 steps start within it")) << at << "\n"
                                                                                             << r.output;
    }

    // Just before the end it is heard.
    const auto steps = write ("last.json", R"([{"at": 0, "weather": "calm"}, {"at": 0.7, "weather": "worst"}])");
    // 0.7 s is sample 33600, so 2400 samples of the 36000 remain for the second step to be heard.
    // This guards against a cut-off that drops steps too early.
    const auto r = run ({ "render", in, path ("last.wav"), "--timeline", steps, "--tail", "0.25" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_LT (firstDifference (calm, readAll (path ("last.wav"))), calm.getNumSamples());
    EXPECT_FALSE (r.output.contains ("note")) << r.output;
}

// A day of weather over a short clip at the default 60 s an hour plays its
// first hour alone: one note says so, and how the hours would fit.
TEST_F (TimelineRender, ATimelineLongerThanTheRenderGetsOneNote)
{
    const auto in = path ("in.wav");
    writeWav (in, 2, 8 * 4800, 4800.0 * 10); // 0.8 s at 48 kHz
    const auto day = write ("day.json", Fixtures::hourlyForecast (1));

    auto r = run ({ "render", in, path ("out.wav"), "--timeline", day });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    // Equal first and last positions mean that there is no second note; the checks that follow
    // show that the message is there at all.
    EXPECT_EQ (r.output.indexOf ("note:"), r.output.lastIndexOf ("note:")) << r.output;
    EXPECT_TRUE (r.output.contains ("only 1 of the timeline's 24 hours start within it")) << r.output;
    // The suggestion is the clip divided by the hours, 0.8 / 24 = 0.0333, given as 0.033. At that
    // value the last hour starts at 23 * 0.033 = 0.759 s, inside the clip.
    EXPECT_TRUE (r.output.contains ("--hour-seconds 0.033")) << r.output;

    // Feeds the suggested value back in, so the advice is shown to work: the note must be gone.
    r = run ({ "render", in, path ("out.wav"), "--timeline", day, "--hour-seconds", "0.033" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_FALSE (r.output.contains ("note:")) << r.output;
}

// What a timeline file holds is read as written or refused, naming the step
// or the hour, or where in the text: numbers beyond any reading, hours out of
// order, anything after the JSON.
TEST_F (TimelineRender, TimelineFilesAreReadStrictly)
{
    const auto in = path ("in.wav");
    writeWav (in, 1, 4800, 48000.0);
    // Joins raw text instead of building JSON values, because a literal such as 1e999 has to reach
    // the tool as written and no double could carry it there.
    const auto hourly = [] (const char* times, const char* temperatures) {
        return juce::String (R"({"hourly": {"time": )") + times + R"(, "temperature_2m": )" + temperatures + "}}";
    };

    struct Case
    {
        const char* what;
        juce::String file;
        const char* says;
    };
    // 1e999 is too large for a double, while 1e308 fits a double but not a float, so the two are
    // caught at different stages with different messages. Positions count from 1: the bad number
    // starts at column 39 of its line, and the trailing "and" at column 32, after the closing
    // bracket and a space.
    const Case cases[] {
        { "step time past a double", R"([{"at": 0, "weather": "calm"}, {"at": 1e999, "weather": "rain"}])", "'1e999' at line 1, column 39 is out of range" },
        { "step temperature past a double", R"([{"at": 0, "weather": {"temperature": 1e999}}])", "'1e999'" },
        { "step temperature past a float", R"([{"at": 0, "weather": {"temperature": 1e308}}])", "step 1: weather object: \"temperature\" is out of range" },
        { "step time not a JSON number", R"([{"at": 0, "weather": "calm"}, {"at": -x, "weather": "rain"}])", "not a JSON number" },
        { "hourly temperature past a double", hourly (R"(["2026-12-16T00:00"])", "[1e999]"), "'1e999'" },
        { "hourly temperature past a float", hourly (R"(["2026-12-16T00:00", "2026-12-16T01:00"])", "[3, 1e308]"),
          "\"temperature_2m\" at hour 2 (\"2026-12-16T01:00\") is out of range" },
        { "hourly times out of order", hourly (R"(["2026-12-16T01:00", "2026-12-16T00:00"])", "[3]"), "hour 2 (\"2026-12-16T00:00\") does not come after hour 1" },
        { "hourly times repeated", hourly (R"(["2026-12-16T00:00", "2026-12-16T00:00"])", "[3]"), "out of order or repeated" },
        { "trailing text", R"([{"at": 0, "weather": "calm"}] and then rain)", "more text after the JSON value, at line 1, column 32" },
        { "a second value", R"([{"at": 0, "weather": "calm"}][])", "more text after" },
    };
    for (const auto& c : cases)
    {
        const auto r = run ({ "render", in, path ("out.wav"), "--timeline", write ("bad.json", c.file) });
        EXPECT_EQ (r.exitCode, 1) << c.what << "\n"
                                  << r.output;
        EXPECT_TRUE (r.output.contains (c.says)) << c.what << "\n"
                                                 << r.output;
        EXPECT_FALSE (juce::File (path ("out.wav")).exists()) << c.what;
    }

    // A zero byte ends a C string but not the file: what follows it counts.
    const char bytes[] = "[{\"at\": 0, \"weather\": \"calm\"}]\0garbage";
    // sizeof counts the zero inside the text and the one that ends the literal; taking off 1 drops
    // just the latter. A length from strlen would stop at the inner zero and write a valid
    // timeline.
    juce::File (path ("zero.json")).replaceWithData (bytes, sizeof (bytes) - 1);
    const auto r = run ({ "render", in, path ("out.wav"), "--timeline", path ("zero.json") });
    EXPECT_EQ (r.exitCode, 1) << r.output;
    EXPECT_TRUE (r.output.contains ("zero byte")) << r.output;
}

// A file saved with a byte order mark, as some editors save UTF-8, is the
// same timeline as without.
TEST_F (TimelineRender, AByteOrderMarkIsSkipped)
{
    const auto in = path ("in.wav");
    writeWav (in, 2, 9600, 48000.0);
    const juce::String steps = R"([{"at": 0, "weather": "calm"}, {"at": 0.1, "weather": "storm"}])";
    juce::MemoryOutputStream withMark;
    // The mark is written as three raw bytes and the file is saved as data, so no text conversion
    // can change or drop it.
    withMark.write ("\xef\xbb\xbf", 3);
    withMark << steps;
    juce::File (path ("bom.json")).replaceWithData (withMark.getData(), withMark.getDataSize());

    // The reference is the same text without the mark. Its second step at 0.1 s falls inside the
    // 0.2 s clip, so the comparison covers both steps.
    ASSERT_EQ (run ({ "render", in, path ("plain.wav"), "--timeline", write ("plain.json", steps) }).exitCode, 0);
    const auto r = run ({ "render", in, path ("bom.wav"), "--timeline", path ("bom.json") });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto plain = readAll (path ("plain.wav"));
    EXPECT_EQ (firstDifference (plain, readAll (path ("bom.wav"))), plain.getNumSamples());
}

// On a terminal the progress bar ends its own line: what the tool prints
// next starts a line of its own.
TEST_F (TimelineRender, TheProgressBarEndsItsLine)
{
    if (! juce::File ("/usr/bin/script").existsAsFile())
        GTEST_SKIP() << "script(1) gives the tool a terminal; it is not installed";

    const auto in = path ("in.wav");
    writeWav (in, 2, 48000, 48000.0);
    // script hands this string to a shell, so the paths are quoted in case they contain spaces.
    const auto command = juce::String (STRATOLUME_TOOL_PATH).quoted() + " render " + in.quoted() + " " + path ("out.wav").quoted();
    juce::ChildProcess child;
    // -c runs the command on a terminal of its own, -q leaves out script's own messages, -e passes
    // on the exit code and -f flushes as it goes. The recording goes to /dev/null, since the
    // output is read from the pipe.
    ASSERT_TRUE (child.start (juce::StringArray { "/usr/bin/script", "-qefc", command, "/dev/null" }));
    // Reading to the end comes before the wait, so the child cannot block on a full pipe.
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (60000));
    ASSERT_TRUE (output.contains ("100%")) << output;
    // A terminal turns "\n" into "\r\n", so carriage returns are trimmed before looking for the
    // line break right after the finished bar.
    EXPECT_TRUE (output.fromFirstOccurrenceOf ("100%", false, false).trimCharactersAtStart ("\r").startsWith ("\n")) << output;
    EXPECT_TRUE (output.contains ("\nRendered ")) << output;
}
