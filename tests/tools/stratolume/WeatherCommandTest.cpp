/*
 * Runs the weather command end to end through ToolRunner and judges it by its exit code, its
 * printed text or JSON, and what it leaves in the settings folder. Each test makes its own
 * TempFolder, writes an endpoints file there that sends the service requests to this machine, and
 * passes both paths on the command line. Where answers are wanted, a LoopbackServer plays the
 * services and has to be set up before the tool starts; where none are wanted, the endpoints name
 * a port on which nothing listens. Exit code 0 stands for a usable outcome, 1 for a city that
 * could not be found, looked up or saved, and 2 for refused endpoints.
 */
#include "support/ServiceTestKit.h"
#include "support/ToolRunner.h"

#include <gtest/gtest.h>

using namespace ServiceTestKit;

namespace
{
    // The settings path is passed on without being created, so a test can check whether the tool
    // made it, or fill it beforehand. A second call with the same folder rewrites endpoints.json
    // but starts from the settings the first one left.
    ToolRunner::Result runWeather (const juce::File& folder, const juce::String& endpointsJson, bool json, bool withErrors = false)
    {
        const auto endpoints = folder.getChildFile ("endpoints.json");
        endpoints.replaceWithText (endpointsJson);

        juce::StringArray command { "weather", "--settings", folder.getChildFile ("settings").getFullPathName(),
                                    "--endpoints", endpoints.getFullPathName() };
        if (json)
            command.add ("--json");

        // Callers that parse the JSON leave withErrors off, since they hand the whole output to
        // the parser and any other line in it would break that.
        return ToolRunner::run (command, 60000, ! withErrors);
    }
}

TEST (WeatherCommand, ReportsLiveWeatherFromTheServicesNamedInTheEndpointsFile)
{
    TempFolder folder;
    LoopbackServer server;
    server.serveFixtures();

    // The port is known only once the server exists, so the endpoints text is built here. "all"
    // takes either this "host:port" string or an object with host and port, as the offline tests
    // use.
    const auto run = runWeather (folder.get(), "{\"all\": \"127.0.0.1:" + juce::String (server.getPort()) + "\"}", true);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto report = juce::JSON::parse (run.output);
    EXPECT_EQ (report["statusName"].toString(), "live");
    EXPECT_EQ (report["locationMode"], juce::var (1));
    // The literal holds UTF-8 bytes beyond ASCII, which a plain juce::String constructor would not
    // decode.
    EXPECT_EQ (report["placeName"].toString(), juce::String::fromUTF8 ("宮町, 府中市"));
    EXPECT_EQ ((double) report["weather"]["temperature"], 10.0);
    EXPECT_FALSE ((bool) report["weatherInForceIsFallback"]);
    // 900000 ms is 15 minutes, the wait after a pass that succeeded; a first failure gives 30 s
    // instead.
    EXPECT_EQ ((int) report["nextPassMs"], 900000);

    // The tool ran the real service: the settings it was pointed at now hold
    // the place and the weather.
    const auto saved = readSettings (folder.get().getChildFile ("settings"));
    EXPECT_TRUE (saved.lastWeather.valid);
    EXPECT_EQ (saved.loc.source, "auto");
}

// Being offline is no failure of the command: it still exits with 0 and says that both the place
// and the weather are defaults. The test relies on nothing listening on port 9 of this machine.
TEST (WeatherCommand, OfflineItStillAnswersWithTheFallback)
{
    TempFolder folder;
    const auto run = runWeather (folder.get(), R"({"all": {"host": "127.0.0.1", "port": 9}})", false);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("offline")) << run.output;
    EXPECT_TRUE (run.output.contains ("default place")) << run.output;
    EXPECT_TRUE (run.output.contains ("fixed default weather")) << run.output;
    EXPECT_TRUE (run.output.contains ("in 30 s")) << run.output;
}

TEST (WeatherCommand, BadEndpointsAreRefused)
{
    // Among these are an array where an object is needed, a host with a path and query attached, a
    // port above 65535, a host with a space in it, and text that is not JSON at all.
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
        EXPECT_EQ (runWeather (folder.get(), text, false).exitCode, 2) << text;
        // With no settings folder left behind, the refusal must have come before the tool wrote
        // anything there.
        EXPECT_FALSE (folder.get().getChildFile ("settings").exists()) << text;
    }
}

