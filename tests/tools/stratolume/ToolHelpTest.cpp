#include "support/ToolRunner.h"

#include <gtest/gtest.h>

namespace
{
    const char* const kCommands[] { "targets", "render", "state", "generate", "screenshot", "weather", "timeline" };

    ToolRunner::Result standardOutput (juce::StringArray args) { return ToolRunner::run (std::move (args), 60000, true); }

    // The tool runs in an empty folder of its own, so that a word taken for
    // a file name (as "-h" once was) lands there and is seen.
    class InEmptyFolder
    {
    public:
        InEmptyFolder()
        {
            folder.getFile().createDirectory();
            folder.getFile().setAsCurrentWorkingDirectory();
        }
        ~InEmptyFolder()
        {
            previous.setAsCurrentWorkingDirectory();
            folder.getFile().deleteRecursively();
        }
        int files() const { return folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"); }

    private:
        juce::File previous = juce::File::getCurrentWorkingDirectory();
        juce::TemporaryFile folder;
    };
}

// Asked for, help is an answer: standard output and success, for every
// command, and nothing is run (no command needs its arguments for it).
TEST (ToolHelp, EveryCommandPrintsItsUsageWhenAsked)
{
    const InEmptyFolder here;
    for (const auto* command : kCommands)
        for (const juce::StringArray& words : { juce::StringArray { "--help" }, juce::StringArray { "-h" },
                                                juce::StringArray { "out.wav", "--help" } })
        {
            juce::StringArray args { command };
            args.addArray (words);
            const auto r = standardOutput (args);
            EXPECT_EQ (r.exitCode, 0) << args.joinIntoString (" ") << "\n"
                                      << r.output;
            EXPECT_TRUE (r.output.contains ("stratolume " + juce::String (command) + " ")) << args.joinIntoString (" ") << "\n"
                                                                                           << r.output;
        }
    EXPECT_EQ (here.files(), 0);

    for (const juce::StringArray& args : { juce::StringArray { "--help" }, juce::StringArray { "-h" }, juce::StringArray { "help" } })
    {
        const auto r = standardOutput (args);
        EXPECT_EQ (r.exitCode, 0) << args[0];
        EXPECT_TRUE (r.output.contains ("Usage:")) << args[0] << "\n"
                                                   << r.output;
    }
}

// Without a command the usage says what was missing: on standard error,
// and a failure.
TEST (ToolHelp, NoCommandIsAnError)
{
    EXPECT_EQ (standardOutput ({}).exitCode, 2);
    EXPECT_TRUE (standardOutput ({}).output.isEmpty());
    const auto both = ToolRunner::run ({});
    EXPECT_TRUE (both.output.contains ("Usage:")) << both.output;
}

// The whole usage holds every form of every command, as its own help
// gives it (the weather command's --city among them).
TEST (ToolHelp, TheWholeUsageListsEveryCommandsOptions)
{
    const auto all = standardOutput ({ "--help" }).output;
    for (const auto* command : kCommands)
    {
        const auto own = juce::StringArray::fromLines (standardOutput ({ command, "--help" }).output);
        int forms = 0;
        for (const auto& line : own)
            if (line.trimStart().startsWith ("stratolume "))
            {
                ++forms;
                EXPECT_TRUE (all.contains (line)) << line;
            }
        EXPECT_GT (forms, 0) << command;
    }
    EXPECT_TRUE (all.contains ("stratolume weather [--city TEXT]")) << all;
}

// A word that looks like an option is one: an unknown one is named, whatever
// else the command still misses.
TEST (ToolHelp, AnUnknownShortOptionIsNamed)
{
    const InEmptyFolder here;
    struct Case
    {
        juce::StringArray args;
        const char* option;
    };
    const Case cases[] {
        { { "targets", "-w", "storm" }, "-w" },
        { { "render", "in.wav", "out.wav", "-w", "storm" }, "-w" },
        { { "render", "-w" }, "-w" },
        { { "state", "make", "-x", "out.state" }, "-x" },
        { { "generate", "out.wav", "-s", "3" }, "-s" },
        { { "screenshot", "-w", "500", "out.png" }, "-w" },
        { { "timeline", "-c", "Fuchu", "out.json" }, "-c" },
        { { "weather", "-j" }, "-j" },
    };
    for (const auto& c : cases)
    {
        const auto& args = c.args;
        const auto r = ToolRunner::run (args);
        EXPECT_EQ (r.exitCode, 2) << args.joinIntoString (" ") << "\n"
                                  << r.output;
        EXPECT_TRUE (r.output.contains ("unknown") && r.output.contains ("'" + juce::String (c.option) + "'"))
            << args.joinIntoString (" ") << "\n"
            << r.output;
        EXPECT_FALSE (r.output.contains ("needs")) << args.joinIntoString (" ") << "\n"
                                                   << r.output;
    }
    EXPECT_EQ (here.files(), 0);
}

// After "--" a word that starts with '-' is a file name.
TEST (ToolHelp, FileNamesStartingWithADashFollowTheEndOfOptions)
{
    juce::TemporaryFile temporary;
    const auto folder = temporary.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto inFolder = "cd " + folder.getFullPathName().quoted() + " && " + juce::String (STRATOLUME_TOOL_PATH).quoted();

    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { "/bin/sh", "-c", inFolder + " generate --seconds 0.1 -- -clip.wav" }));
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (folder.getChildFile ("-clip.wav").existsAsFile()) << output;

    // Without it, the name is taken for an option.
    ASSERT_TRUE (child.start (juce::StringArray { "/bin/sh", "-c", inFolder + " generate -other.wav" }));
    EXPECT_TRUE (child.readAllProcessOutput().contains ("unknown option '-other.wav'"));
    folder.deleteRecursively();
}
