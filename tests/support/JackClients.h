// JACK's command-line clients run against the test's private server (tests/support/JackServer.h):
// jack_lsp for the ports and their connections, jack_bufsize, jack_connect, and jack_midiseq to
// play a looped pattern into a port. Every client is run under a time limit: some of them wait for
// a notice from the server that a loaded machine can fail to deliver, and would hang the test.
#pragma once

#include "tests/support/JackServer.h"

#include <juce_core/juce_core.h>

#include <string>
#include <utility>
#include <vector>

namespace halvek::test
{
// A JACK program run to its end: whether it ended with exit code 0, and what it printed on the
// chosen streams. coreutils' timeout kills it after `seconds`: some of JACK's clients wait for a
// notice from the server that a loaded machine can fail to deliver (jack_connect waits for the
// connection's callback), and would otherwise hang the test.
struct JackRun
{
    bool ok = false;
    juce::String output;
};

inline JackRun runJack (const juce::StringArray& command, int streams, int seconds = 20)
{
    JackRun run;
    juce::StringArray bounded{"timeout", "-s", "KILL", juce::String (seconds)};
    bounded.addArray (command);
    juce::ChildProcess process;
    if (!process.start (bounded, streams))
        return run;
    run.output = process.readAllProcessOutput();
    run.ok = process.waitForProcessToFinish (5000) && process.getExitCode() == 0;
    return run;
}

// What a JACK program printed on its standard output. On a loaded machine a client now and then
// fails to reach the server: such a run is made again, three times in all.
inline juce::String jackOutput (const juce::StringArray& command)
{
    JackRun run;
    for (int attempt = 0; attempt < 3 && !run.ok; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep (200);
        run = runJack (command, juce::ChildProcess::wantStdOut);
    }
    return run.output;
}

// The server's ports (with "-c" their connections too), one per line.
inline juce::StringArray jackPorts (const juce::StringArray& options = {})
{
    auto command = juce::StringArray{"jack_lsp"};
    command.addArray (options);
    return juce::StringArray::fromLines (jackOutput (command).trimEnd());
}

// The ports connected to a port.
inline juce::StringArray jackConnectionsOf (const juce::String& port)
{
    juce::StringArray found;
    const auto lines = jackPorts ({"-c"});
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i] == port)
            for (int j = i + 1; j < lines.size() && lines[j].startsWith ("   "); ++j)
                found.add (lines[j].trim());
    return found;
}

inline int jackBufferSize()
{
    return jackOutput ({"jack_bufsize"}).trim().getIntValue();
}

// A looped pattern from jack_midiseq into the port, {frame, note} events of `length` frames each in a
// loop of `loopFrames`; it plays until the server goes. False when it could not be connected within
// 30 s. The connection itself is what counts: jack_connect may be killed waiting for its callback
// after the server made it, or find it made by an earlier attempt.
inline bool playPattern (JackServer& server, const juce::String& client, const juce::String& toPort,
                         int loopFrames, const std::vector<std::pair<int, int>>& notes, int length = 2400)
{
    std::vector<std::string> command{"jack_midiseq", client.toStdString(), std::to_string (loopFrames)};
    for (const auto& [frame, note] : notes)
        for (const int value : {frame, note, length})
            command.push_back (std::to_string (value));
    if (server.start (command) <= 0)
        return false;
    const auto from = client + ":out";
    const auto until = juce::Time::getMillisecondCounter() + 30000;
    while (juce::Time::getMillisecondCounter() < until)
    {
        if (jackPorts().contains (from))
        {
            runJack ({"jack_connect", from, toPort}, 0, 10);
            if (jackConnectionsOf (from).contains (toPort))
                return true;
        }
        juce::Thread::sleep (100);
    }
    return false;
}

} // namespace halvek::test
