// Ticks a processor on the calling thread, as its timer would, until its kit host has a kit
// loaded and nothing of the load is pending.
#pragma once

#include "processor/drum/DrumProcessor.h"

#include <chrono>
#include <thread>

namespace halvek::drums::testing
{
inline bool settleKit (DrumProcessor& processor, std::chrono::seconds limit = std::chrono::seconds (60))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
        processor.tick();
        if (processor.kitHost_.status.load() == KitHost::kitLoaded && !processor.kitBusy())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return false;
}
} // namespace halvek::drums::testing
