// The millisecond clock of the processors' housekeeping: tick, kit file watch, load grace and the
// reload queue. JUCE's high-resolution counter unless a test installs its own (before any
// processor exists, or while none ticks).
#pragma once

namespace halvek::drums::tickClock
{
using Source = double (*)();

double nowMs() noexcept;
// Null puts the real counter back.
void set (Source source) noexcept;

// Whether a look made every `periodMs` is due. A slow tick comes a whole number of its periods
// after the last look, give or take its message's delivery: a look due a moment after that tick
// is taken by it instead of by the next.
constexpr double dueSlackMs = 20.0;
inline bool due (double lastMs, double periodMs, double nowMs) noexcept
{
    return nowMs - lastMs >= periodMs - dueSlackMs;
}
} // namespace halvek::drums::tickClock
