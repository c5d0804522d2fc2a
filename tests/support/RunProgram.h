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

// A program of the build, named by its path from the folder of the running test program: the
// build's layout is the same in every clone, so the compile that names it is too (an absolute path
// would make each clone's compile new to the compiler cache).
inline juce::String buildProgram (const char* pathFromTestProgram)
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getChildFile (pathFromTestProgram)
        .getFullPathName();
}
} // namespace halvek::test
