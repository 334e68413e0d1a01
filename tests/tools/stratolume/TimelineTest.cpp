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
        auto* hourly = new juce::DynamicObject();
        juce::Array<juce::var> time;
        for (auto* current : currents)
        {
            time.add ("2026-12-16T" + juce::String (time.size()).paddedLeft ('0', 2) + ":00");
            const auto readings = juce::JSON::parse (current);
            for (auto& field : readings.getDynamicObject()->getProperties())
            {
                if (! hourly->hasProperty (field.name))
                    hourly->setProperty (field.name, juce::Array<juce::var>());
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
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            for (int ch = 0; ch < a.getNumChannels(); ++ch)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return i;
        return std::min (a.getNumSamples(), b.getNumSamples());
    }

    class DefaultConfigScope
    {
    public:
        explicit DefaultConfigScope (const WeatherService::Config& config) { WeatherService::setDefaultConfig (config); }
        ~DefaultConfigScope() { WeatherService::setDefaultConfig (saved); }

    private:
        WeatherService::Config saved = WeatherService::getDefaultConfig();
    };
}

class TimelineRender : public Tool
{
protected:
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
        ASSERT_EQ (timeline.getNumSamples(), direct.getNumSamples());
        EXPECT_EQ (firstDifference (direct, timeline), direct.getNumSamples()) << c.weather;
    }
}

TEST_F (TimelineRender, BeforeTheFirstChangeTheOutputIsTheFirstWeathersRender)
{
    const auto in = path ("in.wav");
    writeWav (in, 2, 96000, 48000.0);

    ASSERT_EQ (run ({ "render", in, path ("calm.wav"), "--weather", "calm", "--block", "480" }).exitCode, 0);
    const auto steps = write ("steps.json", R"([{"at": 0, "weather": "calm"}, {"at": 0.5, "weather": "worst"}])");
    const auto r = run ({ "render", in, path ("change.wav"), "--timeline", steps, "--block", "480" });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    // Bit for bit up to the block that starts at 0.5 s; the new weather is
    // heard from within that block.
    const int difference = firstDifference (readAll (path ("calm.wav")), readAll (path ("change.wav")));
    EXPECT_GE (difference, 24000);
    EXPECT_LT (difference, 24000 + 480);
}

// A timeline is heard as the plug-in hears the same weathers arrive live
// from the forecast service: same block, same 15 s crossfade, same voices.
TEST_F (TimelineRender, AChangeIsCrossfadedExactlyAsALiveChange)
{
    constexpr double rate = 48000.0;
    constexpr int block = 480, changeBlock = 100; // the change at 1.0 s
    const auto in = path ("in.wav");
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
    server.on ("forecast", [&] (const LoopbackServer::Request&) {
        return LoopbackServer::Reply { 200, juce::String ("{\"current\": ") + (forecasts++ == 0 ? kGrey : kThunder) + "}",
                                       LoopbackServer::Mode::normal };
    });
    const DefaultConfigScope scope (ServiceTestKit::configFor (server.getPort(), settings.get()));

    auto input = readAll (in);
    juce::AudioBuffer<float> live (2, input.getNumSamples());
    {
        StratolumeAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
        processor.getService().cycle();
        ASSERT_EQ (forecasts.load(), 1);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, block);
        for (int start = 0, index = 0; start < input.getNumSamples(); start += block, ++index)
        {
            if (index == changeBlock)
            {
                processor.getService().cycle();
                ASSERT_EQ (forecasts.load(), 2);
            }
            const int len = std::min (block, input.getNumSamples() - start);
            buffer.setSize (2, len, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input, ch, start, len);
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                live.copyFrom (ch, start, buffer, ch, 0, len);
        }
    }

    auto rendered = readAll (path ("timeline.wav"));
    ASSERT_EQ (rendered.getNumSamples(), live.getNumSamples());
    EXPECT_EQ (firstDifference (rendered, live), live.getNumSamples());

    // And it is a crossfade, not a switch: halfway through the fade the
    // output is neither weather's own.
    ASSERT_EQ (run ({ "render", in, path ("thunder.wav"), "--timeline", write ("t.json", hourlyAnswer ({ kThunder })),
                      "--block", "480" })
                   .exitCode,
               0);
    auto thunder = readAll (path ("thunder.wav"));
    const int halfway = (int) (8.5 * rate);
    EXPECT_LT (firstDifference (juce::AudioBuffer<float> (rendered.getArrayOfWritePointers(), 2, halfway, 4800),
                                juce::AudioBuffer<float> (thunder.getArrayOfWritePointers(), 2, halfway, 4800)),
               4800);
}

