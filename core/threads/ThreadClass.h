// Work classes for threads: utility work yields the processor to everything else; user-interactive
// work keeps the priority it was started with.
#pragma once

namespace halvek
{
enum class ThreadClass
{
    utility,
    userInteractive,
};

// Applies the class to the calling thread. Utility raises the thread's nice value to at least 5;
// a failure is ignored, since the work runs the same either way.
void applyThreadClass (ThreadClass threadClass);
} // namespace halvek
