// A private JACK server on its dummy backend for one test, and JACK's command-line clients run
// against it: jack_lsp, jack_bufsize, jack_connect, jack_rec to record ports, jack_midiseq to play a
// looped pattern. The server's name is set as JACK_DEFAULT_SERVER for this process and its children
// while it lives; every process is started and stopped here, and dies with the test process.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace halvek::test
{
// A process of its own, sent SIGTERM when it goes (and when this process dies), SIGKILL when it
// has not ended 5 s later. Its output goes to the log file.
class Spawned
{
public:
    // The program is looked up on PATH first: between fork and exec the child calls nothing that
    // could wait on a lock another thread of this process held.
    Spawned (const juce::StringArray& command, const juce::File& log)
    {
        std::vector<std::string> words;
        for (const auto& word : command)
            words.push_back (word.toStdString());
        words[0] = programPath (command[0]).toStdString();
        const auto logPath = log.getFullPathName().toStdString();
        pid = ::fork();
        if (pid == 0)
        {
            ::prctl (PR_SET_PDEATHSIG, SIGTERM);
            const int out = ::open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0)
            {
                ::dup2 (out, 1);
                ::dup2 (out, 2);
            }
            std::vector<char*> argv;
            for (auto& w : words)
                argv.push_back (w.data());
            argv.push_back (nullptr);
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }
    }
    ~Spawned() { stop(); }

    static juce::String programPath (const juce::String& program)
    {
        for (const auto& folder :
             juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", ""))
            if (const auto file = juce::File (folder).getChildFile (program); file.existsAsFile())
                return file.getFullPathName();
        return {};
    }

    bool running()
    {
        if (pid <= 0)
            return false;
        int status = 0;
        if (::waitpid (pid, &status, WNOHANG) == pid)
            pid = -1;
        return pid > 0;
    }

    void stop()
    {
        if (pid <= 0)
            return;
        ::kill (pid, SIGTERM);
        for (int i = 0; i < 250; ++i)
        {
            int status = 0;
            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return;
            }
            ::usleep (20000);
        }
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        pid = -1;
    }

private:
    pid_t pid = -1;
};

class JackServer
{
public:
    static constexpr double rate = 48000.0;

    // Whether jackd and the clients the tests run are installed.
    static bool available()
    {
        for (const char* program :
             {"jackd", "jack_lsp", "jack_bufsize", "jack_connect", "jack_rec", "jack_midiseq"})
            if (Spawned::programPath (program).isEmpty())
                return false;
        return true;
    }

    JackServer (const juce::File& folder, int playbackPorts = 2, int period = 256) : logFolder (folder)
    {
        static int count = 0;
        name = "halvek-test-" + juce::String ((int)::getpid()) + "-" + juce::String (++count);
        keep ("JACK_DEFAULT_SERVER", name);
        keep ("JACK_NO_AUDIO_RESERVATION", "1");
        keep ("JACK_NO_START_SERVER", "1");
        server = std::make_unique<Spawned> (
            juce::StringArray{"jackd", "-n", name, "-d", "dummy", "-r", juce::String ((int)rate), "-p",
                              juce::String (period), "-P", juce::String (playbackPorts), "-C", "2"},
            logFolder.getChildFile ("jackd.log"));
        for (int i = 0; i < 100 && !up; ++i)
        {
            up = run ({"jack_lsp"}).exitCode == 0;
            if (!up)
                juce::Thread::sleep (100);
        }
    }

    ~JackServer()
    {
        clients.clear();
        server = nullptr;
        for (const auto& [variable, value] : saved)
        {
            if (value.isEmpty())
                ::unsetenv (variable.toRawUTF8());
            else
                ::setenv (variable.toRawUTF8(), value.toRawUTF8(), 1);
        }
    }

    bool isRunning() const { return up; }
    juce::String log() const { return logFolder.getChildFile ("jackd.log").loadFileAsString(); }

