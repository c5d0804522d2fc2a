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
} // namespace halvek::drums::tickClock
