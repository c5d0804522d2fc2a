// The rest of a showing editor's tick.
#include "editor/shell/TickRest.h"

#include <algorithm>

namespace halvek
{
bool TickRest::runs (double nowMs, std::uint64_t activity, bool lively) noexcept
{
    if (!started || woken || lively || activity != seenActivity)
    {
        started = true;
        woken = false;
        seenActivity = activity;
        activeAt = nowMs;
    }
    // A callback comes with a refresh, so one that is due within a few milliseconds runs now
    // rather than a whole refresh later.
    const double slack = std::min (5.0, restPeriodMs * 0.25);
    if (!resting (nowMs) || nowMs - ranAt >= restPeriodMs - slack)
    {
        ranAt = nowMs;
        return true;
    }
    ++waits;
    return false;
}
} // namespace halvek
