// The counters through which bulk state edits on other threads tell the audio callback that
// settings are changing. The processor base owns them; StateChanges writes them.
#pragma once

#include <atomic>

namespace halvek
{
struct EditHandshake
{
    static constexpr double noCallbackYet = -1.0e18;

    std::atomic<int> changesInProgress { 0 };   // bulk edits begun and not yet ended
    std::atomic<int> softChanges { 0 };         // edits that ended while audio was running
    std::atomic<int> hardChanges { 1 };         // edits that ended while audio was stopped (+1 per prepare)
    std::atomic<double> requestedFadeSeconds { 0.0 }; // largest settle time asked for since the last acknowledgement

    // Written by the audio side, read by StateChanges on other threads.
    std::atomic<bool> nonRealtime { false };
    std::atomic<double> lastCallbackMs { noCallbackYet }; // high-resolution ms of the last callback
    std::atomic<double> lateThresholdMs { 150.0 };
};
} // namespace halvek
