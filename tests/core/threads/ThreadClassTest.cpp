// Thread classes: utility work runs at a raised nice value, user-interactive work is left alone.
#include "core/threads/ThreadClass.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace halvek
{
namespace
{
int niceOfCallingThread()
{
    return ::getpriority (PRIO_PROCESS, static_cast<id_t> (::syscall (SYS_gettid)));
}

// Runs the class on a fresh thread and gives its nice value before and after.
std::pair<int, int> niceAround (ThreadClass threadClass)
{
    std::pair<int, int> result;
    std::thread ([&]
                 {
                     result.first = niceOfCallingThread();
                     applyThreadClass (threadClass);
                     result.second = niceOfCallingThread();
                 })
        .join();
    return result;
}
} // namespace

TEST (ThreadClass, UtilityRaisesTheNiceValueToAtLeastFive)
{
    const auto [before, after] = niceAround (ThreadClass::utility);
    EXPECT_EQ (after, std::max (before, 5));
}

TEST (ThreadClass, UserInteractiveLeavesThePriorityAlone)
{
    const auto [before, after] = niceAround (ThreadClass::userInteractive);
    EXPECT_EQ (after, before);
}

TEST (ThreadClass, OnlyTheCallingThreadChanges)
{
    const int mine = niceOfCallingThread();
    niceAround (ThreadClass::utility);
    EXPECT_EQ (niceOfCallingThread(), mine);
}
} // namespace halvek