TEST_F (TimelineRender, BadTimelinesAreExplainedAndWriteNothing)
{
    const auto in = path ("in.wav");
    writeWav (in, 1, 4800, 48000.0);

    juce::String deep;
    for (int i = 0; i < 100; ++i)
        deep = "[" + deep + "]";

    struct Case
    {
        const char* what;
        juce::String file;
        const char* mentions;
    };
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

    const auto steps = write ("steps.json", R"([{"at": 0, "weather": "calm"}])");
    struct Usage
    {
        juce::StringArray extra;
        int exitCode;
        const char* mentions;
    };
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
    Result fetch (juce::StringArray args, const juce::String& endpoints)
    {
        juce::File (path ("endpoints.json")).replaceWithText (endpoints);
        args.insert (0, "timeline");
        args.addArray ({ "--endpoints", path ("endpoints.json") });
        return run (args);
    }

    juce::String atServer() const { return "{\"all\": \"127.0.0.1:" + juce::String (server.getPort()) + "\"}"; }

    LoopbackServer server;
};

TEST_F (TimelineCommand, WritesTheHourlyAnswerFetchedWithTheServicesOwnRequests)
{
    server.serveFixtures();
    const auto r = fetch ({ "--lat", "35.6689", "--lon", "139.4776", "--days", "2", path ("day.json") }, atServer());
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("48 hours")) << r.output;
    EXPECT_EQ (juce::File (path ("day.json")).loadFileAsString(), Fixtures::hourlyForecast (2));

    const auto requests = server.requestsFor ("forecast");
    ASSERT_EQ (requests.size(), 1u);
    const auto& q = requests[0];
    EXPECT_EQ (q.path, "/v1/forecast");
    EXPECT_EQ (q.parameter ("latitude"), "35.67");
    EXPECT_EQ (q.parameter ("longitude"), "139.48");
    EXPECT_EQ (q.parameter ("hourly"), WeatherFetch::kCurrentFields);
    EXPECT_EQ (q.parameter ("wind_speed_unit"), "ms");
    EXPECT_EQ (q.parameter ("forecast_days"), "2");
    EXPECT_TRUE (q.parameter ("current").isEmpty());
    EXPECT_EQ (q.headers["User-Agent"], HttpAccess::userAgent());
    EXPECT_GE (server.tlsAttempts(), 1); // HTTPS first, as every request of the service

    // What it wrote is a timeline.
    const auto in = path ("in.wav");
    writeWav (in, 2, 9600, 48000.0);
    const auto render = run ({ "render", in, path ("out.wav"), "--timeline", path ("day.json"), "--hour-seconds", "0.004" });
    EXPECT_EQ (render.exitCode, 0) << render.output;
}

TEST_F (TimelineCommand, ACityIsSearchedAsTheSettingsPanelSearchesIt)
{
    server.serveFixtures();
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
    EXPECT_EQ (server.requestsFor ("forecast")[0].parameter ("forecast_days"), "1");
    EXPECT_TRUE (juce::File (path ("fuchu.json")).existsAsFile());

    // Two equal candidates: the choices are listed and nothing is fetched.
    server.clearRequests();
    server.on ("search", LoopbackServer::Body ("[" + hit ("Tokyo", 35.66891, 0.5) + "," + hit ("Hiroshima", 34.56830, 0.5) + "]"));
    r = fetch ({ "--city", "Fuchu", path ("which.json") }, atServer());
    EXPECT_EQ (r.exitCode, 1) << r.output;
    EXPECT_TRUE (r.output.contains ("Hiroshima") && r.output.contains ("--lat 34.57")) << r.output;
    EXPECT_TRUE (server.requestsFor ("forecast").empty());
    EXPECT_FALSE (juce::File (path ("which.json")).exists());
}

TEST_F (TimelineCommand, NoUsableAnswerGivesAClearMessageAndNoFile)
{
    juce::File (path ("kept.json")).replaceWithText ("an earlier timeline");
    struct Case
    {
        const char* what;
        std::function<void()> serve;
        juce::String endpoints;
        const char* mentions;
    };
    const Case cases[] {
        { "offline", [] {}, R"({"all": {"host": "127.0.0.1", "port": 9}})", "offline" },
        { "error status", [this] { server.on ("forecast", LoopbackServer::Reply { 500, "{}", LoopbackServer::Mode::normal }); },
          atServer(), "offline" },
        { "over the size limit", [this] { server.on ("forecast", LoopbackServer::Body (juce::String::repeatedString (" ", (1 << 20) + 10) + "{}")); },
          atServer(), "no answer" },
        { "not JSON", [this] { server.on ("forecast", LoopbackServer::Body ("<html>busy</html>")); }, atServer(), "unusable" },
        { "no time list", [this] { server.on ("forecast", LoopbackServer::Body (R"({"hourly": {"temperature_2m": [1]}})")); },
          atServer(), "\"time\" list" },
        { "current only", [this] { server.on ("forecast", LoopbackServer::Body (Fixtures::forecast (3.0))); }, atServer(), "\"hourly\"" },
        { "city search offline", [] {}, R"({"all": {"host": "127.0.0.1", "port": 9}})", "did not answer" },
    };
    for (const auto& c : cases)
    {
        c.serve();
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
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2); // kept.json, endpoints.json
}

TEST_F (TimelineCommand, BadUsageIsRefused)
{
    const auto out = path ("o.json");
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
    EXPECT_TRUE (server.requests().empty());
    EXPECT_FALSE (juce::File (out).exists());
}
