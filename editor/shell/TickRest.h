// Whether a showing editor's tick may wait. While something plays, sounds, loads or is touched,
// and for restAfterMs after (long enough for lights, meters and their peak marks to settle), every
// tick runs; after that the editor is at rest and runs one tick every restPeriodMs, which still
// brings a change nothing announced (a setting written by another instance, a readout) within a
// tenth of a second. A sign of activity seen at any callback ends the rest at once, so meters and
// lights follow a note with the first callback after it. Message thread only.
#pragma once

#include <cstdint>

namespace halvek
{
class TickRest
{
public:
    static constexpr double restAfterMs = 5000.0;
    static constexpr double restPeriodMs = 100.0;
    // The window's refresh while its editor rests: one a tick.
    static constexpr int restRefreshHz = static_cast<int> (1000.0 / restPeriodMs);

    // Asked at every callback that is due: `activity` is a count that moves with every sign of
    // activity (notes, input, parameter changes), `lively` whether something sounds or loads now,
    // `nextInMs` how long until the next callback can come. True when the tick runs.
    bool runs (double nowMs, std::uint64_t activity, bool lively, double nextInMs) noexcept;
    // The next callback runs and the rest starts over (the window came back).
    void wake() noexcept { woken = true; }
    bool resting (double nowMs) const noexcept { return started && nowMs - activeAt >= restAfterMs; }
    // Callbacks that waited (read by tests).
    std::uint64_t waited() const noexcept { return waits; }

private:
    std::uint64_t seenActivity = 0, waits = 0;
    double activeAt = 0.0, ranAt = 0.0;
    bool started = false, woken = false;
};
} // namespace halvek
