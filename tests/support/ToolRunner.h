#pragma once

#include <juce_core/juce_core.h>

// Runs the built `stratolume` tool as a user would and keeps what it printed.
namespace ToolRunner
{
    struct Result
    {
        int exitCode = -1;
        juce::String output;
    };

    // Standard error is kept too unless only standard output is wanted (a
    // caller that parses the output as JSON, say).
    inline Result run (juce::StringArray args, int timeoutMs = 120000, bool standardOutputOnly = false)
    {
        args.insert (0, STRATOLUME_TOOL_PATH);
        const int streams = standardOutputOnly ? juce::ChildProcess::wantStdOut
                                               : (juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
        juce::ChildProcess child;
        Result r;
        if (! child.start (args, streams))
            return r;
        r.output = child.readAllProcessOutput();
        child.waitForProcessToFinish (timeoutMs);
        r.exitCode = (int) child.getExitCode();
        return r;
    }
}