    struct Result
    {
        int exitCode = -1;
        juce::String output;
    };
    static Result run (const juce::StringArray& command, int timeoutMs = 20000)
    {
        juce::ChildProcess process;
        Result result;
        if (!process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return result;
        result.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (timeoutMs);
        result.exitCode = (int)process.getExitCode();
        return result;
    }

    // The server's ports (with "-c" the connections too), one per line.
    juce::StringArray ports (const juce::StringArray& options = {}) const
    {
        auto command = juce::StringArray{"jack_lsp"};
        command.addArray (options);
        return juce::StringArray::fromLines (run (command).output.trimEnd());
    }
    // The ports connected to a port.
    juce::StringArray connectionsOf (const juce::String& port) const
    {
        juce::StringArray found;
        const auto lines = ports ({"-c"});
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i] == port)
                for (int j = i + 1; j < lines.size() && lines[j].startsWith ("   "); ++j)
                    found.add (lines[j].trim());
        return found;
    }
    int bufferSize() const { return run ({"jack_bufsize"}).output.trim().getIntValue(); }

    // A looped pattern from jack_midiseq into the port: {frame, note} events of `length` frames each
    // in a loop of `loopFrames`; it plays until the server goes or stopPatterns().
    bool playPattern (const juce::String& toPort, int loopFrames,
                      const std::vector<std::pair<int, int>>& notes, int length = 2400)
    {
        const auto client = "halvek-seq-" + juce::String ((int)clients.size() + 1);
        juce::StringArray command{"jack_midiseq", client, juce::String (loopFrames)};
        for (const auto& [frame, note] : notes)
            command.addArray ({juce::String (frame), juce::String (note), juce::String (length)});
        clients.push_back (std::make_unique<Spawned> (command, logFolder.getChildFile (client + ".log")));
        for (int i = 0; i < 50; ++i)
        {
            if (ports().contains (client + ":out"))
                return run ({"jack_connect", client + ":out", toPort}).exitCode == 0;
            juce::Thread::sleep (100);
        }
        return false;
    }
    void stopPatterns() { clients.clear(); }

    // The ports' audio over whole `seconds` (jack_rec takes no fraction), recorded by jack_rec: one
    // vector per port.
    std::vector<std::vector<float>> record (const juce::StringArray& recorded, int seconds) const
    {
        const auto file = logFolder.getChildFile ("take.wav");
        file.deleteFile();
        juce::StringArray command{"jack_rec", "-f", file.getFullPathName(), "-d", juce::String (seconds),
                                  "-b",       "16"};
        command.addArray (recorded);
        run (command, seconds * 1000 + 20000);
        std::vector<std::vector<float>> channels;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::FileInputStream (file), true));
        if (reader == nullptr)
            return channels;
        juce::AudioBuffer<float> buffer ((int)reader->numChannels, (int)reader->lengthInSamples);
        reader->read (&buffer, 0, (int)reader->lengthInSamples, 0, true, true);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            channels.emplace_back (buffer.getReadPointer (c),
                                   buffer.getReadPointer (c) + buffer.getNumSamples());
        return channels;
    }

    juce::String name;

private:
    void keep (const juce::String& variable, const juce::String& value)
    {
        saved.emplace_back (variable, juce::SystemStats::getEnvironmentVariable (variable, {}));
        ::setenv (variable.toRawUTF8(), value.toRawUTF8(), 1);
    }

    juce::File logFolder;
    std::unique_ptr<Spawned> server;
    std::vector<std::unique_ptr<Spawned>> clients;
    std::vector<std::pair<juce::String, juce::String>> saved;
    bool up = false;
};

// The first frame at which the channel's level passes the threshold after at least `quiet` silent
// frames, for every such onset (a sound the recording starts in the middle of is none).
inline std::vector<int> onsets (const std::vector<float>& channel, float threshold = 0.005f, int quiet = 4800)
{
    std::vector<int> found;
    int silent = 0;
    for (int i = 0; i < (int)channel.size(); ++i)
    {
        if (std::abs (channel[(std::size_t)i]) > threshold)
        {
            if (silent >= quiet)
                found.push_back (i);
            silent = 0;
        }
        else
            ++silent;
    }
    return found;
}

inline float peakOf (const std::vector<float>& channel)
{
    float peak = 0.0f;
    for (const auto v : channel)
        peak = std::max (peak, std::abs (v));
    return peak;
}
} // namespace halvek::test
