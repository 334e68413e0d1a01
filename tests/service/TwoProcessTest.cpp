#include "support/Fixtures.h"
#include "support/ServiceTestKit.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ServiceTestKit;

namespace
{
    juce::StringArray peer (const juce::File& folder, const juce::String& mode, int count, const juce::String& last)
    {
        return { STRATOLUME_SETTINGS_PEER_PATH, folder.getFullPathName(), mode, juce::String (count), last };
    }

    int runPeer (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        if (! process.start (command, 0))
            return -1;
        process.waitForProcessToFinish (120000);
        return (int) process.getExitCode();
    }
}

TEST (SharedSettingsFile, AWeatherSaveKeepsTheCityAnotherProcessSaved)
{
    TempFolder folder;
    LoopbackServer server;
    server.serveFixtures();
    Settings s;
    s.autoLocation = false;
    s.loc = city ("Sapporo", 43.06, 141.35);
    writeSettings (folder.get(), s);

    // This process is B: it has loaded the file with Sapporo in it.
    WeatherService b (configFor (server.getPort(), folder.get()));
    b.ensureStarted();

    // Process A saves a city.
    ASSERT_EQ (runPeer (peer (folder.get(), "cities", 1, "Kyoto")), 0);

    // B's pass still fetches for the place of its snapshot, but its weather
    // save reloads the file first: A's city stays.
    b.cycle();
    auto saved = readSettings (folder.get());
    EXPECT_EQ (saved.loc.name, "Kyoto0");
    EXPECT_TRUE (saved.lastWeather.valid);
    EXPECT_DOUBLE_EQ (saved.lastWeather.lat, 43.06);

    // B's next pass uses A's city.
    b.cycle();
    EXPECT_EQ (server.requestsFor ("forecast").back().parameter ("latitude"), "35.00");
    EXPECT_EQ (b.getInfo().placeName, "Kyoto0");
}

TEST (SharedSettingsFile, TwoProcessesWritingAtOnceNeverLoseTheFileOrTheCity)
{
    TempFolder folder;
    LoopbackServer server;
    server.serveFixtures();
    Settings s;
    s.autoLocation = false;
    s.loc = city ("Start", 43.06, 141.35);
    writeSettings (folder.get(), s);

    constexpr int rounds = 60;
    juce::ChildProcess cities, passes;
    ASSERT_TRUE (cities.start (peer (folder.get(), "cities", rounds, "City"), 0));
    ASSERT_TRUE (passes.start (peer (folder.get(), "passes", rounds, juce::String (server.getPort())), 0));

    // While both write, every read of the file finds a whole settings file.
    int reads = 0, broken = 0;
    while (cities.isRunning() || passes.isRunning())
    {
        Settings seen;
        if (folder.settingsFile().existsAsFile())
        {
            ++reads;
            if (! SettingsFile::tryLoad (folder.settingsFile(), seen) || ! seen.loc.valid)
                ++broken;
        }
        juce::Thread::sleep (1);
    }
    EXPECT_GT (reads, 0);
    EXPECT_EQ (broken, 0);
    EXPECT_EQ (cities.getExitCode(), 0u);
    EXPECT_EQ (passes.getExitCode(), 0u);

    // The last city saved survives the other process's weather saves.
    const auto saved = readSettings (folder.get());
    EXPECT_EQ (saved.loc.name, "City" + juce::String (rounds - 1));
    EXPECT_TRUE (saved.lastWeather.valid);

    // Nothing but the file and its lock is left in the folder.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}

TEST (SharedSettingsFile, AFullDiskLeavesTheOldFileWhole)
{
    TempFolder folder;
    Settings s;
    s.autoLocation = false;
    s.loc = city ("Kept", 43.06, 141.35);
    writeSettings (folder.get(), s);
    const auto before = folder.settingsFile().loadFileAsString();

    // The peer may write files of at most 64 bytes; its city name is longer.
    EXPECT_EQ (runPeer (peer (folder.get(), "limited", 64, juce::String::repeatedString ("Long name ", 40))), 0);

    EXPECT_EQ (folder.settingsFile().loadFileAsString(), before);
    EXPECT_EQ (readSettings (folder.get()).loc.name, "Kept");
}
