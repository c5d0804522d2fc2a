// The threads of this process as the kernel lists them, for tests of what starts and ends threads.
#pragma once

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace halvek::test
{
inline int taskCount()
{
    int n = 0;
    std::error_code ignored;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator ("/proc/self/task", ignored))
        ++n;
    return n;
}

// Reads the count until `done` says it is what is expected, for five seconds at most, and answers
// the last count: a joined thread has ended, but the kernel may list its task for a moment longer.
template <typename Done> int taskCountUntil (Done done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    int n = taskCount();
    while (!done (n) && std::chrono::steady_clock::now() < until)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        n = taskCount();
    }
    return n;
}

inline int taskCountSettlesAt (int expected)
{
    return taskCountUntil ([expected] (int n) { return n == expected; });
}

// The same where the count may also fall below `most`: a thread of the fixture's own may end meanwhile.
inline int taskCountFallsTo (int most)
{
    return taskCountUntil ([most] (int n) { return n <= most; });
}

// The count once it has held for 50 ms (five seconds at most): threads a sanitizer runtime or a
// fixture started and ends on its own are gone.
inline int settledTaskCount()
{
    int before = taskCount();
    for (int i = 0; i < 100; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        const int now = taskCount();
        if (now == before)
            break;
        before = now;
    }
    return before;
}
} // namespace halvek::test
