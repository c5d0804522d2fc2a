// Runs a program of the build to its end and keeps its exit code and everything it printed.
#pragma once

#include <juce_core/juce_core.h>

namespace halvek::test
{
struct Run
{
    int exitCode = -1;
    juce::String output;
};

inline Run runProgram (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    Run run;
    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    return run;
}
} // namespace halvek::test
