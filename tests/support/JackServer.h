// A private JACK server for one test: jackd on its dummy backend under a name of its own, which
// JACK_DEFAULT_SERVER hands to every client of the process and to the JACK programs it starts
// (jack_midiseq, jack_connect). Everything started here is stopped when the server object goes.
#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace halvek::test
{
class JackServer
{
public:
    // Starts the server and waits (up to 10 s) until clients can reach it; `running()` says whether
    // that happened. A machine without jackd gives a server that is not running.
    explicit JackServer (int rate = 48000, int period = 256)
        : name ("halvek-test-" + std::to_string (::getpid()))
    {
        ::setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
        ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
        ::setenv ("JACK_NO_START_SERVER", "1", 1);
        if (!installed ("jackd"))
            return;
        server = spawn (
            {"jackd", "-n", name, "-d", "dummy", "-r", std::to_string (rate), "-p", std::to_string (period)});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (server > 0 && std::chrono::steady_clock::now() < until)
        {
            if (runToEnd ({"jack_lsp"}) == 0)
            {
                up = true;
                return;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
    }

    ~JackServer()
    {
        for (auto it = started.rbegin(); it != started.rend(); ++it)
            stop (*it);
    }

    JackServer (const JackServer&) = delete;
    JackServer& operator= (const JackServer&) = delete;

    bool running() const { return up; }

    // Starts a program that runs until the server goes (jack_midiseq); its process id, or -1.
    pid_t start (const std::vector<std::string>& arguments) { return spawn (arguments); }

    // Runs a program to its end (jack_connect, jack_lsp); its exit code, or -1.
    static int runToEnd (const std::vector<std::string>& arguments)
    {
        const pid_t child = launch (arguments);
        if (child <= 0)
            return -1;
        int status = 0;
        while (::waitpid (child, &status, 0) < 0)
            ;
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    // Whether a port of that full name is registered (jack_lsp lists it), waiting up to 5 s.
    static bool waitForPort (const juce::String& port)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (std::chrono::steady_clock::now() < until)
        {
            juce::ChildProcess lsp;
            if (lsp.start ("jack_lsp") &&
                juce::StringArray::fromLines (lsp.readAllProcessOutput()).contains (port))
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return false;
    }

    static bool installed (const char* program)
    {
        return runToEnd ({"sh", "-c", std::string ("command -v ") + program + " >/dev/null"}) == 0;
    }

private:
    static pid_t launch (const std::vector<std::string>& arguments)
    {
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));
        argv.push_back (nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = -1;
        const int failed = ::posix_spawnp (&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        return failed == 0 ? child : -1;
    }

    pid_t spawn (const std::vector<std::string>& arguments)
    {
        const pid_t child = launch (arguments);
        if (child > 0)
            started.push_back (child);
        return child;
    }

    static void stop (pid_t child)
    {
        ::kill (child, SIGTERM);
        int status = 0;
        for (int i = 0; i < 50; ++i)
        {
            if (::waitpid (child, &status, WNOHANG) == child)
                return;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        ::kill (child, SIGKILL);
        ::waitpid (child, &status, 0);
    }

    std::string name;
    pid_t server = -1;
    bool up = false;
    std::vector<pid_t> started;
};
} // namespace halvek::test
