// A windowed test's display: ctest's allotment read from its resource variables, or a private Xvfb.
#include "tests/support/TestDisplay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace halvek::test
{
namespace
{
// The display number in ctest's allotment of the one "displays" slot, "id:<number>,slots:1".
std::string allottedDisplay()
{
    const char* groups = std::getenv ("CTEST_RESOURCE_GROUP_COUNT");
    const char* allotment = std::getenv ("CTEST_RESOURCE_GROUP_0_DISPLAYS");
    if (groups == nullptr || allotment == nullptr || std::strncmp (allotment, "id:", 3) != 0)
        return {};
    const std::string text (allotment + 3);
    return text.substr (0, text.find (','));
}

void endServer (pid_t server)
{
    ::kill (server, SIGTERM);
    int status = 0;
    ::waitpid (server, &status, 0);
}
} // namespace

TestDisplay::TestDisplay()
{
    const char* windowed = std::getenv ("HALVEK_WINDOWED_TEST");
    if (windowed == nullptr || std::strcmp (windowed, "1") != 0)
        return;
    if (const auto number = allottedDisplay(); !number.empty())
        ::setenv ("DISPLAY", (":" + number).c_str(), 1);
    else
        startPrivateServer();
}

TestDisplay::~TestDisplay()
{
    if (server > 0)
        endServer (server);
}

// Xvfb picks a free display number itself and writes it to the pipe once it accepts clients;
// setpriv ends it with this process, even where the test crashes.
void TestDisplay::startPrivateServer()
{
    int ends[2];
    if (::pipe (ends) != 0)
        return;
    const std::string fd = std::to_string (ends[1]);
    const char* argv[] = {"setpriv", "--pdeathsig", "TERM",         "Xvfb",      "-displayfd", fd.c_str(),
                          "-screen", "0",           "1280x1024x24", "-nolisten", "tcp",        nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addclose (&actions, ends[0]);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int failed =
        ::posix_spawnp (&child, argv[0], &actions, nullptr, const_cast<char**> (argv), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (ends[1]);

    std::string number;
    pollfd ready{ends[0], POLLIN, 0};
    char c = 0;
    while (failed == 0 && ::poll (&ready, 1, 30000) == 1 && ::read (ends[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close (ends[0]);
    if (failed != 0)
        child = -1;
    if (c != '\n' || number.empty())
    {
        std::fprintf (stderr, "TestDisplay: no private Xvfb came up; the test keeps DISPLAY=%s\n",
                      std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "");
        if (child > 0)
            endServer (child);
        return;
    }
    server = child;
    ::setenv ("DISPLAY", (":" + number).c_str(), 1);
}

void takeTestDisplay()
{
    static const TestDisplay display;
}
} // namespace halvek::test
