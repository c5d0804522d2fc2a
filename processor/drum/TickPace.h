// The pace of the processor's housekeeping tick: 10 Hz while anything it serves is busy, 2 Hz
// once everything has been at rest for a second, and 10 Hz again at once when something wakes it.
// Message thread.
#pragma once

namespace halvek::drums
{
// Told when the tick leaves its rest pace.
struct TickWakeListener
{
    virtual ~TickWakeListener() = default;
    virtual void tickWoke() = 0;
};

class TickPace
{
public:
    static constexpr int busyPeriodMs = 100;
    static constexpr int restPeriodMs = 500;
    // Ticks at the busy pace that find everything at rest before the pace slows.
    static constexpr int restAfterTicks = 10;

    // After a tick: whether everything it serves rests now; gives the period of the next ticks.
    int afterTick (bool restsNow) noexcept
    {
        restingTicks = restsNow ? (restingTicks > restAfterTicks ? restingTicks : restingTicks + 1) : 0;
        return period();
    }

    // Something started: the busy pace from the next tick on, and a full second before it slows.
    void wake() noexcept { restingTicks = 0; }

    // Whether this tick, finding everything at rest, leaves the pace slow.
    bool slowsIfRests() const noexcept { return restingTicks >= restAfterTicks; }

    int period() const noexcept { return restingTicks > restAfterTicks ? restPeriodMs : busyPeriodMs; }
    bool slow() const noexcept { return period() == restPeriodMs; }

private:
    int restingTicks = 0;
};
} // namespace halvek::drums
