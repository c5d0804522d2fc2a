// Message-loop helpers for tests.
#include "tests/support/MessageLoop.h"

#include <juce_events/juce_events.h>

namespace halvek::test
{
void runMessageLoopFor (std::chrono::milliseconds time)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) time.count());
}

bool runMessageLoopUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Tested before anything is dispatched, so a condition that already holds returns at once.
    while (! condition())
    {
        // A zero timeout ends here, with the condition tested twice and no message dispatched.
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        // Short slices keep the condition and the deadline checked between dispatches.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}
} // namespace halvek::test
