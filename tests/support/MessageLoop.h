// Runs the JUCE message loop from a test on the message thread (the test's main thread).
#pragma once

#include <chrono>
#include <functional>

namespace halvek::test
{
// Dispatches messages for the given time.
void runMessageLoopFor (std::chrono::milliseconds time);

// Dispatches messages until the condition holds or the time runs out; returns the condition.
bool runMessageLoopUntil (const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = std::chrono::seconds (10));
} // namespace halvek::test
