// Ticks a processor on the calling thread, as its timer would, until its kit host has a kit
// loaded and nothing of the load is pending; a manual millisecond clock moves with every tick for
// the tests that install it as the processor's tick clock.
#pragma once

#include "processor/drum/DrumProcessor.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace halvek::drums::testing
{
// Installed with tickClock::set (&ManualClock::now) by the tests whose watches and guards must see
// time pass between ticks.
struct ManualClock
{
    static inline std::atomic<double> ms{1000.0};
    static double now() { return ms.load(); }
};

// Ticks until `done` holds (true) or the limit passes (false), the manual clock moving 100 ms a tick.
inline bool tickProcessorUntil (DrumProcessor& processor, const std::function<bool()>& done,
                                std::chrono::seconds limit = std::chrono::seconds (120))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
        ManualClock::ms = ManualClock::ms.load() + 100.0;
        processor.tick();
        if (done())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return false;
}

inline bool kitSettled (const DrumProcessor& processor)
{
    return processor.kitHost_.status.load() == KitHost::kitLoaded && !processor.kitBusy();
}

// True once a kit is loaded with nothing of it pending; false when the load failed or never ended.
inline bool settleKit (DrumProcessor& processor, std::chrono::seconds limit = std::chrono::seconds (120))
{
    return tickProcessorUntil (
               processor,
               [&]
               { return kitSettled (processor) || processor.kitHost_.status.load() == KitHost::loadFailed; },
               limit) &&
           kitSettled (processor);
}
} // namespace halvek::drums::testing
