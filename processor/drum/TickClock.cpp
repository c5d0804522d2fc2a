// The replaceable housekeeping clock.
#include "processor/drum/TickClock.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace halvek::drums::tickClock
{
namespace
{
// Keeps one atomic function pointer that nowMs loads and calls; it starts at realMs, and set turns
// null into realMs, so it never holds null.
double realMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

std::atomic<Source> current{&realMs};
} // namespace

double nowMs() noexcept
{
    return current.load (std::memory_order_relaxed)();
}

void set (Source source) noexcept
{
    current.store (source != nullptr ? source : &realMs);
}
} // namespace halvek::drums::tickClock
