#include "support/ServiceTestKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

using namespace ServiceTestKit;

// Processes whose name lookups never end: each test starts a child process
// under the hanging resolver (tests/programs/HangingResolver.c), which makes
// getaddrinfo block for the names listed. A lookup that held the service
// thread would hold the host at unload, and ends with the thread killed by
// force and the host aborted; these must all exit normally, and promptly.
namespace
{
    // Never a real host: the hanging resolver answers for it.
    constexpr const char* kUnansweredName = "lookup.stratolume.test";

    struct ChildRun
    {
        bool finished = false;
        int exitCode = -1;
        juce::String output;
        double seconds = 0.0;

        // The number after "key " in the output, or -1.
        double figure (const juce::String& key) const
        {
            for (const auto& line : juce::StringArray::fromLines (output))
                if (line.startsWith (key + " "))
                    return line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();
            return -1.0;
        }
    };

    // Runs command with the hanging resolver preloaded and HOME in folder,
    // killing it after limitMs (far beyond any sound run). A shell reports
    // how it ended, since a death by a signal (a crash, an abort) otherwise
    // reads as exit code 0 through juce::ChildProcess.
    ChildRun runUnderHangingResolver (const juce::StringArray& command, const juce::String& hosts,
                                      const juce::File& folder, int limitMs, int hangMs = 0, const char* mode = "hang")
    {
        juce::StringArray full { "sh", "-c", "timeout -s KILL \"$0\" \"$@\"; echo \"exit-status $?\"",
                                 juce::String (limitMs / 1000.0, 1),
                                 "env",
                                 "LD_PRELOAD=" STRATOLUME_HANGING_RESOLVER_PATH,
                                 juce::String ("STRATOLUME_RESOLVER_MODE=") + mode,
                                 "STRATOLUME_RESOLVER_HOSTS=" + hosts,
                                 "HOME=" + folder.getFullPathName(),
                                 "XDG_CONFIG_HOME=" + folder.getChildFile (".config").getFullPathName() };
        if (hangMs > 0)
            full.add ("STRATOLUME_RESOLVER_HANG_MS=" + juce::String (hangMs));
        full.addArray (command);

        ChildRun run;
        const auto start = std::chrono::steady_clock::now();
        juce::ChildProcess process;
        if (! process.start (full, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return run;
        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (10000);
        run.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        const auto status = (int) run.figure ("exit-status");
        run.finished = status >= 0 && status != 137; // 137: killed at the limit
        run.exitCode = run.finished ? status : -1;
        return run;
    }

    void report (const char* what, const ChildRun& run)
    {
        std::cout << "[ figures  ] " << what << ": process ran " << run.seconds << " s" << std::endl;
    }
}

TEST (HangingLookup, DroppingTheLastProcessorLetsTheProcessExitNormally)
{
    // One processor, or many made and dropped on four threads, each time
    // while its service waits on a lookup. The stop time-out is the shipped
    // 8 s: a service thread that cannot stop is killed by force after it.
    for (const char* mode : { "destroy", "churn" })
    {
        TempFolder folder;
        const auto run = runUnderHangingResolver ({ STRATOLUME_LOOKUP_PEER_PATH, folder.get().getFullPathName(), kUnansweredName, mode },
                                                  kUnansweredName, folder.get(), 60000);
        ASSERT_TRUE (run.finished) << mode << ": still running\n"
                                   << run.output;
        EXPECT_EQ (run.exitCode, 0) << mode << "\n"
                                    << run.output;
        EXPECT_FALSE (run.output.contains ("killing thread by force")) << mode << "\n"
                                                                       << run.output;
        const auto slowest = run.figure ("slowest-destroy-ms");
        EXPECT_GE (slowest, 0.0) << run.output;
        std::cout << "[ figures  ] " << mode << ": slowest drop of the last processor " << slowest << " ms" << std::endl;
        report (mode, run);
    }
}

TEST (HangingLookup, TheWeatherCommandEndsOfflineWithTheFallback)
{
    // A pass whose every lookup hangs ends within one request deadline
    // (15 s), not one per request: once a lookup has been given up, the
    // resolver is not asked again until it answers. The run is cut off a
    // little after that deadline.
    TempFolder folder;
    const auto endpoints = folder.get().getChildFile ("endpoints.json");
    endpoints.replaceWithText ("{\"all\": \"" + juce::String (kUnansweredName) + ":9\"}");

    const auto run = runUnderHangingResolver ({ STRATOLUME_TOOL_PATH, "weather",
                                                "--settings", folder.get().getChildFile ("settings").getFullPathName(),
                                                "--endpoints", endpoints.getFullPathName() },
                                              kUnansweredName, folder.get(), 20000);
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("offline")) << run.output;
    EXPECT_TRUE (run.output.contains ("default place")) << run.output;
    EXPECT_TRUE (run.output.contains ("fixed default weather")) << run.output;
    EXPECT_TRUE (run.output.contains ("in 30 s")) << run.output;
    report ("stratolume weather", run);
}

TEST (HangingLookup, ALookupThatComesBackAfterItsModuleWasUnloadedFindsItsCodeStillThere)
{
    // The lookup is given up after 0.1 s, the module is closed, and 0.6 s
    // in the resolver answers: the lookup's thread returns into the module.
    TempFolder folder;
    const auto run = runUnderHangingResolver ({ STRATOLUME_LOOKUP_MODULE_HOST_PATH, STRATOLUME_LOOKUP_MODULE_PATH, kUnansweredName, "1500" },
                                              kUnansweredName, folder.get(), 60000, 600);
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("found 0")) << run.output;
    EXPECT_TRUE (run.output.contains ("module-resident yes")) << run.output;
}

