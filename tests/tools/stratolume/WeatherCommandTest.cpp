/*
 * Runs the weather command as a user would and checks its exit code, its output and the settings
 * it leaves behind. Each run gets its own temporary folder holding an endpoints file and a
 * settings path, so no state passes from one run to the next. The endpoints file sends requests to
 * a loopback server with canned answers, or to a local port where no answer is expected.
 */
#include "support/ServiceTestKit.h"
#include "support/ToolRunner.h"

#include <gtest/gtest.h>

using namespace ServiceTestKit;

namespace
{
    // Writes the endpoints text unchanged, so a test can hand over malformed input. The settings
    // path is only named here, not created, which lets a test tell whether the tool itself wrote
    // there.
    ToolRunner::Result runWeather (const juce::File& folder, const juce::String& endpointsJson, bool json)
    {
        const auto endpoints = folder.getChildFile ("endpoints.json");
        endpoints.replaceWithText (endpointsJson);

        juce::StringArray command { "weather", "--settings", folder.getChildFile ("settings").getFullPathName(),
                                    "--endpoints", endpoints.getFullPathName() };
        if (json)
            command.add ("--json");

        return ToolRunner::run (command, 60000, true);
    }
}

TEST (WeatherCommand, ReportsLiveWeatherFromTheServicesNamedInTheEndpointsFile)
{
    TempFolder folder;
    LoopbackServer server;
    server.serveFixtures();

    const auto run = runWeather (folder.get(), "{\"all\": \"127.0.0.1:" + juce::String (server.getPort()) + "\"}", true);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto report = juce::JSON::parse (run.output);
    EXPECT_EQ (report["statusName"].toString(), "live");
    EXPECT_EQ (report["locationMode"], juce::var (1));
    EXPECT_EQ (report["placeName"].toString(), juce::String::fromUTF8 ("宮町, 府中市"));
    EXPECT_EQ ((double) report["weather"]["temperature"], 10.0);
    EXPECT_FALSE ((bool) report["weatherInForceIsFallback"]);
    // 900000 ms is 15 minutes, the wait after a successful pass; the offline test expects 30 s
    // instead.
    EXPECT_EQ ((int) report["nextPassMs"], 900000);

    // The tool ran the real service: the settings it was pointed at now hold
    // the place and the weather.
    const auto saved = readSettings (folder.get().getChildFile ("settings"));
    EXPECT_TRUE (saved.lastWeather.valid);
    EXPECT_EQ (saved.loc.source, "auto");
}

TEST (WeatherCommand, OfflineItStillAnswersWithTheFallback)
{
    TempFolder folder;
    // This uses the object form of an endpoint, where the test above uses the "host:port" string.
    // Being offline is not a failure: the exit code stays 0 and the text names the fallbacks in
    // use.
    const auto run = runWeather (folder.get(), R"({"all": {"host": "127.0.0.1", "port": 9}})", false);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("offline")) << run.output;
    EXPECT_TRUE (run.output.contains ("default place")) << run.output;
    EXPECT_TRUE (run.output.contains ("fixed default weather")) << run.output;
    EXPECT_TRUE (run.output.contains ("in 30 s")) << run.output;
}

TEST (WeatherCommand, BadEndpointsAreRefused)
{
    const char* bad[] {
        "[1]",
        R"({"forecast": "evil.example/path?x="})",
        R"({"forecast": "host:99999"})",
        R"({"weather": "localhost"})",
        R"({"nominatim": {"host": "a b"}})",
        "not json",
    };
    for (auto* text : bad)
    {
        TempFolder folder;
        // Code 2 marks bad input, as opposed to 1 for a place that was not found. The settings
        // must still be absent afterwards, so the refusal has to come before anything is saved.
        EXPECT_EQ (runWeather (folder.get(), text, false).exitCode, 2) << text;
        EXPECT_FALSE (folder.get().getChildFile ("settings").exists()) << text;
    }
}

TEST (WeatherCommand, CityOptionPrintsTheAcceptedPlaceTheChoicesOrNotFound)
{
    // Only region, latitude and importance vary. Two hits therefore share name, id and longitude,
    // and the region is what tells them apart in the printed choices.
    const auto searchHit = [] (const char* region, double lat, double importance) {
        return juce::String (R"({"osm_type":"relation","osm_id":7,"lat":")") + juce::String (lat) + R"(","lon":"139.48","name":"Fuchu",)"
               + R"("addresstype":"city","place_rank":16,"importance":)" + juce::String (importance)
               + R"(,"address":{"city":"Fuchu","state":")" + region + R"(","country_code":"jp"}})";
    };

    struct Case
    {
        juce::String answer;
        int exitCode;
        const char* mentions;
    };
    // One hit is saved at once; two hits of similar importance (0.6 and 0.5) are listed for the
    // user to choose from, still with exit code 0; an empty array gives 1.
    const Case cases[] {
        { "[" + searchHit ("Tokyo", 35.67, 0.6) + "]", 0, "accepted and saved" },
        { "[" + searchHit ("Tokyo", 35.67, 0.6) + "," + searchHit ("Hiroshima", 34.57, 0.5) + "]", 0, "2. Fuchu, Hiroshima, JP" },
        { "[]", 1, "was not found" },
    };

    for (const auto& c : cases)
    {
        TempFolder folder;
        LoopbackServer server;
        server.serveFixtures();
        server.on ("search", LoopbackServer::Body (c.answer));

        const auto endpoints = folder.get().getChildFile ("endpoints.json");
        endpoints.replaceWithText ("{\"all\": \"127.0.0.1:" + juce::String (server.getPort()) + "\"}");
        const auto run = ToolRunner::run ({ "weather", "--city", "Fuchu",
                                            "--settings", folder.get().getChildFile ("settings").getFullPathName(),
                                            "--endpoints", endpoints.getFullPathName() },
                                          60000);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains (c.mentions)) << run.output;
        // Exactly one search is allowed per run, so a retry or a repeated lookup fails the test
        // even when the output is right.
        EXPECT_EQ (server.requestsFor ("search").size(), 1u);
    }
}
