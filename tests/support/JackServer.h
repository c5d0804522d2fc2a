// A private JACK server for one test: jackd on its dummy backend under a name of its own, which
// JACK_DEFAULT_SERVER hands to every client of the process and to the JACK programs it starts
// (jack_midiseq, jack_connect). Everything started here is stopped when the server object goes.
//
// JACK's registry in /dev/shm holds at most eight servers, and the entry of a server that was
// killed stays there until a server of the same name starts again: test servers with a new name
// each would fill it on a long run. So their names come from a small pool, each name held by a
// lock (shared with the program scripts) for as long as its server runs; a test waits for a free
// name, and a name's stale entry is reclaimed by its next server. Servers are started with a
// parent-death signal, so that a test that crashes leaves no server running.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <thread>
#include <vector>

#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace halvek::test
{
class JackServer
{
public:
    static constexpr int poolSize = 4;

    // Takes a free name of the pool (waiting up to 120 s for one), starts the server and waits (up
    // to 20 s) until clients can reach it; `running()` says whether that happened. A machine
    // without jackd gives a server that is not running. The dummy backend gives the system client
    // `playbackPorts` playback ports.
    explicit JackServer (int rate = 48000, int period = 256, int playbackPorts = 2)
    {
        ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
        ::setenv ("JACK_NO_START_SERVER", "1", 1);
        if (!installed ("jackd"))
            return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (120);
        while (!up && std::chrono::steady_clock::now() < until)
        {
            for (int slot = 0; slot < poolSize && !up; ++slot)
                if (takeName (slot))
                    up = startServer (rate, period, playbackPorts);
            if (!up)
                std::this_thread::sleep_for (std::chrono::milliseconds (200));
        }
    }

    ~JackServer()
    {
        for (auto it = started.rbegin(); it != started.rend(); ++it)
            stop (*it);
        releaseName();
    }

    JackServer (const JackServer&) = delete;
    JackServer& operator= (const JackServer&) = delete;

    bool running() const { return up; }
    const std::string& serverName() const { return name; }

    // Starts a program that runs until the server goes (jack_midiseq); its process id, or -1. It
    // ends with the test, also with one that crashes.
    pid_t start (const std::vector<std::string>& arguments)
    {
        std::vector<std::string> tied{"setpriv", "--pdeathsig", "TERM"};
        tied.insert (tied.end(), arguments.begin(), arguments.end());
        return spawn (tied);
    }

    // Runs a program to its end (jack_connect, jack_lsp); its exit code, or -1. A JACK client can
    // wait for ever on a server that dropped its request (jack_connect waits for a callback), so
    // each is killed after 30 s.
    static int runToEnd (const std::vector<std::string>& arguments)
    {
        std::vector<std::string> limited{"timeout", "-s", "KILL", "30"};
        limited.insert (limited.end(), arguments.begin(), arguments.end());
        const pid_t child = launch (limited);
        if (child <= 0)
            return -1;
        int status = 0;
        while (::waitpid (child, &status, 0) < 0)
            ;
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    static bool installed (const char* program)
    {
        return runToEnd ({"sh", "-c", std::string ("command -v ") + program + " >/dev/null"}) == 0;
    }

private:
    // The lock of pool name `slot`, taken without waiting.
    bool takeName (int slot)
    {
        const auto path = "/dev/shm/halvek-jack-" + std::to_string (slot) + ".lock";
        lock = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock >= 0 && ::flock (lock, LOCK_EX | LOCK_NB) == 0)
        {
            name = "halvek-jack-" + std::to_string (slot);
            return true;
        }
        releaseName();
        return false;
    }

    void releaseName()
    {
        if (lock >= 0)
            ::close (lock);
        lock = -1;
    }

    // Starts jackd under the name held; false (with the name given back) when it does not come
    // up, as when a server left running by someone else holds the name.
    bool startServer (int rate, int period, int playbackPorts)
    {
        ::setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
        // Synchronous, with a client allowed 2 s a cycle: a sanitized client on a loaded machine
        // that finishes late delays the cycle instead of missing it, so what jack_midiseq plays and
        // jack_rec records keeps its frame timing (an asynchronous server drops the late cycles,
        // and a recording then loses frames between two notes).
        const pid_t server = spawn ({"setpriv", "--pdeathsig", "TERM", "jackd", "-n", name, "-S", "-t",
                                     "2000", "-d", "dummy", "-r", std::to_string (rate), "-p",
                                     std::to_string (period), "-P", std::to_string (playbackPorts)});
        if (server <= 0)
        {
            releaseName();
            return false;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        bool ended = false;
        while (!(ended = hasEnded (server)) && std::chrono::steady_clock::now() < until)
        {
            // The server answering must be ours: one that found its name taken ends at once.
            if (runToEnd ({"jack_lsp"}) == 0)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (200));
                if (!(ended = hasEnded (server)))
                    return true;
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        if (!ended)
            stop (server);
        started.pop_back();
        releaseName();
        return false;
    }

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

    static bool hasEnded (pid_t child)
    {
        int status = 0;
        return ::waitpid (child, &status, WNOHANG) == child;
    }

    // Asks the child to end and gives it 10 s before it is killed (a killed server leaves its
    // registry entry behind).
    static void stop (pid_t child)
    {
        ::kill (child, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100; ++i)
        {
            if (::waitpid (child, &status, WNOHANG) == child)
                return;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        ::kill (child, SIGKILL);
        ::waitpid (child, &status, 0);
    }

    std::string name;
    int lock = -1;
    bool up = false;
    std::vector<pid_t> started;
};
} // namespace halvek::test