namespace
{
    // The hosts of the real services, which a plug-in loaded by a host
    // talks to: the tests make them unreachable by name.
    juce::String realServiceNames()
    {
        const auto real = Endpoints::real();
        juce::StringArray names;
        for (const auto& e : { real.forecast, real.ipApi, real.ipRoot, real.freeIpApi, real.ipapi, real.nominatim })
            names.addIfNotAlreadyThere (e.host);
        return names.joinIntoString (",");
    }
}

TEST (HangingLookup, AHostUnloadsTheModuleAndExitsWhileALookupHangs)
{
    // The names of the real services all hang, so they are never reached;
    // HOME points into the test's folder, so the user's settings are never
    // touched. In the second case the lookup comes back after the module
    // was unloaded.
    struct Case
    {
        const char* what;
        int hangMs;
        int lingerMs;
    };
    const Case cases[] {
        { "lookup never answers", 0, 200 },
        { "lookup answers after the unload", 1500, 2500 },
    };

    for (const auto& c : cases)
    {
        TempFolder folder;
        const auto run = runUnderHangingResolver ({ STRATOLUME_VST3_UNLOAD_HOST_PATH, STRATOLUME_VST3_MODULE_PATH, juce::String (c.lingerMs) },
                                                  realServiceNames(), folder.get(), 60000, c.hangMs);
        ASSERT_TRUE (run.finished) << c.what << "\n"
                                   << run.output;
        EXPECT_EQ (run.exitCode, 0) << c.what << "\n"
                                    << run.output;
        EXPECT_GE (run.figure ("release-ms"), 0.0) << c.what << "\n"
                                                   << run.output;
        EXPECT_GE (run.figure ("unload-ms"), 0.0) << c.what << "\n"
                                                  << run.output;
        std::cout << "[ figures  ] " << c.what << ": release " << run.figure ("release-ms") << " ms, unload "
                  << run.figure ("unload-ms") << " ms" << std::endl;
        report (c.what, run);
    }
}

TEST (Vst3OwnHost, TheOneProgramIsPublishedWithAName)
{
    // Hosts and validators list the wrapper's program list; a program
    // without a name is refused. The real services' names fail at once here.
    TempFolder folder;
    const auto run = runUnderHangingResolver ({ STRATOLUME_VST3_UNLOAD_HOST_PATH, STRATOLUME_VST3_MODULE_PATH, "0" },
                                              realServiceNames(), folder.get(), 60000, 0, "fail");
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.output;

    juce::StringArray programs;
    for (const auto& line : juce::StringArray::fromLines (run.output))
        if (line.startsWith ("program"))
            programs.add (line.fromFirstOccurrenceOf ("program", false, false).trim());
    EXPECT_EQ (programs, juce::StringArray ({ "Default" })) << run.output;
}
