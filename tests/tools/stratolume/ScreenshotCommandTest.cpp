/*
 * Runs the tool's screenshot command and judges it by its exit code and the file it leaves. One
 * test reads the finished picture back and checks its size in pixels. The other passes wrong
 * arguments, which must end with exit code 2, and then a path inside a folder that does not exist,
 * which must end with 1. Each test works in its own temporary folder.
 */
#include "support/ServiceTestKit.h"
#include "support/ToolRunner.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
    ToolRunner::Result runTool (juce::StringArray args) { return ToolRunner::run (std::move (args), 60000); }
}

TEST (ScreenshotCommand, DrawsTheEditorAtTheAskedWidth)
{
    ServiceTestKit::TempFolder folder;
    const auto out = folder.get().getChildFile ("storm.png");
    const auto run = runTool ({ "screenshot", "--weather", "storm", "--lang", "ja", "--settings", "--width", "900",
                                out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto image = juce::ImageFileFormat::loadFrom (out);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 900);
    EXPECT_EQ (image.getHeight(), 546);
}

TEST (ScreenshotCommand, RefusesBadUsage)
{
    ServiceTestKit::TempFolder folder;
    const auto out = folder.get().getChildFile ("x.png").getFullPathName();
    struct Case
    {
        const char* what;
        juce::StringArray args;
    };
    // The two numeric widths lie on either side of the 900 drawn above: 399 is refused as too
    // narrow, 1201 as too wide.
    const Case cases[] {
        { "no output", { "screenshot" } },
        { "unknown weather", { "screenshot", "--weather", "hail", out } },
        { "unknown language", { "screenshot", "--lang", "fr", out } },
        { "too narrow", { "screenshot", "--width", "399", out } },
        { "too wide", { "screenshot", "--width", "1201", out } },
        { "not a number", { "screenshot", "--width", "wide", out } },
        { "unknown option", { "screenshot", "--height", "300", out } },
    };
    for (const auto& c : cases)
    {
        const auto run = runTool (c.args);
        EXPECT_EQ (run.exitCode, 2) << c.what << ": " << run.output;
        // The cases share one path, so a file left by one would also fail those after it.
        EXPECT_FALSE (juce::File (out).exists()) << c.what;
    }

    const auto unwritable = runTool ({ "screenshot", folder.get().getChildFile ("missing/dir/x.png").getFullPathName() });
    EXPECT_EQ (unwritable.exitCode, 1) << unwritable.output;
}
