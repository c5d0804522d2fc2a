// The process-wide queue of kit reloads after an engine-settings change: one instance reloads at
// a time, the next only after the previous one has loaded and measured and 600 ms after the last
// request. Message thread only, so it takes no lock.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace halvek::drums
{
class DrumProcessor;

struct ReloadQueue
{
    static constexpr double settleMs = 600.0;

    std::vector<std::pair<DrumProcessor*, std::string>> entries; // request order
    DrumProcessor* loading = nullptr;                            // whose queued reload was started last
    double lastRequestMs = 0.0;
};

// The one queue of the process, made on first use.
ReloadQueue& reloadQueue();
} // namespace halvek::drums
