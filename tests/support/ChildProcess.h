// Runs a piece of a test in a forked child, for faults that must not reach the test process
// itself: a file-size limit that turns writes short, a descriptor limit, a crash.
#pragma once

#include <functional>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace halvek::test
{
// The child's exit code, or minus the signal that ended it. The body's answer is the exit code;
// an exception leaving it ends the child as an uncaught exception would.
inline int runInChild (const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1000;
    if (child == 0)
        ::_exit (body());
    int status = 0;
    while (::waitpid (child, &status, 0) < 0)
        ;
    return WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
}

// The id of a process that has ended: a child that exits at once, waited for (no other process
// has it then, unless the system hands it out again).
inline pid_t endedProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit (0);
    int status = 0;
    while (child > 0 && ::waitpid (child, &status, 0) < 0)
        ;
    return child;
}

// As runInChild, with files limited to `bytes` and the limit's signal ignored, so that a write
// past it comes back short or failing as on a full disk or an exhausted quota.
inline int runWithFileSizeLimit (long bytes, const std::function<int()>& body)
{
    return runInChild (
        [&]
        {
            std::signal (SIGXFSZ, SIG_IGN);
            const rlimit limit{(rlim_t)bytes, (rlim_t)bytes};
            if (::setrlimit (RLIMIT_FSIZE, &limit) != 0)
                return 100;
            return body();
        });
}
} // namespace halvek::test
