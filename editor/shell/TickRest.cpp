// The rest of a showing editor's tick.
#include "editor/shell/TickRest.h"

#include <algorithm>

namespace halvek
{
bool TickRest::runs (double nowMs, std::uint64_t activity, bool lively, double nextInMs) noexcept
{
    if (!started || woken || lively || activity != seenActivity)
    {
        started = true;
        woken = false;
        seenActivity = activity;
        activeAt = nowMs;
    }
    // A callback comes with a refresh: a tick due nearer to this one than to the next runs now
    // rather than a whole refresh later. At rest the window's refresh itself comes a rest period
    // apart, so each brings a tick even when a busy machine dispatches one late and the next on
    // time.
    const double slack = std::clamp (nextInMs, 0.0, restPeriodMs) * 0.5;
    if (!resting (nowMs) || nowMs - ranAt >= restPeriodMs - slack)
    {
        ranAt = nowMs;
        return true;
    }
    ++waits;
    return false;
}
} // namespace halvek
