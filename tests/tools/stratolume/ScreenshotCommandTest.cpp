/*
 * Runs the tool's screenshot command as a separate program through ToolRunner and judges it by its
 * exit code, its printed output and the PNG it leaves in a temporary folder. Good runs are loaded
 * back as images, to check the size or to compare two pictures pixel by pixel. Bad runs must give
 * the right exit code, and refused usage must leave no picture behind.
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

// --tooltip shows a meter's tooltip over the picture, and nothing else moves.
TEST (ScreenshotCommand, ShowsAMetersTooltip)
{
    ServiceTestKit::TempFolder folder;
    const auto plain = folder.get().getChildFile ("plain.png"), tip = folder.get().getChildFile ("tip.png");
    ASSERT_EQ (runTool ({ "screenshot", "--weather", "storm", "--lang", "ja", plain.getFullPathName() }).exitCode, 0);
    const auto run = runTool ({ "screenshot", "--weather", "storm", "--lang", "ja", "--tooltip", "storm", tip.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto a = juce::ImageFileFormat::loadFrom (plain), b = juce::ImageFileFormat::loadFrom (tip);
    ASSERT_TRUE (a.isValid() && b.isValid());
    // Grows into the smallest box holding the differing pixels. One stray change elsewhere would
    // stretch it, so the bounds below also show that the rest of the picture stayed the same. Both
    // pictures must have the same size, since b is read at a's coordinates.
    juce::Rectangle<int> changed;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : changed.getUnion ({ x, y, 1, 1 });
    EXPECT_GT (changed.getWidth(), 100) << "a tip as wide as its text";
    EXPECT_LT (changed.getHeight(), 60) << "one line, and only the tip changed";
    EXPECT_GT (changed.getY(), 182) << "over the meters, in the lower half";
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
    // The cases share one output path, so a file written by one would fail the ones after it too.
    const Case cases[] {
        { "no output", { "screenshot" } },
        { "unknown weather", { "screenshot", "--weather", "hail", out } },
        { "unknown language", { "screenshot", "--lang", "fr", out } },
        { "too narrow", { "screenshot", "--width", "399", out } },
        { "too wide", { "screenshot", "--width", "1201", out } },
        { "not a number", { "screenshot", "--width", "wide", out } },
        { "unknown option", { "screenshot", "--height", "300", out } },
        { "unknown meter", { "screenshot", "--tooltip", "hail", out } },
    };
    for (const auto& c : cases)
    {
        const auto run = runTool (c.args);
        EXPECT_EQ (run.exitCode, 2) << c.what << ": " << run.output;
        EXPECT_FALSE (juce::File (out).exists()) << c.what;
    }

    // The command line is well formed here and the failure comes from writing the picture, hence
    // exit code 1 and not the 2 of bad usage.
    const auto unwritable = runTool ({ "screenshot", folder.get().getChildFile ("missing/dir/x.png").getFullPathName() });
    EXPECT_EQ (unwritable.exitCode, 1) << unwritable.output;
}