TEST (WeatherCommand, CityOptionPrintsTheAcceptedPlaceTheChoicesOrNotFound)
{
    // Builds one search result as JSON. Both hits share the name and the id, so only region,
    // latitude and importance tell them apart; the region and the upper-cased country code then
    // show in the printed choice, as in "Fuchu, Hiroshima, JP".
    const auto searchHit = [] (const char* region, double lat, double importance) {
        return juce::String (R"({"osm_type":"relation","osm_id":7,"lat":")") + juce::String (lat) + R"(","lon":"139.48","name":"Fuchu",)"
               + R"("addresstype":"city","place_rank":16,"importance":)" + juce::String (importance)
               + R"(,"address":{"city":"Fuchu","state":")" + region + R"(","country_code":"jp"}})";
    };

    struct Case
    {
        // More than a label for messages: the checks below compare it with "no match" and "a clear
        // match", so renaming a case changes what is expected of it.
        const char* what;
        LoopbackServer::Reply answer;
        int exitCode;
        const char* mentions;
        // Runs before the tool does, to put something in the way of saving; the settings path does
        // not exist yet at that point.
        std::function<void (const juce::File&)> prepareSettings;
    };
    const auto body = [] (const juce::String& text) { return LoopbackServer::Reply { 200, text, LoopbackServer::Mode::normal }; };
    const auto none = [] (const juce::File&) {};
    const Case cases[] {
        { "a clear match", body ("[" + searchHit ("Tokyo", 35.67, 0.6) + "]"), 0, "accepted and saved", none },
        { "two matches", body ("[" + searchHit ("Tokyo", 35.67, 0.6) + "," + searchHit ("Hiroshima", 34.57, 0.5) + "]"), 0,
          "2. Fuchu, Hiroshima, JP", none },
        { "no match", body ("[]"), 1, "was not found", none },
        { "no answer", { 200, "[]", LoopbackServer::Mode::closeAtOnce }, 1, "could not be looked up", none },
        { "an error status", { 503, "[]", LoopbackServer::Mode::normal }, 1, "gave no usable answer (HTTP status 503)", none },
        // Accepted, but nothing could be written: said, with a failing exit.
        { "settings.json a folder", body ("[" + searchHit ("Tokyo", 35.67, 0.6) + "]"), 1, "NOT saved", [] (const juce::File& settings) {
             // A folder now sits where settings.json belongs, so the file cannot be written
             // although its parent folder exists.
             SettingsFile::fileIn (settings).createDirectory();
         } },
        { "the settings folder a file", body ("[" + searchHit ("Tokyo", 35.67, 0.6) + "]"), 1, "cannot create the folder", [] (const juce::File& settings) { settings.replaceWithText ("x"); } },
    };

    for (const auto& c : cases)
    {
        TempFolder folder;
        LoopbackServer server;
        server.serveFixtures();
        server.on ("search", c.answer);
        const auto settings = folder.get().getChildFile ("settings");
        c.prepareSettings (settings);

        const auto endpoints = folder.get().getChildFile ("endpoints.json");
        endpoints.replaceWithText ("{\"all\": \"127.0.0.1:" + juce::String (server.getPort()) + "\"}");
        const auto run = ToolRunner::run ({ "weather", "--city", "Fuchu",
                                            "--settings", settings.getFullPathName(),
                                            "--endpoints", endpoints.getFullPathName() },
                                          60000);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.what << "\n"
                                             << run.output;
        EXPECT_TRUE (run.output.contains (c.mentions)) << c.what << "\n"
                                                       << run.output;
        // Holds in both directions: only an empty result list may be called "not found", while a
        // closed connection or a 503 must be worded otherwise.
        EXPECT_EQ (run.output.contains ("not found"), juce::String (c.what) == "no match") << c.what << "\n"
                                                                                           << run.output;
        // Two matches also exit with 0, yet nothing may be accepted until the user has chosen
        // between them.
        EXPECT_EQ (run.output.contains ("accepted and saved"), c.exitCode == 0 && juce::String (c.what) == "a clear match") << c.what;
        // Exactly one search per run, even when the connection is closed or the status is 503: the
        // command does not retry by itself.
        EXPECT_EQ (server.requestsFor ("search").size(), 1u) << c.what;
    }
}

// Nothing listens: the search is said to have had no connection, never
// "not found", and what is printed is the outcome of the finished pass,
// never a pass in progress nor a second pass woken by the request itself
// (which once in about 16 runs showed "fetching" through).
TEST (WeatherCommand, ACityOfflineIsSaidAsNoConnectionAndOnlyAFinishedPassIsReported)
{
    // At one bad run in 16, 32 independent runs would show the fault about 87 times in 100 (1 -
    // (15/16)^32).
    for (int run = 0; run < 32; ++run)
    {
        TempFolder folder;
        const auto endpoints = folder.get().getChildFile ("endpoints.json");
        endpoints.replaceWithText (R"({"all": {"host": "127.0.0.1", "port": 9}})");
        const auto result = ToolRunner::run ({ "weather", "--city", "Fuchu, Tokyo", "--settings",
                                               folder.get().getChildFile ("settings").getFullPathName(), "--endpoints",
                                               endpoints.getFullPathName() },
                                             60000);
        ASSERT_EQ (result.exitCode, 1) << result.output;
        ASSERT_TRUE (result.output.contains ("could not be looked up")) << result.output;
        ASSERT_TRUE (result.output.contains ("no connection (refused or unreachable)")) << result.output;
        ASSERT_FALSE (result.output.contains ("not found")) << result.output;
        // The spaces are the column padding of the printed report, so a change to its layout has
        // to be followed here.
        ASSERT_TRUE (result.output.contains ("Status:    offline")) << "run " << run << "\n"
                                                                    << result.output;
        // The first pass's own wait after one failure: a second pass (60 s)
        // is neither run nor reported.
        ASSERT_TRUE (result.output.contains ("Next pass: in 30 s")) << "run " << run << "\n"
                                                                    << result.output;
        ASSERT_FALSE (result.output.contains ("fetching") || result.output.contains ("locating")) << "run " << run << "\n"
                                                                                                  << result.output;
    }
}

TEST (WeatherCommand, ADamagedSettingsFileIsToldOnceAndKept)
{
    TempFolder folder;
    const auto settings = folder.get().getChildFile ("settings");
    settings.createDirectory();
    // The text stops before its two closing braces, so it cannot be parsed although its beginning
    // looks like real settings.
    SettingsFile::fileIn (settings).replaceWithText ("{\"autoLocation\": false, \"loc\": {\"lat\": 35.0");

    // A damaged file does not fail the command, which goes on to the offline answer with exit code
    // 0. This call turns withErrors on, as it looks for the notice among the lines.
    const auto run = runWeather (folder.get(), R"({"all": {"host": "127.0.0.1", "port": 9}})", false, true);
    EXPECT_EQ (run.exitCode, 0) << run.output;
    const auto told = juce::StringArray::fromLines (run.output);
    int lines = 0;
    for (const auto& line : told)
        lines += line.contains ("was damaged (not JSON); it was kept as") ? 1 : 0;
    EXPECT_EQ (lines, 1) << run.output;
    // The kept copy must equal the damaged text character for character, so that nothing the user
    // had is lost.
    EXPECT_EQ (SettingsFile::damagedCopyOf (SettingsFile::fileIn (settings)).loadFileAsString(),
               "{\"autoLocation\": false, \"loc\": {\"lat\": 35.0");
}

// Names from hostile answers reach neither the terminal nor the JSON raw.
TEST (WeatherCommand, TextFromAnswersIsPrintedClean)
{
    TempFolder folder;
    LoopbackServer server;
    server.serveFixtures();
    // Control characters arrive in three ways: raw ESC and BEL bytes, an ESC written as a JSON
    // escape that appears only after parsing, and U+009B as the two UTF-8 bytes C2 9B. Only the
    // controls are dropped; the printable rest, such as "]0;pwned", stays.
    server.on ("ip-api", LoopbackServer::Body::bytes (
                             "{\"status\":\"success\",\"countryCode\":\"JP\",\"city\":\"Fu\x1B]0;pwned\x07\\u001b[31mchu\xC2\x9B\","
                             "\"lat\":35.67,\"lon\":139.48}"));
    // With the reverse lookup refused, the city from the ip-api answer is the name that gets
    // printed.
    server.on ("reverse", LoopbackServer::Reply { 404, "{}" });
    const auto endpoints = "{\"all\": \"127.0.0.1:" + juce::String (server.getPort()) + "\"}";

    const auto text = runWeather (folder.get(), endpoints, false);
    ASSERT_EQ (text.exitCode, 0) << text.output;
    EXPECT_TRUE (text.output.contains ("Fu]0;pwned[31mchu")) << text.output;
    // Steps through characters, not bytes, so the UTF-8 bytes of ordinary non-ASCII text are not
    // mistaken for the range 0x80 to 0x9F. Newline is the one control character let through; even
    // a tab would fail.
    for (auto p = text.output.getCharPointer(); ! p.isEmpty(); ++p)
        EXPECT_TRUE (*p == '\n' || (*p >= 0x20 && *p != 0x7F && ! (*p >= 0x80 && *p <= 0x9F))) << (int) *p;

    const auto json = runWeather (folder.get(), endpoints, true);
    ASSERT_EQ (json.exitCode, 0) << json.output;
    // Looks for a backslash followed by the letter a, which is no escape in standard JSON, so a
    // BEL written that way would stop strict parsers.
    EXPECT_FALSE (json.output.contains ("\\a"));
    EXPECT_TRUE (juce::JSON::parse (json.output)["placeName"].toString().startsWith ("Fu"));
}
