/*
 * Runs the command line tool as a child process and judges it by its exit code, its output and the
 * settings folder it leaves behind. Each test goes through runWeather, which writes an endpoints
 * file and passes it to the tool. That file names a loopback server, a local port where no answer
 * is expected, or something the tool must refuse.
 */
#include "support/ServiceTestKit.h"

#include <gtest/gtest.h>

using namespace ServiceTestKit;

namespace
{
    struct ToolRun
    {
        // Stays -1 when the tool cannot be started, which keeps that apart from the 0 and 2 the
        // tests expect.
        int exitCode = -1;
        juce::String output;
    };

    ToolRun runWeather (const juce::File& folder, const juce::String& endpointsJson, bool json)
    {
        // Lies beside the settings folder, not in it, so that a test can tell whether the tool
        // created that folder.
        const auto endpoints = folder.getChildFile ("endpoints.json");
        endpoints.replaceWithText (endpointsJson);

        juce::StringArray command { STRATOLUME_TOOL_PATH, "weather", "--settings", folder.getChildFile ("settings").getFullPathName(),
                                    "--endpoints", endpoints.getFullPathName() };
        if (json)
            command.add ("--json");

        ToolRun run;
        juce::ChildProcess process;
        if (! process.start (command, juce::ChildProcess::wantStdOut))
            return run;
        // Read before waiting: a child whose output pipe is full would block and never finish.
        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        run.exitCode = (int) process.getExitCode();
        return run;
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
    // 900000 ms are 15 minutes, the wait after a pass that succeeded.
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
    // The endpoint is given as an object here, where the test above uses the "host:port" text.
    // Being offline is not an error, so the exit code is still 0.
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
        "[1]", R"({"forecast": "evil.example/path?x="})", R"({"forecast": "host:99999"})", R"({"weather": "localhost"})",
        R"({"nominatim": {"host": "a b"}})", "not json",
    };
    for (auto* text : bad)
    {
        TempFolder folder;
        EXPECT_EQ (runWeather (folder.get(), text, false).exitCode, 2) << text;
        // The refusal must come before anything is written to the settings.
        EXPECT_FALSE (folder.get().getChildFile ("settings").exists()) << text;
    }
}
