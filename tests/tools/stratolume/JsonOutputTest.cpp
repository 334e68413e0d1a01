// The tool's JSON is JSON as strict readers take it, whatever text it holds.
#include "support/TempFolders.h"
#include "support/ToolRunner.h"

#include <gtest/gtest.h>

TEST (ToolJsonOutput, ControlCharactersAreEscapedAsJsonRequires)
{
    const auto folder = TempFolders::createUnique ("stratolume-json-output-");
    const auto state = folder.getChildFile ("bell.state");
    // juce's writer alone turns BEL into "\a", which is no JSON escape.
    const auto made = ToolRunner::run ({ "state", "make", "--weather", "snow", "--name", "A\x07"
                                                                                         "B\\a",
                                         state.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0) << made.output;

    const auto shown = ToolRunner::run ({ "state", "show", state.getFullPathName() }, 60000, true);
    ASSERT_EQ (shown.exitCode, 0) << shown.output;
    EXPECT_TRUE (shown.output.contains ("\"A\\u0007B\\\\a\"")) << shown.output;
    folder.deleteRecursively();
}
